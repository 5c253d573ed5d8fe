#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "../platform/TempDir.h"
#include "pipeline/PositionFile.h"
#include "platform/TextFile.h"
#include "platform/WideText.h"

// How readers on Windows meet the position file. A reader's sharing mode decides whether the
// file may be renamed over while it holds it: the program's own readers let it (see
// PositionFileTest), a browser or the C library's fopen do not. Whatever the reader, it must find
// one whole line, and a reader that holds the file for long must not lose the writes after it.

namespace {

const std::string kLines[] = {"43.068625, 141.350801, 275\r\n", "-5.000000, 7.000000, -1\r\n"};

constexpr DWORD kBrowserSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Opens and reads the file whole as a reader with the given sharing mode does. False, with the
// system's error in `error`, when it does not open.
bool ReadWith(const std::string& path, DWORD sharing, std::string& bytes, DWORD& error) {
    bytes.clear();
    HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    char chunk[256];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(file);
    return true;
}

struct PollResult {
    int writes = 0;
    int refused = 0;  // writes that found the file held for longer than the program waits
    int reads = 0;
    int partial = 0;         // reads that found anything but one of the two whole lines
    int missing = 0;         // opens that found no file
    int sharingRefused = 0;  // opens the system refused for a moment
    std::string partialSample;
};

// Writes the two lines in turn while a reader with `sharing` polls the file, pausing a
// millisecond between reads: a thousand times as often as the page polls.
PollResult PollWhileWriting(DWORD sharing, int writes) {
    TempDir dir;
    const std::string path = dir.File("~pos.txt");
    PollResult result;
    result.writes = writes;
    if (!WritePositionFile(path, kLines[0])) {
        result.refused = writes;
        return result;
    }
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        std::string seen;
        while (!done.load()) {
            DWORD error = 0;
            if (!ReadWith(path, sharing, seen, error)) {
                if (error == ERROR_SHARING_VIOLATION)
                    ++result.sharingRefused;
                else
                    ++result.missing;
            } else if (seen != kLines[0] && seen != kLines[1]) {
                if (result.partial++ == 0)
                    result.partialSample = seen;
            }
            ++reads;
            Sleep(1);
        }
    });
    for (int i = 0; i < writes; ++i) {
        if (!WritePositionFile(path, kLines[i % 2]))
            ++result.refused;
    }
    while (reads.load() < 10)
        std::this_thread::yield();
    done = true;
    reader.join();
    result.reads = reads.load();
    EXPECT_EQ(FolderEntries(dir.Path()).size(), 1u) << "a temp file was left behind";
    return result;
}

void Report(const PollResult& r) {
    std::printf("%d writes, %d refused; %d reads, %d partial, %d missing, %d refused by sharing\n",
                r.writes, r.refused, r.reads, r.partial, r.missing, r.sharingRefused);
}

TEST(PositionFileWin32, ThePageServersReaderAlwaysFindsOneWholeLine) {
    // The program's own reader lets the file be renamed while it holds it; while it reads, the
    // rename waits (Windows renames no open file), for far less than the program waits.
    const PollResult r =
        PollWhileWriting(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 1000);
    Report(r);
    EXPECT_EQ(r.partial, 0) << "for instance \"" << r.partialSample << "\"";
    EXPECT_EQ(r.missing, 0);
    EXPECT_EQ(r.sharingRefused, 0);
    // However the threads are scheduled, nearly every write lands at once.
    EXPECT_LT(r.refused, r.writes / 10);
}

TEST(PositionFileWin32, APagePollingLikeABrowserNeverFindsAPartialLineNorNoFile) {
    // A browser opens a file without letting it be renamed. The moment the new file takes the
    // name, the system may refuse such an open (the page keeps its position until the next
    // poll); when it opens, it holds one whole line.
    const PollResult r = PollWhileWriting(kBrowserSharing, 1000);
    Report(r);
    EXPECT_EQ(r.partial, 0) << "for instance \"" << r.partialSample << "\"";
    EXPECT_EQ(r.missing, 0);
    EXPECT_LT(r.refused, r.writes / 10);
}

TEST(PositionFileWin32, AReaderHoldingTheFileKeepsTheOldLineAndTheNextWriteLandsAfterIt) {
    TempDir dir;
    const std::string path = dir.File("~pos.txt");
    ASSERT_TRUE(WritePositionFile(path, kLines[0]));
    // An editor that keeps the file open, as a browser's or the C library's reader opens it.
    HANDLE holder = CreateFileW(WidePath(path).c_str(), GENERIC_READ, kBrowserSharing, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // The file cannot be replaced while it is held: the write says so and changes nothing.
    EXPECT_FALSE(WritePositionFile(path, kLines[1]));
    EXPECT_FALSE(WritePositionFile(path, kLines[1]));
    std::string seen;
    ASSERT_TRUE(ReadFileBytes(path, seen));
    EXPECT_EQ(seen, kLines[0]);
    EXPECT_EQ(FolderEntries(dir.Path()).size(), 1u) << "a temp file was left behind";
    CloseHandle(holder);

    ASSERT_TRUE(WritePositionFile(path, kLines[1]));
    ASSERT_TRUE(ReadFileBytes(path, seen));
    EXPECT_EQ(seen, kLines[1]);
    EXPECT_EQ(FolderEntries(dir.Path()).size(), 1u);
}

}  // namespace
