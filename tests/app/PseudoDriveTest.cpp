#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "PseudoFixture.h"

// Drives through the window's own inputs: keypad keys and the steering buttons' mouse events.
namespace {

enum class Input { KeyDown, KeyUp, ButtonDown, ButtonDoubleClick, ButtonUp };

struct Steering {
    int64_t atMs;  // since Start; never on a whole second, so no input meets a tick
    Input input;
    int key;  // keypad digit, or the button's key code
};

CActionButton& ButtonFor(CTrelvikDlg& dlg, int key) {
    switch (key) {
        case 4:
            return dlg.m_leftButton;
        case 5:
            return dlg.m_decelButton;
        case 6:
            return dlg.m_rightButton;
        default:
            return dlg.m_accelButton;
    }
}

void Apply(CTrelvikDlg& dlg, const Steering& steering) {
    switch (steering.input) {
        case Input::KeyDown:
            dlg.OnKeyDown(steering.key);
            break;
        case Input::KeyUp:
            dlg.OnKeyUp();
            break;
        case Input::ButtonDown:
            ButtonFor(dlg, steering.key).OnLButtonDown();
            break;
        case Input::ButtonDoubleClick:
            ButtonFor(dlg, steering.key).OnLButtonDblClk();
            break;
        case Input::ButtonUp:
            ButtonFor(dlg, steering.key).OnLButtonUp();
            break;
    }
}

COleDateTime UtcAfterStart(int64_t ms) {
    // Start is at 09:00:00 local time, 00:00:00 UTC, on 1 May 2024.
    const int seconds = static_cast<int>(ms / 1000);
    return COleDateTime(2024, 5, 1, seconds / 3600, seconds / 60 % 60, seconds % 60);
}

}  // namespace

using PseudoDrive = PseudoGpsFixture;

TEST_F(PseudoDrive, TenMinutesSteeredByKeysAndButtonsFollowDeadReckoningIntoThePositionFile) {
    const std::vector<Steering> drive = {
        {2005, Input::KeyDown, 8},  // up to about 60 km/h, due north
        {4005, Input::KeyUp, 0},
        {60005, Input::KeyDown, 4},  // a long left turn, slowed down while it lasts
        {62005, Input::KeyUp, 0},
        {120005, Input::ButtonDown, 8},  // faster with the on-screen button
        {125005, Input::ButtonUp, 8},
        {200005, Input::KeyDown, 6},  // a tap to the right
        {200025, Input::KeyUp, 0},
        {300005, Input::KeyDown, 5},  // braking
        {301005, Input::KeyUp, 0},
        {400005, Input::ButtonDown, 6},  // a click and a held double click on "right"
        {400045, Input::ButtonUp, 6},
        {400105, Input::ButtonDoubleClick, 6},
        {401505, Input::ButtonUp, 6},
        {500005, Input::KeyDown, 8},  // accelerating, then turning right with 8 still held
        {500505, Input::KeyDown, 6},
        {501505, Input::KeyUp, 0},
        {580005, Input::KeyDown, 5},  // braking to a stop
        {584005, Input::KeyUp, 0},
    };
    constexpr int TICKS = 600;

    ForwardAllToPair();
    REQUIRE_SERIAL_PAIR(*m_pair);
    Start();
    CGis expected;
    expected.SetFix(43.068625, 141.350801, UtcAfterStart(0));
    size_t next = 0;
    int fastest = 0;
    std::set<int> headings;
    for (int tick = 1; tick <= TICKS; ++tick) {
        const int64_t tickMs = tick * int64_t{1000};
        for (; next < drive.size() && drive[next].atMs < tickMs; ++next) {
            m_host.Advance(drive[next].atMs - m_host.Now());
            Apply(*m_dlg, drive[next]);
        }
        m_host.Advance(tickMs - 1 - m_host.Now());
        const int speed = m_dlg->m_speed;
        const int heading = m_dlg->m_heading;
        m_host.Advance(1);

        CGis point;
        point.SetFix(0.0, 0.0, UtcAfterStart(tickMs));
        point.StepFrom(expected, heading, speed);

        const std::vector<std::string> lines = ForwardedLines(4);
        ASSERT_EQ(lines.size(), 4u) << "tick " << tick;
        const std::vector<std::string> gga = Fields(lines[0]);
        const std::vector<std::string> rmc = Fields(lines[3]);
        ASSERT_EQ(gga.size(), 15u) << lines[0];
        ASSERT_EQ(rmc.size(), 13u) << lines[3];
        char time[64];
        std::snprintf(time, sizeof time, "%02d%02d%02d.00", static_cast<int>(tickMs / 3600000),
                      static_cast<int>(tickMs / 60000 % 60), static_cast<int>(tickMs / 1000 % 60));
        ASSERT_EQ(gga[1], time);
        ASSERT_EQ(rmc[1], time);
        const double latitude = Degrees(gga[2], gga[3]);
        const double longitude = Degrees(gga[4], gga[5]);
        // The sentences cut the minutes after six decimals: within 1/60 millionth of a degree.
        ASSERT_NEAR(latitude, point.m_latitude, 2e-8) << "tick " << tick;
        ASSERT_NEAR(longitude, point.m_longitude, 2e-8) << "tick " << tick;
        ASSERT_EQ(Degrees(rmc[3], rmc[4]), latitude);
        ASSERT_EQ(Degrees(rmc[5], rmc[6]), longitude);

        const double knots = speed == 0 ? 0.0 : expected.SpeedKnotsTo(point);
        const int tenths = static_cast<int>(knots * 10.0 + 0.5);
        char speedText[32];
        std::snprintf(speedText, sizeof speedText, "%03d.%d", tenths / 10, tenths % 10);
        char courseText[32];
        std::snprintf(courseText, sizeof courseText, "%03d.0", heading);
        ASSERT_EQ(rmc[7], speedText) << "tick " << tick;
        ASSERT_EQ(rmc[8], courseText) << "tick " << tick;

        double posLatitude = 0.0, posLongitude = 0.0;
        const std::string pos = ReadPosFile();
        ASSERT_EQ(std::sscanf(pos.c_str(), "%lf, %lf", &posLatitude, &posLongitude), 2) << pos;
        ASSERT_NEAR(posLatitude, latitude, 6e-7) << "tick " << tick;
        ASSERT_NEAR(posLongitude, longitude, 6e-7) << "tick " << tick;
        ASSERT_EQ(pos.substr(pos.size() - 2), "\r\n");

        fastest = std::max(fastest, speed);
        headings.insert(heading);
        expected = point;
    }
    EXPECT_EQ(next, drive.size());
    EXPECT_GT(fastest, 100);  // the steering took effect
    EXPECT_GT(headings.size(), 3u);
    EXPECT_EQ(m_dlg->m_speed, 0);  // braked to a stop at the end
    EXPECT_FALSE(m_host.IsTimerRunning(TIMER_KEY_REPEAT));
    // Kilometres from the start point, and the edits show where the vehicle is.
    CGis start;
    start.SetPosition(43.068625, 141.350801);
    EXPECT_GT(start.DistanceTo(expected), 5000.0);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.6f", expected.m_latitude);
    EXPECT_EQ(m_host.GetText(IDC_LAT), shown);
}

TEST_F(PseudoDrive, StartingAgainWhereTheLastRunStoppedContinuesTheTrip) {
    Start();
    SetSpeed(60);
    m_host.Advance(5000);
    m_dlg->OnCommand(IDC_STOP);
    m_host.DispatchPending();
    CTripParam& trip = CTripParam::GetInstance();
    const double travelled = trip.m_totalDistance;
    EXPECT_GT(travelled, 0.0);

    Start();  // from the point the edits show now
    EXPECT_EQ(trip.m_totalDistance, travelled);
    m_dlg->OnCommand(IDC_STOP);
    m_host.DispatchPending();

    m_host.SetText(IDC_LAT, "43.1");
    Start();
    EXPECT_EQ(trip.m_totalDistance, 0.0);
}
