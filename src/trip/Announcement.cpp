#include "trip/Announcement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr size_t MAX_FIELD_DIGITS = 2;  // width and precision of an int conversion

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Parses an int conversion at format[pos] (pos indexes the '%'). Returns its length, or 0 when
// the text there is not a conversion that is safe to hand to snprintf with one int.
size_t ParseIntConversion(const std::string& format, size_t pos) {
    size_t i = pos + 1;
    while (i < format.size() &&
           (format[i] == '-' || format[i] == '+' || format[i] == ' ' || format[i] == '0'))
        ++i;
    size_t digits = 0;
    while (i < format.size() && IsDigit(format[i])) {
        ++i;
        ++digits;
    }
    if (digits > MAX_FIELD_DIGITS)
        return 0;
    if (i < format.size() && format[i] == '.') {
        ++i;
        digits = 0;
        while (i < format.size() && IsDigit(format[i])) {
            ++i;
            ++digits;
        }
        if (digits > MAX_FIELD_DIGITS)
            return 0;
    }
    if (i < format.size() && (format[i] == 'd' || format[i] == 'i'))
        return i + 1 - pos;
    return 0;
}

// Walks the format; `out` (may be null) receives the text. Returns the number of int
// conversions and of "%" shown literally, so callers can judge the format too.
void Walk(const std::string& format, int value, std::string* out, int& conversions, int& literals) {
    conversions = 0;
    literals = 0;
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            if (out)
                out->push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            if (out)
                out->push_back('%');
            i += 2;
            continue;
        }
        size_t length = conversions == 0 ? ParseIntConversion(format, i) : 0;
        if (length > 0) {
            ++conversions;
            if (out) {
                // The conversion was checked above: flags, two-digit width and precision and
                // d or i only, so snprintf reads exactly the one int it is given.
                std::string conversion = format.substr(i, length);
                char buffer[128];
                int n = std::snprintf(buffer, sizeof buffer, conversion.c_str(), value);
                if (n > 0)
                    out->append(buffer, std::min(static_cast<size_t>(n), sizeof buffer - 1));
            }
            i += length;
            continue;
        }
        if (ParseIntConversion(format, i) > 0)
            ++conversions;  // a second int conversion: shown literally
        else
            ++literals;
        if (out)
            out->push_back('%');
        ++i;
    }
}

uint32_t ToUnsignedSaturated(double value) {
    if (!(value > 0.0))
        return 0;  // negative and NaN
    if (value >= 4294967295.0)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

// The speed announced for x: x rounded down to a multiple of the step.
uint32_t Level(uint32_t x, double step) {
    return ToUnsignedSaturated(std::floor(static_cast<double>(x) / step) * step);
}

}  // namespace

std::string FormatAnnouncement(const std::string& format, int value) {
    std::string text;
    int conversions = 0;
    int literals = 0;
    Walk(format, value, &text, conversions, literals);
    return text;
}

bool IsWellFormedAnnounceFormat(const std::string& format) {
    int conversions = 0;
    int literals = 0;
    Walk(format, 0, nullptr, conversions, literals);
    return conversions == 1 && literals == 0;
}

uint32_t RoundSpeed(double speedKmh) {
    return ToUnsignedSaturated(std::trunc(speedKmh + 0.5));
}

bool MakeAnnouncement(uint32_t prevKmh, uint32_t newKmh, double stepKmh, uint32_t minKmh,
                      const std::string& upFormat, const std::string& downFormat,
                      std::string& text) {
    if (!(stepKmh > 0.0))
        return false;
    const uint32_t step = ToUnsignedSaturated(stepKmh);
    if (prevKmh < newKmh) {
        // Rising: name the highest boundary reached.
        uint32_t lo = Level(prevKmh, stepKmh);
        uint32_t hi = Level(newKmh, stepKmh);
        if (lo != hi && hi >= minKmh) {
            text = FormatAnnouncement(upFormat, static_cast<int>(hi));
            return true;
        }
        return false;
    }
    if (prevKmh > newKmh) {
        // Falling: name the lowest boundary passed, but never one below the minimum.
        uint32_t hi = Level(prevKmh, stepKmh);
        uint32_t lo = Level(newKmh, stepKmh);
        if (hi == lo)
            return false;
        if (lo + step >= minKmh) {
            text = FormatAnnouncement(downFormat, static_cast<int>(lo + step));
            return true;
        }
        if (hi + step >= minKmh) {
            text = FormatAnnouncement(downFormat, static_cast<int>(minKmh));
            return true;
        }
    }
    return false;
}
