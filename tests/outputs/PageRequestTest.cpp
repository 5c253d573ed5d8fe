#include "outputs/PageRequest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../platform/TempDir.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

struct PathCase {
    const char* path;  // after percent-decoding, as the server gets it
    PageKind kind;
    const char* file;  // relative to the folder it is served from ("" when not a file)
    bool fromRouteFolder;
};

const PathCase PATH_CASES[] = {
    {"/", PageKind::INDEX, "", false},
    {"/events", PageKind::EVENTS, "", false},
    {"/realtime.html", PageKind::SHOWN_FILE, "realtime.html", false},
    {"/gmapver.js", PageKind::SHOWN_FILE, "gmapver.js", false},
    {"/~pos.txt", PageKind::SHOWN_FILE, "~pos.txt", false},
    {"/leaflet/leaflet.js", PageKind::SHOWN_FILE, "leaflet/leaflet.js", false},
    {"/leaflet/images/marker-icon.png", PageKind::SHOWN_FILE, "leaflet/images/marker-icon.png",
     false},
    {"/route_20240501_081500.html", PageKind::SHOWN_FILE, "route_20240501_081500.html", true},
    {"/r_route_20240501_081500.html", PageKind::SHOWN_FILE, "r_route_20240501_081500.html", true},
    {"/s_route_20240501_081500.html", PageKind::SHOWN_FILE, "s_route_20240501_081500.html", true},
    {"/r_route_20240501_081500.gpx", PageKind::SHOWN_FILE, "r_route_20240501_081500.gpx", true},
    // Traversal in every form that survives decoding.
    {"/../etc/passwd", PageKind::NOT_SERVED, "", false},
    {"/leaflet/../../etc/passwd", PageKind::NOT_SERVED, "", false},
    {"/leaflet/./leaflet.js", PageKind::NOT_SERVED, "", false},
    {"/leaflet//leaflet.js", PageKind::NOT_SERVED, "", false},
    {"/leaflet/..", PageKind::NOT_SERVED, "", false},
    {"//etc/passwd", PageKind::NOT_SERVED, "", false},
    {"/etc/passwd", PageKind::NOT_SERVED, "", false},
    {"/leaflet\\..\\..\\trelvik.ini", PageKind::NOT_SERVED, "", false},
    {"/C:/Windows/win.ini", PageKind::NOT_SERVED, "", false},
    // What names another place, another file or a device on Windows.
    {"/leaflet/C:leaflet.js", PageKind::NOT_SERVED, "", false},
    {"/C:\\Windows\\win.ini", PageKind::NOT_SERVED, "", false},
    {"/\\\\server\\share\\leaflet.js", PageKind::NOT_SERVED, "", false},
    {"//server/share/leaflet/leaflet.js", PageKind::NOT_SERVED, "", false},
    {"/\\\\.\\COM1", PageKind::NOT_SERVED, "", false},
    {"/\\\\?\\C:\\Windows\\win.ini", PageKind::NOT_SERVED, "", false},
    {"/leaflet/leaflet.js::$DATA", PageKind::NOT_SERVED, "", false},
    {"/leaflet/leaflet.js.", PageKind::NOT_SERVED, "", false},
    {"/leaflet/leaflet.js ", PageKind::NOT_SERVED, "", false},
    {"/realtime.html.", PageKind::NOT_SERVED, "", false},
    {"/REALTIME.HTML", PageKind::NOT_SERVED, "", false},
    {"/leaflet/LEAFLET.JS", PageKind::NOT_SERVED, "", false},
    {"/route_20240501_081500.html.", PageKind::NOT_SERVED, "", false},
    {"/http://127.0.0.1/realtime.html", PageKind::NOT_SERVED, "", false},
    {"http://127.0.0.1/realtime.html", PageKind::NOT_SERVED, "", false},
    {"realtime.html", PageKind::NOT_SERVED, "", false},
    {"", PageKind::NOT_SERVED, "", false},
    // Files of the folders that are not the server's to show.
    {"/trelvik.ini", PageKind::NOT_SERVED, "", false},
    {"/r_20240501.log", PageKind::NOT_SERVED, "", false},
    {"/~trelvik.tmp", PageKind::NOT_SERVED, "", false},
    {"/leaflet/", PageKind::NOT_SERVED, "", false},
    {"/leaflet/notes.exe", PageKind::NOT_SERVED, "", false},
    {"/route_2024051_081500.html", PageKind::NOT_SERVED, "", false},
    {"/x_route_20240501_081500.html", PageKind::NOT_SERVED, "", false},
    {"/route_20240501_081500.html.bak", PageKind::NOT_SERVED, "", false},
    {"/route_20240501_081500.gpx.html", PageKind::NOT_SERVED, "", false},
    {"/route_20240501_08150.gpx", PageKind::NOT_SERVED, "", false},
    {"/sub/route_20240501_081500.html", PageKind::NOT_SERVED, "", false},
    {"/realtime.html/", PageKind::NOT_SERVED, "", false},
};

TEST(PageRequest, EachPathNamesItsFileOrNothing) {
    const std::string resources = "/opt/trelvik/";
    const std::string data = "/home/u/gps/";
    const std::string routes = "/home/u/logs/";
    for (const PathCase& c : PATH_CASES) {
        SCOPED_TRACE(c.path);
        const PageTarget target = ResolvePageRequest(c.path, resources, data, routes);
        EXPECT_EQ(target.kind, c.kind);
        if (c.kind == PageKind::SHOWN_FILE) {
            // The position is the data folder's; the pages and the library the program's own.
            const std::string& folder = c.fromRouteFolder                   ? routes
                                        : std::string(c.file) == "~pos.txt" ? data
                                                                            : resources;
            EXPECT_EQ(target.file, folder + c.file);
            EXPECT_EQ(target.folder, folder);
            // Only the pages are code page 932; the GPX files are UTF-8.
            const bool page = std::string(c.file).find(".html") != std::string::npos;
            EXPECT_EQ(target.trackMap, c.fromRouteFolder && page);
        }
    }
}

TEST(PageRequest, NulAndControlCharactersAreRefused) {
    for (const std::string& path : {std::string("/realtime.html\0.png", 19),
                                    std::string("/leaflet/a\nb.js"), std::string("/~pos.txt\r")}) {
        EXPECT_EQ(ResolvePageRequest(path, "/a/", "/a/", "/b/").kind, PageKind::NOT_SERVED);
    }
}

TEST(PageRequest, ContentTypesSayWhatTheBytesAre) {
    EXPECT_STREQ(ResolvePageRequest("/realtime.html", "/a/", "/a/", "/b/").contentType,
                 "text/html; charset=utf-8");
    // The track maps are written in code page 932.
    EXPECT_STREQ(ResolvePageRequest("/route_20240501_081500.html", "/a/", "/a/", "/b/").contentType,
                 "text/html; charset=Shift_JIS");
    EXPECT_STREQ(ResolvePageRequest("/leaflet/leaflet.css", "/a/", "/a/", "/b/").contentType,
                 "text/css; charset=utf-8");
}

TEST(PageRequest, OnlyRegularFilesInsideTheFolderAreInside) {
    TempDir dir;
    std::filesystem::create_directory(Utf8Path(dir.File("leaflet")));
    ASSERT_TRUE(WriteFileBytes(dir.File("leaflet/leaflet.js"), "ok"));
    EXPECT_TRUE(StaysInsideFolder(dir.File("leaflet/leaflet.js"), dir.Path()));
    // Not a regular file, or not there at all.
    EXPECT_FALSE(StaysInsideFolder(dir.File("leaflet"), dir.Path()));
    EXPECT_FALSE(StaysInsideFolder(dir.File("leaflet/missing.js"), dir.Path()));
    // Devices answer to any folder on Windows; none is a file of ours.
    for (const char* device : {"leaflet/NUL.js", "leaflet/CON.js", "leaflet/COM1.js", "NUL"})
        EXPECT_FALSE(StaysInsideFolder(dir.File(device), dir.Path())) << device;
    // A folder whose name begins like the real one is another folder.
    const std::string sibling = dir.Path().substr(0, dir.Path().size() - 1) + "x/";
    std::filesystem::create_directory(Utf8Path(sibling));
    ASSERT_TRUE(WriteFileBytes(sibling + "a.js", "a"));
    EXPECT_FALSE(StaysInsideFolder(sibling + "a.js", dir.Path()));
    // A way back out of the folder is another folder too.
    const std::string siblingName = sibling.substr(sibling.rfind('/', sibling.size() - 2) + 1);
    EXPECT_FALSE(StaysInsideFolder(dir.File("../" + siblingName + "a.js"), dir.Path()));
    std::error_code ignored;
    std::filesystem::remove_all(Utf8Path(sibling), ignored);
}

#ifndef _WIN32
TEST(PageRequest, LinksLeavingTheFolderAreNotFollowed) {
    TempDir dir;
    TempDir outside;
    std::filesystem::create_directory(dir.File("leaflet"));
    ASSERT_TRUE(WriteFileBytes(outside.File("secret.js"), "secret"));
    ASSERT_TRUE(WriteFileBytes(dir.File("inside.js"), "inside"));
    ASSERT_EQ(symlink(outside.File("secret.js").c_str(), dir.File("leaflet/out.js").c_str()), 0);
    ASSERT_EQ(symlink(outside.Path().c_str(), dir.File("leaflet/outdir").c_str()), 0);
    ASSERT_EQ(symlink(dir.File("inside.js").c_str(), dir.File("leaflet/in.js").c_str()), 0);

    EXPECT_TRUE(StaysInsideFolder(dir.File("leaflet/in.js"), dir.Path()));
    EXPECT_FALSE(StaysInsideFolder(dir.File("leaflet/out.js"), dir.Path()));
    EXPECT_FALSE(StaysInsideFolder(dir.File("leaflet/outdir/secret.js"), dir.Path()));
}
#else
// The same on Windows, where the C++ library of this build cannot read links itself. A Windows
// program under Wine cannot make links, so the test command makes them on the Linux side (Wine
// follows them as Windows follows its own) and names the folder in TRELVIK_LINK_FOLDER: in
// pages/, inside.js and leaflet/leaflet.js, and the links leaflet/in.js to inside.js,
// leaflet/out.js to outside/secret.js, and leaflet/outdir to outside/.
TEST(PageRequest, LinksLeavingTheFolderAreNotFollowed) {
    const char* prepared = std::getenv("TRELVIK_LINK_FOLDER");
    if (!prepared || !*prepared)
        GTEST_SKIP() << "TRELVIK_LINK_FOLDER names no folder of links (scripts/test_windows.sh "
                        "makes one)";
    std::string pages = std::string(prepared) + "\\pages\\";
    EXPECT_TRUE(StaysInsideFolder(pages + "leaflet\\leaflet.js", pages));
    EXPECT_TRUE(StaysInsideFolder(pages + "leaflet\\in.js", pages));
    EXPECT_FALSE(StaysInsideFolder(pages + "leaflet\\out.js", pages));
    EXPECT_FALSE(StaysInsideFolder(pages + "leaflet\\outdir\\secret.js", pages));
    // The same through the server's own form of the paths.
    for (char& c : pages) {
        if (c == '\\')
            c = '/';
    }
    EXPECT_TRUE(StaysInsideFolder(pages + "leaflet/in.js", pages));
    EXPECT_FALSE(StaysInsideFolder(pages + "leaflet/out.js", pages));
}
#endif

struct RangeCase {
    const char* header;
    unsigned long long fileBytes;
    ByteRange::Kind kind;
    unsigned long long offset;
    unsigned long long length;
};

TEST(PageRequest, ARangeHeaderAsksForOnePieceTheWholeFileOrNothing) {
    using K = ByteRange::Kind;
    const RangeCase cases[] = {
        {"", 1000, K::WHOLE, 0, 0},
        {"bytes=0-99", 1000, K::PART, 0, 100},
        {"bytes=100-199", 1000, K::PART, 100, 100},
        {"Bytes=100-199 ", 1000, K::PART, 100, 100},
        {"bytes=990-", 1000, K::PART, 990, 10},
        {"bytes=-10", 1000, K::PART, 990, 10},
        {"bytes=-5000", 1000, K::PART, 0, 1000},
        {"bytes=999-999", 1000, K::PART, 999, 1},
        {"bytes=10-999999999999", 1000, K::PART, 10, 990},
        // Past the end, or nothing at all.
        {"bytes=1000-", 1000, K::UNSATISFIABLE, 0, 0},
        {"bytes=1000-2000", 1000, K::UNSATISFIABLE, 0, 0},
        {"bytes=-0", 1000, K::UNSATISFIABLE, 0, 0},
        {"bytes=0-", 0, K::UNSATISFIABLE, 0, 0},
        {"bytes=-1", 0, K::UNSATISFIABLE, 0, 0},
        // Several ranges, overlapping or not, however many: the whole file once.
        {"bytes=0-99,50-149", 1000, K::WHOLE, 0, 0},
        {"bytes=0-,0-,0-", 1000, K::WHOLE, 0, 0},
        {"bytes=0-0,999-999", 1000, K::WHOLE, 0, 0},
        // What cannot be read is as if there were no header.
        {"bytes=20-10", 1000, K::WHOLE, 0, 0},
        {"bytes=a-b", 1000, K::WHOLE, 0, 0},
        {"bytes=-", 1000, K::WHOLE, 0, 0},
        {"bytes=5", 1000, K::WHOLE, 0, 0},
        {"items=0-99", 1000, K::WHOLE, 0, 0},
        {"bytes=99999999999999999999-", 1000, K::WHOLE, 0, 0},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.header);
        const ByteRange range = ParseByteRange(c.header, c.fileBytes);
        EXPECT_EQ(range.kind, c.kind);
        if (c.kind == K::PART) {
            EXPECT_EQ(range.offset, c.offset);
            EXPECT_EQ(range.length, c.length);
        }
    }
}

}  // namespace
