#include "trip/TempPointFile.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/Cp932.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "trip/MapText.h"
#include "trip/TempPointFileSystem.h"

namespace {

constexpr size_t FIELD_MAX_BYTES = 1023;  // of one field; the rest is cut off

}  // namespace

bool EmptyTempPointFile(const std::string& path) {
    return WriteFileBytes(path, "");
}

bool AppendTempPointLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    std::error_code error;
    std::uintmax_t oldSize = std::filesystem::file_size(Utf8Path(path), error);
    if (error)
        oldSize = 0;  // missing: the append creates it
    if (AppendTextFile(path, Utf8ToCp932(text)))
        return true;
    // Leave no partial line behind: the points stay in memory and are written again later.
    std::error_code ignored;
    if (std::filesystem::exists(Utf8Path(path), ignored))
        std::filesystem::resize_file(Utf8Path(path), oldSize, ignored);
    return false;
}

bool IsNonEmptyFile(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(Utf8Path(path), error))
        return false;
    std::uintmax_t size = std::filesystem::file_size(Utf8Path(path), error);
    return !error && size > 0;
}

CTempPointReader::CTempPointReader() {
    for (std::string& field : m_collected)
        field.reserve(FIELD_MAX_BYTES);
}

CTempPointReader::~CTempPointReader() {
    Close();
}

void CTempPointReader::SplitLine(const char* begin, const char* end,
                                 TempPointFields& fields) const {
    // The line ends at its first CR or NUL as well (as a rule the CR of its CRLF).
    if (const void* cr = std::memchr(begin, '\r', static_cast<size_t>(end - begin)))
        end = static_cast<const char*>(cr);
    if (const void* nul = std::memchr(begin, '\0', static_cast<size_t>(end - begin)))
        end = static_cast<const char*>(nul);
    std::string_view* slots[4] = {&fields.lat, &fields.lon, &fields.name, &fields.text};
    size_t index = 0;
    const char* start = begin;
    while (index < 4) {
        auto comma =
            static_cast<const char*>(std::memchr(start, ',', static_cast<size_t>(end - start)));
        const char* fieldEnd = comma ? comma : end;
        size_t length = static_cast<size_t>(fieldEnd - start);
        *slots[index++] =
            std::string_view(start, length < FIELD_MAX_BYTES ? length : FIELD_MAX_BYTES);
        if (!comma)
            break;
        start = comma + 1;
    }
    for (; index < 4; ++index)
        *slots[index] = std::string_view();
}

void CTempPointReader::CollectPiece(const char* begin, const char* end) {
    for (const char* p = begin; p < end && m_collectField < 4; ++p) {
        char c = *p;
        if (c == ',') {
            ++m_collectField;
        } else if (c == '\0' || c == '\r') {
            m_collectField = 4;  // the line ends here for its reader
        } else if (m_collected[m_collectField].size() < FIELD_MAX_BYTES) {
            m_collected[m_collectField] += c;
        }
    }
}

bool CTempPointReader::Next(TempPointFields& fields) {
    if (m_fd < 0 || m_failed)
        return false;
    if (m_begin == m_end && !Refill())
        return false;
    const char* data = m_buffer.get();
    auto lineEnd = static_cast<const char*>(std::memchr(data + m_begin, '\n', m_end - m_begin));
    if (lineEnd) {
        SplitLine(data + m_begin, lineEnd, fields);
        m_begin = static_cast<size_t>(lineEnd - data) + 1;
        return true;
    }
    // The line goes on past the bytes read: its fields are collected piece by piece, so that a
    // line of any length needs no more than four fields' worth of memory.
    for (std::string& field : m_collected)
        field.clear();
    m_collectField = 0;
    CollectPiece(data + m_begin, data + m_end);
    for (;;) {
        if (!Refill()) {
            if (m_failed)
                return false;
            break;  // a last line without a line end
        }
        lineEnd = static_cast<const char*>(std::memchr(data, '\n', m_end));
        if (lineEnd) {
            CollectPiece(data, lineEnd);
            m_begin = static_cast<size_t>(lineEnd - data) + 1;
            break;
        }
        CollectPiece(data, data + m_end);
    }
    fields = {m_collected[0], m_collected[1], m_collected[2], m_collected[3]};
    return true;
}

namespace {

constexpr unsigned char FIRST_LEAD_LOW = 0x81, LAST_LEAD_LOW = 0x9F;
constexpr unsigned char FIRST_LEAD_HIGH = 0xE0, LAST_LEAD_HIGH = 0xFC;
constexpr size_t BYTE_VALUES = 256;

bool IsLeadByte(unsigned char c) {
    return (c >= FIRST_LEAD_LOW && c <= LAST_LEAD_LOW) ||
           (c >= FIRST_LEAD_HIGH && c <= LAST_LEAD_HIGH);
}

// For each character of code page 932, whether the conversion to UTF-8 and back gives its bytes
// again. Row 0 holds the single-byte characters, row L the pairs with lead byte L; a row is
// filled on first use by asking the converter itself, so the table always agrees with it.
class RoundTripTable {
  public:
    const bool* Row(unsigned char lead) {
        const bool* row = m_rows[lead].load(std::memory_order_acquire);
        return row ? row : Fill(lead);
    }

  private:
    const bool* Fill(unsigned char lead) {
        std::lock_guard<std::mutex> lock(m_filling);
        if (const bool* row = m_rows[lead].load(std::memory_order_relaxed))
            return row;
        // Behind a character that is not plain ASCII, so that ASCII goes through the converter
        // as it does inside a field with other characters.
        const std::string prefix = "\x81\x40";  // the ideographic space
        std::string probe;
        for (size_t value = 0; value < BYTE_VALUES; ++value) {
            probe = prefix;
            if (lead != 0)
                probe += static_cast<char>(lead);
            probe += static_cast<char>(value);
            m_ok[lead][value] = (lead != 0 || !IsLeadByte(static_cast<unsigned char>(value))) &&
                                Utf8ToCp932(Cp932ToUtf8(probe)) == probe;
        }
        m_rows[lead].store(m_ok[lead], std::memory_order_release);
        return m_ok[lead];
    }

    std::mutex m_filling;
    std::atomic<const bool*> m_rows[BYTE_VALUES] = {};  // the filled rows of m_ok
    bool m_ok[BYTE_VALUES][BYTE_VALUES] = {};
};

RoundTripTable& Table() {
    static RoundTripTable table;
    return table;
}

// "-?(0|[1-9][0-9]{0,8})\.[0-9]{6}": below 1e9 a double lies within 1.2e-7 of such a decimal,
// so printing it again with six decimals gives the same text.
constexpr size_t MAX_PLAIN_INTEGER_DIGITS = 9;
constexpr size_t DEGREE_DECIMALS = 6;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsPlainDegrees(std::string_view text) {
    const size_t size = text.size();
    const size_t sign = size > 0 && text[0] == '-' ? 1 : 0;
    if (size < sign + 2 + DEGREE_DECIMALS)
        return false;
    const size_t point = size - DEGREE_DECIMALS - 1;
    const size_t integerDigits = point - sign;
    if (text[point] != '.' || integerDigits > MAX_PLAIN_INTEGER_DIGITS)
        return false;
    if (integerDigits > 1 && text[sign] == '0')
        return false;
    for (size_t i = sign; i < size; ++i) {
        if (i != point && !IsDigit(text[i]))
            return false;
    }
    return true;
}

}  // namespace

std::string_view PageTextOfField(std::string_view field, std::string& scratch) {
    RoundTripTable& table = Table();
    const bool* single = table.Row(0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(field.data());
    size_t size = field.size();
    size_t i = 0;
    while (i < size) {
        unsigned char c = bytes[i];
        if (!IsLeadByte(c)) {
            if (!single[c])
                break;
            ++i;
        } else {
            if (i + 1 >= size || !table.Row(c)[bytes[i + 1]])
                break;
            i += 2;
        }
    }
    if (i == size)
        return field;
    scratch = Utf8ToCp932(Cp932ToUtf8(field));
    return scratch;
}

std::string_view PageDegreesOfField(std::string_view field, std::string& scratch) {
    if (IsPlainDegrees(field))
        return field;
    scratch.clear();
    AppendFixed(scratch, ReadNumber(field), static_cast<int>(DEGREE_DECIMALS));
    return scratch;
}
