#include <gtest/gtest.h>

#include <string>

#include "pipeline/NmeaChecksum.h"

namespace {

// A GGA as a receiver sent it, with its checksum; the cases below change it one way each.
const std::string GGA_TEXT = "$GPGGA,095328.797,2712.6413,S,15303.1235,E,1,05,07.5,13.4,M,42.2,M,,";

bool Holds(const std::string& sentence) {
    return NmeaChecksumHolds(sentence.data(), static_cast<int>(sentence.size()));
}

TEST(NmeaChecksum, SentencesAreJudgedByTheirChecksum) {
    struct Case {
        std::string sentence;
        bool holds;
    } cases[] = {
        {GGA_TEXT + "*4F\r\n", true},
        {GGA_TEXT + "*4f\r\n", true},  // lower-case digits, as some receivers send them
        {GGA_TEXT + "*4F\n", true},
        {GGA_TEXT + "*4F", true},  // cut off by the next "$": no line end
        {GGA_TEXT + "*4F\r\r\n", true},
        {"$GNGSA,A,3,,,,,,,,,,,,,1.2,0.7,1.0*29\r\n", true},
        {"$GPRMC,095328.797,A,2712.6413,S,15303.1235,E,0.00,,280213,,,A*6C\r\n", true},
        // No checksum at all: taken as it is.
        {GGA_TEXT + "\r\n", true},
        {GGA_TEXT, true},
        {"$GPGGA\r\n", true},
        {"$", true},
        // A wrong, short, long or broken checksum.
        {GGA_TEXT + "*4E\r\n", false},
        {GGA_TEXT + "*F4\r\n", false},
        {GGA_TEXT + "*00\r\n", false},
        {GGA_TEXT + "*4\r\n", false},
        {GGA_TEXT + "*\r\n", false},
        {GGA_TEXT + "*4F0\r\n", false},
        {GGA_TEXT + "*4G\r\n", false},
        {GGA_TEXT + "*-F\r\n", false},
        {GGA_TEXT + "*4F*4F\r\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Holds(c.sentence), c.holds) << c.sentence;
}

TEST(NmeaChecksum, AnyOneDigitChangedInTheTextIsSeen) {
    const std::string good = GGA_TEXT + "*4F\r\n";
    for (size_t at = 1; at < GGA_TEXT.size(); ++at) {
        const char c = good[at];
        if (c < '0' || c > '9')
            continue;
        for (char digit = '0'; digit <= '9'; ++digit) {
            if (digit == c)
                continue;
            std::string damaged = good;
            damaged[at] = digit;
            EXPECT_FALSE(Holds(damaged)) << damaged;
        }
    }
}

TEST(NmeaChecksum, OnlyTheGivenLengthIsRead) {
    // The bytes after the length (the rest of a buffer) do not count.
    const std::string text = GGA_TEXT + "*4F\r\nXYZ";
    EXPECT_TRUE(NmeaChecksumHolds(text.data(), static_cast<int>(text.size()) - 3));
    EXPECT_FALSE(NmeaChecksumHolds(text.data(), static_cast<int>(GGA_TEXT.size()) + 2));
    EXPECT_FALSE(NmeaChecksumHolds(nullptr, 5));
    EXPECT_FALSE(NmeaChecksumHolds(text.data(), 0));
}

}  // namespace
