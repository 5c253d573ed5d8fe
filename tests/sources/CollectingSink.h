#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "sources/SerialPort.h"

// Collects what the reader hands over, as the dialog's queue does: copy and return.
class CollectingSink : public IReceiveEvent {
  public:
    int OnReceive(const char* bytes, int count) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bytes.append(bytes, static_cast<size_t>(count));
        m_blockSizes.push_back(count);
        m_changed.notify_all();
        return 0;
    }
    /// Waits until at least `count` bytes arrived (or a generous limit passed, so that a broken
    /// reader fails the test instead of hanging it).
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20),
                                  [&]() { return m_bytes.size() >= count; });
    }
    std::string Bytes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bytes;
    }
    std::vector<int> BlockSizes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_blockSizes;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_bytes;
    std::vector<int> m_blockSizes;
};
