/*
 * Performs single socket operations on a descriptor the caller owns, keeping no state between
 * calls. Both public waits go through one poll helper. Reads and writes pass their no-wait flag on
 * each call, so the descriptor's own blocking mode stays as the caller set it. A caller pairs a
 * wait with the matching read or write, since readiness may also mean an error that just that next
 * call reports.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/ServerSocket.h"

namespace {

SocketWait WaitFor(SocketHandle socket, short events, int timeoutMs) {
    pollfd entry{static_cast<int>(socket), events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, timeoutMs < 0 ? 0 : timeoutMs);
        // Hang-up and error conditions also give a positive count, so READY promises a prompt
        // answer from the next call, not data.
        if (ready > 0)
            return SocketWait::READY;
        if (ready == 0)
            return SocketWait::TIMEOUT;
        if (errno != EINTR)
            return SocketWait::FAILED;
    }
}

}  // namespace

SocketWait WaitReadable(SocketHandle socket, int timeoutMs) {
    return WaitFor(socket, POLLIN, timeoutMs);
}

SocketWait WaitWritable(SocketHandle socket, int timeoutMs) {
    return WaitFor(socket, POLLOUT, timeoutMs);
}

long long ReceiveSome(SocketHandle socket, char* buffer, size_t size) {
    for (;;) {
        const ssize_t got = ::recv(static_cast<int>(socket), buffer, size, MSG_DONTWAIT);
        // A 0 here is the peer's end of stream and is passed on as such; an empty socket gives -1
        // with errno EAGAIN.
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

long long SendSome(SocketHandle socket, const char* data, size_t size) {
    for (;;) {
        const ssize_t sent =
            ::send(static_cast<int>(socket), data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        // The count may be short: if 300 of 1000 bytes fit, 300 is returned and the other 700 stay
        // with the caller.
        if (sent >= 0 || errno != EINTR)
            return sent;
    }
}

void ShutdownSocket(SocketHandle socket) {
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void CloseSocket(SocketHandle socket) {
    ::close(static_cast<int>(socket));
}

void SetNoDelay(SocketHandle socket) {
    const int on = 1;
    ::setsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void AllowAddressReuse(SocketHandle socket) {
    const int on = 1;
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

void WidenListenBacklog(SocketHandle socket) {
    // A second listen on a listening socket only changes the length of its queue.
    ::listen(static_cast<int>(socket), SOMAXCONN);
}

void SocketAddress(SocketHandle socket, bool remote, std::string& address, int& port) {
    // Cleared before any system call, so both early returns leave the empty address and port 0.
    address.clear();
    port = 0;
    // Large enough for an IPv4 or an IPv6 address; the call sets length to the part it filled.
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    auto* where = reinterpret_cast<sockaddr*>(&storage);
    const int result = remote ? ::getpeername(static_cast<int>(socket), where, &length)
                              : ::getsockname(static_cast<int>(socket), where, &length);
    if (result != 0)
        return;
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    // The numeric flags keep this from asking a name server, and make service plain digits, so
    // "8080" becomes 8080.
    if (::getnameinfo(where, length, host, sizeof host, service, sizeof service,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return;
    address = host;
    port = std::atoi(service);
}
