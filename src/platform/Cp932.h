#pragma once

#include <string>
#include <string_view>

// Conversion between the program's UTF-8 text and code page 932 (Shift_JIS as Windows extends
// it), the encoding of the settings file and the track-map page. Plain ASCII is the same in both
// and passes through unchanged. Neither direction ever fails as a whole: what cannot be
// converted is replaced and the rest goes on.

/// The byte written in place of a character that code page 932 lacks ("€", "😀").
constexpr char CP932_REPLACEMENT = '?';
/// Written in UTF-8 in place of bytes that are no code page 932 character (U+FFFD).
constexpr std::string_view UTF8_REPLACEMENT = "\xEF\xBF\xBD";

/// UTF-8 text to code page 932 bytes. A character without a code page 932 form, and every byte of
/// malformed UTF-8, becomes CP932_REPLACEMENT. `lossless` (optional) tells whether nothing had to
/// be replaced.
std::string Utf8ToCp932(std::string_view utf8, bool* lossless = nullptr);

/// Code page 932 bytes to UTF-8 text. A byte or byte pair that is no code page 932 character
/// becomes UTF8_REPLACEMENT. `lossless` (optional) tells whether nothing had to be replaced.
std::string Cp932ToUtf8(std::string_view cp932, bool* lossless = nullptr);
