#pragma once

#include <cstddef>
#include <string>

// The few socket calls the page server makes itself around its HTTP library: waiting with a
// bound, reading and writing what the socket takes now, ending a connection from another thread,
// and the peer's address. A socket is the system's handle as an integer.

using SocketHandle = long long;

enum class SocketWait { READY, TIMEOUT, FAILED };

/// Waits up to `timeoutMs` (>= 0) until `socket` has bytes to read (or its end).
SocketWait WaitReadable(SocketHandle socket, int timeoutMs);
/// Waits up to `timeoutMs` (>= 0) until `socket` takes bytes.
SocketWait WaitWritable(SocketHandle socket, int timeoutMs);
/// Reads what is there, at most `size` bytes, without waiting. -1 on error or nothing there.
long long ReceiveSome(SocketHandle socket, char* buffer, size_t size);
/// Writes what the socket takes now, at most `size` bytes, without waiting and without a signal
/// for a closed peer. -1 on error.
long long SendSome(SocketHandle socket, const char* data, size_t size);
/// Ends both directions: a thread waiting on the socket wakes up at once.
void ShutdownSocket(SocketHandle socket);
void CloseSocket(SocketHandle socket);
/// Sends small writes at once instead of waiting to fill a packet.
void SetNoDelay(SocketHandle socket);
/// A listening socket may take its port again at once after a restart, but never share it with
/// another listening socket (a second copy of the program must fail to start its server).
void AllowAddressReuse(SocketHandle socket);
/// Lets the system queue up to its own maximum of connections not yet accepted on a listening
/// socket.
void WidenListenBacklog(SocketHandle socket);
/// The numeric address and port of the peer (`remote`) or of this end. Empty and 0 on error.
void SocketAddress(SocketHandle socket, bool remote, std::string& address, int& port);
