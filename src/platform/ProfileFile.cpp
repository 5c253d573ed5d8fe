#include "platform/ProfileFile.h"

#include "platform/Cp932.h"
#include "platform/TextFile.h"

namespace {

constexpr std::string_view kNewLineEnd = "\r\n";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsBlankLine(std::string_view text) {
    return Trim(text).empty();
}

bool IsCp932LeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Names match without regard to the case of ASCII letters; other characters match exactly.
std::string FoldCase(std::string_view utf8) {
    std::string folded(utf8);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// The name of a section header line ("[name]"), or false when the line is none. The closing
// bracket is searched character by character, since in code page 932 its byte can also be the
// second byte of a double-byte character.
bool ParseHeader(std::string_view line, bool cp932, std::string_view& name) {
    std::string_view text = Trim(line);
    if (text.empty() || text.front() != '[')
        return false;
    size_t i = 1;
    while (i < text.size() && text[i] != ']') {
        bool pair =
            cp932 && IsCp932LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
        i += pair ? 2 : 1;
    }
    name = Trim(text.substr(1, (i < text.size() ? i : text.size()) - 1));
    return true;
}

// The parts of a "key=value" line: the key name, the raw value (after "=", not trimmed) and
// where it starts. False for lines that hold no value: headers, comments, lines without "=" or
// without a key name.
bool ParseEntry(std::string_view line, std::string_view& key, size_t& valueStart) {
    std::string_view text = Trim(line);
    if (text.empty() || text.front() == '[' || text.front() == ';')
        return false;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    key = Trim(line.substr(0, equals));
    if (key.empty())
        return false;
    valueStart = equals + 1;
    return true;
}

// A value as the profile rules read it: trimmed, and without a pair of enclosing quotes.
std::string_view Unquote(std::string_view raw) {
    std::string_view value = Trim(raw);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// The first PROFILE_VALUE_MAX_BYTES units of a value, never cutting a character in two: bytes
// of code page 932, or UTF-16 code units of the UTF-8 text of a Unicode file.
std::string_view Limit(std::string_view value, bool cp932) {
    if (value.size() <= PROFILE_VALUE_MAX_BYTES)
        return value;
    if (!cp932)
        return value.substr(0, Utf16UnitsPrefix(value, PROFILE_VALUE_MAX_BYTES));
    size_t cut = 0;
    while (cut < value.size()) {
        size_t length = IsCp932LeadByte(static_cast<unsigned char>(value[cut])) ? 2 : 1;
        if (cut + length > PROFILE_VALUE_MAX_BYTES)
            break;
        cut += length;
    }
    return value.substr(0, cut);
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

bool CProfileFile::Load(const std::string& path) {
    m_path = path;
    m_lines.clear();
    m_encoding = ProfileEncoding::Cp932;
    m_modified = false;
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    m_encoding = DetectProfileEncoding(bytes);
    // The lines of a Unicode file are kept as UTF-8, without the byte order mark.
    if (m_encoding == ProfileEncoding::Utf16LeWithMark)
        bytes = Utf16LeToUtf8(std::string_view(bytes).substr(PROFILE_UTF16LE_MARK.size()));
    else if (m_encoding == ProfileEncoding::Utf16BeWithMark)
        bytes = Utf16LeToUtf8(
            SwapUtf16ByteOrder(std::string_view(bytes).substr(PROFILE_UTF16BE_MARK.size())));
    else if (m_encoding == ProfileEncoding::Utf8WithMark)
        bytes.erase(0, PROFILE_UTF8_MARK.size());
    size_t start = 0;
    while (start < bytes.size()) {
        size_t feed = bytes.find('\n', start);
        Line line;
        if (feed == std::string::npos) {
            line.text = bytes.substr(start);
            start = bytes.size();
        } else {
            size_t end = feed > start && bytes[feed - 1] == '\r' ? feed - 1 : feed;
            line.text = bytes.substr(start, end - start);
            line.end = bytes.substr(end, feed + 1 - end);
            start = feed + 1;
        }
        m_lines.push_back(std::move(line));
    }
    return true;
}

void CProfileFile::SwitchToUnicode() {
    for (Line& line : m_lines)
        line.text = Cp932ToUtf8(line.text);
    m_encoding = ProfileEncoding::Utf16LeWithMark;
    m_modified = true;
}

std::string CProfileFile::ToFile(std::string_view utf8) const {
    return IsCp932() ? Utf8ToCp932(utf8) : std::string(utf8);
}

std::string CProfileFile::FromFile(std::string_view bytes) const {
    return IsCp932() ? Cp932ToUtf8(bytes) : std::string(bytes);
}

int CProfileFile::FindSection(std::string_view section) const {
    std::string wanted = FoldCase(Trim(section));
    for (size_t i = 0; i < m_lines.size(); ++i) {
        std::string_view name;
        if (ParseHeader(m_lines[i].text, IsCp932(), name) && FoldCase(FromFile(name)) == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CProfileFile::FindKey(int header, std::string_view key, int& sectionEnd) const {
    std::string wanted = FoldCase(Trim(key));
    int found = -1;
    sectionEnd = header + 1;
    for (size_t i = static_cast<size_t>(header) + 1; i < m_lines.size(); ++i) {
        std::string_view text = m_lines[i].text;
        std::string_view name;
        if (ParseHeader(text, IsCp932(), name))
            break;
        if (!IsBlankLine(text))
            sectionEnd = static_cast<int>(i) + 1;
        size_t valueStart = 0;
        if (found < 0 && ParseEntry(text, name, valueStart) && FoldCase(FromFile(name)) == wanted) {
            found = static_cast<int>(i);
        }
    }
    return found;
}

std::string CProfileFile::Get(std::string_view section, std::string_view key,
                              std::string_view defaultValue) const {
    int header = FindSection(section);
    if (header < 0)
        return std::string(defaultValue);
    int sectionEnd = 0;
    int line = FindKey(header, key, sectionEnd);
    if (line < 0)
        return std::string(defaultValue);
    std::string_view text = m_lines[static_cast<size_t>(line)].text;
    std::string_view name;
    size_t valueStart = 0;
    ParseEntry(text, name, valueStart);
    return FromFile(Limit(Unquote(text.substr(valueStart)), IsCp932()));
}

bool CProfileFile::Has(std::string_view section, std::string_view key) const {
    int header = FindSection(section);
    int sectionEnd = 0;
    return header >= 0 && FindKey(header, key, sectionEnd) >= 0;
}

bool CProfileFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    std::string_view sectionName = Trim(section);
    std::string_view keyName = Trim(key);
    if (sectionName.empty() || sectionName.find(']') != std::string_view::npos ||
        HasLineBreak(sectionName)) {
        return false;
    }
    if (keyName.empty() || keyName.find('=') != std::string_view::npos || HasLineBreak(keyName) ||
        keyName.front() == '[' || keyName.front() == ';') {
        return false;
    }
    std::string oneLine(value);
    for (char& c : oneLine) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    if (IsCp932()) {
        // Rather than lose a character ("josé" saved as "jos?"), the whole file turns Unicode.
        bool sectionFits = false;
        bool keyFits = false;
        bool valueFits = false;
        Utf8ToCp932(sectionName, &sectionFits);
        Utf8ToCp932(keyName, &keyFits);
        Utf8ToCp932(oneLine, &valueFits);
        if (!sectionFits || !keyFits || !valueFits)
            SwitchToUnicode();
    }
    std::string fileValue = ToFile(oneLine);

    int header = FindSection(sectionName);
    if (header >= 0) {
        int sectionEnd = 0;
        int found = FindKey(header, keyName, sectionEnd);
        if (found >= 0) {
            // Keep the line up to the "=" and the blanks after it as it is; replace the rest.
            Line& line = m_lines[static_cast<size_t>(found)];
            size_t start = line.text.find('=') + 1;
            while (start < line.text.size() &&
                   (line.text[start] == ' ' || line.text[start] == '\t'))
                ++start;
            std::string text = line.text.substr(0, start) + fileValue;
            if (text != line.text) {
                line.text = std::move(text);
                m_modified = true;
            }
            return true;
        }
        size_t at = static_cast<size_t>(sectionEnd);
        if (m_lines[at - 1].end.empty())
            m_lines[at - 1].end = kNewLineEnd;
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at),
                       Line{ToFile(keyName) + "=" + fileValue, std::string(kNewLineEnd)});
        m_modified = true;
        return true;
    }
    if (!m_lines.empty() && m_lines.back().end.empty())
        m_lines.back().end = kNewLineEnd;
    m_lines.push_back(Line{"[" + ToFile(sectionName) + "]", std::string(kNewLineEnd)});
    m_lines.push_back(Line{ToFile(keyName) + "=" + fileValue, std::string(kNewLineEnd)});
    m_modified = true;
    return true;
}

std::string CProfileFile::Bytes() const {
    std::string text;
    for (const Line& line : m_lines) {
        text += line.text;
        text += line.end;
    }
    if (IsCp932() && DetectProfileEncoding(text) != ProfileEncoding::Cp932) {
        // Code page 932 bytes can happen to be well formed UTF-8 (half-width "ﾃｽ" is C3 BD,
        // "ý"), and once the last byte that is not has been set away, the file would read back
        // as UTF-8 with other values. Unicode keeps what every line means.
        CProfileFile unicode = *this;
        unicode.SwitchToUnicode();
        return unicode.Bytes();
    }
    switch (m_encoding) {
        case ProfileEncoding::Utf8WithMark:
            return std::string(PROFILE_UTF8_MARK) + text;
        case ProfileEncoding::Utf16LeWithMark:
            return std::string(PROFILE_UTF16LE_MARK) + Utf8ToUtf16Le(text);
        case ProfileEncoding::Utf16BeWithMark:
            return std::string(PROFILE_UTF16BE_MARK) + SwapUtf16ByteOrder(Utf8ToUtf16Le(text));
        case ProfileEncoding::Cp932:
        case ProfileEncoding::Utf8:
            break;
    }
    return text;
}

bool CProfileFile::Save() {
    if (!m_modified)
        return true;
    if (m_path.empty())
        return false;
    std::string bytes = Bytes();
    // A folder that refuses new files may still let the file itself be rewritten.
    if (!ReplaceFileBytes(m_path, bytes) && !WriteFileBytes(m_path, bytes))
        return false;
    m_modified = false;
    return true;
}

std::string GetProfileString(const std::string& path, std::string_view section,
                             std::string_view key, std::string_view defaultValue) {
    CProfileFile profile;
    profile.Load(path);
    return profile.Get(section, key, defaultValue);
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
    CProfileFile profile;
    profile.Load(path);
    return profile.Set(section, key, value) && profile.Save();
}
