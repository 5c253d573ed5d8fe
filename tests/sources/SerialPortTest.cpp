#include "sources/SerialPort.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../platform/TempDir.h"
#include "CollectingSink.h"
#include "SerialPair.h"

namespace {

// The cases that run on both systems take a serial pair (a pseudo-terminal, or the COM pair under
// Wine); what only a pseudo-terminal can show (the receiver hanging up, the termios settings,
// device names) takes one of its own. SerialPortWin32Test.cpp has the Windows counterparts.

#ifndef _WIN32
// A pseudo-terminal: the port opens the device side, the test plays the receiver on the other.
class PseudoTerminal {
  public:
    PseudoTerminal() {
        int device = -1;
        char name[256] = {};
        if (openpty(&m_master, &device, name, nullptr, nullptr) == 0) {
            m_path = name;
            close(device);
        }
    }
    ~PseudoTerminal() { CloseMaster(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& Path() const { return m_path; }
    int Master() const { return m_master; }
    void CloseMaster() {
        if (m_master >= 0)
            close(m_master);
        m_master = -1;
    }
    void Send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }
    /// Reads what the port wrote, up to `count` bytes (waiting for them up to a generous limit).
    std::string Receive(size_t count) {
        std::string got;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (got.size() < count && std::chrono::steady_clock::now() < limit) {
            pollfd readable{m_master, POLLIN, 0};
            if (poll(&readable, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(m_master, buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0)
                break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    /// True when the port side has written something that is waiting to be read.
    bool HasPending(int waitMs) {
        pollfd readable{m_master, POLLIN, 0};
        return poll(&readable, 1, waitMs) > 0 && (readable.revents & POLLIN);
    }

  private:
    int m_master = -1;
    std::string m_path;
};
#endif

std::string Pattern(size_t count) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(' ' + i % 90);
    return bytes;
}

}  // namespace

TEST(SerialPort, DeliversAReceiverBurstInOrderInBlocksOfAtMost1023) {
    SerialPair pty;
    REQUIRE_SERIAL_PAIR(pty);
    CollectingSink sink;
    CSerialPort port(&sink);
    ASSERT_TRUE(port.Open(pty.Device(), 9600));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_TRUE(port.IsReading());

    const std::string sent = Pattern(3000);
    ASSERT_TRUE(pty.Send(sent));
    ASSERT_TRUE(sink.WaitFor(sent.size()));
    EXPECT_EQ(sink.Bytes(), sent);
    for (int size : sink.BlockSizes()) {
        EXPECT_GT(size, 0);
        EXPECT_LE(size, CSerialPort::READ_BLOCK_BYTES);
    }
    // Raw mode: nothing the receiver sent is echoed back to it.
    EXPECT_TRUE(pty.Quiet(50));
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.IsReading());
}

TEST(SerialPort, WrittenBytesArriveUnchangedAtTheOtherEnd) {
    SerialPair pty;
    REQUIRE_SERIAL_PAIR(pty);
    CSerialPort port;  // write-only, as the forwarding port
    ASSERT_TRUE(port.Open(pty.Device(), 4800));
    EXPECT_FALSE(port.IsReading());
    const std::string sentence =
        "$GPGGA,120000.00,4304.117499,N,14121.048059,E,1,03,1.0,,M,,M,,*6a\r\n";
    port.Write(sentence.data(), static_cast<int>(sentence.size()));
    EXPECT_EQ(pty.Receive(sentence.size()), sentence);  // CR LF kept as CR LF
}

TEST(SerialPort, AClosedPortWritesNothing) {
    SerialPair pty;
    REQUIRE_SERIAL_PAIR(pty);
    CSerialPort never;
    never.Write("$GPGGA\r\n", 8);  // harmless
    CSerialPort port;
    ASSERT_TRUE(port.Open(pty.Device(), 9600));
    port.Close();
    port.Write("$GPRMC\r\n", 8);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(pty.Quiet(50));
}

TEST(SerialPort, CloseTwiceOrWithoutOpenIsHarmless) {
    CSerialPort never;
    never.Close();
    never.Close();
    SerialPair pty;
    REQUIRE_SERIAL_PAIR(pty);
    CollectingSink sink;
    CSerialPort port(&sink);
    ASSERT_TRUE(port.Open(pty.Device(), 9600));
    port.Close();
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    // And it opens again afterwards.
    EXPECT_TRUE(port.Open(pty.Device(), 9600));
    EXPECT_TRUE(port.IsReading());
}

#ifndef _WIN32
TEST(SerialPort, ReceiverGoingAwayEndsTheReaderAndSaysSoOnceAfterItsLastBlock) {
    PseudoTerminal pty;
    CollectingSink sink;
    std::mutex lostMutex;
    std::condition_variable lostChanged;
    int lostCalls = 0;
    std::string bytesWhenLost;
    CSerialPort port(&sink, [&]() {
        // On the reader thread, after everything it read was handed over.
        bytesWhenLost = sink.Bytes();
        std::lock_guard<std::mutex> lock(lostMutex);
        ++lostCalls;
        lostChanged.notify_all();
    });
    ASSERT_TRUE(port.Open(pty.Path(), 9600));
    pty.Send("$GPGGA,1\r\n");
    ASSERT_TRUE(sink.WaitFor(10));
    EXPECT_FALSE(port.IsLost());

    pty.CloseMaster();  // the receiver is unplugged
    {
        std::unique_lock<std::mutex> lock(lostMutex);
        ASSERT_TRUE(
            lostChanged.wait_for(lock, std::chrono::seconds(20), [&]() { return lostCalls > 0; }));
    }
    EXPECT_TRUE(port.IsLost());
    EXPECT_FALSE(port.IsReading());
    EXPECT_TRUE(port.IsOpen());  // until its owner closes it
    EXPECT_EQ(bytesWhenLost, "$GPGGA,1\r\n");
    port.Write("x", 1);  // a write to the gone device is ignored
    port.Close();
    EXPECT_FALSE(port.IsLost());
    EXPECT_FALSE(port.IsOpen());

    // The receiver back on a device of its own: the same port reads it.
    PseudoTerminal again;
    ASSERT_TRUE(port.Open(again.Path(), 9600));
    again.Send("$GPGGA,2\r\n");
    ASSERT_TRUE(sink.WaitFor(20));
    EXPECT_EQ(sink.Bytes(), "$GPGGA,1\r\n$GPGGA,2\r\n");
    port.Close();
    std::lock_guard<std::mutex> lock(lostMutex);
    EXPECT_EQ(lostCalls, 1);  // a Close is not a loss
}

TEST(SerialPort, CloseEndsTheReaderWhileDataKeepsArriving) {
    PseudoTerminal pty;
    ASSERT_EQ(fcntl(pty.Master(), F_SETFL, fcntl(pty.Master(), F_GETFL) | O_NONBLOCK), 0);
    CollectingSink sink;
    CSerialPort port(&sink);
    ASSERT_TRUE(port.Open(pty.Path(), 115200));
    std::atomic<bool> stop{false};
    std::thread receiver([&]() {
        const std::string line = "$GPRMC,120000.00,A,4304.117499,N,14121.048059,E\r\n";
        while (!stop) {
            if (write(pty.Master(), line.data(), line.size()) < 0)
                std::this_thread::yield();
        }
    });
    ASSERT_TRUE(sink.WaitFor(2000));
    port.Close();  // must come back although the receiver keeps sending
    EXPECT_FALSE(port.IsReading());
    const size_t afterClose = sink.Bytes().size();
    stop = true;
    receiver.join();
    EXPECT_EQ(sink.Bytes().size(), afterClose);
}

TEST(SerialPort, ASecondOpenOfABusyDeviceFails) {
    PseudoTerminal pty;
    CollectingSink sink;
    CSerialPort first(&sink);
    CSerialPort second;
    ASSERT_TRUE(first.Open(pty.Path(), 9600));
    EXPECT_FALSE(second.Open(pty.Path(), 9600));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(first.IsReading());  // the refused open did not disturb the owner
    first.Close();
    EXPECT_TRUE(second.Open(pty.Path(), 9600));
}

TEST(SerialPort, OpenFailsCleanlyOnWhatIsNotASerialDevice) {
    TempDir dir;
    {
        std::ofstream plain(dir.File("notaport"));
        plain << "$GPGGA\r\n";
    }
    const std::string cases[] = {
        dir.File("missing"),   // no such device
        dir.File("notaport"),  // a plain file
        dir.Path(),            // a folder
        "/dev/null",           // a device, but no terminal
        "",                    // no name at all (port 0, text that is not a number)
    };
    for (const std::string& name : cases) {
        CollectingSink sink;
        CSerialPort port(&sink);
        EXPECT_FALSE(port.Open(name, 9600)) << name;
        EXPECT_FALSE(port.IsOpen()) << name;
        EXPECT_FALSE(port.IsReading()) << name;
        port.Write("x", 1);
        port.Close();
    }
}

TEST(SerialPort, OpenOnAnOpenPortReopensAndAnUnknownRateKeepsThePreviousOne) {
    PseudoTerminal pty;
    CollectingSink sink;
    CSerialPort port(&sink);
    ASSERT_TRUE(port.Open(pty.Path(), 4800));
    ASSERT_TRUE(port.Open(pty.Path(), 12345));  // reopen: closes first, so no conflict
    EXPECT_TRUE(port.IsReading());

    termios settings{};  // the other end reads the device side's settings
    ASSERT_EQ(tcgetattr(pty.Master(), &settings), 0);
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B4800));
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);

    pty.Send("$GPGGA\r\n");
    ASSERT_TRUE(sink.WaitFor(8));
    EXPECT_EQ(sink.Bytes(), "$GPGGA\r\n");
}

TEST(SerialPort, PortNumbersAndPathsNameDevices) {
    struct Case {
        std::string text;
        std::string device;
    };
    const Case cases[] = {
        {"1", "/dev/ttyS0"},
        {"12", "/dev/ttyS11"},
        {"0", ""},
        {"-3", ""},
        {"abc", ""},
        {"", ""},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/pts/7", "/dev/pts/7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortDeviceFromText(c.text), c.device) << c.text;
    EXPECT_EQ(PortDeviceName(12), "/dev/ttyS11");
    EXPECT_EQ(PortDeviceName(0), "");
}
#else
TEST(SerialPort, CloseEndsTheReaderWhileDataKeepsArriving) {
    SerialPair pty;
    REQUIRE_SERIAL_PAIR(pty);
    CollectingSink sink;
    CSerialPort port(&sink);
    ASSERT_TRUE(port.Open(pty.Device(), 115200));
    std::atomic<bool> stop{false};
    std::thread receiver([&]() {
        const std::string line = "$GPRMC,120000.00,A,4304.117499,N,14121.048059,E\r\n";
        // Once the port no longer reads, the line fills up and a write fails: sending ends.
        while (!stop && pty.Send(line)) {
        }
    });
    ASSERT_TRUE(sink.WaitFor(2000));
    port.Close();  // must come back although the receiver keeps sending
    EXPECT_FALSE(port.IsReading());
    const size_t afterClose = sink.Bytes().size();
    stop = true;
    receiver.join();
    EXPECT_EQ(sink.Bytes().size(), afterClose);
}
#endif
