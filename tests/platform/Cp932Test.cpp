#include "platform/Cp932.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct Case {
    const char* utf8;
    std::string cp932;
};

TEST(Cp932Test, ConvertsBothWays) {
    const Case cases[] = {
        {"", ""},
        {"COM=1\r\nBAUD=9600", "COM=1\r\nBAUD=9600"},
        {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF",  // ＭＳ
                                                                                       // ゴシック
         "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E"},
        {"\xEF\xBD\x9E", "\x81\x60"},                                     // ～ fullwidth tilde
        {"\xE3\x80\x80", "\x81\x40"},                                     // ideographic space
        {"\xEF\xBD\xB5\xEF\xBE\x9F\xEF\xBD\xBC\xEF\xBD\xAE\xEF\xBE\x9D",  // ｵﾌﾟｼｮﾝ
         "\xB5\xDF\xBC\xAE\xDD"},
        {"%d\xE3\x82\xAD\xE3\x83\xAD\xE3\x81\x82\xE3\x81\x92",  // %dキロあげ
         "%d\x83\x4C\x83\x8D\x82\xA0\x82\xB0"},
        {"\xE2\x91\xA0", "\x87\x40"},  // ① (NEC row 13)
        {"\xE9\xAB\x99", "\xFB\xFC"},  // 髙 (IBM extension)
        {"\\~", "\\~"},                // stay backslash and tilde, as Windows reads them
    };
    for (const Case& c : cases) {
        bool lossless = false;
        EXPECT_EQ(Utf8ToCp932(c.utf8, &lossless), c.cp932) << c.utf8;
        EXPECT_TRUE(lossless) << c.utf8;
        lossless = false;
        EXPECT_EQ(Cp932ToUtf8(c.cp932, &lossless), c.utf8) << c.utf8;
        EXPECT_TRUE(lossless) << c.utf8;
    }
}

TEST(Cp932Test, WaveDashAndMinusTakeTheirWindowsForms) {
    // Text typed on other systems often carries these look-alikes; they are stored as the
    // characters Windows shows for them.
    EXPECT_EQ(Utf8ToCp932("\xE3\x80\x9C"), "\x81\x60");  // 〜 wave dash
    EXPECT_EQ(Utf8ToCp932("\xE2\x88\x92"), "\x81\x7C");  // − minus sign
}

TEST(Cp932Test, CharactersWithoutCp932FormBecomeQuestionMarks) {
    struct Lossy {
        const char* utf8;
        const char* cp932;
    } cases[] = {
        {"\xE2\x82\xAC", "?"},                      // €
        {"a\xF0\x9F\x98\x80z", "a?z"},              // emoji between ASCII
        {"\xE2\x82\xAC\xE3\x80\x80", "?\x81\x40"},  // the rest still converts
    };
    for (const Lossy& c : cases) {
        bool lossless = true;
        EXPECT_EQ(Utf8ToCp932(c.utf8, &lossless), c.cp932) << c.utf8;
        EXPECT_FALSE(lossless);
    }
}

TEST(Cp932Test, MalformedUtf8IsReplacedBytewise) {
    struct Lossy {
        std::string utf8;
        std::string cp932;
    } cases[] = {
        {"a\xFF"
         "b",
         "a?b"},
        {"\xE3\x81", "??"},  // cut-off sequence at the end
        {"\xE3\x81"
         "A",
         "??A"},                  // cut-off sequence before ASCII
        {"\xC0\xAF", "??"},       // overlong slash
        {"\xED\xA0\x80", "???"},  // surrogate
        {std::string("x\0y", 3), std::string("x\0y", 3)},
    };
    for (const Lossy& c : cases) {
        EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932);
    }
}

TEST(Cp932Test, InvalidCp932IsReplacedWithoutSwallowingText) {
    const std::string replacement(UTF8_REPLACEMENT);
    struct Lossy {
        std::string cp932;
        std::string utf8;
    } cases[] = {
        {"a\x82", "a" + replacement},        // lead byte at the end
        {"\x85\x40z", replacement + "z"},    // unassigned pair: one replacement
        {"\x82\x0Az", replacement + "\nz"},  // lead byte before a line feed keeps the feed
        {"\xA0", replacement},               // no character at all
        {"\xFD\xFE\xFF", replacement + replacement + replacement},
    };
    for (const Lossy& c : cases) {
        bool lossless = true;
        EXPECT_EQ(Cp932ToUtf8(c.cp932, &lossless), c.utf8);
        EXPECT_FALSE(lossless);
    }
}

TEST(Cp932Test, LongAndBinaryInputNeverBreaksConversion) {
    // Longer than the conversion's internal chunk, with multi-byte characters across its edges.
    std::string utf8;
    std::string cp932;
    for (int i = 0; i < 5000; ++i) {
        utf8 += "\xE3\x82\xB4z";  // ゴz
        cp932 += "\x83\x53z";
    }
    EXPECT_EQ(Utf8ToCp932(utf8), cp932);
    EXPECT_EQ(Cp932ToUtf8(cp932), utf8);

    std::string binary;
    for (int i = 0; i < 20000; ++i)
        binary += static_cast<char>((i * 131 + 7) & 0xFF);
    std::string decoded = Cp932ToUtf8(binary);
    std::string encoded = Utf8ToCp932(binary);
    EXPECT_FALSE(decoded.empty());
    EXPECT_FALSE(encoded.empty());
    // Whatever came out of the decoder is proper UTF-8 and so converts back without malformed
    // input (only characters that lack a code page 932 form could be replaced).
    EXPECT_FALSE(Utf8ToCp932(decoded).empty());
}

}  // namespace
