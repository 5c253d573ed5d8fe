#include "platform/Clock.h"

#include <sys/time.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

std::mutex g_mutex;
std::function<LocalTime()> g_timeSource;
std::function<int()> g_biasSource;
CZoneBiasCache g_systemBias;  // guarded by g_mutex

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

}  // namespace

LocalTime GetLocalTimeNow() {
    std::function<LocalTime()> source;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        source = g_timeSource;
    }
    return source ? source() : SystemLocalTime();
}

int CZoneBiasCache::Get(int64_t nowMs, const std::string& zoneName,
                        const std::function<int()>& read) {
    if (!m_held || zoneName != m_zoneName || nowMs - m_readMs >= ZONE_BIAS_REFRESH_MS ||
        nowMs < m_readMs) {
        m_bias = read();
        m_readMs = nowMs;
        m_zoneName = zoneName;
        m_held = true;
    }
    return m_bias;
}

int GetStandardBiasMinutes() {
    std::function<int()> source;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        source = g_biasSource;
    }
    if (source)
        return source();
    const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    const char* zone = std::getenv("TZ");
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_systemBias.Get(nowMs, zone ? std::string("=") + zone : std::string(),
                            SystemStandardBias);
}

void SetLocalTimeSource(std::function<LocalTime()> source) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_timeSource = std::move(source);
}

void SetStandardBiasSource(std::function<int()> source) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_biasSource = std::move(source);
}
