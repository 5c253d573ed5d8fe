#include "platform/Clock.h"

#include <mutex>

#include "platform/ClockSystem.h"

namespace {

std::mutex g_mutex;
std::function<LocalTime()> g_timeSource;
std::function<int()> g_biasSource;

}  // namespace

LocalTime GetLocalTimeNow() {
    std::function<LocalTime()> source;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        source = g_timeSource;
    }
    return source ? source() : SystemLocalTime();
}

int GetStandardBiasMinutes() {
    std::function<int()> source;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        source = g_biasSource;
    }
    return source ? source() : SystemStandardBias();
}

void SetLocalTimeSource(std::function<LocalTime()> source) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_timeSource = std::move(source);
}

void SetStandardBiasSource(std::function<int()> source) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_biasSource = std::move(source);
}
