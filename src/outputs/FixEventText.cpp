#include <string>

#include "outputs/PageServer.h"
#include "pipeline/PositionFile.h"

// Beside the server rather than in it: the text of an event does not depend on how (or whether)
// the program serves pages.

std::string FormatFixEvent(const FixEvent& fix, unsigned long long serial) {
    std::string event = "id: " + std::to_string(serial) + "\ndata: {\"lat\":";
    event += FormatDegrees(fix.latitude);
    event += ",\"lon\":";
    event += FormatDegrees(fix.longitude);
    event += ",\"heading\":";
    event += fix.heading >= 0 ? std::to_string(fix.heading) : "null";
    event += ",\"speed\":";
    event += fix.speedKmh >= 0 ? std::to_string(fix.speedKmh) : "null";
    event += ",\"time\":\"";
    // Only the fixed form of a time is passed on; anything else would break the line.
    for (const char* c = fix.utcTime; *c && c < fix.utcTime + sizeof fix.utcTime; ++c) {
        if ((*c >= '0' && *c <= '9') || *c == '-' || *c == ':' || *c == 'T' || *c == 'Z')
            event += *c;
    }
    event += "\"}\n\n";
    return event;
}
