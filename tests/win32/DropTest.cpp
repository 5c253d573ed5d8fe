#include "TestWindow.h"
#include "win32/MainDialog.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

/// What Explorer hands over on a drop: a DROPFILES header and the wide paths, each ended by a
/// zero, the list ended by another.
HGLOBAL MakeDrop(const std::vector<std::wstring>& paths, POINT at) {
    size_t characters = 1;
    for (const std::wstring& path : paths)
        characters += path.size() + 1;
    size_t bytes = sizeof(DROPFILES) + characters * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->pt = at;
    header->fWide = TRUE;
    auto* text = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(header) + sizeof(DROPFILES));
    for (const std::wstring& path : paths) {
        std::memcpy(text, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
        text += path.size() + 1;
    }
    GlobalUnlock(memory);
    return memory;
}

TEST(Drop, PathsArriveAsTheyWereDroppedInUtf8) {
    HGLOBAL drop =
        MakeDrop({L"C:\\Users\\山田\\Documents\\GPS\\0512.nmea", L"D:\\log folder"}, POINT{5, 6});
    std::vector<std::string> paths = DroppedPaths(static_cast<HDROP>(drop));
    EXPECT_EQ(paths, (std::vector<std::string>{"C:\\Users\\山田\\Documents\\GPS\\0512.nmea",
                                               "D:\\log folder"}));
    POINT at{};
    DragQueryPoint(static_cast<HDROP>(drop), &at);
    EXPECT_EQ(at.x, 5);
    EXPECT_EQ(at.y, 6);
    GlobalFree(drop);
}

TEST(Drop, TheDropBelongsToTheVisibleFieldUnderTheMouse) {
    win32_test::TableDialog dialog(MainDialogTemplate());
    ASSERT_NE(dialog.window, nullptr);
    const std::vector<int> fields{IDC_NMEA_FILE, IDC_LOG_FOLDER};
    auto centre = [&](int id) {
        RECT area{};
        GetWindowRect(GetDlgItem(dialog.window, id), &area);
        MapWindowPoints(nullptr, dialog.window, reinterpret_cast<POINT*>(&area), 2);
        return POINT{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    };
    EXPECT_EQ(DropFieldAt(dialog.window, centre(IDC_NMEA_FILE), fields), IDC_NMEA_FILE);
    EXPECT_EQ(DropFieldAt(dialog.window, centre(IDC_LOG_FOLDER), fields), IDC_LOG_FOLDER);
    EXPECT_EQ(DropFieldAt(dialog.window, centre(IDC_START), fields), 0);
    // A field of a page not shown takes nothing.
    dialog.host.SetVisible(IDC_NMEA_FILE, false);
    EXPECT_EQ(DropFieldAt(dialog.window, centre(IDC_NMEA_FILE), fields), 0);
}

}  // namespace
