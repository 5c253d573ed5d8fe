#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "NmeaDriveGenerator.h"
#include "sources/MemMapFile.h"

// The replay's scan of a whole log, epoch by epoch, as it runs during a replay (skipped
// standstills included). The cost should grow with the size of the log and nothing else, so the
// bytes per second come out the same for a 1-hour and a 24-hour drive.

namespace {

// Generated drives, written once per run into /tmp and removed at exit.
class DriveFiles {
  public:
    ~DriveFiles() {
        for (const auto& [hours, path] : m_paths)
            std::remove(path.c_str());
    }
    const std::string& Get(int hours) {
        auto found = m_paths.find(hours);
        if (found != m_paths.end())
            return found->second;
        // A realistic drive has a 30 s gap; add it so that the log holds hours * 3600 epochs.
        const std::string path = "/tmp/trelvik-bench-drive-" + std::to_string(getpid()) + "-" +
                                 std::to_string(hours) + "h.log";
        WriteNmeaDrive(RealisticDrive(hours * 3600 + 30), path);
        return m_paths.emplace(hours, path).first->second;
    }

  private:
    std::map<int, std::string> m_paths;
};

DriveFiles g_drives;

void BM_ReadEpochWholeLog(benchmark::State& state) {
    const std::string& path = g_drives.Get(static_cast<int>(state.range(0)));
    int64_t epochs = 0;
    int64_t bytes = 0;
    char block[CMemMapFile::BLOCK_BYTES];
    for (auto _ : state) {
        CMemMapFile file;
        if (!file.Open(path)) {
            state.SkipWithError("cannot open the generated log");
            return;
        }
        bytes += file.m_size;
        int result;
        do {
            int interval = 0, stationary = 0, endOfFile = 0;
            result = file.ReadEpoch(block, interval, stationary, endOfFile);
            epochs += result != 0;
        } while (result != 0);
        benchmark::DoNotOptimize(block);
    }
    state.SetBytesProcessed(bytes);
    state.counters["epochs"] =
        benchmark::Counter(static_cast<double>(epochs) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ReadEpochWholeLog)->Arg(1)->Arg(6)->Arg(24)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
