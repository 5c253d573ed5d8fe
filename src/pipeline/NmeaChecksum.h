#pragma once

// The checksum an NMEA 0183 sentence may carry: "*" and two hexadecimal digits after its text,
// the exclusive or of every byte between the "$" and the "*". A bit flipped on the line turns one
// digit of a position into another and leaves the sentence well-formed; the checksum is the one
// thing that shows it.

/// True when the sentence (starting with "$", `length` bytes, its line end included when it has
/// one) carries no checksum, or carries one that matches its text. A sentence that holds a "*"
/// is taken to carry a checksum: then exactly two hexadecimal digits (either case) must follow
/// the first "*", up to the line end, and match. False for an empty or null sentence.
bool NmeaChecksumHolds(const char* sentence, int length);
