#include "shell/tests/kit_fixture.h"
