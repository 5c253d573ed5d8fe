#pragma once

#include <string>
#include <vector>

#include "trip/TrackPoint.h"

// The track map's temp point file: one line per stored point, "lat,lon,name,text" with six
// decimals, in code page 932 with CRLF line ends. It holds the trip's history so that memory
// stays small on long trips; the page is rebuilt from it.

/// Empties the file (creating it when missing). False when it cannot be written.
bool EmptyTempPointFile(const std::string& path);

/// Appends one line per text (UTF-8, no line ends). All or nothing: when the append fails, the
/// file is cut back to its old length and false is returned.
bool AppendTempPointLines(const std::string& path, const std::vector<std::string>& lines);

/// True when the file exists, is no folder, and holds at least one byte.
bool IsNonEmptyFile(const std::string& path);

/// Reads the stored points back. A field longer than 1023 bytes is cut there; a line with fewer
/// than four fields has its missing fields empty (position 0). False when the file cannot be read.
bool ReadTempPoints(const std::string& path, std::vector<CTrackPoint>& points);

/// Writes the page (UTF-8, "\n" line ends) as code page 932 with CRLF line ends. The page is
/// replaced whole, so a browser never sees a half-written one and a failed write keeps the old.
bool WritePage(const std::string& path, const std::string& page);
