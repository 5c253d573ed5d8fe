#include "sources/PseudoSentences.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double MINUTES_PER_DEGREE = 60.0;
constexpr double MINUTE_FRACTION_SCALE = 1000000.0;  // six decimals of a minute

// Degrees as whole degrees, whole minutes and millionths of a minute, each cut toward zero and
// written without sign. `format` takes the three numbers.
std::string FormatDegreesMinutes(double degrees, const char* format) {
    const double wholeDegrees = std::trunc(degrees);
    const double minutes = (degrees - wholeDegrees) * MINUTES_PER_DEGREE;
    const double wholeMinutes = std::trunc(minutes);
    const double fraction = std::trunc((minutes - wholeMinutes) * MINUTE_FRACTION_SCALE);
    char text[48];
    std::snprintf(text, sizeof text, format, std::abs(static_cast<int>(wholeDegrees)),
                  std::abs(static_cast<int>(wholeMinutes)), std::abs(static_cast<int>(fraction)));
    return text;
}

// The parts of a date-time that cannot be read come back as -1; they are written as 0 rather
// than as a broken field.
int Part(int value) {
    return value < 0 ? 0 : value;
}

}  // namespace

std::string FormatLatitude(const CGis& point) {
    return FormatDegreesMinutes(point.m_latitude, "%02d%02d.%06d");
}

std::string FormatLongitude(const CGis& point) {
    return FormatDegreesMinutes(point.m_longitude, "%03d%02d.%06d");
}

std::string FormatNorthSouth(const CGis& point) {
    return point.m_latitude >= 0.0 ? "N" : "S";
}

std::string FormatEastWest(const CGis& point) {
    return point.m_longitude >= 0.0 ? "E" : "W";
}

std::string FormatNmeaDate(const CGis& point) {
    char text[48];
    std::snprintf(text, sizeof text, "%02d%02d%02d", Part(point.m_utcTime.GetDay()),
                  Part(point.m_utcTime.GetMonth()), Part(point.m_utcTime.GetYear()) % 100);
    return text;
}

std::string FormatNmeaTime(const CGis& point) {
    char text[48];
    std::snprintf(text, sizeof text, "%02d%02d%02d.00", Part(point.m_utcTime.GetHour()),
                  Part(point.m_utcTime.GetMinute()), Part(point.m_utcTime.GetSecond()));
    return text;
}

void AppendChecksum(std::string& sentence) {
    if (sentence.size() < 2)
        return;
    unsigned char sum = 0;
    for (size_t i = 1; i < sentence.size(); ++i)
        sum = static_cast<unsigned char>(sum ^ static_cast<unsigned char>(sentence[i]));
    char field[8];
    std::snprintf(field, sizeof field, "*%02x", sum);
    sentence += field;
}
