#include "trip/PageResources.h"

#include <filesystem>

#include "platform/Paths.h"

namespace {

namespace fs = std::filesystem;

// The map library is two levels deep (leaflet/images/); anything deeper is none of a page's.
constexpr int FOLDER_DEPTH_MAX = 4;

fs::file_type TypeOf(const fs::path& path) {
    std::error_code error;
    // The entry itself, not where a link points.
    return fs::symlink_status(path, error).type();
}

bool CopyMissing(const fs::path& from, const fs::path& to, int depth) {
    // The resource folder's own entries may be links that a package lays out (a leaflet/ that
    // points at the system's copy of the library); inside them no link is followed.
    std::error_code statusError;
    const fs::file_type source = depth == 0 ? fs::status(from, statusError).type() : TypeOf(from);
    const fs::file_type target = TypeOf(to);
    std::error_code error;
    if (source == fs::file_type::regular) {
        if (target != fs::file_type::not_found)
            return true;
        if (fs::copy_file(from, to, fs::copy_options::none, error))
            return true;
        // Half a file would look like the file to the next check: none rather than that.
        if (TypeOf(to) == fs::file_type::regular)
            fs::remove(to, error);
        return false;
    }
    if (source != fs::file_type::directory || depth >= FOLDER_DEPTH_MAX)
        return true;  // links and anything else stay where they are
    if (target == fs::file_type::not_found && !fs::create_directory(to, error))
        return false;
    if (TypeOf(to) != fs::file_type::directory)
        return true;  // a file or a link of that name is the user's
    bool copied = true;
    fs::directory_iterator entry(from, error);
    if (error)
        return false;
    for (const fs::directory_iterator end; entry != end; entry.increment(error)) {
        if (!CopyMissing(entry->path(), to / entry->path().filename(), depth + 1))
            copied = false;
    }
    return copied && !error;
}

}  // namespace

const char* const PAGE_RESOURCE_NAMES[2] = {"gmapver.js", "leaflet"};

bool ProvidePageResources(const std::string& resourceFolder, const std::string& pageFolder) {
    if (resourceFolder.empty() || pageFolder.empty() || resourceFolder == pageFolder)
        return true;
    bool copied = true;
    for (const char* name : PAGE_RESOURCE_NAMES) {
        if (!CopyMissing(Utf8Path(resourceFolder + name), Utf8Path(pageFolder + name), 0))
            copied = false;
    }
    return copied;
}
