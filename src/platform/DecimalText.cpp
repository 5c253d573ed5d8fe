#include "platform/DecimalText.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <system_error>

double LeadingDecimal(const char* text) {
    if (text == nullptr)
        return 0.0;
    const char* at = text;
    while (*at == ' ' || (*at >= '\t' && *at <= '\r'))
        ++at;
    bool negative = false;
    if (*at == '+' || *at == '-') {
        negative = *at == '-';
        ++at;
    }
    // The number ends at the first character that no number has; nothing past it is looked at.
    const char* end = at;
    while (std::isalnum(static_cast<unsigned char>(*end)) || *end == '.' || *end == '+' ||
           *end == '-')
        ++end;
    double value = 0.0;
    // from_chars reads no sign of its own here: the sign was taken above, once.
    if (*at == '+' || *at == '-')
        return 0.0;
    const std::from_chars_result read = std::from_chars(at, end, value);
    // Too large for a double or too small: strtod says which (infinite or 0) on every system,
    // and what from_chars matched holds only digits, a point and an exponent.
    if (read.ec == std::errc::result_out_of_range)
        value = std::strtod(at, nullptr);
    return negative ? -value : value;
}
