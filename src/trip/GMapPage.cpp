// The track-map page: rebuilt whole from the temp point file each time it is written.

#include <string>
#include <vector>

#include "trip/GMap.h"
#include "trip/MapText.h"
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

constexpr const char* MARKER =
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
    "  });\n";

constexpr const char* PAGE_TAIL =
    "}\n"
    "</script></head>\n"
    "<body onload=\"initialize()\">\n"
    "<div id=\"map_canvas\" style=\"width:100%; height:100%\"></div>\n"
    "</body></html>\n";

std::string Marker(int k, double lat, double lon, const std::string& name,
                   const std::string& text) {
    return FormatText(MARKER, k, FormatFixed(lat, 6).c_str(), FormatFixed(lon, 6).c_str(),
                      name.c_str(), k, text.c_str(), k, k, k);
}

}  // namespace

std::string CTripParam_CGMap::BuildPage(const COleDateTime& pageTime,
                                        const std::vector<CTrackPoint>* stored) {
    DateTimeParts t = SplitDateTime(pageTime);
    std::string page = FormatText(PAGE_HEAD, m_title.c_str(), t.hour, t.minute);
    page += INITIALIZE_HEAD;
    page += FormatText(MAP_OPTIONS, FormatFixed(m_curLat, 6).c_str(),
                       FormatFixed(m_curLon, 6).c_str(), m_routeFunction.c_str());
    page += MAKE_MAP_TYPE;
    page += ERROR_HANDLER;
    page += FormatText(ROUTE_HEAD, m_routeFunction.c_str());

    // The route; its comments name the markers in the order the markers below are numbered.
    if (stored) {
        int k = 1;
        int number = 0;
        for (const CTrackPoint& point : *stored) {
            ++number;
            std::string lat = FormatFixed(point.m_lat, 6);
            std::string lon = FormatFixed(point.m_lon, 6);
            if (number == 1) {
                page += FormatText("    new google.maps.LatLng(%s, %s)\t// marker%d\n", lat.c_str(),
                                   lon.c_str(), k++);
            } else if (!point.m_name.empty() || number == m_tempLines) {
                page += FormatText("    ,new google.maps.LatLng(%s, %s)\t// marker%d\n",
                                   lat.c_str(), lon.c_str(), k++);
            } else {
                page += FormatText("    ,new google.maps.LatLng(%s, %s)\t// %s\n", lat.c_str(),
                                   lon.c_str(), point.m_text.c_str());
            }
        }
    }
    page += ROUTE_TAIL;

    // The markers: the named points, and the latest stored point as the arrival.
    if (m_tempLines == 0) {
        std::string text = FormatText("現在位置<BR>%04d/%02d/%02d　%02d:%02d", t.year, t.month,
                                      t.day, t.hour, t.minute);
        page += Marker(1, m_curLat, m_curLon, "現在位置", text);
    } else if (stored) {
        int k = 1;
        int number = 0;
        for (const CTrackPoint& point : *stored) {
            ++number;
            if (number < m_tempLines) {
                if (!point.m_name.empty())
                    page += Marker(k++, point.m_lat, point.m_lon, point.m_name, point.m_text);
            } else {
                std::string arrival;
                BuildArrivalText(arrival, pageTime);
                page += Marker(k++, point.m_lat, point.m_lon, "到着", arrival);
            }
        }
    }
    page += PAGE_TAIL;
    return page;
}

void CTripParam_CGMap::WriteHtml(const COleDateTime& pageTime) {
    if (!m_enabled || m_pageClosed || m_tempPath.empty() || m_htmlPath.empty())
        return;
    if (!IsNonEmptyFile(m_tempPath))
        return;
    std::vector<CTrackPoint> stored;
    bool readable = ReadTempPoints(m_tempPath, stored);
    WritePage(m_htmlPath, BuildPage(pageTime, readable ? &stored : nullptr));
}
