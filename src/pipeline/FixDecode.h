#pragma once

#include "pipeline/FieldList.h"
#include "platform/OleDateTime.h"

// Decoding the fields of a GGA/RMC pair into a fix: numbers, angles, the UTC date and time, and
// the limits that decide whether a fix may feed the trip.

/// Knots to km/h.
constexpr double KNOTS_TO_KMH = 1.852;
/// km/h: a fix whose reported or computed speed exceeds this does not feed the trip.
constexpr double MAX_PLAUSIBLE_SPEED = 1200.0;
/// km/h: the largest accepted difference between the whole parts of the reported and the
/// computed speed.
constexpr double MAX_SPEED_DISAGREEMENT = 60.0;
/// Added to the two-digit year of an RMC date.
constexpr int NMEA_CENTURY = 2000;
/// Bytes of the zeroed buffer a field is read into (the terminator included).
constexpr int NMEA_FIELD_BUFFER_BYTES = 256;

/// Field n (1-based) of the list into `buffer` (NMEA_FIELD_BUFFER_BYTES, zeroed here). A list
/// that is null or has fewer fields gives an empty text; a longer field is cut to 255 bytes.
void ReadField(const CFieldList* list, int n, char (&buffer)[NMEA_FIELD_BUFFER_BYTES]);

/// The leading integer of `text` as atoi reads it (optional sign, digits; 0 when there are none),
/// held to the range of int instead of overflowing.
int ReadNmeaInt(const char* text);
/// The leading real number of `text` as atof reads it (0 when there is none); text that reads as
/// infinity or not-a-number gives 0.
double ReadNmeaReal(const char* text);

/// Whole degrees 0..359 of a course field ("123.9" gives 123), read as ReadNmeaInt reads it; -1
/// (no course) when the value is outside 0 <= c < 360, except that 360 (a course a hair west of
/// north rounded up) is north, 0.
int ReadNmeaCourse(const char* text);

/// Degrees from an NMEA angle "dddmm.mmmm" and its hemisphere letter: negative when the letter
/// is `negativeLetter` ('S' or 'W'). Whole degrees are the integer part of the value divided by
/// 100; the rest are minutes.
double DecodeNmeaDegrees(const char* value, const char* hemisphere, char negativeLetter);

/// The UTC date-time of an RMC date "ddmmyy" and a GGA time "hhmmss(.ss)" (the fraction of a
/// second is dropped). False, and `utc` untouched, when they do not form a real date and time of
/// day (an empty or zero date included).
bool DecodeNmeaDateTime(const char* date, const char* time, COleDateTime& utc);

/// True when a latitude (degrees, -90..90) and longitude (degrees, -180..180) are on the earth.
bool IsOnEarth(double latitude, double longitude);

/// True when a fix with these speeds (km/h) may feed the trip: neither exceeds
/// MAX_PLAUSIBLE_SPEED and their whole parts differ by at most MAX_SPEED_DISAGREEMENT.
bool IsPlausibleFix(double reportedSpeed, double computedSpeed);

/// The integer part of `value`, held to the range of int (0 for not-a-number).
int TruncateToInt(double value);
