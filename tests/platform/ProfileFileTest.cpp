/*
 * Checks reading and writing of INI-style settings, both through the one-call functions
 * GetProfileString and WriteProfileString and through a CProfileFile that is loaded, changed in
 * memory and then saved. The tests put known bytes on disk or begin with no file, run the
 * operations and compare the returned values or the file's full bytes, so that line ends, spacing
 * and encoding count as results too. The fixture gives each test a folder of its own and one path
 * in it; nothing exists at that path until the test writes there.
 */
#include "platform/ProfileFile.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

namespace {

// The result of the read is dropped, so a failed read shows up only when the caller compares the
// bytes.
std::string ReadAll(const std::string& path) {
    std::string bytes;
    ReadFileBytes(path, bytes);
    return bytes;
}

class ProfileFileTest : public ::testing::Test {
  protected:
    // A fatal assertion in a helper returns from the helper alone: the test is marked as failed
    // but carries on after the call.
    void Write(const std::string& bytes) { ASSERT_TRUE(WriteFileBytes(m_path, bytes)); }

    TempDir m_dir;
    // Built from m_dir, so it must stay declared below it: members are initialized in the order of
    // their declaration.
    std::string m_path = m_dir.File("Trelvik.ini");
};

TEST_F(ProfileFileTest, MissingFileSectionOrKeyGivesTheDefault) {
    EXPECT_EQ(GetProfileString(m_path, "COMM", "COM", "1"), "1");
    Write("[COMM]\r\nCOM=3\r\n");
    EXPECT_EQ(GetProfileString(m_path, "COMM", "BAUD", "9600"), "9600");
    EXPECT_EQ(GetProfileString(m_path, "USO", "COM", "x"), "x");
    EXPECT_EQ(GetProfileString(m_path, "COMM", "COM", "1"), "3");
    EXPECT_EQ(GetProfileString(m_dir.Path(), "COMM", "COM", "1"), "1");  // a folder

    // A profile whose Load failed can still be asked: it behaves like an empty one.
    CProfileFile profile;
    EXPECT_FALSE(profile.Load(m_dir.File("missing.ini")));
    EXPECT_EQ(profile.Get("FUNC", "FUNC", "0"), "0");
    EXPECT_FALSE(profile.Has("FUNC", "FUNC"));
}

TEST_F(ProfileFileTest, ValuesFollowTheProfileRules) {
    // The sample mixes CRLF with bare LF, pads names and values with spaces and tabs, and has
    // quotes that match, differ or stay open.
    Write(
        "; settings\r\n"
        "orphan=before any section\r\n"
        "[  Special ]\r\n"
        "TRANS   =   1   \r\n"
        "\tClipMin\t=\t-5\t\r\n"
        "CLIPFMTUP=\"%d up \"\r\n"
        "CLIPFMTDOWN=' %d down'\r\n"
        "HALF=\"open\r\n"
        "MIXED=\"x'\r\n"
        "EMPTY=\r\n"
        "QUOTES=\"\"\r\n"
        "EQUALS=a=b=c\r\n"
        "just a line\r\n"
        ";TRANSCOM=7\r\n"
        "TRANSCOM=3\r\n"
        "TRANSCOM=4\r\n"
        "[log]\n"
        "LOGDIR=/home/u/logs\n"
        "GMAPIVAL=10\n");
    // Section and key names are compared without regard to case or padding. Blanks are trimmed
    // outside the quotes only: "%d up " loses its quotes but keeps its last space. HALF and MIXED
    // have no matching pair, so their quotes belong to the value. The value starts after the first
    // equals sign, which makes EQUALS "a=b=c".
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"SPECIAL", "TRANS", "1"},
        {"special", "trans", "1"},
        {"Special", "CLIPMIN", "-5"},
        {"SPECIAL", "CLIPFMTUP", "%d up "},
        {"SPECIAL", "CLIPFMTDOWN", " %d down"},
        {"SPECIAL", "HALF", "\"open"},
        {"SPECIAL", "MIXED", "\"x'"},
        {"SPECIAL", "EMPTY", ""},
        {"SPECIAL", "QUOTES", ""},
        {"SPECIAL", "EQUALS", "a=b=c"},
        {"SPECIAL", "TRANSCOM", "3"},  // the first of two lines; the comment is none
        {"LOG", "LOGDIR", "/home/u/logs"},
        {"Log", "GmapIval", "10"},
    };
    CProfileFile profile;
    ASSERT_TRUE(profile.Load(m_path));
    for (const Case& c : cases) {
        // The fallback is not an empty string, so the empty results for EMPTY and QUOTES prove
        // that the keys were found.
        EXPECT_EQ(profile.Get(c.section, c.key, "default"), c.value) << c.section << "/" << c.key;
    }
    // A key above the first section header belongs to no section, and certainly not to the one
    // that follows.
    EXPECT_EQ(profile.Get("SPECIAL", "orphan", "none"), "none");
    EXPECT_EQ(profile.Get("SPECIAL", "just a line", "none"), "none");
    EXPECT_EQ(profile.Get("SPECIAL", ";TRANSCOM", "none"), "none");
    EXPECT_EQ(profile.Get("LOG", "TRANS", "none"), "none");  // no leaking across sections
}

TEST_F(ProfileFileTest, ValuesAreCp932InTheFileAndUtf8Outside) {
    ASSERT_TRUE(WriteProfileString(m_path, "SPECIAL", "CLIPFMTUP", "%dキロあげ"));
    // Each of the four kana takes two bytes in the file: 83 4C, 83 8D, 82 A0 and 82 B0.
    EXPECT_EQ(ReadAll(m_path), "[SPECIAL]\r\nCLIPFMTUP=%d\x83\x4C\x83\x8D\x82\xA0\x82\xB0\r\n");
    EXPECT_EQ(GetProfileString(m_path, "SPECIAL", "CLIPFMTUP", ""), "%dキロあげ");

    // A section name whose last byte pair ends in the byte of "]" ("ゾ" is 83 5D).
    ASSERT_TRUE(WriteProfileString(m_path, "ゾーン", "名前", "値"));
    EXPECT_EQ(GetProfileString(m_path, "ゾーン", "名前", ""), "値");
    // This header is the bytes 5B 83 5D 5D. Taking the first 5D for the closing bracket would cut
    // the character in half and lose the name.
    ASSERT_TRUE(WriteProfileString(m_path, "ゾ", "K", "v"));
    EXPECT_EQ(GetProfileString(m_path, "ゾ", "K", ""), "v");
    // The shorter name is the beginning of this one, so sections must be matched by their whole
    // name.
    EXPECT_EQ(GetProfileString(m_path, "ゾーン", "名前", ""), "値");
}

TEST_F(ProfileFileTest, WritingChangesOnlyItsOwnLine) {
    const std::string original =
        "; written by hand\r\n"
        "[COMM]\r\n"
        "COM = 3   \r\n"
        "unknown=kept\r\n"
        "  BAUD\t=\t4800\r\n"
        "\r\n"
        "[Other]\n"
        "x=1\n"
        "garbage line without equals\r\n";
    Write(original);
    // The names differ from the file in case only. The existing line is changed and keeps its own
    // spelling, with no second section or key added.
    ASSERT_TRUE(WriteProfileString(m_path, "comm", "com", "5"));
    ASSERT_TRUE(WriteProfileString(m_path, "COMM", "BAUD", "9600"));
    // Everything up to the value stays, including the tabs around BAUD's equals sign. The blanks
    // that followed the old 3 go with the old value.
    EXPECT_EQ(ReadAll(m_path),
              "; written by hand\r\n"
              "[COMM]\r\n"
              "COM = 5\r\n"
              "unknown=kept\r\n"
              "  BAUD\t=\t9600\r\n"
              "\r\n"
              "[Other]\n"
              "x=1\n"
              "garbage line without equals\r\n");
}

TEST_F(ProfileFileTest, NewKeysGoToTheEndOfTheirSectionAndNewSectionsToTheEndOfTheFile) {
    Write("[COMM]\r\nCOM=1\r\n\r\n[LOG]\r\nLOGOUT=0");  // no line end at the very end
    CProfileFile profile;
    ASSERT_TRUE(profile.Load(m_path));
    // The new line goes right after COM=1, ahead of the blank line that separates the sections.
    ASSERT_TRUE(profile.Set("COMM", "AUTO", "1"));
    // The last line must first get a line end, or the file would read LOGOUT=0LOGDIR= as a single
    // entry.
    ASSERT_TRUE(profile.Set("LOG", "LOGDIR", ""));
    ASSERT_TRUE(profile.Set("GENERAL", "XPOS", "-9999"));
    // Finds the section that the Set before it made in memory, so the header is written once.
    ASSERT_TRUE(profile.Set("GENERAL", "YPOS", "40"));
    ASSERT_TRUE(profile.Save());
    EXPECT_EQ(ReadAll(m_path),
              "[COMM]\r\nCOM=1\r\nAUTO=1\r\n\r\n"
              "[LOG]\r\nLOGOUT=0\r\nLOGDIR=\r\n"
              "[GENERAL]\r\nXPOS=-9999\r\nYPOS=40\r\n");
}

TEST_F(ProfileFileTest, FileCreatedFromNothingKeepsTheOrderOfWriting) {
    CProfileFile profile;
    // Load returns false but still leaves the path with the object, and the later Save writes
    // there.
    EXPECT_FALSE(profile.Load(m_path));
    EXPECT_TRUE(profile.Save());  // nothing set: nothing written
    EXPECT_FALSE(IsRegularFile(m_path));
    const char* keys[][3] = {{"FUNC", "FUNC", "0"},    {"COMM", "COM", "1"},
                             {"COMM", "BAUD", "9600"}, {"COMM", "AUTO", "0"},
                             {"LOG", "LOGDIR", ""},    {"SHELLEXECUTE", "BROWSER", "1"}};
    for (const auto& k : keys)
        ASSERT_TRUE(profile.Set(k[0], k[1], k[2]));
    EXPECT_TRUE(profile.IsModified());
    ASSERT_TRUE(profile.Save());
    EXPECT_FALSE(profile.IsModified());
    EXPECT_EQ(ReadAll(m_path),
              "[FUNC]\r\nFUNC=0\r\n[COMM]\r\nCOM=1\r\nBAUD=9600\r\nAUTO=0\r\n"
              "[LOG]\r\nLOGDIR=\r\n[SHELLEXECUTE]\r\nBROWSER=1\r\n");

    // A second object has to read the values from disk, so nothing kept in memory by the first can
    // hide a bad save.
    CProfileFile again;
    ASSERT_TRUE(again.Load(m_path));
    for (const auto& k : keys)
        EXPECT_EQ(again.Get(k[0], k[1], "missing"), k[2]) << k[1];
    // Writing the same values again changes nothing.
    for (const auto& k : keys)
        again.Set(k[0], k[1], k[2]);
    // The flag follows a change of content, not the call of Set.
    EXPECT_FALSE(again.IsModified());
}

TEST_F(ProfileFileTest, AtMost255BytesOfAValueAreUsed) {
    std::string ascii(300, 'a');
    ASSERT_TRUE(WriteProfileString(m_path, "S", "ASCII", ascii));
    EXPECT_EQ(GetProfileString(m_path, "S", "ASCII", ""), std::string(255, 'a'));
    EXPECT_EQ(GetProfileString(m_path, "S", "ASCII", "").size(), PROFILE_VALUE_MAX_BYTES);

    // Quotes are removed before the limit applies.
    ASSERT_TRUE(WriteProfileString(m_path, "S", "QUOTED", "\"" + std::string(255, 'q') + "\""));
    // The value passed in is 257 bytes with its quotes. Cutting first would leave the opening
    // quote and only 254 letters.
    EXPECT_EQ(GetProfileString(m_path, "S", "QUOTED", ""), std::string(255, 'q'));

    // 255 bytes of code page 932 are 127 double-byte characters: the 128th is not cut in half.
    std::string kana;
    for (int i = 0; i < 200; ++i)
        kana += "あ";
    ASSERT_TRUE(WriteProfileString(m_path, "S", "KANA", "x" + kana));
    std::string expected = "x";
    for (int i = 0; i < 127; ++i)
        expected += "あ";
    // One byte for the x and 127 times two for the kana make exactly 255, so the limit is filled.
    EXPECT_EQ(GetProfileString(m_path, "S", "KANA", ""), expected);
    ASSERT_TRUE(WriteProfileString(m_path, "S", "KANA2", kana));
    // Without the x, 127 characters take 254 bytes. The one byte left would be half of the 128th
    // character, so it stays unused. Dropping the x from the expected text leaves just those 127.
    EXPECT_EQ(GetProfileString(m_path, "S", "KANA2", ""), expected.substr(1));
}

TEST_F(ProfileFileTest, NamesThatWouldBreakTheFileAreRefused) {
    CProfileFile profile;
    profile.Load(m_path);
    // Each refused name would be read back as something else: a bracket ends the header early, an
    // equals sign ends the key, a semicolon starts a comment and a line break starts a new line.
    EXPECT_FALSE(profile.Set("", "KEY", "v"));
    EXPECT_FALSE(profile.Set("A]B", "KEY", "v"));
    EXPECT_FALSE(profile.Set("A\nB", "KEY", "v"));
    EXPECT_FALSE(profile.Set("S", "", "v"));
    EXPECT_FALSE(profile.Set("S", "K=V", "v"));
    EXPECT_FALSE(profile.Set("S", "K\r\n[X]", "v"));
    EXPECT_FALSE(profile.Set("S", ";K", "v"));
    // A refused Set must leave no trace, or a later Save would write a file for nothing.
    EXPECT_FALSE(profile.IsModified());

    // A line break in a value cannot open a new line or section.
    ASSERT_TRUE(profile.Set("S", "K", "one\r\n[EVIL]\nx=1"));
    ASSERT_TRUE(profile.Save());
    // Every CR and every LF becomes one space, hence two spaces before [EVIL] and one before x.
    EXPECT_EQ(ReadAll(m_path), "[S]\r\nK=one  [EVIL] x=1\r\n");
    EXPECT_EQ(GetProfileString(m_path, "EVIL", "x", "none"), "none");
}

TEST_F(ProfileFileTest, OddFilesDoNotBreakIt) {
    // Binary bytes, a NUL, a 10,000-character line, UTF-8 without a mark, a lone lead byte.
    std::string binary;
    // Since 37 is odd, the steps run through all 256 byte values before repeating, so the 4096
    // bytes hold each value 16 times.
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 37 + 11) & 0xFF);
    std::string longLine = "LONG=" + std::string(10000, 'z');
    // The NUL is added as a string of length one, because a NUL inside a plain literal would end
    // the text there.
    Write(binary + "\r\n[A]\r\n" + longLine + "\r\nNUL=a" + std::string(1, '\0') +
          "b\r\nUTF8=キロ\r\nLEAD=\x82\r\n");
    CProfileFile profile;
    ASSERT_TRUE(profile.Load(m_path));
    EXPECT_EQ(profile.Get("A", "LONG", ""), std::string(255, 'z'));
    // The explicit length keeps the bytes after the NUL in the expected value.
    EXPECT_EQ(profile.Get("A", "NUL", ""), std::string("a\0b", 3));
    // The file as a whole is no UTF-8, so the line is read as code page 932.
    EXPECT_FALSE(profile.Get("A", "UTF8", "").empty());
    EXPECT_FALSE(profile.Get("A", "LEAD", "").empty());
    ASSERT_TRUE(profile.Set("A", "NEW", "1"));
    ASSERT_TRUE(profile.Save());
    std::string bytes = ReadAll(m_path);
    EXPECT_EQ(bytes.substr(0, binary.size()), binary);  // untouched
    // The 255-byte limit applies to the value handed out; saving keeps the long line in full.
    EXPECT_NE(bytes.find(longLine + "\r\n"), std::string::npos);
    EXPECT_EQ(GetProfileString(m_path, "A", "NEW", ""), "1");
}

TEST_F(ProfileFileTest, FileWithUtf8MarkStaysUtf8) {
    // The three bytes in front are the UTF-8 mark. They switch the whole file from code page 932
    // to UTF-8.
    Write("\xEF\xBB\xBF[SPECIAL]\r\nCLIPFMTUP=%dキロあげ\r\n");
    EXPECT_EQ(GetProfileString(m_path, "SPECIAL", "CLIPFMTUP", ""), "%dキロあげ");
    ASSERT_TRUE(WriteProfileString(m_path, "SPECIAL", "CLIPFMTDOWN", "%dキロさげ"));
    // The added line must be UTF-8 as well, since one file cannot be read in two encodings.
    EXPECT_EQ(ReadAll(m_path),
              "\xEF\xBB\xBF[SPECIAL]\r\nCLIPFMTUP=%dキロあげ\r\nCLIPFMTDOWN=%dキロさげ\r\n");
}

TEST_F(ProfileFileTest, SaveReportsAFolderItCannotWrite) {
    CProfileFile profile;
    profile.Load(m_dir.File("no/such/folder/x.ini"));
    ASSERT_TRUE(profile.Set("S", "K", "v"));
    EXPECT_FALSE(profile.Save());
    // The change is still pending after a failed Save, so the caller can tell that it has not
    // reached the disk.
    EXPECT_TRUE(profile.IsModified());
    EXPECT_FALSE(WriteProfileString(m_dir.File("no/such/folder/x.ini"), "S", "K", "v"));
}

}  // namespace
