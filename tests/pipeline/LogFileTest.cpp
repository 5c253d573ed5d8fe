#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
    ASSERT_TRUE(AppendLogBatch(path, "$GPGGA,1\r\n$GPRMC,1\r\n"));
    ASSERT_TRUE(AppendLogBatch(path, "$GPGSV,1"));  // a sentence closed by the next "$"
    ASSERT_TRUE(AppendLogBatch(path, "$GPGGA,2\n"));
    ASSERT_TRUE(AppendLogBatch(path, ""));
    EXPECT_EQ(ReadAll(path), "$GPGGA,1\r\n$GPRMC,1\r\n$GPGSV,1$GPGGA,2\n");
}

TEST(LogFile, APlaceThatCannotTakeTheFileFails) {
    TempDir dir;
    { std::ofstream blocker(dir.File("file")); }
    std::filesystem::create_directory(dir.File("folder"));
    EXPECT_FALSE(AppendLogBatch(dir.File("missing/a.log"), "$GPGGA\r\n"));
    EXPECT_FALSE(AppendLogBatch(dir.File("file/a.log"), "$GPGGA\r\n"));
    EXPECT_FALSE(AppendLogBatch(dir.File("folder"), "$GPGGA\r\n"));
}

}  // namespace
