#include <gtest/gtest.h>
#include <QCheckBox>
#include <QMouseEvent>

#include "GuiSession.h"
#include "display/InfoDlg.h"
#include "trip/TripParam.h"

// The floating window as the user meets it: it appears while the main window is minimised with
// "フローティング走行情報" checked, follows a drag with the left button, restores the main
// window on a right click and clears the top speed on a double click.

namespace {

using gui_test::Pump;
using gui_test::Session;

QPoint InfoPos(const Session& s) {
    int x = 0, y = 0;
    s.host->GetInfoWindowPos(x, y);
    return QPoint(x, y);
}

void Minimize(const Session& s) {
    s.window->showMinimized();
    Pump();
}

/// A drag with the left button from `from` to `to`, both in the window's own coordinates at the
/// press (the window moves under the pointer while it is dragged).
void Drag(QWidget* info, QPoint from, QPoint to) {
    QTest::mousePress(info, Qt::LeftButton, Qt::NoModifier, from);
    QPoint global = info->mapToGlobal(to);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(global), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(info, &move);
    QPoint end = info->mapFromGlobal(global);
    QTest::mouseRelease(info, Qt::LeftButton, Qt::NoModifier, end);
    Pump();
}

TEST(InfoWindowTest, ShownWhileMinimisedDraggedRestoredByRightClickAndShownAgainWhereLeft) {
    Session s;
    QWidget* info = s.host->InfoWindow();
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->isVisible());
    EXPECT_TRUE(info->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(info->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(info->parentWidget(), nullptr)
        << "not owned, so it stays while the owner is minimised";
    const DialogUnits& units = s.window->Units();
    EXPECT_EQ(info->size(), QSize(units.X(222), units.Y(84)));

    s.Click(IDC_FLOATING_INFO);
    ASSERT_TRUE(s.As<QCheckBox>(IDC_FLOATING_INFO)->isChecked());
    Minimize(s);
    ASSERT_TRUE(s.host->IsMinimized());
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(InfoPos(s), QPoint(200, 200)) << "no remembered place: 200, 200";
    EXPECT_EQ(s.dlg->m_floatingX, -9999);

    Drag(info, QPoint(10, 10), QPoint(40, 25));
    EXPECT_EQ(InfoPos(s), QPoint(230, 215));
    EXPECT_EQ(s.dlg->m_infoDlg->m_dragging, 0);

    // A move without the button held does not drag.
    QMouseEvent hover(QEvent::MouseMove, QPointF(60, 60),
                      QPointF(info->mapToGlobal(QPoint(60, 60))), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(info, &hover);
    EXPECT_EQ(InfoPos(s), QPoint(230, 215));

    QTest::mouseClick(info, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    Pump();
    EXPECT_FALSE(s.host->IsMinimized());
    EXPECT_FALSE(info->isVisible());
    EXPECT_EQ(s.dlg->m_floatingX, 230);
    EXPECT_EQ(s.dlg->m_floatingY, 215);

    Minimize(s);
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(InfoPos(s), QPoint(230, 215));

    // Closing while it shows saves no place: showing it forgot the remembered one.
    s.window->close();
    Pump();
    EXPECT_FALSE(info->isVisible());
    std::string ini = Session::Read(s.File("trelvik.ini"));
    EXPECT_NE(ini.find("FLOATINGXPOS=-9999"), std::string::npos) << ini;
}

TEST(InfoWindowTest, StaysHiddenWhenTheOptionIsOff) {
    Session s;
    ASSERT_FALSE(s.As<QCheckBox>(IDC_FLOATING_INFO)->isChecked());
    Minimize(s);
    EXPECT_TRUE(s.host->IsMinimized());
    EXPECT_FALSE(s.host->InfoWindow()->isVisible());
    s.host->RestoreMainWindow();
    Pump();
    EXPECT_FALSE(s.host->IsMinimized());
}

TEST(InfoWindowTest, DoubleClickClearsTheTopSpeedAtOnce) {
    Session s;
    s.Click(IDC_FLOATING_INFO);
    Minimize(s);
    QWidget* info = s.host->InfoWindow();
    ASSERT_TRUE(info->isVisible());
    CTripParam::GetInstance().m_maxSpeed = 77;
    QTest::mouseDClick(info, Qt::LeftButton, Qt::NoModifier, QPoint(250, 100));
    Pump();
    EXPECT_EQ(CTripParam::GetInstance().m_maxSpeed, 0u);
    EXPECT_EQ(InfoPos(s), QPoint(200, 200)) << "a double click is no drag";
    EXPECT_TRUE(s.host->IsMinimized());
}

}  // namespace
