#pragma once

#include "platform/OleDateTime.h"

// One point of a track: a moment (UTC and local time to the second, plus milliseconds) and a
// WGS 84 position in degrees (north and east positive). Distances come from a local flat
// approximation built on tables of the length of one degree of latitude and of longitude.

class CGis {
  public:
    /// All zero, not valid; reads the system's standard zone bias.
    CGis();
    virtual ~CGis() = default;
    CGis(const CGis&) = default;
    CGis& operator=(const CGis&) = default;

    /// Stamps the point with the local clock: local time, milliseconds, UTC = local + bias.
    void SetNow();
    /// UTC date-time and position (degrees); local time = UTC - bias. Milliseconds untouched.
    void SetFix(double latitude, double longitude, const COleDateTime& utcTime);
    /// Position in degrees; no range check. Makes the point valid.
    void SetPosition(double latitude, double longitude);

    /// Metres in one degree of latitude at this latitude (degrees); table value, no interpolation.
    static double MetresPerDegreeOfLatitude(double latitude);
    /// Metres in one degree of longitude at this latitude (degrees), interpolated between rows.
    static double MetresPerDegreeOfLongitude(double latitude);

    /// Metres from this point to `to`.
    double DistanceTo(const CGis& to) const;
    /// Whole degrees 0..359 clockwise from north of the direction to `to`.
    int BearingTo(const CGis& to) const;
    /// Seconds from this point's time to `to`'s (negative when earlier), milliseconds included.
    double SecondsTo(const CGis& to) const;
    /// Knots of a movement from this point to `to`; 0 when no time passed.
    double SpeedKnotsTo(const CGis& to) const;
    /// Sets this point's position to where `from` gets along `azimuth` (degrees, clockwise from
    /// north) at `speed` (km/h) in the time from `from`'s time to this point's time. A step past
    /// latitude +/-89 degrees leaves `from`'s position.
    void StepFrom(const CGis& from, int azimuth, int speed);

    int m_valid = 0;
    COleDateTime m_utcTime;
    COleDateTime m_localTime;
    int m_milliseconds = 0;       // 0..999
    COleDateTimeSpan m_zoneBias;  // UTC = local time + bias
    double m_latitude = 0.0;      // degrees, north positive
    double m_longitude = 0.0;     // degrees, east positive
};

/// Length in metres of one degree of longitude along the parallels 0..90 degrees.
extern const double LONGITUDE_DEGREE_TABLE[91];
/// Length in metres of one degree of latitude at latitudes 0..90 degrees.
extern const double LATITUDE_DEGREE_TABLE[91];
