// The track-map page: rebuilt whole from the temp point file each time it is written.
//
// The page is written as it is built, through a small buffer into a new file that replaces the
// old page once complete, while the temp file is read through a buffer of its own: a page write
// needs the same small memory on a trip of a day as on one of ten minutes. The texts of the temp
// file are code page 932 already and go into the page as the bytes they are; the fixed parts of
// the page are converted once.

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/Cp932.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "trip/GMap.h"
#include "trip/MapText.h"
#include "trip/PageResources.h"
#include "trip/TempPointFile.h"

namespace {

constexpr const char* PAGE_HEAD =
    "<html><head>\n"
    "<meta http-equiv=\"content-type\" content=\"text/html; charset=Shift_JIS\">\n"
    "<meta name=\"viewport\" content=\"initial-scale=1.0, user-scalable=yes\" />\n"
    "<title>%s　～　%02d時%02d分</title>\n"
    "<script type=\"text/javascript\" src=\"gmapver.js\"></script>\n"
    "<script type=\"text/javascript\">\n";

// The alert text holds a backslash and an r, and a backslash and an n: JavaScript escapes.
constexpr const char* INITIALIZE_HEAD =
    "var map;\n"
    "function initialize() {\n"
    "  if (typeof google === 'undefined') {\n"
    "    alert(\"googlemapの読み込みに失敗しました。\\r\\nファイル [gmapver.js] "
    "が存在するか確認してください。\");\n"
    "    exit;\n"
    "  }\n";

constexpr const char* MAP_OPTIONS =
    "  var myLatLng = new google.maps.LatLng(%s, %s);\n"
    "  var myOptions = {\n"
    "    zoom: 12,\n"
    "    center: myLatLng,\n"
    "    mapTypeControlOptions: {\n"
    "      mapTypeIds: [ google.maps.MapTypeId.HYBRID\n"
    "      , google.maps.MapTypeId.ROADMAP\n"
    "      , google.maps.MapTypeId.SATELLITE\n"
    "      , google.maps.MapTypeId.TERRAIN\n"
    "      , 'MY_TYPE_DAY'\n"
    "      , 'MY_TYPE_NIGHT'\n"
    "      ]\n"
    "    }\n"
    "  };\n"
    "  map = new google.maps.Map(document.getElementById(\"map_canvas\"),myOptions);\n"
    "  MakeMapType();\n"
    "  %s;\n"
    "}\n";

// Two styled road maps beside Google's own types: a day style, selected when the page loads,
// and a night style.
constexpr const char* MAKE_MAP_TYPE =
    "function MakeMapType()\n"
    "{\n"
    "  var styleTransit = {\n"
    "    featureType: \"transit.line\",\n"
    "    elementType: \"geometry\",\n"
    "    stylers: [\n"
    "      { hue: '#0000ff'  },\n"
    "      { lightness: 0 },\n"
    "      { saturation: 100 }\n"
    "    ]\n"
    "  };\n"
    "  var styleHighway = {\n"
    "    featureType: \"road.highway\",\n"
    "    elementType: \"geometry\",\n"
    "    stylers: [\n"
    "      { lightness: -20 },\n"
    "      { saturation: 0 }\n"
    "    ]\n"
    "  };\n"
    "  var styleArterial = {\n"
    "    featureType: \"road.arterial\",\n"
    "    elementType: \"geometry\",\n"
    "    stylers: [\n"
    "      { hue: '#ffff00'  },\n"
    "      { lightness: -40 },\n"
    "      { saturation: 80 }\n"
    "    ]\n"
    "  };\n"
    "  var myDayStylers = [\n"
    "    styleTransit,\n"
    "    styleHighway,\n"
    "    styleArterial,\n"
    "    {\n"
    "      featureType: \"road.local\",\n"
    "      elementType: \"geometry\",\n"
    "      stylers: [\n"
    "        { lightness: -40 },\n"
    "        { saturation: -70 }\n"
    "      ]\n"
    "    },\n"
    "    {\n"
    "      featureType: \"landscape\",\n"
    "      elementType: \"geometry\",\n"
    "      stylers: [\n"
    "        { lightness: 0 },\n"
    "        { saturation: 0 }\n"
    "      ]\n"
    "    },\n"
    "    {\n"
    "      featureType: \"landscape.man_made\",\n"
    "      elementType: \"geometry\",\n"
    "      stylers: [\n"
    "        { lightness: -10 },\n"
    "        { saturation: 0 }\n"
    "      ]\n"
    "    },\n"
    "    {\n"
    "      featureType: \"poi\",\n"
    "      elementType: \"geometry\",\n"
    "      stylers: [\n"
    "        { lightness: -30 },\n"
    "        { saturation: 0 }\n"
    "      ]\n"
    "    },\n"
    "    {\n"
    "      featureType: \"water\",\n"
    "      elementType: \"geometry\",\n"
    "      stylers: [\n"
    "        { lightness: -40 },\n"
    "        { saturation: -50 }\n"
    "      ]\n"
    "    }\n"
    "  ];\n"
    "  var myDayOption = {\n"
    "    name: \"道路（昼）\",\n"
    "    alt: \"道路を強調表示する（昼モード）\"\n"
    "  };\n"
    "  var myMapTypeDay = new google.maps.StyledMapType(\n"
    "    myDayStylers, myDayOption);\n"
    "  map.mapTypes.set('MY_TYPE_DAY', myMapTypeDay);\n"
    "  var myNightStylers = [\n"
    "    styleTransit,\n"
    "    styleHighway,\n"
    "    styleArterial,\n"
    "    {\n"
    "      featureType: \"road.local\",\n"
    "      elementType: \"geometry\",\n"
    "      stylers: [\n"
    "        { lightness: -30 },\n"
    "        { saturation: 0 }\n"
    "      ]\n"
    "    },\n"
    "    {\n"
    "      featureType: \"landscape\",\n"
    "      elementType: \"geometry\",\n"
    "      stylers: [\n"
    "        { invert_lightness: true },\n"
    "        { lightness: 30 },\n"
    "        { saturation: -100 }\n"
    "      ]\n"
    "    },\n"
    "    {\n"
    "      featureType: \"landscape.man_made\",\n"
    "      elementType: \"geometry\",\n"
    "      stylers: [\n"
    "        { lightness: -30 },\n"
    "        { saturation: -30 }\n"
    "      ]\n"
    "    },\n"
    "    {\n"
    "      featureType: \"poi\",\n"
    "      elementType: \"geometry\",\n"
    "      stylers: [\n"
    "        { lightness: -50 },\n"
    "        { saturation: -50 }\n"
    "      ]\n"
    "    },\n"
    "    {\n"
    "      featureType: \"water\",\n"
    "      elementType: \"geometry\",\n"
    "      stylers: [\n"
    "        { hue: '#0000ff' },\n"
    "        { lightness: -80 },\n"
    "        { saturation: -50 }\n"
    "      ]\n"
    "    }\n"
    "  ];\n"
    "  var myNightOption = {\n"
    "    name: \"道路（夜）\",\n"
    "    alt: \"道路を強調表示する（夜モード）\"\n"
    "  };\n"
    "  var myMapTypeNight = new google.maps.StyledMapType(\n"
    "    myNightStylers, myNightOption);\n"
    "  map.mapTypes.set('MY_TYPE_NIGHT', myMapTypeNight);\n"
    "  map.setMapTypeId('MY_TYPE_DAY');\n"
    "}\n";

// Script errors (a map library that failed halfway, say) never reach the user as dialogs.
constexpr const char* ERROR_HANDLER =
    "\n// スクリプトエラーキャンセラー\n"
    "window.onerror = function() {\n"
    "\treturn true;\n"
    "}\n";

constexpr const char* ROUTE_HEAD =
    "function %s {\n"
    "  var lineColor = \"#FF0000\"\n"
    "  var route = [\n";

constexpr const char* ROUTE_TAIL =
    "  ];\n"
    "  var routePath = new google.maps.Polyline({\n"
    "    path: route,\n"
    "    strokeColor: lineColor,\n"
    "    strokeOpacity: 1.0,\n"
    "    strokeWeight: 2  });\n"
    "  routePath.setMap(map);\n";

constexpr const char* PAGE_TAIL =
    "}\n"
    "</script></head>\n"
    "<body onload=\"initialize()\">\n"
    "<div id=\"map_canvas\" style=\"width:100%; height:100%\"></div>\n"
    "</body></html>\n";

constexpr const char* CURRENT_POSITION_NAME = "現在位置";
constexpr const char* CURRENT_POSITION_TEXT = "現在位置<BR>%04d/%02d/%02d　%02d:%02d";
constexpr const char* ARRIVAL_NAME = "到着";

constexpr int DEGREE_DECIMALS = 6;
// The page goes to its file in pieces of about this size.
constexpr size_t PAGE_FLUSH_BYTES = 64 * 1024;
// The markers are gathered while the route is written, since they follow it in the page. A trip
// has a few of them (one takes about 1.5 kB); should they ever take more than this, on a day of
// very many marks or from a temp file the map did not write, the buffer is dropped and the temp
// file is read a second time for them.
constexpr size_t HELD_MARKERS_MAX_BYTES = 256 * 1024;

/// Page text (UTF-8, "\n") as the page's bytes: code page 932 with CRLF line ends.
std::string PageBytes(std::string_view utf8) {
    return ToCrlf(Utf8ToCp932(utf8));
}

// The parts of the page that are the same on every page, as the page's bytes.
struct FixedParts {
    std::string initializeHead = PageBytes(INITIALIZE_HEAD);
    std::string makeMapType = PageBytes(MAKE_MAP_TYPE);
    std::string errorHandler = PageBytes(ERROR_HANDLER);
    std::string routeTail = PageBytes(ROUTE_TAIL);
    std::string pageTail = PageBytes(PAGE_TAIL);
    std::string currentPositionName = PageBytes(CURRENT_POSITION_NAME);
    std::string arrivalName = PageBytes(ARRIVAL_NAME);
};

const FixedParts& Fixed() {
    static const FixedParts parts;
    return parts;
}

void AppendNumber(std::string& out, long long value) {
    char text[24];
    auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

/// One marker with its info window; every text given as the page's bytes.
void AppendMarker(std::string& out, long long k, std::string_view lat, std::string_view lon,
                  std::string_view name, std::string_view text) {
    out += "  var marker";
    AppendNumber(out, k);
    out += " = new google.maps.Marker({\r\n    position: new google.maps.LatLng(";
    out += lat;
    out += ',';
    out += lon;
    out += "),\r\n    map: map,\r\n     title: '";
    out += name;
    out += "'\r\n  });\r\n  var infowindow";
    AppendNumber(out, k);
    out += " = new google.maps.InfoWindow({\r\n    maxWidth: 240,\r\n    content: '";
    out += text;
    out += "'\r\n  });\r\n  google.maps.event.addListener(marker";
    AppendNumber(out, k);
    out += ", 'click', function() {\r\n    infowindow";
    AppendNumber(out, k);
    out += ".open(map,marker";
    AppendNumber(out, k);
    out += ");\r\n  });\r\n";
}

/// The page's bytes on their way to the file, through `buffer`.
class PageSink {
  public:
    PageSink(CReplacementFile& file, std::string& buffer) : m_file(file), m_buffer(buffer) {
        m_buffer.clear();
    }
    std::string& Buffer() { return m_buffer; }
    /// Passes the buffer on once it is full enough.
    void Pass() {
        if (m_buffer.size() >= PAGE_FLUSH_BYTES)
            Flush();
    }
    /// False when any write failed.
    bool Flush() {
        if (m_ok && !m_buffer.empty())
            m_ok = m_file.Write(m_buffer);
        m_buffer.clear();
        return m_ok;
    }

  private:
    CReplacementFile& m_file;
    std::string& m_buffer;
    bool m_ok = true;
};

// What a line of the temp file shows in the page, worked out as far as needed.
class PageLine {
  public:
    void Take(const TempPointFields& fields) {
        m_fields = fields;
        m_lat = PageDegreesOfField(fields.lat, m_latScratch);
        m_lon = PageDegreesOfField(fields.lon, m_lonScratch);
    }
    bool Named() const { return !m_fields.name.empty(); }
    std::string_view Lat() const { return m_lat; }
    std::string_view Lon() const { return m_lon; }
    std::string_view Name() { return PageTextOfField(m_fields.name, m_nameScratch); }
    std::string_view Text() { return PageTextOfField(m_fields.text, m_textScratch); }

  private:
    TempPointFields m_fields;
    std::string_view m_lat, m_lon;
    std::string m_latScratch, m_lonScratch, m_nameScratch, m_textScratch;
};

// The markers of the stored points: the named ones, and the latest (every line from the count of
// lines written on) as the arrival. Numbered from 1 in the order of the file.
class MarkerMaker {
  public:
    MarkerMaker(long long tempLines, std::string_view arrival)
        : m_tempLines(tempLines), m_arrival(arrival) {}
    void Add(std::string& out, long long number, PageLine& line) {
        if (number < m_tempLines) {
            if (line.Named())
                AppendMarker(out, m_k++, line.Lat(), line.Lon(), line.Name(), line.Text());
        } else {
            AppendMarker(out, m_k++, line.Lat(), line.Lon(), Fixed().arrivalName, m_arrival);
        }
    }

  private:
    long long m_tempLines;
    std::string_view m_arrival;
    long long m_k = 1;
};

// What a page write works with besides the page, kept from one write to the next: it is of fixed
// size, and allocating and clearing it afresh for every page cost more than a short page itself.
struct PageWork {
    PageWork() { out.reserve(PAGE_FLUSH_BYTES + PAGE_FLUSH_BYTES / 4); }
    CTempPointReader reader;
    std::string out;          // the page on its way to the file
    std::string heldMarkers;  // gathered while the route is written
    PageLine line;
};

PageWork& Work() {
    // One per thread: the map's operations never overlap, but may run on the receiver's thread.
    thread_local PageWork work;
    return work;
}

/// Closes the temp file when the page is done, however it ended.
class ReaderClose {
  public:
    explicit ReaderClose(CTempPointReader& reader) : m_reader(reader) {}
    ~ReaderClose() { m_reader.Close(); }
    ReaderClose(const ReaderClose&) = delete;
    ReaderClose& operator=(const ReaderClose&) = delete;

  private:
    CTempPointReader& m_reader;
};

enum class PageResult { WRITTEN, READ_FAILED, WRITE_FAILED };

/// Writes the whole page for `pageTime`. With `withPoints` false it is the page of a temp file
/// that cannot be read: no route, and no markers but that of the current position.
PageResult StreamPage(CTripParam_CGMap& map, const COleDateTime& pageTime, bool withPoints,
                      CReplacementFile& file) {
    PageWork& work = Work();
    PageSink sink(file, work.out);
    std::string& out = sink.Buffer();
    const FixedParts& fixed = Fixed();
    DateTimeParts t = SplitDateTime(pageTime);
    out += PageBytes(FormatText(PAGE_HEAD, map.m_title.c_str(), t.hour, t.minute));
    out += fixed.initializeHead;
    out += PageBytes(FormatText(MAP_OPTIONS, FormatFixed(map.m_curLat, DEGREE_DECIMALS).c_str(),
                                FormatFixed(map.m_curLon, DEGREE_DECIMALS).c_str(),
                                map.m_routeFunction.c_str()));
    out += fixed.makeMapType;
    out += fixed.errorHandler;
    out += PageBytes(FormatText(ROUTE_HEAD, map.m_routeFunction.c_str()));

    const long long tempLines = map.m_tempLines;
    std::string arrival;
    if (withPoints && tempLines != 0) {
        map.BuildArrivalText(arrival, pageTime);
        arrival = PageBytes(arrival);
    }
    MarkerMaker markers(tempLines, arrival);
    std::string& heldMarkers = work.heldMarkers;
    heldMarkers.clear();
    bool markersHeld = tempLines != 0;

    // The route; its comments name the markers in the order the markers below are numbered.
    CTempPointReader& reader = work.reader;
    ReaderClose closeAtEnd(reader);
    PageLine& line = work.line;
    bool readable = false;
    if (withPoints) {
        if (!reader.Open(map.m_tempPath))
            return PageResult::READ_FAILED;
        readable = true;
        TempPointFields fields;
        long long k = 1;
        long long number = 0;
        while (reader.Next(fields)) {
            ++number;
            line.Take(fields);
            out += number == 1 ? "    new google.maps.LatLng(" : "    ,new google.maps.LatLng(";
            out += line.Lat();
            out += ", ";
            out += line.Lon();
            if (number == 1 || line.Named() || number == tempLines) {
                out += ")\t// marker";
                AppendNumber(out, k++);
            } else {
                out += ")\t// ";
                out += line.Text();
            }
            out += "\r\n";
            sink.Pass();
            if (markersHeld) {
                markers.Add(heldMarkers, number, line);
                if (heldMarkers.size() > HELD_MARKERS_MAX_BYTES) {
                    markersHeld = false;
                    std::string().swap(heldMarkers);
                }
            }
        }
        if (reader.Failed())
            return PageResult::READ_FAILED;
    }
    out += fixed.routeTail;

    // The markers: the named points, and the latest stored point as the arrival.
    if (tempLines == 0) {
        std::string text =
            FormatText(CURRENT_POSITION_TEXT, t.year, t.month, t.day, t.hour, t.minute);
        AppendMarker(out, 1, FormatFixed(map.m_curLat, DEGREE_DECIMALS),
                     FormatFixed(map.m_curLon, DEGREE_DECIMALS), fixed.currentPositionName,
                     PageBytes(text));
    } else if (readable && markersHeld) {
        out += heldMarkers;
    } else if (readable) {
        MarkerMaker again(tempLines, arrival);
        if (!reader.Open(map.m_tempPath))
            return PageResult::READ_FAILED;
        TempPointFields fields;
        long long number = 0;
        while (reader.Next(fields)) {
            line.Take(fields);
            again.Add(out, ++number, line);
            sink.Pass();
        }
        if (reader.Failed())
            return PageResult::READ_FAILED;
    }
    out += fixed.pageTail;
    return sink.Flush() ? PageResult::WRITTEN : PageResult::WRITE_FAILED;
}

}  // namespace

std::string CTripParam_CGMap::PageState(const COleDateTime& pageTime) const {
    // Every fix passes RecordFix (the fix count), every stored point the temp file (its lines)
    // or the points in memory; a mark waits for the next fix. The page's time and path complete
    // what the page and the GPX are made of.
    char time[64];
    std::snprintf(time, sizeof time, "%a %d", pageTime.m_dt,
                  static_cast<int>(pageTime.GetStatus()));
    return m_htmlPath + '\n' + m_routeFunction + '\n' + time + ' ' + std::to_string(m_fixCount) +
           ' ' + std::to_string(m_tempLines) + ' ' + std::to_string(m_points.size()) + ' ' +
           std::to_string(m_fixes.size()) + ' ' + std::to_string(m_hasArrival) + ' ' +
           std::to_string(m_markPending);
}

void CTripParam_CGMap::WriteHtml(const COleDateTime& pageTime) {
    if (!m_enabled || m_pageClosed || m_tempPath.empty() || m_htmlPath.empty())
        return;
    if (!IsNonEmptyFile(m_tempPath))
        return;
    // A flush with nothing new since the last write (the end of a replay's Stop, then the next
    // Start's new trip or the program's end) would write the same bytes again: once is enough,
    // unless the page was taken away meanwhile.
    const std::string state = PageState(pageTime);
    if (state == m_writtenState && PathExists(m_htmlPath))
        return;
    CReplacementFile page;
    if (!page.Open(m_htmlPath))
        return;
    PageResult result = StreamPage(*this, pageTime, true, page);
    if (result == PageResult::READ_FAILED) {
        // As when the temp file cannot be read at all: the page without its route.
        if (!page.Open(m_htmlPath))
            return;
        result = StreamPage(*this, pageTime, false, page);
    }
    if (result != PageResult::WRITTEN || !page.Commit())
        return;
    ++m_pageWrites;
    m_writtenState = state;
    if (m_htmlPath != m_lastPageWritten) {
        m_lastPageWritten = m_htmlPath;
        ++m_pageFilesWritten;
        // A new page in a folder without the map's scripts would show only its alert: they are
        // copied there once, as the page is first written.
        std::string folder, name, extension;
        SplitPath(m_htmlPath, folder, name, extension);
        ProvidePageResources(m_resourceFolder, folder);
    }
    // The GPX file goes with the page: written whenever the page is.
    WriteGpx();
}
