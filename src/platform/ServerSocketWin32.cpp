#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>
#include <cstdlib>

#include "platform/ServerSocket.h"

// The page server's own socket calls over Winsock. Winsock has no per-call "don't wait" flag, so
// a read or write first puts the socket in non-blocking mode: a reader that takes nothing can then
// never hold a worker beyond the caller's own deadline.

namespace {

SOCKET AsSocket(SocketHandle socket) {
    return static_cast<SOCKET>(socket);
}

// select on one socket: Windows' fd_set is a list of handles, so there is no limit on the
// handle's value as there is with a POSIX descriptor.
SocketWait WaitFor(SocketHandle socket, bool forWriting, int timeoutMs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(AsSocket(socket), &set);
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(AsSocket(socket), &failed);
    const int waitMs = timeoutMs < 0 ? 0 : timeoutMs;
    timeval limit{waitMs / 1000, (waitMs % 1000) * 1000};
    const int ready =
        ::select(0, forWriting ? nullptr : &set, forWriting ? &set : nullptr, &failed, &limit);
    if (ready == 0)
        return SocketWait::TIMEOUT;
    if (ready == SOCKET_ERROR)
        return SocketWait::FAILED;
    // A failed connection counts as ready: the read or write that follows reports it.
    return SocketWait::READY;
}

void MakeNonBlocking(SocketHandle socket) {
    u_long on = 1;
    ::ioctlsocket(AsSocket(socket), FIONBIO, &on);
}

int ClampSize(size_t size) {
    return size > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

}  // namespace

SocketWait WaitReadable(SocketHandle socket, int timeoutMs) {
    return WaitFor(socket, false, timeoutMs);
}

SocketWait WaitWritable(SocketHandle socket, int timeoutMs) {
    return WaitFor(socket, true, timeoutMs);
}

long long ReceiveSome(SocketHandle socket, char* buffer, size_t size) {
    MakeNonBlocking(socket);
    const int got = ::recv(AsSocket(socket), buffer, ClampSize(size), 0);
    return got == SOCKET_ERROR ? -1 : got;
}

long long SendSome(SocketHandle socket, const char* data, size_t size) {
    // Winsock raises no signal for a closed peer: the send just fails.
    MakeNonBlocking(socket);
    const int sent = ::send(AsSocket(socket), data, ClampSize(size), 0);
    return sent == SOCKET_ERROR ? -1 : sent;
}

void ShutdownSocket(SocketHandle socket) {
    ::shutdown(AsSocket(socket), SD_BOTH);
}

void CloseSocket(SocketHandle socket) {
    ::closesocket(AsSocket(socket));
}

void SetNoDelay(SocketHandle socket) {
    const BOOL on = TRUE;
    ::setsockopt(AsSocket(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                 sizeof on);
}

void AllowAddressReuse(SocketHandle socket) {
    // On Windows SO_REUSEADDR lets another program bind the same port and take its connections;
    // a restart can bind again without it. SO_EXCLUSIVEADDRUSE (set before bind) makes a second
    // copy of the program fail to start its server, as on Linux.
    const BOOL on = TRUE;
    ::setsockopt(AsSocket(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&on), sizeof on);
}

void WidenListenBacklog(SocketHandle /*socket*/) {
    // Windows ignores a second listen on a listening socket: the build gives the library the
    // system's maximum as its backlog instead (CPPHTTPLIB_LISTEN_BACKLOG).
}

void SocketAddress(SocketHandle socket, bool remote, std::string& address, int& port) {
    address.clear();
    port = 0;
    sockaddr_storage storage{};
    int length = sizeof storage;
    auto* where = reinterpret_cast<sockaddr*>(&storage);
    const int result = remote ? ::getpeername(AsSocket(socket), where, &length)
                              : ::getsockname(AsSocket(socket), where, &length);
    if (result != 0)
        return;
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (::getnameinfo(where, length, host, sizeof host, service, sizeof service,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return;
    address = host;
    port = std::atoi(service);
}
