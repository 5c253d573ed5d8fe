// The profile (INI) file reader and writer, and the settings read from and written to it.
//
// The whole input is the file, so plain INI files are good starting inputs. Its last byte tells
// how many values are set (up to seven), each by the three bytes before it: a section, a key and
// the line of the file whose text becomes the value. A value set from plain characters under a
// section and key of the program's own must read back as it was set, before and after the file
// is written and read again, and every other value must read as before.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "app/TrelvikDlg.h"
#include "platform/HeadlessHost.h"
#include "platform/ProfileFile.h"
#include "platform/ProfileFileEncoding.h"

namespace {

// Names the program uses first; the odd ones after them are refused by Set or are names no
// program writes.
constexpr std::string_view kSections[] = {"COMM",    "USO",  "LOG",      "SPECIAL",
                                          "GENERAL", "FUNC", "",         "a]b",
                                          "x\r\ny",  "comm", " GENERAL", "\x83\x5D"};
constexpr size_t kPlainSections = 6;
constexpr std::string_view kKeys[] = {"COM",    "BAUD", "LAT",   "LOGDIR",  "TRANSCOM",
                                      "OPTION", "",     "a=b",   "[k",      ";k",
                                      "x\ny",   "com",  " BAUD", "\x83\x3D"};
constexpr size_t kPlainKeys = 6;
constexpr size_t kMostValueBytes = 300;  // past the 255 a value may hold
constexpr size_t kPlainValueBytes = 200;
constexpr std::string_view kMissing = "\x01missing";

struct SetValue {
    size_t section;
    size_t key;
    std::string value;
    bool plain;
};

std::vector<std::string_view> Lines(std::string_view file) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= file.size()) {
        size_t end = file.find('\n', start);
        if (end == std::string_view::npos)
            end = file.size();
        lines.push_back(file.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool IsPlainChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '/' || c == ':' || c == '-';
}

std::vector<SetValue> Operations(std::string_view file) {
    std::vector<SetValue> sets;
    if (file.empty())
        return sets;
    const std::vector<std::string_view> lines = Lines(file);
    const size_t count = static_cast<uint8_t>(file.back()) % 8;
    for (size_t i = 0; i < count && 3 * (i + 1) < file.size(); ++i) {
        const size_t at = file.size() - 1 - 3 * (i + 1);
        const auto sectionByte = static_cast<uint8_t>(file[at]);
        const auto keyByte = static_cast<uint8_t>(file[at + 1]);
        const std::string_view line =
            lines[static_cast<uint8_t>(file[at + 2]) % lines.size()].substr(0, kMostValueBytes);
        SetValue set{};
        set.plain = (sectionByte & 0x80) == 0;
        if (set.plain) {
            set.section = sectionByte % kPlainSections;
            set.key = keyByte % kPlainKeys;
            for (char c : line)
                if (IsPlainChar(c) && set.value.size() < kPlainValueBytes)
                    set.value += c;
            if (set.value.empty())
                set.value = "v";
        } else {
            set.section = sectionByte % std::size(kSections);
            set.key = keyByte % std::size(kKeys);
            set.value = std::string(line);
        }
        sets.push_back(set);
    }
    return sets;
}

// Every value the program's own names read from the profile.
std::vector<std::string> Snapshot(const CProfileFile& profile) {
    std::vector<std::string> values;
    for (size_t s = 0; s < kPlainSections; ++s)
        for (size_t k = 0; k < kPlainKeys; ++k)
            values.push_back(profile.Get(kSections[s], kKeys[k], kMissing));
    return values;
}

void Expect(bool holds) {
    if (!holds)
        std::abort();
}

void CheckSetsAndReload(std::string_view file) {
    const std::string path = FuzzFolder() + "trelvik.ini";
    WriteFuzzFile(path, file);
    CProfileFile profile;
    profile.Load(path);
    std::vector<std::string> expected = Snapshot(profile);
    // The program's texts are UTF-8. Bytes that are not (set here only to see that Set copes)
    // cannot survive a file that has to turn Unicode for them, so they void the read-back check.
    bool wellFormed = true;
    for (const SetValue& set : Operations(file)) {
        const bool done = profile.Set(kSections[set.section], kKeys[set.key], set.value);
        if (!set.plain) {
            if (Utf16LeToUtf8(Utf8ToUtf16Le(set.value)) != set.value)
                wellFormed = false;
            // An odd name may still name one of the program's keys in another letter case.
            expected = Snapshot(profile);
            continue;
        }
        // The program's own names are always taken; the value reads back at once and no other
        // value changes.
        Expect(done);
        expected[set.section * kPlainKeys + set.key] = set.value;
        Expect(Snapshot(profile) == expected);
    }

    // What Save would write reads back as the same values.
    const std::string reloadPath = FuzzFolder() + "reloaded.ini";
    WriteFuzzFile(reloadPath, profile.Bytes());
    CProfileFile reloaded;
    Expect(reloaded.Load(reloadPath));
    Expect(!wellFormed || Snapshot(reloaded) == expected);
    if (profile.IsModified())
        Expect(profile.Save());
}

// The dialog reads its settings from such a file and writes them back.
void LoadAndSaveSettings(std::string_view file) {
    const std::string path = FuzzFolder() + "settings.ini";
    WriteFuzzFile(path, file);
    HeadlessHost host;
    CTrelvikDlg dlg(host);
    host.SetTabItems(IDC_SOURCE_TAB, {"a", "b", "c"});
    dlg.m_iniPath = path;
    dlg.m_exeDir = FuzzFolder();
    dlg.LoadSettings();
    dlg.SaveSettings();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    CheckSetsAndReload(file);
    if (!file.empty() && file.front() % 4 == 0)
        LoadAndSaveSettings(file);
    return 0;
}
