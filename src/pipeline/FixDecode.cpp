#include "pipeline/FixDecode.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double MAX_LATITUDE = 90.0;    // degrees
constexpr double MAX_LONGITUDE = 180.0;  // degrees
constexpr double MINUTES_PER_DEGREE = 60.0;
constexpr double NMEA_DEGREE_SCALE = 100.0;  // dddmm.mmmm: degrees times 100 plus minutes
constexpr int FULL_CIRCLE_DEGREES = 360;
constexpr int NO_COURSE = -1;

}  // namespace

void ReadField(const CFieldList* list, int n, char (&buffer)[NMEA_FIELD_BUFFER_BYTES]) {
    memset(buffer, 0, sizeof buffer);
    if (list && list->count >= n)
        GetField(n, list, NMEA_FIELD_BUFFER_BYTES, buffer);
    buffer[NMEA_FIELD_BUFFER_BYTES - 1] = '\0';
}

int ReadNmeaInt(const char* text) {
    // strtol reads what atoi reads but reports an overflow instead of leaving it undefined.
    const long value = strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

int ReadNmeaCourse(const char* text) {
    const int course = ReadNmeaInt(text);
    if (course == FULL_CIRCLE_DEGREES)
        return 0;
    // Anything else outside the circle comes from a damaged or foreign field; the position file
    // and the compass promise 0..359 or none.
    if (course < 0 || course >= FULL_CIRCLE_DEGREES)
        return NO_COURSE;
    return course;
}

double ReadNmeaReal(const char* text) {
    const double value = strtod(text, nullptr);
    return std::isfinite(value) ? value : 0.0;
}

int TruncateToInt(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

double DecodeNmeaDegrees(const char* value, const char* hemisphere, char negativeLetter) {
    const double v = ReadNmeaReal(value);
    // The whole degrees in integer arithmetic: the integer part of v, divided by 100 and
    // truncated. Done in doubles so that a huge value cannot overflow an int.
    const double degrees = std::trunc(std::trunc(v) / NMEA_DEGREE_SCALE);
    double angle = degrees + (v - NMEA_DEGREE_SCALE * degrees) / MINUTES_PER_DEGREE;
    if (hemisphere[0] == negativeLetter)
        angle = -angle;
    return angle;
}

bool DecodeNmeaDateTime(const char* date, const char* time, COleDateTime& utc) {
    const int d = ReadNmeaInt(date);
    const int t = ReadNmeaInt(time);
    const int year = NMEA_CENTURY + d % 100;
    const int month = (d / 100) % 100;
    const int day = d / 10000;
    const int hour = t / 10000;
    const int minute = (t / 100) % 100;
    const int second = t % 100;
    // Negative parts come only from text such as "-10624"; they are no date.
    if (d <= 0 || t < 0)
        return false;
    COleDateTime value;
    if (value.SetDateTime(year, month, day, hour, minute, second) != 0 ||
        value.GetStatus() != COleDateTime::valid)
        return false;
    utc = value;
    return true;
}

bool IsOnEarth(double latitude, double longitude) {
    return std::fabs(latitude) <= MAX_LATITUDE && std::fabs(longitude) <= MAX_LONGITUDE;
}

bool IsPlausibleFix(double reportedSpeed, double computedSpeed) {
    // Written so that a not-a-number speed fails every test.
    if (!(computedSpeed <= MAX_PLAUSIBLE_SPEED) || !(reportedSpeed <= MAX_PLAUSIBLE_SPEED))
        return false;
    const double difference = std::trunc(reportedSpeed) - std::trunc(computedSpeed);
    return std::fabs(difference) <= MAX_SPEED_DISAGREEMENT;
}
