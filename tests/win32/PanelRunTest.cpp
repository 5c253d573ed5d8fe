#include "MainWindowFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../platform/TempDir.h"
#include "NmeaDriveGenerator.h"
#include "SerialPair.h"
#include "app/TrelvikDlg.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "trip/TripParam.h"

// The travel panel of the program's real window follows a run of a receiver on a COM port and a
// replay of a log: what reaches the screen, read back from the window, changes as the fixes come.

namespace {

using win32_test::PumpUntil;

/// Long enough for any machine under Wine; a working window changes within a second.
constexpr std::chrono::milliseconds CHANGE_LIMIT{20000};

/// The pixels of `area` (client px) as the window shows them now.
std::vector<DWORD> PixelsOf(HWND window, const Rect& area) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(window);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    GdiFlush();
    std::vector<DWORD> pixels(static_cast<const DWORD*>(bits),
                              static_cast<const DWORD*>(bits) + width * height);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
    ReleaseDC(window, screen);
    return pixels;
}

/// How many pixels of `area` are the panel's red.
int RedPixels(const std::vector<DWORD>& pixels) {
    int red = 0;
    for (DWORD pixel : pixels)
        red += (pixel & 0xFFFFFF) == 0xFF0000 ? 1 : 0;
    return red;
}

/// The epochs (GGA and RMC) of a drive at about 60 km/h, one string each.
std::vector<std::string> DriveEpochs(int seconds) {
    NmeaDriveOptions drive;
    drive.durationSeconds = seconds;
    drive.satellites = false;
    const std::string text = GenerateNmeaDrive(drive);
    std::vector<std::string> epochs;
    size_t start = 0;
    while (start < text.size()) {
        // Each epoch ends with its RMC's line end.
        size_t rmc = text.find("$GPRMC", start);
        if (rmc == std::string::npos)
            break;
        size_t end = text.find("\r\n", rmc);
        end = end == std::string::npos ? text.size() : end + 2;
        epochs.push_back(text.substr(start, end - start));
        start = end;
    }
    return epochs;
}

/// The program's main window, shown, as the user sees it.
class PanelRunTest : public MainWindowFixture {
  protected:
    void Launch(const std::string& settings) { MainWindowFixture::Launch(settings, true); }
    std::vector<DWORD> Speed() const { return PixelsOf(window->Window(), dlg->m_speedRect); }
    /// The distance's figure: the left of its cell, where no control of any page lies.
    std::vector<DWORD> Distance() const {
        const Rect& cell = dlg->m_distanceRect;
        return PixelsOf(window->Window(), Rect{cell.left, cell.top, cell.left + 70, cell.bottom});
    }
    /// Minimised and restored again, as from the task bar.
    void MinimizeAndRestore() {
        ShowWindow(window->Window(), SW_MINIMIZE);
        PumpUntil([] { return false; }, std::chrono::milliseconds(100));
        ShowWindow(window->Window(), SW_RESTORE);
        UpdateWindow(window->Window());
        PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    }
};

TEST_F(PanelRunTest, AReceiverOnAComPortMovesTheSpeedAndTheDistanceOnTheScreen) {
    SerialPair pair;
    REQUIRE_SERIAL_PAIR(pair);
    Launch("[FUNC]\nFUNC=0\n[COMM]\nBAUD=4800\nAUTO=0\n[GENERAL]\nXPOS=0\nYPOS=0\n");
    host.SetText(IDC_COM_PORT, pair.Device());
    const std::vector<DWORD> dashes = Speed();
    ASSERT_GT(RedPixels(dashes), 0) << "the panel shows no speed before the run";
    const std::vector<DWORD> noDistance = Distance();
    Click(IDC_START);
    ASSERT_TRUE(Running()) << host.GetText(IDC_STATUS);

    // One epoch at a time, as a receiver sends them, until the screen shows the speed.
    const std::vector<std::string> epochs = DriveEpochs(120);
    size_t sent = 0;
    ULONGLONG lastSend = 0;
    // An epoch every 100 ms: faster than a receiver, slow enough for any line.
    auto sendNext = [&] {
        if (sent < epochs.size() && GetTickCount64() - lastSend >= 100) {
            pair.Send(epochs[sent++]);
            lastSend = GetTickCount64();
        }
    };
    const bool shown = PumpUntil(
        [&] {
            sendNext();
            return dlg->m_speed > 0 && Speed() != dashes;
        },
        CHANGE_LIMIT);
    EXPECT_TRUE(shown) << "speed " << dlg->m_speed << " after " << sent << " epochs";

    // The distance follows once the trip has passed a tenth of a kilometre.
    EXPECT_TRUE(PumpUntil(
        [&] {
            sendNext();
            return CTripParam::GetInstance().m_distanceKm >= 0.1 && Distance() != noDistance;
        },
        CHANGE_LIMIT))
        << CTripParam::GetInstance().m_distanceKm << " km after " << sent << " epochs";

    // A restored window shows the figures of now, not a picture from before.
    MinimizeAndRestore();
    EXPECT_TRUE(PumpUntil([&] { return Speed() != dashes; }, CHANGE_LIMIT));
    Click(IDC_STOP);
}

TEST_F(PanelRunTest, AReplayMovesThePanelOnTheScreenAndEveryPageShowsWhatItLeft) {
    // An hour: at x64 the replay lasts longer than the test watches it.
    NmeaDriveOptions drive;
    drive.durationSeconds = 3600;
    drive.satellites = false;
    ASSERT_TRUE(WriteNmeaDrive(drive, dir.File("drive.log")));
    Launch("[FUNC]\nFUNC=2\n[LOG]\nLOGOUT=0\n[GENERAL]\nXPOS=0\nYPOS=0\n");
    host.SetText(IDC_NMEA_FILE, dir.File("drive.log"));
    host.SetChecked(IDC_SPEED_X1, false);
    host.SetChecked(IDC_SPEED_X64, true);
    Click(IDC_SPEED_X64);
    const std::vector<DWORD> dashes = Speed();
    const std::vector<DWORD> noDistance = Distance();
    Click(IDC_START);
    ASSERT_TRUE(Running()) << host.GetText(IDC_STATUS);
    EXPECT_TRUE(PumpUntil([&] { return dlg->m_speed > 0 && Speed() != dashes; }, CHANGE_LIMIT))
        << "speed " << dlg->m_speed;
    EXPECT_TRUE(PumpUntil(
        [&] { return CTripParam::GetInstance().m_distanceKm >= 0.1 && Distance() != noDistance; },
        CHANGE_LIMIT))
        << CTripParam::GetInstance().m_distanceKm << " km";
    Click(IDC_STOP);
    ASSERT_TRUE(PumpUntil([&] { return Speed() == dashes; }, CHANGE_LIMIT));

    // Every page shows the distance the run left, not a picture of the page shown before.
    const std::vector<DWORD> replayed = Distance();
    ASSERT_NE(replayed, noDistance);
    for (int page : {1, 0, 2}) {
        ShowPage(page);
        EXPECT_TRUE(PumpUntil([&] { return Distance() == replayed; }, CHANGE_LIMIT))
            << "page " << page;
    }
}

}  // namespace
