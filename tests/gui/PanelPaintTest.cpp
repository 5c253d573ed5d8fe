/*
 * Checks pixels of the painted panels. A test sets fields of the dialog or of the trip directly,
 * then either forces a paint with Render or asks for one through InvalidateMain and reads the
 * result back with OnScreen. Text cells are compared whole with ReferenceCell, which paints the
 * same cell alone; the compass is probed at points computed by Toward. Painting changes state as
 * well: a paint records the heading it drew, and the next one shows the turn from there, so the
 * number and order of paints in a test matter.
 */
#include <gtest/gtest.h>
#include <QImage>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QWindow>

#include "GuiSession.h"
#include "display/InfoDlg.h"
#include "display/PanelFonts.h"
#include "display/PanelPainter.h"
#include "gui/QtCanvas.h"
#include "trip/TripParam.h"

// The travel panel as it reaches the screen: the main window and the floating window rendered on
// the offscreen platform, and their pixels read back.

namespace {

using gui_test::Session;

// Expected colour of the sector a turn fills. Its presence is checked with tolerance 8 and its
// absence with 40, so a blended trace of it still counts as wedge.
constexpr QRgb kWedge = qRgb(255, 191, 255);
constexpr QRgb kRed = qRgb(255, 0, 0);

// Compares channel by channel and ignores alpha. With tolerance 60, kRed accepts (195, 60, 60) but
// not (194, 0, 0), whose red is 61 away.
bool Near(QRgb a, QRgb b, int tolerance = 8) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

/// Whether a clearly red pixel lies within `radius` of (x, y).
bool RedNear(const QImage& image, int x, int y, int radius = 1) {
    // Radius 0 tests the one pixel, radius 1 a square of nine. The whole square has to lie inside
    // the image, as nothing is clipped here.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (Near(image.pixel(x + dx, y + dy), kRed, 60))
                return true;
    return false;
}

/// The point at `distance` px from the compass centre toward `heading`.
QPoint Toward(const CompassGeometry& compass, double heading, double distance) {
    // Headings run clockwise from north while y grows downward, hence sine for x and a subtracted
    // cosine for y: heading 90 at distance 12 gives (cx + 12, cy), heading 180 gives (cx, cy +
    // 12).
    double radians = heading * 3.14159265358979 / 180.0;
    return QPoint(compass.cx + static_cast<int>(std::lround(distance * std::sin(radians))),
                  compass.cy - static_cast<int>(std::lround(distance * std::cos(radians))));
}

/// A cell painted on its own with the trip's fonts, for comparing with the window's pixels.
QImage ReferenceCell(const QSize& size, const Rect& cell, const char* label,
                     const std::string& value, Rgb background) {
    // The canvas has the size of the whole window, not of the cell, so the cell lands at the same
    // coordinates as in the window's picture and SameCell can cut both with one rectangle.
    QtCanvas canvas(size.width(), size.height());
    canvas.FillRect({0, 0, size.width(), size.height()}, background);
    PanelFonts fonts(CTripParam::GetInstance());
    CPanelPainter painter(canvas, background, fonts.Large(), fonts.Small());
    painter.PaintCell(cell, label, value);
    // The copy owns its pixels, so it outlives the canvas, which ends with this function.
    return canvas.Finish().copy();
}

// Both cuts are brought to one format so that only colours count. The match is exact: a single
// differing pixel makes the cells unequal.
bool SameCell(const QImage& a, const QImage& b, const Rect& cell) {
    QRect area = QtCanvas::ToQRect(cell);
    return a.copy(area).convertToFormat(QImage::Format_RGB32) ==
           b.copy(area).convertToFormat(QImage::Format_RGB32);
}

// Grabbing runs the widget's own paint code, so each call is a real paint that also updates the
// painted heading and the wedge flag. Use OnScreen where that state must stay untouched.
QImage Render(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

/// What the window shows on the screen now, read back without painting anything.
QImage OnScreen(QWidget* window) {
    QImage shot = window->screen()
                      ->grabWindow(window->winId(), 0, 0, window->width(), window->height())
                      .toImage()
                      .convertToFormat(QImage::Format_RGB32);
    // The shot may have more pixels than the window has units. Ratio 1 makes scaled() work in
    // plain pixels, so at a display scale of 2 a shot 800 wide comes down to a window width of 400
    // and panel coordinates index it directly.
    shot.setDevicePixelRatio(1.0);
    return shot.scaled(window->size());
}

/// Records the regions of the paints a widget receives.
class PaintRecorder : public QObject {
  public:
    // Recording starts here, so a recorder made after the panel's own paints sees only the later
    // ones.
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    std::vector<QRegion> regions;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        // The base class returns false, which lets the event go on to the widget; recording does
        // not suppress the paint.
        return QObject::eventFilter(watched, event);
    }
};

TEST(PanelPaintTest, BeforeTheFirstFixTheCompassHasNoRadiusAndTheSpeedIsDashes) {
    Session s;
    QImage shot = Render(s.window.get());
    CompassGeometry compass = CompassGeometryOf(s.dlg->m_compassRect);
    // The ring is red; nothing inside it is.
    EXPECT_TRUE(RedNear(shot, compass.cx, compass.cy - compass.r));
    EXPECT_TRUE(RedNear(shot, compass.cx + compass.r, compass.cy));
    // Twelve directions, each probed 6 px inside the ring to stay clear of its line.
    for (int heading = 0; heading < 360; heading += 30) {
        QPoint inside = Toward(compass, heading, compass.r - 6);
        EXPECT_FALSE(RedNear(shot, inside.x(), inside.y(), 0)) << heading;
    }
    EXPECT_TRUE(SameCell(
        shot,
        ReferenceCell(shot.size(), s.dlg->m_speedRect, "速度", "--km/h", s.dlg->m_panelBkColor),
        s.dlg->m_speedRect));
    // The same cell with a zero must differ: an unknown speed is not a standstill, and the
    // comparison is shown to tell the two apart.
    EXPECT_FALSE(SameCell(
        shot,
        ReferenceCell(shot.size(), s.dlg->m_speedRect, "速度", "0km/h", s.dlg->m_panelBkColor),
        s.dlg->m_speedRect));
    EXPECT_TRUE(SameCell(shot,
                         ReferenceCell(shot.size(), s.dlg->m_distanceRect, "走行距離", "0.0km",
                                       s.dlg->m_panelBkColor),
                         s.dlg->m_distanceRect));
    EXPECT_TRUE(SameCell(shot,
                         ReferenceCell(shot.size(), s.dlg->m_travelTimeRect, "走行時間", "00:00",
                                       s.dlg->m_panelBkColor),
                         s.dlg->m_travelTimeRect));
}

TEST(PanelPaintTest, RedRadiusPointsTheHeadingsWayAndATurnFillsOnlyItsSector) {
    Session s;
    CompassGeometry compass = CompassGeometryOf(s.dlg->m_compassRect);
    // The speed is set along with the heading because a paint with speed -1 forgets the heading,
    // as the end of this test shows.
    s.dlg->m_speed = 42;
    s.dlg->m_heading = 90;
    QImage east = Render(s.window.get());
    EXPECT_TRUE(RedNear(east, compass.cx + 12, compass.cy, 0));
    EXPECT_FALSE(RedNear(east, compass.cx - 12, compass.cy, 1));
    EXPECT_FALSE(RedNear(east, compass.cx, compass.cy - 12, 1));
    // The paint has noted what it drew; the next paint takes this heading as the start of the
    // turn.
    EXPECT_EQ(s.dlg->m_paintedHeading, 90);
    EXPECT_EQ(s.dlg->m_paintedSpeed, 42);
    EXPECT_TRUE(SameCell(
        east,
        ReferenceCell(east.size(), s.dlg->m_speedRect, "速度", "42km/h", s.dlg->m_panelBkColor),
        s.dlg->m_speedRect));

    // From 350 to 10 degrees across north: the 20-degree wedge, and nothing of the other 340.
    s.dlg->m_paintedHeading = 350;
    s.dlg->m_heading = 10;
    QImage turn = Render(s.window.get());
    EXPECT_EQ(s.dlg->m_turnWedgeShown, 1);
    // Heading 356 lies inside the turn but off the new radius: 16 px out the probe is (cx - 1, cy
    // - 16), while the radius at 10 degrees passes there near cx + 3.
    QPoint inside = Toward(compass, 356, 16);
    EXPECT_TRUE(Near(turn.pixel(inside), kWedge)) << std::hex << turn.pixel(inside);
    // 30 and 330 lie just 20 degrees beyond the wedge's edges; a sector filled the long way round
    // would cover all five headings.
    for (int heading : {30, 90, 180, 270, 330}) {
        QPoint outside = Toward(compass, heading, 16);
        EXPECT_FALSE(Near(turn.pixel(outside), kWedge, 40)) << heading;
    }
    EXPECT_TRUE(RedNear(turn, Toward(compass, 10, 14).x(), Toward(compass, 10, 14).y(), 0));

    // The next paint with the same heading shows no wedge.
    QImage after = Render(s.window.get());
    EXPECT_EQ(s.dlg->m_turnWedgeShown, 0);
    EXPECT_FALSE(Near(after.pixel(inside), kWedge, 40));

    // A lost fix also forgets the heading: the circle only again.
    s.dlg->m_speed = -1;
    // Only the speed was set to -1; it is the paint that resets m_heading.
    QImage lost = Render(s.window.get());
    EXPECT_EQ(s.dlg->m_heading, -1);
    EXPECT_FALSE(RedNear(lost, Toward(compass, 10, 12).x(), Toward(compass, 10, 12).y(), 0));
}

TEST(PanelPaintTest, AButtonRepaintOverThePanelKeepsTheTurnWedgeUntilThePanelIsInvalidated) {
    Session s;
    ASSERT_TRUE(s.Exposed());
    s.ChooseTab(2);  // the replay page: its speed buttons reach into the panel
    QRect panel = QtCanvas::ToQRect(s.dlg->m_panelRect);
    std::vector<QPushButton*> overlapping;
    for (int id : {IDC_SPEED_X1, IDC_SPEED_X2, IDC_SPEED_X4, IDC_SPEED_X8, IDC_SPEED_X16,
                   IDC_SPEED_X32, IDC_SPEED_X64}) {
        auto* button = s.As<QPushButton>(id);
        ASSERT_NE(button, nullptr);
        // Hidden buttons and those clear of the panel cannot cause a repaint over it, so they are
        // left out.
        if (button->isVisible() && button->geometry().intersects(panel))
            overlapping.push_back(button);
    }
    ASSERT_FALSE(overlapping.empty()) << "no speed button reaches into the panel";

    CompassGeometry compass = CompassGeometryOf(s.dlg->m_compassRect);
    QPoint inWedge = Toward(compass, 356, 16);
    s.dlg->m_speed = 42;
    s.dlg->m_heading = 350;
    s.host->InvalidateMain(s.dlg->m_panelRect);
    // Waiting for 350 to be painted keeps the two invalidations from merging into one paint, which
    // would start from an older heading and show a different turn.
    ASSERT_TRUE(gui_test::WaitFor([&] { return s.dlg->m_paintedHeading == 350; }));
    s.dlg->m_heading = 10;
    s.host->InvalidateMain(s.dlg->m_panelRect);
    ASSERT_TRUE(gui_test::WaitFor([&] { return s.dlg->m_paintedHeading == 10; }));
    ASSERT_EQ(s.dlg->m_turnWedgeShown, 1);
    ASSERT_TRUE(Near(OnScreen(s.window.get()).pixel(inWedge), kWedge));

    // The mouse passes over the buttons; each repaints its hover look, and the window repaints
    // what lies under it.
    PaintRecorder paints(s.window.get());
    for (QPushButton* button : overlapping) {
        QTest::mouseMove(button, button->rect().center());
        // The explicit update asks for a repaint even if the hover look does not change, and the
        // pump delivers it before the mouse moves on.
        button->update();
        gui_test::Pump();
    }
    QTest::mouseMove(s.window.get(), QPoint(2, 2));
    // Unless some paint touched the panel, the checks below would pass without proving anything.
    ASSERT_TRUE(gui_test::WaitFor([&] {
        for (const QRegion& region : paints.regions)
            if (region.intersects(panel))
                return true;
        return false;
    })) << "no partial repaint over the panel happened";
    // A fresh paint would go from 10 to 10 degrees, drop the wedge and clear this flag, so a 1
    // here means the panel was not painted anew.
    EXPECT_EQ(s.dlg->m_turnWedgeShown, 1) << "a button's repaint painted the panel afresh";
    EXPECT_EQ(s.dlg->m_paintedHeading, 10);
    QImage hovered = OnScreen(s.window.get());
    EXPECT_TRUE(Near(hovered.pixel(inWedge), kWedge)) << std::hex << hovered.pixel(inWedge);
    // Under the buttons the panel's own pixels are the last picture's, not anything new.
    const QImage& picture = s.window->LastPanelPicture();
    QRect compassArea = QtCanvas::ToQRect(s.dlg->m_compassRect);
    EXPECT_TRUE(hovered.copy(compassArea) ==
                picture.copy(compassArea).convertToFormat(QImage::Format_RGB32))
        << "the screen no longer shows the last picture of the panel";

    // The panel's own invalidation paints afresh: the turn is over, the wedge goes.
    s.host->InvalidateMain(s.dlg->m_panelRect);
    ASSERT_TRUE(gui_test::WaitFor([&] { return s.dlg->m_turnWedgeShown == 0; }));
    // The flag changes during the paint and the screen is updated after it, so the pixel gets a
    // wait of its own.
    ASSERT_TRUE(gui_test::WaitFor(
        [&] { return !Near(OnScreen(s.window.get()).pixel(inWedge), kWedge, 40); }));
}

TEST(PanelPaintTest, SimulatedReceiverPageShowsOnlyCompassSpeedAndDistance) {
    Session s;
    s.ChooseTab(1);
    ASSERT_EQ(s.dlg->m_panelRect, s.dlg->m_panelRectNarrow);
    QImage shot = Render(s.window.get());
    QRect average = QtCanvas::ToQRect(s.dlg->m_avgSpeedRect);
    QRect travel = QtCanvas::ToQRect(s.dlg->m_travelTimeRect);
    // Both cells keep their rectangles on this page, so their areas can be scanned for anything
    // reddish. The loops include bottom() and right(), which in QRect are the last row and column.
    int red = 0;
    for (const QRect& area : {average, travel})
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                red += Near(shot.pixel(x, y), kRed, 60) ? 1 : 0;
    EXPECT_EQ(red, 0);
    EXPECT_TRUE(SameCell(shot,
                         ReferenceCell(shot.size(), s.dlg->m_distanceRect, "走行距離", "0.0km",
                                       s.dlg->m_panelBkColor),
                         s.dlg->m_distanceRect));
}

TEST(PanelPaintTest, FloatingWindowAddsDateTimeAndTopSpeed) {
    Session s;
    ASSERT_NE(s.dlg->m_infoDlg, nullptr);
    QWidget* info = s.host->InfoWindow();
    ASSERT_NE(info, nullptr);
    // The floating window paints from this shared object, not from the dialog's fields. It
    // outlives a single test, so the starting values are set here explicitly.
    CTripParam& trip = CTripParam::GetInstance();
    trip.m_lastFixTime = COleDateTime();  // no fix yet
    trip.m_maxSpeed = 0;
    CInfoDlg& logic = *s.dlg->m_infoDlg;

    QImage blank = Render(info);
    EXPECT_EQ(blank.size(), info->size());
    EXPECT_TRUE(SameCell(blank,
                         ReferenceCell(blank.size(), logic.m_clockRect, "    年  月  日",
                                       "00:00:00", logic.m_bkColor),
                         logic.m_clockRect));
    EXPECT_TRUE(SameCell(
        blank,
        ReferenceCell(blank.size(), logic.m_maxSpeedRect, "最高速度", "0km/h", logic.m_bkColor),
        logic.m_maxSpeedRect));
    // Its compass sits in its own cell, centre (36, 57).
    EXPECT_TRUE(RedNear(blank, 36, 57 - 24));

    // Single digits on purpose: the date pads them with a space, the time with a zero.
    trip.m_lastFixTime = COleDateTime(2024, 5, 6, 7, 8, 9);
    trip.m_maxSpeed = 88;
    trip.m_speed = 50;
    trip.m_heading = 180;
    QImage fix = Render(info);
    EXPECT_TRUE(SameCell(
        fix,
        ReferenceCell(fix.size(), logic.m_clockRect, "2024年 5月 6日", "07:08:09", logic.m_bkColor),
        logic.m_clockRect));
    EXPECT_TRUE(SameCell(
        fix, ReferenceCell(fix.size(), logic.m_maxSpeedRect, "最高速度", "88km/h", logic.m_bkColor),
        logic.m_maxSpeedRect));
    EXPECT_TRUE(RedNear(fix, 36, 57 + 12, 0));  // the radius points south
    EXPECT_EQ(logic.m_paintedHeading, 180);
    // Only the floating window was painted, so the main window's record still holds -1, the value
    // for no heading.
    EXPECT_EQ(s.dlg->m_paintedHeading, -1) << "each window remembers its own heading";

    gui_test::SaveArtifact(fix, "floating-window.png");
    trip.m_lastFixTime = COleDateTime();
    trip.m_maxSpeed = 0;
}

}  // namespace
