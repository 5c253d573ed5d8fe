#pragma once

#include <string>

// The position file "~pos.txt": one line with the latitude, the longitude and, when wanted, the
// heading, ended by CR LF. The live position page and the set-current-position button poll it,
// so it is replaced as a whole (a new file renamed over the old one): a reader sees the old line
// or the new one, never an empty or half-written file.

/// `value` printed as "%f" prints it (an optional minus, digits, a point and six decimals),
/// always with a point whatever the C locale says.
std::string FormatDegrees(double value);

/// The file's line: "lat, lon, heading\r\n" with the heading, "lat, lon\r\n" without.
/// Latitude and longitude in degrees (north and east positive); heading in whole degrees 0..359
/// or -1 for none.
std::string FormatPositionLine(double latitude, double longitude, int heading, bool withHeading);

/// Replaces the file at `path` by one holding `line`. False when it cannot be written; the old
/// file then stays as it was.
bool WritePositionFile(const std::string& path, const std::string& line);
