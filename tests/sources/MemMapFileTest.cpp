#include "sources/MemMapFile.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../platform/TempDir.h"
#include "HeldFile.h"
#include "NmeaDriveGenerator.h"

namespace {

/// A file of `bytes` zero bytes that takes no room on the disk.
void WriteSparseFile(const std::string& path, uint64_t bytes) {
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    { std::ofstream create(file, std::ios::binary); }
    std::error_code error;
    std::filesystem::resize_file(file, bytes, error);
    ASSERT_FALSE(error) << error.message();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Gga(const std::string& time, const std::string& lat = "4304.117499") {
    return NmeaSentence("GPGGA," + time + "," + lat + ",N,14121.048059,E,1,03,1.0,,M,,M,,", true);
}
std::string Rmc(const std::string& time, const std::string& speed = "013.0",
                const std::string& lat = "4304.117499") {
    return NmeaSentence(
        "GPRMC," + time + ",A," + lat + ",N,14121.048059,E," + speed + ",090.0,010624,,,A", true);
}
std::string Gsa() {
    return NmeaSentence("GPGSA,A,3,01,02,03,,,,,,,,,,,,");
}
std::string Gsv() {
    return NmeaSentence("GPGSV,1,1,03,01,45,060,50,02,45,180,50,03,45,300,50,,,,");
}

struct Epoch {
    int result = 0;
    std::string text;
    int interval = 0;
    int stationary = 0;
    int endOfFile = 0;
};

Epoch Read(CMemMapFile& file) {
    char block[CMemMapFile::BLOCK_BYTES] = {};
    Epoch e;
    e.result = file.ReadEpoch(block, e.interval, e.stationary, e.endOfFile);
    e.text = block;
    return e;
}

// Reads every epoch to the end, skips included; returns the delivered ones.
std::vector<Epoch> ReadAll(CMemMapFile& file, int* skipped = nullptr) {
    std::vector<Epoch> epochs;
    for (;;) {
        Epoch e = Read(file);
        if (e.result == 0)
            break;
        if (e.result == -1) {
            if (skipped)
                ++*skipped;
            continue;
        }
        epochs.push_back(e);
    }
    return epochs;
}

class MemMapFileTest : public ::testing::Test {
  protected:
    TempDir m_dir;
    CMemMapFile m_file;
};

}  // namespace

TEST(MemMapFileTime, DifferenceInMilliseconds) {
    struct Case {
        const char* a;
        const char* b;
        int ms;
    };
    const Case cases[] = {
        {"235959.00", "000000.00", 1000},      // midnight
        {"123456.50", "123457.00", 500},       // fractions count
        {"120000.00", "120030.00", 30000},     // a gap
        {"115959", "120001", 2000},            // across an hour without decimals
        {"120001.00", "120000.00", 86399000},  // an earlier time is the next day
        {"", "", 0},
        {"abc", "000001", 1000},      // not a number reads as 0
        {"9999", "10000", -2439000},  // not hhmmss: may run backwards, the caller copes
        {"1e300", "5", 0},            // absurd values do not overflow
        {"inf", "120000", 0},
        {"nan", "120000", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMemMapFile::TimeDifferenceMs(c.a, c.b), c.ms) << c.a << " -> " << c.b;
}

TEST_F(MemMapFileTest, RefusesWhatCannotBeReplayed) {
    WriteFile(m_dir.File("empty.log"), "");
#ifdef _WIN32
    // A pipe that nobody writes into; opening it must not wait for a writer.
    const std::string pipe = "\\\\.\\pipe\\trelvik-test-" + std::to_string(GetCurrentProcessId());
    const std::wstring widePipe(pipe.begin(), pipe.end());
    const HANDLE server = CreateNamedPipeW(widePipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE,
                                           1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const std::string device = "NUL";
#else
    ASSERT_EQ(mkfifo(m_dir.File("fifo").c_str(), 0600), 0);
    const std::string pipe = m_dir.File("fifo");  // must not hang waiting for a writer
    const std::string device = "/dev/null";
#endif
    const std::string cases[] = {
        m_dir.File("missing.log"),
        m_dir.File("empty.log"),
        m_dir.Path(),  // a folder
        pipe,
        device,
    };
    for (const std::string& path : cases) {
        EXPECT_EQ(m_file.Open(path), 0) << path;
        EXPECT_FALSE(m_file.IsOpen()) << path;
        EXPECT_EQ(m_file.m_pView, nullptr);
        EXPECT_EQ(Read(m_file).result, 0);
    }
#ifdef _WIN32
    CloseHandle(server);
#endif
}

TEST_F(MemMapFileTest, RefusesFilesOf4GiBAndMore) {
    const std::string path = m_dir.File("huge.log");
    ASSERT_NO_FATAL_FAILURE(WriteSparseFile(path, UINT64_C(1) << 32));
    EXPECT_EQ(m_file.Open(path), 0);
    EXPECT_FALSE(m_file.IsOpen());
}

TEST_F(MemMapFileTest, OpenIsExclusive) {
    const std::string path = m_dir.File("drive.log");
    WriteFile(path, Gga("120000.00") + Rmc("120000.00"));
    {
        // Another program (or another replay) holds the file: the open fails.
        HeldFile other(path);
        ASSERT_TRUE(other.Ok());
        EXPECT_EQ(m_file.Open(path), 0);
    }
    ASSERT_EQ(m_file.Open(path), 1);
    // While we hold it, nobody else gets it; after Close they do.
    CMemMapFile second;
    EXPECT_EQ(second.Open(path), 0);
    EXPECT_FALSE(HeldFile(path).Ok());
    m_file.Close();
    EXPECT_TRUE(HeldFile(path).Ok());
}

TEST_F(MemMapFileTest, EpochRunsFromThePairToTheNextGgaOrRmc) {
    // GGA first: blocks run from each GGA to the next GGA.
    const std::string e1 = Gga("120000.00") + Gsa() + Rmc("120000.00") + Gsv();
    const std::string e2 = Gga("120001.00") + Gsa() + Rmc("120001.00") + Gsv();
    const std::string e3 = Gga("120003.50") + Gsa() + Rmc("120003.50") + Gsv();
    WriteFile(m_dir.File("gga.log"), e1 + e2 + e3);
    ASSERT_EQ(m_file.Open(m_dir.File("gga.log")), 1);
    std::vector<Epoch> epochs = ReadAll(m_file);
    ASSERT_EQ(epochs.size(), 3u);
    EXPECT_EQ(epochs[0].text, e1);
    EXPECT_EQ(epochs[0].interval, 1000);
    EXPECT_EQ(epochs[0].endOfFile, 0);
    EXPECT_EQ(epochs[1].text, e2);
    EXPECT_EQ(epochs[1].interval, 2500);
    EXPECT_EQ(epochs[2].text, e3);
    EXPECT_EQ(epochs[2].interval, 0);
    EXPECT_EQ(epochs[2].endOfFile, 1);
    EXPECT_EQ(m_file.m_offset, m_file.m_size);

    // RMC first: blocks run from each RMC to the next RMC.
    const std::string r1 = Rmc("235959.00") + Gga("235959.00") + Gsa() + Gsv();
    const std::string r2 = Rmc("000000.00") + Gga("000000.00") + Gsa() + Gsv();
    WriteFile(m_dir.File("rmc.log"), r1 + r2);
    ASSERT_EQ(m_file.Open(m_dir.File("rmc.log")), 1);
    epochs = ReadAll(m_file);
    ASSERT_EQ(epochs.size(), 2u);
    EXPECT_EQ(epochs[0].text, r1);
    EXPECT_EQ(epochs[0].interval, 1000);  // across midnight
    EXPECT_EQ(epochs[1].text, r2);
}

TEST_F(MemMapFileTest, OnlyCompletePairsMakeEpochs) {
    // A lone GGA, an RMC of another second and text that is not NMEA come before the first pair;
    // a pair whose times differ only in decimals never matches.
    const std::string lead = "# header line\r\n" + Gga("115958.00") + Rmc("115957.00") + Gsv();
    const std::string e1 = Gga("120000.00") + Rmc("120000.00");
    const std::string mismatch = Gga("120001.00") + Rmc("120001.000");
    WriteFile(m_dir.File("drive.log"), lead + e1 + mismatch);
    ASSERT_EQ(m_file.Open(m_dir.File("drive.log")), 1);
    Epoch e = Read(m_file);
    ASSERT_EQ(e.result, 1);
    EXPECT_EQ(e.text, e1);
    EXPECT_EQ(e.interval, 1000);  // from the GGA that ends it
    EXPECT_EQ(Read(m_file).result, 0);

    WriteFile(m_dir.File("none.log"), "no NMEA here\n" + Gsa() + Gga("120000.00"));
    ASSERT_EQ(m_file.Open(m_dir.File("none.log")), 1);
    EXPECT_EQ(Read(m_file).result, 0);
}

TEST_F(MemMapFileTest, StandstillRunsAreReducedToTheirFirstEpoch) {
    const std::string speeds[] = {"010.0", "000.0", "0.00", "000.0", "012.0", "0", ""};
    std::string log;
    for (int i = 0; i < 7; ++i) {
        char time[16];
        std::snprintf(time, sizeof time, "1200%02d.00", i);
        // The last epoch has no speed; its position equals the one before: a standstill.
        log += Gga(time) + Rmc(time, speeds[i]);
    }
    WriteFile(m_dir.File("stop.log"), log);
    ASSERT_EQ(m_file.Open(m_dir.File("stop.log")), 1);
    int skipped = 0;
    std::vector<Epoch> epochs = ReadAll(m_file, &skipped);
    ASSERT_EQ(epochs.size(), 5u);
    EXPECT_EQ(skipped, 2);
    EXPECT_NE(epochs[0].text.find("010.0"), std::string::npos);
    EXPECT_EQ(epochs[0].stationary, 0);
    EXPECT_NE(epochs[1].text.find("1200"
                                  "01"),
              std::string::npos);
    EXPECT_EQ(epochs[1].stationary, 1);
    EXPECT_NE(epochs[2].text.find("012.0"), std::string::npos);
    EXPECT_EQ(epochs[2].stationary, 0);
    EXPECT_EQ(epochs[3].stationary, 1);  // "0" after a moving epoch is delivered
    EXPECT_EQ(epochs[4].stationary, 1);  // the last epoch is delivered even when standing
    EXPECT_EQ(epochs[4].endOfFile, 1);
}

TEST_F(MemMapFileTest, EmptySpeedIsStandstillOnlyWhenThePositionRepeats) {
    const std::string log = Gga("120000.00", "4304.100000") + Rmc("120000.00", "") +
                            Gga("120001.00", "4304.200000") + Rmc("120001.00", "") +
                            Gga("120002.00", "4304.200000") + Rmc("120002.00", "") +
                            Gga("120003.00", "4304.200000") + Rmc("120003.00", "") +
                            Gga("120004.00", "4304.300000") + Rmc("120004.00", "");
    WriteFile(m_dir.File("nospeed.log"), log);
    ASSERT_EQ(m_file.Open(m_dir.File("nospeed.log")), 1);
    int skipped = 0;
    std::vector<Epoch> epochs = ReadAll(m_file, &skipped);
    ASSERT_EQ(epochs.size(), 4u);
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(epochs[0].stationary, 0);
    EXPECT_EQ(epochs[1].stationary, 0);
    EXPECT_EQ(epochs[2].stationary, 1);
    EXPECT_EQ(epochs[3].stationary, 0);
}

TEST_F(MemMapFileTest, DuplicateSentenceEndsTheEpochWithoutInterval) {
    const std::string e1 = Gga("120000.00") + Rmc("120000.00");
    const std::string dup = Rmc("120000.00");
    const std::string e2 = Gga("120001.00") + Rmc("120001.00");
    WriteFile(m_dir.File("dup.log"), e1 + dup + e2);
    ASSERT_EQ(m_file.Open(m_dir.File("dup.log")), 1);
    Epoch e = Read(m_file);
    EXPECT_EQ(e.text, e1);
    EXPECT_EQ(e.interval, 0);
    e = Read(m_file);
    EXPECT_EQ(e.text, e2);  // the duplicate is passed over
}

TEST_F(MemMapFileTest, LongEpochIsCutAndNulShortensTheText) {
    std::string filler;
    while (filler.size() < 5000)
        filler += Gsv();
    const std::string e1 = Gga("120000.00") + Rmc("120000.00") + filler;
    const std::string e2 =
        Gga("120001.00") + Rmc("120001.00") + std::string("\0", 1) + Gsv() + Gga("120002.00");
    WriteFile(m_dir.File("long.log"), e1 + e2);
    ASSERT_EQ(m_file.Open(m_dir.File("long.log")), 1);
    Epoch e = Read(m_file);
    ASSERT_EQ(e.result, 1);
    EXPECT_EQ(e.text, e1.substr(0, CMemMapFile::BLOCK_BYTES - 1));
    EXPECT_EQ(e.interval, 1000);
    e = Read(m_file);
    ASSERT_EQ(e.result, 1);
    EXPECT_EQ(e.text, Gga("120001.00") + Rmc("120001.00"));
}

#ifndef _WIN32
TEST_F(MemMapFileTest, CloseKeepsThePlaceForTheSameFileOnly) {
    const std::string e1 = Gga("120000.00") + Rmc("120000.00");
    const std::string e2 = Gga("120001.00") + Rmc("120001.00");
    const std::string e3 = Gga("120002.00") + Rmc("120002.00");
    const std::string path = m_dir.File("drive.log");
    WriteFile(path, e1 + e2 + e3);
    // The same file under a name in other letter case (as a case-insensitive file system shows
    // it), and a different file whose name differs only in case.
    ASSERT_EQ(symlink(path.c_str(), m_dir.File("DRIVE.LOG").c_str()), 0);
    WriteFile(m_dir.File("Drive.log"), e3 + e2 + e1);

    ASSERT_EQ(m_file.Open(path), 1);
    EXPECT_EQ(Read(m_file).text, e1);
    m_file.Close();
    EXPECT_FALSE(m_file.IsOpen());
    EXPECT_EQ(m_file.m_offset, e1.size());
    EXPECT_EQ(m_file.m_fileName, path);

    EXPECT_TRUE(m_file.IsSameFile(m_dir.File("DRIVE.LOG")));
    ASSERT_EQ(m_file.Open(m_dir.File("DRIVE.LOG")), 1);
    EXPECT_EQ(Read(m_file).text, e2);
    m_file.Close();

    EXPECT_FALSE(m_file.IsSameFile(m_dir.File("Drive.log")));
    ASSERT_EQ(m_file.Open(m_dir.File("Drive.log")), 1);
    EXPECT_EQ(Read(m_file).text, e3);
    m_file.Close();

    m_file.Forget();
    EXPECT_TRUE(m_file.m_fileName.empty());
    ASSERT_EQ(m_file.Open(path), 1);
    EXPECT_EQ(Read(m_file).text, e1);
}
#else
TEST_F(MemMapFileTest, CloseKeepsThePlaceForTheSameFileOnly) {
    const std::string e1 = Gga("120000.00") + Rmc("120000.00");
    const std::string e2 = Gga("120001.00") + Rmc("120001.00");
    const std::string e3 = Gga("120002.00") + Rmc("120002.00");
    const std::string path = m_dir.File("drive.log");
    WriteFile(path, e1 + e2 + e3);

    ASSERT_EQ(m_file.Open(path), 1);
    EXPECT_EQ(Read(m_file).text, e1);
    m_file.Close();
    EXPECT_EQ(m_file.m_offset, e1.size());

    // Windows's file names ignore letter case: DRIVE.LOG is the same file, and goes on.
    EXPECT_TRUE(m_file.IsSameFile(m_dir.File("DRIVE.LOG")));
    ASSERT_EQ(m_file.Open(m_dir.File("DRIVE.LOG")), 1);
    EXPECT_EQ(Read(m_file).text, e2);
    m_file.Close();

    // Another file put in its place under the same name (in other letter case) starts over.
    WriteFile(m_dir.File("other.log"), e3 + e2 + e1);
    std::filesystem::rename(m_dir.File("other.log"), m_dir.File("Drive.log"));
    EXPECT_FALSE(m_file.IsSameFile(m_dir.File("Drive.log")));
    ASSERT_EQ(m_file.Open(m_dir.File("Drive.log")), 1);
    EXPECT_EQ(Read(m_file).text, e3);
    m_file.Close();
}
#endif

TEST_F(MemMapFileTest, NeverReadsPastTheView) {
    // The log fills whole pages and a page that cannot be read is placed right after it, so any
    // look beyond the mapping would crash the test. Endings: a sentence cut in its fields (once
    // completing the pair, once not), a type cut short, and a type that ends exactly at the end.
    struct Case {
        std::string ending;
        size_t epochs;
    };
    const Case cases[] = {{"$GPRMC,120001.00,A,4304", 2},
                          {"$GPRMC,1200", 1},
                          {"$GPRMC", 1},
                          {"$GPR", 1},
                          {"$GP", 1},
                          {"$", 1}};
#ifdef _WIN32
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const long page = static_cast<long>(system.dwPageSize);
#else
    const long page = sysconf(_SC_PAGESIZE);
#endif
    int guarded = 0;
    for (const Case& c : cases) {
        const std::string head = Gga("120000.00") + Rmc("120000.00") + Gga("120001.00");
        std::string log = head + std::string(static_cast<size_t>(2 * page), '\n');
        log.resize(static_cast<size_t>(2 * page) - c.ending.size());
        log += c.ending;
        const std::string path = m_dir.File("edge.log");
        WriteFile(path, log);
        const size_t pageBytes = static_cast<size_t>(page);
#ifdef _WIN32
        // A view starts a region of its own (64 KiB apart): the pages after the two of the log
        // belong to nothing, and reading them would crash.
        ASSERT_EQ(m_file.Open(path), 1);
        MEMORY_BASIC_INFORMATION after{};
        ASSERT_NE(VirtualQuery(m_file.m_pView + 2 * pageBytes, &after, sizeof after), 0u);
        if (after.State != MEM_COMMIT)
            ++guarded;
#else
        // Reserve three pages and give back the lower two: the mapping of the two-page log
        // lands there (mappings are placed top down), right below the inaccessible third.
        char* reserved = static_cast<char*>(
            mmap(nullptr, 3 * pageBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(reserved, MAP_FAILED);
        munmap(reserved, 2 * pageBytes);
        char* guard = reserved + 2 * pageBytes;
        ASSERT_EQ(m_file.Open(path), 1);
        if (m_file.m_pView + 2 * pageBytes == guard)
            ++guarded;
#endif
        std::vector<Epoch> epochs = ReadAll(m_file);
        ASSERT_EQ(epochs.size(), c.epochs) << c.ending;
        if (c.epochs == 2) {
            EXPECT_EQ(epochs[1].endOfFile, 1);
            EXPECT_EQ(epochs[1].text.rfind("$GPGGA,120001.00,", 0), 0u);
            EXPECT_EQ(epochs[1].text.size(), size_t{CMemMapFile::BLOCK_BYTES - 1});
        }
        m_file.Close();
        m_file.Forget();
#ifndef _WIN32
        munmap(guard, pageBytes);
#endif
    }
    EXPECT_GT(guarded, 0) << "the guard page never followed the view";
}

TEST_F(MemMapFileTest, SparseTwoGigabyteFileEndsWithoutAnEpoch) {
    // Mapping is lazy: nothing is read before the scan, and a scan of zeros finds no "$".
    const std::string path = m_dir.File("sparse.log");
    ASSERT_NO_FATAL_FAILURE(WriteSparseFile(path, UINT64_C(2) << 30));
    ASSERT_EQ(m_file.Open(path), 1);
    EXPECT_EQ(m_file.m_size, UINT32_C(2) << 30);
    EXPECT_EQ(Read(m_file).result, 0);
    EXPECT_EQ(m_file.m_lastStationary, 0);
}

TEST_F(MemMapFileTest, EpochsBetweenTheHolesOfASparseFileAreFound) {
    // Sentences at the front, after a hole of 64 MiB and at the very end: the scan passes over
    // the holes (where the system says where data lies) and finds every one of them.
    const std::string path = m_dir.File("holes.log");
    constexpr uint64_t kHoleBytes = UINT64_C(64) << 20;
    const std::string first = Gga("120000.00") + Rmc("120000.00");
    const std::string middle = Gga("120001.00") + Rmc("120001.00");
    const std::string last = Gga("120002.00") + Rmc("120002.00");
    ASSERT_NO_FATAL_FAILURE(WriteSparseFile(path, first.size() + 2 * kHoleBytes + middle.size()));
    {
        std::fstream out(std::filesystem::path(std::u8string(path.begin(), path.end())),
                         std::ios::binary | std::ios::in | std::ios::out);
        out.write(first.data(), static_cast<std::streamsize>(first.size()));
        out.seekp(static_cast<std::streamoff>(first.size() + kHoleBytes));
        out.write(middle.data(), static_cast<std::streamsize>(middle.size()));
        out.seekp(0, std::ios::end);
        out.write(last.data(), static_cast<std::streamsize>(last.size()));
        ASSERT_TRUE(out.good());
    }
    ASSERT_EQ(m_file.Open(path), 1);
    std::vector<std::string> times;
    for (const Epoch& epoch : ReadAll(m_file))
        times.push_back(epoch.text.substr(7, 9));
    EXPECT_EQ(times, (std::vector<std::string>{"120000.00", "120001.00", "120002.00"}));
}
