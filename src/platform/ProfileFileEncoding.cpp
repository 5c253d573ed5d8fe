/*
 * Tells a settings file's encoding from its bytes and converts its text between UTF-16LE and
 * UTF-8, with no state kept between calls. One strict decoder serves detection, the way to UTF-16
 * and the measuring of a prefix; only detection refuses surrogates, so that lone ones from a
 * UTF-16 file survive the round trip. The conversions neither strip nor add a byte order mark, and
 * big endian text has to pass through SwapUtf16ByteOrder before it is read as UTF-16LE.
 */
#include "platform/ProfileFileEncoding.h"

#include <utility>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsAscii(std::string_view bytes) {
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// One decoded UTF-8 sequence: its code point and length, or length 0 when the bytes at the
// start are no well formed sequence. With `surrogates`, the three-byte forms of D800-DFFF are
// accepted too (they stand for unpaired surrogates read from a UTF-16 file).
struct Sequence {
    char32_t code = 0;
    size_t length = 0;
};

// `rest` must not be empty: its first byte is read before any length check, so callers test for
// the end first.
Sequence DecodeUtf8(std::string_view rest, bool surrogates) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(rest[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    char32_t code = 0;
    // 80-BF only continue a sequence, C0 and C1 could only start overlong forms, and F5 and above
    // would lead past U+10FFFF, so none of them passes as a lead byte.
    if (lead < 0x80) {
        return {lead, 1};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return {};
    }
    // A sequence cut off by the end of the text is refused here, before the loop could read past
    // the view.
    if (length > rest.size())
        return {};
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {};
        // Each continuation byte adds six bits: E3 81 82 goes from 0x3 to 0xC1 to 0x3042.
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms, code points past U+10FFFF and (unless allowed) surrogates.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
        return {};
    if (!surrogates && code >= 0xD800 && code <= 0xDFFF)
        return {};
    return {code, length};
}

void AppendUtf8(char32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Writing the low byte first by hand gives little endian whatever the byte order of the machine.
void AppendUnit(char16_t unit, std::string& out) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool IsWellFormedUtf8(std::string_view bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t length = DecodeUtf8(bytes.substr(at), false).length;
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

}  // namespace

ProfileEncoding DetectProfileEncoding(std::string_view bytes) {
    if (bytes.starts_with(PROFILE_UTF16LE_MARK))
        return ProfileEncoding::Utf16LeWithMark;
    if (bytes.starts_with(PROFILE_UTF16BE_MARK))
        return ProfileEncoding::Utf16BeWithMark;
    if (bytes.starts_with(PROFILE_UTF8_MARK))
        return ProfileEncoding::Utf8WithMark;
    // One malformed sequence anywhere makes the whole file code page 932, and so does an empty
    // file, which counts as ASCII.
    if (!IsAscii(bytes) && IsWellFormedUtf8(bytes))
        return ProfileEncoding::Utf8;
    return ProfileEncoding::Cp932;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    // A two-byte unit gives at most three bytes of UTF-8, and a four-byte pair gives four.
    out.reserve(bytes.size() * 3 / 2);
    const size_t units = bytes.size() / 2;
    auto unit = [&](size_t i) -> char32_t {
        return static_cast<unsigned char>(bytes[2 * i]) |
               (static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8);
    };
    for (size_t i = 0; i < units; ++i) {
        const char32_t first = unit(i);
        if (IsHighSurrogate(first) && i + 1 < units && IsLowSurrogate(unit(i + 1))) {
            const char32_t second = unit(++i);
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            AppendUtf8(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00), out);
        } else {
            AppendUtf8(first, out);  // a lone surrogate keeps its unit's three-byte form
        }
    }
    if (bytes.size() % 2 != 0)
        AppendUtf8(kReplacement, out);
    return out;
}

std::string Utf8ToUtf16Le(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() * 2);
    size_t at = 0;
    while (at < utf8.size()) {
        const Sequence sequence = DecodeUtf8(utf8.substr(at), true);
        if (sequence.length == 0) {
            AppendUnit(static_cast<char16_t>(kReplacement), out);
            // Only one byte is skipped, so good text right after a bad byte is kept: E3 41 becomes
            // U+FFFD and "A".
            ++at;
            continue;
        }
        at += sequence.length;
        if (sequence.code >= 0x10000) {
            const char32_t offset = sequence.code - 0x10000;
            AppendUnit(static_cast<char16_t>(0xD800 + (offset >> 10)), out);
            AppendUnit(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)), out);
        } else {
            AppendUnit(static_cast<char16_t>(sequence.code), out);
        }
    }
    return out;
}

std::string SwapUtf16ByteOrder(std::string_view bytes) {
    std::string swapped(bytes);
    for (size_t i = 0; i + 1 < swapped.size(); i += 2)
        std::swap(swapped[i], swapped[i + 1]);
    return swapped;
}

size_t Utf16UnitsPrefix(std::string_view utf8, size_t maxUnits) {
    size_t at = 0;
    size_t units = 0;
    while (at < utf8.size()) {
        const Sequence sequence = DecodeUtf8(utf8.substr(at), true);
        const size_t length = sequence.length == 0 ? 1 : sequence.length;
        // A malformed byte has code 0 and costs one unit, matching the single U+FFFD that
        // Utf8ToUtf16Le writes for it.
        const size_t cost = sequence.code >= 0x10000 ? 2 : 1;
        // With 254 of 255 units used, a character that needs two is left out whole and the prefix
        // ends at 254.
        if (units + cost > maxUnits)
            break;
        units += cost;
        at += length;
    }
    return at;
}
