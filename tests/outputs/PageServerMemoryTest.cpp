#include "outputs/PageServer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../platform/TempDir.h"
#include "HttpProbe.h"
#include "platform/TextFile.h"

// What the page server holds in memory while it answers, whatever is asked of it. The server
// runs in a child process of its own, so that the figures read from /proc are the server's
// alone and not the test's, which keeps whole answers to compare them.

namespace {

constexpr int ANSWER_WAIT_MS = 20000;  // a generous bound between two reads of an answer
constexpr long long SERVER_MEMORY_MAX_KB = 32 * 1024;  // the most a server may grow by
constexpr size_t LIBRARY_FILE_BYTES = 150 * 1024;      // about the size of leaflet.js
constexpr size_t LARGE_FILE_BYTES = 20 * 1024 * 1024;  // a GPX file of a long trip
constexpr int PARALLEL_DOWNLOADS = 12;                 // as many as the server serves at once
constexpr size_t BODY_KEPT_MAX = 1024 * 1024;          // of an answer, the test keeps this much

// Bytes that differ at every offset in a way a shifted or repeated piece would show.
std::string Pattern(size_t offset, size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        const size_t at = offset + i;
        bytes[i] = static_cast<char>('A' + (at * 7 + at / 251) % 26);
    }
    return bytes;
}

bool WritePatternFile(const std::string& path, size_t size) {
    std::ofstream out(path, std::ios::binary);
    constexpr size_t PIECE = 1024 * 1024;
    for (size_t at = 0; at < size && out; at += PIECE)
        out << Pattern(at, std::min(PIECE, size - at));
    return static_cast<bool>(out);
}

// A kilobyte figure of /proc/PID/status ("VmRSS", "VmHWM"); -1 when it cannot be read.
long long StatusKb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return std::atoll(line.c_str() + field.size() + 1);
    }
    return -1;
}

// The page server in a child process: it starts, says its port, and stops when the test closes
// its end of the pipe.
class ServerProcess {
  public:
    explicit ServerProcess(const PageServerConfig& config) {
        int portPipe[2];
        int stopPipe[2];
        if (pipe(portPipe) != 0 || pipe(stopPipe) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(portPipe[0]);
            close(stopPipe[1]);
            int port = 0;
            {
                CPageServer server;
                std::string error;
                if (server.Start(config, error))
                    port = server.Port();
                (void)!write(portPipe[1], &port, sizeof port);
                char ignored;
                while (read(stopPipe[0], &ignored, 1) > 0) {
                }
            }
            _exit(port > 0 ? 0 : 1);
        }
        close(portPipe[1]);
        close(stopPipe[0]);
        m_stop = stopPipe[1];
        if (m_pid > 0 && read(portPipe[0], &m_port, sizeof m_port) != sizeof m_port)
            m_port = 0;
        close(portPipe[0]);
        m_startKb = StatusKb(m_pid, "VmRSS");
    }
    ~ServerProcess() {
        if (m_stop >= 0)
            close(m_stop);
        if (m_pid > 0) {
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int Port() const { return m_port; }
    /// How far the server's memory rose above what it held once started, at its highest.
    long long PeakGrowthKb() const { return StatusKb(m_pid, "VmHWM") - m_startKb; }
    long long GrowthNowKb() const { return StatusKb(m_pid, "VmRSS") - m_startKb; }

  private:
    pid_t m_pid = -1;
    int m_stop = -1;
    int m_port = 0;
    long long m_startKb = 0;
};

struct Answer {
    int status = 0;
    std::string head;
    std::string body;         // its first BODY_KEPT_MAX bytes
    size_t bodyBytes = 0;     // all of it
    bool bodyMatches = true;  // every byte equals the pattern file's from `patternOffset`
};

// Sends the request and reads the whole answer, keeping only its start and comparing the rest
// with the pattern as it passes, so that a huge answer does not fill the test's memory.
Answer Fetch(int port, const std::string& request, size_t patternOffset) {
    Answer answer;
    HttpProbe probe(port);
    if (!probe.Send(request))
        return answer;
    std::string got;
    size_t headEnd = std::string::npos;
    for (;;) {
        const std::string more = probe.Next(ANSWER_WAIT_MS);
        if (more.empty())
            break;
        if (headEnd == std::string::npos) {
            got += more;
            headEnd = got.find("\r\n\r\n");
            if (headEnd == std::string::npos)
                continue;
            answer.head = got.substr(0, headEnd + 4);
            got.erase(0, headEnd + 4);
        } else {
            got = more;
        }
        if (answer.bodyMatches && got != Pattern(patternOffset + answer.bodyBytes, got.size()))
            answer.bodyMatches = false;
        if (answer.body.size() < BODY_KEPT_MAX)
            answer.body += got.substr(0, BODY_KEPT_MAX - answer.body.size());
        answer.bodyBytes += got.size();
    }
    answer.status = HttpProbe::Status(answer.head);
    return answer;
}

std::string Header(const std::string& head, const std::string& name) {
    const size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return "";
    const size_t start = at + name.size() + 4;
    return head.substr(start, head.find("\r\n", start) - start);
}

class PageServerMemoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(pages.File("leaflet"));
        ASSERT_TRUE(WritePatternFile(pages.File("leaflet/leaflet.js"), LIBRARY_FILE_BYTES));
        ASSERT_TRUE(WritePatternFile(routes.File("route_20240501_081500.gpx"), LARGE_FILE_BYTES));
        config.resourceFolder = pages.Path();
        config.pageFolder = pages.Path();
        config.routeFolder = routes.Path();
    }
    std::string Get(int port, const std::string& target, const std::string& extra) const {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
               extra + "Connection: close\r\n\r\n";
    }

    TempDir pages;
    TempDir routes;
    PageServerConfig config;
};

struct RangeCase {
    const char* what;
    std::string range;  // the Range header's value; empty: none
    int status;
    size_t offset;          // where the body starts in the file
    size_t length;          // how long it is
    std::string rangeSent;  // the Content-Range answered; empty: none
};

TEST_F(PageServerMemoryTest, RangesGetOnePieceOrTheWholeFileInBoundedMemory) {
    constexpr size_t SIZE = LIBRARY_FILE_BYTES;
    const std::string size = std::to_string(SIZE);
    std::string manyRanges = "bytes=0-";
    for (int i = 1; i < 2700; ++i)
        manyRanges += ",0-";
    const std::vector<RangeCase> cases = {
        {"no range", "", 200, 0, SIZE, ""},
        {"one range", "bytes=100-199", 206, 100, 100, "bytes 100-199/" + size},
        {"from an offset to the end", "bytes=150000-", 206, 150000, SIZE - 150000,
         "bytes 150000-" + std::to_string(SIZE - 1) + "/" + size},
        {"the last bytes", "bytes=-10", 206, SIZE - 10, 10,
         "bytes " + std::to_string(SIZE - 10) + "-" + std::to_string(SIZE - 1) + "/" + size},
        {"an end past the file", "bytes=10-99999999", 206, 10, SIZE - 10,
         "bytes 10-" + std::to_string(SIZE - 1) + "/" + size},
        {"two overlapping ranges: the whole file", "bytes=0-99,50-149", 200, 0, SIZE, ""},
        {"2,700 ranges: the whole file once", manyRanges, 200, 0, SIZE, ""},
        {"a start past the end", "bytes=" + size + "-", 416, 0, 0, "bytes */" + size},
    };

    ServerProcess server(config);
    ASSERT_GT(server.Port(), 0);
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string extra = c.range.empty() ? "" : "Range: " + c.range + "\r\n";
        const Answer answer =
            Fetch(server.Port(), Get(server.Port(), "/leaflet/leaflet.js", extra), c.offset);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(Header(answer.head, "Content-Range"), c.rangeSent);
        if (c.status == 416)
            continue;
        EXPECT_EQ(Header(answer.head, "Content-Length"), std::to_string(c.length));
        EXPECT_EQ(answer.bodyBytes, c.length);
        EXPECT_TRUE(answer.bodyMatches);
    }
    std::printf("server memory: peak %lld kB above its start\n", server.PeakGrowthKb());
    EXPECT_LT(server.PeakGrowthKb(), SERVER_MEMORY_MAX_KB);
}

TEST_F(PageServerMemoryTest, ParallelDownloadsOfALargeFileStayInBoundedMemory) {
    ServerProcess server(config);
    ASSERT_GT(server.Port(), 0);
    std::vector<Answer> answers(PARALLEL_DOWNLOADS);
    std::vector<std::thread> clients;
    for (Answer& answer : answers) {
        clients.emplace_back([&] {
            answer = Fetch(server.Port(), Get(server.Port(), "/route_20240501_081500.gpx", ""), 0);
        });
    }
    for (std::thread& client : clients)
        client.join();
    for (const Answer& answer : answers) {
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.bodyBytes, LARGE_FILE_BYTES);
        EXPECT_TRUE(answer.bodyMatches);
    }
    std::printf("server memory: peak %lld kB, after %lld kB above its start\n",
                server.PeakGrowthKb(), server.GrowthNowKb());
    EXPECT_LT(server.PeakGrowthKb(), SERVER_MEMORY_MAX_KB);
    EXPECT_LT(server.GrowthNowKb(), SERVER_MEMORY_MAX_KB);
}

}  // namespace
