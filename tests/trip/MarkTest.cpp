/*
 * Drives a trip with timed fixes, presses the mark at different moments and checks the state, the
 * totals and the named points that result. Mark() puts the trip into the resting state and leaves
 * a mark pending; a later fix that moves on turns it into a named point, so the tests feed at
 * least one more fix before they look at the points. The last test goes through the dialog's
 * button handler and the shared trip instance instead of the fixture's trip.
 */
#include "TripTestSupport.h"
#include "app/TrelvikDlg.h"
#include "platform/HeadlessHost.h"

namespace {

// Without a table find gives npos, and substr then returns the whole text.
std::string Heading(const CTrackPoint& point) {
    return point.m_text.substr(0, point.m_text.find("<TABLE"));
}

TEST_F(TripTest, MarkWhileDrivingMarksTheLastFix) {
    Fix(0, 0.0, 0.0);
    Drive(15, 210);  // last fix 10:03:30
    Trip().Mark();
    EXPECT_EQ(Trip().m_restState, REST_RESTING);
    EXPECT_EQ(Trip().m_restStart, TripTime(210));
    EXPECT_EQ(Trip().m_accumulatedSeconds, 210);
    EXPECT_EQ(Map().m_markPending, 1);

    Fix(225, 160.0, 36.0, Lat(225));  // the marker is made here
    EXPECT_EQ(Map().m_markPending, 0);
    Fix(240, 160.0, 36.0, Lat(240));
    // Only the 15 s and the 160 m between the marked fix and the next one are lost.
    EXPECT_EQ(Trip().m_travelSeconds, 225u);
    EXPECT_DOUBLE_EQ(Trip().m_totalDistance, 2400.0);

    std::vector<CTrackPoint> points = NamedPoints();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].m_name, "マーク");
    EXPECT_DOUBLE_EQ(points[1].m_lat, Lat(210));
    EXPECT_EQ(Heading(points[1]), "マーク<BR>2024/05/01　10:03<BR>");
    EXPECT_NE(points[1].m_text.find("<TD>出発地より</TD></TR>"), std::string::npos);  // one column
}

TEST_F(TripTest, MarkWhileStoppedTurnsTheStopIntoAMark) {
    Fix(0, 0.0, 0.0);
    Drive(15, 225);
    Stand(240, 330, 225);                    // stopped since 10:04:00
    Fix(345, 0.0, 0.0, Lat(225) + 0.00001);  // 10:05:45, the position drifts a little
    Trip().Mark();
    EXPECT_EQ(Trip().m_restState, REST_RESTING);
    EXPECT_EQ(Trip().m_restStart, TripTime(240));
    EXPECT_EQ(Trip().m_accumulatedSeconds, 240);

    Fix(360, 160.0, 36.0, Lat(240));  // moves on at 10:06:00
    Fix(375, 160.0, 36.0, Lat(255));
    // 240 s up to the first standing fix, plus the 15 s from 360 to 375.
    EXPECT_EQ(Trip().m_travelSeconds, 255u);  // the stop is not moving time

    std::vector<CTrackPoint> points = NamedPoints();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].m_name, "マーク");
    EXPECT_DOUBLE_EQ(points[1].m_lat, Lat(225) + 0.00001);  // at the latest fix
    // The first time is that of the marked fix, 345 s or 10:05:45 with the seconds dropped; the
    // range runs from the stop to the fix that moves on.
    EXPECT_EQ(Heading(points[1]), "マーク<BR>2024/05/01　10:05<BR>2024/05/01　10:04～10:06<BR>");
}

TEST_F(TripTest, MarkDuringARestNamesTheRestAMark) {
    Fix(0, 0.0, 0.0);
    Drive(15, 225);
    // 315 s of standing is enough for a rest, unlike the 90 s in the test before.
    Stand(240, 555, 225);
    ASSERT_EQ(Trip().m_restState, REST_RESTING);
    Trip().Mark();
    EXPECT_EQ(Trip().m_accumulatedSeconds, 240);  // closed once, by the rest
    Fix(570, 160.0, 36.0, Lat(240));
    EXPECT_EQ(MarkerNames(), (std::vector<std::string>{"出発地", "マーク"}));
    EXPECT_EQ(Heading(NamedPoints()[1]),
              "マーク<BR>2024/05/01　10:09<BR>2024/05/01　10:04～10:09<BR>");
}

TEST_F(TripTest, MarkBeforeTheDepartureIsCarriedToTheNextRest) {
    Fix(0, 0.0, 0.0);
    Fix(15, 0.5, 5.0);  // moving state, but a standstill: no departure point yet
    Trip().Mark();
    Fix(30, 160.0, 36.0, 35.001);  // ends the "rest" without a marker
    EXPECT_EQ(Map().m_markPending, 1);
    Drive(45, 105);
    Stand(120, 435, 105);  // a rest of more than 300 s
    Fix(450, 160.0, 36.0, 35.1);
    EXPECT_EQ(MarkerNames(), (std::vector<std::string>{"出発地", "マーク"}));
    EXPECT_EQ(Map().m_markPending, 0);
}

TEST(MarkButtonTest, MarksAppendsToTheStatusAndHoldsOff) {
    TempDir dir;
    SetExecutablePathOverride(dir.File("trelvik"));
    HeadlessHost host;
    CTrelvikDlg dlg(host);
    CTripParam& trip = CTripParam::GetInstance();
    // The instance outlives this test, so it is reset before use and again at the end, while the
    // temporary folder still exists.
    trip.Reset();
    trip.Update(TripTime(0), 0.0, 0.0, 35.0, 139.0);
    trip.Update(TripTime(15), 160.0, 36.0, 35.001, 139.0);
    host.SetText(IDC_STATUS, "35.001000 139.000000");

    dlg.OnMarkClicked();
    EXPECT_EQ(trip.m_restState, REST_RESTING);
    EXPECT_EQ(trip.m_map.m_markPending, 1);
    EXPECT_EQ(host.GetText(IDC_STATUS), "35.001000 139.000000 マークしました。");
    EXPECT_EQ(host.m_focus, IDC_STOP);
    EXPECT_FALSE(host.IsEnabled(IDC_MARK));
    EXPECT_TRUE(host.IsTimerRunning(TIMER_MARK));
    EXPECT_EQ(host.TimerPeriod(TIMER_MARK), MARK_HOLD_OFF_MS);
    EXPECT_EQ(dlg.m_markTimer, TIMER_MARK);

    // Called directly, the handler runs although the button is disabled, and appends its message a
    // second time.
    dlg.OnMarkClicked();
    EXPECT_EQ(host.GetText(IDC_STATUS), "35.001000 139.000000 マークしました。 マークしました。");

    trip.Reset();
    SetExecutablePathOverride("");
}

}  // namespace
