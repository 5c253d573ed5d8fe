#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "pipeline/ReceiveEvent.h"

/// Hands blocks from a receiver's reader thread to the dialog's thread. The queue holds at most
/// BOUND_BYTES of received bytes, so a receiver that sends faster than the pipeline works cannot
/// grow the program without end, and Stop, which works through what is queued, ends soon:
///   - OnReceive (the serial reader) never waits: when the block does not fit, the oldest blocks
///     are let go to make room, and counted. A serial line cannot be slowed, and what comes now
///     is worth more than what waited.
///   - OnReceiveWaiting (a network reader) waits for room instead, so nothing is lost: the reader
///     stops reading and TCP slows the sender. The wait ends at once when the reader is told to
///     close (its cancel flag, then WakeWaiting), so closing never waits for the dialog's thread.
/// A single block larger than the bound is taken only into an empty queue.
class CReceiveQueue : public IReceiveEvent {
  public:
    /// Received bytes held at most (about a thousand blocks of a reader's 1023 bytes).
    static constexpr size_t BOUND_BYTES = size_t{1} << 20;

    /// `wake` is called (from the reader thread) after a block was queued.
    explicit CReceiveQueue(std::function<void()> wake = {}) : m_wake(std::move(wake)) {}

    void SetWake(std::function<void()> wake) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wake = std::move(wake);
    }

    int OnReceive(const char* bytes, int count) override {
        const size_t size = count > 0 ? static_cast<size_t>(count) : 0;
        std::function<void()> wake;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            while (!m_blocks.empty() && !FitsLocked(size)) {
                m_queuedBytes -= m_blocks.front().size();
                m_droppedBytes += m_blocks.front().size();
                ++m_droppedBlocks;
                m_blocks.pop_front();
            }
            PushLocked(bytes, size);
            wake = m_wake;
        }
        if (wake)
            wake();
        return 0;
    }

    int OnReceiveWaiting(const char* bytes, int count, const std::atomic<bool>& cancel) override {
        const size_t size = count > 0 ? static_cast<size_t>(count) : 0;
        std::function<void()> wake;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_room.wait(lock, [&]() { return cancel.load() || FitsLocked(size); });
            if (cancel)
                return 1;
            PushLocked(bytes, size);
            wake = m_wake;
        }
        if (wake)
            wake();
        return 0;
    }

    void WakeWaiting() override {
        // Taken so that a waiter between its look at the flag and its sleep cannot miss this.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_room.notify_all();
    }

    /// Takes the oldest queued block; false when none is queued.
    bool Pop(std::vector<char>& block) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_blocks.empty())
                return false;
            block = std::move(m_blocks.front());
            m_blocks.pop_front();
            m_queuedBytes -= block.size();
        }
        m_room.notify_all();
        return true;
    }

    bool Empty() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_blocks.empty();
    }
    /// Blocks queued now.
    size_t Blocks() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_blocks.size();
    }
    /// Bytes queued now.
    size_t QueuedBytes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_queuedBytes;
    }
    /// The most bytes the queue ever held at once.
    size_t HighWaterBytes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_highWaterBytes;
    }
    /// Blocks, and their bytes, let go by OnReceive to make room.
    size_t DroppedBlocks() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_droppedBlocks;
    }
    size_t DroppedBytes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_droppedBytes;
    }

  private:
    bool FitsLocked(size_t size) const {
        return m_blocks.empty() || size == 0 || m_queuedBytes + size <= BOUND_BYTES;
    }
    void PushLocked(const char* bytes, size_t size) {
        m_blocks.emplace_back(bytes, bytes + size);
        m_queuedBytes += size;
        if (m_queuedBytes > m_highWaterBytes)
            m_highWaterBytes = m_queuedBytes;
    }

    std::mutex m_mutex;
    std::condition_variable m_room;  // a block was taken, or a waiter's cancel flag was set
    std::deque<std::vector<char>> m_blocks;
    size_t m_queuedBytes = 0;
    size_t m_highWaterBytes = 0;
    size_t m_droppedBlocks = 0;
    size_t m_droppedBytes = 0;
    std::function<void()> m_wake;
};
