#pragma once

#include <cstdint>
#include <string>

#include "platform/Host.h"
#include "platform/OleDateTime.h"
#include "trip/GMap.h"

// The record of the current trip: its state machine (waiting, moving, stopped, resting), the
// distance and moving time, the top speed, the clipboard speed announcements, the figures the
// travel-information panel shows, the panel's two fonts and the track-map writer.
//
// There is one record in the process (GetInstance); it survives every run, so a trip goes on
// across Stop and Start until something resets it. Tests build their own records.
//
// Threads: every operation, and every read of the figures, runs on the dialog's thread. The
// serial port's reader thread only queues the blocks it reads; the dialog's thread runs the
// whole receive path, so updates, marks, resets, flushes and paints never interleave and the
// record needs no lock.

/// Trip states (m_tripState).
constexpr int TRIP_IDLE = 0;     // reset; the next fix starts the trip
constexpr int TRIP_WAITING = 1;  // started; waiting for the first movement
constexpr int TRIP_MOVING = 2;   // moved at least once
/// Rest states inside TRIP_MOVING (m_restState).
constexpr int REST_NONE = 0;     // moving
constexpr int REST_STOPPED = 1;  // stopped, not yet a rest
constexpr int REST_RESTING = 2;  // a rest stop (or a mark) until the next movement

/// A gap between fixes longer than the rest threshold is a rest only when the fix moved less.
constexpr double REST_GAP_DISTANCE = 600.0;  // m
/// A gap between fixes longer than this is a rest whatever the distance.
constexpr long long REST_GAP_MAX_SECONDS = 1800;  // s
/// A fix with a distance below this (m) or a speed below this (km/h) is a standstill.
constexpr double STOP_LIMIT = 1.0;
/// The trip starts afresh when its distance reaches this.
constexpr double TRIP_DISTANCE_LIMIT = 1e9;  // m
/// Step of the clipboard announcements while they are on.
constexpr double ANNOUNCE_STEP = 5.0;  // km/h
/// A stop, or a gap between fixes, longer than this becomes a rest stop.
constexpr int REST_THRESHOLD_SECONDS = 300;  // s

/// A font of the travel-information panel, as the dialog creates it.
struct PanelFont {
    std::string face;  // UTF-8
    int height;        // px, cell height
    int weight;        // 400 normal .. 900 heavy
};

class CTripParam {
  public:
    using CGMap = CTripParam_CGMap;

    /// The process's record, built on first use and destroyed at exit (which deletes the track
    /// map's temp file).
    static CTripParam& GetInstance();

    CTripParam();
    virtual ~CTripParam();
    CTripParam(const CTripParam&) = delete;
    CTripParam& operator=(const CTripParam&) = delete;

    /// Starts a new trip: the track map writes the finished trip's page one last time, then the
    /// trip's state, distance, times and top speed are cleared. Display figures, times, fonts,
    /// announcement settings and m_speed/m_heading keep their values.
    void Reset();

    /// One accepted fix: its local time (valid), the distance from the previous accepted fix
    /// (m, 0 when there was none), the speed over ground (km/h) and the position (degrees,
    /// north and east positive).
    void Update(const COleDateTime& fixTime, double distance, double speed, double latitude,
                double longitude);
    /// The same with the fix's UTC time (valid), which the trip's GPX file records with the
    /// position, the speed and m_heading as the course. The form above takes the UTC time from
    /// the system's zone bias.
    void Update(const COleDateTime& fixTime, const COleDateTime& utcTime, double distance,
                double speed, double latitude, double longitude);

    /// The announcement texts for a rising and a falling speed (UTF-8; null is taken as "").
    /// See Announcement.h for how a format other than one int conversion is shown.
    void SetAnnounceFormats(const char* upFormat, const char* downFormat);

    /// Where announcements go; null drops them. The record does not own the clipboard.
    void SetClipboard(IClipboard* clipboard) { m_clipboard = clipboard; }

    /// Appends the pending track points to the temp file and rewrites the page.
    void FlushTrack();

    /// The file-name prefix of the run's source ("" receiver, "s_" simulated, "r_" replay). A
    /// prefix other than the map's current one starts a new trip first.
    void SetSourcePrefix(const char* prefix);

    /// The manual mark: ends the moving segment here; the next movement makes a "マーク" marker
    /// at the latest fix.
    void Mark();

    /// km/h: distance over moving time, truncated; 0 before any moving time.
    int GetAverageSpeed() const;

    /// Recomputes m_distanceKm, m_averageSpeed, m_travelHours and m_travelMinutes.
    void RefreshTripFigures();

    const PanelFont* m_largeFont = nullptr;  // owned by the dialog; null until it made them
    const PanelFont* m_smallFont = nullptr;
    double m_distanceKm = 0.0;    // km, display figure
    int m_averageSpeed = 0;       // km/h, display figure
    uint32_t m_travelHours = 0;   // h, display figure: whole hours of moving time
    int m_travelMinutes = 0;      // min, display figure: minutes beyond the whole hours
    int m_speed = 0;              // km/h, display figure; -1 = no speed
    int m_heading = 0;            // degrees 0..359, display figure; -1 = none
    uint32_t m_roundedSpeed = 0;  // km/h: speed of the last update, rounded
    int m_restThreshold = REST_THRESHOLD_SECONDS;  // s
    COleDateTime m_lastFixTime;                    // time of the latest update
    COleDateTime m_prevFixTime;  // time of the update before (stored last in each update)
    int m_tripState = TRIP_IDLE;
    COleDateTime m_segmentStart;  // start of the current moving segment
    int m_restState = REST_NONE;
    COleDateTime m_restStart;         // when the current stop began
    uint32_t m_travelSeconds = 0;     // s: total moving time
    int m_accumulatedSeconds = 0;     // s: moving time of all closed segments
    double m_totalDistance = 0.0;     // m: distance moved
    uint32_t m_maxSpeed = 0;          // km/h: highest m_roundedSpeed of the trip
    double m_announceStep = 0.0;      // km/h; 0 = announcements off
    uint32_t m_announceMinSpeed = 0;  // km/h: lowest speed announced
    std::string m_upFormat;           // UTF-8, one int conversion
    std::string m_downFormat;         // UTF-8, one int conversion
    CGMap m_map;

    IClipboard* m_clipboard = nullptr;

  private:
    /// The moving part of Update: rests, movement, standstill.
    void UpdateMoving(const COleDateTime& fixTime, double distance, double speed, double latitude,
                      double longitude);
    /// Writes the announcement for the change from m_roundedSpeed to `newSpeed`, if any.
    void Announce(uint32_t newSpeed);
    /// m_accumulatedSeconds += the moving time from m_segmentStart to `segmentEnd`.
    void CloseSegment(const COleDateTime& segmentEnd);
};
