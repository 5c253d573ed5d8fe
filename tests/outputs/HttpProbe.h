#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

// A bare TCP client for the page server's tests: it sends exactly the bytes a test gives, so
// malformed and hostile requests reach the server as they are.
class HttpProbe {
  public:
    explicit HttpProbe(int port) {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = m_socket >= 0 && ::connect(m_socket, reinterpret_cast<sockaddr*>(&address),
                                                 sizeof address) == 0;
    }
    ~HttpProbe() {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    HttpProbe(const HttpProbe&) = delete;
    HttpProbe& operator=(const HttpProbe&) = delete;

    bool Connected() const { return m_connected; }

    /// False when the server has closed the connection.
    bool Send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t sent =
                ::send(m_socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            done += static_cast<size_t>(sent);
        }
        return true;
    }

    /// Reads until the server closes, `until` appears, or `timeoutMs` passes without a byte.
    std::string Receive(int timeoutMs, const std::string& until = "") {
        std::string got;
        char buffer[4096];
        for (;;) {
            pollfd entry{m_socket, POLLIN, 0};
            if (::poll(&entry, 1, timeoutMs) <= 0)
                break;
            const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (n <= 0) {
                m_closedByServer = true;
                break;
            }
            got.append(buffer, static_cast<size_t>(n));
            if (!until.empty() && got.find(until) != std::string::npos)
                break;
        }
        return got;
    }

    /// What the next read brings: waits up to `timeoutMs` for bytes, then takes what is there.
    std::string Next(int timeoutMs) {
        char buffer[4096];
        pollfd entry{m_socket, POLLIN, 0};
        if (::poll(&entry, 1, timeoutMs) <= 0)
            return {};
        const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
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
    int m_socket = -1;
    bool m_connected = false;
    bool m_closedByServer = false;
};
