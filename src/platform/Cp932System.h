#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The system's half of Cp932.h (Cp932Posix.cpp, Cp932Win32.cpp), and the rules both halves
// share for where a bad spot in the input ends.

/// Appends `utf8` (not all ASCII) converted to code page 932 to `output`, each character
/// without a code page 932 form and each byte of malformed UTF-8 as CP932_REPLACEMENT. False
/// when anything was replaced.
bool SystemUtf8ToCp932(std::string_view utf8, std::string& output);
/// Appends `cp932` converted to UTF-8 to `output`, each spot that is no code page 932
/// character (see Cp932SkipLength) as UTF8_REPLACEMENT. False when anything was replaced.
bool SystemCp932ToUtf8(std::string_view cp932, std::string& output);

/// Length of the UTF-8 sequence at the start of `rest` (not empty) when it is well formed, else 0.
size_t Utf8SequenceLength(std::string_view rest);
/// Bytes to skip at an unconvertible spot at the start of code page 932 input `rest` (not
/// empty): a lead byte takes its trail byte with it when there is one.
size_t Cp932SkipLength(std::string_view rest);
