#include <iconv.h>
#include <cerrno>

#include "platform/Cp932.h"
#include "platform/Cp932System.h"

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

bool SystemUtf8ToCp932(std::string_view utf8, std::string& output) {
    thread_local Converter converter(kCp932, kUtf8);
    auto skip = [](std::string_view rest) {
        size_t length = Utf8SequenceLength(rest);
        return length == 0 ? size_t{1} : length;
    };
    return Convert(converter, utf8, std::string_view(&CP932_REPLACEMENT, 1), skip, output);
}

bool SystemCp932ToUtf8(std::string_view cp932, std::string& output) {
    thread_local Converter converter(kUtf8, kCp932);
    return Convert(converter, cp932, UTF8_REPLACEMENT, Cp932SkipLength, output);
}
