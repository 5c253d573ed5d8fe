#include <cstdio>
#include <filesystem>
#include <string>

#include "HeldFile.h"
#include "RunControlFixture.h"

// The replay as a user runs it: Start on the replay page, the clock running until the end
// message, and what the run leaves behind.

namespace {

const char* const TEXT_ENDED = "NMEAファイル読み込み終了しました。";
const char* const TEXT_UNREADABLE = "ファイルオープンエラーまたはNMEA形式で読み込みできません。";
const int SPEED_RADIOS[] = {IDC_SPEED_X1,  IDC_SPEED_X2,  IDC_SPEED_X4, IDC_SPEED_X8,
                            IDC_SPEED_X16, IDC_SPEED_X32, IDC_SPEED_X64};

struct RunResult {
    std::string log;  // the NMEA log the run wrote
    std::string pos;  // ~pos.txt after the run
    double distance = 0.0;
    uint32_t travelSeconds = 0;
    uint32_t maxSpeed = 0;
    int tripState = 0;
    int restState = 0;
    int averageSpeed = 0;
    int64_t durationMs = 0;  // on the dialog's clock
};

class ReplayRunTest : public RunControlFixture {
  protected:
    void ChooseSpeed(int radio) {
        for (int id : SPEED_RADIOS)
            host.SetChecked(id, id == radio);
        Click(radio);
    }
    // Advances the clock in 50 ms steps while the run lasts (at most limitMs).
    void RunUntilStopped(int64_t limitMs) {
        const int64_t end = host.Now() + limitMs;
        while (Running() && host.Now() < end)
            host.Advance(50);
    }
    // Replays path at the speed of radio to its end, logging into its own folder.
    RunResult Replay(const std::string& path, int radio, const std::string& folderName) {
        RunResult result;
        const std::string folder = dir.File(folderName);
        std::error_code ignored;
        std::filesystem::create_directory(std::u8string(folder.begin(), folder.end()), ignored);
        host.SetText(IDC_LOG_FOLDER, folder);
        host.SetText(IDC_NMEA_FILE, path);
        ChooseSpeed(radio);
        const int64_t start = host.Now();
        Click(IDC_START);
        EXPECT_TRUE(Running());
        RunUntilStopped(3600 * 1000);
        EXPECT_FALSE(Running());
        EXPECT_EQ(Status(), TEXT_ENDED);
        result.durationMs = host.Now() - start;
        result.log = ReadAll(folder + "/r_20240506.log");
        result.pos = ReadAll(dir.File("~pos.txt"));
        const CTripParam& trip = CTripParam::GetInstance();
        result.distance = trip.m_totalDistance;
        result.travelSeconds = trip.m_travelSeconds;
        result.maxSpeed = trip.m_maxSpeed;
        result.tripState = trip.m_tripState;
        result.restState = trip.m_restState;
        result.averageSpeed = trip.GetAverageSpeed();
        return result;
    }
};

}  // namespace

TEST_F(ReplayRunTest, SpeedChangesOnlyThePacingOfARealCapture) {
    // A receiver that stands, then walks west, south and back (with its file header).
    const std::string capture = TRELVIK_TEST_DATA "/nmea/haicom-305N.log";
    WriteSettings("[LOG]\nLOGOUT=1\nREGPS=1\n");
    Launch();
    SelectTab(2);

    const RunResult slow = Replay(capture, IDC_SPEED_X1, "x1");
    const RunResult fast = Replay(capture, IDC_SPEED_X64, "x64");

    ASSERT_FALSE(slow.log.empty());
    EXPECT_GT(CountOf(slow.log, "RMC,"), 40u);
    EXPECT_EQ(fast.log, slow.log);
    ASSERT_FALSE(slow.pos.empty());
    EXPECT_EQ(fast.pos, slow.pos);
    EXPECT_GT(slow.distance, 0.0);
    EXPECT_EQ(fast.distance, slow.distance);
    EXPECT_EQ(fast.travelSeconds, slow.travelSeconds);
    EXPECT_EQ(fast.maxSpeed, slow.maxSpeed);
    EXPECT_EQ(fast.tripState, slow.tripState);
    EXPECT_EQ(fast.restState, slow.restState);
    EXPECT_EQ(fast.averageSpeed, slow.averageSpeed);
    // x64 feeds 16 epochs per 250 ms tick.
    EXPECT_LT(fast.durationMs * 8, slow.durationMs);
}

TEST_F(ReplayRunTest, BadLogsEndWithTheirTextAndTheDialogStopped) {
    // A sparse 2 GB file: no sentence anywhere, found without reading it all.
    const std::string sparse = dir.File("sparse.log");
    ASSERT_TRUE(WriteFileBytes(sparse, ""));
    std::error_code error;
    std::filesystem::resize_file(std::u8string(sparse.begin(), sparse.end()), UINT64_C(2) << 30,
                                 error);
    ASSERT_FALSE(error) << error.message();
    // A log without a single pair, and one with only one epoch (read to its end at once, which
    // is a log read, not refused).
    const std::string twoEpochs = GenerateNmeaDrive([] {
        NmeaDriveOptions o;
        o.durationSeconds = 2;
        o.satellites = false;
        return o;
    }());
    const size_t firstEnd = twoEpochs.find("$GPGGA", 1);
    ASSERT_TRUE(WriteFileBytes(dir.File("nopair.log"), twoEpochs.substr(0, firstEnd - 30)));
    ASSERT_TRUE(WriteFileBytes(dir.File("single.log"), twoEpochs.substr(0, firstEnd)));
    // Logs that play to their end: cut in the middle of a sentence, and times that are not
    // hhmmss.
    ASSERT_TRUE(WriteFileBytes(dir.File("cut.log"), twoEpochs.substr(0, twoEpochs.size() - 20)));
    ASSERT_TRUE(WriteFileBytes(dir.File("oddtime.log"),
                               "$GPGGA,ABC,4304.1,N,14121.0,E,1,03,1.0,,M,,M,,*00\r\n"
                               "$GPRMC,ABC,A,4304.1,N,14121.0,E,010.0,0,060524,,,A*00\r\n"
                               "$GPGGA,9999,4304.2,N,14121.0,E,1,03,1.0,,M,,M,,*00\r\n"
                               "$GPRMC,9999,A,4304.2,N,14121.0,E,010.0,0,060524,,,A*00\r\n"
                               "$GPGGA,10000,4304.3,N,14121.0,E,1,03,1.0,,M,,M,,*00\r\n"
                               "$GPRMC,10000,A,4304.3,N,14121.0,E,010.0,0,060524,,,A*00\r\n"));
    // A log another replay holds.
    const std::string held = WriteDrive("held.log", 10);
    HeldFile holder(held);
    ASSERT_TRUE(holder.Ok());

    Launch();
    SelectTab(2);
    struct Case {
        std::string path;
        const char* text;
    };
    const Case cases[] = {
        {sparse, TEXT_UNREADABLE},
        {dir.File("nopair.log"), TEXT_UNREADABLE},
        {dir.File("single.log"), TEXT_ENDED},
        {held, TEXT_UNREADABLE},
        {dir.File("cut.log"), TEXT_ENDED},
        {dir.File("oddtime.log"), TEXT_ENDED},
    };
    for (const Case& c : cases) {
        host.SetText(IDC_NMEA_FILE, c.path);
        Click(IDC_START);
        RunUntilStopped(60000);
        EXPECT_EQ(Status(), c.text) << c.path;
        EXPECT_FALSE(Running()) << c.path;
        EXPECT_TRUE(host.IsEnabled(IDC_START)) << c.path;
        EXPECT_FALSE(host.IsTimerRunning(TIMER_REPLAY)) << c.path;
        EXPECT_FALSE(dlg->m_replayFile.IsOpen()) << c.path;
    }
}

TEST_F(ReplayRunTest, AShortLogWhoseClockGoesBackPlaysToItsEndAtEverySpeed) {
    // Twelve epochs, the last four an hour earlier than the first: at x64 the whole log goes out
    // in the first step. It is read to its end, every fix reaches the log, and no duration runs
    // backwards.
    const std::string drive = GenerateNmeaDrive([] {
        NmeaDriveOptions o;
        o.durationSeconds = 12;
        o.hour = 12;
        o.satellites = false;
        return o;
    }());
    std::string log;
    int epoch = 0;
    for (size_t at = 0; at < drive.size();) {
        size_t end = drive.find("$GPGGA", at + 1);
        if (end == std::string::npos)
            end = drive.size();
        std::string text = drive.substr(at, end - at);
        if (++epoch > 8) {
            // Each sentence again with its hour one less (12 becomes 11) and its checksum.
            std::string earlier;
            for (size_t from = 0; from < text.size();) {
                const size_t star = text.find('*', from);
                const size_t next = text.find('\n', from);
                std::string body = text.substr(from + 1, star - from - 1);
                const size_t time = body.find(",12");
                if (time != std::string::npos && time < 7)
                    body[time + 2] = '1';
                earlier += NmeaSentence(body);
                from = next + 1;
            }
            text = earlier;
        }
        log += text;
        at = end;
    }
    ASSERT_EQ(epoch, 12);
    ASSERT_TRUE(WriteFileBytes(dir.File("back.log"), log));
    WriteSettings("[LOG]\nLOGOUT=1\nREGPS=1\n");
    Launch();
    SelectTab(2);
    int run = 0;
    for (const int radio : SPEED_RADIOS) {
        const RunResult result =
            Replay(dir.File("back.log"), radio, "speed" + std::to_string(run++));
        EXPECT_EQ(CountOf(result.log, "RMC,"), 12u) << radio;
        EXPECT_LT(result.travelSeconds, 60u) << radio;
    }
}

TEST_F(ReplayRunTest, StopThenStartResumesWithTheTripGoingOn) {
    const std::string drive = WriteDrive("drive.log", 120);
    Launch();
    SelectTab(2);
    host.SetText(IDC_NMEA_FILE, drive);
    Click(IDC_START);
    host.Advance(60000);
    Click(IDC_STOP);
    ASSERT_FALSE(Running());
    const CTripParam& trip = CTripParam::GetInstance();
    const double distance = trip.m_totalDistance;
    EXPECT_GT(distance, 0.0);
    const uint32_t offset = dlg->m_replayFile.m_offset;
    EXPECT_GT(offset, 0u);

    Click(IDC_START);
    ASSERT_TRUE(Running());
    EXPECT_GE(trip.m_totalDistance, distance);  // the trip goes on
    EXPECT_GT(dlg->m_replayFile.m_offset, offset);
    RunUntilStopped(120000);
    EXPECT_EQ(Status(), TEXT_ENDED);
}

TEST_F(ReplayRunTest, TheEndOfAReplayWritesItsPageAndGpxOnce) {
    WriteSettings("[LOG]\nLOGOUT=1\nREGPS=1\n");
    const std::string first = WriteDrive("first.log", 300);
    const std::string second = WriteDrive("second.log", 30);
    Launch();
    SelectTab(2);
    const CTripParam& trip = CTripParam::GetInstance();
    const int writesBefore = trip.m_map.m_pageWrites;
    Replay(first, IDC_SPEED_X64, "first");
    ASSERT_FALSE(Running());
    const std::string page = trip.m_map.m_htmlPath;
    const std::string gpx = trip.m_map.m_gpxPath;
    ASSERT_NE(page.find("r_route_"), std::string::npos);
    const std::string pageBytes = ReadAll(page);
    const std::string gpxBytes = ReadAll(gpx);
    ASSERT_NE(pageBytes, "");
    ASSERT_NE(gpxBytes, "");
    const int writesAtEnd = trip.m_map.m_pageWrites;
    EXPECT_GT(writesAtEnd, writesBefore);

    // Nothing new came after the end: neither the next replay's new trip nor the program's end
    // writes the finished page again.
    const std::string secondFolder = dir.File("second");
    std::error_code ignored;
    std::filesystem::create_directory(std::u8string(secondFolder.begin(), secondFolder.end()),
                                      ignored);
    host.SetText(IDC_LOG_FOLDER, secondFolder);
    host.SetText(IDC_NMEA_FILE, second);
    Click(IDC_START);
    ASSERT_TRUE(Running());
    EXPECT_EQ(trip.m_map.m_pageWrites, writesAtEnd);
    RunUntilStopped(3600 * 1000);
    ASSERT_FALSE(Running());
    const std::string secondPage = trip.m_map.m_htmlPath;
    EXPECT_NE(secondPage, page);
    const std::string secondBytes = ReadAll(secondPage);
    ASSERT_NE(secondBytes, "");
    const int writesOfSecond = trip.m_map.m_pageWrites;
    Close();
    EXPECT_EQ(trip.m_map.m_pageWrites, writesOfSecond);
    EXPECT_TRUE(ReadAll(page) == pageBytes);
    EXPECT_TRUE(ReadAll(gpx) == gpxBytes);

    // A page taken away meanwhile is written again, the same: the start-up's new trip flushes
    // the old one.
    std::remove(secondPage.c_str());
    Launch();
    EXPECT_EQ(trip.m_map.m_pageWrites, writesOfSecond + 1);
    EXPECT_TRUE(ReadAll(secondPage) == secondBytes);
}
