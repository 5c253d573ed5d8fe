#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

#ifndef _WIN32
// The zone's name and rules in TZ, as on Linux; the Windows program reads the system's zone
// (ClockWin32Test.cpp).

// Sets TZ for one test and puts the previous value back afterwards.
class ZoneGuard {
  public:
    explicit ZoneGuard(const char* zone) {
        const char* old = getenv("TZ");
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (m_had) {
            setenv("TZ", m_old.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    bool m_had = false;
    std::string m_old;
};

bool HaveZoneFile(const char* name) {
    struct stat info {};
    return stat((std::string("/usr/share/zoneinfo/") + name).c_str(), &info) == 0;
}

TEST(ClockTest, StandardBiasOfNamedZones) {
    struct Case {
        const char* zone;
        int bias;  // minutes, UTC = local + bias
    } cases[] = {
        {"Asia/Tokyo", -540},       {"Europe/Berlin", -60},    {"America/New_York", 300},
        {"Australia/Sydney", -600}, {"Asia/Kolkata", -330},    {"UTC", 0},
        {"Europe/London", 0},       {"America/St_Johns", 210},
    };
    for (const Case& c : cases) {
        if (!HaveZoneFile(c.zone)) {
            GTEST_SKIP() << "no zone data for " << c.zone << " (package tzdata)";
        }
        ZoneGuard guard(c.zone);
        EXPECT_EQ(GetStandardBiasMinutes(), c.bias) << c.zone;
    }
}

TEST(ClockTest, StandardBiasIgnoresDaylightSavingInAnySeason) {
    // Rules written out, so no zone files are needed: central Europe and south-east Australia
    // (whose summer is in January).
    {
        ZoneGuard guard("CET-1CEST,M3.5.0,M10.5.0/3");
        EXPECT_EQ(GetStandardBiasMinutes(), -60);
    }
    {
        ZoneGuard guard("AEST-10AEDT,M10.1.0,M4.1.0/3");
        EXPECT_EQ(GetStandardBiasMinutes(), -600);
    }
    {
        ZoneGuard guard("JST-9");
        EXPECT_EQ(GetStandardBiasMinutes(), -540);
    }
}

TEST(ClockTest, BiasSourceCanBeReplacedAndRestored) {
    ZoneGuard guard("JST-9");
    SetStandardBiasSource([] { return 120; });
    EXPECT_EQ(GetStandardBiasMinutes(), 120);
    SetStandardBiasSource(nullptr);
    EXPECT_EQ(GetStandardBiasMinutes(), -540);
}

#endif

TEST(ClockTest, TheZoneBiasIsReadAgainOnceAMinuteOrWhenTheZoneNameChanges) {
    int reads = 0;
    int systemBias = -540;
    auto read = [&] {
        ++reads;
        return systemBias;
    };
    CZoneBiasCache cache;
    EXPECT_EQ(cache.Get(1000, "", read), -540);
    EXPECT_EQ(reads, 1);
    // The system's zone changes; within the minute the bias read before is still used.
    systemBias = 300;
    EXPECT_EQ(cache.Get(1000 + ZONE_BIAS_REFRESH_MS - 1, "", read), -540);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(cache.Get(1000 + ZONE_BIAS_REFRESH_MS, "", read), 300);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(cache.Get(1000 + ZONE_BIAS_REFRESH_MS + 5, "", read), 300);
    EXPECT_EQ(reads, 2);
    // Another zone name is read at once.
    systemBias = -60;
    EXPECT_EQ(cache.Get(1000 + ZONE_BIAS_REFRESH_MS + 6, "=CET-1", read), -60);
    EXPECT_EQ(reads, 3);
    // A clock that went back never keeps the old value for longer.
    systemBias = 0;
    EXPECT_EQ(cache.Get(10, "=CET-1", read), 0);
    EXPECT_EQ(reads, 4);
}

#ifndef _WIN32
TEST(ClockTest, AChangeOfTheProcesssZoneSettingIsSeenAtOnce) {
    ZoneGuard tokyo("JST-9");
    EXPECT_EQ(GetStandardBiasMinutes(), -540);
    ZoneGuard newYork("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(GetStandardBiasMinutes(), 300);
}

TEST(ClockTest, LocalClockMatchesTheSystemClockWithMilliseconds) {
    ZoneGuard guard("JST-9");
    LocalTime before{};
    LocalTime now{};
    // The system clock may tick into the next second between the two reads; read again then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        time_t seconds = time(nullptr);
        std::tm parts{};
        localtime_r(&seconds, &parts);
        now = GetLocalTimeNow();
        before.year = parts.tm_year + 1900;
        before.month = parts.tm_mon + 1;
        before.day = parts.tm_mday;
        before.hour = parts.tm_hour;
        before.minute = parts.tm_min;
        before.second = parts.tm_sec;
        if (now.second == before.second)
            break;
    }
    EXPECT_EQ(now.year, before.year);
    EXPECT_EQ(now.month, before.month);
    EXPECT_EQ(now.day, before.day);
    EXPECT_EQ(now.hour, before.hour);
    EXPECT_EQ(now.minute, before.minute);
    EXPECT_EQ(now.second, before.second);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LE(now.millisecond, 999);

    // Milliseconds are really read: they move while the program waits (the cap of a few
    // seconds only keeps a broken clock from hanging the test).
    bool changed = false;
    time_t start = time(nullptr);
    while (!changed && time(nullptr) - start < 3) {
        changed = GetLocalTimeNow().millisecond != now.millisecond;
    }
    EXPECT_TRUE(changed);
}

#endif

TEST(ClockTest, LocalTimeSourceCanBeReplacedAndRestored) {
    LocalTime fixed;
    fixed.year = 2024;
    fixed.month = 2;
    fixed.day = 29;
    fixed.hour = 23;
    fixed.minute = 59;
    fixed.second = 58;
    fixed.millisecond = 999;
    SetLocalTimeSource([fixed] { return fixed; });
    LocalTime t = GetLocalTimeNow();
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.day, 29);
    EXPECT_EQ(t.millisecond, 999);
    SetLocalTimeSource(nullptr);
    EXPECT_GE(GetLocalTimeNow().year, 2024);
}

}  // namespace
