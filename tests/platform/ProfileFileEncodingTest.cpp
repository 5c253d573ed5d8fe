#include "platform/ProfileFileEncoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "TempDir.h"
#include "platform/Cp932.h"
#include "platform/ProfileFile.h"
#include "platform/TextFile.h"

// Settings files in the encodings editors and the Windows profile functions write: every value
// reads back exactly as it was set, and a saved file is in one encoding throughout.

namespace {

std::string ReadAll(const std::string& path) {
    std::string bytes;
    ReadFileBytes(path, bytes);
    return bytes;
}

// UTF-16LE bytes of text the compiler encoded, so the expected bytes do not come from the code
// under test.
std::string Le(std::u16string_view text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::string Utf16File(std::u16string_view text) {
    return "\xFF\xFE" + Le(text);
}

std::string Utf16BeFile(std::u16string_view text) {
    return "\xFE\xFF" + SwapUtf16ByteOrder(Le(text));
}

const char* Name(ProfileEncoding encoding) {
    switch (encoding) {
        case ProfileEncoding::Cp932:
            return "CP932";
        case ProfileEncoding::Utf8:
            return "UTF-8";
        case ProfileEncoding::Utf8WithMark:
            return "UTF-8 with mark";
        case ProfileEncoding::Utf16LeWithMark:
            return "UTF-16LE with mark";
        case ProfileEncoding::Utf16BeWithMark:
            return "UTF-16BE with mark";
    }
    return "?";
}

class ProfileFileEncodingTest : public ::testing::Test {
  protected:
    void Write(const std::string& bytes) { ASSERT_TRUE(WriteFileBytes(m_path, bytes)); }

    TempDir m_dir;
    std::string m_path = m_dir.File("Trelvik.ini");
};

TEST(ProfileEncodingDetection, ByMarkThenByWellFormedUtf8) {
    struct Case {
        const char* name;
        std::string bytes;
        ProfileEncoding expected;
    };
    const Case cases[] = {
        {"empty", "", ProfileEncoding::Cp932},
        {"ascii", "[COMM]\r\nCOM=3\r\n", ProfileEncoding::Cp932},
        {"cp932 kana", Utf8ToCp932("CLIPFMTUP=%dキロあげ\r\n"), ProfileEncoding::Cp932},
        // Half-width katakana: "ﾃｽ" is C3 BD, which alone would be UTF-8 "½"; the rest is not.
        {"cp932 half-width", Utf8ToCp932("OPT=ﾃｽﾄ\r\n"), ProfileEncoding::Cp932},
        {"utf8", "LOGDIR=/home/josé/gps\n", ProfileEncoding::Utf8},
        {"utf8 japanese", "CLIPFMTUP=%dキロあげ\n", ProfileEncoding::Utf8},
        {"utf8 with a broken byte", "A=josé\nB=\xFF\n", ProfileEncoding::Cp932},
        {"utf8 mark", "\xEF\xBB\xBF[A]\r\n", ProfileEncoding::Utf8WithMark},
        {"utf8 mark only", "\xEF\xBB\xBF", ProfileEncoding::Utf8WithMark},
        {"utf16 mark", Utf16File(u"[A]\r\n"), ProfileEncoding::Utf16LeWithMark},
        {"utf16 mark only", "\xFF\xFE", ProfileEncoding::Utf16LeWithMark},
        {"utf16 big endian mark", Utf16BeFile(u"[A]\r\n"), ProfileEncoding::Utf16BeWithMark},
        {"utf16 big endian mark only", "\xFE\xFF", ProfileEncoding::Utf16BeWithMark},
        // Surrogate and overlong forms are no UTF-8.
        {"surrogate form", "A=\xED\xA0\x80\n", ProfileEncoding::Cp932},
        {"overlong", "A=\xC0\xAF\n", ProfileEncoding::Cp932},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Name(DetectProfileEncoding(c.bytes)), Name(c.expected)) << c.name;
}

TEST(ProfileEncodingDetection, Utf16ConversionKeepsEveryUnit) {
    // Pairs become one character; lone surrogates and the rest come back unit for unit.
    const std::u16string samples[] = {u"plain",
                                      u"josé キロ",
                                      u"\U0001F600 x",
                                      std::u16string(1, char16_t(0xD800)) + u"a",
                                      u"b" + std::u16string(1, char16_t(0xDC00)),
                                      std::u16string(1, char16_t(0)) + u"nul"};
    for (const std::u16string& sample : samples) {
        const std::string utf8 = Utf16LeToUtf8(Le(sample));
        EXPECT_EQ(Utf8ToUtf16Le(utf8), Le(sample));
    }
    EXPECT_EQ(Utf16LeToUtf8(Le(u"josé \U0001F600")), "josé 😀");
    EXPECT_EQ(Utf16LeToUtf8(std::string_view("a\0b", 3)),
              std::string("a\xEF\xBF\xBD"));  // odd last byte
    EXPECT_EQ(Utf8ToUtf16Le("a\xFF"), Le(u"a\xFFFD"));
}

TEST_F(ProfileFileEncodingTest, EveryValueReadsBackExactlyFromEveryKindOfFile) {
    struct Start {
        const char* name;
        bool exists;
        std::string bytes;
        ProfileEncoding encoding;
    };
    const Start starts[] = {
        {"no file", false, "", ProfileEncoding::Cp932},
        {"ascii", true, "[COMM]\r\nCOM=3\r\n", ProfileEncoding::Cp932},
        {"cp932", true, Utf8ToCp932("[SPECIAL]\r\nCLIPFMTUP=%dキロあげ\r\n"),
         ProfileEncoding::Cp932},
        {"utf8", true, "[SPECIAL]\nCLIPFMTUP=%dキロあげ\n", ProfileEncoding::Utf8},
        {"utf8 mark", true, "\xEF\xBB\xBF[SPECIAL]\r\nCLIPFMTUP=%dキロあげ\r\n",
         ProfileEncoding::Utf8WithMark},
        {"utf16", true, Utf16File(u"[SPECIAL]\r\nCLIPFMTUP=%dキロあげ\r\n"),
         ProfileEncoding::Utf16LeWithMark},
        {"utf16 big endian", true, Utf16BeFile(u"[SPECIAL]\r\nCLIPFMTUP=%dキロあげ\r\n"),
         ProfileEncoding::Utf16BeWithMark},
    };
    struct Value {
        const char* text;
        bool fitsCp932;
    };
    const Value values[] = {
        {"/home/user/gps", true},
        {"/home/user/GPS ログ", true},
        {"ﾃｽﾄ ｵﾌﾟｼｮﾝ", true},
        {"/home/josé/gps", false},
        {"€ 100", false},
        {"😀 %d km/h", false},
        {"C:\\Users\\Zoë\\地図", false},
    };
    for (const Start& start : starts) {
        for (const Value& value : values) {
            const std::string what = std::string(start.name) + " / " + value.text;
            std::remove(m_path.c_str());
            if (start.exists)
                Write(start.bytes);
            ASSERT_TRUE(WriteProfileString(m_path, "LOG", "LOGDIR", value.text)) << what;

            CProfileFile profile;
            ASSERT_TRUE(profile.Load(m_path)) << what;
            EXPECT_EQ(profile.Get("LOG", "LOGDIR", ""), value.text) << what;
            if (start.exists && start.name != std::string("ascii")) {
                EXPECT_EQ(profile.Get("SPECIAL", "CLIPFMTUP", ""), "%dキロあげ") << what;
            }
            // Only a code page 932 file that gets a value it cannot hold changes encoding.
            const ProfileEncoding expected =
                start.encoding == ProfileEncoding::Cp932 && !value.fitsCp932
                    ? ProfileEncoding::Utf16LeWithMark
                    : start.encoding;
            EXPECT_EQ(Name(profile.Encoding()), Name(expected)) << what;

            // One encoding throughout: the whole file decodes without a single replacement.
            const std::string bytes = ReadAll(m_path);
            if (expected == ProfileEncoding::Cp932) {
                bool lossless = false;
                Cp932ToUtf8(bytes, &lossless);
                EXPECT_TRUE(lossless) << what;
            } else if (expected == ProfileEncoding::Utf16LeWithMark) {
                ASSERT_EQ(bytes.size() % 2, 0u) << what;
                EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << what;
                EXPECT_EQ(Utf16LeToUtf8(bytes.substr(2)).find("\xEF\xBF\xBD"), std::string::npos)
                    << what;
            } else if (expected == ProfileEncoding::Utf16BeWithMark) {
                ASSERT_EQ(bytes.size() % 2, 0u) << what;
                EXPECT_EQ(bytes.substr(0, 2), "\xFE\xFF") << what;
                EXPECT_EQ(Utf16LeToUtf8(SwapUtf16ByteOrder(bytes.substr(2))).find("\xEF\xBF\xBD"),
                          std::string::npos)
                    << what;
            }
        }
    }
}

TEST_F(ProfileFileEncodingTest, Utf16FileStaysUtf16InItsOwnByteOrderByteForByte) {
    // Little endian as Windows writes it; big endian as some editors offer to save it.
    for (auto* file : {&Utf16File, &Utf16BeFile}) {
        const std::u16string original =
            u"; Windows\r\n"
            u"[LOG]\r\n"
            u"LOGDIR=C:\\Users\\José\\GPS\r\n"
            u"[SPECIAL]\r\n"
            u"CLIPFMTUP=%dキロあげ\r\n"
            u"CLIPFMTDOWN = \"%d \U0001F697 \"\r\n";
        Write(file(original));
        CProfileFile profile;
        ASSERT_TRUE(profile.Load(m_path));
        EXPECT_EQ(profile.Get("log", "logdir", ""), "C:\\Users\\José\\GPS");
        EXPECT_EQ(profile.Get("SPECIAL", "CLIPFMTUP", ""), "%dキロあげ");
        EXPECT_EQ(profile.Get("SPECIAL", "CLIPFMTDOWN", ""), "%d 🚗 ");
        // Plain values are written as UTF-16 too, not as code page 932 bytes after the text.
        ASSERT_TRUE(profile.Set("SPECIAL", "CLIPMIN", "20"));
        ASSERT_TRUE(profile.Set("COMM", "COM", "/dev/ttyUSB0"));
        ASSERT_TRUE(profile.Set("LOG", "LOGDIR", "D:\\ログ"));
        ASSERT_TRUE(profile.Save());
        EXPECT_EQ(ReadAll(m_path), file(u"; Windows\r\n"
                                        u"[LOG]\r\n"
                                        u"LOGDIR=D:\\ログ\r\n"
                                        u"[SPECIAL]\r\n"
                                        u"CLIPFMTUP=%dキロあげ\r\n"
                                        u"CLIPFMTDOWN = \"%d \U0001F697 \"\r\n"
                                        u"CLIPMIN=20\r\n"
                                        u"[COMM]\r\n"
                                        u"COM=/dev/ttyUSB0\r\n"));
    }
}

TEST_F(ProfileFileEncodingTest, BrokenUtf16LinesAreKeptAsTheyWere) {
    // A lone surrogate in a line the program does not touch survives a save unit for unit.
    const std::u16string original =
        u"[A]\r\nODD=x" + std::u16string(1, char16_t(0xD83D)) + u"y\r\nK=1\r\n";
    Write(Utf16File(original));
    ASSERT_TRUE(WriteProfileString(m_path, "A", "K", "2"));
    EXPECT_EQ(ReadAll(m_path),
              Utf16File(u"[A]\r\nODD=x" + std::u16string(1, char16_t(0xD83D)) + u"y\r\nK=2\r\n"));
}

TEST_F(ProfileFileEncodingTest, Utf8FileWithoutMarkIsReadAndWrittenAsUtf8) {
    // As a Linux editor saves it: no mark, LF line ends.
    Write("[LOG]\nLOGDIR=/home/josé/gps\n[SPECIAL]\nCLIPFMTUP=%dキロあげ\n");
    EXPECT_EQ(GetProfileString(m_path, "LOG", "LOGDIR", ""), "/home/josé/gps");
    ASSERT_TRUE(WriteProfileString(m_path, "SPECIAL", "CLIPFMTDOWN", "%dキロさげ"));
    ASSERT_TRUE(WriteProfileString(m_path, "LOG", "LOGOUT", "1"));
    EXPECT_EQ(ReadAll(m_path),
              "[LOG]\nLOGDIR=/home/josé/gps\nLOGOUT=1\r\n"
              "[SPECIAL]\nCLIPFMTUP=%dキロあげ\nCLIPFMTDOWN=%dキロさげ\r\n");
}

TEST_F(ProfileFileEncodingTest, Cp932FileBecomesUtf16AsAWholeForAValueItCannotHold) {
    const std::string original = Utf8ToCp932(
        "; 設定\r\n"
        "[LOG]\r\n"
        "LOGDIR=/home/user/GPS ログ\r\n"
        "[SPECIAL]\r\n"
        "CLIPFMTUP = %dキロあげ  \r\n"
        "ﾒﾓ=ﾃｽﾄ\n");
    Write(original);
    // Values code page 932 holds keep the file as it is.
    ASSERT_TRUE(WriteProfileString(m_path, "SPECIAL", "CLIPFMTDOWN", "%dキロさげ"));
    EXPECT_EQ(ReadAll(m_path), original + Utf8ToCp932("CLIPFMTDOWN=%dキロさげ\r\n"));

    ASSERT_TRUE(WriteProfileString(m_path, "LOG", "LOGDIR", "/home/josé/gps"));
    EXPECT_EQ(ReadAll(m_path), Utf16File(u"; 設定\r\n"
                                         u"[LOG]\r\n"
                                         u"LOGDIR=/home/josé/gps\r\n"
                                         u"[SPECIAL]\r\n"
                                         u"CLIPFMTUP = %dキロあげ  \r\n"
                                         u"ﾒﾓ=ﾃｽﾄ\n"
                                         u"CLIPFMTDOWN=%dキロさげ\r\n"));
    EXPECT_EQ(GetProfileString(m_path, "SPECIAL", "ﾒﾓ", ""), "ﾃｽﾄ");
    // A key or section name outside code page 932 switches it just the same.
    Write(original);
    ASSERT_TRUE(WriteProfileString(m_path, "Zoë", "K", "v"));
    EXPECT_EQ(GetProfileString(m_path, "ZOË", "K", ""), "");  // only ASCII letters fold
    EXPECT_EQ(GetProfileString(m_path, "Zoë", "K", ""), "v");
    EXPECT_EQ(GetProfileString(m_path, "LOG", "LOGDIR", ""), "/home/user/GPS ログ");
    EXPECT_EQ(ReadAll(m_path).substr(0, 2), "\xFF\xFE");
}

TEST_F(ProfileFileEncodingTest, Cp932FileThatWouldReadBackAsUtf8BecomesUtf16) {
    // "ﾃｽ" is C3 BD in code page 932, which is also UTF-8 for "ý"; "ログ" is not UTF-8 at all.
    Write(Utf8ToCp932("[LOG]\r\nLOGDIR=/home/user/GPS ログ\r\n[SPECIAL]\r\nMEMO=ﾃｽ\r\n"));
    EXPECT_EQ(GetProfileString(m_path, "SPECIAL", "MEMO", ""), "ﾃｽ");
    // Setting "ログ" away leaves only bytes that read as UTF-8.
    ASSERT_TRUE(WriteProfileString(m_path, "LOG", "LOGDIR", "/home/user/GPS"));
    EXPECT_EQ(GetProfileString(m_path, "SPECIAL", "MEMO", ""), "ﾃｽ");
    EXPECT_EQ(ReadAll(m_path),
              Utf16File(u"[LOG]\r\nLOGDIR=/home/user/GPS\r\n[SPECIAL]\r\nMEMO=ﾃｽ\r\n"));
    // A new file is no different.
    const std::string fresh = m_dir.File("fresh.ini");
    ASSERT_TRUE(WriteProfileString(fresh, "SPECIAL", "MEMO", "ﾃｽ"));
    EXPECT_EQ(GetProfileString(fresh, "SPECIAL", "MEMO", ""), "ﾃｽ");
}

TEST_F(ProfileFileEncodingTest, AtMost255CharactersOfAUnicodeValueAreUsed) {
    // In a Unicode file the limit counts UTF-16 code units: a character outside the basic plane
    // counts two and is never cut in half.
    std::string accents;
    std::string faces;
    for (int i = 0; i < 300; ++i) {
        accents += "é";
        faces += "😀";
    }
    std::string accents255;
    std::string faces127;
    for (int i = 0; i < 255; ++i)
        accents255 += "é";
    for (int i = 0; i < 127; ++i)
        faces127 += "😀";
    const std::string files[] = {"\xFF\xFE", "\xEF\xBB\xBF", "[X]\nY=é\n"};
    for (const std::string& file : files) {
        Write(file);
        CProfileFile profile;
        ASSERT_TRUE(profile.Load(m_path));
        ASSERT_TRUE(profile.Set("S", "ACCENTS", accents));
        ASSERT_TRUE(profile.Set("S", "FACES", faces));
        ASSERT_TRUE(profile.Set("S", "XFACES", "x" + faces));
        ASSERT_TRUE(profile.Save());
        const std::string kind = Name(profile.Encoding());
        EXPECT_EQ(GetProfileString(m_path, "S", "ACCENTS", ""), accents255) << kind;
        EXPECT_EQ(GetProfileString(m_path, "S", "FACES", ""), faces127) << kind;
        EXPECT_EQ(GetProfileString(m_path, "S", "XFACES", ""), "x" + faces127) << kind;
    }
}

TEST_F(ProfileFileEncodingTest, LineBreaksInValuesStayBlanksInUnicodeFiles) {
    Write(Utf16File(u"[S]\r\n"));
    ASSERT_TRUE(WriteProfileString(m_path, "S", "K", "josé\r\n[EVIL]\nx=1"));
    EXPECT_EQ(ReadAll(m_path), Utf16File(u"[S]\r\nK=josé  [EVIL] x=1\r\n"));
    EXPECT_EQ(GetProfileString(m_path, "EVIL", "x", "none"), "none");
}

}  // namespace
