#include "outputs/PageRequest.h"

#include <cctype>
#include <filesystem>
#include <string_view>

#include "platform/Paths.h"
#include "platform/RealPath.h"

namespace {

constexpr std::string_view LEAFLET_FOLDER = "leaflet/";

struct TypeByExtension {
    std::string_view extension;
    const char* contentType;
};
// Only what the page and the map library consist of.
constexpr TypeByExtension PAGE_TYPES[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".txt", "text/plain; charset=us-ascii"},
};
constexpr const char* TRACK_MAP_TYPE = "text/html; charset=Shift_JIS";
constexpr const char* TRACK_GPX_TYPE = "application/gpx+xml; charset=utf-8";

const char* TypeOf(std::string_view name) {
    for (const TypeByExtension& type : PAGE_TYPES) {
        if (name.size() > type.extension.size() &&
            name.substr(name.size() - type.extension.size()) == type.extension)
            return type.contentType;
    }
    return nullptr;
}

// A path of plain segments: no empty, "." or ".." segment, no backslash (a separator on
// Windows), no colon (a drive or a stream name), no control character.
bool IsPlainRelativePath(std::string_view path) {
    if (path.empty())
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        start = end + 1;
    }
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7F || c == '\\' || c == ':')
            return false;
    }
    return true;
}

bool AllDigits(std::string_view text) {
    for (unsigned char c : text) {
        if (!std::isdigit(c))
            return false;
    }
    return !text.empty();
}

// An optional "r_" or "s_", then route_YYYYMMDD_HHMMSS and `extension`.
bool IsTripFileName(std::string_view name, std::string_view extension) {
    if (name.substr(0, 2) == "r_" || name.substr(0, 2) == "s_")
        name.remove_prefix(2);
    constexpr size_t BASE_LENGTH = 6 + 8 + 1 + 6;
    return name.size() == BASE_LENGTH + extension.size() && name.substr(0, 6) == "route_" &&
           AllDigits(name.substr(6, 8)) && name[14] == '_' && AllDigits(name.substr(15, 6)) &&
           name.substr(BASE_LENGTH) == extension;
}

}  // namespace

bool IsTrackMapName(const std::string& name) {
    return IsTripFileName(name, ".html");
}

bool IsTrackGpxName(const std::string& name) {
    return IsTripFileName(name, ".gpx");
}

PageTarget ResolvePageRequest(const std::string& path, const std::string& pageFolder,
                              const std::string& routeFolder) {
    PageTarget target;
    if (path == "/") {
        target.kind = PageKind::INDEX;
        return target;
    }
    if (path == "/events") {
        target.kind = PageKind::EVENTS;
        return target;
    }
    if (path.size() < 2 || path[0] != '/' || path.find('\0') != std::string::npos)
        return target;
    const std::string relative = path.substr(1);
    if (!IsPlainRelativePath(relative))
        return target;

    if (relative == "realtime.html" || relative == "gmapver.js" || relative == "~pos.txt" ||
        (relative.size() > LEAFLET_FOLDER.size() &&
         std::string_view(relative).substr(0, LEAFLET_FOLDER.size()) == LEAFLET_FOLDER)) {
        target.contentType = TypeOf(relative);
        if (!target.contentType)
            return target;
        target.folder = pageFolder;
    } else if (IsTrackMapName(relative)) {
        target.contentType = TRACK_MAP_TYPE;
        target.folder = routeFolder;
        target.trackMap = true;
    } else if (IsTrackGpxName(relative)) {
        target.contentType = TRACK_GPX_TYPE;
        target.folder = routeFolder;
    } else {
        return target;
    }
    target.kind = PageKind::SHOWN_FILE;
    target.file = target.folder + relative;
    return target;
}

bool StaysInsideFolder(const std::string& file, const std::string& folder) {
    std::string realFile;
    std::string realFolder;
    bool fileIsPlain = false;
    bool folderIsPlain = false;
    if (!FindRealPath(file, realFile, fileIsPlain) || !fileIsPlain ||
        !FindRealPath(folder, realFolder, folderIsPlain))
        return false;
    // Inside: the folder's parts are the first parts of the file's.
    const std::filesystem::path filePath = Utf8Path(realFile);
    const std::filesystem::path folderPath = Utf8Path(realFolder);
    auto f = filePath.begin();
    for (auto d = folderPath.begin(); d != folderPath.end(); ++d, ++f) {
        if (f == filePath.end() || *f != *d)
            return false;
    }
    return f != filePath.end();
}
