#include "pipeline/NmeaChecksum.h"

namespace {

constexpr int CHECKSUM_DIGITS = 2;
constexpr int NO_DIGIT = -1;

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return NO_DIGIT;
}

}  // namespace

bool NmeaChecksumHolds(const char* sentence, int length) {
    if (!sentence || length <= 0)
        return false;
    // The line end is no part of the text or of the checksum field.
    int end = length;
    while (end > 0 && (sentence[end - 1] == '\n' || sentence[end - 1] == '\r'))
        --end;
    unsigned sum = 0;
    int star = 1;  // the "$" is not summed
    for (; star < end && sentence[star] != '*'; ++star)
        sum ^= static_cast<unsigned char>(sentence[star]);
    if (star >= end)
        return true;  // no checksum: receivers and hand-made logs without one are taken as before
    if (end - (star + 1) != CHECKSUM_DIGITS)
        return false;  // a checksum field cut short or run on: the sentence is damaged
    const int high = HexDigitValue(sentence[star + 1]);
    const int low = HexDigitValue(sentence[star + 2]);
    if (high == NO_DIGIT || low == NO_DIGIT)
        return false;
    return static_cast<unsigned>(high * 16 + low) == sum;
}
