#include "statement/registers.h"
