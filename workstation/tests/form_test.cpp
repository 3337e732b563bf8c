#include "workstation/tests/ws_fixture.h"
