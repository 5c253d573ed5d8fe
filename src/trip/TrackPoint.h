#pragma once

#include <string>

// One stored point of a track. A plain point has no name and its time stamp as text; a named
// point ("出発地", "休憩地", "マーク") carries the HTML of its info window as text. Neither text
// ever holds a comma or a line end: points are stored one per line, comma-separated.
struct CTrackPoint {
    double m_lat = 0.0;  // degrees, north positive
    double m_lon = 0.0;  // degrees, east positive
    std::string m_name;  // UTF-8
    std::string m_text;  // UTF-8
};
