/*
 * Runs the dialog's simulated receiver on the headless host, whose clock moves only when a test
 * advances it, so tick and repeat counts are exact. A run begins with Start() or StartPseudoRun();
 * steering then changes the dialog's speed and heading, and the next 1000 ms tick turns them into
 * a new m_pseudoPos and a set of sentences. Speed is held twice, in the dialog and in the
 * CTripParam singleton, so tests set it through SetSpeed() to keep both alike. Forwarded text is
 * read from the other end of a serial pair, which has to be set up before the run starts.
 */
#include <cmath>
#include <string>

#include "PseudoFixture.h"

using PseudoGps = PseudoGpsFixture;

// StartPseudoRun() is called once per row with no stop in between, so each call must reset
// heading, speed and turn state left by the row before.
TEST_F(PseudoGps, StartTakesTheTypedPointOrItsFallbacks) {
    struct Case {
        const char* lat;
        const char* lng;
        const char* angle;
        const char* shownLat;
        const char* shownLng;
        const char* shownAngle;
    };
    // Latitude and longitude fall back separately: 95 gives the default 43.068625, while "abc"
    // reads as 0, which is a valid longitude and is kept. The latitude limit is tighter than 90,
    // since -89 is accepted and 89.5 is not. Angles run from 0 to 359, so both 360 and -1 become
    // 0.
    const Case cases[] = {
        {"95", "abc", "45", "43.068625", "0.000000", "45"},  // out of range, not a number
        {"-89", "180", "360", "-89.000000", "180.000000", "0"},
        {"89.5", "-180.5", "-1", "43.068625", "141.350801", "0"},
        {"nan", "inf", "359", "43.068625", "141.350801", "359"},
        {" +35.5", "1e999", "10", "35.500000", "141.350801", "10"},   // blank and sign; too large
        {"1e-999", "-Infinity", "0", "0.000000", "141.350801", "0"},  // too small reads as 0
        {"35.681236", "139.767125", "90", "35.681236", "139.767125", "90"},
    };
    for (const Case& c : cases) {
        m_host.SetText(IDC_LAT, c.lat);
        m_host.SetText(IDC_LNG, c.lng);
        m_host.SetText(IDC_ANGLE, c.angle);
        // A speed other than zero, so that the zeros checked below can only come from the start.
        SetSpeed(50);
        m_dlg->StartPseudoRun();
        EXPECT_EQ(m_host.GetText(IDC_LAT), c.shownLat) << c.lat;
        EXPECT_EQ(m_host.GetText(IDC_LNG), c.shownLng) << c.lng;
        EXPECT_EQ(m_host.GetText(IDC_ANGLE), c.shownAngle) << c.angle;
        EXPECT_EQ(m_dlg->m_heading, std::atoi(c.shownAngle));
        EXPECT_EQ(CTripParam::GetInstance().m_heading, m_dlg->m_heading);
        // Exact comparison works because the accepted inputs and fallbacks have no more than the
        // six decimals the edits show.
        EXPECT_DOUBLE_EQ(m_dlg->m_pseudoPos.m_latitude, std::atof(c.shownLat));
        EXPECT_DOUBLE_EQ(m_dlg->m_pseudoPos.m_longitude, std::atof(c.shownLng));
        EXPECT_EQ(m_dlg->m_speed, 0);
        EXPECT_EQ(CTripParam::GetInstance().m_speed, 0);
        EXPECT_EQ(m_dlg->m_turnStartSpeed, -1);
        EXPECT_TRUE(m_host.IsTimerRunning(TIMER_PSEUDO));
        EXPECT_EQ(m_host.TimerPeriod(TIMER_PSEUDO), 1000u);
    }
}

TEST_F(PseudoGps, FirstTickAtSpeedZeroWritesTheStartPointInFourForwardedSentences) {
    m_host.SetText(IDC_ANGLE, "45");
    ForwardAllToPair();
    REQUIRE_SERIAL_PAIR(*m_pair);
    Start();
    // The first sentences carry 00:00:01, not 00:00:00: starting forwards nothing by itself, and
    // the first set comes with the first tick.
    m_host.Advance(1000);
    // Local 09:00:01 in a zone nine hours ahead is 00:00:01 UTC.
    const std::vector<std::string> lines = ForwardedLines(4);
    ASSERT_EQ(lines.size(), 4u);
    // Minutes are cut, not rounded: 0.068625 degrees is 4.1175 minutes, but the nearest double
    // lies slightly off and comes out as 4.117499. The whole line is compared, so even the case of
    // the checksum digits matters here and in the RMC below.
    EXPECT_EQ(lines[0], "$GPGGA,000001.00,4304.117499,N,14121.048059,E,1,03,1.0,,M,,M,,*58\r\n");
    EXPECT_EQ(lines[1], "$GPGSA,A,3,01,02,03,,,,,,,,,,,,*1C\r\n");
    EXPECT_EQ(lines[2], "$GPGSV,1,1,03,01,45,060,50,02,45,180,50,03,45,300,50,,,,*42\r\n");
    EXPECT_EQ(lines[3],
              "$GPRMC,000001.00,A,4304.117499,N,14121.048059,E,000.0,045.0,010524,,,A*5b\r\n");
    EXPECT_TRUE(NothingMoreForwarded());
    EXPECT_EQ(m_dlg->m_forwardFailed, 0);
    EXPECT_EQ(m_dlg->m_speed, 0);  // not stopped "at the limit": it was not moving
    EXPECT_EQ(m_host.GetText(IDC_LAT), "43.068625");
    EXPECT_EQ(m_host.GetText(IDC_ANGLE), "45");
}

TEST_F(PseudoGps, ThirtySixKmhNorthForOneSecondMovesTenMetres) {
    ForwardAllToPair();
    REQUIRE_SERIAL_PAIR(*m_pair);
    Start();
    SetSpeed(36);
    m_host.Advance(1000);
    // 36 km/h is 10 m/s, so a one-second tick covers 10 m, converted to degrees with the scale at
    // the starting latitude.
    const double expected = 43.068625 + 10.0 / CGis::MetresPerDegreeOfLatitude(43.068625);
    EXPECT_DOUBLE_EQ(m_dlg->m_pseudoPos.m_latitude, expected);
    EXPECT_DOUBLE_EQ(m_dlg->m_pseudoPos.m_longitude, 141.350801);
    EXPECT_DOUBLE_EQ(m_dlg->m_lastPseudoLat, expected);
    const std::vector<std::string> lines = ForwardedLines(4);
    ASSERT_EQ(lines.size(), 4u);
    const std::vector<std::string> rmc = Fields(lines[3]);
    ASSERT_GE(rmc.size(), 10u);
    EXPECT_EQ(rmc[7], "019.4");  // 19.438 knots, from the step's geometry
    EXPECT_EQ(rmc[8], "000.0");
    // Cutting after six decimals of a minute loses up to 1e-6 / 60, about 1.7e-8 degrees, hence
    // the tolerance of 2e-8.
    EXPECT_NEAR(Degrees(rmc[3], rmc[4]), expected, 2e-8);
    EXPECT_EQ(m_dlg->m_speed, 36);
}

TEST_F(PseudoGps, TheVehicleStopsAtEightyNineDegreesAndCanBeSteeredAway) {
    m_host.SetText(IDC_LAT, "88.9999");
    Start();
    SetSpeed(100);  // 27.8 m in a second would pass 89 degrees
    m_host.Advance(1000);
    // 0.0001 degrees is only about 11 m, so the step would cross the limit. It is dropped whole,
    // not shortened to end at 89, and both copies of the speed go to zero.
    EXPECT_DOUBLE_EQ(m_dlg->m_pseudoPos.m_latitude, 88.9999);
    EXPECT_EQ(m_dlg->m_speed, 0);
    EXPECT_EQ(CTripParam::GetInstance().m_speed, 0);
    m_host.Advance(1000);
    EXPECT_DOUBLE_EQ(m_dlg->m_pseudoPos.m_latitude, 88.9999);

    // Heading south leads away from the limit, so the same speed is now accepted and kept.
    m_dlg->m_heading = 180;
    SetSpeed(100);
    m_host.Advance(1000);
    EXPECT_LT(m_dlg->m_pseudoPos.m_latitude, 88.9999);
    EXPECT_EQ(m_dlg->m_speed, 100);
}

TEST_F(PseudoGps, ForwardingThatCannotOpenStillFeedsThePipeline) {
    ForwardAllToPair();
    REQUIRE_SERIAL_PAIR(*m_pair);
    // Replaces the pair's device set by ForwardAllToPair(), so the open fails while the pair stays
    // available to show that no bytes arrive.
    m_host.SetText(IDC_FORWARD_PORT, "0");  // names no port
    m_dlg->StartPseudoRun();
    m_host.Advance(1000);
    EXPECT_EQ(m_dlg->m_forwardFailed, 1);
    EXPECT_FALSE(m_dlg->m_forwardPort->IsOpen());
    EXPECT_TRUE(NothingMoreForwarded());
}

TEST_F(PseudoGps, GgaRmcForwardingLeavesTheForwardingToThePipeline) {
    ForwardAllToPair();
    REQUIRE_SERIAL_PAIR(*m_pair);
    m_host.SetChecked(IDC_FORWARD_ALL, false);
    m_host.SetChecked(IDC_FORWARD_GGA_RMC, true);
    Start();
    m_dlg->m_forwardPort->Close();  // so only a writer that opens it can forward
    // Called directly instead of through a tick, so the port closed above is still closed when the
    // sentences are made.
    m_dlg->SynthesizeSentences(m_dlg->m_pseudoPos);
    EXPECT_EQ(m_dlg->m_forwardFailed, 0);
    // No GSA or GSV: only the pipeline's GGA and RMC pair can arrive, never the fixed ones.
    for (const std::string& line : ForwardedLines(2))
        EXPECT_TRUE(line.rfind("$GPGGA", 0) == 0 || line.rfind("$GPRMC", 0) == 0) << line;
}

TEST_F(PseudoGps, RefreshRepaintsOnlyWhatChanged) {
    Start();
    CTripParam& trip = CTripParam::GetInstance();
    // The painted values are matched to the live ones by hand, so the first refresh has nothing to
    // redraw and the counts taken below are a true baseline.
    m_dlg->m_paintedHeading = m_dlg->m_heading;
    m_dlg->m_paintedSpeed = m_dlg->m_speed;
    m_dlg->m_paintedDistance = trip.m_distanceKm + 0.01;  // same tenth of a km
    m_dlg->m_turnWedgeShown = 0;
    const size_t before = m_host.m_mainInvalidations.size();
    const int infoBefore = m_host.m_infoInvalidations;
    m_dlg->RefreshPseudoDisplay();
    EXPECT_EQ(m_host.m_mainInvalidations.size(), before);
    EXPECT_EQ(m_host.m_infoInvalidations, infoBefore);

    // One changed value costs one repaint of the panel rectangle and one of the info display, and
    // the angle edit follows.
    m_dlg->m_heading = 2;
    m_dlg->RefreshPseudoDisplay();
    ASSERT_EQ(m_host.m_mainInvalidations.size(), before + 1);
    EXPECT_EQ(m_host.m_mainInvalidations.back(), m_dlg->m_panelRect);
    EXPECT_EQ(m_host.m_infoInvalidations, infoBefore + 1);
    EXPECT_EQ(m_host.GetText(IDC_ANGLE), "2");
}

// ---- steering --------------------------------------------------------------------------------

TEST_F(PseudoGps, HoldingEightActsAtOnceThenFromTheSixthRepeatTick) {
    Start();
    EXPECT_TRUE(m_dlg->OnKeyDown(8));
    EXPECT_EQ(m_dlg->m_speed, 1);
    EXPECT_TRUE(m_host.IsPressed(IDC_ACCEL));
    EXPECT_EQ(m_host.TimerPeriod(TIMER_KEY_REPEAT), 30u);
    m_host.Advance(150);  // five ticks of delay
    EXPECT_EQ(m_dlg->m_speed, 1);
    m_host.Advance(30);  // 180 ms
    EXPECT_EQ(m_dlg->m_speed, 2);
    // Ten ticks of 30 ms add 1 km/h each, from 2 to 12.
    m_host.Advance(300);
    EXPECT_EQ(m_dlg->m_speed, 12);
    EXPECT_EQ(CTripParam::GetInstance().m_speed, 12);
    m_dlg->OnKeyUp();
    EXPECT_FALSE(m_host.IsPressed(IDC_ACCEL));
    EXPECT_FALSE(m_host.IsTimerRunning(TIMER_KEY_REPEAT));
    EXPECT_EQ(m_dlg->m_keyRepeatTimer, 0u);
    m_host.Advance(300);
    EXPECT_EQ(m_dlg->m_speed, 12);

    // One step below the top speed: the first call reaches 1200 and the second must not pass it.
    SetSpeed(1199);
    m_dlg->Accelerate();
    m_dlg->Accelerate();
    EXPECT_EQ(m_dlg->m_speed, 1200);
}

TEST_F(PseudoGps, HoldingFiveFromTenSlowsToZeroAndStaysThere) {
    Start();
    SetSpeed(10);
    EXPECT_TRUE(m_dlg->OnKeyDown(5));
    EXPECT_EQ(m_dlg->m_speed, 7);
    EXPECT_EQ(m_host.TimerPeriod(TIMER_KEY_REPEAT), 30u);
    // Each step takes off 3 km/h, and the step from 1 stops at 0 instead of going to -2.
    const int expected[] = {4, 1, 0, 0};
    // Uses up the five delay ticks, so each 30 ms in the loop is one braking step.
    m_host.Advance(150);
    for (int speed : expected) {
        m_host.Advance(30);
        EXPECT_EQ(m_dlg->m_speed, speed);
    }
    EXPECT_FALSE(m_dlg->OnKeyUp());  // no turn to end: the key goes on to the window
}

TEST_F(PseudoGps, HoldingFourAtHundredTurnsSlowsDownAndGivesTheSpeedBackOnRelease) {
    m_host.SetText(IDC_ANGLE, "2");
    Start();
    SetSpeed(100);
    EXPECT_TRUE(m_dlg->OnKeyDown(4));
    EXPECT_EQ(m_dlg->m_heading, 0);
    EXPECT_EQ(m_dlg->m_speed, 80);
    EXPECT_TRUE(m_host.IsPressed(IDC_LEFT));
    EXPECT_EQ(m_host.TimerPeriod(TIMER_KEY_REPEAT), 80u);
    m_host.Advance(400);  // five ticks of delay
    EXPECT_EQ(m_dlg->m_heading, 0);
    // Each slowing step keeps four fifths of the speed and drops the fraction: 80, 64, 51 (from
    // 51.2), 40 (from 40.8), 32. The last tick still turns but leaves the speed at 32. Headings go
    // down by 2 and wrap from 0 to 358.
    const int speeds[] = {64, 51, 40, 32, 32};
    const int headings[] = {358, 356, 354, 352, 350};
    for (int i = 0; i < 5; ++i) {
        m_host.Advance(80);
        EXPECT_EQ(m_dlg->m_speed, speeds[i]);
        EXPECT_EQ(m_dlg->m_heading, headings[i]);
    }
    EXPECT_EQ(CTripParam::GetInstance().m_heading, 350);
    // True because the turn had slowed the vehicle: the release puts back the speed from before
    // the first step and consumes the key.
    EXPECT_TRUE(m_dlg->OnKeyUp());
    EXPECT_EQ(m_dlg->m_speed, 100);
    EXPECT_EQ(CTripParam::GetInstance().m_speed, 100);
    EXPECT_EQ(m_dlg->m_turnStartSpeed, -1);
    EXPECT_FALSE(m_host.IsPressed(IDC_LEFT));

    // Turning right at 25 km/h: one step down to the floor of 20, then it holds.
    SetSpeed(25);
    m_dlg->TurnRight();
    EXPECT_EQ(m_dlg->m_speed, 20);
    EXPECT_EQ(m_dlg->m_heading, 352);
    m_dlg->TurnRight();
    EXPECT_EQ(m_dlg->m_speed, 20);
    // 358 + 2 must wrap to 0, as 360 is not a valid heading.
    m_dlg->m_heading = 358;
    m_dlg->TurnRight();
    EXPECT_EQ(m_dlg->m_heading, 0);
    // No key was pressed for these turns; the speed remembered by TurnRight() is enough for the
    // release to restore 25.
    EXPECT_TRUE(m_dlg->OnKeyUp());
    EXPECT_EQ(m_dlg->m_speed, 25);
}

TEST_F(PseudoGps, TappingFourAtFifteenTurnsWithoutChangingTheSpeed) {
    m_host.SetText(IDC_ANGLE, "90");
    Start();
    SetSpeed(15);
    EXPECT_TRUE(m_dlg->OnKeyDown(4));
    // 15 is already under the floor of 20, so the turn stored no speed to give back and the
    // release is not consumed.
    EXPECT_FALSE(m_dlg->OnKeyUp());
    EXPECT_EQ(m_dlg->m_heading, 88);
    EXPECT_EQ(m_dlg->m_speed, 15);
    EXPECT_EQ(m_dlg->m_turnStartSpeed, -1);
}

TEST_F(PseudoGps, ASecondKeySwitchesTheRepeatedActionWithoutAnExtraStep) {
    Start();
    EXPECT_TRUE(m_dlg->OnKeyDown(8));
    EXPECT_EQ(m_dlg->m_speed, 1);
    EXPECT_TRUE(m_dlg->OnKeyDown(6));
    EXPECT_EQ(m_dlg->m_heading, 0);  // no first step for the second key
    EXPECT_EQ(m_dlg->m_speed, 1);
    EXPECT_EQ(m_dlg->m_repeatKey, 6);
    // Six ticks of 30 ms give one turn step; at the turn's own 80 ms pace, 180 ms would still be
    // within the delay. The speed stays at 1 because a turn does not slow a vehicle below 20.
    m_host.Advance(180);  // the repeat goes on at the first key's pace
    EXPECT_EQ(m_dlg->m_heading, 2);
    EXPECT_EQ(m_dlg->m_speed, 1);
    m_dlg->OnKeyUp();  // releasing either key ends the repeat
    m_host.Advance(300);
    EXPECT_EQ(m_dlg->m_heading, 2);
    EXPECT_FALSE(m_host.IsTimerRunning(TIMER_KEY_REPEAT));
}

TEST_F(PseudoGps, KeysGoOnToTheWindowOnOtherPagesWhileStoppedOrForOtherKeys) {
    EXPECT_FALSE(m_dlg->OnKeyDown(8));  // stopped
    EXPECT_FALSE(m_dlg->OnKeyUp());
    Start();
    for (int tab : {0, 2}) {
        m_host.SetCurSel(IDC_SOURCE_TAB, tab);
        EXPECT_FALSE(m_dlg->OnKeyDown(8));
        // Pretends a turn is pending, so the false below comes from the page and not from having
        // no speed to restore. It is cleared again before the next page.
        m_dlg->m_turnStartSpeed = 30;
        EXPECT_FALSE(m_dlg->OnKeyUp());
        m_dlg->m_turnStartSpeed = -1;
    }
    m_host.SetCurSel(IDC_SOURCE_TAB, 1);
    EXPECT_FALSE(m_dlg->OnKeyDown(7));
    EXPECT_FALSE(m_dlg->OnKeyDown(2));
    EXPECT_EQ(m_dlg->m_speed, 0);
    EXPECT_EQ(m_dlg->m_heading, 0);
    EXPECT_FALSE(m_host.IsTimerRunning(TIMER_KEY_REPEAT));
}

TEST_F(PseudoGps, SteeringButtonsPressDoubleClickAndRelease) {
    Start();
    m_dlg->m_accelButton.OnLButtonDown();
    EXPECT_EQ(m_dlg->m_speed, 1);
    EXPECT_EQ(m_host.TimerPeriod(TIMER_KEY_REPEAT), 30u);
    m_dlg->m_accelButton.OnLButtonUp();
    EXPECT_FALSE(m_host.IsTimerRunning(TIMER_KEY_REPEAT));
    // A double click is a second press: one more step, and a repeat until the release.
    m_dlg->m_accelButton.OnLButtonDblClk();
    EXPECT_EQ(m_dlg->m_speed, 2);
    m_dlg->m_accelButton.OnLButtonDown();  // while one runs, a press does nothing
    EXPECT_EQ(m_dlg->m_speed, 2);
    // Five ticks of delay and one step, as with a held key: 2 becomes 3.
    m_host.Advance(180);
    EXPECT_EQ(m_dlg->m_speed, 3);
    m_dlg->m_accelButton.OnLButtonUp();

    SetSpeed(100);
    m_dlg->m_rightButton.OnLButtonDown();
    EXPECT_EQ(m_dlg->m_heading, 2);
    EXPECT_EQ(m_dlg->m_speed, 80);
    EXPECT_EQ(m_host.TimerPeriod(TIMER_KEY_REPEAT), 80u);
    // Six ticks of 80 ms: five of delay, then one more turn of 2 degrees.
    m_host.Advance(480);
    EXPECT_EQ(m_dlg->m_heading, 4);
    m_dlg->m_rightButton.OnLButtonUp();
    EXPECT_EQ(m_dlg->m_speed, 100);
    EXPECT_EQ(m_dlg->m_turnStartSpeed, -1);

    EXPECT_EQ(m_dlg->OnSteerPress(7), 0);
    // The low 32 bits of this value are 8, so a code narrowed before the check would pass for the
    // accelerate key.
    EXPECT_EQ(m_dlg->OnSteerPress(0x100000008ull), 0);
    EXPECT_FALSE(m_host.IsTimerRunning(TIMER_KEY_REPEAT));
    // A release of a known key returns 1 even when no repeat is running.
    EXPECT_EQ(m_dlg->OnSteerRelease(5), 1);
}
