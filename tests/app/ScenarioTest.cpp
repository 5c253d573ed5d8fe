#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "RunControlFixture.h"

// Whole sessions as a user clicks through them, checked on the files they leave behind.

namespace {

class ScenarioTest : public RunControlFixture {
  protected:
    // Holds a steering button for `ms` milliseconds of the dialog's clock.
    void Hold(CActionButton& button, int ms) {
        button.OnLButtonDown();
        host.Advance(ms);
        button.OnLButtonUp();
    }
    // The track-map pages in the folder whose names begin with `prefix` + "route_".
    std::vector<std::string> Pages(const std::string& prefix) const {
        std::vector<std::string> pages;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix + "route_", 0) == 0 && name.size() > 5 &&
                name.substr(name.size() - 5) == ".html")
                pages.push_back(entry.path().string());
        }
        return pages;
    }
    // Runs the host's clock until the run ends (a replay reaching its end), in 1 s steps.
    void RunUntilStopped(int maxSeconds) {
        for (int i = 0; i < maxSeconds && Running(); ++i)
            host.Advance(1000);
    }
};

TEST_F(ScenarioTest, SimulatedDriveWithMarkThenAgainOnTheSameTabThenAnotherTab) {
    WriteSettings("[LOG]\nLOGOUT=1\n");
    Launch();
    SelectTab(1);
    Click(IDC_START);
    ASSERT_TRUE(Running());
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(host.m_focus, IDC_STOP);

    Hold(dlg->m_accelButton, 2000);  // about 60 km/h
    EXPECT_GT(dlg->m_speed, 40);
    host.Advance(60000);
    Hold(dlg->m_rightButton, 1000);  // a turn slows down, the release brings the speed back
    const int speed = dlg->m_speed;
    host.Advance(30000);
    EXPECT_EQ(dlg->m_speed, speed);
    Click(IDC_MARK);
    EXPECT_TRUE(host.IsTimerRunning(TIMER_MARK));
    host.Advance(30000);
    Click(IDC_STOP);
    EXPECT_FALSE(Running());

    CTripParam& trip = CTripParam::GetInstance();
    const double firstDistance = trip.m_totalDistance;
    EXPECT_GT(firstDistance, 1000.0);
    const size_t firstLines = CountOf(ReadAll(dir.File("s_20240506.log")), "$GPGGA");
    EXPECT_GE(firstLines, 120u);
    ASSERT_EQ(Pages("s_").size(), 1u);
    EXPECT_NE(ReadAll(Pages("s_")[0]).find(Utf8ToCp932("マーク")), std::string::npos);

    // Again on the same tab: the edits show where the vehicle stopped, so the trip goes on.
    Click(IDC_START);
    Hold(dlg->m_accelButton, 1000);
    host.Advance(20000);
    Click(IDC_STOP);
    EXPECT_GT(trip.m_totalDistance, firstDistance);
    EXPECT_GT(CountOf(ReadAll(dir.File("s_20240506.log")), "$GPGGA"), firstLines);

    // Another tab: a new trip.
    SelectTab(2);
    host.SetText(IDC_NMEA_FILE, WriteDrive("drive.log", 20));
    Click(IDC_START);
    ASSERT_TRUE(Running());
    EXPECT_LT(trip.m_totalDistance, firstDistance);
    Close();

    const std::string ini = ReadAll(Ini());
    EXPECT_NE(ini.find("[FUNC]\r\nFUNC=2\r\n"), std::string::npos);
    EXPECT_NE(ini.find("[LOG]\r\nLOGOUT=1\r\nLOGDIR=\r\nGMAPIVAL=5\r\nALLLOG=0\r\nREGPS=0\r\n"),
              std::string::npos);
}

TEST_F(ScenarioTest, ReplayToItsEndWithLoggingAllowed) {
    WriteSettings("[LOG]\nLOGOUT=1\nREGPS=1\n");
    const std::string drive = WriteDrive("drive.log", 300);
    Launch();
    SelectTab(2);
    host.SetText(IDC_NMEA_FILE, drive);
    host.SetChecked(IDC_SPEED_X1, false);
    host.SetChecked(IDC_SPEED_X64, true);
    Click(IDC_SPEED_X64);
    Click(IDC_START);
    ASSERT_TRUE(Running());
    EXPECT_TRUE(host.IsReadOnly(IDC_NMEA_FILE));
    RunUntilStopped(600);

    EXPECT_FALSE(Running());
    EXPECT_EQ(Status(), "NMEAファイル読み込み終了しました。");
    const std::string log = ReadAll(dir.File("r_20240506.log"));
    EXPECT_EQ(CountOf(log, "$GPGGA"), 300u);
    EXPECT_EQ(CountOf(log, "$GPRMC"), 300u);
    ASSERT_EQ(Pages("r_").size(), 1u);
    EXPECT_FALSE(host.IsTimerRunning(TIMER_REPLAY));

    // Start again with the same file: from its beginning, as a new trip.
    const double distance = CTripParam::GetInstance().m_totalDistance;
    Click(IDC_START);
    EXPECT_TRUE(Running());
    EXPECT_LT(CTripParam::GetInstance().m_totalDistance, distance);
}

TEST_F(ScenarioTest, EscDuringARunWithLoggingWritesLogPageAndSettings) {
    Launch();  // no settings file yet
    host.SetChecked(IDC_LOG_OUTPUT, true);
    dlg->OnLogOutputClicked();
    SelectTab(1);
    Click(IDC_START);
    Hold(dlg->m_accelButton, 1500);
    host.Advance(90000);
    ASSERT_LT(dlg->m_logLineCount, 256);
    ASSERT_GT(dlg->m_logLineCount, 0);
    const std::string lat = host.GetText(IDC_LAT);
    const std::string lng = host.GetText(IDC_LNG);
    Close();  // Esc: the run ends with the window

    EXPECT_GE(CountOf(ReadAll(dir.File("s_20240506.log")), "$GPRMC"), 90u);
    ASSERT_EQ(Pages("s_").size(), 1u);
    // The whole settings file, byte for byte.
    const std::string expected = Utf8ToCp932(
        "[FUNC]\r\nFUNC=1\r\n"
        "[COMM]\r\nCOM=1\r\nBAUD=9600\r\nAUTO=0\r\n"
        "[USO]\r\nLAT=" +
        lat + "\r\nLNG=" + lng +
        "\r\nANGLE=0\r\n"
        "[LOG]\r\nLOGOUT=1\r\nLOGDIR=\r\nGMAPIVAL=5\r\nALLLOG=0\r\nREGPS=0\r\n"
        "[GENERAL]\r\nXPOS=100\r\nYPOS=100\r\n"
        "[SPECIAL]\r\nTRANS=0\r\nTRANSCOM=\r\nTRANSALL=1\r\nCLIPSPEED=0\r\nCLIPMIN=0\r\n"
        "CLIPFMTUP=%dキロあげ\r\nCLIPFMTDOWN=%dキロさげ\r\nFLOATINGINFO=0\r\n"
        "FLOATINGXPOS=-9999\r\nFLOATINGYPOS=-9999\r\nOUTPUTDIRECTION=1\r\n"
        "[SHELLEXECUTE]\r\nBROWSER=1\r\nEXECUTE=\r\nOPTION=\r\n");
    EXPECT_EQ(ReadAll(Ini()), expected);
}

TEST_F(ScenarioTest, LogFolderThatCannotBeWrittenKeepsTheProgramRunning) {
    // A folder no file can be made in, even by an administrator.
    WriteSettings("[LOG]\nLOGOUT=1\nLOGDIR=/proc\n");
    Launch();
    SelectTab(1);
    Click(IDC_START);
    ASSERT_TRUE(Running());
    EXPECT_EQ(dlg->m_logFilePath, "/proc/s_20240506.log");
    Hold(dlg->m_accelButton, 1000);
    host.Advance(30000);
    Click(IDC_STOP);
    EXPECT_FALSE(Running());
    EXPECT_FALSE(Status().empty());  // the failure is on the status line
    Close();
    EXPECT_NE(ReadAll(Ini()).find("LOGDIR=/proc\r\n"), std::string::npos);
}

TEST_F(ScenarioTest, AnnouncementFormatsWithOtherConversionsAreHarmless) {
    WriteSettings("[SPECIAL]\nCLIPSPEED=1\nCLIPFMTUP=%s%n%d\nCLIPFMTDOWN=%%%x %d\n");
    Launch();
    SelectTab(1);
    Click(IDC_START);
    EXPECT_EQ(dlg->m_clipFormatUp, "%s%n%d");
    Hold(dlg->m_accelButton, 1500);
    host.Advance(10000);
    Hold(dlg->m_decelButton, 1000);
    host.Advance(10000);
    Click(IDC_STOP);
    for (const std::string& text : host.m_clipboard)
        EXPECT_EQ(text.find('\0'), std::string::npos);
    Close();
    const std::string ini = ReadAll(Ini());
    EXPECT_NE(ini.find("CLIPFMTUP=%s%n%d\r\n"), std::string::npos);
    EXPECT_NE(ini.find("CLIPFMTDOWN=%%%x %d\r\n"), std::string::npos);
}

TEST_F(ScenarioTest, FormatsEditedInTheFileTakeEffectAtTheNextStart) {
    Launch();
    SelectTab(1);
    Click(IDC_START);
    EXPECT_EQ(dlg->m_clipFormatUp, "%dキロあげ");
    Click(IDC_STOP);
    WriteSettings("[SPECIAL]\nCLIPFMTUP=up %d\n");
    Click(IDC_START);
    EXPECT_EQ(dlg->m_clipFormatUp, "up %d");
    EXPECT_EQ(CTripParam::GetInstance().m_upFormat, "up %d");
    EXPECT_EQ(dlg->m_clipFormatDown, "%dキロさげ");
}

}  // namespace
