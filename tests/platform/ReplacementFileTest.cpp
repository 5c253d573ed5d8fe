#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/TextFile.h"

namespace {

std::string Read(const std::string& path) {
    std::string bytes;
    ReadFileBytes(path, bytes);
    return bytes;
}

TEST(ReplacementFileTest, WrittenInStepsTheFileChangesOnlyAtCommit) {
    TempDir dir;
    const std::string path = dir.File("route.html");
    ASSERT_TRUE(WriteFileBytes(path, "old page"));
    // A reader that has the old page open keeps reading it whole after the replacement.
    const int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    CReplacementFile file;
    ASSERT_TRUE(file.Open(path));
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(file.Write("line of the new page\r\n"));
    EXPECT_EQ(Read(path), "old page");
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Read(path).size(), 1000 * std::string("line of the new page\r\n").size());
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"route.html"});

    char old[16] = {};
    EXPECT_EQ(read(reader, old, sizeof old), 8);
    EXPECT_EQ(std::string(old), "old page");
    close(reader);

    // A second commit has nothing to commit.
    EXPECT_FALSE(file.Commit());
}

TEST(ReplacementFileTest, AbandonedOrUnfinishedContentLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir.File("route.html");
    ASSERT_TRUE(WriteFileBytes(path, "old page"));
    {
        CReplacementFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.Write("half a page"));
    }  // gone without a commit
    EXPECT_EQ(Read(path), "old page");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"route.html"});

    CReplacementFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.Write("first try"));
    file.Abandon();
    EXPECT_FALSE(file.Write("after abandoning"));
    EXPECT_FALSE(file.Commit());
    // Opened again, it starts from nothing.
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.Write("second try"));
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.Write("third try"));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Read(path), "third try");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"route.html"});
}

TEST(ReplacementFileTest, PermissionsOutsideTheUmaskAreKept) {
    TempDir dir;
    const std::string path = dir.File("Trelvik.ini");
    ASSERT_TRUE(WriteFileBytes(path, "old"));
    for (mode_t mode : {0666, 0640, 0604, 0600}) {
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(ReplaceFileBytes(path, "new"));
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
    }
}

TEST(ReplacementFileTest, ANewFileIsCreatedAndAFolderIsNeverReplaced) {
    TempDir dir;
    CReplacementFile file;
    ASSERT_TRUE(file.Open(dir.File("new.html")));
    ASSERT_TRUE(file.Write("new"));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Read(dir.File("new.html")), "new");

    // An empty folder would take a rename; it is not the file's to take.
    const std::string folder = dir.File("folder.html");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_TRUE(file.Open(folder));
    ASSERT_TRUE(file.Write("page"));
    EXPECT_FALSE(file.Commit());
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(FolderEntries(dir.Path()).size(), 2u);

    EXPECT_FALSE(file.Open(dir.File("missing/page.html")));
    EXPECT_FALSE(file.Open(""));
    EXPECT_FALSE(file.Write("x"));
}

}  // namespace
