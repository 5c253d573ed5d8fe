#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../platform/TempDir.h"
#include "NmeaDriveGenerator.h"
#include "SerialPair.h"
#include "app/TrelvikDlg.h"
#include "platform/Clock.h"
#include "platform/Cp932.h"
#include "platform/HeadlessHost.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "trip/TripParam.h"

// The program as a user meets it, on the headless host: a dialog beside a pretended executable
// "trelvik" in a temporary folder, started with the settings file the test wrote, clicked through
// by id, its clock at 2024-05-06 12:00:00 local time, and closed (OnDestroy) at the end.
class RunControlFixture : public ::testing::Test {
  protected:
    static constexpr int ZONE_BIAS_MINUTES = -540;

    void SetUp() override {
        SetStandardBiasSource([]() { return ZONE_BIAS_MINUTES; });
        SetExecutablePathOverride(dir.File("trelvik"));
        // The dialog starts its page server: on a free port, never one another test holds.
        SetDefaultPageServerPort(0);
        host.DriveLocalClock(2024, 5, 6, 12, 0, 0);
        // The trip record was made once for the whole test program, beside another folder; its
        // track map's temp file goes beside this test's executable, as in a real start.
        CTripParam::GetInstance().m_map.m_tempPath = dir.File("~trelvik.tmp");
    }
    void TearDown() override {
        Close();
        SetExecutablePathOverride("");
        SetStandardBiasSource({});
    }

    /// Writes the settings file (UTF-8 text given, CP932 with CRLF on disk).
    void WriteSettings(const std::string& text) {
        ASSERT_TRUE(WriteTextFile(Ini(), Utf8ToCp932(text)));
    }
    /// Starts the program: the dialog initialises and its posted messages are delivered.
    void Launch() {
        dlg = std::make_unique<CTrelvikDlg>(host);
        ASSERT_TRUE(dlg->OnInitDialog());
        host.DispatchPending();
    }
    /// Closes the window (Esc or the close box).
    void Close() {
        if (!dlg)
            return;
        dlg->OnDestroy();
        dlg.reset();
    }

    void SelectTab(int tab) {
        host.SetCurSel(IDC_SOURCE_TAB, tab);
        dlg->OnSourceTabChanged();
    }
    void Click(int id) {
        dlg->OnCommand(id);
        host.DispatchPending();
    }
    bool Running() const { return !host.IsEnabled(IDC_START); }
    std::string Status() const { return host.GetText(IDC_STATUS); }

    std::string Ini() const { return dir.File("trelvik.ini"); }
    static std::string ReadAll(const std::string& path) {
        std::string bytes;
        ReadFileBytes(path, bytes);
        return bytes;
    }
    static size_t CountOf(const std::string& text, const std::string& part) {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    /// A moving drive of `seconds` epochs (GGA and RMC only) written to `name` in the folder.
    std::string WriteDrive(const std::string& name, int seconds) {
        NmeaDriveOptions options;
        options.durationSeconds = seconds;
        options.satellites = false;
        options.year = 2024;
        options.month = 5;
        options.day = 6;
        options.hour = 3;
        options.minute = 0;
        options.second = 0;
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteNmeaDrive(options, path));
        return path;
    }

    TempDir dir;
    HeadlessHost host;
    std::unique_ptr<CTrelvikDlg> dlg;
};

// The GPS receiver at the far end of a serial pair: the program opens Path(). Follow its making
// with REQUIRE_SERIAL_PAIR(receiver.Pair()).
class FakeReceiver {
  public:
    const std::string& Path() const { return m_pair.Device(); }
    void Send(const std::string& bytes) { EXPECT_TRUE(m_pair.Send(bytes)); }
    SerialPair& Pair() { return m_pair; }

  private:
    SerialPair m_pair;
};

/// Waits until the reader thread has handed `bytes` bytes to the dialog's queue, and leaves them
/// there unprocessed, as one block. The wait only orders the test; nothing is measured. False if
/// they did not come within a generous bound.
inline bool WaitForHandedOver(CTrelvikDlg& dlg, size_t bytes) {
    std::string handed;
    std::vector<char> block;
    for (int i = 0; i < 1000 && handed.size() < bytes; ++i) {
        while (dlg.m_receiveQueue.Pop(block))
            handed.append(block.begin(), block.end());
        if (handed.size() < bytes)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    dlg.m_receiveQueue.OnReceive(handed.data(), static_cast<int>(handed.size()));
    return handed.size() >= bytes;
}
