#pragma once
#include "platform/core/value.h"
