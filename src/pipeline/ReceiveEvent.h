#pragma once

/// Receives blocks of bytes from a GPS source. Exactly `count` bytes are read; the block need not
/// be NUL-terminated. The result is 1 when the block was refused; callers do not read it.
class IReceiveEvent {
  public:
    virtual ~IReceiveEvent() = default;
    virtual int OnReceive(const char* bytes, int count) = 0;
};
