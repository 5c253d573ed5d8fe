#pragma once

#include <cstdint>
#include <string>

// The other end of a network receiver in tests: a listening socket on the loopback address, on a
// port the system picks, and the connections it accepts. Plain blocking socket calls (POSIX or
// Winsock: TestTcpPeerPosix.cpp, TestTcpPeerWin32.cpp); every wait
// has a bound so that a failing test ends.
class TestTcpListener {
  public:
    /// Binds 127.0.0.1 on a free port. `listening` false leaves it bound but not listening, so
    /// connections to the port are refused until Listen.
    explicit TestTcpListener(int backlog = 8, bool listening = true);
    ~TestTcpListener();
    TestTcpListener(const TestTcpListener&) = delete;
    TestTcpListener& operator=(const TestTcpListener&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    uint16_t Port() const { return m_port; }
    bool Listen();
    /// The next connection, or -1 when none came within `timeoutMs`.
    int Accept(int timeoutMs);
    void Close();

  private:
    int m_fd = -1;
    int m_backlog = 8;
    uint16_t m_port = 0;
};

/// A port on the loopback address where nothing listens (bound a moment, then let go).
uint16_t UnusedLoopbackPort();
/// Fills the accept queue of `listener` (made with backlog 0) with connections it never accepts,
/// so that the next connection attempt gets no answer. Returns the descriptors to close later.
bool FillAcceptQueue(TestTcpListener& listener, int (&held)[4]);
/// Writes all of `bytes` to the connection; false when it broke.
bool SendAllBytes(int fd, const std::string& bytes);
/// Reads one line (up to and including '\n', at most 4096 bytes) within `timeoutMs`.
std::string ReadLine(int fd, int timeoutMs);
/// Reads until `fd` has been quiet, the peer closed, or `timeoutMs` passed; returns what came.
std::string ReadUntilClosed(int fd, int timeoutMs);
void CloseFd(int fd);
/// A client connection to 127.0.0.1:`port`, or -1.
int ConnectLoopback(uint16_t port);
