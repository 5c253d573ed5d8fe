#pragma once

#include <string>

/// The decimal number at the start of a text, as the C library's atof reads it on Linux, and
/// read alike on every system: leading blanks, a sign, digits with a point and an exponent, and
/// "nan" and "inf" ("infinity") in any letter case as what they name; 0 when no number starts
/// the text. A value beyond what a double holds is infinite, or 0 when too small. (The Windows C
/// library reads "nan" and "inf" as 0, so the same log or typed text would mean another thing
/// there.) Hexadecimal numbers are not read: "0x10" is 0.
double LeadingDecimal(const char* text);
inline double LeadingDecimal(const std::string& text) {
    return LeadingDecimal(text.c_str());
}
