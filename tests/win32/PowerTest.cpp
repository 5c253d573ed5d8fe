#include "MainWindowFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "../platform/TempDir.h"
#include "app/TrelvikDlg.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "sources/SerialPort.h"
#include "trip/TripParam.h"

// Sleep and wake as Windows tells the program's window of them (WM_POWERBROADCAST): the run
// stays a run, its ports are closed before the sleep with the buffered log written, and the
// wake reconnects the receiver, as the Linux program does on logind's sleep signals.

namespace {

using win32_test::PumpUntil;

/// The program's main window, made but not shown: sleep and wake need no screen.
class PowerTest : public MainWindowFixture {
  protected:
    void Launch(const std::string& settings) { MainWindowFixture::Launch(settings, false); }
    void Power(WPARAM event) { SendMessageW(window->Window(), WM_POWERBROADCAST, event, 0); }
    /// The bytes of the run's log file, the one file in the folder whose name starts with
    /// `prefix` and ends with ".log".
    std::string LogOf(const std::string& prefix) const {
        for (const std::string& name : FolderEntries(dir.Path())) {
            if (name.rfind(prefix, 0) == 0 && name.size() > 4 &&
                name.compare(name.size() - 4, 4, ".log") == 0) {
                std::string bytes;
                ReadFileBytes(dir.File(name), bytes);
                return bytes;
            }
        }
        return std::string();
    }
};

TEST_F(PowerTest, ASleepDuringAReceiverRunClosesThePortAndTheWakeReopensIt) {
    // A COM port no other test uses while the tests run: the test script makes it of a
    // pseudo-terminal and names it here.
    const char* spare = std::getenv("TRELVIK_COM_SPARE");
    if (!spare || !*spare)
        GTEST_SKIP() << "TRELVIK_COM_SPARE names no free COM port";
    Launch(std::string("[FUNC]\nFUNC=0\n[COMM]\nCOM=") + spare + "\nBAUD=4800\n");
    Click(IDC_START);
    ASSERT_TRUE(Running()) << Status();
    ASSERT_TRUE(dlg->m_gpsPort->IsOpen());

    Power(PBT_APMSUSPEND);
    EXPECT_FALSE(dlg->m_gpsPort->IsOpen());
    EXPECT_TRUE(Running()) << "the run stays a run over the sleep";

    // Every wake starts with PBT_APMRESUMEAUTOMATIC; a wake by the user adds
    // PBT_APMRESUMESUSPEND. Either way the receiver is reconnected once, 20 s after.
    Power(PBT_APMRESUMEAUTOMATIC);
    EXPECT_EQ(Status(), "再接続中です。");
    EXPECT_NE(dlg->m_reconnectTimer, 0u);
    EXPECT_FALSE(dlg->m_gpsPort->IsOpen());
    Power(PBT_APMRESUMESUSPEND);
    EXPECT_EQ(Status(), "再接続中です。");

    // The reconnect timer's tick, as the system sends it when its 20 s are up.
    SendMessageW(window->Window(), WM_TIMER, TIMER_RECONNECT, 0);
    EXPECT_TRUE(dlg->m_gpsPort->IsOpen());
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(dlg->m_reconnectTimer, 0u);

    Click(IDC_STOP);
    EXPECT_FALSE(Running());
    EXPECT_FALSE(dlg->m_gpsPort->IsOpen());
}

TEST_F(PowerTest, ASleepDuringASimulatedRunWritesTheLogAndTheWakeOpensNoReceiver) {
    Launch("[FUNC]\nFUNC=1\n[COMM]\nCOM=1\n");
    host.SetChecked(IDC_LOG_OUTPUT, true);
    Click(IDC_START);
    ASSERT_TRUE(Running()) << Status();
    // The simulated receiver sends a fix a second; its sentences wait in the log's buffer.
    ASSERT_TRUE(
        PumpUntil([&] { return dlg->m_logLineCount >= 2; }, std::chrono::milliseconds(10000)));
    EXPECT_EQ(LogOf("s_"), "");

    Power(PBT_APMSUSPEND);
    EXPECT_NE(LogOf("s_").find("$GPRMC"), std::string::npos)
        << "the log is written before the sleep";
    EXPECT_TRUE(Running());

    Power(PBT_APMRESUMESUSPEND);
    EXPECT_EQ(dlg->m_reconnectTimer, 0u) << "a simulated run opens no receiver port";
    EXPECT_FALSE(dlg->m_gpsPort->IsOpen());
    EXPECT_NE(Status(), "再接続中です。");
    EXPECT_TRUE(Running());

    // A wake the program was not told of a sleep before changes nothing.
    Power(PBT_APMRESUMEAUTOMATIC);
    EXPECT_EQ(dlg->m_reconnectTimer, 0u);
    Click(IDC_STOP);
    Power(PBT_APMSUSPEND);
    Power(PBT_APMRESUMESUSPEND);
    EXPECT_FALSE(host.IsEnabled(IDC_STOP));
    EXPECT_NE(Status(), "再接続中です。");
}

}  // namespace
