#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// The system's half of the port-text rules in SerialPort.h (SerialPortPosix.cpp,
// SerialPortWin32.cpp), beside CSerialPort's own system-specific members.

/// True when the text of a port field names a device by itself and is used as it stands
/// ("/dev/ttyUSB0" on POSIX, "\\.\COM12" on Windows) rather than read as a port number.
bool IsDevicePath(const std::string& text);

/// Once the reader was told to stop: waits up to `waitMs` for it to say `done`, then joins it.
/// A reader still held by its sink past the wait is left to finish on its own; it owns its share
/// of the port's state, so the device closes when it lets go.
void EndReader(std::thread& reader, std::mutex& doneMutex, std::condition_variable& doneCondition,
               const bool& done, int waitMs);
