#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A TCP client connection for the network receivers. Every wait (connecting, sending, receiving)
// also ends at once when another thread signals the connection's waker, so a reader thread
// blocked on a silent peer can be told to end without delay. Name resolution is the one step that
// cannot be cut short: the system resolver has no way to be interrupted.

/// How an attempt to connect ended.
enum class SocketStatus {
    Connected,
    Refused,     // the host answered that nothing listens there, or no route to it
    NoSuchHost,  // the name does not resolve
    TimedOut,    // nobody answered within the wait
    Cancelled,   // the waker was signalled
    Failed,      // anything else (no socket, bad address)
};

/// Wakes a socket wait from another thread. Signal may be called from any thread, any number of
/// times; the waits that see it end early until Clear.
class CSocketWaker {
  public:
    CSocketWaker();
    ~CSocketWaker();
    CSocketWaker(const CSocketWaker&) = delete;
    CSocketWaker& operator=(const CSocketWaker&) = delete;

    /// False when the system could not make one (out of descriptors).
    bool IsValid() const;
    void Signal();
    void Clear();

    struct Native;
    Native& GetNative() const { return *m_native; }

  private:
    std::unique_ptr<Native> m_native;
};

class CTcpSocket {
  public:
    CTcpSocket();
    ~CTcpSocket();
    CTcpSocket(const CTcpSocket&) = delete;
    CTcpSocket& operator=(const CTcpSocket&) = delete;

    /// Looks up `host` (a name or a numeric IPv4 or IPv6 address) for `port`. May block for as
    /// long as the system resolver takes. NoSuchHost when the name gives no address.
    SocketStatus Resolve(const std::string& host, uint16_t port);
    /// Connects to the addresses Resolve found, in order, sharing `timeoutMs` (milliseconds,
    /// above 0) between them. The first address that answers wins.
    SocketStatus Connect(int timeoutMs, const CSocketWaker& waker);
    /// Sends all `count` bytes, waiting at most `timeoutMs` for room; false when they could not
    /// all be sent (peer gone, timeout, waker signalled).
    bool Send(const char* bytes, size_t count, int timeoutMs, const CSocketWaker& waker);

    static constexpr int RECEIVE_CLOSED = 0;  // the peer closed the connection
    static constexpr int RECEIVE_ERROR = -1;  // the connection broke
    static constexpr int RECEIVE_WOKEN = -2;  // the waker was signalled before any byte came
    /// Waits for bytes or the waker, then reads at most `size` bytes: the count read (above 0),
    /// or one of the RECEIVE_ values.
    int Receive(char* buffer, int size, const CSocketWaker& waker);
    void Close();
    bool IsOpen() const;

    struct Native;

  private:
    std::unique_ptr<Native> m_native;
};
