/*
 * The byte filter is tested at two levels: one byte against the permitted set, and a block, which
 * gives 0 when all its bytes belong to the set and 1 otherwise.
 */
#include <gtest/gtest.h>

#include <string>

#include "pipeline/NmeaChars.h"

namespace {

// A separate statement of the permitted set, which the filter is compared with. Space is not in
// it.
bool Expected(int c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           c == '\n' || c == '\r' || c == '$' || c == '*' || c == ',' || c == '-' || c == '.';
}

TEST(NmeaChars, EveryByteValueIsJudgedByTheNmeaSet) {
    for (int c = 0; c < 256; ++c) {
        // Where char is signed, values from 128 up turn negative here, so a lookup by plain char
        // would go wrong.
        const char byte = static_cast<char>(c);
        EXPECT_EQ(IsNmeaChar(static_cast<unsigned char>(c)), Expected(c)) << "byte " << c;
        EXPECT_EQ(ValidateNmeaChars(&byte, 1), Expected(c) ? 0 : 1) << "byte " << c;
    }
}

TEST(NmeaChars, ASentenceWithItsLineEndPasses) {
    const std::string text =
        "$GPGGA,120000.00,4304.1175,N,14121.0480,E,1,08,0.9,15.0,M,,M,,*47\r\n";
    EXPECT_EQ(ValidateNmeaChars(text.data(), static_cast<unsigned>(text.size())), 0);
}

TEST(NmeaChars, OneForeignByteAnywhereRefusesTheBlock) {
    const std::string clean = "$GPRMC,120000,A,4304.1175,N\r\n";
    // The zero byte shows that the count, not a terminator, ends the block.
    for (const char foreign : {' ', '\t', '\0', '#', '\x80', '\xff', '!', '_'}) {
        // The last pass, with `at` equal to the size, puts the byte after the line end.
        for (size_t at = 0; at <= clean.size(); ++at) {
            std::string text = clean;
            text.insert(at, 1, foreign);
            EXPECT_EQ(ValidateNmeaChars(text.data(), static_cast<unsigned>(text.size())), 1)
                << "byte " << int(static_cast<unsigned char>(foreign)) << " at " << at;
        }
    }
}

TEST(NmeaChars, AnEmptyBlockIsAccepted) {
    // With a count of zero the pointer is not needed, so null is accepted.
    EXPECT_EQ(ValidateNmeaChars(nullptr, 0), 0);
    EXPECT_EQ(ValidateNmeaChars(" ", 0), 0);
}

TEST(NmeaChars, OnlyTheGivenCountIsRead) {
    const char text[] = "$GP ";
    EXPECT_EQ(ValidateNmeaChars(text, 3), 0);
    EXPECT_EQ(ValidateNmeaChars(text, 4), 1);
}

}  // namespace
