#include "pipeline/PositionFile.h"

#include <charconv>
#include <system_error>

#include "platform/TextFile.h"

namespace {

constexpr int DEGREE_DECIMALS = 6;
// Room for the longest "%f" of a double: 309 digits, sign, point and the decimals.
constexpr int FIXED_TEXT_MAX_BYTES = 320;

void AppendFixed(std::string& out, double value) {
    char text[FIXED_TEXT_MAX_BYTES];
    // to_chars with a precision prints exactly as printf("%.6f") does in the C locale, and it
    // never consults the process's locale, where a decimal comma would break the file's format.
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, DEGREE_DECIMALS);
    if (result.ec == std::errc())
        out.append(text, result.ptr);
}

void AppendInt(std::string& out, int value) {
    char text[16];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    if (result.ec == std::errc())
        out.append(text, result.ptr);
}

}  // namespace

std::string FormatDegrees(double value) {
    std::string text;
    AppendFixed(text, value);
    return text;
}

std::string FormatPositionLine(double latitude, double longitude, int heading, bool withHeading) {
    std::string line;
    line.reserve(48);
    AppendFixed(line, latitude);
    line += ", ";
    AppendFixed(line, longitude);
    if (withHeading) {
        line += ", ";
        AppendInt(line, heading);
    }
    line += "\r\n";
    return line;
}

bool WritePositionFile(const std::string& path, const std::string& line) {
    // Every file that ever carries the position's name was written whole before it got the name
    // and is never written again, so a polling reader sees the old line or the new one.
    return ReplaceFileBytes(path, line);
}
