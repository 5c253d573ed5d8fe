#pragma once

#include <cstdint>
#include <functional>
#include <string>

// How often the live outputs of a run are rewritten. A receiver, the simulated receiver and a
// replay at x1 to x64 rewrite the position file with every fix and the track-map page (with its
// GPX file) at every flush of the log. A replay stepped as fast as the log can be read (the
// headless runner's --speed max) makes thousands of fixes a second that nobody can watch: there
// the position file is written at most every m_positionIntervalMs of wall time and the track
// files at most every m_trackIntervalMs at the log's flushes; the last position waits for
// WritePendingPositionFile, and Stop writes the track files as always.
class CLivePacing {
  public:
    int m_positionIntervalMs = 0;  // ms of wall time; 0: every fix
    int m_trackIntervalMs = 0;     // ms of wall time; 0: every flush of the log
    // The wall clock in ms (steady); tests replace it.
    std::function<int64_t()> m_clock;

    /// True when the position file is to be written now. Otherwise the line is kept as the
    /// pending one, for WritePendingPositionFile.
    bool PositionDue(const std::string& line);
    /// True when the track files are to be rewritten at this flush of the log.
    bool TrackDue();
    bool HasPendingPosition() const { return m_hasPending; }
    /// The kept line; it is no longer pending.
    std::string TakePendingPosition();

  private:
    int64_t Now() const;

    int64_t m_positionAtMs = 0;
    bool m_positionWritten = false;
    int64_t m_trackAtMs = 0;
    bool m_trackWritten = false;
    bool m_hasPending = false;
    std::string m_pending;
};
