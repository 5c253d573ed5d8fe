#include "app/HeadlessRunner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/TempDir.h"
#include "NmeaDriveGenerator.h"
#include "platform/Clock.h"
#include "platform/Cp932.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"
#include "platform/TextFile.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::string bytes;
    ReadFileBytes(path, bytes);
    return bytes;
}

std::string Today(const char* prefix) {
    const LocalTime now = GetLocalTimeNow();
    char name[64];
    std::snprintf(name, sizeof name, "%s%04d%02d%02d.log", prefix, now.year, now.month, now.day);
    return name;
}

class HeadlessRunnerTest : public ::testing::Test {
  protected:
    void TearDown() override { SetExecutablePathOverride(""); }

    std::string Drive(int seconds) {
        NmeaDriveOptions options;
        options.durationSeconds = seconds;
        const std::string path = dir.File("drive log.nmea");
        EXPECT_TRUE(WriteNmeaDrive(options, path));
        return path;
    }
    HeadlessOptions Options(std::vector<std::string> arguments) {
        HeadlessOptions options;
        std::string error;
        EXPECT_TRUE(ParseHeadlessArguments(arguments, options, error)) << error;
        return options;
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    TempDir dir;
    std::ostringstream out;
};

TEST(HeadlessArguments, GoodAndBadCommandLines) {
    HeadlessOptions options;
    std::string error;
    ASSERT_TRUE(ParseHeadlessArguments(
        {"--folder", "/tmp/x", "--replay", "a b.log", "--speed", "16"}, options, error));
    EXPECT_EQ(options.folder, "/tmp/x");
    EXPECT_TRUE(options.replay);
    EXPECT_EQ(options.replayPath, "a b.log");
    EXPECT_EQ(options.speed, 16);
    ASSERT_TRUE(ParseHeadlessArguments({"--speed", "max"}, options, error));
    EXPECT_TRUE(options.speedMax);
    ASSERT_TRUE(ParseHeadlessArguments({"--help"}, options, error));
    EXPECT_TRUE(options.help);

    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--speed", "3"},
                                                {"--speed", "08"},
                                                {"--speed"},
                                                {"--folder"},
                                                {"--replay"},
                                                {"--fast"},
                                                {"file.log"}}) {
        error.clear();
        EXPECT_FALSE(ParseHeadlessArguments(bad, options, error)) << bad[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(HeadlessRunnerTest, ReplayAtFullSpeedToItsEndSavesLikeClosingTheWindow) {
    const std::string settings =
        "[FUNC]\r\nFUNC=1\r\n[LOG]\r\nLOGOUT=1\r\nREGPS=1\r\n"
        "[GENERAL]\r\nXPOS=12\r\nYPOS=34\r\n";
    ASSERT_TRUE(WriteFileBytes(dir.File("trelvik.ini"), settings));
    CHeadlessRunner runner(
        Options({"--folder", dir.Path(), "--replay", Drive(600), "--speed", "max"}), out);
    EXPECT_EQ(runner.Run(), CHeadlessRunner::EXIT_DONE);

    const std::vector<std::string> lines = Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "開始後はrealtime.htmlにて現在地表示できます。");
    EXPECT_EQ(lines.back(), "NMEAファイル読み込み終了しました。");
    EXPECT_NE(out.str().find("43.06"), std::string::npos);

    EXPECT_EQ(std::string(ReadAll(dir.File(Today("r_")))).find("$GPGGA") != std::string::npos,
              true);
    EXPECT_TRUE(PathExists(dir.File("~pos.txt")));
    // Saved as at the window's close, but the command line's replay and the missing window leave
    // the user's tab and window place alone.
    EXPECT_EQ(GetProfileString(dir.File("trelvik.ini"), "FUNC", "FUNC", ""), "1");
    EXPECT_EQ(GetProfileString(dir.File("trelvik.ini"), "GENERAL", "XPOS", ""), "12");
    EXPECT_EQ(GetProfileString(dir.File("trelvik.ini"), "GENERAL", "YPOS", ""), "34");
    EXPECT_EQ(GetProfileString(dir.File("trelvik.ini"), "SPECIAL", "CLIPFMTUP", ""), "%dキロあげ");
}

TEST_F(HeadlessRunnerTest, StopRequestEndsARunningReplayAndFlushes) {
    ASSERT_TRUE(WriteFileBytes(dir.File("trelvik.ini"), "[LOG]\r\nLOGOUT=1\r\nREGPS=1\r\n"));
    CHeadlessRunner runner(
        Options({"--folder", dir.Path(), "--replay", Drive(3600), "--speed", "64"}), out);
    // As a signal would: the stop comes once the first positions were shown.
    int positions = 0;
    runner.m_onStatus = [&](const std::string& text) {
        if (text.find("43.0") != std::string::npos && ++positions == 3)
            runner.RequestStop();
    };
    EXPECT_EQ(runner.Run(), CHeadlessRunner::EXIT_DONE);
    EXPECT_GE(positions, 3);
    EXPECT_EQ(out.str().find("NMEAファイル読み込み終了しました。"), std::string::npos);
    EXPECT_NE(ReadAll(dir.File(Today("r_"))).find("$GPRMC"), std::string::npos);
    EXPECT_EQ(GetProfileString(dir.File("trelvik.ini"), "FUNC", "FUNC", "?"), "0");
}

TEST_F(HeadlessRunnerTest, RunsThatCannotStartEndWithTheirText) {
    struct Case {
        std::vector<std::string> arguments;
        const char* text;
    };
    const Case cases[] = {
        {{"--replay", ""}, "ファイルを指定してください。"},
        {{"--replay", "/nonexistent/x.log"}, "ファイルが存在しません。"},
        {{"--replay", "/tmp"}, "ディレクトリは指定できません。"},
    };
    for (const Case& c : cases) {
        out.str("");
        std::vector<std::string> arguments = {"--folder", dir.Path()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        CHeadlessRunner runner(Options(arguments), out);
        EXPECT_EQ(runner.Run(), CHeadlessRunner::EXIT_NOT_STARTED) << c.text;
        EXPECT_EQ(Lines().back(), c.text);
    }
    // The receiver without a device.
    ASSERT_TRUE(WriteFileBytes(dir.File("trelvik.ini"), "[COMM]\r\nCOM=/dev/trelvik-none\r\n"));
    out.str("");
    CHeadlessRunner runner(Options({"--folder", dir.Path()}), out);
    EXPECT_EQ(runner.Run(), CHeadlessRunner::EXIT_NOT_STARTED);
    EXPECT_EQ(Lines().back(), "COMポートのオープンに失敗しました。");
    EXPECT_TRUE(PathExists(dir.File("trelvik.ini")));

    // A folder that does not exist.
    out.str("");
    CHeadlessRunner nowhere(Options({"--folder", dir.File("missing")}), out);
    EXPECT_EQ(nowhere.Run(), CHeadlessRunner::EXIT_USAGE);
}

}  // namespace
