#include <sys/time.h>
#include <ctime>

#include "platform/ClockSystem.h"

LocalTime SystemLocalTime() {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm parts{};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &parts);
    LocalTime t;
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec;
    t.millisecond = static_cast<int>(now.tv_usec / 1000);
    return t;
}

// The standard (winter) offset of the local zone: the smaller of the offsets in January and July
// is the standard one in both hemispheres, since daylight saving only ever adds time.
int SystemStandardBias() {
    tzset();
    time_t now = time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    long best = 0;
    bool have = false;
    for (int month : {0, 6}) {
        std::tm probe{};
        probe.tm_year = parts.tm_year;
        probe.tm_mon = month;
        probe.tm_mday = 15;
        probe.tm_hour = 12;
        probe.tm_isdst = -1;
        time_t when = mktime(&probe);
        std::tm local{};
        localtime_r(&when, &local);
        long offset = local.tm_gmtoff;  // seconds east of UTC
        if (!have || offset < best)
            best = offset;
        have = true;
    }
    return static_cast<int>(-best / 60);
}
