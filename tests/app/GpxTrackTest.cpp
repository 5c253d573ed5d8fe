// The GPX file of a replayed drive, as track tools read it: valid against the GPX 1.1 schema
// (xmllint) and read back by GPSBabel with every fix at the position the log gave for its time.
// Both tools are Linux programs: on Windows the replay, its GPX and the checks of our own run, and
// the tools' checks are left to the Linux run.

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "RunControlFixture.h"

namespace {

#ifndef _WIN32
/// Runs a shell command; its standard output, and its exit status in `status`.
std::string RunCommand(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int result = pclose(pipe);
    status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

/// The rows of GPSBabel's unicsv output, each a map from column name to text.
std::vector<std::map<std::string, std::string>> ReadUnicsv(const std::string& text) {
    std::vector<std::map<std::string, std::string>> rows;
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> columns;
    auto split = [](const std::string& row) {
        std::vector<std::string> fields;
        std::stringstream fieldStream(row);
        for (std::string field; std::getline(fieldStream, field, ',');)
            fields.push_back(field);
        return fields;
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (columns.empty()) {
            columns = split(line);
            continue;
        }
        const std::vector<std::string> fields = split(line);
        std::map<std::string, std::string> row;
        for (size_t i = 0; i < columns.size() && i < fields.size(); ++i)
            row[columns[i]] = fields[i];
        rows.push_back(row);
    }
    return rows;
}
#endif

std::string Utf8(const std::u8string& text) {
    return std::string(text.begin(), text.end());
}

class GpxTrackTest : public RunControlFixture {};

TEST_F(GpxTrackTest, AReplayedDriveGivesAValidGpxThatGpsBabelReadsBackFixForFix) {
    CTripParam::GetInstance().m_map.m_fixPath = dir.File("~trelvik.fix");
    WriteSettings("[LOG]\nLOGOUT=1\nREGPS=1\n");
    // Two hours with traffic-light stops, a 20-minute rest, a 30 s gap and midnight (UTC).
    const std::string log = dir.File("drive.log");
    ASSERT_TRUE(WriteNmeaDrive(RealisticDrive(7200), log));
    Launch();
    SelectTab(2);
    host.SetText(IDC_NMEA_FILE, log);
    host.SetChecked(IDC_SPEED_X1, false);
    host.SetChecked(IDC_SPEED_X64, true);
    Click(IDC_SPEED_X64);
    Click(IDC_START);
    ASSERT_TRUE(Running());
    // Two marks while driving, far apart.
    int marks = 0;
    for (int tick = 0; Running() && tick < 100000; ++tick) {
        host.Advance(250);
        if ((tick == 40 || tick == 300) && host.IsEnabled(IDC_MARK)) {
            Click(IDC_MARK);
            ++marks;
        }
    }
    ASSERT_FALSE(Running());
    ASSERT_EQ(marks, 2);

    std::string gpxPath;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        if (entry.path().extension() == ".gpx")
            gpxPath = Utf8(entry.path().generic_u8string());
    }
    ASSERT_FALSE(gpxPath.empty());
    EXPECT_TRUE(PathExists(gpxPath.substr(0, gpxPath.size() - 4) + ".html"));
    const std::string gpx = ReadAll(gpxPath);

#ifndef _WIN32
    int status = 0;
    const std::string schema = std::string(TRELVIK_TEST_DATA) + "/gpx/gpx.xsd";
    const std::string lint = RunCommand(
        "xmllint --noout --schema " + Quoted(schema) + " " + Quoted(gpxPath) + " 2>&1", status);
    EXPECT_EQ(status, 0) << "xmllint (Debian libxml2-utils) rejects the file:\n"
                         << lint.substr(0, 2000);
#endif

    // The waypoints carry the page's marker names; a rest ends a stretch of the track.
    EXPECT_EQ(CountOf(gpx, "<name>出発地</name>"), 1u);
    EXPECT_EQ(CountOf(gpx, "<name>休憩地</name>"), 1u);
    EXPECT_EQ(CountOf(gpx, "<name>マーク</name>"), 2u);
    EXPECT_EQ(CountOf(gpx, "<name>到着</name>"), 1u);
    EXPECT_NE(gpx.find("<desc>休憩時間 "), std::string::npos);
    EXPECT_EQ(CountOf(gpx, "<trkseg>"), 2u);
    EXPECT_NE(gpx.find("<gpxtpx:speed>"), std::string::npos);
    const size_t points = CountOf(gpx, "<trkpt ");
    EXPECT_EQ(static_cast<long long>(points), CTripParam::GetInstance().m_map.m_fixCount);
    EXPECT_GT(points, 5000u);

#ifndef _WIN32
    const auto track = ReadUnicsv(
        RunCommand("gpsbabel -t -i gpx -f " + Quoted(gpxPath) + " -o unicsv -F - 2>&1", status));
    ASSERT_EQ(status, 0) << "gpsbabel cannot read the file";
    EXPECT_EQ(track.size(), points);

    // GPSBabel's own reading of the log, by time: every fix of the GPX is the log's fix.
    const auto fixes = ReadUnicsv(
        RunCommand("gpsbabel -t -i nmea -f " + Quoted(log) + " -o unicsv -F - 2>&1", status));
    ASSERT_EQ(status, 0);
    std::map<std::string, std::pair<double, double>> byTime;
    for (const auto& fix : fixes) {
        byTime[fix.at("Date") + " " + fix.at("Time")] = {std::atof(fix.at("Latitude").c_str()),
                                                         std::atof(fix.at("Longitude").c_str())};
    }
    // Our own points in file order, as written (seven decimals).
    std::vector<std::pair<double, double>> written;
    for (size_t at = gpx.find("<trkpt lat=\""); at != std::string::npos;
         at = gpx.find("<trkpt lat=\"", at + 1)) {
        const size_t lon = gpx.find("lon=\"", at);
        written.emplace_back(std::atof(gpx.c_str() + at + 12), std::atof(gpx.c_str() + lon + 5));
    }
    ASSERT_EQ(written.size(), track.size());
    // GPSBabel prints six decimals: what it read is our point to half a unit of the last one,
    // and its reading of the log is the same fix to one unit (two roundings).
    constexpr double READ_BACK_DEGREES = 0.5e-6 + 1e-9;
    constexpr double SAME_FIX_DEGREES = 1e-6 + 1e-9;
    const std::string firstDate = track.empty() ? "" : track.front().at("Date");
    bool crossedMidnight = false;
    size_t compared = 0;
    for (size_t i = 0; i < track.size(); ++i) {
        const auto& point = track[i];
        const double lat = std::atof(point.at("Latitude").c_str());
        const double lon = std::atof(point.at("Longitude").c_str());
        EXPECT_NEAR(lat, written[i].first, READ_BACK_DEGREES);
        EXPECT_NEAR(lon, written[i].second, READ_BACK_DEGREES);
        crossedMidnight = crossedMidnight || point.at("Date") != firstDate;
        const auto found = byTime.find(point.at("Date") + " " + point.at("Time"));
        ASSERT_NE(found, byTime.end()) << point.at("Date") << " " << point.at("Time");
        EXPECT_NEAR(lat, found->second.first, SAME_FIX_DEGREES);
        EXPECT_NEAR(lon, found->second.second, SAME_FIX_DEGREES);
        ++compared;
    }
    EXPECT_EQ(compared, points);
    EXPECT_TRUE(crossedMidnight);
#endif
}

}  // namespace
