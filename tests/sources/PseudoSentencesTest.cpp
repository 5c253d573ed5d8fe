/*
 * Checks the text fields from which NMEA sentences are built, by comparing exact strings for
 * tables of points, times and sentences. A CGis supplies position and UTC time to the formatting
 * functions, and AppendChecksum then works on a finished sentence in place. The cases lean towards
 * the edges: signs, zero padding, cut fractions and texts too short for a checksum.
 */
#include "sources/PseudoSentences.h"

#include <gtest/gtest.h>

#include <string>

namespace {

CGis Point(double latitude, double longitude) {
    CGis point;
    point.SetPosition(latitude, longitude);
    return point;
}

}  // namespace

TEST(PseudoSentences, PositionsAreDegreesAndMinutesCutToSixDecimals) {
    struct Case {
        double latitude, longitude;
        const char* lat;
        const char* northSouth;
        const char* lng;
        const char* eastWest;
    };
    // Degrees are padded to two digits for latitude and three for longitude, followed by two
    // digits of minutes. For 9.9999999 the fraction gives 0.9999999 * 60 = 59.999994 minutes, so
    // the field stays at 9 degrees and does not carry to 10. Zero counts as N and E.
    const Case cases[] = {
        // The default start point: the stored doubles lie just below the decimal values, and
        // the minute fraction is cut, not rounded.
        {43.068625, 141.350801, "4304.117499", "N", "14121.048059", "E"},
        {-33.5, -70.25, "3330.000000", "S", "07015.000000", "W"},
        {0.0, 0.0, "0000.000000", "N", "00000.000000", "E"},
        {-0.5, -0.75, "0030.000000", "S", "00045.000000", "W"},  // sign without whole degrees
        {89.0, 180.0, "8900.000000", "N", "18000.000000", "E"},
        {5.000001, 9.9999999, "0500.000060", "N", "00959.999994", "E"},
    };
    for (const Case& c : cases) {
        const CGis point = Point(c.latitude, c.longitude);
        EXPECT_EQ(FormatLatitude(point), c.lat) << c.latitude;
        // The number has no sign, so the letter alone tells the hemisphere. It must come from the
        // whole value: -0.5 has 0 whole degrees yet is S.
        EXPECT_EQ(FormatNorthSouth(point), c.northSouth) << c.latitude;
        EXPECT_EQ(FormatLongitude(point), c.lng) << c.longitude;
        EXPECT_EQ(FormatEastWest(point), c.eastWest) << c.longitude;
    }
}

TEST(PseudoSentences, DateAndTimeAreThePointsUtc) {
    CGis point;
    // Single-digit parts show the zero padding. The date runs day, month, two-digit year, so 9
    // March 2024 becomes "090324".
    point.SetFix(43.0, 141.0, COleDateTime(2024, 3, 9, 7, 5, 3));
    EXPECT_EQ(FormatNmeaTime(point), "070503.00");
    EXPECT_EQ(FormatNmeaDate(point), "090324");
    // The same point is set again, so the second fix must fully replace the first; the year 2000
    // is written as "00".
    point.SetFix(43.0, 141.0, COleDateTime(2000, 12, 31, 23, 59, 59));
    EXPECT_EQ(FormatNmeaTime(point), "235959.00");
    EXPECT_EQ(FormatNmeaDate(point), "311200");
}

TEST(PseudoSentences, ChecksumIsTheXorAfterTheDollarInLowercaseHex) {
    struct Case {
        const char* text;
        const char* withChecksum;
    };
    // The short cases can be worked by hand: "$A" leaves only 0x41, and in "$AA" the two equal
    // letters cancel to 00, still written as two digits.
    const Case cases[] = {
        {"$GPRMC,000001.00,A,4304.117499,N,14121.048059,E,000.0,045.0,010524,,,A",
         "$GPRMC,000001.00,A,4304.117499,N,14121.048059,E,000.0,045.0,010524,,,A*5b"},
        // The forwarded GSA carries "*1C" in capitals; the computed field is lowercase.
        {"$GPGSA,A,3,01,02,03,,,,,,,,,,,,", "$GPGSA,A,3,01,02,03,,,,,,,,,,,,*1c"},
        {"$A", "$A*41"},
        {"$AA", "$AA*00"},
        {"$", "$"},  // too short to carry a checksum
        {"", ""},
    };
    for (const Case& c : cases) {
        // AppendChecksum changes its argument, so each case works on its own copy.
        std::string sentence = c.text;
        AppendChecksum(sentence);
        EXPECT_EQ(sentence, c.withChecksum);
    }
}
