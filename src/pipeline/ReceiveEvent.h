#pragma once

#include <atomic>

/// Receives blocks of bytes from a GPS source. Exactly `count` bytes are read; the block need not
/// be NUL-terminated. The result is 1 when the block was refused; callers do not read it.
class IReceiveEvent {
  public:
    virtual ~IReceiveEvent() = default;
    /// Takes the block at once, whatever it costs the sink (a bounded sink may let an older
    /// block go to make room): for a reader that cannot slow its sender (a serial line).
    virtual int OnReceive(const char* bytes, int count) = 0;
    /// Takes the block, but a sink that holds a bounded amount first waits for room rather than
    /// let anything go, so the calling reader stops reading meanwhile and a sender that can be
    /// slowed (a TCP peer) is. Gives up when `cancel` is true and WakeWaiting was called after it
    /// was set: the block is then not taken (result 1). A sink without a bound takes it at once.
    virtual int OnReceiveWaiting(const char* bytes, int count, const std::atomic<bool>& cancel) {
        (void)cancel;
        return OnReceive(bytes, count);
    }
    /// Any thread: makes every OnReceiveWaiting look at its cancel flag again.
    virtual void WakeWaiting() {}
};
