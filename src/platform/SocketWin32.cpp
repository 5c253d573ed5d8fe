/*
 * Carries a client connection over a non-blocking Winsock socket paired with an event object,
 * trying each operation first and waiting when it would block. The look-up starts Winsock, and
 * since a connect needs an address from that look-up, no socket is made before Winsock is up.
 * Waits watch the waker's event beside the socket's, so a signal from another thread ends them.
 * The socket and its event are created, handed over and closed together, while the address list
 * has its own lifetime.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come first.
#include <windows.h>

#include <chrono>
#include <mutex>
#include <string>

#include "platform/Socket.h"
#include "platform/SocketSystem.h"

// Sockets and the waker over Winsock: each socket reports what happened to it through an event
// object (WSAEventSelect, which also makes it non-blocking), and a wait is one
// WaitForMultipleObjects on that event and the waker's own event.

namespace {

// Winsock is started once for the process and stays up until it ends.
bool StartWinsock() {
    static std::once_flag once;
    static bool started = false;
    // Runs once even if several threads look up at the same time; the others wait for it. A
    // failure is remembered and not tried again.
    std::call_once(once, []() {
        WSADATA data{};
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}

}  // namespace

struct CSocketWaker::Native {
    HANDLE event = nullptr;  // manual reset: stays signalled until Clear
};

CSocketWaker::CSocketWaker() : m_native(std::make_unique<Native>()) {
    // Manual reset and initially unsignalled: one Signal releases every thread waiting on the
    // event, and later waits too, until Clear.
    m_native->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CSocketWaker::~CSocketWaker() {
    if (m_native->event)
        CloseHandle(m_native->event);
}

bool CSocketWaker::IsValid() const {
    return m_native->event != nullptr;
}

void CSocketWaker::Signal() {
    if (m_native->event)
        SetEvent(m_native->event);
}

void CSocketWaker::Clear() {
    if (m_native->event)
        ResetEvent(m_native->event);
}

// The event is tied to this socket and valid just while the socket is; the address list stays
// across Close so that Connect can run again.
struct CTcpSocket::Native {
    SOCKET socket = INVALID_SOCKET;
    WSAEVENT event = WSA_INVALID_EVENT;  // what happened to the socket
    addrinfo* addresses = nullptr;
};

namespace {

enum class WaitResult { Ready, Woken, TimedOut, Failed };

// Waits until one of `events` (FD_ flags) happens to `socket`, the waker is signalled, or
// `timeoutMs` passed (-1: no limit). Selecting the events again records those already true (data
// waiting, room to send), so nothing that happened before the wait is missed.
WaitResult WaitFor(SOCKET socket, WSAEVENT event, long events, int timeoutMs,
                   const CSocketWaker& waker) {
    // Replaces the earlier selection, so each wait names just what it needs: FD_CONNECT while
    // connecting, then FD_WRITE or FD_READ with FD_CLOSE.
    if (WSAEventSelect(socket, event, events) != 0)
        return WaitResult::Failed;
    // The waker comes first because the lowest signalled index is reported, so a signal wins over
    // a ready socket.
    HANDLE waits[2] = {waker.GetNative().event, event};
    const bool haveWaker = waits[0] != nullptr;
    const DWORD count = haveWaker ? 2 : 1;
    // A null handle would make the whole wait fail, so without a waker event the array starts at
    // the socket's event.
    HANDLE* first = haveWaker ? waits : waits + 1;
    const DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    const DWORD ready = WaitForMultipleObjects(count, first, FALSE, wait);
    if (ready == WAIT_TIMEOUT)
        return WaitResult::TimedOut;
    if (haveWaker && ready == WAIT_OBJECT_0)
        return WaitResult::Woken;
    // The socket's event is last: index 1 of two handles with a waker, index 0 of one without. Any
    // other value, such as WAIT_FAILED, is an error.
    if (ready != WAIT_OBJECT_0 + count - 1)
        return WaitResult::Failed;
    WSANETWORKEVENTS happened{};
    // Reading the record also resets the event. It is a manual-reset one, so if left signalled it
    // would end the next wait at once with nothing new to report.
    if (WSAEnumNetworkEvents(socket, event, &happened) != 0)
        return WaitResult::Failed;
    return WaitResult::Ready;
}

// Answers that say the address cannot be reached, as opposed to no answer at all; Connect ranks
// them below a timeout.
bool IsRefusal(int error) {
    return error == WSAECONNREFUSED || error == WSAENETUNREACH || error == WSAEHOSTUNREACH ||
           error == WSAEADDRNOTAVAIL || error == WSAECONNRESET;
}

// The outcome of a connect that was waited for: 0 when connected, else the Winsock error.
int ConnectError(SOCKET socket) {
    int error = 0;
    int length = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return WSAGetLastError();
    return error;
}

}  // namespace

CTcpSocket::CTcpSocket() : m_native(std::make_unique<Native>()) {}

CTcpSocket::~CTcpSocket() {
    Close();
    FreeAddresses(*m_native);
}

SocketStatus LookUpAddresses(CTcpSocket::Native& native, const std::string& host, uint16_t port) {
    // Must come before getaddrinfo, which fails until Winsock has been started.
    if (!StartWinsock())
        return SocketStatus::Failed;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // The port is passed as digits, so the resolver need not look it up as a service name.
    hints.ai_flags = AI_NUMERICSERV;
    const std::string service = std::to_string(port);
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
        return SocketStatus::NoSuchHost;
    // An older list would be lost here, so the caller frees it first, as Resolve does.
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
    // The no-inherit flag keeps child processes from holding the connection open after this one
    // closes it.
    const SOCKET socket = WSASocketW(address.ai_family, address.ai_socktype, address.ai_protocol,
                                     nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET)
        return AddressAttempt::NoSocket;
    const WSAEVENT event = WSACreateEvent();
    // Selected before connect, because this call also makes the socket non-blocking; otherwise
    // connect would block beyond the timeout and the waker's reach.
    if (event == WSA_INVALID_EVENT || WSAEventSelect(socket, event, FD_CONNECT) != 0) {
        if (event != WSA_INVALID_EVENT)
            WSACloseEvent(event);
        closesocket(socket);
        return AddressAttempt::NoSocket;
    }
    int error = 0;
    if (connect(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
        error = WSAGetLastError();
        // The normal answer of a non-blocking connect: the attempt is under way. Other errors are
        // final and go straight to the clean-up below.
        if (error == WSAEWOULDBLOCK) {
            switch (WaitFor(socket, event, FD_CONNECT, timeoutMs, waker)) {
                case WaitResult::Ready:
                    error = ConnectError(socket);
                    break;
                case WaitResult::Woken:
                    WSACloseEvent(event);
                    closesocket(socket);
                    return AddressAttempt::Cancelled;
                case WaitResult::TimedOut:
                    error = WSAETIMEDOUT;
                    break;
                case WaitResult::Failed:
                    // Stands for a wait that broke; it is neither a timeout nor in IsRefusal, so
                    // the attempt ends as Failed.
                    error = WSAEINVAL;
                    break;
            }
        }
    }
    if (error == 0) {
        // Sentences come in small pieces, once a second: no reason to hold any back.
        const BOOL on = TRUE;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
        // From here Close releases both handles; the paths that do not connect release them before
        // returning.
        native.socket = socket;
        native.event = event;
        return AddressAttempt::Connected;
    }
    WSACloseEvent(event);
    closesocket(socket);
    if (error == WSAETIMEDOUT)
        return AddressAttempt::TimedOut;
    return IsRefusal(error) ? AddressAttempt::Refused : AddressAttempt::Failed;
}

bool CTcpSocket::Send(const char* bytes, size_t count, int timeoutMs, const CSocketWaker& waker) {
    if (m_native->socket == INVALID_SOCKET)
        return false;
    const auto deadline = SocketClock::now() + std::chrono::milliseconds(timeoutMs);
    while (count > 0) {
        // Winsock takes the length as an int, so a larger count goes out in steps of at most
        // 2147483647 bytes.
        const int step = count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(count);
        const int sent = send(m_native->socket, bytes, step, 0);
        if (sent > 0) {
            // A partial send is normal: after 400 of 1000 bytes the loop goes on with the
            // remaining 600.
            bytes += sent;
            count -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && WSAGetLastError() != WSAEWOULDBLOCK)
            return false;
        // FD_CLOSE is included so that a peer hanging up ends the wait; the next send then reports
        // the failure. The time left is taken from one deadline, so repeated waits do not extend
        // the limit.
        if (WaitFor(m_native->socket, m_native->event, FD_WRITE | FD_CLOSE,
                    MillisecondsLeft(deadline), waker) != WaitResult::Ready)
            return false;
    }
    return true;
}

int CTcpSocket::Receive(char* buffer, int size, const CSocketWaker& waker) {
    // A size of 0 could give a 0 from recv, which would pass for the peer closing.
    if (m_native->socket == INVALID_SOCKET || size <= 0)
        return RECEIVE_ERROR;
    for (;;) {
        // Tried before any wait, so waiting bytes are delivered even when the waker is already
        // signalled.
        const int got = recv(m_native->socket, buffer, size, 0);
        if (got > 0)
            return got;
        if (got == 0)
            return RECEIVE_CLOSED;
        if (WSAGetLastError() != WSAEWOULDBLOCK)
            return RECEIVE_ERROR;
        // Waits without limit, so with a silent peer the waker is what lets another thread end
        // this call.
        switch (WaitFor(m_native->socket, m_native->event, FD_READ | FD_CLOSE, -1, waker)) {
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
    if (m_native->socket != INVALID_SOCKET)
        closesocket(m_native->socket);
    // Checked apart from the socket, and both are set back to their invalid values below, so
    // closing twice or before any connect does nothing.
    if (m_native->event != WSA_INVALID_EVENT)
        WSACloseEvent(m_native->event);
    m_native->socket = INVALID_SOCKET;
    m_native->event = WSA_INVALID_EVENT;
}

bool CTcpSocket::IsOpen() const {
    return m_native->socket != INVALID_SOCKET;
}
