#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../platform/TempDir.h"
#include "NmeaDriveGenerator.h"
#include "app/TrelvikDlg.h"
#include "platform/HeadlessHost.h"
#include "platform/Paths.h"
#include "trip/TripParam.h"

// Pacing and end of the log replay on the headless host's manual clock. The dialog below keeps
// what reaches OnReceive and when, instead of running the pipeline.

namespace {

const char* const TEXT_REPLAY_ENDED = "NMEAファイル読み込み終了しました。";

struct Received {
    int64_t atMs;
    std::string text;
    int suppressed;  // m_suppressForward during the call
};

class RecordingDlg : public CTrelvikDlg {
  public:
    explicit RecordingDlg(HeadlessHost& host) : CTrelvikDlg(host), m_clock(host) {}
    int OnReceive(const char* bytes, int count) override {
        m_received.push_back(
            {m_clock.Now(), std::string(bytes, static_cast<size_t>(count)), m_suppressForward});
        return 0;
    }
    std::vector<Received> m_received;

  private:
    HeadlessHost& m_clock;
};

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TimeText(int secondOfDay) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d.00", secondOfDay / 3600 % 24,
                  secondOfDay / 60 % 60, secondOfDay % 60);
    return text;
}

// One epoch: GGA, GSA, RMC with the given time and speed; the latitude moves with i.
std::string Epoch(const std::string& time, int i, const std::string& speed = "016.2") {
    char lat[32];
    std::snprintf(lat, sizeof lat, "4304.%06d", 100000 + i * 150);
    return NmeaSentence("GPGGA," + time + "," + lat + ",N,14121.048059,E,1,03,1.0,,M,,M,,", true) +
           NmeaSentence("GPGSA,A,3,01,02,03,,,,,,,,,,,,") +
           NmeaSentence(
               "GPRMC," + time + ",A," + lat + ",N,14121.048059,E," + speed + ",000.0,010624,,,A",
               true);
}

// count moving epochs, one a second from the given time of day.
std::string EverySecond(int count, int firstSecondOfDay = 12 * 3600) {
    std::string log;
    for (int i = 0; i < count; ++i)
        log += Epoch(TimeText(firstSecondOfDay + i), i);
    return log;
}

// The time text of a received block's first sentence.
std::string TimeOf(const Received& r) {
    return r.text.substr(7, 9);
}

class ReplayTest : public ::testing::Test {
  protected:
    ReplayTest() { SetExecutablePathOverride(m_dir.File("trelvik")); }
    ~ReplayTest() override { SetExecutablePathOverride(""); }

    std::string Write(const std::string& name, const std::string& bytes) {
        WriteFile(m_dir.File(name), bytes);
        return m_dir.File(name);
    }
    /// Advances the clock until the replay ends (or a limit passes).
    void RunToEnd(int64_t limitMs = 600000) {
        while (m_dlg.m_replayFile.IsOpen() && m_host.Now() < limitMs)
            m_host.Advance(50);
    }

    TempDir m_dir;
    HeadlessHost m_host;
    RecordingDlg m_dlg{m_host};
};

}  // namespace

TEST_F(ReplayTest, EpochsArriveAtTheRateOfEachSpeed) {
    struct Case {
        int speed;
        int epochsPerTick;
        int periodMs;
    };
    const Case cases[] = {{1, 1, 1000}, {2, 1, 500},  {4, 1, 250},  {8, 2, 250},
                          {16, 4, 250}, {32, 8, 250}, {64, 16, 250}};
    const int count = 40;
    const std::string path = Write("drive.log", EverySecond(count));
    for (const Case& c : cases) {
        HeadlessHost host;
        RecordingDlg dlg(host);
        dlg.m_replaySpeed = c.speed;
        ASSERT_NE(dlg.StartReplay(path), 0) << "x" << c.speed;
        EXPECT_TRUE(host.IsTimerRunning(TIMER_REPLAY));
        EXPECT_EQ(host.TimerPeriod(TIMER_REPLAY), static_cast<unsigned>(c.periodMs));
        while (dlg.m_replayFile.IsOpen() && host.Now() < 100000)
            host.Advance(10);
        ASSERT_EQ(dlg.m_received.size(), static_cast<size_t>(count)) << "x" << c.speed;
        for (int k = 0; k < count; ++k) {
            const Received& r = dlg.m_received[static_cast<size_t>(k)];
            EXPECT_EQ(TimeOf(r), TimeText(12 * 3600 + k)) << "x" << c.speed;
            EXPECT_EQ(r.atMs, (k / c.epochsPerTick) * c.periodMs) << "x" << c.speed << " #" << k;
            // Only the first epoch of a tick is forwarded.
            EXPECT_EQ(r.suppressed, k % c.epochsPerTick ? 1 : 0) << "x" << c.speed << " #" << k;
        }
        EXPECT_EQ(dlg.m_suppressForward, 0);
        EXPECT_EQ(host.GetText(IDC_STATUS), TEXT_REPLAY_ENDED) << "x" << c.speed;
        EXPECT_FALSE(dlg.m_replayFile.IsOpen());
        EXPECT_TRUE(dlg.m_replayFile.m_fileName.empty());
    }
}

TEST_F(ReplayTest, PacingFollowsTheLogsOwnTimes) {
    struct Case {
        const char* what;
        std::vector<int> seconds;  // epoch times, seconds of the day
        int speed;
        std::vector<int64_t> arrivals;
    };
    const int noon = 12 * 3600;
    const Case cases[] = {
        {"midnight", {86398, 86399, 86400, 86401}, 1, {0, 1000, 2000, 3000}},
        {"30 s gap waits 6 s", {noon, noon + 1, noon + 31, noon + 32}, 1, {0, 1000, 7000, 8000}},
        {"gap at x2", {noon, noon + 1, noon + 31, noon + 32}, 2, {0, 500, 6500, 7000}},
        {"half seconds", {noon, noon + 2, noon + 3}, 4, {0, 500, 750}},
    };
    for (const Case& c : cases) {
        std::string log;
        for (size_t i = 0; i < c.seconds.size(); ++i)
            log += Epoch(TimeText(c.seconds[i]), static_cast<int>(i));
        const std::string path = Write("paced.log", log);
        HeadlessHost host;
        RecordingDlg dlg(host);
        dlg.m_replaySpeed = c.speed;
        ASSERT_NE(dlg.StartReplay(path), 0) << c.what;
        while (dlg.m_replayFile.IsOpen() && host.Now() < 60000)
            host.Advance(10);
        ASSERT_EQ(dlg.m_received.size(), c.arrivals.size()) << c.what;
        for (size_t i = 0; i < c.arrivals.size(); ++i)
            EXPECT_EQ(dlg.m_received[i].atMs, c.arrivals[i]) << c.what << " #" << i;
    }
}

TEST_F(ReplayTest, StandstillRunIsReducedToItsFirstEpoch) {
    const int noon = 12 * 3600;
    std::string log = Epoch(TimeText(noon), 0);
    for (int i = 1; i <= 5; ++i)
        log += Epoch(TimeText(noon + i), 1, "000.0");  // standing, same place
    log += Epoch(TimeText(noon + 6), 2) + Epoch(TimeText(noon + 7), 3);
    ASSERT_NE(m_dlg.StartReplay(Write("stop.log", log)), 0);
    RunToEnd();
    ASSERT_EQ(m_dlg.m_received.size(), 4u);
    EXPECT_EQ(TimeOf(m_dlg.m_received[0]), TimeText(noon));
    EXPECT_EQ(TimeOf(m_dlg.m_received[1]), TimeText(noon + 1));
    EXPECT_EQ(TimeOf(m_dlg.m_received[2]), TimeText(noon + 6));
    EXPECT_EQ(TimeOf(m_dlg.m_received[3]), TimeText(noon + 7));
    // After the standstill epoch the next tick comes after 250 ms, then the log's pace again.
    EXPECT_EQ(m_dlg.m_received[1].atMs, 1000);
    EXPECT_EQ(m_dlg.m_received[2].atMs, 1250);
    EXPECT_EQ(m_dlg.m_received[3].atMs, 2250);
}

TEST_F(ReplayTest, StopAndStartAgainResumesTheSameFileAndItsTrip) {
    const int noon = 12 * 3600;
    const std::string path = Write("drive.log", EverySecond(10));
#ifndef _WIN32
    // Windows's file names ignore letter case, so DRIVE.LOG names drive.log there already.
    std::error_code linked;
    std::filesystem::create_symlink(path, m_dir.File("DRIVE.LOG"), linked);  // same file
    ASSERT_FALSE(linked) << linked.message();
#endif
    ASSERT_NE(m_dlg.StartReplay(path), 0);
    m_host.Advance(3000);
    ASSERT_EQ(m_dlg.m_received.size(), 4u);

    // Stop: the timer ends and the file closes, keeping its place.
    m_host.KillTimer(m_dlg.m_replayTimer);
    m_dlg.m_replayTimer = 0;
    m_dlg.m_replayFile.Close();
    CTripParam& trip = CTripParam::GetInstance();
    trip.m_totalDistance = 1234.0;

    // Start with the same file named in other letter case: it goes on, and so does the trip.
    ASSERT_NE(m_dlg.StartReplay(m_dir.File("DRIVE.LOG")), 0);
    ASSERT_EQ(m_dlg.m_received.size(), 5u);
    EXPECT_EQ(TimeOf(m_dlg.m_received[4]), TimeText(noon + 4));
    EXPECT_EQ(trip.m_totalDistance, 1234.0);
    RunToEnd(m_host.Now() + 60000);
    ASSERT_EQ(m_dlg.m_received.size(), 10u);
    EXPECT_EQ(m_host.GetText(IDC_STATUS), TEXT_REPLAY_ENDED);

    // After the end the same file starts from its beginning, with a new trip.
    trip.m_totalDistance = 1234.0;
    m_dlg.m_received.clear();
    if (m_dlg.m_replayTimer)
        m_host.KillTimer(m_dlg.m_replayTimer);
    m_dlg.m_replayTimer = 0;
    ASSERT_NE(m_dlg.StartReplay(path), 0);
    ASSERT_EQ(m_dlg.m_received.size(), 1u);
    EXPECT_EQ(TimeOf(m_dlg.m_received[0]), TimeText(noon));
    EXPECT_EQ(trip.m_totalDistance, 0.0);
}

TEST_F(ReplayTest, LongEpochIsCutAndNulShortensTheBlock) {
    std::string filler;
    while (filler.size() < 6000)
        filler += NmeaSentence("GPGSV,3,1,12,01,45,060,50,02,45,180,50,03,45,300,50,04,10,010,20");
    const std::string first = Epoch(TimeText(43200), 0) + filler;
    const std::string second = Epoch(TimeText(43201), 1);
    const std::string third = Epoch(TimeText(43202), 2);
    const std::string log = first + second + std::string("\0junk", 5) + third;
    ASSERT_NE(m_dlg.StartReplay(Write("long.log", log)), 0);
    RunToEnd();
    ASSERT_EQ(m_dlg.m_received.size(), 3u);
    EXPECT_EQ(m_dlg.m_received[0].text, first.substr(0, CMemMapFile::BLOCK_BYTES - 1));
    EXPECT_EQ(m_dlg.m_received[1].text, second);  // the text before the NUL
    EXPECT_EQ(m_dlg.m_received[2].text, third);
}

TEST_F(ReplayTest, TimesThatAreNotTimesStillMoveOn) {
    // Equal texts pair whatever they say; a difference that is unknown or negative is paced
    // like 0 (250 ms) and never stalls or races the replay.
    std::string log;
    // 9999 -> 10000 runs backwards (99 minutes is not a minute value), 5e300 is out of any range.
    const char* times[] = {"9999", "10000", "10000", "5e300", "XYZ", "ABC"};
    for (int i = 0; i < 6; ++i)
        log += Epoch(times[i], i);
    for (int speed : {1, 64}) {
        HeadlessHost host;
        RecordingDlg dlg(host);
        dlg.m_replaySpeed = speed;
        ASSERT_NE(dlg.StartReplay(Write("odd.log", log)), 0);
        while (dlg.m_replayFile.IsOpen() && host.Now() < 60000)
            host.Advance(10);
        ASSERT_EQ(dlg.m_received.size(), 6u);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(dlg.m_received[i].atMs, static_cast<int64_t>(i) * 250) << speed << " #" << i;
    }
}

TEST_F(ReplayTest, InputThatCannotBeReplayedEndsAtOnce) {
    struct Case {
        const char* what;
        std::string path;
        size_t delivered;
    };
    Write("empty.log", "");
    Write("nonmea.log", "This is a shopping list.\nMilk, bread.\n");
    Write("nopair.log", NmeaSentence("GPGGA,120000.00,4304.1,N,14121.0,E,1,03,1.0,,M,,M,,") +
                            NmeaSentence("GPRMC,120001.00,A,4304.1,N,14121.0,E,0,0,010624,,,A"));
    Write("one.log", Epoch(TimeText(43200), 0));
    // Cut in the middle of the second epoch's RMC: the first epoch and the cut one go out.
    const std::string two = EverySecond(2);
    Write("cut.log", two.substr(0, two.size() - 30));
    const Case cases[] = {
        {"missing", m_dir.File("missing.log"), 0}, {"folder", m_dir.Path(), 0},
        {"empty", m_dir.File("empty.log"), 0},     {"not NMEA", m_dir.File("nonmea.log"), 0},
        {"no pair", m_dir.File("nopair.log"), 0},  {"a single epoch", m_dir.File("one.log"), 1},
    };
    for (const Case& c : cases) {
        HeadlessHost host;
        RecordingDlg dlg(host);
        EXPECT_EQ(dlg.StartReplay(c.path), 0) << c.what;
        EXPECT_EQ(dlg.m_received.size(), c.delivered) << c.what;
        EXPECT_FALSE(dlg.m_replayFile.IsOpen()) << c.what;
        EXPECT_FALSE(host.IsTimerRunning(TIMER_REPLAY)) << c.what;
    }
    // The cut log plays to its end; the last block holds the cut sentence as far as it goes.
    ASSERT_NE(m_dlg.StartReplay(m_dir.File("cut.log")), 0);
    RunToEnd();
    ASSERT_EQ(m_dlg.m_received.size(), 2u);
    EXPECT_EQ(m_dlg.m_received[1].text,
              two.substr(Epoch(TimeText(43200), 0).size(),
                         two.size() - 30 - Epoch(TimeText(43200), 0).size()));
}

TEST_F(ReplayTest, SparseTwoGigabyteFileEndsAtOnce) {
    const std::string path = m_dir.File("sparse.log");
    { std::ofstream out(path, std::ios::binary); }
    std::error_code error;
    std::filesystem::resize_file(std::u8string(path.begin(), path.end()), UINT64_C(2) << 30, error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(m_dlg.StartReplay(path), 0);
    EXPECT_TRUE(m_dlg.m_received.empty());
    EXPECT_FALSE(m_dlg.m_replayFile.IsOpen());
}

TEST_F(ReplayTest, GeneratedDayLongDriveSkipsItsRests) {
    // A generated drive at x64: every second of driving arrives, rests shrink to one epoch.
    const NmeaDriveOptions options = RealisticDrive(3 * 3600);
    const std::string path = m_dir.File("day.log");
    ASSERT_TRUE(WriteNmeaDrive(options, path));
    m_dlg.m_replaySpeed = 64;
    ASSERT_NE(m_dlg.StartReplay(path), 0);
    RunToEnd(3 * 3600 * 1000);
    EXPECT_FALSE(m_dlg.m_replayFile.IsOpen());
    EXPECT_EQ(m_host.GetText(IDC_STATUS), TEXT_REPLAY_ENDED);
    // 3 h less the gap, less what the stops skipped; far fewer than that many ticks.
    EXPECT_LT(m_dlg.m_received.size(), static_cast<size_t>(3 * 3600 - 30 - 20 * 60));
    EXPECT_GT(m_dlg.m_received.size(), static_cast<size_t>(3 * 3600 / 2));
    EXPECT_LT(m_host.Now(), 3 * 3600 * 1000 / 32);
}

TEST_F(ReplayTest, ChangedSpeedTakesEffectAtTheNextStep) {
    ASSERT_NE(m_dlg.StartReplay(Write("drive.log", EverySecond(12))), 0);
    m_host.Advance(1000);  // x1: epochs at 0 and 1000
    m_dlg.m_replaySpeed = 4;
    // The timer set at 1000 still runs its 1000 ms; from that step on the period is 250 ms.
    RunToEnd();
    ASSERT_EQ(m_dlg.m_received.size(), 12u);
    EXPECT_EQ(m_dlg.m_received[1].atMs, 1000);
    EXPECT_EQ(m_dlg.m_received[2].atMs, 2000);
    EXPECT_EQ(m_dlg.m_received[3].atMs, 2250);
    EXPECT_EQ(m_dlg.m_received[11].atMs, 4250);
}
