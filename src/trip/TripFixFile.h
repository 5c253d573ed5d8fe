#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Every fix of a trip, kept for its GPX file. The track map keeps only thinned points; a GPX
// reader wants the whole track, so each fix the trip record takes is also stored here, together
// with the places of the departure, the rest stops and the marks, in the order they happened.
//
// Records are of fixed size and written in the machine's own layout: the file lives beside the
// temp point file, only for the life of the process, and only this program reads it. They wait
// in memory until the track map flushes its points, then are appended in one write, so memory
// stays small however long the trip.

struct CTripFix {
    enum Kind : uint8_t {
        FIX = 0,                 // a fix of the track
        FIX_NEW_SEGMENT = 1,     // a fix that begins a new stretch (after a rest stop)
        WAYPOINT_DEPARTURE = 2,  // the departure point
        WAYPOINT_REST = 3,       // a rest stop: m_value is its length in seconds
        WAYPOINT_MARK = 4,       // a manual mark: m_value is the length of its stop in seconds
    };
    double m_lat = 0.0;     // degrees, north positive
    double m_lon = 0.0;     // degrees, east positive
    double m_utc = 0.0;     // UTC as days since 1899-12-30 (a COleDateTime value)
    float m_value = 0.0f;   // a fix: speed over ground in km/h, negative when unknown
    int16_t m_course = -1;  // a fix: degrees 0..359 clockwise from north; -1 when unknown
    uint8_t m_kind = FIX;
    uint8_t m_reserved = 0;

    bool IsFix() const { return m_kind == FIX || m_kind == FIX_NEW_SEGMENT; }
};
static_assert(sizeof(CTripFix) == 32, "a record is 32 bytes");

/// Empties the file (creating it when missing). False when it cannot be written.
bool EmptyTripFixFile(const std::string& path);

/// Appends the records. All or nothing: when the append fails, the file is cut back to its old
/// length and false is returned.
bool AppendTripFixes(const std::string& path, const std::vector<CTripFix>& fixes);

/// Reads the file's records in order through a buffer of fixed size.
class CTripFixReader {
  public:
    CTripFixReader();
    ~CTripFixReader();
    CTripFixReader(const CTripFixReader&) = delete;
    CTripFixReader& operator=(const CTripFixReader&) = delete;

    /// Opens the file. False when it cannot be opened for reading.
    bool Open(const std::string& path);
    /// The next record, valid until the next call; null at the end or when a read failed
    /// (Failed() tells which). A cut last record is left out.
    const CTripFix* Next();
    bool Failed() const { return m_failed; }
    void Close();

  private:
    std::FILE* m_file = nullptr;
    bool m_failed = false;
    std::unique_ptr<CTripFix[]> m_buffer;
    size_t m_count = 0;  // records in the buffer
    size_t m_next = 0;   // next record to give
};
