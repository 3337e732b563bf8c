#include "statement/archive.h"
