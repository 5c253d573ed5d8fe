#pragma once

#include <string>

// The settings file beside the executable ("<program name>.ini"): a profile file in code page
// 932 with CRLF line ends, read once at start-up and written once at exit by the main dialog
// (LoadSettings and SaveSettings). Values are UTF-8 in memory.

/// One value of the settings file as the profile rules read it (at most 255 characters), or
/// `defaultValue` when the file, the section or the key is missing.
std::string ReadSettingText(const std::string& iniPath, const char* section, const char* key,
                            const std::string& defaultValue);

/// A number read from text as the C function atoi reads it: blanks, a sign and leading digits;
/// 0 when there are none. Values beyond the range of int are held at its ends.
int SettingInt(const std::string& text);
/// A number read from text as the C function atof reads it; 0 when there is none.
double SettingReal(const std::string& text);
