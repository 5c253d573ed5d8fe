#include "trip/GMap.h"

#include <cstdio>

#include "platform/Paths.h"
#include "trip/MapText.h"
#include "trip/TempPointFile.h"

CTripParam_CGMap::CTripParam_CGMap() {
    // Without the executable's path there is no safe place for the temp file: no temp file then,
    // and so no page, rather than a file in whatever the working folder happens to be.
    std::string executable = GetExecutablePath();
    if (!executable.empty()) {
        m_folder = GetExecutableDir();
        m_tempPath = m_folder + "~" + GetExecutableName() + ".tmp";
    }
}

CTripParam_CGMap::~CTripParam_CGMap() {
    m_points.clear();
    if (!m_tempPath.empty() && PathExists(m_tempPath) && !IsDirectory(m_tempPath))
        RemoveFile(m_tempPath);
}

void CTripParam_CGMap::Start(const COleDateTime& fixTime) {
    DateTimeParts p = SplitDateTime(fixTime);
    m_htmlPath = m_folder + m_prefix +
                 FormatText("route_%04d%02d%02d_%02d%02d%02d.html", p.year, p.month, p.day, p.hour,
                            p.minute, p.second);
    m_routeFunction = FormatText("route_%04d%02d%02d_%02d%02d%02d()", p.year, p.month, p.day,
                                 p.hour, p.minute, p.second);
    m_title =
        FormatText("%04d年%02d月%02d日 %02d時%02d分", p.year, p.month, p.day, p.hour, p.minute);
    if (!m_tempPath.empty())
        EmptyTempPointFile(m_tempPath);
    m_tempLines = 0;
    m_departurePending = 1;
    m_pageClosed = 0;
}

void CTripParam_CGMap::AddPoint(const COleDateTime& fixTime, double latitude, double longitude) {
    std::string stamp = PointStamp(fixTime);
    if (m_departurePending) {
        m_sectionStart = fixTime;
        m_points.push_back({latitude, longitude, "出発地", DepartureText(fixTime)});
        m_nextPointNew = 1;
        m_departurePending = 0;
    } else if (m_nextPointNew) {
        m_nextPointNew = 0;
        m_points.push_back({latitude, longitude, std::string(), stamp});
        m_lastPointTime = fixTime;
    } else {
        // The last point follows the vehicle; once the interval has passed it stays where it is
        // and a new last point starts there.
        if (m_points.empty())
            m_points.emplace_back();
        CTrackPoint& last = m_points.back();
        last.m_lat = latitude;
        last.m_lon = longitude;
        last.m_text = stamp;
        if (SecondsBetween(m_lastPointTime, fixTime) >= m_pointInterval) {
            m_points.push_back({latitude, longitude, std::string(), stamp});
            m_lastPointTime = fixTime;
        }
    }
}

std::string CTripParam_CGMap::BuildTable(const COleDateTime& sectionEnd) const {
    SectionFigures leg{m_legDistance / 1000.0, m_legSeconds, m_legMaxSpeed};
    if (!m_hasPrevMarker)
        return OneColumnTable(leg);
    // Clock time since the last marker, rests included; a section that seems to end before it
    // began (the clock went back) is taken as unsigned, as the moving time is.
    uint32_t seconds = static_cast<uint32_t>(SecondsBetween(m_sectionStart, sectionEnd));
    SectionFigures section{m_sectionDistance / 1000.0, seconds, m_sectionMaxSpeed};
    return TwoColumnTable(section, leg);
}

void CTripParam_CGMap::AddRestMarker(const COleDateTime& endTime, const COleDateTime& startTime) {
    if (m_departurePending)
        return;
    if (m_points.empty())
        m_points.emplace_back();
    CTrackPoint& marker = m_points.back();
    marker.m_lat = m_restLat;
    marker.m_lon = m_restLon;
    std::string heading;
    if (!m_markPending) {
        marker.m_name = "休憩地";
        heading = RestHeading(startTime, endTime);
    } else {
        marker.m_name = "マーク";
        bool sameMinute = startTime.GetHour() == endTime.GetHour() &&
                          startTime.GetMinute() == endTime.GetMinute();
        heading = sameMinute ? MarkHeading(startTime)
                             : MarkHeadingWithStop(m_markTime, startTime, endTime);
    }
    marker.m_text = heading + BuildTable(startTime);
    m_sectionDistance = 0.0;
    m_nextPointNew = 1;
    m_sectionMaxSpeed = 0;
    m_sectionStart = endTime;
    m_hasPrevMarker = 1;
    m_markPending = 0;
}

void CTripParam_CGMap::FlushPoints() {
    if (m_points.empty() || m_tempPath.empty())
        return;
    std::vector<std::string> lines;
    lines.reserve(m_points.size());
    for (const CTrackPoint& point : m_points) {
        lines.push_back(FormatFixed(point.m_lat, 6) + "," + FormatFixed(point.m_lon, 6) + "," +
                        point.m_name + "," + point.m_text);
    }
    // All lines or none: a failed append keeps the points for the next flush.
    if (!AppendTempPointLines(m_tempPath, lines))
        return;
    m_tempLines += static_cast<int>(lines.size());
    m_points.clear();
    m_nextPointNew = 1;
}

void CTripParam_CGMap::BuildArrivalText(std::string& text, const COleDateTime& pageTime) {
    text = ArrivalHeading(pageTime) + BuildTable(pageTime);
}

void CTripParam_CGMap::Reset() {
    FlushPoints();
    WriteHtml(m_curTime);
    m_pageClosed = 1;
    m_curLat = 0.0;
    m_curLon = 0.0;
    m_points.clear();
    m_legDistance = 0.0;
    m_legSeconds = 0;
    m_sectionDistance = 0.0;
    m_legMaxSpeed = 0;
    m_sectionMaxSpeed = 0;
    m_hasPrevMarker = 0;
    m_nextPointNew = 0;
    m_departurePending = 1;
    m_markPending = 0;
}
