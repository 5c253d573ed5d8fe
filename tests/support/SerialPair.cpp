#include "SerialPair.h"

#include <chrono>

// What both systems share: the test's end is read in pieces, and what was read beyond the bytes
// asked for waits for the next question.

std::string SerialPair::Receive(size_t count, int limitMs) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (m_pending.size() < count && std::chrono::steady_clock::now() < limit)
        m_pending += Take(100);
    const std::string bytes = m_pending.substr(0, count);
    m_pending.erase(0, bytes.size());
    return bytes;
}

bool SerialPair::Quiet(int waitMs) {
    if (m_pending.empty())
        m_pending += Take(waitMs);
    return m_pending.empty();
}
