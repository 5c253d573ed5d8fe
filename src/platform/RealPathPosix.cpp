/*
 * Resolves a path through std::filesystem::canonical, which follows links and fails when nothing
 * is there.
 */
#include <filesystem>
#include <system_error>

#include "platform/Paths.h"
#include "platform/RealPath.h"

bool FindRealPath(const std::string& path, std::string& real, bool& regularFile) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path resolved = fs::canonical(Utf8Path(path), error);
    // On failure `real` and `regularFile` keep the caller's values.
    if (error)
        return false;
    regularFile = fs::is_regular_file(resolved, error) && !error;
    real = PathText(resolved);
    return true;
}
