/*
 * Exercises CGis: degree lengths, distance, bearing, elapsed time, speed, fixes and steps along an
 * azimuth, against the degree tables or figures worked by hand. The fixture replaces the zone bias
 * and, where a test needs it, the clock, both of which are shared state outside the points. A
 * point takes its bias when it is constructed, so the source has to be set before the point is
 * made. The stepping tests give the new point a time and let StepFrom fill in the position from
 * the point before.
 */
#include "geo/Gis.h"

#include <gtest/gtest.h>
#include <cmath>

#include "platform/Clock.h"

namespace {

// Every point here is made in a zone nine hours ahead of UTC (bias -540 minutes).
class GisTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetStandardBiasSource([] { return -540; });
    }
    // The sources stay set after a test ends, so both are cleared here; otherwise one test's fixed
    // clock would reach the next.
    void TearDown() override {
        SetStandardBiasSource(nullptr);
        SetLocalTimeSource(nullptr);
    }

    static CGis At(double latitude, double longitude) {
        CGis point;
        point.SetPosition(latitude, longitude);
        return point;
    }
    // SetFix leaves the milliseconds alone, so they are set separately here.
    static CGis AtTime(double latitude, double longitude, const COleDateTime& utc,
                       int milliseconds = 0) {
        CGis point;
        point.SetFix(latitude, longitude, utc);
        point.m_milliseconds = milliseconds;
        return point;
    }
};

TEST_F(GisTest, ConstructionIsZeroWithTheZoneBias) {
    CGis point;
    EXPECT_EQ(point.m_valid, 0);
    EXPECT_EQ(point.m_latitude, 0.0);
    EXPECT_EQ(point.m_longitude, 0.0);
    EXPECT_EQ(point.m_milliseconds, 0);
    EXPECT_EQ(point.m_utcTime, COleDateTime());
    EXPECT_EQ(point.m_localTime, COleDateTime());
    // The bias is UTC minus local time, so a zone nine hours ahead has -32400 s, and local time is
    // UTC minus the bias.
    EXPECT_DOUBLE_EQ(point.m_zoneBias.GetTotalSeconds(), -9 * 3600.0);

    struct Case {
        int biasMinutes;
        double seconds;
    } cases[] = {{0, 0.0},
                 {300, 5 * 3600.0},
                 {-330, -(5 * 3600.0 + 1800.0)},
                 {-765, -(12 * 3600.0 + 45 * 60.0)},
                 {210, 3 * 3600.0 + 30 * 60.0}};
    // Zones off the full hour on both sides of UTC show that the minutes keep the sign of the
    // hours: -765 minutes is -45900 s, that is -(12 h 45 min).
    for (const Case& c : cases) {
        int bias = c.biasMinutes;
        SetStandardBiasSource([bias] { return bias; });
        EXPECT_NEAR(CGis().m_zoneBias.GetTotalSeconds(), c.seconds, 1e-6) << bias;
    }
}

// The sign is dropped and the fraction cut off, so -43.9 reads row 43 and 90.9 still reads row 90.
// From 91 on there is no row and a fixed length is expected instead, also for 1e300, which would
// not fit an integer index.
TEST_F(GisTest, DegreeOfLatitudeComesFromTheTableWithoutInterpolation) {
    struct Case {
        double latitude;
        double metres;
    } cases[] = {
        {43.9, LATITUDE_DEGREE_TABLE[43]},
        {43.0, LATITUDE_DEGREE_TABLE[43]},
        {-0.5, 110575.065},
        {-43.9, LATITUDE_DEGREE_TABLE[43]},
        {90.0, 111693.865},
        {90.9, 111693.865},
        {91.0, 110926.2},
        {-95.0, 110926.2},
        {1e300, 110926.2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CGis::MetresPerDegreeOfLatitude(c.latitude), c.metres) << c.latitude;
    }
}

// Unlike the latitude table, this one is interpolated: 89.5 lies midway between rows 89 and 90 and
// gives (1949.302 + 0.1) / 2 = 974.701 m. The sign of the latitude makes no difference.
TEST_F(GisTest, DegreeOfLongitudeInterpolatesBetweenRows) {
    struct Case {
        double latitude;
        double metres;
        double tolerance;
    } cases[] = {
        {0.0, 111319.491, 1e-9},
        {35.5, 90725.540, 1e-9},
        {-35.5, 90725.540, 1e-9},
        {35.0, 91287.788, 1e-9},
        {89.5, (1949.302 + 0.1) / 2, 1e-9},
        {89.0, 1949.302, 1e-9},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(CGis::MetresPerDegreeOfLongitude(c.latitude), c.metres, c.tolerance)
            << c.latitude;
    }
    // At the poles the sphere formula gives practically nothing.
    EXPECT_NEAR(CGis::MetresPerDegreeOfLongitude(90.0), 0.0, 1e-6);
    EXPECT_NEAR(CGis::MetresPerDegreeOfLongitude(-90.0), 0.0, 1e-6);
    // NaN must come out as NaN; it has no integer value that could serve as a row index.
    EXPECT_TRUE(std::isnan(CGis::MetresPerDegreeOfLongitude(NAN)));
}

TEST_F(GisTest, DistanceAlongAMeridianUsesTheDegreeAtTheStart) {
    EXPECT_NEAR(At(43.06, 141.0).DistanceTo(At(43.061, 141.0)), 111.102486, 1e-6);
    EXPECT_NEAR(At(-43.06, 141.0).DistanceTo(At(-43.061, 141.0)), 111.102486, 1e-6);
    EXPECT_EQ(At(35.0, 139.0).DistanceTo(At(35.0, 139.0)), 0.0);
    // Pythagoras of the two legs, both measured at the start's latitude.
    double north = LATITUDE_DEGREE_TABLE[35] * 0.003;
    // The north leg uses row 35 as it stands, while the east leg is interpolated for 35.5:
    // 90725.540 * 0.004 = 362.902 m.
    double east = CGis::MetresPerDegreeOfLongitude(35.5) * 0.004;
    EXPECT_NEAR(At(35.5, 139.0).DistanceTo(At(35.503, 139.004)), std::hypot(north, east), 1e-9);
}

// The plain difference from 179.9 to -179.9 is -359.8 degrees. Brought to the short way round it
// is 0.2 degrees east, and 0.2 * 111319.491 = 22263.898 m.
TEST_F(GisTest, AcrossTheAntimeridianTheShortWayRound) {
    CGis west = At(0.0, 179.9);
    CGis east = At(0.0, -179.9);
    EXPECT_NEAR(west.DistanceTo(east), 22263.898, 1e-3);
    EXPECT_EQ(west.BearingTo(east), 90);
    EXPECT_NEAR(east.DistanceTo(west), 22263.898, 1e-3);
    EXPECT_EQ(east.BearingTo(west), 270);
    // Exactly half way round stays half way round, in either direction.
    EXPECT_NEAR(At(0.0, -90.0).DistanceTo(At(0.0, 90.0)), 180 * 111319.491, 1e-6);
    EXPECT_NEAR(At(0.0, 90.0).DistanceTo(At(0.0, -90.0)), 180 * 111319.491, 1e-6);
}

// The angle comes from the legs in metres, not in degrees. At latitude 35, 0.01 degree is about
// 913 m east but about 1110 m north, so the diagonal bears 39 and not 45; the opposite one is 39 +
// 180 = 219. Two points at the same place give 90 by convention, so callers can't tell them from a
// point due east.
TEST_F(GisTest, BearingsClockwiseFromNorth) {
    struct Case {
        double latitude;
        double longitude;
        int bearing;
    } cases[] = {
        {35.01, 139.0, 0},   {34.99, 139.0, 180},  {35.0, 138.99, 270},
        {35.0, 139.01, 90},  {35.0, 139.0, 90},  // the same place
        {35.01, 139.01, 39}, {34.99, 138.99, 219},
    };
    CGis from = At(35.0, 139.0);
    for (const Case& c : cases) {
        EXPECT_EQ(from.BearingTo(At(c.latitude, c.longitude)), c.bearing)
            << c.latitude << "," << c.longitude;
    }
}

// A tiny angle below zero, brought into range by adding 360, can round to exactly 360.0 in a
// double, which is outside 0 to 359. The loop raises the ratio in steps of 5 percent to pass
// through the size where this rounding stops, so either neighbour, 0 or 359, is accepted.
TEST_F(GisTest, BearingAHairWestOfNorthIsNeverThreeHundredSixty) {
    CGis from = At(0.0, 0.0);
    for (double ratio = 1e-18; ratio < 1e-12; ratio *= 1.05) {
        int bearing = from.BearingTo(At(0.001, -ratio * 1e-3));
        EXPECT_TRUE(bearing == 0 || bearing == 359) << ratio << " gave " << bearing;
    }
}

// The milliseconds correct the difference in whole seconds: from 3:00:00.750 to 3:00:01.250 is 1 +
// (250 - 750) / 1000 = 0.5 s. The result is signed, negative when the other point is earlier, and
// carries on across midnight.
TEST_F(GisTest, SecondsBetweenPointsWithMilliseconds) {
    COleDateTime t0(2024, 5, 1, 3, 0, 0);
    COleDateTime t1(2024, 5, 1, 3, 0, 1);
    EXPECT_DOUBLE_EQ(AtTime(0, 0, t0).SecondsTo(AtTime(0, 0, t1)), 1.0);
    EXPECT_DOUBLE_EQ(AtTime(0, 0, t1).SecondsTo(AtTime(0, 0, t0)), -1.0);
    EXPECT_DOUBLE_EQ(AtTime(0, 0, t0, 750).SecondsTo(AtTime(0, 0, t1, 250)), 0.5);
    EXPECT_DOUBLE_EQ(AtTime(0, 0, t0, 250).SecondsTo(AtTime(0, 0, t0, 750)), 0.5);
    COleDateTime midnight(2024, 5, 2, 0, 0, 0);
    COleDateTime before(2024, 5, 1, 23, 59, 59);
    EXPECT_DOUBLE_EQ(AtTime(0, 0, before).SecondsTo(AtTime(0, 0, midnight)), 1.0);
    COleDateTime dayLater(2024, 5, 2, 3, 0, 0);
    EXPECT_DOUBLE_EQ(AtTime(0, 0, t0).SecondsTo(AtTime(0, 0, dayLater)), 86400.0);
}

TEST_F(GisTest, SpeedInKnotsWithoutDivisionByZero) {
    COleDateTime t0(2024, 5, 1, 3, 0, 0);
    COleDateTime t60(2024, 5, 1, 3, 1, 0);
    // One nautical mile in degrees of row 0, the row used at the start's latitude, so the distance
    // comes out as 1852 m; covered in 60 s that is 60 knots.
    double oneMileNorth = 1852.0 / LATITUDE_DEGREE_TABLE[0];  // degrees
    CGis start = AtTime(0.0, 10.0, t0);
    CGis end = AtTime(oneMileNorth, 10.0, t60);
    EXPECT_NEAR(start.SpeedKnotsTo(end), 60.0, 1e-9);                    // one mile a minute
    EXPECT_EQ(start.SpeedKnotsTo(AtTime(oneMileNorth, 10.0, t0)), 0.0);  // no time passed
    EXPECT_EQ(end.SpeedKnotsTo(start), 0.0);                             // earlier
    EXPECT_EQ(start.SpeedKnotsTo(start), 0.0);
}

TEST_F(GisTest, SetFixGivesLocalTimeFromTheBias) {
    CGis point;
    point.SetFix(43.068625, 141.350801, COleDateTime(2024, 12, 31, 20, 30, 15));
    EXPECT_EQ(point.m_valid, 1);
    EXPECT_EQ(point.m_milliseconds, 0);
    EXPECT_EQ(point.m_latitude, 43.068625);
    EXPECT_EQ(point.m_longitude, 141.350801);
    EXPECT_EQ(point.m_utcTime.GetYear(), 2024);
    EXPECT_EQ(point.m_utcTime.GetHour(), 20);
    // Nine hours later than UTC: into the next day and year.
    EXPECT_EQ(point.m_localTime.GetYear(), 2025);
    EXPECT_EQ(point.m_localTime.GetMonth(), 1);
    EXPECT_EQ(point.m_localTime.GetDay(), 1);
    EXPECT_EQ(point.m_localTime.GetHour(), 5);
    EXPECT_EQ(point.m_localTime.GetMinute(), 30);
    EXPECT_EQ(point.m_localTime.GetSecond(), 15);

    point.m_milliseconds = 400;  // untouched by a later fix
    point.SetFix(0, 0, COleDateTime(2024, 1, 1, 0, 0, 0));
    EXPECT_EQ(point.m_milliseconds, 400);
}

// SetNow works the other way round from SetFix: it reads local time from the clock source and gets
// UTC by adding the bias, so 08:15:42 on 1 March becomes 23:15:42 the day before.
TEST_F(GisTest, SetNowStampsLocalTimeAndMilliseconds) {
    LocalTime fixed;
    fixed.year = 2024;
    fixed.month = 3;
    fixed.day = 1;
    fixed.hour = 8;
    fixed.minute = 15;
    fixed.second = 42;
    fixed.millisecond = 123;
    SetLocalTimeSource([fixed] { return fixed; });
    CGis point = At(35.0, 139.0);
    point.SetNow();
    EXPECT_EQ(point.m_milliseconds, 123);
    EXPECT_EQ(point.m_localTime, COleDateTime(2024, 3, 1, 8, 15, 42));
    EXPECT_EQ(point.m_utcTime.GetMonth(), 2);  // UTC is nine hours earlier: 29 February
    EXPECT_EQ(point.m_utcTime.GetDay(), 29);
    EXPECT_EQ(point.m_utcTime.GetHour(), 23);
    EXPECT_EQ(point.m_latitude, 35.0);  // position untouched

    fixed.second = 60;  // a leap second still gives a valid time
    // The lambda holds a copy of the time, so the changed second has no effect until the source is
    // set again.
    SetLocalTimeSource([fixed] { return fixed; });
    point.SetNow();
    EXPECT_EQ(point.m_localTime, COleDateTime(2024, 3, 1, 8, 15, 59));
}

// Inherits the fixed zone bias and adds a common start time and a helper for making stepped
// points.
class StepTest : public GisTest {
  protected:
    // A point `seconds` after `from`, stepped from it.
    static CGis Step(const CGis& from, int seconds, int azimuth, int speed) {
        CGis to;
        // StepFrom gets the time travelled from the two UTC times, so the new point needs its time
        // before the call.
        to.m_utcTime = from.m_utcTime + COleDateTimeSpan(0, 0, 0, seconds);
        to.StepFrom(from, azimuth, speed);
        return to;
    }
    COleDateTime m_t0 = COleDateTime(2024, 5, 1, 3, 0, 0);
};

TEST_F(StepTest, StepsAlongTheAzimuth) {
    CGis from = AtTime(35.0, 139.0, m_t0);
    // 36 km/h for 100 s is 1000 m.
    CGis north = Step(from, 100, 0, 36);
    EXPECT_EQ(north.m_valid, 1);
    EXPECT_NEAR(north.m_latitude, 35.0 + 1000.0 / LATITUDE_DEGREE_TABLE[35], 1e-12);
    EXPECT_NEAR(north.m_longitude, 139.0, 1e-12);
    // DistanceTo uses the same degree lengths at the start as the step did, so measuring back
    // agrees to a micrometre.
    EXPECT_NEAR(from.DistanceTo(north), 1000.0, 1e-6);
    EXPECT_EQ(from.BearingTo(north), 0);

    CGis east = Step(from, 100, 90, 36);
    EXPECT_NEAR(east.m_longitude, 139.0 + 1000.0 / CGis::MetresPerDegreeOfLongitude(35.0), 1e-12);
    EXPECT_NEAR(from.DistanceTo(east), 1000.0, 1e-6);

    CGis southWest = Step(from, 100, 225, 36);
    EXPECT_LT(southWest.m_latitude, 35.0);
    EXPECT_LT(southWest.m_longitude, 139.0);
    EXPECT_NEAR(from.DistanceTo(southWest), 1000.0, 1e-6);
    EXPECT_NEAR(from.BearingTo(southWest), 225, 1);  // truncation may take a hair off

    // Backward in time walks backward.
    CGis back = Step(from, -100, 0, 36);
    EXPECT_NEAR(back.m_latitude, 35.0 - 1000.0 / LATITUDE_DEGREE_TABLE[35], 1e-12);
}

TEST_F(StepTest, NoSpeedOrNoTimeLeavesThePosition) {
    CGis from = AtTime(35.0, 139.0, m_t0);
    // The new point is constructed at 0, 0, so finding 35, 139 shows that the position is carried
    // over even when there is nothing to travel.
    CGis still = Step(from, 100, 45, 0);
    EXPECT_EQ(still.m_latitude, 35.0);
    EXPECT_EQ(still.m_longitude, 139.0);
    EXPECT_EQ(still.m_valid, 1);
    CGis now = Step(from, 0, 45, 100);
    EXPECT_EQ(now.m_latitude, 35.0);
    EXPECT_EQ(now.m_longitude, 139.0);
}

TEST_F(StepTest, StepsPastLatitude89StayWhereTheyWere) {
    CGis nearPole = AtTime(88.9999, 20.0, m_t0);
    CGis stopped = Step(nearPole, 10, 0, 100);
    EXPECT_EQ(stopped.m_latitude, 88.9999);
    EXPECT_EQ(stopped.m_longitude, 20.0);
    EXPECT_EQ(stopped.m_valid, 1);

    CGis southPole = AtTime(-88.9999, 20.0, m_t0);
    EXPECT_EQ(Step(southPole, 10, 180, 100).m_latitude, -88.9999);
    // Moving away from the limit is allowed, and so is landing on it.
    EXPECT_LT(Step(nearPole, 10, 180, 100).m_latitude, 88.9999);
    // Latitude 89 itself is allowed: going east along it moves the point.
    CGis onLimit = Step(AtTime(89.0, 20.0, m_t0), 10, 90, 100);
    EXPECT_EQ(onLimit.m_latitude, 89.0);
    // A degree of longitude is just 1949.302 m long here, so 277.78 m moves the point by 0.1425
    // degrees.
    EXPECT_NEAR(onLimit.m_longitude, 20.0 + (10.0 * 100 * 1000.0 / 3600.0) / 1949.302, 1e-9);
}

// Longitudes run from above -180 up to and including 180, so the antimeridian has a single value.
TEST_F(StepTest, LongitudeWrapsIntoTheHalfOpenRange) {
    // 100 km/h for 10 s east on the equator is 277.78 m, 0.0024953 degrees.
    double stepDegrees = (10.0 * 100 * 1000.0 / 3600.0) / LONGITUDE_DEGREE_TABLE[0];
    // The start lies one step short of 180.0005, so the step overshoots by 0.0005 and has to come
    // out at -180 + 0.0005.
    CGis east = Step(AtTime(0.0, 180.0005 - stepDegrees, m_t0), 10, 90, 100);
    EXPECT_NEAR(east.m_longitude, -179.9995, 1e-9);
    CGis west = Step(AtTime(0.0, -180.0005 + stepDegrees, m_t0), 10, 270, 100);
    EXPECT_NEAR(west.m_longitude, 179.9995, 1e-9);

    // Landing exactly on -180 gives 180; 180 itself stays.
    EXPECT_EQ(Step(AtTime(0.0, -180.0, m_t0), 10, 270, 0).m_longitude, 180.0);
    // Speed 0 puts the point exactly on the edge, with no rounding from a computed step.
    EXPECT_EQ(Step(AtTime(0.0, 180.0, m_t0), 10, 90, 0).m_longitude, 180.0);
}

}  // namespace
