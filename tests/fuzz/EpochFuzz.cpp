// The replay's epoch scanner over a mapped log file: the input's first byte chooses after how
// many epochs the replay is stopped and resumed (as a stop and a restart of the same file do);
// the rest is the log file. A third of the runs also measure time differences between two texts
// taken from the log.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "sources/MemMapFile.h"

namespace {

// Every epoch takes at least one byte of the file and a skipped standstill at least one
// sentence, so a scan that asks more often than this is stuck.
size_t MostReads(size_t fileBytes) {
    return 2 * fileBytes + 16;
}

void CheckTimeDifference(std::string_view log) {
    // Two NUL-terminated texts cut from the log, as the scanner hands its own time fields.
    const size_t half = log.size() / 2;
    const std::string a(log.substr(0, half < 24 ? half : 24));
    const std::string b(log.substr(half, 24));
    (void)CMemMapFile::TimeDifferenceMs(a.c_str(), b.c_str());
}

// A reopen that fails has been seen once in many millions of runs and never again: before the
// run stops, the steps of an open are taken again by hand and whatever refuses is named, with
// the locks the system holds on the file, so that the next such failure says why.
void ReportFailedReopen(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "reopen: open failed: %s\n", std::strerror(errno));
        return;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0)
        std::fprintf(stderr, "reopen: fstat failed: %s\n", std::strerror(errno));
    std::fprintf(stderr, "reopen: %lld bytes, mode %o, inode %llu\n",
                 static_cast<long long>(st.st_size), static_cast<unsigned>(st.st_mode),
                 static_cast<unsigned long long>(st.st_ino));
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        std::fprintf(stderr, "reopen: flock failed: %s\n", std::strerror(errno));
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find(inode) != std::string::npos)
            std::fprintf(stderr, "reopen: held: %s\n", line.c_str());
    }
    if (st.st_size > 0) {
        void* mapping =
            mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapping == MAP_FAILED)
            std::fprintf(stderr, "reopen: mmap failed: %s\n", std::strerror(errno));
        else
            munmap(mapping, static_cast<size_t>(st.st_size));
    }
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint8_t resumeAfter = input.Byte();
    const std::string_view log = input.Rest();
    if (resumeAfter % 3 == 0)
        CheckTimeDifference(log);

    const std::string path = FuzzFolder() + "replay.log";
    WriteFuzzFile(path, log);

    CMemMapFile file;
    if (!file.Open(path))
        return 0;  // an empty file is refused, as it must be
    size_t epochs = 0;
    for (size_t reads = 0;; ++reads) {
        if (reads > MostReads(log.size()))
            std::abort();
        char block[CMemMapFile::BLOCK_BYTES] = {};
        int interval = 0, stationary = 0, endOfFile = 0;
        const int result = file.ReadEpoch(block, interval, stationary, endOfFile);
        if (result == 0)
            break;
        if (result == 1) {
            // The block is a C string within its buffer: the replay hands it on as one.
            if (block[CMemMapFile::BLOCK_BYTES - 1] != '\0')
                std::abort();
            if (++epochs == resumeAfter) {
                file.Close();
                if (!file.Open(path)) {
                    ReportFailedReopen(path);
                    std::abort();  // the same file, unchanged, must open again
                }
            }
        }
    }
    return 0;
}
