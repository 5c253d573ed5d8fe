#include "platform/TextFile.h"

#include "platform/TextFileSystem.h"

std::string ToCrlf(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        size_t lineEnd = end;
        if (lineEnd > start && text[lineEnd - 1] == '\r')
            --lineEnd;
        lines.emplace_back(text.substr(start, lineEnd - start));
        start = next;
    }
    return lines;
}

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines) {
    lines.clear();
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    lines = SplitLines(bytes);
    return true;
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
    return WriteWholeFile(path, bytes, false);
}

bool WriteTextFile(const std::string& path, std::string_view text) {
    return WriteFileBytes(path, ToCrlf(text));
}

bool AppendFileBytes(const std::string& path, std::string_view bytes) {
    return WriteWholeFile(path, bytes, true);
}

bool AppendTextFile(const std::string& path, std::string_view text) {
    return AppendFileBytes(path, ToCrlf(text));
}

CReplacementFile::~CReplacementFile() {
    Abandon();
}

bool ReplaceFileBytes(const std::string& path, std::string_view bytes) {
    CReplacementFile file;
    return file.Open(path) && file.Write(bytes) && file.Commit();
}

bool ReplaceTextFile(const std::string& path, std::string_view text) {
    return ReplaceFileBytes(path, ToCrlf(text));
}
