// The page written while the temp file is read through a buffer must be the very page that the
// plain way gives: every line of the temp file read into memory, split into fields, turned into
// UTF-8 and back, and the whole page converted at the end. That plain way is kept here as the
// reference, and long and odd temp files are written through both.

#include <fstream>
#include <string>
#include <vector>

#include "../platform/FileConditions.h"
#include "TripTestSupport.h"
#include "pipeline/FieldList.h"
#include "trip/MapText.h"
#include "trip/TempPointFile.h"

namespace {

// ---- The reference: the temp file read whole, the page built as UTF-8 and converted once ----

std::string ReferenceField(int n, const CFieldList& list) {
    if (list.count < n)
        return std::string();
    char buffer[1024];
    GetField(n, &list, sizeof buffer, buffer);
    return buffer;
}

bool ReferenceReadPoints(const std::string& path, std::vector<CTrackPoint>& points) {
    std::vector<std::string> lines;
    if (!ReadTextLines(path, lines))
        return false;
    for (const std::string& line : lines) {
        CFieldList list;
        SplitFields(&list, line.c_str());
        CTrackPoint point;
        point.m_lat = ReadNumber(ReferenceField(1, list).c_str());
        point.m_lon = ReadNumber(ReferenceField(2, list).c_str());
        point.m_name = Cp932ToUtf8(ReferenceField(3, list));
        point.m_text = Cp932ToUtf8(ReferenceField(4, list));
        ClearFields(&list);
        points.push_back(std::move(point));
    }
    return true;
}

std::string ReferenceMarker(int k, double lat, double lon, const std::string& name,
                            const std::string& text) {
    return FormatText(
        "  var marker%d = new google.maps.Marker({\n"
        "    position: new google.maps.LatLng(%s,%s),\n"
        "    map: map,\n"
        "     title: '%s'\n"
        "  });\n"
        "  var infowindow%d = new google.maps.InfoWindow({\n"
        "    maxWidth: 240,\n"
        "    content: '%s'\n"
        "  });\n"
        "  google.maps.event.addListener(marker%d, 'click', function() {\n"
        "    infowindow%d.open(map,marker%d);\n"
        "  });\n",
        k, FormatFixed(lat, 6).c_str(), FormatFixed(lon, 6).c_str(), name.c_str(), k, text.c_str(),
        k, k, k);
}

/// The part of the page that depends on the temp file: from the first route line to the end.
std::string ReferencePageFromRoute(CTripParam::CGMap& map, const COleDateTime& pageTime) {
    std::vector<CTrackPoint> points;
    const bool readable = ReferenceReadPoints(map.m_tempPath, points);
    std::string page;
    if (readable) {
        int k = 1;
        int number = 0;
        for (const CTrackPoint& point : points) {
            ++number;
            std::string lat = FormatFixed(point.m_lat, 6);
            std::string lon = FormatFixed(point.m_lon, 6);
            if (number == 1) {
                page += FormatText("    new google.maps.LatLng(%s, %s)\t// marker%d\n", lat.c_str(),
                                   lon.c_str(), k++);
            } else if (!point.m_name.empty() || number == map.m_tempLines) {
                page += FormatText("    ,new google.maps.LatLng(%s, %s)\t// marker%d\n",
                                   lat.c_str(), lon.c_str(), k++);
            } else {
                page += FormatText("    ,new google.maps.LatLng(%s, %s)\t// %s\n", lat.c_str(),
                                   lon.c_str(), point.m_text.c_str());
            }
        }
    }
    page +=
        "  ];\n"
        "  var routePath = new google.maps.Polyline({\n"
        "    path: route,\n"
        "    strokeColor: lineColor,\n"
        "    strokeOpacity: 1.0,\n"
        "    strokeWeight: 2  });\n"
        "  routePath.setMap(map);\n";
    DateTimeParts t = SplitDateTime(pageTime);
    if (map.m_tempLines == 0) {
        page += ReferenceMarker(1, map.m_curLat, map.m_curLon, "現在位置",
                                FormatText("現在位置<BR>%04d/%02d/%02d　%02d:%02d", t.year, t.month,
                                           t.day, t.hour, t.minute));
    } else if (readable) {
        int k = 1;
        int number = 0;
        for (const CTrackPoint& point : points) {
            ++number;
            if (number < map.m_tempLines) {
                if (!point.m_name.empty())
                    page +=
                        ReferenceMarker(k++, point.m_lat, point.m_lon, point.m_name, point.m_text);
            } else {
                std::string arrival;
                map.BuildArrivalText(arrival, pageTime);
                page += ReferenceMarker(k++, point.m_lat, point.m_lon, "到着", arrival);
            }
        }
    }
    page +=
        "}\n"
        "</script></head>\n"
        "<body onload=\"initialize()\">\n"
        "<div id=\"map_canvas\" style=\"width:100%; height:100%\"></div>\n"
        "</body></html>\n";
    return ToCrlf(Utf8ToCp932(page));
}

// ---- Temp files to feed both ----

std::string Cp932(const std::string& utf8) {
    return Utf8ToCp932(utf8);
}

/// An info-window text in CP932 of exactly `bytes` bytes: a table padded with Japanese and ASCII.
std::string LongText(size_t bytes) {
    std::string text = Cp932(
        "休憩時間<BR>2024/05/01　10:31～10:42<BR><TABLE BORDER=1 "
        "CELLSPACING=0><TR><TD>走行距離</TD><TD>12.3km</TD></TR></TABLE>");
    while (text.size() + 2 <= bytes)
        text += Cp932("地");
    while (text.size() < bytes)
        text += 'x';
    return text;
}

std::string Degrees(double value) {
    return FormatFixed(value, 6);
}

/// A day's trip as the map writes it: `points` lines, the departure first, a named line every
/// `namedEvery` lines (rests and marks with long texts), plain time stamps in between.
std::string TripLines(int points, int namedEvery) {
    std::string bytes;
    for (int i = 0; i < points; ++i) {
        const double lat = 35.0 + i * 0.000137;
        const double lon = 139.0 - i * 0.000091;
        bytes += Degrees(lat) + "," + Degrees(lon) + ",";
        if (i == 0) {
            bytes += Cp932("出発地,出発時間<BR>2024/05/01　10:00");
        } else if (namedEvery > 0 && i % namedEvery == 0) {
            bytes += Cp932(i % (2 * namedEvery) == 0 ? "休憩地" : "マーク");
            bytes += ",";
            bytes += LongText(i % (3 * namedEvery) == 0 ? 1023 : 700 + i % 300);
        } else {
            bytes += Cp932(PointStamp(TripTime(i * 5)));
        }
        bytes += "\r\n";
    }
    return bytes;
}

class GMapPageStreamTest : public TripTest {
  protected:
    GMapPageStreamTest() {
        Map().Start(TripTime(0));
        Map().m_curLat = 35.5;
        Map().m_curLon = 139.25;
        Map().m_legDistance = 123456.0;
        Map().m_legSeconds = 40000;
        Map().m_legMaxSpeed = 98;
        Map().m_hasPrevMarker = 1;
        Map().m_sectionStart = TripTime(80000);
        Map().m_sectionDistance = 4321.0;
        Map().m_sectionMaxSpeed = 61;
    }

    void WriteTemp(const std::string& bytes, int tempLines) {
        std::ofstream(Map().m_tempPath, std::ios::binary | std::ios::trunc) << bytes;
        Map().m_tempLines = tempLines;
    }

    /// Writes the page and checks it against the reference. The part before the route does not
    /// depend on the temp file (the small trip's page checks it byte for byte); it must be what
    /// a one-line temp file gives.
    void ExpectSamePage(const COleDateTime& pageTime) {
        const std::string tempBytes = ReadBytes(Map().m_tempPath);
        const int tempLines = Map().m_tempLines;
        WriteTemp("1.000000,2.000000,,x\r\n", 1);
        Map().WriteHtml(pageTime);
        const std::string simple = ReadBytes(Map().m_htmlPath);
        const std::string routeStart = "  var route = [\r\n";
        const size_t headSize = simple.find(routeStart) + routeStart.size();
        ASSERT_NE(simple.find(routeStart), std::string::npos);

        WriteTemp(tempBytes, tempLines);
        std::remove(Map().m_htmlPath.c_str());
        Map().WriteHtml(pageTime);
        const std::string page = ReadBytes(Map().m_htmlPath);
        const std::string expected = ReferencePageFromRoute(Map(), pageTime);
        ASSERT_GE(page.size(), headSize);
        EXPECT_EQ(page.substr(0, headSize), simple.substr(0, headSize));
        // Compared in one piece, but reported at the first difference rather than in full.
        const std::string rest = page.substr(headSize);
        size_t differ = 0;
        while (differ < rest.size() && differ < expected.size() && rest[differ] == expected[differ])
            ++differ;
        EXPECT_TRUE(rest == expected)
            << "pages differ at byte " << differ << " of " << rest.size() << " / "
            << expected.size() << ": \"" << rest.substr(differ, 80) << "\" instead of \""
            << expected.substr(differ, 80) << "\"";
        // Nothing beside the page with its GPX file, the temp file and the fix file: no temp page
        // left behind.
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
            entries.push_back(entry.path().filename().string());
        std::sort(entries.begin(), entries.end());
        const std::string pageName = std::filesystem::path(Map().m_htmlPath).filename().string();
        const std::string stem = pageName.substr(0, pageName.size() - 5);
        EXPECT_EQ(entries, (std::vector<std::string>{
                               stem + ".gpx", pageName,
                               std::filesystem::path(Map().m_fixPath).filename().string(),
                               std::filesystem::path(Map().m_tempPath).filename().string()}));
    }

    static std::string ReadBytes(const std::string& path) {
        std::string bytes;
        ReadFileBytes(path, bytes);
        return bytes;
    }
};

TEST_F(GMapPageStreamTest, ADayOfPointsGivesTheSamePage) {
    // 20,000 points, a named line every 500 (the markers are gathered while the route is read).
    WriteTemp(TripLines(20000, 500), 20000);
    ExpectSamePage(TripTime(86000));
}

TEST_F(GMapPageStreamTest, ManyMarkersGiveTheSamePage) {
    // A named line every 5: more marker text than is held, so the file is read again for them.
    WriteTemp(TripLines(20000, 5), 20000);
    ExpectSamePage(TripTime(86000));
}

TEST_F(GMapPageStreamTest, CountsOfWrittenLinesGiveTheSameMarkers) {
    const std::string lines = TripLines(3000, 100);
    struct Case {
        int tempLines;
        const char* why;
    } cases[] = {
        {3000, "the last line is the arrival"},
        {0, "nothing written since Start: the current position"},
        {1, "every line an arrival"},
        {2990, "the last ten lines are arrivals"},
        {5000, "more than the file holds: no arrival"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WriteTemp(lines, c.tempLines);
        ExpectSamePage(TripTime(20000));
    }
}

TEST_F(GMapPageStreamTest, OddLinesGiveTheSamePage) {
    std::string odd;
    odd += "35.000000,139.000000," + Cp932("出発地,出発時間<BR>2024/05/01　10:00") + "\r\n";
    // Numbers the program never writes: signs, blanks, exponents, leading zeros, no decimals,
    // too many digits, nothing at all, negative zero, words.
    for (const char* number : {"+35.1",
                               " 35.25",
                               "\t-1.5",
                               "1e2",
                               "0035.000000",
                               "35",
                               "35.1234567",
                               "-0.000000",
                               "0.000000",
                               "999999999.999999",
                               "1234567890.000000",
                               "-123456789.123456",
                               "",
                               "abc",
                               "35.12345x",
                               ".500000",
                               "-.500000",
                               "35.000000 ",
                               "inf",
                               "nan",
                               "0x10",
                               "-"}) {
        odd += std::string(number) + "," + number + ",," + Cp932("2024/05/01　10:00:05") + "\r\n";
    }
    // Too few fields, empty lines, more fields than four, LF alone as the line end.
    odd += "35.5\r\n";
    odd += "35.5,139.5\r\n";
    odd += "35.5,139.5,,\r\n";
    odd += "\r\n";
    odd += "\n";
    odd += "35.5,139.5,,stamp,extra,fields\n";
    odd += "35.5,139.5," + Cp932("マーク") + ",text,extra\r\n";
    // A NUL or a CR ends the line for its reader.
    odd += std::string("35.6,139.6,,before\0after", 24) + "\r\n";
    odd += std::string("\0", 1) + "35.6,139.6,,hidden\r\n";
    odd += "35.7,139.7,,before\rafter\r\n";
    odd += "35.7,139.7,\r" + Cp932("休憩地") + ",x\r\n";
    // Fields past 1023 bytes are cut, also in the middle of a two-byte character.
    odd += "35.8,139.8,," + std::string(3000, 'x') + "\r\n";
    odd += "35.8,139.8," + Cp932("休憩地") + "," + std::string(1022, 'y') + Cp932("地") + "z\r\n";
    odd += std::string(1500, '1') + ".5," + std::string(2000, '2') + "," + std::string(1100, 'n') +
           "," + std::string(1100, 't') + "\r\n";
    // Bytes that are no code page 932 character, characters with two codes, a lead byte at the
    // end, user-defined characters, half-width katakana, backslash and tilde.
    odd += "35.9,139.9,,\x80\xA0\xFD\xFE\xFF\r\n";
    odd += "35.9,139.9,,\x87\x90\xED\x40\xFA\x5C\xEE\xF9\r\n";
    odd += "35.9,139.9," + Cp932("マーク") + ",tail\x81\r\n";
    odd += "35.9,139.9,,\xF0\x40\xF9\xFC\xB1\xDF\\~\r\n";
    odd += "35.9,139.9,,\x81\x7F\x81\x20\x82\xFD\r\n";
    // A last line without a line end.
    odd += "36.0,140.0,,last";
    WriteTemp(odd, 5);
    ExpectSamePage(TripTime(600));
    WriteTemp(odd, 60);
    ExpectSamePage(TripTime(600));
}

TEST_F(GMapPageStreamTest, LinesLongerThanTheReadBufferGiveTheSamePage) {
    std::string bytes = TripLines(2000, 50);
    // Lines of 300 kB and 1 MB in the middle, each a field the reader cuts to 1023 bytes, one of
    // them named; and one where the long part lies beyond the fourth field.
    const size_t middle = bytes.find("\r\n", bytes.size() / 2) + 2;
    std::string longLines = "35.1,139.1,," + std::string(300 * 1024, 'a') + "\r\n" +
                            std::string(1024 * 1024, '3') + ".1,139.1," + Cp932("休憩地") + "," +
                            LongText(2000) + "\r\n" + "35.2,139.2,,short," +
                            std::string(2000, ',') + std::string(200 * 1024, 'q') + "\r\n";
    bytes.insert(middle, longLines);
    WriteTemp(bytes, 2003);
    ExpectSamePage(TripTime(12000));
    // The same, ending in a long line without a line end.
    bytes += "35.3,139.3," + Cp932("マーク") + "," + std::string(200 * 1024, 'z');
    WriteTemp(bytes, 2004);
    ExpectSamePage(TripTime(12000));
}

TEST_F(GMapPageStreamTest, APageInAFolderThatTakesNoNewFileIsWrittenInPlace) {
    const COleDateTime pageTime = TripTime(86000);
    WriteTemp(TripLines(300, 50), 300);
    Map().WriteHtml(pageTime);
    const std::string longer = ReadBytes(Map().m_htmlPath);
    WriteTemp(TripLines(100, 50), 100);
    Map().WriteHtml(pageTime);
    const std::string shorter = ReadBytes(Map().m_htmlPath);
    ASSERT_LT(shorter.size(), longer.size());

    ReadOnlyFolder locked(m_dir.Path());
    REQUIRE_FILE_CONDITION(locked);
    WriteTemp(TripLines(300, 50), 300);
    Map().WriteHtml(pageTime);
    EXPECT_TRUE(ReadBytes(Map().m_htmlPath) == longer);
    WriteTemp(TripLines(100, 50), 100);
    Map().WriteHtml(pageTime);
    EXPECT_TRUE(ReadBytes(Map().m_htmlPath) == shorter) << "cut to the new page's length";
}

TEST(PageFieldTest, FieldsPassUnchangedOnlyWhereTheConversionWouldKeepThem) {
    // Every single byte and every pair after a lead byte, between ASCII and at the very end.
    std::string scratch;
    int same = 0;
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            std::string character(1, static_cast<char>(lead));
            if (lead >= 0x81)
                character += static_cast<char>(trail);
            else if (trail > 0)
                break;
            for (const std::string& field :
                 {"a" + character + "b", Cp932("　") + character, character}) {
                const std::string expected = Utf8ToCp932(Cp932ToUtf8(field));
                const std::string_view got = PageTextOfField(field, scratch);
                ASSERT_EQ(got, expected) << std::hex << lead << " " << trail;
                same += got == field;
            }
        }
    }
    EXPECT_GT(same, 20000);  // most pass unchanged
}

TEST(PageFieldTest, DegreesPassUnchangedOnlyWhereReadingAndPrintingWouldKeepThem) {
    std::string scratch;
    for (const char* number : {"35.000000",
                               "-35.000000",
                               "0.000000",
                               "-0.000000",
                               "139.691706",
                               "999999999.999999",
                               "-999999999.999999",
                               "1000000000.000000",
                               "0.1",
                               "00.000000",
                               "01.000000",
                               "35.0000000",
                               "35.00000",
                               "+35.000000",
                               " 35.000000",
                               "35.000000 ",
                               "3.5e1",
                               "",
                               "-",
                               ".000000",
                               "35.",
                               "35.000000x",
                               "1.7976931348623157e308"}) {
        EXPECT_EQ(PageDegreesOfField(number, scratch), FormatFixed(ReadNumber(number), 6))
            << number;
    }
    // Every value the program writes for a track of the whole globe.
    for (double lat = -90.0; lat <= 90.0; lat += 0.0123457) {
        const std::string text = FormatFixed(lat, 6);
        ASSERT_EQ(PageDegreesOfField(text, scratch), FormatFixed(ReadNumber(text.c_str()), 6));
    }
}

}  // namespace
