/*
 * These tests pin down how the text of NMEA fields becomes angles, moments, numbers and courses,
 * and which decoded values are accepted as a fix. Several of them run a table of inputs through
 * one function and stream the input into the failure message, so a broken row names itself. Text
 * that holds no number reads as zero, while dates and times that name no moment are refused. The
 * limits are tested from both sides, so a changed comparison or rounding shows up as one failing
 * row.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "pipeline/FixDecode.h"

namespace {

// The last two digits before the point are whole minutes and the digits ahead of them are degrees:
// 4304.1175 is 43 + 4.1175 / 60 = 43.068625.
TEST(FixDecode, AnglesFromDegreesAndMinutes) {
    struct Case {
        const char* value;
        const char* hemisphere;
        // The hemisphere letter that turns the sign. A minus in the value itself also counts, so
        // "-4304.1175" with "N" stays negative.
        char negative;
        double degrees;
    };
    const Case cases[] = {
        {"4304.1175", "N", 'S', 43.068625},
        {"14121.0480", "E", 'W', 141.3508},
        {"3530.0000", "S", 'S', -35.5},
        {"08704.07373", "W", 'W', -87.0678955},
        {"0000.0000", "N", 'S', 0.0},
        {"", "", 'S', 0.0},  // a missing field reads as 0
        {"4304.1175", "", 'S', 43.068625},
        {"4304.1175", "South", 'S', -43.068625},  // only the first letter counts
        {"-4304.1175", "N", 'S', -43.068625},
        {"12", "N", 'S', 0.2},  // minutes only
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DecodeNmeaDegrees(c.value, c.hemisphere, c.negative), c.degrees, 1e-9)
            << c.value << " " << c.hemisphere;
}

// Dates are day, month, year and times are hour, minute, second, two digits each. Years 00 and 24
// land in the 2000s, and the fraction of a second is dropped, so 56.78 gives second 56.
TEST(FixDecode, DatesAndTimesOfThePair) {
    COleDateTime utc;
    ASSERT_TRUE(DecodeNmeaDateTime("150624", "123456.78", utc));
    EXPECT_EQ(utc.GetYear(), 2024);
    EXPECT_EQ(utc.GetMonth(), 6);
    EXPECT_EQ(utc.GetDay(), 15);
    EXPECT_EQ(utc.GetHour(), 12);
    EXPECT_EQ(utc.GetMinute(), 34);
    EXPECT_EQ(utc.GetSecond(), 56);

    ASSERT_TRUE(DecodeNmeaDateTime("010100", "000000", utc));
    EXPECT_EQ(utc.GetYear(), 2000);
    ASSERT_TRUE(DecodeNmeaDateTime("290224", "235959", utc));
    EXPECT_EQ(utc.GetDay(), 29);
}

// A refused pair must leave the output argument as it was, so a caller keeps its last good moment.
TEST(FixDecode, DatesAndTimesThatAreNoMomentChangeNothing) {
    // Among these are day 0, day 32, 29 February outside a leap year, 31 November, and months 13
    // and 0; each has to be caught by the calendar, not just by a digit count.
    const char* const dates[] = {"000000", "",       "320124",  "290223",         "311124",
                                 "151324", "150024", "-150624", "99999999999999", "A"};
    // Hour 24, minute 60 and second 60 are each one past the end, so a leap second is refused too.
    const char* const times[] = {"240000", "126000", "120060", "-10000", "99999999999"};
    const COleDateTime before(2020, 1, 2, 3, 4, 5);
    for (const char* date : dates) {
        COleDateTime utc = before;
        EXPECT_FALSE(DecodeNmeaDateTime(date, "120000", utc)) << date;
        EXPECT_EQ(utc, before);
    }
    for (const char* time : times) {
        COleDateTime utc = before;
        EXPECT_FALSE(DecodeNmeaDateTime("150624", time, utc)) << time;
        EXPECT_EQ(utc, before);
    }
}

TEST(FixDecode, NumbersReadLikeTheCLibraryWithoutOverflowOrNan) {
    EXPECT_EQ(ReadNmeaInt("7"), 7);
    EXPECT_EQ(ReadNmeaInt("123.9"), 123);
    EXPECT_EQ(ReadNmeaInt(""), 0);
    EXPECT_EQ(ReadNmeaInt("E"), 0);
    EXPECT_EQ(ReadNmeaInt("-12"), -12);
    // Twenty digits exceed even a 64-bit integer; the result stops at the limit instead of
    // wrapping.
    EXPECT_EQ(ReadNmeaInt("99999999999999999999"), INT_MAX);
    EXPECT_EQ(ReadNmeaInt("-99999999999999999999"), INT_MIN);

    EXPECT_DOUBLE_EQ(ReadNmeaReal("10.5"), 10.5);
    EXPECT_DOUBLE_EQ(ReadNmeaReal(""), 0.0);
    // The C library parses "nan" and "inf" as real values. Here they become 0, as does 1e999,
    // which is too large for a double.
    EXPECT_DOUBLE_EQ(ReadNmeaReal("nan"), 0.0);
    EXPECT_DOUBLE_EQ(ReadNmeaReal("inf"), 0.0);
    EXPECT_DOUBLE_EQ(ReadNmeaReal("1e999"), 0.0);
    EXPECT_DOUBLE_EQ(ReadNmeaReal("12.5*3A"), 12.5);

    EXPECT_EQ(TruncateToInt(19.02), 19);
    EXPECT_EQ(TruncateToInt(-0.7), 0);
    // Converting a double outside the range of int is undefined in C++, so the limits and NaN need
    // handling before the cast.
    EXPECT_EQ(TruncateToInt(1e300), INT_MAX);
    EXPECT_EQ(TruncateToInt(-1e300), INT_MIN);
    EXPECT_EQ(TruncateToInt(std::nan("")), 0);
}

// Both values are cut to whole numbers before they are compared, and a difference of 60 still
// passes: 64.9 and 4.0 pass although they are 60.9 apart, while 65.0 and 4.9 fail at 61. The
// ceiling of 1200 applies to the uncut values, so 1200.5 fails on either side.
TEST(FixDecode, PlausibilityLimits) {
    struct Case {
        double reported, computed;
        bool plausible;
    };
    const Case cases[] = {
        {64.9, 4.0, true},   // 64 - 4 = 60
        {65.0, 4.9, false},  // 65 - 4 = 61
        {4.0, 64.9, true},
        {4.9, 65.0, false},
        {1200.0, 1199.0, true},
        {1200.5, 1199.0, false},
        {1199.0, 1200.5, false},
        {60.0, 0.0001, true},  // the first fix, measured from the zero point at the zero date
        {61.0, 0.0001, false},
        {0.0, 0.0, true},
        {std::nan(""), 0.0, false},
        {0.0, std::nan(""), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlausibleFix(c.reported, c.computed), c.plausible)
            << c.reported << " / " << c.computed;
}

// Latitude comes first, and the limits themselves are valid. NaN must fail, although a test for
// being outside the limits would let it through.
TEST(FixDecode, PositionsOnTheEarth) {
    EXPECT_TRUE(IsOnEarth(0, 0));
    EXPECT_TRUE(IsOnEarth(-90, 180));
    EXPECT_TRUE(IsOnEarth(90, -180));
    EXPECT_FALSE(IsOnEarth(90.01, 0));
    EXPECT_FALSE(IsOnEarth(0, -180.01));
    EXPECT_FALSE(IsOnEarth(std::nan(""), 0));
}

TEST(FixDecode, FieldsAreReadIntoATerminatedBufferOrEmpty) {
    CFieldList list;
    AppendField("$GPGGA", &list);
    AppendField(std::string(400, '7').c_str(), &list);
    char buffer[NMEA_FIELD_BUFFER_BYTES];
    // Field numbers start at 1. The 400 characters are cut to 255, leaving room for the
    // terminator.
    ReadField(&list, 2, buffer);
    EXPECT_EQ(std::string(buffer), std::string(255, '7'));
    // The buffer still holds the sevens here, so an empty result proves that a field past the end
    // overwrites it.
    ReadField(&list, 3, buffer);
    EXPECT_EQ(std::string(buffer), "");
    ReadField(nullptr, 1, buffer);
    EXPECT_EQ(std::string(buffer), "");
    ClearFields(&list);
}

// The fraction is cut first, then 0 to 359 stand, 360 becomes 0 and anything else gives -1 for no
// course. That is why 360.5 is north but 361 is none.
TEST(FixDecode, ACourseIsOnTheCircleOrNone) {
    struct Case {
        const char* field;
        int course;
    } cases[] = {
        {"0.0", 0},          {"123.9", 123},
        {"359.99", 359},     {"360.0", 0},  // north, rounded up by the receiver
        {"360.5", 0},        {"361", -1},
        {"720", -1},         {"-0.5", 0},  // read as atoi reads it: "-0" is 0
        {"-1", -1},          {"-99999999999", -1},
        {"99999999999", -1}, {"E", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadNmeaCourse(c.field), c.course) << c.field;
}

}  // namespace
