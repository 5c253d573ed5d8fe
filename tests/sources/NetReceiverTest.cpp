/*
 * Tests network receiving from the text a user gives down to the bytes a sink gets. The parsing,
 * watch command and filter tests call their functions directly with no socket. The threaded tests
 * open a CNetReceiver on a loopback listener, accept its connection, send bytes as the peer, and
 * look at what reached the Collector. Receiver and test run on different threads, so the Collector
 * guards its bytes with a mutex and counts changes atomically, and tests poll with WaitUntil
 * before they compare. Each sink is declared before its receiver and therefore outlives it.
 */
#include "sources/NetReceiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "TestTcpPeer.h"

// Network receivers: the texts of the port field, gpsd's watch line and the filter of its output,
// and the reader thread against real loopback peers (a plain NMEA stream and a gpsd-like peer).

namespace {

constexpr int GENEROUS_MS = 20000;  // a bound for waits that should end at once

// Collects what the reader hands over and counts its reports of a change.
class Collector : public IReceiveEvent {
  public:
    // Runs on the receiver's reader thread while the test thread may be calling Bytes(), hence the
    // lock. Blocks are appended in arrival order, so a lost, repeated or reordered block shows up
    // as a different string.
    int OnReceive(const char* bytes, int count) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bytes.append(bytes, static_cast<size_t>(count));
        // Keeps the maximum over all blocks, which lets a test check the block limit after the
        // stream has been joined into one string.
        if (count > m_largestBlock)
            m_largestBlock = count;
        return 0;
    }
    // Returns a copy made under the lock, so the caller can compare it while the reader goes on
    // appending.
    std::string Bytes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bytes;
    }
    int LargestBlock() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_largestBlock;
    }
    // Atomic because the receiver's callback raises it while the test thread polls it without
    // taking the mutex.
    std::atomic<int> changes{0};

  private:
    std::mutex m_mutex;
    std::string m_bytes;
    int m_largestBlock = 0;
};

// Polls every 2 ms on the calling thread, so the condition may only read state that is safe to
// share with the reader. Returns false once the limit has passed, leaving the caller to decide
// whether that ends the test.
template <class Condition>
bool WaitUntil(Condition condition, int limitMs = GENEROUS_MS) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of 0.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string Tcp(uint16_t port) {
    return "tcp://127.0.0.1:" + std::to_string(port);
}

// Each sentence ends in CR LF, and the tests compare these bytes exactly, so a receiver that
// trimmed or converted line ends would fail.
const std::string SENTENCES =
    "$GPGGA,120000.00,4304.1175,N,14121.0480,E,1,08,1.0,20.0,M,30.0,M,,*6A\r\n"
    "$GPRMC,120000.00,A,4304.1175,N,14121.0480,E,10.0,90.0,060524,,,A*55\r\n"
    "$GPGSA,A,3,01,02,03,04,,,,,,,,,2.0,1.0,1.7*3B\r\n";

}  // namespace

TEST(NetPortText, NamesOfNetworkReceivers) {
    struct Case {
        const char* text;
        NetReceiverKind kind;
        const char* host;
        uint16_t port;
        const char* device;
    };
    const Case cases[] = {
        {"gpsd", NetReceiverKind::Gpsd, "localhost", 2947, ""},
        {" GPSD ", NetReceiverKind::Gpsd, "localhost", 2947, ""},
        {"gpsd://", NetReceiverKind::Gpsd, "localhost", 2947, ""},
        {"gpsd://pi.local", NetReceiverKind::Gpsd, "pi.local", 2947, ""},
        {"gpsd://10.0.0.5:3000", NetReceiverKind::Gpsd, "10.0.0.5", 3000, ""},
        {"gpsd://host:2947/dev/ttyUSB0", NetReceiverKind::Gpsd, "host", 2947, "/dev/ttyUSB0"},
        {"gpsd://host/dev/ttyACM1", NetReceiverKind::Gpsd, "host", 2947, "/dev/ttyACM1"},
        {"gpsd://[::1]:2948/dev/gps0", NetReceiverKind::Gpsd, "::1", 2948, "/dev/gps0"},
        {"tcp://192.168.1.20:10110", NetReceiverKind::Tcp, "192.168.1.20", 10110, ""},
        {"TCP://boat:2000/", NetReceiverKind::Tcp, "boat", 2000, ""},
        {"tcp://[fe80::1]:10110", NetReceiverKind::Tcp, "fe80::1", 10110, ""},
    };
    for (const Case& c : cases) {
        // A new address for each case, so no field left from the previous text can make a
        // comparison pass.
        NetReceiverAddress address;
        EXPECT_TRUE(IsNetPortText(c.text)) << c.text;
        ASSERT_TRUE(ParseNetPortText(c.text, address)) << c.text;
        EXPECT_EQ(address.kind, c.kind) << c.text;
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
        EXPECT_EQ(address.device, c.device) << c.text;
    }
}

// The two functions answer different questions: IsNetPortText goes by the form of the start,
// ParseNetPortText by whether the whole text is usable. Ports must lie in 1 to 65535, so both 0
// and 65536 are refused, and an IPv6 host without complete brackets is refused because its colons
// cannot be told from the one before a port.
TEST(NetPortText, MalformedNetworkTextsAndSerialPortTexts) {
    // Network texts that cannot be used: never read as a port number either.
    for (const char* text : {"tcp://", "tcp://host", "tcp://:10110", "tcp://host:0",
                             "tcp://host:65536", "tcp://host:port", "tcp://host:1/x",
                             "gpsd://host:", "gpsd://::1", "gpsd://[::1", "gpsd://h\x01st"}) {
        NetReceiverAddress address;
        EXPECT_TRUE(IsNetPortText(text)) << text;
        EXPECT_FALSE(ParseNetPortText(text, address)) << text;
    }
    // Serial port texts stay serial.
    for (const char* text : {"1", "12", "/dev/ttyUSB0", "", "gpsdx", "udp://host:1"}) {
        NetReceiverAddress address;
        EXPECT_FALSE(IsNetPortText(text)) << text;
        EXPECT_FALSE(ParseNetPortText(text, address)) << text;
    }
}

// The command is one JSON object closed by a newline. An empty device leaves the device member out
// altogether instead of sending an empty string. In the last case the three quotes inside the
// device each gain a backslash, so the text stays a single string value.
TEST(GpsdWatch, AsksForNmeaOnlyAndQuotesTheDevice) {
    EXPECT_EQ(GpsdWatchCommand(""), "?WATCH={\"enable\":true,\"nmea\":true}\n");
    EXPECT_EQ(GpsdWatchCommand("/dev/ttyUSB0"),
              "?WATCH={\"enable\":true,\"nmea\":true,\"device\":\"/dev/ttyUSB0\"}\n");
    // A quote in the device cannot end the string and add commands of its own.
    EXPECT_EQ(GpsdWatchCommand("/dev/a\",\"raw\":2"),
              "?WATCH={\"enable\":true,\"nmea\":true,\"device\":\"/dev/a\\\",\\\"raw\\\":2\"}\n");
}

TEST(GpsdLineFilter, KeepsNmeaLinesDropsJsonWhereverTheBlocksSplit) {
    const std::string stream =
        "{\"class\":\"VERSION\",\"release\":\"3.22\",\"proto_major\":3}\r\n"
        "{\"class\":\"DEVICES\",\"devices\":[{\"path\":\"/dev/pts/3\"}]}\r\n"
        "{\"class\":\"WATCH\",\"enable\":true,\"nmea\":true}\r\n" +
        SENTENCES + "{\"class\":\"DEVICE\",\"path\":\"/dev/pts/3\",\"activated\":0}\r\n" +
        "!AIVDM,1,1,,A,13aEOK?P00PD2wVMdLDRhgvL289?,0*26\r\n";
    // The expected output is the stream without its JSON lines, in the same order. The AIVDM line
    // shows that lines starting with "!" are kept as well as those starting with "$".
    const std::string nmea = SENTENCES + "!AIVDM,1,1,,A,13aEOK?P00PD2wVMdLDRhgvL289?,0*26\r\n";
    // Piece sizes are 1, 12, 23, 34, 45, 56 and 67. Size 1 puts a split at every possible place,
    // including between CR and LF.
    for (int piece = 1; piece <= 67; piece += 11) {
        // The filter carries an unfinished line and the watch flag from one Feed to the next, so
        // each size needs a fresh one.
        CGpsdLineFilter filter;
        std::string kept;
        for (size_t at = 0; at < stream.size(); at += static_cast<size_t>(piece)) {
            // The last piece is usually shorter, and without this bound Feed would read past the
            // end of the stream.
            const size_t size = std::min(stream.size() - at, static_cast<size_t>(piece));
            filter.Feed(stream.data() + at, static_cast<int>(size), kept);
        }
        EXPECT_EQ(kept, nmea) << "pieces of " << piece;
        // The WATCH line is dropped from the output but still has to be noticed, even when it
        // arrives in fragments.
        EXPECT_TRUE(filter.WatchConfirmed());
    }
}

TEST(GpsdLineFilter, ALongLineWithoutEndCostsNoMemoryAndIsDroppedWhenJson) {
    CGpsdLineFilter filter;
    std::string kept;
    const std::string json = "{\"class\":\"ERROR\",\"message\":\"" + std::string(100000, 'x');
    filter.Feed(json.data(), static_cast<int>(json.size()), kept);
    EXPECT_TRUE(kept.empty());
    EXPECT_FALSE(filter.WatchConfirmed());
    // The CR LF ends the overlong JSON line and is dropped along with it. The filter must remember
    // across calls that it is inside a dropped line, then start afresh at the first "$".
    const std::string after = "\r\n" + SENTENCES;
    filter.Feed(after.data(), static_cast<int>(after.size()), kept);
    EXPECT_EQ(kept, SENTENCES);
}

// ---- the reader thread (these run under the thread sanitizer too) -------------------------------

TEST(NetReceiverThreads, TcpStreamInOddPiecesArrivesWholeAndInOrderThenTheDropIsReported) {
    TestTcpListener listener;
    ASSERT_TRUE(listener.IsValid());
    Collector sink;
    // The receiver keeps a pointer to the sink and its callback touches the counter, so the sink
    // has to be destroyed after the receiver.
    CNetReceiver receiver(&sink, [&]() { ++sink.changes; });
    ASSERT_TRUE(receiver.Open(Tcp(listener.Port())));
    EXPECT_TRUE(receiver.IsOpen());
    const int peer = listener.Accept(GENEROUS_MS);
    ASSERT_GE(peer, 0);
    // Accepting on the peer's side does not mean the reader thread has already recorded the
    // connection, so the state is polled.
    ASSERT_TRUE(WaitUntil([&]() { return receiver.GetState() == CNetReceiver::State::Connected; }));

    std::string sent;
    const std::string many = SENTENCES + SENTENCES + SENTENCES + SENTENCES;
    // Sizes run 1, 4, 13, 6, 2, 7 and so on, staying within 1 to 17. The added 1 keeps a piece
    // from being empty, which would stop the loop from advancing.
    for (size_t at = 0, piece = 1; at < many.size(); at += piece, piece = piece * 3 % 17 + 1) {
        const std::string part = many.substr(at, piece);
        ASSERT_TRUE(SendAllBytes(peer, part));
        sent += part;
    }
    const std::string big(3000, 'A');  // more than one block at once
    ASSERT_TRUE(SendAllBytes(peer, big));
    sent += big;
    // Waiting for at least the sent size lets surplus bytes end the wait too; the comparison that
    // follows then catches them.
    ASSERT_TRUE(WaitUntil([&]() { return sink.Bytes().size() >= sent.size(); }));
    EXPECT_EQ(sink.Bytes(), sent);
    EXPECT_LE(sink.LargestBlock(), CNetReceiver::READ_BLOCK_BYTES);

    // Connecting may already have been reported, so the drop is measured against this count and
    // not against zero.
    const int changesBefore = sink.changes;
    CloseFd(peer);
    ASSERT_TRUE(WaitUntil([&]() { return receiver.GetState() == CNetReceiver::State::Dropped; }));
    // The new state can be visible before its report has been counted, so the count is checked
    // only after the reader has stopped.
    EXPECT_TRUE(WaitUntil([&]() { return !receiver.IsReading(); }));
    EXPECT_GT(sink.changes, changesBefore);
    receiver.Close();
    EXPECT_EQ(receiver.GetState(), CNetReceiver::State::Closed);
    EXPECT_FALSE(receiver.IsOpen());
}

TEST(NetReceiverThreads, CloseEndsASilentConnectionAndAConnectingOneAtOnce) {
    Collector sink;
    {
        TestTcpListener listener;
        CNetReceiver receiver(&sink, [&]() { ++sink.changes; });
        ASSERT_TRUE(receiver.Open(Tcp(listener.Port())));
        const int peer = listener.Accept(GENEROUS_MS);
        ASSERT_TRUE(
            WaitUntil([&]() { return receiver.GetState() == CNetReceiver::State::Connected; }));
        receiver.Close();  // the peer never sent anything: the reader waits on the socket
        // Checked without waiting: the reader must have ended by the time Close returns.
        EXPECT_FALSE(receiver.IsReading());
        EXPECT_EQ(ReadUntilClosed(peer, GENEROUS_MS), "");  // the connection went with it
        CloseFd(peer);
    }
    {
        TestTcpListener listener(0);
        int held[4];
        // With the accept queue full, a further connection attempt gets no answer, which holds the
        // receiver in Connecting long enough to close it there.
        ASSERT_TRUE(FillAcceptQueue(listener, held));
        CNetReceiver receiver(&sink, [&]() { ++sink.changes; });
        // The sink is shared with the first block, so its count need not be zero here.
        const int changesBefore = sink.changes;
        ASSERT_TRUE(receiver.Open(Tcp(listener.Port())));
        EXPECT_EQ(receiver.GetState(), CNetReceiver::State::Connecting);
        receiver.Close();  // well before the connection attempt's own limit
        EXPECT_FALSE(receiver.IsReading());
        EXPECT_EQ(sink.changes, changesBefore);  // a closed receiver reports nothing
        for (int fd : held)
            CloseFd(fd);
    }
}

TEST(NetReceiverThreads, ConnectionsThatCannotBeMadeEndAsFailed) {
    TestTcpListener silent(0);
    int held[4];
    ASSERT_TRUE(FillAcceptQueue(silent, held));
    const std::string texts[] = {
        Tcp(UnusedLoopbackPort()),           // refused
        "tcp://no-such-host.invalid:10110",  // does not resolve
        Tcp(silent.Port()),                  // never answers
        "gpsd://127.0.0.1:" + std::to_string(UnusedLoopbackPort()),
    };
    for (const std::string& text : texts) {
        Collector sink;
        CNetReceiver receiver(&sink, [&]() { ++sink.changes; });
        // Bounds the case that never answers, which would otherwise last for the receiver's own
        // default limit.
        receiver.SetConnectTimeoutMs(300);
        // Open returns true even for these peers: it reports that the text was usable and an
        // attempt began, while the outcome arrives later through the state.
        ASSERT_TRUE(receiver.Open(text)) << text;
        EXPECT_TRUE(WaitUntil([&]() { return receiver.GetState() == CNetReceiver::State::Failed; }))
            << text;
        // Waited for separately, since the Failed state may be seen before the callback has run.
        EXPECT_TRUE(WaitUntil([&]() { return sink.changes > 0; })) << text;
        EXPECT_EQ(sink.Bytes(), "") << text;
    }
    for (int fd : held)
        CloseFd(fd);
    // A malformed text starts nothing.
    Collector sink;
    CNetReceiver receiver(&sink, {});
    EXPECT_FALSE(receiver.Open("tcp://nowhere"));
    EXPECT_FALSE(receiver.IsOpen());
}

TEST(NetReceiverThreads, GpsdIsAskedToWatchAndOnlyItsNmeaLinesAreHandedOver) {
    TestTcpListener listener;
    ASSERT_TRUE(listener.IsValid());
    Collector sink;
    CNetReceiver receiver(&sink, [&]() { ++sink.changes; });
    ASSERT_TRUE(
        receiver.Open("gpsd://127.0.0.1:" + std::to_string(listener.Port()) + "/dev/ttyUSB0"));
    const int peer = listener.Accept(GENEROUS_MS);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(SendAllBytes(peer, "{\"class\":\"VERSION\",\"release\":\"3.22\"}\r\n"));
    EXPECT_EQ(ReadLine(peer, GENEROUS_MS),
              "?WATCH={\"enable\":true,\"nmea\":true,\"device\":\"/dev/ttyUSB0\"}\n");
    // The VERSION greeting alone is no confirmation; only gpsd's WATCH reply counts.
    EXPECT_FALSE(receiver.IsWatchConfirmed());
    ASSERT_TRUE(SendAllBytes(peer, "{\"class\":\"WATCH\",\"enable\":true,\"nmea\":true}\r\n" +
                                       SENTENCES + "{\"class\":\"TPV\",\"mode\":3}\r\n" +
                                       SENTENCES));
    ASSERT_TRUE(WaitUntil([&]() { return sink.Bytes().size() >= 2 * SENTENCES.size(); }));
    EXPECT_EQ(sink.Bytes(), SENTENCES + SENTENCES);
    // Needs no wait of its own: the WATCH line came before the sentences in the stream, so it was
    // handled before they reached the sink.
    EXPECT_TRUE(receiver.IsWatchConfirmed());
    // The program asks nothing else of gpsd: no other command follows the watch.
    receiver.Close();
    EXPECT_EQ(ReadUntilClosed(peer, GENEROUS_MS), "");
    CloseFd(peer);
}
