#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/Socket.h"

// The system's half of Socket.h (SocketPosix.cpp, SocketWin32.cpp): besides the members declared
// there that touch sockets, these. Socket.cpp walks the addresses a look-up found and decides the
// outcome of a connect; the system's half makes, connects and waits on each socket.

struct addrinfo;  // the system's own, from netdb.h or ws2tcpip.h

using SocketClock = std::chrono::steady_clock;

/// Milliseconds from now to `deadline`, 0 when it has passed.
int MillisecondsLeft(SocketClock::time_point deadline);

/// Looks up `host` (not empty) for a TCP connection to `port` and keeps the addresses in
/// `native`. Connected when at least one was found, NoSuchHost when none, Failed when the system's
/// sockets cannot be used.
SocketStatus LookUpAddresses(CTcpSocket::Native& native, const std::string& host, uint16_t port);
/// Frees the addresses of the last look-up.
void FreeAddresses(CTcpSocket::Native& native);
/// The first address of the last look-up, null when there is none.
const addrinfo* FirstAddress(const CTcpSocket::Native& native);
/// The address after `address` in its look-up's list, null after the last.
const addrinfo* NextAddress(const addrinfo& address);

/// How one address answered a connect.
enum class AddressAttempt {
    Connected,  // the connection is `native`'s now
    NoSocket,   // no socket could be made for its family
    Cancelled,  // the waker was signalled
    TimedOut,   // nobody answered in time
    Refused,    // nothing listens there, or no route to it
    Failed,     // anything else
};
/// Makes a socket for `address` and connects it, waiting at most `timeoutMs` (0: no wait beyond
/// an immediate answer) or until the waker is signalled.
AddressAttempt ConnectToAddress(CTcpSocket::Native& native, const addrinfo& address, int timeoutMs,
                                const CSocketWaker& waker);
