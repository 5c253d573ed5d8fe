/*
 * Carries a client connection over one non-blocking descriptor, trying each operation first and
 * polling when the system says it would block. Each poll also watches the waker's pipe, so a byte
 * written by another thread ends the wait. That byte stays in the pipe until Clear drains it,
 * which means later waits on the same waker end early too. A connection's native state holds the
 * descriptor and the look-up's address list, and the two are released separately.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/Socket.h"
#include "platform/SocketSystem.h"

// Sockets and the waker over POSIX: non-blocking sockets waited on with poll, beside the read end
// of a pipe that the waker writes to.

struct CSocketWaker::Native {
    int readEnd = -1;
    int writeEnd = -1;
};

CSocketWaker::CSocketWaker() : m_native(std::make_unique<Native>()) {
    int ends[2];
    // Both ends are non-blocking: Signal cannot hang on a full pipe, and the draining loop in
    // Clear ends when the pipe is empty. Close-on-exec keeps the ends out of programs started by
    // this process.
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
        m_native->readEnd = ends[0];
        m_native->writeEnd = ends[1];
    }
}

CSocketWaker::~CSocketWaker() {
    if (m_native->readEnd >= 0)
        close(m_native->readEnd);
    if (m_native->writeEnd >= 0)
        close(m_native->writeEnd);
}

bool CSocketWaker::IsValid() const {
    // One end is enough to test, since pipe2 gives both ends or neither.
    return m_native->readEnd >= 0;
}

void CSocketWaker::Signal() {
    if (m_native->writeEnd < 0)
        return;
    const char byte = 1;
    // A full pipe already holds a signal: nothing is lost by a write that does not fit.
    [[maybe_unused]] const ssize_t ignored = write(m_native->writeEnd, &byte, 1);
}

void CSocketWaker::Clear() {
    if (m_native->readEnd < 0)
        return;
    char bytes[64];
    // Any number of signals may be queued, so it reads until nothing is left; the empty pipe then
    // gives -1 and ends the loop.
    while (read(m_native->readEnd, bytes, sizeof bytes) > 0) {
    }
}

// The list belongs to this struct and outlives the descriptor: Close leaves it in place, and just
// Resolve and the destructor free it.
struct CTcpSocket::Native {
    int fd = -1;
    addrinfo* addresses = nullptr;
};

namespace {

enum class WaitResult { Ready, Woken, TimedOut, Failed };

// Waits until `fd` is ready for `events`, the waker is signalled, or `timeoutMs` passed (-1: no
// limit). A signal interrupting poll does not shorten the wait.
WaitResult WaitFor(int fd, short events, int timeoutMs, const CSocketWaker& waker) {
    // Fixed once, so a restart after an interruption polls for what is left: interrupted after 300
    // of 1000 ms, it waits 700 more.
    const auto deadline =
        SocketClock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        pollfd waits[2] = {{fd, events, 0}, {waker.GetNative().readEnd, POLLIN, 0}};
        // Without a valid pipe the wait covers the socket alone and cannot be cut short.
        const int count = waker.GetNative().readEnd >= 0 ? 2 : 1;
        const int wait = timeoutMs < 0 ? -1 : MillisecondsLeft(deadline);
        const int ready = poll(waits, static_cast<nfds_t>(count), wait);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return WaitResult::Failed;
        }
        // Tested before the socket, so a signal wins when both are ready at once.
        if (count == 2 && waits[1].revents != 0)
            return WaitResult::Woken;
        // poll reports errors and hang-ups unasked, so these count as Ready too and the caller's
        // next call finds out which it was.
        if (waits[0].revents != 0)
            return WaitResult::Ready;
        if (ready == 0)
            return WaitResult::TimedOut;
    }
}

// Unreachable networks and hosts count as refusals along with a closed port: each is a definite
// answer, unlike silence.
bool IsRefusal(int error) {
    return error == ECONNREFUSED || error == ENETUNREACH || error == EHOSTUNREACH ||
           error == EADDRNOTAVAIL || error == ECONNRESET;
}

}  // namespace

CTcpSocket::CTcpSocket() : m_native(std::make_unique<Native>()) {}

CTcpSocket::~CTcpSocket() {
    Close();
    FreeAddresses(*m_native);
}

SocketStatus LookUpAddresses(CTcpSocket::Native& native, const std::string& host, uint16_t port) {
    addrinfo hints{};
    // Asks for IPv4 and IPv6 addresses alike; Connect then tries them in the order the resolver
    // gives.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    const std::string service = std::to_string(port);
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
        return SocketStatus::NoSuchHost;
    // Overwrites the pointer without freeing an older list, so FreeAddresses has to come first, as
    // Resolve does. Connected here just means that addresses were found.
    native.addresses = found;
    return SocketStatus::Connected;
}

void FreeAddresses(CTcpSocket::Native& native) {
    if (native.addresses)
        freeaddrinfo(native.addresses);
    native.addresses = nullptr;
}

const addrinfo* FirstAddress(const CTcpSocket::Native& native) {
    return native.addresses;
}

const addrinfo* NextAddress(const addrinfo& address) {
    return address.ai_next;
}

AddressAttempt ConnectToAddress(CTcpSocket::Native& native, const addrinfo& address, int timeoutMs,
                                const CSocketWaker& waker) {
    // Non-blocking from the start, which lets connect return at once and makes the later send and
    // recv calls report EAGAIN instead of hanging.
    const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          address.ai_protocol);
    if (fd < 0)
        return AddressAttempt::NoSocket;
    int error = 0;
    if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        error = errno;
        // An interrupted connect goes on in the background just like one in progress, so both are
        // waited for rather than called again.
        if (error == EINPROGRESS || error == EINTR) {
            switch (WaitFor(fd, POLLOUT, timeoutMs, waker)) {
                case WaitResult::Ready: {
                    socklen_t length = sizeof error;
                    // Becoming writable just says the attempt is over. SO_ERROR holds its result:
                    // 0 when connected, otherwise the error that ended it.
                    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                        error = errno;
                    break;
                }
                case WaitResult::Woken:
                    close(fd);
                    return AddressAttempt::Cancelled;
                case WaitResult::TimedOut:
                    error = ETIMEDOUT;
                    break;
                case WaitResult::Failed:
                    error = EIO;
                    break;
            }
        }
    }
    if (error == 0) {
        // Sentences come in small pieces, once a second: no reason to hold any back.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Ownership of the descriptor passes to native here; on each other path it is closed
        // before returning.
        native.fd = fd;
        return AddressAttempt::Connected;
    }
    close(fd);
    // Covers the wait running out here as well as the system giving up on the connection by
    // itself.
    if (error == ETIMEDOUT)
        return AddressAttempt::TimedOut;
    return IsRefusal(error) ? AddressAttempt::Refused : AddressAttempt::Failed;
}

bool CTcpSocket::Send(const char* bytes, size_t count, int timeoutMs, const CSocketWaker& waker) {
    if (m_native->fd < 0)
        return false;
    // The limit covers the whole call: if one wait for room uses 1500 of 2000 ms, the next gets
    // 500.
    const auto deadline = SocketClock::now() + std::chrono::milliseconds(timeoutMs);
    while (count > 0) {
        // No SIGPIPE for a peer that went away: the failure is the result.
        const ssize_t sent = send(m_native->fd, bytes, count, MSG_NOSIGNAL);
        if (sent > 0) {
            // The system may take just part of the data, so the pointer and count move on and the
            // rest is tried at once.
            bytes += sent;
            count -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        // A timeout or signal can come after some bytes have gone out, so false does not mean that
        // nothing was sent.
        if (WaitFor(m_native->fd, POLLOUT, MillisecondsLeft(deadline), waker) != WaitResult::Ready)
            return false;
    }
    return true;
}

int CTcpSocket::Receive(char* buffer, int size, const CSocketWaker& waker) {
    // A size of 0 is refused because recv would then return 0, which reads as the peer having
    // closed.
    if (m_native->fd < 0 || size <= 0)
        return RECEIVE_ERROR;
    for (;;) {
        // Read before waiting: bytes already there are returned even if the waker is signalled,
        // and the waker counts just when the socket is empty.
        const ssize_t got = recv(m_native->fd, buffer, static_cast<size_t>(size), 0);
        if (got > 0)
            return static_cast<int>(got);
        if (got == 0)
            return RECEIVE_CLOSED;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return RECEIVE_ERROR;
        // No time limit: a silent peer holds the thread here until data, a close, an error or the
        // waker's signal.
        switch (WaitFor(m_native->fd, POLLIN, -1, waker)) {
            case WaitResult::Ready:
                break;  // data, end of stream or an error: recv tells which
            case WaitResult::Woken:
                return RECEIVE_WOKEN;
            case WaitResult::TimedOut:
            case WaitResult::Failed:
                return RECEIVE_ERROR;
        }
    }
}

void CTcpSocket::Close() {
    if (m_native->fd >= 0)
        close(m_native->fd);
    // Resetting the handle makes a second Close harmless, which matters because Connect and the
    // destructor both call it.
    m_native->fd = -1;
}

bool CTcpSocket::IsOpen() const {
    return m_native->fd >= 0;
}
