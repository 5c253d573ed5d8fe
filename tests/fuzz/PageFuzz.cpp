// The track-map page written from the temp point file. The file lies beside the executable and
// may have been cut short, edited, or left by an older run, so its bytes come from the input;
// the first bytes choose the trip's figures, the count of lines the trip believes it wrote and
// whether points wait in memory to be appended first.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/OleDateTime.h"
#include "platform/Paths.h"
#include "trip/GMap.h"

namespace {

/// 2024/05/01 10:00:00 plus `seconds` (local time).
COleDateTime TripTime(int seconds) {
    return COleDateTime(2024, 5, 1, 10, 0, 0) + COleDateTimeSpan(0, 0, 0, seconds);
}

/// Degrees from two bytes, within ±`limit`.
double Degrees(FuzzInput& input, double limit) {
    const int raw = (input.Byte() << 8) | input.Byte();
    return (raw / 65535.0 * 2.0 - 1.0) * limit;
}

constexpr double kLatitudeLimit = 90.0;    // degrees
constexpr double kLongitudeLimit = 180.0;  // degrees

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetExecutablePathOverride(FuzzFolder() + "trelvik");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint8_t flags = input.Byte();
    // The count may be more than the file holds (lines lost) or fewer (lines added by hand).
    const int tempLines = (input.Byte() << 8) | input.Byte();
    const int pageSeconds = input.Byte() * 97;

    CTripParam_CGMap map;
    map.m_prefix = (flags & 0x01) ? "r_" : "";
    map.Start(TripTime(0));
    map.m_curLat = Degrees(input, kLatitudeLimit);
    map.m_curLon = Degrees(input, kLongitudeLimit);
    map.m_legDistance = input.Byte() * 1234.5;
    map.m_legSeconds = input.Byte() * 321u;
    map.m_legMaxSpeed = input.Byte();
    map.m_hasPrevMarker = (flags & 0x02) ? 1 : 0;
    map.m_sectionStart = TripTime(input.Byte() * 13);
    map.m_sectionDistance = input.Byte() * 17.25;
    map.m_sectionMaxSpeed = input.Byte();

    WriteFuzzFile(map.m_tempPath, input.Rest());
    map.m_tempLines = tempLines;
    if (flags & 0x04) {
        // A moving fix and a rest stop still in memory: appended behind the file's own lines.
        map.AddPoint(TripTime(30), map.m_curLat, map.m_curLon);
        map.AddPoint(TripTime(60), map.m_curLat, map.m_curLon);
        map.m_restLat = map.m_curLat;
        map.m_restLon = map.m_curLon;
        map.AddRestMarker(TripTime(600), TripTime(90));
        map.FlushPoints();
    }
    map.WriteHtml(TripTime(pageSeconds));
    if (flags & 0x08)
        map.Reset();
    return 0;
}
