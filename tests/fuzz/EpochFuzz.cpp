// The replay's epoch scanner over a mapped log file: the input's first byte chooses after how
// many epochs the replay is stopped and resumed (as a stop and a restart of the same file do);
// the rest is the log file. A third of the runs also measure time differences between two texts
// taken from the log.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
                if (!file.Open(path))
                    std::abort();  // the same file, unchanged, must open again
            }
        }
    }
    return 0;
}
