#pragma once

#include <cstdint>
#include <string>

// Spoken-style speed announcements ("50キロアップ") for a text-to-speech reader that reads new
// clipboard text aloud.
//
// The two formats come from the settings file, which a user may edit by hand, so they are never
// handed to printf as they stand. A format is applied to its one int argument like this:
//   - the first conversion of the form %[flags][width][.precision]d or ...i (flags out of
//     "-+ 0", width and precision of at most two digits each) is replaced by the number;
//   - "%%" gives one "%";
//   - every other "%" (a string, pointer, float or %n conversion, a second int conversion, a
//     length modifier, a "*" width, a lone "%" at the end) is shown literally, with the
//     characters that follow it.
// So a broken format produces readable text and can never make the program read an argument
// that was not passed or write through %n.

/// Formats `format` (UTF-8) with `value` by the rules above.
std::string FormatAnnouncement(const std::string& format, int value);

/// Whether `format` holds exactly one int conversion and nothing else that the rules above would
/// show literally (it may hold any number of "%%").
bool IsWellFormedAnnounceFormat(const std::string& format);

/// Rounds a speed (km/h) to whole km/h, halves up, as an unsigned 32-bit value. Speeds below 0
/// (and NaN) give 0; speeds beyond the 32-bit range give its largest value.
uint32_t RoundSpeed(double speedKmh);

/// The announcement for a change of the rounded speed from `prevKmh` to `newKmh` with
/// announcements every `stepKmh` (> 0) from `minKmh` on. Returns true and fills `text` when the
/// change crossed a step boundary that is announced (the text may be empty when the format is).
bool MakeAnnouncement(uint32_t prevKmh, uint32_t newKmh, double stepKmh, uint32_t minKmh,
                      const std::string& upFormat, const std::string& downFormat,
                      std::string& text);
