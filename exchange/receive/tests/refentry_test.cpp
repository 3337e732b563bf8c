#include "exchange/receive/refentry.h"
#include <gtest/gtest.h>
