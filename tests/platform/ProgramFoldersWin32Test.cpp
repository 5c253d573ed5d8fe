#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../platform/TempDir.h"
#include "platform/Paths.h"
#include "platform/PathsSystem.h"
#include "platform/ProgramFolders.h"
#include "platform/ProgramFoldersSystem.h"
#include "platform/WideText.h"

// Windows's half of where the files go: %LOCALAPPDATA%\Trelvik for the settings and the data, the
// pages beside the program. Wine does not enforce a folder's access list, so a program folder
// that takes no new file cannot be made here: the choice of folders is checked on its own.

namespace {

class LocalAppDataAt {
  public:
    explicit LocalAppDataAt(const std::string& folder) {
        wchar_t buffer[MAX_PATH];
        const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH);
        m_had = length > 0 && length < MAX_PATH;
        if (m_had)
            m_old.assign(buffer, length);
        SetEnvironmentVariableW(L"LOCALAPPDATA", Utf8ToWide(folder).c_str());
    }
    ~LocalAppDataAt() { SetEnvironmentVariableW(L"LOCALAPPDATA", m_had ? m_old.c_str() : nullptr); }

  private:
    bool m_had = false;
    std::wstring m_old;
};

}  // namespace

TEST(ProgramFoldersWin32, TheUsersFoldersAreLocalAppDataTrelvikAndThePagesStayWithTheProgram) {
    TempDir dir;
    const LocalAppDataAt local(dir.File("ローカル"));
    std::string settings, data;
    ASSERT_TRUE(SystemUserFolders(settings, data));
    EXPECT_EQ(settings, dir.File("ローカル/Trelvik/"));
    EXPECT_EQ(data, settings);
    EXPECT_TRUE(SystemResourceFolders().empty());
}

TEST(ProgramFoldersWin32, TakesNewFilesIsARealAttemptThatLeavesNothing) {
    TempDir dir;
    EXPECT_TRUE(FolderTakesNewFiles(dir.Path()));
    EXPECT_TRUE(std::filesystem::is_empty(Utf8Path(dir.Path())));
    EXPECT_FALSE(FolderTakesNewFiles(dir.File("missing/")));
}

TEST(ProgramFoldersWin32, AWritableProgramFolderKeepsEverythingBesideIt) {
    TempDir dir;
    SetExecutablePathOverride(dir.File("trelvik.exe"));
    const ProgramFolders folders = GetProgramFolders();
    SetExecutablePathOverride("");
    EXPECT_TRUE(folders.besideExecutable);
    EXPECT_EQ(folders.settings, dir.Path());
    EXPECT_EQ(folders.data, dir.Path());
    // No pages beside the pretended program: the real program's own.
    EXPECT_EQ(folders.resources, GetProgramDir());
}
