#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "pipeline/ReceiveEvent.h"

// A serial port: opened exclusively, 8 data bits, no parity, one stop bit, no hardware output flow
// control, writes bounded to about 50 ms. A port with a sink runs a reader thread that hands every
// block it reads (at most 1023 bytes) to the sink; the sink decides where the block is processed.
// A device text that is a plain number N names COM port N (see PortDeviceName).
class CSerialPort {
  public:
    explicit CSerialPort(IReceiveEvent* receiver = nullptr) : m_pReceiver(receiver) {}
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    /// Opens (closing first when open) and configures the device; starts the reader when the
    /// port has a sink. False when the device cannot be opened.
    bool Open(const std::string& name, unsigned baudRate);
    /// Ends the reader (at most 4000 ms) and closes the device; harmless when closed.
    void Close();
    /// Writes the bytes when open; errors are ignored. Serialised with Open and Close.
    void Write(const char* bytes, int count);
    bool IsOpen() const;

    static constexpr int READ_BLOCK_BYTES = 1023;
    static constexpr int CLOSE_WAIT_MS = 4000;
    static constexpr int WRITE_TIMEOUT_MS = 50;

  private:
    void ReaderLoop();

    int m_hPort = -1;  // file descriptor; -1 when closed
    std::thread m_pReadThread;
    std::atomic<bool> m_running{false};
    IReceiveEvent* m_pReceiver = nullptr;
    int m_wakePipe[2] = {-1, -1};  // lets Close end a reader that waits on the device
    mutable std::mutex m_mutex;
};

/// The device for a port text: a path is used as it stands; a number N >= 1 names the platform's
/// COM port N. Returns "" for anything else (such as 0 or text that is not a number).
std::string PortDeviceName(int portNumber);
