/*
 * These tests cover the position line from its text to its place on disk. The first ones fix the
 * format: six decimals, a decimal point in any locale, and CR LF at the end. The others write such
 * lines through WritePositionFile and read the bytes back, checking that the old content is
 * replaced whole, that failure is reported, and that a reader polling during the writes finds one
 * complete line.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "../platform/FileConditions.h"
#include "../platform/TempDir.h"
#include "pipeline/PositionFile.h"

namespace {

// Binary mode keeps CR LF as written, so comparisons are byte for byte. A file that cannot be
// opened reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Values are rounded, not cut: -58.4166666666 prints as -58.416667. A heading of -1 is printed as
// it is and left out only when withHeading is false. A tiny negative value keeps its sign, as in
// "-0.000000".
TEST(PositionFile, LinesArePrintedLikePercentF) {
    struct Case {
        double latitude, longitude;
        int heading;
        bool withHeading;
        const char* line;
    };
    const Case cases[] = {
        {43.068625, 141.350801, 275, true, "43.068625, 141.350801, 275\r\n"},
        {43.068625, 141.350801, 275, false, "43.068625, 141.350801\r\n"},
        {0.0, 0.0, -1, true, "0.000000, 0.000000, -1\r\n"},
        {0.0, 0.0, -1, false, "0.000000, 0.000000\r\n"},
        {-35.5, -58.4166666666, 0, true, "-35.500000, -58.416667, 0\r\n"},
        {89.9999995, -179.9999995, 359, true, "90.000000, -180.000000, 359\r\n"},
        {1e-7, -1e-7, 12, false, "0.000000, -0.000000\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatPositionLine(c.latitude, c.longitude, c.heading, c.withHeading), c.line);
        char expected[128];
        std::snprintf(expected, sizeof expected, "%f", c.latitude);
        EXPECT_EQ(FormatDegrees(c.latitude), expected);
    }
}

TEST(PositionFile, ADecimalCommaLocaleDoesNotChangeTheFormat) {
    // A null name only asks for the current locale. The text it returns may be overwritten by the
    // next setlocale call, so it is copied before the switch.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string restore = previous ? previous : "C";
    bool switched = false;
    // setlocale returns null for a name that is not installed, so the first one available is used.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
        if (std::setlocale(LC_NUMERIC, name)) {
            switched = true;
            break;
        }
    const std::string line = FormatPositionLine(43.5, 141.25, 9, true);
    // The locale belongs to the whole process, so it is restored before the skip or the check can
    // end the test.
    std::setlocale(LC_NUMERIC, restore.c_str());
    if (!switched)
        GTEST_SKIP() << "no decimal-comma locale installed";
    EXPECT_EQ(line, "43.500000, 141.250000, 9\r\n");
}

TEST(PositionFile, WritingReplacesTheWholeFileAndLeavesNoTempFile) {
    TempDir dir;
    const std::string path = dir.File("~pos.txt");
    {
        std::ofstream old(path, std::ios::binary);
        // Longer than the new line, so overwriting without truncation would leave a visible tail.
        old << "an older and much longer line that must not survive\r\n";
    }
    ASSERT_TRUE(WritePositionFile(path, "1.000000, 2.000000, -1\r\n"));
    EXPECT_EQ(ReadAll(path), "1.000000, 2.000000, -1\r\n");
    ASSERT_TRUE(WritePositionFile(path, "3.000000, 4.000000\r\n"));
    EXPECT_EQ(ReadAll(path), "3.000000, 4.000000\r\n");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++entries;
    // One entry means that only the position file itself is left in the folder.
    EXPECT_EQ(entries, 1);
}

TEST(PositionFile, AFolderThatCannotBeWrittenFailsAndKeepsNothingHalfDone) {
    TempDir dir;
    // A regular file where the folder should be: no user, root included, can write below it.
    { std::ofstream blocker(dir.File("gone")); }
    EXPECT_FALSE(WritePositionFile(dir.File("gone/~pos.txt"), "1.000000, 2.000000\r\n"));
    // A missing folder is a failure; it is not created on the way.
    EXPECT_FALSE(WritePositionFile(dir.File("missing/~pos.txt"), "1.000000, 2.000000\r\n"));
}

TEST(PositionFile, AFolderThatTakesNoNewFileStillGetsThePositionInPlace) {
    TempDir dir;
    const std::string path = dir.File("~pos.txt");
    ASSERT_TRUE(WritePositionFile(path, "43.068625, 141.350800, 270\r\n"));
    ReadOnlyFolder locked(dir.Path());
    REQUIRE_FILE_CONDITION(locked);
    // This line is shorter than the one before and the next is longer, so writing in place has to
    // both cut and extend the file.
    ASSERT_TRUE(WritePositionFile(path, "43.070292, 141.350800, 9\r\n"));
    EXPECT_EQ(ReadAll(path), "43.070292, 141.350800, 9\r\n");
    ASSERT_TRUE(WritePositionFile(path, "-43.070292, -141.350800, 359\r\n"));
    EXPECT_EQ(ReadAll(path), "-43.070292, -141.350800, 359\r\n");
}

TEST(PositionFile, APollingReaderNeverSeesAnEmptyOrPartialLine) {
    TempDir dir;
    const std::string path = dir.File("~pos.txt");
    // The two lines differ in length and in content, so a mixture or a cut line equals neither.
    const std::string lines[] = {"43.068625, 141.350801, 275\r\n", "-5.000000, 7.000000, -1\r\n"};
    // The file must exist before the reader starts, because a missing file would read as empty and
    // count as bad.
    ASSERT_TRUE(WritePositionFile(path, lines[0]));

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!done.load()) {
            const std::string seen = ReadAll(path);
            if (seen != lines[0] && seen != lines[1])
                ++bad;
            ++reads;
        }
    });
    constexpr int WRITES = 3000;
    for (int i = 0; i < WRITES; ++i)
        ASSERT_TRUE(WritePositionFile(path, lines[i % 2]));
    // Let the reader look at the file at least a few times, however the threads were scheduled.
    while (reads.load() < 10)
        std::this_thread::yield();
    done = true;
    // After the join no read is under way, so the count of bad reads is final.
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
