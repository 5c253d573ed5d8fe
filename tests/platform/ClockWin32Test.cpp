#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/Clock.h"

// The Windows program reads its clock and its zone from the system. Checked against the system's
// own conversion of UTC into local time, in whatever zone the tests run; under Wine the test
// command also runs them in zones of its choosing (the Unix TZ of the Wine process), with the
// standard bias it expects in TRELVIK_EXPECT_STANDARD_BIAS.

namespace {

constexpr long long FILETIME_UNITS_PER_MINUTE = 600000000;  // of 100 ns

long long Units(const SYSTEMTIME& time) {
    FILETIME file{};
    SystemTimeToFileTime(&time, &file);
    return static_cast<long long>((static_cast<unsigned long long>(file.dwHighDateTime) << 32) |
                                  file.dwLowDateTime);
}

/// UTC minus local time in minutes at noon UTC of the day, as the system converts it.
int BiasOn(int year, int month, int day) {
    SYSTEMTIME utc{};
    utc.wYear = static_cast<WORD>(year);
    utc.wMonth = static_cast<WORD>(month);
    utc.wDay = static_cast<WORD>(day);
    utc.wHour = 12;
    SYSTEMTIME local{};
    EXPECT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
    return static_cast<int>((Units(utc) - Units(local)) / FILETIME_UNITS_PER_MINUTE);
}

/// Daylight saving moves the clock forward, so standard time is the season with the larger bias,
/// whichever half of the year it falls in.
int StandardBiasFromTheSeasons() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    return std::max(BiasOn(now.wYear, 1, 15), BiasOn(now.wYear, 7, 15));
}

TEST(ClockWin32Test, StandardBiasIsTheSystemZonesWithoutDaylightSaving) {
    EXPECT_EQ(GetStandardBiasMinutes(), StandardBiasFromTheSeasons());
    if (const char* expected = std::getenv("TRELVIK_EXPECT_STANDARD_BIAS")) {
        EXPECT_EQ(GetStandardBiasMinutes(), std::atoi(expected));
    }
}

TEST(ClockWin32Test, BiasSourceCanBeReplacedAndRestored) {
    SetStandardBiasSource([] { return 120; });
    EXPECT_EQ(GetStandardBiasMinutes(), 120);
    SetStandardBiasSource(nullptr);
    EXPECT_EQ(GetStandardBiasMinutes(), StandardBiasFromTheSeasons());
}

TEST(ClockWin32Test, LocalClockIsTheSystemsUtcInTheZoneWithMilliseconds) {
    LocalTime now{};
    SYSTEMTIME local{};
    // The clock may tick into the next second between the two reads; read again then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        SYSTEMTIME utc{};
        GetSystemTime(&utc);
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
        now = GetLocalTimeNow();
        if (now.second == local.wSecond)
            break;
    }
    EXPECT_EQ(now.year, local.wYear);
    EXPECT_EQ(now.month, local.wMonth);
    EXPECT_EQ(now.day, local.wDay);
    EXPECT_EQ(now.hour, local.wHour);
    EXPECT_EQ(now.minute, local.wMinute);
    EXPECT_EQ(now.second, local.wSecond);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LE(now.millisecond, 999);

    // Milliseconds are really read: they move while the program waits (the bound of a few
    // seconds only keeps a broken clock from hanging the test).
    bool changed = false;
    const ULONGLONG start = GetTickCount64();
    while (!changed && GetTickCount64() - start < 3000)
        changed = GetLocalTimeNow().millisecond != now.millisecond;
    EXPECT_TRUE(changed);
}

}  // namespace
