#include "outputs/FixBroadcast.h"

#include <chrono>

void CFixBroadcast::Publish(const FixEvent& fix) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_kept.size() >= KEPT_FIXES)
            m_kept.pop_front();
        m_kept.push_back({m_nextSerial++, fix});
    }
    m_changed.notify_all();
}

bool CFixBroadcast::Latest(FixEvent& fix, uint64_t& serial) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_kept.empty()) {
        serial = 0;
        return false;
    }
    fix = m_kept.back().fix;
    serial = m_kept.back().serial;
    return true;
}

CFixBroadcast::Wait CFixBroadcast::WaitAfter(uint64_t& seen, std::vector<NumberedFix>& fixes,
                                             int timeoutMs) {
    fixes.clear();
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool woken = m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return m_closed || (!m_kept.empty() && m_kept.back().serial > seen);
    });
    if (m_closed)
        return Wait::CLOSED;
    if (!woken)
        return Wait::TIMEOUT;
    for (const NumberedFix& kept : m_kept) {
        if (kept.serial > seen)
            fixes.push_back(kept);
    }
    seen = m_kept.back().serial;
    return Wait::FIXES;
}

void CFixBroadcast::Close() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
    }
    m_changed.notify_all();
}
