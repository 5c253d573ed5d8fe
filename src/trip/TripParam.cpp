#include "trip/TripParam.h"

#include "platform/Clock.h"
#include "trip/Announcement.h"
#include "trip/MapText.h"

CTripParam& CTripParam::GetInstance() {
    static CTripParam instance;
    return instance;
}

CTripParam::CTripParam()
    : m_restThreshold(REST_THRESHOLD_SECONDS),
      m_announceStep(0.0),
      m_announceMinSpeed(0),
      m_upFormat("%dキロアップ"),
      m_downFormat("%dキロダウン") {
    Reset();
}

// m_map's destructor deletes the temp point file.
CTripParam::~CTripParam() = default;

void CTripParam::Reset() {
    m_map.Reset();
    m_totalDistance = 0.0;
    m_tripState = TRIP_IDLE;
    m_restState = REST_NONE;
    m_travelSeconds = 0;
    m_accumulatedSeconds = 0;
    m_maxSpeed = 0;
    m_roundedSpeed = 0;
}

void CTripParam::CloseSegment(const COleDateTime& segmentEnd) {
    // Computed wide and stored modulo the member's width, so an absurd clock never overflows.
    long long total = m_accumulatedSeconds + SecondsBetween(m_segmentStart, segmentEnd);
    m_accumulatedSeconds = static_cast<int>(total);
}

void CTripParam::Update(const COleDateTime& fixTime, double distance, double speed, double latitude,
                        double longitude) {
    const COleDateTimeSpan bias(static_cast<double>(GetStandardBiasMinutes()) / 1440.0);
    Update(fixTime, fixTime + bias, distance, speed, latitude, longitude);
}

void CTripParam::Update(const COleDateTime& fixTime, const COleDateTime& utcTime, double distance,
                        double speed, double latitude, double longitude) {
    m_lastFixTime = fixTime;
    m_map.m_utcOffsetDays = utcTime.m_dt - fixTime.m_dt;
    m_map.m_curLat = latitude;
    m_map.m_curLon = longitude;
    m_map.m_curTime = fixTime;

    const COleDateTimeSpan back = m_prevFixTime - fixTime;
    if (m_tripState != TRIP_IDLE && back.GetStatus() == COleDateTimeSpan::valid &&
        back.GetTotalDays() > 0.0) {
        // The clock went back: a receiver that lost its time, a log pieced together from two
        // days. Time never runs backwards on a trip, so the times that durations are counted
        // from go back with the clock: the jump itself lasts no time, and the moving time, the
        // section times and a rest in progress go on from where they were.
        m_segmentStart -= back;
        m_restStart -= back;
        m_map.ClockWentBack(back);
    }

    switch (m_tripState) {
        case TRIP_IDLE:
            m_tripState = TRIP_WAITING;
            m_segmentStart = fixTime;
            m_map.Start(fixTime);
            break;
        case TRIP_WAITING:
            // The trip's start follows the waiting receiver until it first moves.
            if (distance == 0.0 || speed == 0.0)
                m_segmentStart = fixTime;
            else
                m_tripState = TRIP_MOVING;
            break;
        default:
            break;
    }
    if (m_tripState == TRIP_MOVING)
        UpdateMoving(fixTime, distance, speed, latitude, longitude);

    uint32_t rounded = RoundSpeed(speed);
    if (m_announceStep > 0.0)
        Announce(rounded);
    m_roundedSpeed = rounded;
    if (m_roundedSpeed > m_maxSpeed)
        m_maxSpeed = m_roundedSpeed;
    if (m_roundedSpeed > m_map.m_legMaxSpeed)
        m_map.m_legMaxSpeed = m_roundedSpeed;
    if (m_roundedSpeed > m_map.m_sectionMaxSpeed)
        m_map.m_sectionMaxSpeed = m_roundedSpeed;

    // After the state machine: a fix that ends a rest begins the next stretch of the track.
    m_map.RecordFix(utcTime, latitude, longitude, speed, m_heading);

    m_prevFixTime = fixTime;
    m_map.m_prevLat = latitude;
    m_map.m_prevLon = longitude;

    // Far beyond any real trip; the next fix starts a new one with a new page.
    if (m_totalDistance >= TRIP_DISTANCE_LIMIT)
        Reset();
}

void CTripParam::UpdateMoving(const COleDateTime& fixTime, double distance, double speed,
                              double latitude, double longitude) {
    // A long gap between fixes (receiver off, program stopped, tunnel) is a rest at the last fix
    // before it, unless the vehicle clearly drove on in the meantime.
    long long gap = SecondsBetween(m_prevFixTime, fixTime);
    if ((gap > m_restThreshold && distance < REST_GAP_DISTANCE) || gap > REST_GAP_MAX_SECONDS) {
        if (m_restState == REST_NONE) {
            m_restStart = m_prevFixTime;
            m_map.m_restLat = m_map.m_prevLat;
            m_map.m_restLon = m_map.m_prevLon;
        }
        if (m_restState != REST_RESTING)
            CloseSegment(m_restStart);
        m_restState = REST_RESTING;
    }

    bool moving = distance >= STOP_LIMIT && speed >= STOP_LIMIT;
    if (moving && m_restState == REST_RESTING) {
        // The rest ends here: its marker, and a new segment from this fix.
        m_map.AddRestMarker(fixTime, m_restStart);
        m_segmentStart = fixTime;
        m_restState = REST_NONE;
    } else if (moving) {
        m_map.AddPoint(fixTime, latitude, longitude);
        if (m_restState == REST_STOPPED)
            m_restState = REST_NONE;  // a short stop counts as moving time
        long long travel = m_accumulatedSeconds + SecondsBetween(m_segmentStart, fixTime);
        m_travelSeconds = static_cast<uint32_t>(travel);
        m_totalDistance += distance;
        m_map.m_legSeconds = m_travelSeconds;
        m_map.m_legDistance += distance;
        m_map.m_sectionDistance += distance;
    } else if (m_restState == REST_NONE) {
        m_restState = REST_STOPPED;
        m_restStart = fixTime;
        m_map.m_restLat = latitude;
        m_map.m_restLon = longitude;
    } else if (m_restState == REST_STOPPED &&
               SecondsBetween(m_restStart, fixTime) > m_restThreshold) {
        m_restState = REST_RESTING;
        CloseSegment(m_restStart);
    }
}

void CTripParam::Announce(uint32_t newSpeed) {
    std::string text;
    if (!MakeAnnouncement(m_roundedSpeed, newSpeed, m_announceStep, m_announceMinSpeed, m_upFormat,
                          m_downFormat, text))
        return;
    // A clipboard that cannot be opened drops this one announcement; the next change brings
    // the next one.
    if (m_clipboard)
        m_clipboard->SetClipboardText(text);
}

void CTripParam::SetAnnounceFormats(const char* upFormat, const char* downFormat) {
    m_upFormat = upFormat ? upFormat : "";
    m_downFormat = downFormat ? downFormat : "";
}

void CTripParam::FlushTrack() {
    m_map.FlushPoints();
    m_map.WriteHtml(m_lastFixTime);
}

void CTripParam::SetSourcePrefix(const char* prefix) {
    std::string newPrefix = prefix ? prefix : "";
    if (newPrefix != m_map.GetPrefix())
        Reset();
    m_map.m_prefix = newPrefix;
}

void CTripParam::Mark() {
    if (m_restState == REST_NONE)
        m_restStart = m_lastFixTime;
    // The marker stands at the latest fix, also when the mark falls into a stop or a rest.
    m_map.m_markPending = 1;
    m_map.m_restLat = m_map.m_curLat;
    m_map.m_restLon = m_map.m_curLon;
    m_map.m_markTime = m_lastFixTime;
    switch (m_restState) {
        case REST_RESTING:
            break;  // the rest in progress becomes the mark
        case REST_STOPPED:
            m_restState = REST_RESTING;
            CloseSegment(m_restStart);  // the segment ends where the stop began
            break;
        default:
            if (m_tripState == TRIP_MOVING)
                CloseSegment(m_prevFixTime);  // between two updates: the latest fix
            m_restState = REST_RESTING;
            break;
    }
}

int CTripParam::GetAverageSpeed() const {
    return AverageSpeedKmh(m_totalDistance / 1000.0, m_travelSeconds);
}

void CTripParam::RefreshTripFigures() {
    m_distanceKm = m_totalDistance / 1000.0;
    m_averageSpeed = GetAverageSpeed();
    m_travelHours = m_travelSeconds / 3600;
    m_travelMinutes = static_cast<int>((m_travelSeconds - m_travelHours * 3600) / 60);
}
