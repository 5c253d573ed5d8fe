#include "pipeline/NmeaChars.h"

#include <array>

namespace {

// One entry per byte value, built once at compile time: the filter runs over every received
// byte, so it is a table lookup rather than a chain of comparisons.
constexpr std::array<bool, 256> MakeNmeaTable() {
    std::array<bool, 256> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<unsigned>(c)] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[static_cast<unsigned>(c)] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        table[static_cast<unsigned>(c)] = true;
    for (char c : {'\n', '\r', '$', '*', ',', '-', '.'})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}

constexpr std::array<bool, 256> NMEA_CHARS = MakeNmeaTable();

}  // namespace

bool IsNmeaChar(unsigned char byte) {
    return NMEA_CHARS[byte];
}

int ValidateNmeaChars(const char* bytes, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        if (!NMEA_CHARS[static_cast<unsigned char>(bytes[i])])
            return 1;
    }
    return 0;
}
