#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../platform/TempDir.h"
#include "platform/Cp932.h"
#include "platform/Host.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "trip/TripParam.h"

// A clipboard that keeps every text it was given, or refuses them all.
class RecordingClipboard : public IClipboard {
  public:
    bool SetClipboardText(const std::string& text) override {
        if (!m_available)
            return false;
        m_texts.push_back(text);
        return true;
    }
    std::vector<std::string> m_texts;
    bool m_available = true;
};

/// 2024/05/01 10:00:00 plus `seconds` (local time).
inline COleDateTime TripTime(long long seconds) {
    return COleDateTime(2024, 5, 1, 10, 0, 0) +
           COleDateTimeSpan(0, 0, 0, static_cast<int>(seconds));
}

/// A fresh trip record whose executable, and so whose temp file and pages, live in a folder of
/// its own that is removed afterwards.
class TripTest : public ::testing::Test {
  protected:
    TripTest() {
        SetExecutablePathOverride(m_dir.File("trelvik"));
        m_trip = std::make_unique<CTripParam>();
        m_trip->SetClipboard(&m_clipboard);
        // The pretended program's folder holds its resources too: a page beside it needs no
        // copies of them.
        m_trip->m_map.m_resourceFolder = m_dir.Path();
    }
    ~TripTest() override {
        m_trip.reset();
        SetExecutablePathOverride("");
    }

    CTripParam& Trip() { return *m_trip; }
    CTripParam::CGMap& Map() { return m_trip->m_map; }

    /// One fix `seconds` after 10:00:00 at latitude `lat` (longitude 139).
    void Fix(long long seconds, double distance, double speed, double lat = 35.0) {
        m_trip->Update(TripTime(seconds), distance, speed, lat, 139.0);
    }

    /// Starts a trip at 10:00:00 and drives every 15 s until `until` (s), 160 m a fix at
    /// 36 km/h, northwards from 35.0 by 0.001 a fix.
    void Drive(long long from, long long until) {
        for (long long t = from; t <= until; t += 15)
            Fix(t, 160.0, 36.0, Lat(t));
    }
    static double Lat(long long seconds) {
        return 35.0 + 0.001 * static_cast<double>(seconds / 15);
    }

    /// Standstill fixes every 15 s from `from` to `until` (s) at the position reached at `at`.
    void Stand(long long from, long long until, long long at) {
        for (long long t = from; t <= until; t += 15)
            Fix(t, 0.0, 0.0, Lat(at));
    }

    /// The points as the temp file holds them after a flush.
    std::vector<CTrackPoint> StoredPoints() {
        Map().FlushPoints();
        std::vector<std::string> lines;
        ReadTextLines(Map().m_tempPath, lines);
        std::vector<CTrackPoint> points;
        for (const std::string& raw : lines) {
            std::string line = Cp932ToUtf8(raw);
            CTrackPoint point;
            size_t a = line.find(',');
            size_t b = line.find(',', a + 1);
            size_t c = line.find(',', b + 1);
            point.m_lat = std::stod(line.substr(0, a));
            point.m_lon = std::stod(line.substr(a + 1, b - a - 1));
            point.m_name = line.substr(b + 1, c - b - 1);
            point.m_text = line.substr(c + 1);
            points.push_back(point);
        }
        return points;
    }

    /// The stored points that have a name (the markers), in order.
    std::vector<CTrackPoint> NamedPoints() {
        std::vector<CTrackPoint> named;
        for (const CTrackPoint& point : StoredPoints())
            if (!point.m_name.empty())
                named.push_back(point);
        return named;
    }

    /// Names of the stored points that have one.
    std::vector<std::string> MarkerNames() {
        std::vector<std::string> names;
        for (const CTrackPoint& point : StoredPoints())
            if (!point.m_name.empty())
                names.push_back(point.m_name);
        return names;
    }

    TempDir m_dir;
    RecordingClipboard m_clipboard;
    std::unique_ptr<CTripParam> m_trip;
};
