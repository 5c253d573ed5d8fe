#include "platform/ProfileFile.h"
#include "platform/WideText.h"

#include "win32/WinApi.h"

#include <gtest/gtest.h>

// The program's own profile functions, not the system's macros of the same names.
#undef GetProfileString
#undef WriteProfileString

namespace {

/// A settings file in a folder of its own, named as a user's folder may be.
class ProfileFolder {
  public:
    ProfileFolder() {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::wstring(temp) + L"trelvik-設定-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(m_folder.c_str(), nullptr);
        path = m_folder + L"\\trelvik.ini";
    }
    ~ProfileFolder() {
        DeleteFileW(path.c_str());
        RemoveDirectoryW(m_folder.c_str());
    }
    std::wstring Read(const wchar_t* section, const wchar_t* key) const {
        wchar_t value[256] = {};
        GetPrivateProfileStringW(section, key, L"<missing>", value, 256, path.c_str());
        return value;
    }
    std::wstring path;

  private:
    std::wstring m_folder;
};

TEST(ProfileReadBack, SettingsWrittenHereReadTheSameThroughTheSystemsProfileFunctions) {
    ProfileFolder folder;
    const std::string file = WideToUtf8(folder.path);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        const wchar_t* wideSection;
        const wchar_t* wideKey;
        const wchar_t* read;
    };
    const Case cases[] = {
        {"FUNC", "FUNC", "1", L"FUNC", L"FUNC", L"1"},
        {"GENERAL", "XPOS", "-12", L"general", L"xpos", L"-12"},  // names without case
        {"LOG", "LOGDIR", "C:\\Users\\山田\\Documents\\GPS", L"LOG", L"LOGDIR",
         L"C:\\Users\\山田\\Documents\\GPS"},
        {"SPECIAL", "CLIPFMTUP", "%dキロあげ", L"SPECIAL", L"CLIPFMTUP", L"%dキロあげ"},
        {"SHELLEXECUTE", "OPTION", "-new-window \"x\"", L"SHELLEXECUTE", L"OPTION",
         L"-new-window \"x\""},
        {"SHELLEXECUTE", "EXECUTE", "", L"SHELLEXECUTE", L"EXECUTE", L""},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(WriteProfileString(file, c.section, c.key, c.value)) << c.key;
    // A value written again replaces the first.
    ASSERT_TRUE(WriteProfileString(file, "GENERAL", "XPOS", "-12"));
    for (const Case& c : cases)
        EXPECT_EQ(folder.Read(c.wideSection, c.wideKey), c.read) << c.key;
    EXPECT_EQ(folder.Read(L"GENERAL", L"YPOS"), L"<missing>");

    // And what the system writes, the program reads.
    ASSERT_TRUE(WritePrivateProfileStringW(L"USO", L"LAT", L"35.681236", folder.path.c_str()));
    EXPECT_EQ(GetProfileString(file, "USO", "LAT", ""), "35.681236");
    EXPECT_EQ(GetProfileString(file, "SPECIAL", "CLIPFMTUP", ""), "%dキロあげ");
}

}  // namespace
