#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "pipeline/ReceiveEvent.h"

/// Hands blocks from the serial reader thread to the dialog's thread. The reader only copies the
/// block in and wakes the other thread; it never waits for it, so closing the port cannot stall.
class CReceiveQueue : public IReceiveEvent {
  public:
    /// `wake` is called (from the reader thread) after a block was queued.
    explicit CReceiveQueue(std::function<void()> wake = {}) : m_wake(std::move(wake)) {}

    void SetWake(std::function<void()> wake) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wake = std::move(wake);
    }

    int OnReceive(const char* bytes, int count) override {
        std::function<void()> wake;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_blocks.emplace_back(bytes, bytes + (count > 0 ? count : 0));
            wake = m_wake;
        }
        if (wake)
            wake();
        return 0;
    }

    /// Takes the oldest queued block; false when none is queued.
    bool Pop(std::vector<char>& block) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_blocks.empty())
            return false;
        block = std::move(m_blocks.front());
        m_blocks.pop_front();
        return true;
    }

    bool Empty() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_blocks.empty();
    }

  private:
    std::mutex m_mutex;
    std::deque<std::vector<char>> m_blocks;
    std::function<void()> m_wake;
};
