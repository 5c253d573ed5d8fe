#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The encodings a settings file may come in, and the conversions the profile reader needs for
// the Unicode ones. In memory the text of a Unicode file is UTF-8; a CP932 file is kept as its
// own bytes.

enum class ProfileEncoding {
    Cp932,            // code page 932 (plain ASCII files too): what the ANSI profile functions use
    Utf8,             // UTF-8 without a byte order mark, as Linux editors save it
    Utf8WithMark,     // UTF-8 after EF BB BF
    Utf16LeWithMark,  // UTF-16 little endian after FF FE: what the wide profile functions use
    Utf16BeWithMark   // UTF-16 big endian after FE FF, as some editors offer to save it
};

/// The byte order marks of the Unicode forms.
constexpr std::string_view PROFILE_UTF8_MARK = "\xEF\xBB\xBF";
constexpr std::string_view PROFILE_UTF16LE_MARK = "\xFF\xFE";
constexpr std::string_view PROFILE_UTF16BE_MARK = "\xFE\xFF";

/// The encoding of a file's bytes: by its byte order mark; else UTF-8 when the bytes are well
/// formed UTF-8 and not plain ASCII (Japanese code page 932 text is practically never well
/// formed UTF-8); else code page 932.
ProfileEncoding DetectProfileEncoding(std::string_view bytes);

/// UTF-16LE bytes (without their mark) as UTF-8. A surrogate without its partner is kept in the
/// three-byte form of its code unit, so that Utf16LeToUtf8 gives the same bytes back; an odd
/// last byte becomes U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);

/// UTF-8 text as UTF-16LE bytes (without a mark). Three-byte forms of surrogate code units
/// become those units again; bytes that are no UTF-8 each become U+FFFD.
std::string Utf8ToUtf16Le(std::string_view utf8);

/// UTF-16 bytes with the order of the two bytes of every code unit swapped (big endian to little
/// endian and back); an odd last byte stays as it is.
std::string SwapUtf16ByteOrder(std::string_view bytes);

/// The length in bytes of the longest start of `utf8` that is at most `maxUnits` UTF-16 code
/// units long and ends at a character boundary: a character outside the basic plane counts two
/// units and is never cut in half; a byte that is no UTF-8 counts one.
size_t Utf16UnitsPrefix(std::string_view utf8, size_t maxUnits);
