#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "pipeline/FixListener.h"

// The hand-over of fixes from the dialog's thread to the page server's client threads. The
// dialog publishes and never waits for a reader: the newest KEPT_FIXES fixes are kept and an
// older one is dropped when a new one comes. Each reader keeps the serial number of the last fix
// it took and waits for newer ones; a reader that fell behind by more than the kept fixes skips
// to the oldest one still kept.
class CFixBroadcast {
  public:
    static constexpr size_t KEPT_FIXES = 64;

    enum class Wait { FIXES, TIMEOUT, CLOSED };

    struct NumberedFix {
        uint64_t serial;
        FixEvent fix;
    };

    /// Keeps `fix` as the newest one (serial numbers start at 1) and wakes the readers.
    void Publish(const FixEvent& fix);
    /// The newest fix and its serial number; false when there was none yet.
    bool Latest(FixEvent& fix, uint64_t& serial) const;
    /// Waits up to `timeoutMs` for fixes newer than `seen`; gives them oldest first in `fixes`
    /// and moves `seen` to the newest. CLOSED once Close was called.
    Wait WaitAfter(uint64_t& seen, std::vector<NumberedFix>& fixes, int timeoutMs);
    /// Wakes every reader and ends their waits for good.
    void Close();

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<NumberedFix> m_kept;
    uint64_t m_nextSerial = 1;
    bool m_closed = false;
};
