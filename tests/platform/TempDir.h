#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <vector>

// A real folder in the system's temp folder for the duration of one test; removed with its
// contents afterwards. Its path is UTF-8 with '/' between folders on every system.
class TempDir {
  public:
    TempDir() {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error)
            return;
        std::random_device random;
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            const std::filesystem::path folder =
                base / ("trelvik-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(folder, error)) {
                const std::u8string text = folder.generic_u8string();
                m_path = std::string(text.begin(), text.end()) + "/";
            }
        }
    }
    ~TempDir() {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(std::u8string(m_path.begin(), m_path.end()), ignored);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    /// The folder, ending with '/'.
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + name; }

  private:
    std::string m_path;
};

/// The names in a folder, without "." and "..", in the order the folder lists them.
inline std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator
             entry(std::u8string(folder.begin(), folder.end()), error),
         end;
         !error && entry != end; entry.increment(error)) {
        const std::u8string name = entry->path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    return names;
}
