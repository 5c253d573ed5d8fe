#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <QImage>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "GuiSession.h"
#include "gui/QtCanvas.h"
#include "trip/TripParam.h"

// The travel panel as the screen shows it follows a receiver's run and a replay: the pixels of
// the speed and the distance change as the fixes come, and every page shows what a run left.
// (The Windows window's test of the same is tests/win32/PanelRunTest.cpp.)

namespace {

using gui_test::Session;
using gui_test::WaitFor;

/// Long enough for any machine; a working window changes within a second.
constexpr int CHANGE_LIMIT_MS = 20000;

/// "$" + body + "*hh" + CR LF.
std::string Sentence(const std::string& body) {
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

/// One second of a drive north at about 66 km/h (a hundredth of a minute of latitude a second).
std::string Epoch(int second) {
    const unsigned s = static_cast<unsigned>(second) % 3600u;
    char time[32];
    std::snprintf(time, sizeof time, "08%02u%02u.00", s / 60u, s % 60u);
    char lat[32];
    std::snprintf(lat, sizeof lat, "35%07.4f", 10.0 + second * 0.01);
    return Sentence(std::string("GPGGA,") + time + "," + lat +
                    ",N,13945.0000,E,1,08,0.9,20.0,M,30.0,M,,") +
           Sentence(std::string("GPRMC,") + time + ",A," + lat +
                    ",N,13945.0000,E,36.0,0.0,010524,,,A");
}

/// The pixels of `area` as the screen shows the window now, read back without painting.
QImage OnScreen(QWidget* window, const Rect& area) {
    QImage shot = window->screen()
                      ->grabWindow(window->winId(), 0, 0, window->width(), window->height())
                      .toImage()
                      .convertToFormat(QImage::Format_RGB32);
    shot.setDevicePixelRatio(1.0);
    return shot.scaled(window->size()).copy(QtCanvas::ToQRect(area));
}

/// The distance's figure: the left of its cell, where no control of any page lies.
Rect DistanceFigure(const Session& s) {
    const Rect& cell = s.dlg->m_distanceRect;
    return Rect{cell.left, cell.top, cell.left + 70, cell.bottom};
}

TEST(PanelFollowsRunTest, AReceiverOnASerialPortMovesTheSpeedAndTheDistanceOnTheScreen) {
    int controller = -1, device = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&controller, &device, name, nullptr, nullptr), 0);
    Session s;
    s.Type(IDC_COM_PORT, QString::fromUtf8(name));
    const QImage dashes = OnScreen(s.window.get(), s.dlg->m_speedRect);
    const QImage noDistance = OnScreen(s.window.get(), DistanceFigure(s));
    s.Click(IDC_START);
    ASSERT_FALSE(s.W(IDC_START)->isEnabled()) << s.host->GetText(IDC_STATUS);

    int sent = 0;
    auto sendNext = [&] {
        const std::string epoch = Epoch(sent++);
        EXPECT_EQ(::write(controller, epoch.data(), epoch.size()),
                  static_cast<ssize_t>(epoch.size()));
    };
    EXPECT_TRUE(WaitFor(
        [&] {
            sendNext();
            return s.dlg->m_speed > 0 && OnScreen(s.window.get(), s.dlg->m_speedRect) != dashes;
        },
        CHANGE_LIMIT_MS))
        << "speed " << s.dlg->m_speed << " after " << sent << " epochs";
    EXPECT_TRUE(WaitFor(
        [&] {
            sendNext();
            return CTripParam::GetInstance().m_distanceKm >= 0.1 &&
                   OnScreen(s.window.get(), DistanceFigure(s)) != noDistance;
        },
        CHANGE_LIMIT_MS))
        << CTripParam::GetInstance().m_distanceKm << " km after " << sent << " epochs";

    s.Click(IDC_STOP);
    ::close(controller);
    ::close(device);
}

TEST(PanelFollowsRunTest, AReplayMovesThePanelOnTheScreenAndEveryPageShowsWhatItLeft) {
    Session s("[FUNC]\r\nFUNC=2\r\n[LOG]\r\nLOGOUT=0\r\n");
    {
        std::ofstream log(s.File("drive.log"), std::ios::binary);
        for (int second = 0; second < 3600; ++second)
            log << Epoch(second);
    }
    s.Type(IDC_NMEA_FILE, QString::fromStdString(s.File("drive.log")));
    s.Click(IDC_SPEED_X64);
    const QImage dashes = OnScreen(s.window.get(), s.dlg->m_speedRect);
    const QImage noDistance = OnScreen(s.window.get(), DistanceFigure(s));
    s.Click(IDC_START);
    ASSERT_FALSE(s.W(IDC_START)->isEnabled()) << s.host->GetText(IDC_STATUS);
    EXPECT_TRUE(WaitFor(
        [&] {
            return s.dlg->m_speed > 0 && OnScreen(s.window.get(), s.dlg->m_speedRect) != dashes;
        },
        CHANGE_LIMIT_MS))
        << "speed " << s.dlg->m_speed;
    EXPECT_TRUE(WaitFor(
        [&] {
            return CTripParam::GetInstance().m_distanceKm >= 0.1 &&
                   OnScreen(s.window.get(), DistanceFigure(s)) != noDistance;
        },
        CHANGE_LIMIT_MS))
        << CTripParam::GetInstance().m_distanceKm << " km";
    s.Click(IDC_STOP);
    ASSERT_TRUE(WaitFor([&] { return OnScreen(s.window.get(), s.dlg->m_speedRect) == dashes; },
                        CHANGE_LIMIT_MS));

    const QImage replayed = OnScreen(s.window.get(), DistanceFigure(s));
    ASSERT_NE(replayed, noDistance);
    for (int page : {1, 0, 2}) {
        s.ChooseTab(page);
        EXPECT_TRUE(WaitFor([&] { return OnScreen(s.window.get(), DistanceFigure(s)) == replayed; },
                            CHANGE_LIMIT_MS))
            << "page " << page;
    }
}

}  // namespace
