/*
 * Checks that a file is replaced as a whole or not at all. Content is handed over through Open and
 * Write and reaches the target at Commit; Abandon, or destroying the object before that, leaves
 * the old file. In a folder that takes no new file, Commit writes over the existing file instead.
 * The tests compare the content and often the folder's entries too, so that a leftover temporary
 * file is noticed.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FileConditions.h"
#include "TempDir.h"
#include "platform/TextFile.h"

namespace {

// Opens the path anew on each call and so sees what a new reader would find, unlike a descriptor
// opened before the replacement.
std::string Read(const std::string& path) {
    std::string bytes;
    ReadFileBytes(path, bytes);
    return bytes;
}

#ifndef _WIN32
// A reader holding the old file open while it is replaced: how Windows readers meet a replaced
// file is the Win32 replacement's own test.
TEST(ReplacementFileTest, WrittenInStepsTheFileChangesOnlyAtCommit) {
    TempDir dir;
    const std::string path = dir.File("route.html");
    ASSERT_TRUE(WriteFileBytes(path, "old page"));
    // A reader that has the old page open keeps reading it whole after the replacement.
    const int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    CReplacementFile file;
    ASSERT_TRUE(file.Open(path));
    // A thousand lines of 22 bytes, 22,000 in all, are accepted while the path still has to show
    // the old page.
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(file.Write("line of the new page\r\n"));
    EXPECT_EQ(Read(path), "old page");
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Read(path).size(), 1000 * std::string("line of the new page\r\n").size());
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"route.html"});

    // Sixteen zeroed bytes for a text of eight, so the result is already terminated.
    char old[16] = {};
    // The descriptor still belongs to the old file. Had Commit written into that file, the new
    // text would appear here.
    EXPECT_EQ(read(reader, old, sizeof old), 8);
    EXPECT_EQ(std::string(old), "old page");
    close(reader);

    // A second commit has nothing to commit.
    EXPECT_FALSE(file.Commit());
}
#endif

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
    // After Abandon the object takes nothing until the next Open, so a caller that missed the
    // change cannot commit part of a page.
    EXPECT_FALSE(file.Write("after abandoning"));
    EXPECT_FALSE(file.Commit());
    // Opened again, it starts from nothing.
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.Write("second try"));
    // Opening again without a commit drops "second try" and whatever was stored for it.
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.Write("third try"));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Read(path), "third try");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"route.html"});
}

#ifndef _WIN32
TEST(ReplacementFileTest, PermissionsOutsideTheUmaskAreKept) {
    TempDir dir;
    const std::string path = dir.File("Trelvik.ini");
    ASSERT_TRUE(WriteFileBytes(path, "old"));
    // Under a common umask of 022 a new file asked for with 0666 gets 0644. The old file's mode
    // must therefore be put on the replacement explicitly, while 0600 must not become wider.
    for (mode_t mode : {0666, 0640, 0604, 0600}) {
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(ReplaceFileBytes(path, "new"));
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // The mask drops the file type bits, which stat returns in the same field.
        EXPECT_EQ(info.st_mode & 07777, mode);
    }
}
#endif

TEST(ReplacementFileTest, ANewFileIsCreatedAndAFolderIsNeverReplaced) {
    TempDir dir;
    CReplacementFile file;
    ASSERT_TRUE(file.Open(dir.File("new.html")));
    ASSERT_TRUE(file.Write("new"));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Read(dir.File("new.html")), "new");

    // An empty folder would take a rename; it is not the file's to take.
    const std::string folder = dir.File("folder.html");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    // Open accepts the folder's name; the refusal comes from Commit.
    ASSERT_TRUE(file.Open(folder));
    ASSERT_TRUE(file.Write("page"));
    EXPECT_FALSE(file.Commit());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Just new.html and folder.html: the failed commit has removed its temporary file.
    EXPECT_EQ(FolderEntries(dir.Path()).size(), 2u);

    EXPECT_FALSE(file.Open(dir.File("missing/page.html")));
    EXPECT_FALSE(file.Open(""));
    // A failed Open leaves nothing to write to, even though the same object has committed a file
    // before.
    EXPECT_FALSE(file.Write("x"));
}

TEST(ReplacementFileTest, AFolderThatTakesNoNewFileHasTheFileWrittenInPlace) {
    TempDir dir;
    const std::string path = dir.File("route.html");
    ASSERT_TRUE(WriteFileBytes(path, "an old page that is longer than the new one"));
#ifndef _WIN32
    // The inode number tells the two ways apart: writing in place keeps it, while renaming a new
    // file over the path would bring another.
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
#endif
    {
        // The inner scope ends the lock before the entries are listed and the temp folder is
        // removed.
        ReadOnlyFolder locked(dir.Path());
        REQUIRE_FILE_CONDITION(locked);
        ASSERT_FALSE(std::ofstream(dir.File("probe")).is_open())
            << "the folder must really refuse new files";

        CReplacementFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.Write("new "));
        EXPECT_EQ(Read(path), "an old page that is longer than the new one")
            << "nothing changes before the commit";
        ASSERT_TRUE(file.Write("page"));
        ASSERT_TRUE(file.Commit());
        // The old text was longer, so the file must also be cut to its new length. Otherwise it
        // would read "new pageage that is longer" and so on.
        EXPECT_EQ(Read(path), "new page");

        // Abandoned content leaves the file as it was, here too.
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.Write("never"));
        file.Abandon();
        EXPECT_EQ(Read(path), "new page");

        EXPECT_TRUE(ReplaceTextFile(path, "a longer page than the one before\n"));
        // The text form writes each LF as CRLF, on Linux as well.
        EXPECT_EQ(Read(path), "a longer page than the one before\r\n");
    }
#ifndef _WIN32
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, written over";
#endif
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"route.html"});
}

TEST(ReplacementFileTest, AFolderThatTakesNoNewFileStillFailsForAFileThatCannotBeWritten) {
    TempDir dir;
    const std::string path = dir.File("route.html");
    ASSERT_TRUE(WriteFileBytes(path, "old page"));
    {
        ReadOnlyFolder locked(dir.Path());
        REQUIRE_FILE_CONDITION(locked);
        // Now both ways are closed: the folder refuses a new file and the file refuses to be
        // written over. Read permission stays, so the content can still be checked afterwards.
        std::filesystem::permissions(path, std::filesystem::perms::owner_read,
                                     std::filesystem::perm_options::replace);
        EXPECT_FALSE(ReplaceFileBytes(path, "new page"));
        // Nor can a missing file be made there.
        EXPECT_FALSE(ReplaceFileBytes(dir.File("new.html"), "new page"));
    }
    EXPECT_EQ(Read(path), "old page");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"route.html"});
}

}  // namespace
