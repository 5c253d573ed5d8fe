#include <filesystem>
#include <string>

#include "../platform/FileConditions.h"
#include "ReceiveFixture.h"

namespace {

// The NMEA log while its folder is away (a removable drive pulled out, a network folder down):
// nothing already received may be lost when the folder comes back.
class PairingLogTest : public ReceiveFixture {
  protected:
    void SetUp() override {
        ReceiveFixture::SetUp();
        m_dlg->m_logging = 1;
        m_dlg->m_logAllSentences = 1;
    }

    /// Feeds `count` distinct sentences and returns them as the log should hold them.
    std::string FeedLines(int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += NmeaSentence("GPTXT,01,01,02,line" + std::to_string(m_next++));
        Feed(text);
        return text;
    }

    static size_t CountOf(const std::string& text, const std::string& part) {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    void RemoveLogFolder() { std::filesystem::remove_all(m_dir.File("log")); }
    void RestoreLogFolder() { std::filesystem::create_directory(m_dir.File("log")); }

    int m_next = 0;
};

TEST_F(PairingLogTest, ABatchThatCannotBeWrittenIsKeptAndWrittenWhenTheFolderComesBack) {
    RemoveLogFolder();
    const std::string first = FeedLines(256);
    EXPECT_EQ(Status(), "ログファイルに書き込めません。");
    EXPECT_EQ(m_dlg->m_pendingLog.Lines(), 256);
    EXPECT_EQ(m_dlg->m_logLineCount, 0);

    // While lines wait, every position says so.
    m_dlg->m_logAllSentences = 0;
    Feed(Gga("120000.00") + Rmc("120000.00"));
    EXPECT_EQ(Status(), "43.068625, 141.350800　ログファイルに書き込めません。\n");
    const std::string pair = Gga("120000.00") + Rmc("120000.00");
    m_dlg->m_logAllSentences = 1;

    // Still away at the next batch: that one waits behind the first.
    const std::string second = FeedLines(254);
    EXPECT_EQ(m_dlg->m_pendingLog.Lines(), 512);

    RestoreLogFolder();
    const std::string third = FeedLines(100);
    m_dlg->FlushLogLines();
    EXPECT_EQ(LogFile(), first + pair + second + third);
    EXPECT_EQ(m_dlg->m_pendingLog.Lines(), 0);
    EXPECT_TRUE(m_dlg->m_pendingLog.Empty());

    m_dlg->m_logAllSentences = 0;
    Feed(Gga("120001.00") + Rmc("120001.00"));
    EXPECT_EQ(Status(), "43.068625, 141.350800\n");
}

TEST_F(PairingLogTest, KeptLinesAreBoundedAndTheOldestAreGivenUp) {
    RemoveLogFolder();
    std::string all;
    for (int batch = 0; batch < 20; ++batch)
        all += FeedLines(256);
    EXPECT_EQ(m_dlg->m_pendingLog.Lines(), 4096);
    EXPECT_EQ(Status(), "ログファイルに書き込めません。古いログを破棄しました。");

    RestoreLogFolder();
    m_dlg->FlushLogLines();
    // The newest 4096 lines, whole and in order: 4 batches of 256 were given up.
    std::string expected;
    for (int i = 4 * 256; i < 20 * 256; ++i)
        expected += NmeaSentence("GPTXT,01,01,02,line" + std::to_string(i));
    EXPECT_EQ(LogFile(), expected);
}

TEST_F(PairingLogTest, AFlushWithNothingNewStillWritesTheKeptLines) {
    RemoveLogFolder();
    const std::string kept = FeedLines(256);
    m_dlg->FlushLogLines();  // as Stop does, with the folder still away
    EXPECT_EQ(m_dlg->m_pendingLog.Lines(), 256);
    EXPECT_EQ(Status(), "ログファイルに書き込めません。");
    RestoreLogFolder();
    m_dlg->FlushLogLines();
    EXPECT_EQ(LogFile(), kept);
    EXPECT_EQ(m_dlg->m_pendingLog.Lines(), 0);
}

TEST_F(PairingLogTest, KeptLinesGoToTheFileTheyWereMeantFor) {
    RemoveLogFolder();
    const std::string oldDay = FeedLines(256);
    // A new run on another day logs elsewhere; the old folder is still away.
    const std::string oldPath = m_dlg->m_logFilePath;
    m_dlg->m_logFilePath = m_dir.File("20240616.log");
    const std::string newDay = FeedLines(256);
    EXPECT_EQ(ReadFile(m_dir.File("20240616.log")), newDay);
    EXPECT_EQ(m_dlg->m_pendingLog.Lines(), 256);

    RestoreLogFolder();
    const std::string more = FeedLines(10);
    m_dlg->FlushLogLines();
    EXPECT_EQ(ReadFile(oldPath), oldDay);
    EXPECT_EQ(ReadFile(m_dir.File("20240616.log")), newDay + more);
}

TEST_F(PairingLogTest, KeptLinesOfTwoFilesThatBothFailAreNeverMixed) {
    RemoveLogFolder();
    const std::string oldPath = m_dlg->m_logFilePath;
    const std::string oldDay = FeedLines(256);
    // The next run logs into another folder that is away too.
    m_dlg->m_logFilePath = m_dir.File("other/20240616.log");
    const std::string newDay = FeedLines(256);
    EXPECT_EQ(m_dlg->m_pendingLog.Lines(), 512);
    const std::string newDayMore = FeedLines(256);

    RestoreLogFolder();
    std::filesystem::create_directory(m_dir.File("other"));
    m_dlg->FlushLogLines();
    EXPECT_EQ(ReadFile(oldPath), oldDay);
    EXPECT_EQ(ReadFile(m_dlg->m_logFilePath), newDay + newDayMore);
    EXPECT_TRUE(m_dlg->m_pendingLog.Empty());
}

TEST_F(PairingLogTest, ABatchWrittenInPartIsNeitherCutBackNorDoubled) {
    // Another program logs to the same file; then the disk fills up in the middle of our batch.
    const std::string others = NmeaSentence("GPTXT,01,01,02,from another program");
    { std::ofstream(m_dlg->m_logFilePath, std::ios::binary) << others; }
    std::string first;
    {
        FileSizeLimit full(others.size() + 1000);
        REQUIRE_FILE_CONDITION(full);
        first = FeedLines(256);
        EXPECT_EQ(Status(), "ログファイルに書き込めません。");
        EXPECT_EQ(LogFile(), others + first.substr(0, 1000)) << "what went in stays";
        EXPECT_GT(m_dlg->m_pendingLog.Lines(), 200);
    }
    const std::string second = FeedLines(3);
    m_dlg->FlushLogLines();
    EXPECT_EQ(LogFile(), others + first + second);
    EXPECT_TRUE(m_dlg->m_pendingLog.Empty());
}

TEST_F(PairingLogTest, WithoutLoggingTheBufferIsEmptiedAndKeptLinesWait) {
    RemoveLogFolder();
    FeedLines(256);
    FeedLines(3);
    m_dlg->m_logging = 0;
    m_dlg->FlushLogLines();
    EXPECT_EQ(m_dlg->m_logLineCount, 0);
    EXPECT_EQ(m_dlg->m_pendingLog.Lines(), 256);
}

TEST_F(PairingLogTest, APositionFileFolderThatCannotBeWrittenLosesNoLogLine) {
    m_dlg->m_posFilePath = m_dir.File("gone/~pos.txt");
    m_dlg->m_logAllSentences = 0;
    std::string expected;
    for (int s = 0; s < 200; ++s) {
        char time[16];
        std::snprintf(time, sizeof time, "12%02d%02d.00", s / 60, s % 60);
        const std::string pair = Gga(time) + Rmc(time);
        Feed(pair);
        expected += pair;
    }
    EXPECT_EQ(Status(), "緯度経度をファイル出力できません。");
    m_dlg->FlushLogLines();
    EXPECT_EQ(LogFile(), expected);
}

}  // namespace

TEST_F(PairingLogTest, ADiskFullInTheMiddleOfALineForLongerThanTheBoundLeavesOnlyWholeLines) {
    std::string all;
    std::string written;
    {
        // The disk fills in the middle of a line and stays full while lines keep coming, far
        // past what is kept.
        FileSizeLimit full(1000);
        REQUIRE_FILE_CONDITION(full);
        for (int batch = 0; batch < 20; ++batch)
            all += FeedLines(256);
        written = LogFile();
        ASSERT_EQ(written, all.substr(0, 1000));
        ASSERT_NE(written.substr(written.size() - 2), "\r\n") << "the line was cut";
        EXPECT_EQ(Status(), "ログファイルに書き込めません。古いログを破棄しました。");
    }
    // Room again: the cut line is finished first, then the newest lines follow, each whole.
    all += FeedLines(3);
    m_dlg->FlushLogLines();
    EXPECT_TRUE(m_dlg->m_pendingLog.Empty());
    const std::string log = LogFile();
    const size_t cutLineEnd = all.find("\r\n", 1000) + 2;
    ASSERT_EQ(log.substr(0, cutLineEnd), all.substr(0, cutLineEnd));
    // The rest is the newest lines, unbroken up to the last one received.
    const std::string rest = log.substr(cutLineEnd);
    EXPECT_EQ(rest, all.substr(all.size() - rest.size()));
    EXPECT_EQ(rest.front(), '$');
    EXPECT_GE(CountOf(rest, "\r\n"), static_cast<size_t>(CKeptLogLines::MAX_LINES - 1));
    EXPECT_EQ(CountOf(log, "$"), CountOf(log, "\r\n")) << "no line glued to another";
}
