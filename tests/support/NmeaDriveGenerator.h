#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Long NMEA logs of a made-up drive, for tests and benchmarks alike. Each second of the drive is
// one epoch in the order a receiver that forwards everything sends it: GGA, GSA, three GSV, RMC.
// GGA and RMC have the same fields and formats as the program's simulated receiver writes; all
// sentences carry correct checksums and end with CR LF. Everything is deterministic: the same
// options give the same bytes.

/// Something that happens during the drive, from second atSecond (counted from the first epoch)
/// for the given number of seconds.
struct NmeaDriveEvent {
    enum Kind {
        STOP,  // the vehicle brakes to a standstill and waits (speed 000.0, same position)
        GAP,   // the receiver sends nothing (a tunnel, a loose cable): the time jumps
    };
    Kind kind = STOP;
    int atSecond = 0;
    int seconds = 0;
};

struct NmeaDriveOptions {
    // UTC date and time of the first epoch.
    int year = 2024;
    int month = 6;
    int day = 1;
    int hour = 23;
    int minute = 30;
    int second = 0;
    double latitudeDeg = 43.068625;    // start, north positive, -89..89
    double longitudeDeg = 141.350801;  // start, east positive, -180..180
    int headingDeg = 90;               // start, clockwise from north, 0..359
    int durationSeconds = 3600;        // length of the drive; gaps included
    int cruiseKmh = 60;                // speed between stops (varies by about ±10 km/h)
    bool satellites = true;            // write GSA and GSV between GGA and RMC
    std::vector<NmeaDriveEvent> events;
};

/// A realistic drive of the given length: a stop at a traffic light about every 7 minutes, a
/// 20-minute rest two thirds of the way, a 30 s gap in the middle of the first third, and a start
/// time chosen so that the drive crosses midnight (UTC) half way.
NmeaDriveOptions RealisticDrive(int durationSeconds);

/// The whole log as text.
std::string GenerateNmeaDrive(const NmeaDriveOptions& options);
/// Writes the log to path (replacing it); false when the file cannot be written.
bool WriteNmeaDrive(const NmeaDriveOptions& options, const std::string& path);

/// "$" + body + "*hh" + CR LF, with the checksum over body in the given case.
std::string NmeaSentence(const std::string& body, bool lowercaseChecksum = false);
