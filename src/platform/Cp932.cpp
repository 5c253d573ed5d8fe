#include "platform/Cp932.h"

#include "platform/Cp932System.h"

namespace {

bool IsAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

}  // namespace

// Length of the UTF-8 sequence at the start of `rest` when it is well formed, else 0.
size_t Utf8SequenceLength(std::string_view rest) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(rest[i]); };
    unsigned char lead = byte(0);
    size_t length = lead < 0x80                    ? 1
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || length > rest.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if (lead == 0xE0 && byte(1) < 0xA0)
        return 0;
    if (lead == 0xED && byte(1) >= 0xA0)
        return 0;
    if (lead == 0xF0 && byte(1) < 0x90)
        return 0;
    if (lead == 0xF4 && byte(1) >= 0x90)
        return 0;
    return length;
}

// Bytes to skip at an unconvertible spot of code page 932 input: a lead byte takes its trail
// byte with it when there is one, so the trail is not read as a character of its own.
size_t Cp932SkipLength(std::string_view rest) {
    auto lead = static_cast<unsigned char>(rest[0]);
    bool isLead = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
    if (isLead && rest.size() >= 2) {
        auto trail = static_cast<unsigned char>(rest[1]);
        if (trail >= 0x40 && trail <= 0xFC && trail != 0x7F)
            return 2;
    }
    return 1;
}

std::string Utf8ToCp932(std::string_view utf8, bool* lossless) {
    std::string result;
    bool clean = true;
    if (IsAscii(utf8)) {
        result.assign(utf8);
    } else {
        result.reserve(utf8.size());
        clean = SystemUtf8ToCp932(utf8, result);
    }
    if (lossless)
        *lossless = clean;
    return result;
}

std::string Cp932ToUtf8(std::string_view cp932, bool* lossless) {
    std::string result;
    bool clean = true;
    if (IsAscii(cp932)) {
        result.assign(cp932);
    } else {
        result.reserve(cp932.size() * 3 / 2);
        clean = SystemCp932ToUtf8(cp932, result);
    }
    if (lossless)
        *lossless = clean;
    return result;
}
