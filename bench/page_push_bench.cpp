#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../tests/outputs/HttpProbe.h"
#include "NmeaDriveGenerator.h"
#include "app/TrelvikDlg.h"
#include "platform/HeadlessHost.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

// How soon a page learns of a fix: from the moment the GGA/RMC pair of a fix is written to a
// pseudo-terminal (the receiver's serial port) to the moment a client of the page server's event
// stream has the event of that fix. The whole program path is real: the serial port's reader
// thread, the dialog's thread on the real clock, the pipeline, the position file, the page
// server's stream thread and a TCP socket. Reports the median and the 99th percentile over
// FIXES fixes sent at PERIOD_MS apart (the page is meant to follow within 100 ms).

namespace {

constexpr int FIXES = 500;
constexpr int PERIOD_MS = 20;
constexpr int WAIT_MS = 10000;

using Clock = std::chrono::steady_clock;

std::string Epoch(int n) {
    char time[32];
    std::snprintf(time, sizeof time, "%02d%02d%02d.00", 8 + n / 3600, n / 60 % 60, n % 60);
    char lat[32];
    std::snprintf(lat, sizeof lat, "35%07.4f", 41.0 + (n % 1000) * 0.001);
    return NmeaSentence(std::string("GPGGA,") + time + "," + lat +
                        ",N,13945.0000,E,1,08,0.9,20.0,M,30.0,M,,") +
           NmeaSentence(std::string("GPRMC,") + time + ",A," + lat +
                        ",N,13945.0000,E,21.6,90.0,010524,,,A");
}

std::string EventTime(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "\"time\":\"2024-05-01T%02d:%02d:%02dZ\"", 8 + n / 3600,
                  n / 60 % 60, n % 60);
    return text;
}

}  // namespace

int main() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("trelvik-push-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string folder = dir.string() + "/";

    int controller = -1;
    int device = -1;
    char name[256];
    if (openpty(&controller, &device, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    termios raw{};
    tcgetattr(controller, &raw);
    cfmakeraw(&raw);
    tcsetattr(controller, TCSANOW, &raw);

    WriteFileBytes(folder + "trelvik.ini",
                   std::string("[FUNC]\r\nFUNC=0\r\n[COMM]\r\nCOM=") + name +
                       "\r\nBAUD=115200\r\nAUTO=0\r\n[SERVER]\r\nPORT=0\r\n");
    SetExecutablePathOverride(folder + "trelvik");

    std::atomic<int> port{0};
    std::atomic<bool> stop{false};
    std::thread dialogThread([&] {
        HeadlessHost host;
        host.m_minimized = true;
        CTrelvikDlg dlg(host);
        dlg.OnInitDialog();
        host.DispatchPending();
        dlg.OnCommand(IDC_START);
        host.DispatchPending();
        const std::string& url = dlg.m_realtimeUrl;
        port = url.empty() ? -1 : std::atoi(url.substr(url.rfind(':') + 1).c_str());
        host.RunRealTime(stop);
        dlg.StopRun();
        host.DispatchPending();
        dlg.OnDestroy();
    });
    while (port == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (port < 0) {
        std::fprintf(stderr, "the page server did not start\n");
        stop = true;
        dialogThread.join();
        return 1;
    }

    HttpProbe stream(port);
    stream.Send("GET /events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port.load()) +
                "\r\n\r\n");
    stream.Receive(WAIT_MS, "retry:");

    std::vector<Clock::time_point> sent(FIXES);
    std::vector<Clock::time_point> received(FIXES);
    std::vector<bool> seen(FIXES, false);
    std::atomic<int> next{0};
    std::thread reader([&] {
        std::string buffer;
        int expected = 0;
        while (expected < FIXES) {
            const std::string chunk = stream.Next(WAIT_MS);
            const Clock::time_point now = Clock::now();
            if (chunk.empty())
                break;
            buffer += chunk;
            while (expected < FIXES) {
                const size_t at = buffer.find(EventTime(expected));
                if (at == std::string::npos)
                    break;
                if (expected < next) {
                    received[expected] = now;
                    seen[expected] = true;
                }
                buffer.erase(0, at);
                ++expected;
            }
        }
    });

    // The first fix warms the path up and is not counted.
    for (int n = 0; n < FIXES; ++n) {
        const std::string epoch = Epoch(n);
        sent[n] = Clock::now();
        next = n + 1;
        if (write(controller, epoch.data(), epoch.size()) != static_cast<ssize_t>(epoch.size()))
            std::perror("write");
        std::this_thread::sleep_for(std::chrono::milliseconds(PERIOD_MS));
    }
    reader.join();
    stop = true;
    dialogThread.join();
    close(controller);
    close(device);
    SetExecutablePathOverride("");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);

    std::vector<double> latencies;
    for (int n = 1; n < FIXES; ++n) {
        if (seen[n])
            latencies.push_back(
                std::chrono::duration<double, std::milli>(received[n] - sent[n]).count());
    }
    if (latencies.empty()) {
        std::fprintf(stderr, "no event arrived\n");
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        return latencies[std::min(latencies.size() - 1,
                                  static_cast<size_t>(q * static_cast<double>(latencies.size())))];
    };
    std::printf("pty -> event stream client: %zu of %d fixes arrived\n", latencies.size(),
                FIXES - 1);
    std::printf("  median %.2f ms   p99 %.2f ms   max %.2f ms\n", at(0.5), at(0.99),
                latencies.back());
    return 0;
}
