#include "geo/Gis.h"

#include <cmath>

#include "platform/Clock.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kMetresPerNauticalMile = 1852.0;
constexpr double kSecondsPerHour = 3600.0;
constexpr double kMillisecondsPerSecond = 1000.0;
constexpr double kMetresPerKilometre = 1000.0;
constexpr double kFallbackLatitudeDegreeMetres = 110926.2;  // past the table's last row
constexpr double kFallbackSphereRadiusMetres = 6378150.0;   // longitude degree at the poles
constexpr double kStepLatitudeLimitDegrees = 89.0;          // steps stop short of the poles
constexpr int kTableLastDegree = 90;
constexpr int kLastSecondOfMinute = 59;

double Radians(double degrees) {
    return degrees * kPi / 180.0;
}

// Row of the degree tables for a latitude: whole degrees toward zero, south like north. Kept as
// a double so that no latitude, however wild, overflows an integer conversion.
double TableRow(double latitude) {
    return std::fabs(std::trunc(latitude));
}

// Longitude difference in degrees, taken the short way round the antimeridian.
double LongitudeDelta(double from, double to) {
    double delta = to - from;
    if (delta > 180.0) {
        return delta - 360.0;
    }
    if (delta < -180.0) {
        return delta + 360.0;
    }
    return delta;
}

}  // namespace

CGis::CGis() {
    int bias = GetStandardBiasMinutes();  // minutes, UTC = local + bias
    m_zoneBias = COleDateTimeSpan(0, bias / 60, bias % 60, 0);
}

void CGis::SetNow() {
    LocalTime now = GetLocalTimeNow();
    // A leap second would make the date-time invalid; it counts as the last second of its minute.
    int second = now.second > kLastSecondOfMinute ? kLastSecondOfMinute : now.second;
    m_localTime = COleDateTime(now.year, now.month, now.day, now.hour, now.minute, second);
    m_milliseconds = now.millisecond;
    m_utcTime = m_localTime + m_zoneBias;
}

void CGis::SetFix(double latitude, double longitude, const COleDateTime& utcTime) {
    m_utcTime = utcTime;
    m_localTime = utcTime - m_zoneBias;
    SetPosition(latitude, longitude);
}

void CGis::SetPosition(double latitude, double longitude) {
    m_latitude = latitude;
    m_longitude = longitude;
    m_valid = 1;
}

double CGis::MetresPerDegreeOfLatitude(double latitude) {
    double row = TableRow(latitude);
    if (row <= kTableLastDegree) {
        return LATITUDE_DEGREE_TABLE[static_cast<int>(row)];
    }
    return kFallbackLatitudeDegreeMetres;
}

double CGis::MetresPerDegreeOfLongitude(double latitude) {
    double row = TableRow(latitude);
    if (!(row < kTableLastDegree)) {
        return 2.0 * kPi * kFallbackSphereRadiusMetres * std::cos(Radians(latitude)) / 360.0;
    }
    int i = static_cast<int>(row);
    double l0 = LONGITUDE_DEGREE_TABLE[i];
    double l1 = LONGITUDE_DEGREE_TABLE[i + 1];
    return l0 - (std::fabs(latitude) - row) * (l0 - l1);
}

double CGis::DistanceTo(const CGis& to) const {
    double north = MetresPerDegreeOfLatitude(m_latitude) * (to.m_latitude - m_latitude);
    double east =
        MetresPerDegreeOfLongitude(m_latitude) * LongitudeDelta(m_longitude, to.m_longitude);
    return std::sqrt(north * north + east * east);
}

int CGis::BearingTo(const CGis& to) const {
    double north = MetresPerDegreeOfLatitude(m_latitude) * (to.m_latitude - m_latitude);
    double east =
        MetresPerDegreeOfLongitude(m_latitude) * LongitudeDelta(m_longitude, to.m_longitude);
    double bearing = 90.0 - std::atan2(north, east) * 180.0 / kPi;
    if (bearing < 0.0) {
        bearing += 360.0;
    }
    // A bearing a hair west of north sums to exactly 360 above; it is north.
    if (bearing >= 360.0) {
        bearing -= 360.0;
    }
    if (!(bearing >= 0.0 && bearing < 360.0)) {
        return 0;  // positions that are no numbers have no direction
    }
    return static_cast<int>(bearing);
}

double CGis::SecondsTo(const CGis& to) const {
    double seconds = static_cast<double>(WholeSeconds(to.m_utcTime - m_utcTime));
    return seconds + to.m_milliseconds / kMillisecondsPerSecond -
           m_milliseconds / kMillisecondsPerSecond;
}

double CGis::SpeedKnotsTo(const CGis& to) const {
    double seconds = SecondsTo(to);
    if (seconds > 0.0) {
        return DistanceTo(to) / kMetresPerNauticalMile / seconds * kSecondsPerHour;
    }
    return 0.0;
}

void CGis::StepFrom(const CGis& from, int azimuth, int speed) {
    double seconds = from.SecondsTo(*this);
    double metres = seconds * speed * kMetresPerKilometre / kSecondsPerHour;
    double angle = Radians(azimuth);
    double north = metres * std::cos(angle);
    double east = metres * std::sin(angle);

    double latitude = from.m_latitude + north / MetresPerDegreeOfLatitude(from.m_latitude);
    if (latitude > kStepLatitudeLimitDegrees || latitude < -kStepLatitudeLimitDegrees) {
        // Near the poles the flat model breaks down: the point stays where it was, which the
        // simulated receiver takes as the sign to stop.
        SetPosition(from.m_latitude, from.m_longitude);
        return;
    }
    // The degree of longitude is taken at the old latitude.
    double longitude = from.m_longitude + east / MetresPerDegreeOfLongitude(from.m_latitude);
    if (longitude > 180.0) {
        longitude -= 360.0;
    } else if (longitude <= -180.0) {
        longitude += 360.0;
    }
    SetPosition(latitude, longitude);
}
