#include "platform/Cp932.h"

#include <iconv.h>
#include <cerrno>

namespace {

constexpr const char* kCp932 = "CP932";
constexpr const char* kUtf8 = "UTF-8";
constexpr size_t kChunkBytes = 4096;

// One conversion descriptor per direction and thread: opening one costs far more than most
// texts take to convert, and a descriptor must not be shared between threads.
class Converter {
  public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (Ok())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_cd; }

  private:
    iconv_t m_cd;
};

bool IsAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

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

// Converts `input`, replacing what the converter refuses; `skip` says how many bytes of input
// one refused spot covers. Returns false when anything was replaced.
template <typename Skip>
bool Convert(const Converter& converter, std::string_view input, std::string_view replacement,
             Skip skip, std::string& output) {
    bool clean = true;
    if (!converter.Ok()) {
        // Without a converter only ASCII can be passed on.
        for (char c : input) {
            if (static_cast<unsigned char>(c) < 0x80) {
                output += c;
            } else {
                output += replacement;
                clean = false;
            }
        }
        return clean;
    }
    iconv(converter.Get(), nullptr, nullptr, nullptr, nullptr);
    char chunk[kChunkBytes];
    size_t pos = 0;
    while (pos < input.size()) {
        char* in = const_cast<char*>(input.data() + pos);
        size_t inLeft = input.size() - pos;
        char* out = chunk;
        size_t outLeft = sizeof chunk;
        size_t result = iconv(converter.Get(), &in, &inLeft, &out, &outLeft);
        int error = errno;
        output.append(chunk, static_cast<size_t>(out - chunk));
        pos = input.size() - inLeft;
        if (result != static_cast<size_t>(-1))
            continue;
        if (error == E2BIG)
            continue;  // chunk full: go on with the next one
        // EILSEQ (no such character) or EINVAL (cut-off sequence at the end): replace and skip.
        output += replacement;
        clean = false;
        pos += skip(input.substr(pos));
        iconv(converter.Get(), nullptr, nullptr, nullptr, nullptr);
    }
    char* out = chunk;
    size_t outLeft = sizeof chunk;
    iconv(converter.Get(), nullptr, nullptr, &out, &outLeft);
    output.append(chunk, static_cast<size_t>(out - chunk));
    return clean;
}

}  // namespace

std::string Utf8ToCp932(std::string_view utf8, bool* lossless) {
    std::string result;
    bool clean = true;
    if (IsAscii(utf8)) {
        result.assign(utf8);
    } else {
        thread_local Converter converter(kCp932, kUtf8);
        result.reserve(utf8.size());
        auto skip = [](std::string_view rest) {
            size_t length = Utf8SequenceLength(rest);
            return length == 0 ? size_t{1} : length;
        };
        clean = Convert(converter, utf8, std::string_view(&CP932_REPLACEMENT, 1), skip, result);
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
        thread_local Converter converter(kUtf8, kCp932);
        result.reserve(cp932.size() * 3 / 2);
        clean = Convert(converter, cp932, UTF8_REPLACEMENT, Cp932SkipLength, result);
    }
    if (lossless)
        *lossless = clean;
    return result;
}
