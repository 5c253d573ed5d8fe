
#include <filesystem>
#include <fstream>

#include "TripTestSupport.h"
#include "trip/MapText.h"

namespace {

std::string ReadBytes(const std::string& path) {
    std::string bytes;
    ReadFileBytes(path, bytes);
    return bytes;
}

std::string PagePath(const TempDir& dir) {
    return dir.File("route_20240501_100000.html");
}

/// The page as UTF-8 with LF line ends (after checking that every line ends with CRLF).
std::string ReadPage(const std::string& path) {
    std::string bytes = ReadBytes(path);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare line feed at byte " << i;
        }
    }
    std::string text;
    for (const std::string& line : SplitLines(bytes))
        text += Cp932ToUtf8(line) + "\n";
    return text;
}

TEST(MapTextTest, TimeStampsAndHeadings) {
    COleDateTime start(2024, 5, 1, 10, 31, 5);
    COleDateTime end(2024, 5, 1, 10, 42, 59);
    EXPECT_EQ(PointStamp(COleDateTime(2024, 5, 1, 10, 15, 30)), "2024/05/01　10:15:30");
    EXPECT_EQ(DepartureText(start), "出発時間<BR>2024/05/01　10:31");
    EXPECT_EQ(RestHeading(start, end), "休憩時間<BR>2024/05/01　10:31～10:42<BR>");
    EXPECT_EQ(MarkHeading(start), "マーク<BR>2024/05/01　10:31<BR>");
    EXPECT_EQ(MarkHeadingWithStop(end, start, end),
              "マーク<BR>2024/05/01　10:42<BR>2024/05/01　10:31～10:42<BR>");
    EXPECT_EQ(ArrivalHeading(end), "到着時間<BR>2024/05/01　10:42<BR>");
    // A date-time that cannot be split prints its parts as -1.
    COleDateTime invalid(2024, 13, 1, 0, 0, 0);
    ASSERT_EQ(invalid.GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(PointStamp(invalid), "-001/-1/-1　-1:-1:-1");
}

TEST(MapTextTest, NumbersIgnoreTheLocale) {
    EXPECT_EQ(FormatFixed(35.0, 6), "35.000000");
    EXPECT_EQ(FormatFixed(-139.1234565, 6), "-139.123457");
    EXPECT_EQ(FormatFixed(0.25, 1), "0.2");  // ties to even, as printf does
    EXPECT_EQ(FormatFixed(0.94, 1), "0.9");
    EXPECT_DOUBLE_EQ(ReadNumber("35.123456"), 35.123456);
    EXPECT_DOUBLE_EQ(ReadNumber(" -1.5x"), -1.5);
    EXPECT_DOUBLE_EQ(ReadNumber("+2"), 2.0);
    EXPECT_EQ(ReadNumber("abc"), 0.0);
    EXPECT_EQ(ReadNumber(""), 0.0);
}

TEST_F(TripTest, ThinningKeepsAPointEveryIntervalAndTheLatestPosition) {
    Map().Start(TripTime(0));
    for (int t = 0; t <= 20; ++t)
        Map().AddPoint(TripTime(t), 35.0 + t * 0.0001, 139.0);
    Map().FlushPoints();
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadTextLines(Map().m_tempPath, lines));
    std::vector<std::string> expected = {
        "35.000000,139.000000,出発地,出発時間<BR>2024/05/01　10:00",
        "35.000600,139.000000,,2024/05/01　10:00:06",
        "35.001100,139.000000,,2024/05/01　10:00:11",
        "35.001600,139.000000,,2024/05/01　10:00:16",
        "35.002000,139.000000,,2024/05/01　10:00:20",  // where the vehicle is at the flush
    };
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(Cp932ToUtf8(lines[i]), expected[i]);
    EXPECT_EQ(Map().m_tempLines, 5);
    // Stored in CP932 with CRLF line ends.
    std::string first = Utf8ToCp932(expected[0]) + "\r\n";
    EXPECT_EQ(ReadBytes(Map().m_tempPath).substr(0, first.size()), first);

    // After a flush the next moving fix starts a point of its own.
    EXPECT_TRUE(Map().m_points.empty());
    Map().AddPoint(TripTime(21), 35.0021, 139.0);
    ASSERT_EQ(Map().m_points.size(), 1u);
    EXPECT_EQ(Map().m_points[0].m_text, "2024/05/01　10:00:21");
}

TEST_F(TripTest, IntervalZeroKeepsEveryMovingFix) {
    Map().m_pointInterval = 0;
    Map().Start(TripTime(0));
    for (int t = 0; t <= 5; ++t)
        Map().AddPoint(TripTime(t), 35.0 + t * 0.0001, 139.0);
    std::vector<std::string> stamps;
    for (const CTrackPoint& point : Map().m_points)
        stamps.push_back(point.m_text);
    // The point started by the second fix follows to the third; from then on each fix keeps its
    // own point, and the last one follows the vehicle.
    EXPECT_EQ(stamps,
              (std::vector<std::string>{"出発時間<BR>2024/05/01　10:00", "2024/05/01　10:00:02",
                                        "2024/05/01　10:00:03", "2024/05/01　10:00:04",
                                        "2024/05/01　10:00:05", "2024/05/01　10:00:05"}));
}

TEST_F(TripTest, TripThatNeverMovesWritesNoPage) {
    for (int t = 0; t < 100; t += 10)
        Fix(t, 0.0, 0.0);
    EXPECT_EQ(Map().m_htmlPath, PagePath(m_dir));
    Trip().FlushTrack();
    Trip().Reset();
    EXPECT_FALSE(PathExists(PagePath(m_dir)));
}

TEST_F(TripTest, PageWithOnlyTheDepartureShowsItAsTheArrival) {
    Fix(0, 0.0, 0.0);
    Fix(15, 160.0, 36.0, 35.001);
    Trip().FlushTrack();
    std::string page = ReadPage(PagePath(m_dir));
    EXPECT_NE(page.find("  var route = [\n"
                        "    new google.maps.LatLng(35.001000, 139.000000)\t// marker1\n"
                        "  ];\n"),
              std::string::npos);
    EXPECT_NE(page.find("     title: '到着'\n  });\n  var infowindow1 = new "
                        "google.maps.InfoWindow({\n    maxWidth: 240,\n    content: "
                        "'到着時間<BR>2024/05/01　10:00<BR><TABLE"),
              std::string::npos);
    EXPECT_EQ(page.find("var marker2"), std::string::npos);
}

// A small trip with a rest stop, a mark made while driving and a plain point, against the page
// worked out by hand (UTF-8 with LF line ends; the page on disk is CP932 with CRLF).
TEST_F(TripTest, PageOfASmallTripByteForByte) {
    Map().m_pointInterval = 60;
    Fix(0, 0.0, 0.0, 35.000);
    Fix(10, 100.0, 36.0, 35.001);  // departure
    Fix(20, 100.0, 36.0, 35.002);
    Fix(30, 110.0, 54.0, 35.003);
    Fix(40, 0.0, 0.0, 35.003);  // stop
    Fix(180, 0.0, 0.0, 35.003);
    Fix(350, 0.0, 0.0, 35.003);     // a rest now
    Fix(360, 100.0, 36.0, 35.004);  // moves on: rest stop marker
    Fix(370, 100.0, 36.0, 35.005);
    Fix(380, 120.0, 72.0, 35.006);
    Trip().Mark();
    Fix(390, 100.0, 36.0, 35.007);  // the mark's marker
    Fix(400, 100.0, 36.0, 35.008);
    Fix(410, 100.0, 36.0, 35.009);
    Fix(460, 100.0, 36.0, 35.010);  // a minute after the last kept point: kept
    Fix(470, 110.0, 36.0, 35.011);
    EXPECT_EQ(Trip().m_travelSeconds, 140u);
    EXPECT_DOUBLE_EQ(Trip().m_totalDistance, 940.0);
    Trip().FlushTrack();

    std::string expected;
    ASSERT_TRUE(ReadFileBytes(TRELVIK_TEST_DATA "/trip/small_trip_page.html", expected));
    std::string page = ReadBytes(PagePath(m_dir));
    EXPECT_EQ(page, ToCrlf(Utf8ToCp932(expected)));
    EXPECT_EQ(ReadPage(PagePath(m_dir)), expected);
}

TEST_F(TripTest, WritesBetweenResetAndNextStartKeepTheFinishedPage) {
    Fix(0, 0.0, 0.0);
    Drive(15, 225);
    Stand(240, 630, 225);
    Fix(640, 160.0, 36.0, Lat(240));
    Drive(655, 700);
    Trip().Reset();
    std::string finished = ReadBytes(PagePath(m_dir));
    ASSERT_FALSE(finished.empty());
    EXPECT_NE(ReadPage(PagePath(m_dir)).find("LatLng(35.046000, 139.000000);"),
              std::string::npos);  // centred on the last fix

    // Start after a change of source resets twice; Stop, exit and suspend flush.
    Trip().Reset();
    Trip().SetSourcePrefix("r_");
    Trip().FlushTrack();
    Map().WriteHtml(TripTime(900));
    EXPECT_EQ(ReadBytes(PagePath(m_dir)), finished);

    // The next trip writes its own page again.
    Fix(1000, 0.0, 0.0);
    Fix(1015, 160.0, 36.0);
    Trip().FlushTrack();
    EXPECT_TRUE(IsRegularFile(m_dir.File("r_route_20240501_101640.html")));
    EXPECT_EQ(ReadBytes(PagePath(m_dir)), finished);
}

TEST_F(TripTest, NoPageWhenDisabledOrItsFolderIsMissing) {
    Map().m_enabled = 0;
    Fix(0, 0.0, 0.0);
    Drive(15, 60);
    Trip().FlushTrack();
    EXPECT_FALSE(PathExists(PagePath(m_dir)));

    Map().m_enabled = 1;
    Map().m_htmlPath = m_dir.File("missing/route.html");
    Trip().FlushTrack();  // nothing to see, nothing crashes
    EXPECT_FALSE(PathExists(m_dir.File("missing")));
}

TEST_F(TripTest, FailedFlushKeepsThePointsForTheNextOne) {
    Fix(0, 0.0, 0.0);
    Drive(15, 60);
    std::string tempPath = Map().m_tempPath;
    size_t count = Map().m_points.size();
    ASSERT_GT(count, 1u);
    Map().m_tempPath = m_dir.File("missing/~trelvik.tmp");
    Map().FlushPoints();
    EXPECT_EQ(Map().m_points.size(), count);
    EXPECT_EQ(Map().m_tempLines, 0);

    Map().m_tempPath = tempPath;
    Map().FlushPoints();
    EXPECT_TRUE(Map().m_points.empty());
    EXPECT_EQ(Map().m_tempLines, static_cast<int>(count));
}

TEST_F(TripTest, TempFileIsDeletedWithTheRecord) {
    Fix(0, 0.0, 0.0);
    Drive(15, 60);
    Trip().FlushTrack();
    std::string tempPath = Map().m_tempPath;
    ASSERT_TRUE(IsRegularFile(tempPath));
    m_trip.reset();
    EXPECT_FALSE(PathExists(tempPath));
    EXPECT_TRUE(IsRegularFile(PagePath(m_dir)));  // the page stays

    // A folder of that name is none of ours to delete.
    ASSERT_TRUE(std::filesystem::create_directory(Utf8Path(tempPath)));
    m_trip = std::make_unique<CTripParam>();
    m_trip.reset();
    EXPECT_TRUE(IsDirectory(tempPath));
}

TEST_F(TripTest, LongFieldsInTheTempFileAreCutNotSplit) {
    Fix(0, 0.0, 0.0);
    Fix(15, 160.0, 36.0, 35.001);
    Trip().FlushTrack();
    // A line that the program never writes: a text of 3000 bytes and too few fields.
    std::ofstream(Map().m_tempPath, std::ios::app)
        << "35.002000,139.000000,," << std::string(3000, 'x') << "\r\n35.003\r\n";
    Map().m_tempLines = 3;
    Map().WriteHtml(TripTime(15));
    std::string page = ReadPage(PagePath(m_dir));
    EXPECT_NE(page.find("\t// " + std::string(1023, 'x') + "\n"), std::string::npos);
    EXPECT_NE(page.find("    ,new google.maps.LatLng(35.003000, 0.000000)\t// marker2\n"),
              std::string::npos);
}

}  // namespace
