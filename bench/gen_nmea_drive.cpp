// Writes a generated NMEA drive: gen_nmea_drive --hours 24 --out FILE [--plain]
// (or --seconds N). The drive has traffic-light stops, a 20-minute rest, a 30 s gap and a
// midnight crossing; --plain leaves out stops and gap. The output is the same on every run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "NmeaDriveGenerator.h"

int main(int argc, char** argv) {
    long seconds = 3600;
    std::string out;
    bool plain = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--hours") == 0 && hasValue) {
            seconds = std::strtol(argv[++i], nullptr, 10) * 3600;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
            seconds = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--out") == 0 && hasValue) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--plain") == 0) {
            plain = true;
        } else {
            out.clear();
            break;
        }
    }
    constexpr long MOST_SECONDS = 366L * 86400;  // a year of driving is plenty
    if (out.empty() || seconds <= 0 || seconds > MOST_SECONDS) {
        std::fprintf(stderr,
                     "usage: gen_nmea_drive (--hours H | --seconds S) --out FILE [--plain]\n");
        return 2;
    }
    NmeaDriveOptions options = RealisticDrive(static_cast<int>(seconds));
    if (plain)
        options.events.clear();
    if (!WriteNmeaDrive(options, out)) {
        std::fprintf(stderr, "gen_nmea_drive: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
