#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/FileConditions.h"
#include "../platform/TempDir.h"
#include "pipeline/LogFile.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LogFile, BatchesAreAppendedByteForByte) {
    TempDir dir;
    const std::string path = dir.File("20240615.log");
    ASSERT_EQ(AppendLogBytes(path, "$GPGGA,1\r\n$GPRMC,1\r\n"), 20u);
    ASSERT_EQ(AppendLogBytes(path, "$GPGSV,1"), 8u);  // a sentence closed by the next "$"
    ASSERT_EQ(AppendLogBytes(path, "$GPGGA,2\n"), 9u);
    ASSERT_EQ(AppendLogBytes(path, ""), 0u);
    EXPECT_EQ(ReadAll(path), "$GPGGA,1\r\n$GPRMC,1\r\n$GPGSV,1$GPGGA,2\n");
}

TEST(LogFile, APlaceThatCannotTakeTheFileFails) {
    TempDir dir;
    { std::ofstream blocker(dir.File("file")); }
    std::filesystem::create_directory(dir.File("folder"));
    EXPECT_EQ(AppendLogBytes(dir.File("missing/a.log"), "$GPGGA\r\n"), 0u);
    EXPECT_EQ(AppendLogBytes(dir.File("file/a.log"), "$GPGGA\r\n"), 0u);
    EXPECT_EQ(AppendLogBytes(dir.File("folder"), "$GPGGA\r\n"), 0u);
}

TEST(LogFile, WhatWentInBeforeTheDiskFilledStaysAndIsCounted) {
    TempDir dir;
    const std::string path = dir.File("20240615.log");
    // Another program wrote to the same log; then the disk takes only ten more bytes of ours.
    { std::ofstream(path, std::ios::binary) << "$GPTXT,other\r\n"; }
    const std::string batch = "$GPGGA,1\r\n$GPRMC,1\r\n";
    {
        FileSizeLimit full(14 + 10);
        REQUIRE_FILE_CONDITION(full);
        EXPECT_EQ(AppendLogBytes(path, batch), 10u);
    }
    EXPECT_EQ(ReadAll(path), "$GPTXT,other\r\n" + batch.substr(0, 10)) << "never cut back";
    EXPECT_EQ(AppendLogBytes(path, batch.substr(10)), 10u);
    EXPECT_EQ(ReadAll(path), "$GPTXT,other\r\n" + batch);
}

/// `count` numbered lines of the given file's name, each with its length.
void Lines(const std::string& name, int from, int count, std::string& text,
           std::vector<uint16_t>& lengths) {
    text.clear();
    lengths.clear();
    for (int i = from; i < from + count; ++i) {
        const std::string line = "$GPTXT," + name + "," + std::to_string(i) + "\r\n";
        text += line;
        lengths.push_back(static_cast<uint16_t>(line.size()));
    }
}

TEST(KeptLogLines, EachFileGetsItsOwnLinesInOrder) {
    TempDir dir;
    const std::string a = dir.File("a/20240615.log");
    const std::string b = dir.File("b/20240616.log");
    CKeptLogLines kept;
    std::string text;
    std::vector<uint16_t> lengths;
    std::string expectA, expectB;
    // Batches of two files, taking turns, while neither folder is there.
    for (int round = 0; round < 3; ++round) {
        Lines("a", round * 4, 4, text, lengths);
        EXPECT_EQ(kept.Keep(a, text, lengths, 0), 0);
        expectA += text;
        Lines("b", round * 5, 5, text, lengths);
        EXPECT_EQ(kept.Keep(b, text, lengths, 0), 0);
        expectB += text;
        EXPECT_FALSE(kept.WriteOut());
    }
    EXPECT_EQ(kept.Lines(), 27);
    EXPECT_TRUE(kept.Holds(a));
    EXPECT_TRUE(kept.Holds(b));

    // One folder comes back: only its file is written, and only with its own lines.
    std::filesystem::create_directory(dir.File("b"));
    EXPECT_FALSE(kept.WriteOut());
    EXPECT_EQ(ReadAll(b), expectB);
    EXPECT_FALSE(kept.Holds(b));
    EXPECT_EQ(kept.Lines(), 12);

    std::filesystem::create_directory(dir.File("a"));
    EXPECT_TRUE(kept.WriteOut());
    EXPECT_EQ(ReadAll(a), expectA);
    EXPECT_EQ(ReadAll(b), expectB);
    EXPECT_TRUE(kept.Empty());
}

TEST(KeptLogLines, TheRestOfAPartlyWrittenBatchGoesFirstAndOnce) {
    TempDir dir;
    const std::string path = dir.File("20240615.log");
    std::string text;
    std::vector<uint16_t> lengths;
    Lines("a", 0, 3, text, lengths);  // 3 lines of 12 bytes
    ASSERT_EQ(text.size(), 36u);
    CKeptLogLines kept;
    // 20 bytes went in: the first line and 8 bytes of the second.
    ASSERT_EQ(AppendLogBytes(path, text.substr(0, 20)), 20u);
    kept.Keep(path, text, lengths, 20);
    EXPECT_EQ(kept.Lines(), 2);
    {
        FileSizeLimit full(22);  // 2 more bytes of the rest: the second line is still not whole
        REQUIRE_FILE_CONDITION(full);
        EXPECT_FALSE(kept.WriteOut());
    }
    EXPECT_EQ(kept.Lines(), 2);
    EXPECT_EQ(ReadAll(path), text.substr(0, 22));
    std::string next;
    Lines("a", 3, 1, next, lengths);
    kept.Keep(path, next, lengths, 0);
    EXPECT_EQ(kept.Lines(), 3);
    EXPECT_TRUE(kept.WriteOut());
    EXPECT_EQ(ReadAll(path), text + next);
}

TEST(KeptLogLines, BeyondTheBoundTheOldestLinesOfAnyFileAreGivenUp) {
    TempDir dir;
    CKeptLogLines kept;
    std::string text;
    std::vector<uint16_t> lengths;
    Lines("a", 0, 100, text, lengths);
    EXPECT_EQ(kept.Keep(dir.File("x/a.log"), text, lengths, 0), 0);
    std::string newest;
    Lines("b", 0, CKeptLogLines::MAX_LINES, newest, lengths);
    EXPECT_EQ(kept.Keep(dir.File("x/b.log"), newest, lengths, 0), 100);
    EXPECT_FALSE(kept.Holds(dir.File("x/a.log")));
    EXPECT_EQ(kept.Lines(), CKeptLogLines::MAX_LINES);
    std::filesystem::create_directory(dir.File("x"));
    EXPECT_TRUE(kept.WriteOut());
    EXPECT_FALSE(std::filesystem::exists(dir.File("x/a.log")));
    EXPECT_EQ(ReadAll(dir.File("x/b.log")), newest);
}

/// True when `text` is whole NMEA lines only: each starts with '$', holds no other, and ends with
/// CR LF.
bool OnlyWholeLines(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos || text[at] != '$' || text.find('$', at + 1) < end)
            return false;
        at = end + 2;
    }
    return true;
}

TEST(KeptLogLines, BeyondTheBoundTheRestOfACutLineStaysAndOnlyWholeLinesAreGivenUp) {
    // The disk filled after 5 bytes of the first line; it stays full while lines pile up past
    // the bound, for this file alone or beside another one.
    for (const bool otherFile : {false, true}) {
        TempDir dir;
        const std::string path = dir.File("20240615.log");
        const std::string other = dir.File("away/20240616.log");
        std::string text;
        std::vector<uint16_t> lengths;
        Lines("a", 0, 3, text, lengths);
        ASSERT_EQ(AppendLogBytes(path, text.substr(0, 5)), 5u);
        CKeptLogLines kept;
        EXPECT_EQ(kept.Keep(path, text, lengths, 5), 0);
        std::string newest;
        std::vector<uint16_t> newestLengths;
        Lines("b", 0, CKeptLogLines::MAX_LINES, newest, newestLengths);
        // Two whole lines of "a" and the oldest of "b" (when it goes to the same file) make room.
        EXPECT_EQ(kept.Keep(otherFile ? other : path, newest, newestLengths, 0), 3) << otherFile;
        EXPECT_TRUE(kept.Holds(path)) << "the rest of the cut line is kept";

        std::filesystem::create_directory(dir.File("away"));
        EXPECT_TRUE(kept.WriteOut());
        const std::string log = ReadAll(path);
        EXPECT_TRUE(OnlyWholeLines(log)) << log.substr(0, 80);
        const std::string firstLine = text.substr(0, lengths[0]);
        if (otherFile) {
            EXPECT_EQ(log, firstLine);
            EXPECT_EQ(ReadAll(other), newest.substr(newestLengths[0]));
        } else {
            EXPECT_EQ(log, firstLine + newest.substr(newestLengths[0]));
        }
    }
}

}  // namespace
