#include <gtest/gtest.h>
#include <QLineEdit>

#include "GuiSession.h"
#include "trip/TripParam.h"

// A person's run of the simulated receiver, with real key events and mouse clicks: choose the
// page, type the start point, press Start, steer with the numeric keypad and the on-screen
// buttons, watch the panel and ~pos.txt, stop, and close with Esc.

namespace {

using gui_test::Pump;
using gui_test::Session;
using gui_test::WaitFor;

/// The widget the keyboard talks to now.
QWidget* Focus(const Session& s) {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus : s.window.get();
}

TEST(SimulatedRunTest, KeypadAndButtonsSteerAVehicleThatMovesThePositionFile) {
    Session s;
    s.ChooseTab(1);

    // Not running yet: the keypad steers nothing.
    QTest::keyClick(Focus(s), Qt::Key_8, Qt::KeypadModifier);
    EXPECT_EQ(s.dlg->m_speed, -1);

    s.Type(IDC_LAT, "35.681236");
    s.Type(IDC_LNG, "139.767125");
    s.Type(IDC_ANGLE, "90");
    s.Click(IDC_START);
    ASSERT_FALSE(s.W(IDC_START)->isEnabled()) << s.host->GetText(IDC_STATUS);
    EXPECT_EQ(s.dlg->m_speed, 0);
    EXPECT_EQ(s.dlg->m_heading, 90);

    // Hold 8: one step at once, the button shows pressed, then the repeat takes over.
    QTest::keyPress(Focus(s), Qt::Key_8, Qt::KeypadModifier);
    EXPECT_EQ(s.dlg->m_speed, 1);
    EXPECT_TRUE(s.host->IsPressed(IDC_ACCEL));
    EXPECT_TRUE(s.host->IsTimerRunning(TIMER_KEY_REPEAT));
    EXPECT_EQ(s.host->TimerInterval(TIMER_KEY_REPEAT), 30);
    ASSERT_TRUE(WaitFor([&] { return s.dlg->m_speed >= 12; }));
    QTest::keyRelease(Focus(s), Qt::Key_8, Qt::KeypadModifier);
    EXPECT_FALSE(s.host->IsPressed(IDC_ACCEL));
    EXPECT_FALSE(s.host->IsTimerRunning(TIMER_KEY_REPEAT));
    int speed = s.dlg->m_speed;
    Pump();
    EXPECT_EQ(s.dlg->m_speed, speed) << "the release ends the repeat";

    // Num Lock off: the same key arrives as an arrow of the keypad and still steers.
    QTest::keyClick(Focus(s), Qt::Key_Right, Qt::KeypadModifier);
    EXPECT_EQ(s.dlg->m_heading, 92);
    QTest::keyClick(Focus(s), Qt::Key_5, Qt::KeypadModifier);
    EXPECT_EQ(s.dlg->m_speed, speed - 3);
    speed = s.dlg->m_speed;

    // The on-screen left button: pressed, a step, released.
    QTest::mousePress(s.W(IDC_LEFT), Qt::LeftButton, Qt::NoModifier,
                      s.W(IDC_LEFT)->rect().center());
    EXPECT_EQ(s.dlg->m_heading, 90);
    EXPECT_TRUE(s.host->IsTimerRunning(TIMER_KEY_REPEAT));
    QTest::mouseRelease(s.W(IDC_LEFT), Qt::LeftButton, Qt::NoModifier,
                        s.W(IDC_LEFT)->rect().center());
    EXPECT_FALSE(s.host->IsTimerRunning(TIMER_KEY_REPEAT));

    // Once a second the vehicle moves: the position file follows and the panel shows the speed.
    std::string pos = s.File("~pos.txt");
    ASSERT_TRUE(WaitFor([&] { return !Session::Read(pos).empty(); }));
    std::string first = Session::Read(pos);
    ASSERT_TRUE(WaitFor([&] { return Session::Read(pos) != first; }));
    EXPECT_EQ(Session::Read(pos).rfind("35.68", 0), 0u) << Session::Read(pos);
    ASSERT_TRUE(WaitFor([&] { return s.dlg->m_paintedSpeed == speed; }));
    EXPECT_EQ(s.dlg->m_paintedHeading, 90);
    EXPECT_NE(s.host->GetText(IDC_LNG), "139.767125") << "the edit follows the vehicle";
    gui_test::SaveArtifact(s.window->grab().toImage(), "main-window-simulated-run.png");

    s.Click(IDC_STOP);
    EXPECT_TRUE(s.W(IDC_START)->isEnabled());
    EXPECT_EQ(s.dlg->m_speed, -1);
    QTest::keyClick(Focus(s), Qt::Key_8, Qt::KeypadModifier);
    EXPECT_EQ(s.dlg->m_speed, -1) << "stopped: the keypad steers nothing";

    QTest::keyClick(Focus(s), Qt::Key_Escape);
    Pump();
    EXPECT_TRUE(s.window->IsDestroyed());
    std::string ini = Session::Read(s.File("trelvik.ini"));
    EXPECT_NE(ini.find("35.68"), std::string::npos) << ini;
}

}  // namespace
