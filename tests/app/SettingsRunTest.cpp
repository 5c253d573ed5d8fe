#include <filesystem>
#include <string>

#include "RunControlFixture.h"
#include "platform/ProfileFileEncoding.h"
#include "ui/Settings.h"

// Settings that name real things (a log folder, a forwarding device) still name them after the
// program has been closed and started again.

namespace {

class SettingsRunTest : public RunControlFixture {};

TEST_F(SettingsRunTest, LogFolderOutsideCodePage932IsUsedAfterARestart) {
    // "é" has no code page 932 form: saved as "?" the folder would be missing at the next start
    // and the logs would go beside the program.
    const std::string folder = dir.File("josé");
    const std::string gps = folder + "/gps";
    ASSERT_TRUE(std::filesystem::create_directories(std::u8string(gps.begin(), gps.end())));
    WriteSettings("[FUNC]\nFUNC=1\n[SPECIAL]\nCLIPFMTUP=%dキロあげ\n");
    Launch();
    host.SetChecked(IDC_LOG_OUTPUT, true);
    host.SetText(IDC_LOG_FOLDER, folder + "/gps");
    Close();
    EXPECT_TRUE(DetectProfileEncoding(ReadAll(Ini())) == ProfileEncoding::Utf16LeWithMark);

    Launch();
    EXPECT_EQ(host.GetText(IDC_LOG_FOLDER), folder + "/gps");
    EXPECT_EQ(dlg->m_clipFormatUp, "%dキロあげ");
    Click(IDC_START);
    ASSERT_TRUE(Running()) << Status();
    EXPECT_EQ(dlg->m_logFilePath, folder + "/gps/s_20240506.log");
    EXPECT_EQ(CTripParam::GetInstance().m_map.m_folder, folder + "/gps/");
    Click(IDC_STOP);
    Close();
}

TEST_F(SettingsRunTest, ForwardingDeviceOpensAfterARestart) {
    FakeReceiver forwarding;  // one end of a serial pair stands for the second serial device
    REQUIRE_SERIAL_PAIR(forwarding.Pair());
    ASSERT_FALSE(forwarding.Path().empty());
    WriteSettings("[SPECIAL]\nTRANS=1\nTRANSCOM=" + forwarding.Path() + "\n");
    Launch();
    Close();
    EXPECT_EQ(ReadSettingText(Ini(), "SPECIAL", "TRANSCOM", ""), forwarding.Path());

    Launch();
    EXPECT_EQ(host.GetText(IDC_FORWARD_PORT), forwarding.Path());
    EXPECT_EQ(dlg->OpenForwardPort(), 1);
    Close();
}

}  // namespace
