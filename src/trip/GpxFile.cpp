// The GPX 1.1 file of a trip, beside its track-map page: the waypoints (departure, rest stops,
// marks, arrival) and one track with a segment per stretch between rest stops, holding every fix.
//
// Like the page it is written as it is built, through a small buffer into a new file that
// replaces the old one once complete, while the fix file is read through a buffer of its own:
// the same small memory for a trip of a day as for one of ten minutes. Speed and course go into
// Garmin's TrackPointExtension (v2), the schema-valid place that track tools read them from;
// GPX 1.1 itself has no such elements.

#include <cmath>
#include <string>

#include "platform/TextFile.h"
#include "trip/GMap.h"
#include "trip/MapText.h"
#include "trip/TripFixFile.h"

namespace {

constexpr size_t GPX_FLUSH_BYTES = 64 * 1024;  // buffered before each write
constexpr int GPX_DEGREE_DECIMALS = 7;         // about 1 cm: finer than an NMEA position
constexpr int GPX_SPEED_DECIMALS = 2;          // m/s
constexpr double KMH_PER_METRE_PER_SECOND = 3.6;

constexpr const char* GPX_HEAD =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<gpx version=\"1.1\" creator=\"Trelvik\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
    "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
    "http://www.topografix.com/GPX/1/1/gpx.xsd "
    "http://www.garmin.com/xmlschemas/TrackPointExtension/v2 "
    "https://www8.garmin.com/xmlschemas/TrackPointExtensionv2.xsd\">\r\n";

// The waypoints carry the page's marker names.
constexpr const char* DEPARTURE_NAME = "出発地";
constexpr const char* REST_NAME = "休憩地";
constexpr const char* MARK_NAME = "マーク";
constexpr const char* ARRIVAL_NAME = "到着";

/// Appends `value` as an optional minus, digits, a point and `decimals` decimals (1..9), rounded
/// half away from zero: what "%.*f" prints for the values a track holds, without its cost.
void AppendDecimal(std::string& out, double value, int decimals) {
    static constexpr long long POWERS[] = {1,      10,      100,      1000,      10000,
                                           100000, 1000000, 10000000, 100000000, 1000000000};
    const double scaled = value * static_cast<double>(POWERS[decimals]);
    if (!(scaled > -9e15 && scaled < 9e15)) {
        AppendFixed(out, value, decimals);  // far beyond any coordinate or speed
        return;
    }
    long long units = std::llround(scaled);
    if (units < 0) {
        out += '-';
        units = -units;
    }
    char digits[32];
    int n = 0;
    for (int i = 0; i < decimals; ++i) {
        digits[n++] = static_cast<char>('0' + units % 10);
        units /= 10;
    }
    digits[n++] = '.';
    do {
        digits[n++] = static_cast<char>('0' + units % 10);
        units /= 10;
    } while (units != 0);
    while (n > 0)
        out += digits[--n];
}

void AppendTwoDigits(std::string& out, int value) {
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
}

/// UTC times as "2024-06-01T12:00:00Z". The date part is worked out once a day of the track.
class UtcText {
  public:
    void Append(std::string& out, double utcDays) {
        // Days since 1899-12-30 to whole seconds, to the nearest (as the date-time type rounds).
        const double seconds = utcDays * SECONDS_PER_DAY;
        if (!(seconds >= 0.0 && seconds < LAST_SECOND)) {
            AppendSlow(out, utcDays);
            return;
        }
        const long long whole = std::llround(seconds);
        const long long day = whole / 86400;
        const int secondOfDay = static_cast<int>(whole % 86400);
        if (day != m_day) {
            m_day = day;
            m_date = DateText(day);
        }
        out += m_date;
        AppendTwoDigits(out, secondOfDay / 3600);
        out += ':';
        AppendTwoDigits(out, secondOfDay / 60 % 60);
        out += ':';
        AppendTwoDigits(out, secondOfDay % 60);
        out += 'Z';
    }

  private:
    static constexpr double SECONDS_PER_DAY = 86400.0;
    static constexpr double LAST_SECOND = 2958466.0 * SECONDS_PER_DAY;  // 10000-01-01
    static constexpr long long OLE_DAY_OF_1970 = 25569;                 // 1970-01-01

    /// "YYYY-MM-DDT" of a day counted from 1899-12-30 (the civil calendar from a day count).
    static std::string DateText(long long oleDay) {
        long long z = oleDay - OLE_DAY_OF_1970 + 719468;
        const long long era = (z >= 0 ? z : z - 146096) / 146097;
        const long long dayOfEra = z - era * 146097;
        const long long yearOfEra =
            (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        const long long mp = (5 * dayOfYear + 2) / 153;
        const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
        const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
        const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
        return FormatText("%04d-%02d-%02dT", year, month, day);
    }

    static void AppendSlow(std::string& out, double utcDays) {
        DateTimeParts p = SplitDateTime(COleDateTime(utcDays));
        if (p.year < 0) {
            out += "1899-12-30T00:00:00Z";  // never from a real fix; keeps the file valid
            return;
        }
        out += FormatText("%04d-%02d-%02dT%02d:%02d:%02dZ", p.year, p.month, p.day, p.hour,
                          p.minute, p.second);
    }

    long long m_day = -1;
    std::string m_date;
};

void AppendPointStart(std::string& out, const char* element, double lat, double lon) {
    out += '<';
    out += element;
    out += " lat=\"";
    AppendDecimal(out, lat, GPX_DEGREE_DECIMALS);
    out += "\" lon=\"";
    AppendDecimal(out, lon, GPX_DEGREE_DECIMALS);
    out += "\">";
}

/// Local "2024/06/01　10:31" of a UTC time.
std::string LocalMinute(double utcDays, double utcOffsetDays) {
    DateTimeParts p = SplitDateTime(COleDateTime(utcDays - utcOffsetDays));
    return FormatText("%04d/%02d/%02d　%02d:%02d", p.year, p.month, p.day, p.hour, p.minute);
}

/// The description of a waypoint: its local time, and for a stop its range and length.
std::string WaypointDescription(const CTripFix& waypoint, double utcOffsetDays) {
    const std::string start = LocalMinute(waypoint.m_utc, utcOffsetDays);
    switch (waypoint.m_kind) {
        case CTripFix::WAYPOINT_DEPARTURE:
            return "出発時間 " + start;
        case CTripFix::WAYPOINT_REST:
        case CTripFix::WAYPOINT_MARK: {
            const long long seconds = static_cast<long long>(waypoint.m_value);
            std::string text = waypoint.m_kind == CTripFix::WAYPOINT_REST ? "休憩時間 " : "マーク ";
            text += start;
            if (waypoint.m_kind == CTripFix::WAYPOINT_REST || seconds >= 60) {
                const double end = waypoint.m_utc + static_cast<double>(seconds) / 86400.0;
                DateTimeParts e = SplitDateTime(COleDateTime(end - utcOffsetDays));
                text += FormatText("～%02d:%02d（%lld分）", e.hour, e.minute, seconds / 60);
            }
            return text;
        }
        default:
            return start;
    }
}

const char* WaypointName(uint8_t kind) {
    switch (kind) {
        case CTripFix::WAYPOINT_DEPARTURE:
            return DEPARTURE_NAME;
        case CTripFix::WAYPOINT_REST:
            return REST_NAME;
        default:
            return MARK_NAME;
    }
}

void AppendWaypoint(std::string& out, UtcText& utc, double lat, double lon, double utcDays,
                    const char* name, const std::string& description) {
    out += "  ";
    AppendPointStart(out, "wpt", lat, lon);
    out += "<time>";
    utc.Append(out, utcDays);
    out += "</time><name>";
    out += name;  // our own texts: nothing to escape
    out += "</name><desc>";
    out += description;
    out += "</desc></wpt>\r\n";
}

void AppendTrackPoint(std::string& out, UtcText& utc, const CTripFix& fix) {
    out += "   ";
    AppendPointStart(out, "trkpt", fix.m_lat, fix.m_lon);
    out += "<time>";
    utc.Append(out, fix.m_utc);
    out += "</time>";
    const bool hasSpeed = fix.m_value >= 0.0f;
    const bool hasCourse = fix.m_course >= 0;
    if (hasSpeed || hasCourse) {
        out += "<extensions><gpxtpx:TrackPointExtension>";
        if (hasSpeed) {
            out += "<gpxtpx:speed>";
            AppendDecimal(out, fix.m_value / KMH_PER_METRE_PER_SECOND, GPX_SPEED_DECIMALS);
            out += "</gpxtpx:speed>";
        }
        if (hasCourse) {
            out += "<gpxtpx:course>";
            const int course = fix.m_course;
            if (course >= 100)
                out += static_cast<char>('0' + course / 100);
            if (course >= 10)
                out += static_cast<char>('0' + course / 10 % 10);
            out += static_cast<char>('0' + course % 10);
            out += "</gpxtpx:course>";
        }
        out += "</gpxtpx:TrackPointExtension></extensions>";
    }
    out += "</trkpt>\r\n";
}

/// The GPX bytes on their way to the file.
class GpxSink {
  public:
    explicit GpxSink(CReplacementFile& file) : m_file(file) {
        m_out.reserve(GPX_FLUSH_BYTES + GPX_FLUSH_BYTES / 4);
    }
    std::string& Out() { return m_out; }
    void Pass() {
        if (m_out.size() >= GPX_FLUSH_BYTES)
            Flush();
    }
    bool Flush() {
        if (m_ok && !m_out.empty())
            m_ok = m_file.Write(m_out);
        m_out.clear();
        return m_ok;
    }

  private:
    CReplacementFile& m_file;
    std::string m_out;
    bool m_ok = true;
};

/// Every record of the trip in order: the fix file, then those still in memory. False when the
/// fix file could not be read to its end.
template <typename Visit>
bool ForEachRecord(const std::string& fixPath, const std::vector<CTripFix>& pending,
                   CTripFixReader& reader, Visit visit) {
    if (reader.Open(fixPath)) {
        while (const CTripFix* record = reader.Next())
            visit(*record);
        if (reader.Failed())
            return false;
    }
    for (const CTripFix& record : pending)
        visit(record);
    return true;
}

}  // namespace

void CTripParam_CGMap::WriteGpx() {
    if (m_gpxPath.empty() || m_fixPath.empty())
        return;
    CReplacementFile file;
    if (!file.Open(m_gpxPath))
        return;
    GpxSink sink(file);
    std::string& out = sink.Out();
    out += GPX_HEAD;
    out += " <metadata><name>";
    out += m_title;
    out += "</name></metadata>\r\n";

    // Waypoints come first in a GPX file; they are read from the same records as the track.
    CTripFixReader reader;
    UtcText utc;
    bool readable = ForEachRecord(m_fixPath, m_fixes, reader, [&](const CTripFix& record) {
        if (record.IsFix())
            return;
        AppendWaypoint(out, utc, record.m_lat, record.m_lon, record.m_utc,
                       WaypointName(record.m_kind), WaypointDescription(record, m_utcOffsetDays));
        sink.Pass();
    });
    if (!readable)
        return;  // the old file stays rather than one with a part of the trip
    if (m_fixCount > 0) {
        const double lat =
            m_points.empty() ? (m_hasArrival ? m_arrivalLat : m_curLat) : m_points.back().m_lat;
        const double lon =
            m_points.empty() ? (m_hasArrival ? m_arrivalLon : m_curLon) : m_points.back().m_lon;
        AppendWaypoint(out, utc, lat, lon, m_lastFixUtc, ARRIVAL_NAME,
                       "到着時間 " + LocalMinute(m_lastFixUtc, m_utcOffsetDays));
    }

    out += " <trk><name>";
    out += m_title;
    out += "</name>\r\n";
    bool segmentOpen = false;
    readable = ForEachRecord(m_fixPath, m_fixes, reader, [&](const CTripFix& record) {
        if (!record.IsFix())
            return;
        if (segmentOpen && record.m_kind == CTripFix::FIX_NEW_SEGMENT) {
            out += "  </trkseg>\r\n";
            segmentOpen = false;
        }
        if (!segmentOpen) {
            out += "  <trkseg>\r\n";
            segmentOpen = true;
        }
        AppendTrackPoint(out, utc, record);
        sink.Pass();
    });
    if (!readable)
        return;
    if (segmentOpen)
        out += "  </trkseg>\r\n";
    out += " </trk>\r\n</gpx>\r\n";
    if (sink.Flush())
        file.Commit();
}
