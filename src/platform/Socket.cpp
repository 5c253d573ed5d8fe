/*
 * Runs the system-independent part of a client connection: it keeps the look-up's address list
 * fresh and tries its entries one by one until one connects. Resolve must succeed before Connect
 * has anything to try, and the list survives a Connect, so a later Connect can reuse it. The
 * system's half does each attempt and reports how it ended; the loop here turns those reports into
 * one status.
 */
#include "platform/Socket.h"

#include "platform/SocketSystem.h"

int MillisecondsLeft(SocketClock::time_point deadline) {
    // The cast drops fractions, so 0.9 ms left already counts as 0.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SocketClock::now())
            .count();
    return left > 0 ? static_cast<int>(left) : 0;
}

SocketStatus CTcpSocket::Resolve(const std::string& host, uint16_t port) {
    // Freed before the look-up, so a failed Resolve leaves no old addresses for Connect to use.
    FreeAddresses(*m_native);
    if (host.empty())
        return SocketStatus::NoSuchHost;
    return LookUpAddresses(*m_native, host, port);
}

SocketStatus CTcpSocket::Connect(int timeoutMs, const CSocketWaker& waker) {
    Close();
    if (!FirstAddress(*m_native))
        return SocketStatus::NoSuchHost;
    // One deadline for the whole list: with 5000 ms, a first address that takes 3000 leaves 2000
    // for the second.
    const auto deadline = SocketClock::now() + std::chrono::milliseconds(timeoutMs);
    // Stays Failed if no address gets as far as a refusal or a timeout, for example when no socket
    // could be made.
    SocketStatus outcome = SocketStatus::Failed;
    for (const addrinfo* address = FirstAddress(*m_native); address;
         address = NextAddress(*address)) {
        switch (ConnectToAddress(*m_native, *address, MillisecondsLeft(deadline), waker)) {
            case AddressAttempt::Connected:
                return SocketStatus::Connected;
            case AddressAttempt::Cancelled:
                return SocketStatus::Cancelled;
            case AddressAttempt::NoSocket:
                continue;
            // The most telling failure is kept: a host that never answered outweighs a refusal
            // from an address family the host does not listen on.
            case AddressAttempt::TimedOut:
                outcome = SocketStatus::TimedOut;
                break;
            case AddressAttempt::Refused:
                if (outcome != SocketStatus::TimedOut)
                    outcome = SocketStatus::Refused;
                break;
            case AddressAttempt::Failed:
                break;
        }
        if (MillisecondsLeft(deadline) == 0) {
            // Out of time: a refusal already seen is kept, while a plain Failed becomes TimedOut.
            outcome = outcome == SocketStatus::Refused ? outcome : SocketStatus::TimedOut;
            break;
        }
    }
    return outcome;
}
