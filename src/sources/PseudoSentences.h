#pragma once

#include <string>

#include "geo/Gis.h"

// The text pieces of the sentences the simulated receiver writes: positions as NMEA degrees and
// minutes, hemispheres, the UTC date and time of a point, and the checksum field.
//
// Positions are cut, not rounded, to six decimals of a minute, so a value is never written a
// millionth of a minute further along than it is.

/// Latitude as ddmm.mmmmmm ("%02d%02d.%06d"), without its sign: 43.068625 gives "4304.117499".
std::string FormatLatitude(const CGis& point);
/// Longitude as dddmm.mmmmmm ("%03d%02d.%06d"), without its sign: 141.350801 gives
/// "14121.048059".
std::string FormatLongitude(const CGis& point);
/// "N" for latitudes of 0 and above, else "S".
std::string FormatNorthSouth(const CGis& point);
/// "E" for longitudes of 0 and above, else "W".
std::string FormatEastWest(const CGis& point);
/// The point's UTC date as ddmmyy.
std::string FormatNmeaDate(const CGis& point);
/// The point's UTC time as hhmmss.00.
std::string FormatNmeaTime(const CGis& point);
/// Appends "*hh": the XOR of every character after the leading "$", in two lowercase hexadecimal
/// digits. A text shorter than two characters is left as it is.
void AppendChecksum(std::string& sentence);
