#pragma once

// The bytes that may appear in NMEA 0183 text as this program accepts it: line feed, carriage
// return, "$", "*", ",", "-", ".", digits and ASCII letters. Anything else (spaces, tabs, NUL,
// other punctuation, bytes of 0x80 and above) marks a block as foreign: binary protocol data,
// line noise, or a port at the wrong baud rate.

/// True when `byte` is one of the allowed bytes.
bool IsNmeaChar(unsigned char byte);

/// 0 when every one of the `count` bytes is allowed (an empty block is), 1 at the first byte that
/// is not.
int ValidateNmeaChars(const char* bytes, unsigned count);
