#pragma once

#include "TestWindow.h"
#include "win32/MainDialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "../platform/TempDir.h"
#include "app/TrelvikDlg.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "trip/TripParam.h"

/// The program's main window in a temporary folder that stands for the executable's, started
/// with the settings file the test wrote, and driven as a user drives it.
class MainWindowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        SetExecutablePathOverride(dir.File("trelvik.exe"));
        // The dialog starts its page server: on a free port, never one another test holds.
        SetDefaultPageServerPort(0);
        // The track map's temp file goes beside the pretended executable, not the test's.
        CTripParam::GetInstance().m_map.m_tempPath = dir.File("~trelvik.tmp");
    }
    void TearDown() override {
        if (window && window->Window()) {
            SendMessageW(window->Window(), WM_CLOSE, 0, 0);
            Pump(std::chrono::milliseconds(50));
        }
        window.reset();
        dlg.reset();
        SetExecutablePathOverride("");
    }

    /// Starts the window with `settings` as its settings file; `shown`: shown and painted, as
    /// on the screen, else made and left hidden.
    void Launch(const std::string& settings, bool shown) {
        ASSERT_TRUE(WriteTextFile(dir.File("trelvik.ini"), settings));
        dlg = std::make_unique<CTrelvikDlg>(host);
        window = std::make_unique<MainDialog>(host, *dlg);
        ASSERT_TRUE(window->Create(GetModuleHandleW(nullptr)));
        if (shown) {
            ShowWindow(window->Window(), SW_SHOWNORMAL);
            UpdateWindow(window->Window());
        }
        Pump(std::chrono::milliseconds(shown ? 200 : 100));
    }
    void Click(int id) {
        HWND main = window->Window();
        SendMessageW(main, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(main, id)));
        Pump(std::chrono::milliseconds(50));
    }
    /// A click on a page of the tab strip, as the tab control tells its window of it.
    void ShowPage(int page) {
        HWND tab = GetDlgItem(window->Window(), IDC_SOURCE_TAB);
        SendMessageW(tab, TCM_SETCURSEL, static_cast<WPARAM>(page), 0);
        NMHDR header{tab, static_cast<UINT_PTR>(IDC_SOURCE_TAB), static_cast<UINT>(TCN_SELCHANGE)};
        SendMessageW(window->Window(), WM_NOTIFY, IDC_SOURCE_TAB,
                     reinterpret_cast<LPARAM>(&header));
    }
    bool Running() const { return !host.IsEnabled(IDC_START); }
    std::string Status() const { return host.GetText(IDC_STATUS); }
    /// Delivers the window's messages for `time`.
    static void Pump(std::chrono::milliseconds time) {
        win32_test::PumpUntil([] { return false; }, time);
    }

    TempDir dir;
    Win32Host host;
    std::unique_ptr<CTrelvikDlg> dlg;
    std::unique_ptr<MainDialog> window;
};
