#pragma once

#include <cstdlib>
#include <string>

#include "TestTcpPeer.h"
#include "platform/ServerSocket.h"

// A bare TCP client for the page server's tests: it sends exactly the bytes a test gives, so
// malformed and hostile requests reach the server as they are. It connects through the test
// peer's helper and then uses the server's own socket calls, so it is the same on both systems.
class HttpProbe {
  public:
    explicit HttpProbe(int port) : m_socket(ConnectLoopback(static_cast<uint16_t>(port))) {}
    ~HttpProbe() {
        if (m_socket >= 0)
            CloseSocket(m_socket);
    }
    HttpProbe(const HttpProbe&) = delete;
    HttpProbe& operator=(const HttpProbe&) = delete;

    bool Connected() const { return m_socket >= 0; }

    /// False when the server has closed the connection.
    bool Send(const std::string& bytes) {
        if (m_socket < 0)
            return false;
        size_t done = 0;
        while (done < bytes.size()) {
            if (WaitWritable(m_socket, SEND_WAIT_MS) != SocketWait::READY)
                return false;
            const long long sent = SendSome(m_socket, bytes.data() + done, bytes.size() - done);
            if (sent <= 0)
                return false;
            done += static_cast<size_t>(sent);
        }
        return true;
    }

    /// Reads until the server closes, `until` appears, or `timeoutMs` passes without a byte.
    std::string Receive(int timeoutMs, const std::string& until = "") {
        std::string got;
        for (;;) {
            const std::string more = Next(timeoutMs);
            if (more.empty())
                break;
            got += more;
            if (!until.empty() && got.find(until) != std::string::npos)
                break;
        }
        return got;
    }

    /// What the next read brings: waits up to `timeoutMs` for bytes, then takes what is there.
    std::string Next(int timeoutMs) {
        if (m_socket < 0 || WaitReadable(m_socket, timeoutMs) != SocketWait::READY)
            return {};
        char buffer[4096];
        const long long n = ReceiveSome(m_socket, buffer, sizeof buffer);
        if (n <= 0) {
            m_closedByServer = true;
            return {};
        }
        return std::string(buffer, static_cast<size_t>(n));
    }

    /// True once a read saw the server's end of the connection.
    bool ClosedByServer() const { return m_closedByServer; }

    /// The status code of a response ("HTTP/1.1 404 ..." gives 404); 0 when there is none.
    static int Status(const std::string& response) {
        if (response.rfind("HTTP/1.", 0) != 0 || response.size() < 12)
            return 0;
        return std::atoi(response.substr(9, 3).c_str());
    }

  private:
    static constexpr int SEND_WAIT_MS = 10000;  // a server that takes nothing for this long

    SocketHandle m_socket;
    bool m_closedByServer = false;
};
