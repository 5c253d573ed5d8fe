#include "trip/TempPointFile.h"

#include <filesystem>
#include <system_error>

#include "pipeline/FieldList.h"
#include "platform/Cp932.h"
#include "platform/TextFile.h"
#include "trip/MapText.h"

namespace {

constexpr int FIELD_BUFFER_BYTES = 1024;  // one field of a line, its terminator included

std::string Field(int n, const CFieldList& list) {
    if (list.count < n)
        return std::string();
    char buffer[FIELD_BUFFER_BYTES];
    GetField(n, &list, FIELD_BUFFER_BYTES, buffer);
    return buffer;
}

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
    std::uintmax_t oldSize = std::filesystem::file_size(path, error);
    if (error)
        oldSize = 0;  // missing: the append creates it
    if (AppendTextFile(path, Utf8ToCp932(text)))
        return true;
    // Leave no partial line behind: the points stay in memory and are written again later.
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored))
        std::filesystem::resize_file(path, oldSize, ignored);
    return false;
}

bool IsNonEmptyFile(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return false;
    std::uintmax_t size = std::filesystem::file_size(path, error);
    return !error && size > 0;
}

bool ReadTempPoints(const std::string& path, std::vector<CTrackPoint>& points) {
    points.clear();
    std::vector<std::string> lines;
    if (!ReadTextLines(path, lines))
        return false;
    points.reserve(lines.size());
    for (const std::string& line : lines) {
        // Fields are cut on the file's own bytes; only then turned into UTF-8.
        CFieldList list;
        SplitFields(&list, line.c_str());
        CTrackPoint point;
        point.m_lat = ReadNumber(Field(1, list).c_str());
        point.m_lon = ReadNumber(Field(2, list).c_str());
        point.m_name = Cp932ToUtf8(Field(3, list));
        point.m_text = Cp932ToUtf8(Field(4, list));
        ClearFields(&list);
        points.push_back(std::move(point));
    }
    return true;
}

bool WritePage(const std::string& path, const std::string& page) {
    return ReplaceTextFile(path, Utf8ToCp932(page));
}
