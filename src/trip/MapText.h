#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/OleDateTime.h"

// Text building for the track map: formatting that does not depend on the C locale, and the
// info-window texts of the markers. Every text is UTF-8.

/// The six parts of a date-time; each is -1 when the value is not a valid date-time.
struct DateTimeParts {
    int year, month, day, hour, minute, second;
};
DateTimeParts SplitDateTime(const COleDateTime& time);

/// printf into a string, for int and string arguments only (numbers with a fraction go through
/// FormatFixed, so the decimal point never follows the user's locale).
[[gnu::format(printf, 1, 2)]] std::string FormatText(const char* format, ...);

/// `value` with `decimals` digits after a '.' and no exponent, as "%.*f" gives in the C locale.
std::string FormatFixed(double value, int decimals);
/// FormatFixed appended to `out`.
void AppendFixed(std::string& out, double value, int decimals);

/// The leading number of `text` as atof reads it in the C locale (0 when there is none).
double ReadNumber(const char* text);
/// The same for a text that need not end with a NUL (it must hold none).
double ReadNumber(std::string_view text);

/// Whole seconds from `from` to `to`, halves away from zero.
long long SecondsBetween(const COleDateTime& from, const COleDateTime& to);

/// km/h for `km` in `seconds`, truncated toward zero; 0 when no time passed. Saturates at the
/// range of int instead of overflowing.
int AverageSpeedKmh(double km, uint32_t seconds);

/// Time stamp of a plain track point: "2024/05/01　10:15:30".
std::string PointStamp(const COleDateTime& time);
/// Info window of the departure point.
std::string DepartureText(const COleDateTime& time);
/// Headings of the info windows (the figures table follows each).
std::string RestHeading(const COleDateTime& stopStart, const COleDateTime& stopEnd);
std::string MarkHeading(const COleDateTime& stopStart);
std::string MarkHeadingWithStop(const COleDateTime& markTime, const COleDateTime& stopStart,
                                const COleDateTime& stopEnd);
std::string ArrivalHeading(const COleDateTime& pageTime);

/// The figures of one column of a marker's table.
struct SectionFigures {
    double km;         // distance
    uint32_t seconds;  // time
    uint32_t maxKmh;   // top speed
};
/// The table "since the departure" alone.
std::string OneColumnTable(const SectionFigures& leg);
/// The table "since the previous marker" and "since the departure".
std::string TwoColumnTable(const SectionFigures& section, const SectionFigures& leg);
