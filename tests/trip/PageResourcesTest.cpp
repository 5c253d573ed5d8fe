#include "trip/PageResources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../platform/TempDir.h"
#include "TripTestSupport.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

std::string ReadAll(const std::string& path) {
    std::string bytes;
    ReadFileBytes(path, bytes);
    return bytes;
}

bool IsLink(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_symlink(Utf8Path(path), error);
}

// The program's resources as the build lays them out, in a folder of their own.
class PageResourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(Utf8Path(resources.File("leaflet/images")));
        ASSERT_TRUE(WriteFileBytes(resources.File("gmapver.js"), "// the map's script\n"));
        ASSERT_TRUE(WriteFileBytes(resources.File("leaflet/leaflet.js"), "var L = {};\n"));
        ASSERT_TRUE(WriteFileBytes(resources.File("leaflet/leaflet.css"), ".leaflet {}\n"));
        ASSERT_TRUE(WriteFileBytes(resources.File("leaflet/images/marker-icon.png"), "PNG"));
        ASSERT_TRUE(WriteFileBytes(outside.File("secret.txt"), "secret"));
    }

    void ExpectCopied(const std::string& name, const TempDir* into = nullptr) {
        const TempDir& folder = into ? *into : pages;
        EXPECT_EQ(ReadAll(folder.File(name)), ReadAll(resources.File(name))) << name;
        EXPECT_FALSE(IsLink(folder.File(name))) << name;
    }

    TempDir resources;
    TempDir pages;
    TempDir outside;
};

TEST_F(PageResourcesTest, AFolderWithoutThemGetsCopies) {
    EXPECT_TRUE(ProvidePageResources(resources.Path(), pages.Path()));
    for (const char* name : {"gmapver.js", "leaflet/leaflet.js", "leaflet/leaflet.css",
                             "leaflet/images/marker-icon.png"})
        ExpectCopied(name);
    // Once there, a second page changes nothing.
    EXPECT_TRUE(ProvidePageResources(resources.Path(), pages.Path()));
    ExpectCopied("gmapver.js");
}

TEST_F(PageResourcesTest, WhatTheUserHasThereStays) {
    // A gmapver.js that loads another map library, and a style of the user's own.
    ASSERT_TRUE(WriteFileBytes(pages.File("gmapver.js"), "// the user's own\n"));
    std::filesystem::create_directory(Utf8Path(pages.File("leaflet")));
    ASSERT_TRUE(WriteFileBytes(pages.File("leaflet/leaflet.css"), ".mine {}\n"));
    EXPECT_TRUE(ProvidePageResources(resources.Path(), pages.Path()));
    EXPECT_EQ(ReadAll(pages.File("gmapver.js")), "// the user's own\n");
    EXPECT_EQ(ReadAll(pages.File("leaflet/leaflet.css")), ".mine {}\n");
    // What was missing is filled in.
    ExpectCopied("leaflet/leaflet.js");
    ExpectCopied("leaflet/images/marker-icon.png");
}

TEST_F(PageResourcesTest, TheResourceFolderItselfIsLeftAlone) {
    EXPECT_TRUE(ProvidePageResources(resources.Path(), resources.Path()));
    EXPECT_TRUE(ProvidePageResources("", pages.Path()));
    EXPECT_FALSE(PathExists(pages.File("gmapver.js")));
}

#ifndef _WIN32
TEST_F(PageResourcesTest, LinksAreNeitherCopiedNorCopiedThrough) {
    // In the resources: links out of the folder are not the library's to hand on.
    ASSERT_EQ(
        symlink(outside.File("secret.txt").c_str(), resources.File("leaflet/secret.js").c_str()),
        0);
    ASSERT_EQ(symlink(outside.Path().c_str(), resources.File("leaflet/elsewhere").c_str()), 0);
    // In the page's folder: a leaflet that is a link to another folder, and a gmapver.js that
    // is a link to nowhere yet; writing through either would put files where no page is.
    ASSERT_EQ(symlink(outside.Path().c_str(), pages.File("leaflet").c_str()), 0);
    ASSERT_EQ(symlink(outside.File("later.js").c_str(), pages.File("gmapver.js").c_str()), 0);

    EXPECT_TRUE(ProvidePageResources(resources.Path(), pages.Path()));
    EXPECT_TRUE(IsLink(pages.File("leaflet")));
    EXPECT_TRUE(IsLink(pages.File("gmapver.js")));
    EXPECT_FALSE(PathExists(outside.File("later.js")));
    EXPECT_FALSE(PathExists(outside.File("leaflet.js")));

    TempDir other;
    EXPECT_TRUE(ProvidePageResources(resources.Path(), other.Path()));
    ExpectCopied("leaflet/leaflet.js", &other);
    EXPECT_FALSE(PathExists(other.File("leaflet/secret.js")));
    EXPECT_FALSE(PathExists(other.File("leaflet/elsewhere")));
}

TEST_F(PageResourcesTest, AResourceThatIsALinkAsAPackageLaysItOutIsCopiedAsWhatItNames) {
    // An installed program whose leaflet/ points at the system's copy of the library.
    TempDir installed;
    ASSERT_EQ(symlink(resources.File("leaflet").c_str(), installed.File("leaflet").c_str()), 0);
    ASSERT_EQ(symlink(resources.File("gmapver.js").c_str(), installed.File("gmapver.js").c_str()),
              0);
    EXPECT_TRUE(ProvidePageResources(installed.Path(), pages.Path()));
    ExpectCopied("gmapver.js");
    ExpectCopied("leaflet/leaflet.js");
    ExpectCopied("leaflet/images/marker-icon.png");
    EXPECT_FALSE(IsLink(pages.File("leaflet")));
}
#endif

// The trip's writer: a page written into a log folder finds the map's scripts beside it.
TEST_F(TripTest, APageInALogFolderGetsTheMapScriptsBesideIt) {
    TempDir resources;
    TempDir logs;
    std::filesystem::create_directory(Utf8Path(resources.File("leaflet")));
    ASSERT_TRUE(WriteFileBytes(resources.File("gmapver.js"), "// the map's script\n"));
    ASSERT_TRUE(WriteFileBytes(resources.File("leaflet/leaflet.js"), "var L = {};\n"));
    Map().m_resourceFolder = resources.Path();
    Map().m_folder = logs.Path();
    Fix(0, 0.0, 0.0);
    Fix(15, 160.0, 36.0, 35.001);
    Trip().FlushTrack();
    ASSERT_TRUE(PathExists(logs.File("route_20240501_100000.html")));
    EXPECT_EQ(ReadAll(logs.File("gmapver.js")), "// the map's script\n");
    EXPECT_EQ(ReadAll(logs.File("leaflet/leaflet.js")), "var L = {};\n");
}

}  // namespace
