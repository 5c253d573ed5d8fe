/*
 * Builds the marker texts and tables of the map page, and converts numbers to and from text for
 * its callers. A date-time is split into six integers and a distance is turned into a string
 * first, so what reaches the printf-style formatter is integers and finished strings. The table
 * builders derive hours, minutes and average speed from the raw kilometres and seconds through
 * small helpers, so both tables round alike. Nothing is kept between calls.
 */
#include "trip/MapText.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

// The values fill the struct by position, so their order has to match its fields.
DateTimeParts SplitDateTime(const COleDateTime& time) {
    return {time.GetYear(), time.GetMonth(),  time.GetDay(),
            time.GetHour(), time.GetMinute(), time.GetSecond()};
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures. It uses up the argument list it is given, hence the copy,
    // which leaves args fresh for the second pass.
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    // An empty result or a formatting error, reported as a negative length, gives an empty string.
    if (length > 0) {
        // One byte more than the text, because vsnprintf also writes a NUL; the second resize
        // drops it again.
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(length));
    }
    va_end(args);
    return text;
}

namespace {

// The largest double has 309 integer digits; sign, point and decimals fit in the rest.
constexpr size_t FIXED_TEXT_MAX_BYTES = 400;

}  // namespace

std::string FormatFixed(double value, int decimals) {
    std::string text;
    AppendFixed(text, value, decimals);
    return text;
}

void AppendFixed(std::string& out, double value, int decimals) {
    char buffer[FIXED_TEXT_MAX_BYTES];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // to_chars writes no NUL, so the end comes from result.ptr. If the digits do not fit the
    // buffer, out stays as it was.
    if (result.ec == std::errc())
        out.append(buffer, result.ptr);
}

double ReadNumber(const char* text) {
    return text ? ReadNumber(std::string_view(text)) : 0.0;
}

double ReadNumber(std::string_view text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars accepts neither leading white space nor a plus sign, so both are stepped over
    // here. The range from tab to CR covers the control characters that count as space.
    while (begin < end && (*begin == ' ' || (*begin >= '\t' && *begin <= '\r')))
        ++begin;
    if (begin < end && *begin == '+')
        ++begin;
    double value = 0.0;
    auto result = std::from_chars(begin, end, value);
    // Trailing text is no error: "12.5km" gives 12.5.
    return result.ec == std::errc() ? value : 0.0;
}

long long SecondsBetween(const COleDateTime& from, const COleDateTime& to) {
    return WholeSeconds(to - from);
}

int AverageSpeedKmh(double km, uint32_t seconds) {
    if (seconds == 0)
        return 0;
    // For example, 50 km in 2700 s is 50 / 0.75 = 66.67, which becomes 66.
    double kmh = std::trunc(km / (static_cast<double>(seconds) / 3600.0));
    // NaN compares false with both limits below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(kmh))
        return 0;
    if (kmh >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (kmh <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(kmh);
}

std::string PointStamp(const COleDateTime& time) {
    DateTimeParts p = SplitDateTime(time);
    return FormatText("%04d/%02d/%02d　%02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                      p.second);
}

std::string DepartureText(const COleDateTime& time) {
    DateTimeParts p = SplitDateTime(time);
    return FormatText("出発時間<BR>%04d/%02d/%02d　%02d:%02d", p.year, p.month, p.day, p.hour,
                      p.minute);
}

// The date is printed for the start only; the end is a bare clock time, even when the stop runs
// past midnight.
std::string RestHeading(const COleDateTime& stopStart, const COleDateTime& stopEnd) {
    DateTimeParts s = SplitDateTime(stopStart);
    DateTimeParts e = SplitDateTime(stopEnd);
    return FormatText("休憩時間<BR>%04d/%02d/%02d　%02d:%02d～%02d:%02d<BR>", s.year, s.month,
                      s.day, s.hour, s.minute, e.hour, e.minute);
}

std::string MarkHeading(const COleDateTime& stopStart) {
    DateTimeParts s = SplitDateTime(stopStart);
    return FormatText("マーク<BR>%04d/%02d/%02d　%02d:%02d<BR>", s.year, s.month, s.day, s.hour,
                      s.minute);
}

// The mark's own time comes first, then the stop's range on a second line.
std::string MarkHeadingWithStop(const COleDateTime& markTime, const COleDateTime& stopStart,
                                const COleDateTime& stopEnd) {
    DateTimeParts m = SplitDateTime(markTime);
    DateTimeParts s = SplitDateTime(stopStart);
    DateTimeParts e = SplitDateTime(stopEnd);
    return FormatText(
        "マーク<BR>%04d/%02d/%02d　%02d:%02d<BR>%04d/%02d/%02d　%02d:%02d～%02d:%02d<BR>", m.year,
        m.month, m.day, m.hour, m.minute, s.year, s.month, s.day, s.hour, s.minute, e.hour,
        e.minute);
}

std::string ArrivalHeading(const COleDateTime& pageTime) {
    DateTimeParts t = SplitDateTime(pageTime);
    return FormatText("到着時間<BR>%04d/%02d/%02d　%02d:%02d<BR>", t.year, t.month, t.day, t.hour,
                      t.minute);
}

namespace {

// Hours are not wrapped into days: 90000 s gives 25.
int Hours(uint32_t seconds) {
    return static_cast<int>(seconds / 3600);
}
// Leftover seconds are dropped: 3725 s leaves 125 after the hour, so 2, shown as 1:02.
int Minutes(uint32_t seconds) {
    return static_cast<int>(seconds % 3600 / 60);
}
int Average(const SectionFigures& f) {
    return AverageSpeedKmh(f.km, f.seconds);
}

}  // namespace

std::string OneColumnTable(const SectionFigures& leg) {
    // The string from FormatFixed lives until the whole call ends, so its c_str() stays valid
    // while it is formatted.
    return FormatText(
        "<TABLE BORDER=1 CELLSPACING=0><TR BGCOLOR=\"#cccccc\"><TD><BR></TD><TD>出発地より</TD>"
        "</TR><TR><TD BGCOLOR=\"#cccccc\">走行距離</TD><TD>%skm</TD></TR><TR><TD "
        "BGCOLOR=\"#cccccc\">走行時間</TD><TD>%d:%02d</TD></TR><TR><TD "
        "BGCOLOR=\"#cccccc\">平均速度</TD><TD>%dkm/h</TD></TR><TR><TD "
        "BGCOLOR=\"#cccccc\">最大速度</TD><TD>%dkm/h</TD></TR></TABLE>",
        FormatFixed(leg.km, 1).c_str(), Hours(leg.seconds), Minutes(leg.seconds), Average(leg),
        static_cast<int>(leg.maxKmh));
}

std::string TwoColumnTable(const SectionFigures& section, const SectionFigures& leg) {
    // Arguments follow the table row by row, section before leg in each; a new row needs its pair
    // at the same place in both lists.
    return FormatText(
        "<TABLE BORDER=1 CELLSPACING=0><TR BGCOLOR=\"#cccccc\"><TD><BR></TD><TD>前地点より</TD>"
        "<TD>出発地より</TD></TR><TR><TD BGCOLOR=\"#cccccc\">走行距離</TD><TD>%skm</TD><TD>%skm"
        "</TD></TR><TR><TD BGCOLOR=\"#cccccc\">走行時間</TD><TD>%d:%02d</TD><TD>%d:%02d</TD></TR>"
        "<TR><TD BGCOLOR=\"#cccccc\">平均速度</TD><TD>%dkm/h</TD><TD>%dkm/h</TD></TR><TR><TD "
        "BGCOLOR=\"#cccccc\">最大速度</TD><TD>%dkm/h</TD><TD>%dkm/h</TD></TR></TABLE>",
        FormatFixed(section.km, 1).c_str(), FormatFixed(leg.km, 1).c_str(), Hours(section.seconds),
        Minutes(section.seconds), Hours(leg.seconds), Minutes(leg.seconds), Average(section),
        Average(leg), static_cast<int>(section.maxKmh), static_cast<int>(leg.maxKmh));
}
