#pragma once

#include <functional>

// The local clock and the time-zone bias as the program reads them. Tests and the headless
// host may replace both with their own sources.

struct LocalTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

/// The local date and time now, with milliseconds.
LocalTime GetLocalTimeNow();

/// The system's standard time-zone bias in minutes: UTC = local time + bias (so a zone nine hours
/// ahead of UTC gives -540). The daylight-saving part is never added.
int GetStandardBiasMinutes();

/// Replaces the clock (an empty function restores the system clock).
void SetLocalTimeSource(std::function<LocalTime()> source);
/// Replaces the zone bias (an empty function restores the system's).
void SetStandardBiasSource(std::function<int()> source);
