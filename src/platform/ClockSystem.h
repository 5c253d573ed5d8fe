#pragma once

#include "platform/Clock.h"

// The system's half of Clock.h (ClockPosix.cpp, ClockWin32.cpp).

/// The local date and time now from the system, with milliseconds.
LocalTime SystemLocalTime();
/// The local zone's standard bias in minutes (UTC = local + bias), daylight saving left out.
int SystemStandardBias();
