#pragma once

#include <cstdint>
#include <functional>
#include <string>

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
/// ahead of UTC gives -540). The daylight-saving part is never added. Every track point asks for
/// it, so the system's zone is read again only ZONE_BIAS_REFRESH_MS after the last read (or at
/// once when the process's TZ setting changed): a change of the system's zone shows within a
/// minute.
int GetStandardBiasMinutes();

/// Milliseconds for which a zone bias read from the system is used before it is read again.
constexpr int64_t ZONE_BIAS_REFRESH_MS = 60000;

/// A zone bias read once and used until it is due again: ZONE_BIAS_REFRESH_MS after the read,
/// or when the zone's name (the TZ setting; empty for the system's own zone) is no longer the one
/// it was read for.
class CZoneBiasCache {
  public:
    /// The bias, from `read` when none is held or the held one is due. `nowMs`: a monotonic
    /// clock in milliseconds.
    int Get(int64_t nowMs, const std::string& zoneName, const std::function<int()>& read);

  private:
    bool m_held = false;
    int m_bias = 0;        // minutes, UTC = local time + bias
    int64_t m_readMs = 0;  // when it was read
    std::string m_zoneName;
};

/// Replaces the clock (an empty function restores the system clock).
void SetLocalTimeSource(std::function<LocalTime()> source);
/// Replaces the zone bias (an empty function restores the system's).
void SetStandardBiasSource(std::function<int()> source);
