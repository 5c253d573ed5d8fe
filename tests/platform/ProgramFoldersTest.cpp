/*
 * Checks where settings, data and page files go for a given location of the program. As long as
 * the program's folder takes a new file, settings and data stay beside it; otherwise they move to
 * the user's folders, found through the XDG variables or HOME. The tests pretend a program path
 * and set the environment through guard objects, which must be alive when GetProgramFolders is
 * called and undo their changes at the end of the scope. Locked folders stand in for a system
 * folder such as /usr/bin.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "../platform/FileConditions.h"
#include "../platform/TempDir.h"
#include "platform/Paths.h"
#include "platform/ProgramFolders.h"

// Where the files go, decided from the executable's folder: the XDG rules of a Linux desktop.

namespace {

/// Sets (or, with nullopt, removes) an environment variable for the life of the object.
class EnvGuard {
  public:
    EnvGuard(const char* name, const std::optional<std::string>& value) : m_name(name) {
        // The old value is copied before Set runs, because setenv may invalidate the pointer from
        // getenv. A variable that was not set leaves m_old empty, and the destructor then removes
        // it again.
        if (const char* old = std::getenv(name))
            m_old = old;
        Set(value);
    }
    ~EnvGuard() { Set(m_old); }
    // A copy would restore the variable a second time, at a moment of its own.
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

  private:
    void Set(const std::optional<std::string>& value) {
        if (value)
            setenv(m_name, value->c_str(), 1);
        else
            unsetenv(m_name);
    }
    // Only the pointer is kept, so the name must outlive the guard; the tests pass literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

// Pretends that the program lies at the given path for the life of the object. No file has to
// exist there: the tests create at most its folder.
class ExecutableAt {
  public:
    explicit ExecutableAt(const std::string& path) { SetExecutablePathOverride(path); }
    ~ExecutableAt() { SetExecutablePathOverride(""); }
};

// Throws if the folder does not exist, so a missing folder cannot pass for an empty one.
bool Empty(const std::string& folder) {
    return std::filesystem::is_empty(folder);
}

}  // namespace

TEST(ProgramFolders, AFolderThatTakesNewFilesKeepsEverythingBesideTheProgram) {
    TempDir dir;
    const ExecutableAt program(dir.File("trelvik"));
    // Set although it should play no part: a program folder that takes files wins over the user's
    // folders.
    const EnvGuard config("XDG_CONFIG_HOME", dir.File("config"));
    const ProgramFolders folders = GetProgramFolders();
    EXPECT_TRUE(folders.besideExecutable);
    EXPECT_EQ(folders.settings, dir.Path());
    EXPECT_EQ(folders.data, dir.Path());
    // No pages beside the pretended program: the real program's own, as the build lays them out.
    EXPECT_EQ(folders.resources, GetProgramDir());
    // The probe is gone and nothing else was made.
    EXPECT_TRUE(Empty(dir.Path()));
}

TEST(ProgramFolders, AMissingProgramFolderKeepsItsPathsAndMakesNoUserFolder) {
    TempDir dir;
    const EnvGuard home("HOME", dir.File("home"));
    const EnvGuard config("XDG_CONFIG_HOME", std::nullopt);
    const EnvGuard data("XDG_DATA_HOME", std::nullopt);
    // Neither this folder nor the home folder exists. A missing program folder takes no file
    // either, but it must not be treated like a locked one, which would create folders under HOME.
    const ExecutableAt program(dir.File("missing/trelvik"));
    const ProgramFolders folders = GetProgramFolders();
    EXPECT_TRUE(folders.besideExecutable);
    EXPECT_EQ(folders.settings, dir.File("missing/"));
    EXPECT_EQ(folders.data, dir.File("missing/"));
    EXPECT_FALSE(PathExists(dir.File("home")));
}

TEST(ProgramFolders, TakesNewFilesIsARealAttempt) {
    TempDir dir;
    EXPECT_TRUE(FolderTakesNewFiles(dir.Path()));
    // The same folder without its closing separator.
    EXPECT_TRUE(FolderTakesNewFiles(dir.Path().substr(0, dir.Path().size() - 1)));
    EXPECT_FALSE(FolderTakesNewFiles(dir.File("missing/")));
    EXPECT_FALSE(FolderTakesNewFiles(""));
    { std::ofstream(dir.File("file")) << "x"; }
    // The path exists but names a file, so nothing can be created inside it.
    EXPECT_FALSE(FolderTakesNewFiles(dir.File("file")));
    std::filesystem::create_directory(dir.File("locked"));
    ReadOnlyFolder locked(dir.File("locked"));
    REQUIRE_FILE_CONDITION(locked);
    EXPECT_FALSE(FolderTakesNewFiles(dir.File("locked/")));
    // The refused attempt must leave nothing behind.
    EXPECT_TRUE(Empty(dir.File("locked")));
}

TEST(ProgramFolders, AFolderThatTakesNoNewFileSendsTheFilesToTheUsersFolders) {
    struct Case {
        const char* name;
        std::optional<std::string> home, config, data;  // relative to the temp folder
        const char* settings;                           // expected; nullptr: beside the program
        const char* dataFolder;
    };
    const Case cases[] = {
        {"XDG variables", "home", "cfg", "share", "cfg/trelvik/", "share/trelvik/"},
        {"home defaults", "home", std::nullopt, std::nullopt, "home/.config/trelvik/",
         "home/.local/share/trelvik/"},
        // The base directory rules ignore a relative path: the default is used instead.
        {"relative XDG", "home", "@relative", "@relative", "home/.config/trelvik/",
         "home/.local/share/trelvik/"},
        {"one variable", "home", std::nullopt, "share", "home/.config/trelvik/", "share/trelvik/"},
        {"no home", std::nullopt, std::nullopt, std::nullopt, nullptr, nullptr},
        // A data folder that cannot be made (a file stands where a folder should) keeps
        // everything beside the program, as before.
        {"unmakeable", "home", "cfg", "blocker", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that folders made by one case cannot help the next to
        // pass.
        TempDir dir;
        const std::string bin = dir.File("usr/bin/");
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(dir.File("home"));
        { std::ofstream(dir.File("blocker")) << "x"; }
        // Turns a table entry into the variable's value: nullopt stays unset, "cfg" becomes a path
        // in the temp folder, and a leading @ is cut off so that "@relative" is passed on as the
        // relative path "relative".
        auto at = [&](const std::optional<std::string>& v) -> std::optional<std::string> {
            if (!v)
                return std::nullopt;
            return (*v)[0] == '@' ? v->substr(1) : dir.File(*v);
        };
        const EnvGuard home("HOME", at(c.home));
        const EnvGuard config("XDG_CONFIG_HOME", at(c.config));
        const EnvGuard data("XDG_DATA_HOME", at(c.data));
        const ExecutableAt program(bin + "trelvik");
        // Locked only once the tree below dir is built. Being declared last, it is also destroyed
        // first, while the folder still exists.
        ReadOnlyFolder locked(bin);
        REQUIRE_FILE_CONDITION(locked);
        const ProgramFolders folders = GetProgramFolders();
        // Settings and data move together or not at all. In the "unmakeable" case cfg could be
        // made, but the file in the way of the data folder keeps the settings beside the program
        // too.
        if (!c.settings) {
            EXPECT_TRUE(folders.besideExecutable);
            EXPECT_EQ(folders.settings, bin);
            EXPECT_EQ(folders.data, bin);
            EXPECT_EQ(folders.resources, GetProgramDir());
            continue;
        }
        EXPECT_FALSE(folders.besideExecutable);
        EXPECT_EQ(folders.settings, dir.File(c.settings));
        EXPECT_EQ(folders.data, dir.File(c.dataFolder));
        // The test made only usr/bin and home, so GetProgramFolders itself has to create these,
        // with any parents such as .config.
        EXPECT_TRUE(IsDirectory(folders.settings));
        EXPECT_TRUE(IsDirectory(folders.data));
    }
}

TEST(ProgramFolders, AnInstalledProgramFindsItsPagesInTheShareFolderBesideItsBinFolder) {
    TempDir dir;
    const std::string bin = dir.File("root/usr/bin/");
    // The share folder is found from the program's path: from root/usr/bin up to root/usr, then
    // down to share/trelvik.
    const std::string share = dir.File("root/usr/share/trelvik/");
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(share);
    const EnvGuard home("HOME", dir.Path());
    const EnvGuard config("XDG_CONFIG_HOME", std::nullopt);
    const EnvGuard data("XDG_DATA_HOME", std::nullopt);
    const ExecutableAt program(bin + "trelvik");
    ReadOnlyFolder locked(bin);
    REQUIRE_FILE_CONDITION(locked);

    // Without the page the folder is not the package's: the real program's own then.
    EXPECT_EQ(GetProgramFolders().resources, GetProgramDir());

    { std::ofstream(share + "realtime.html") << "<html></html>"; }
    // Asked again after the page was added: the answer must come from the disk as it is now, not
    // from the first call.
    const ProgramFolders folders = GetProgramFolders();
    EXPECT_FALSE(folders.besideExecutable);
    EXPECT_EQ(folders.resources, share);
    // The pages may lie in a folder the user cannot write to, while the data goes below HOME,
    // which is the temp folder here.
    EXPECT_EQ(folders.data, dir.File(".local/share/trelvik/"));
}
