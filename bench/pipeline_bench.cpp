#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "NmeaDriveGenerator.h"
#include "app/TrelvikDlg.h"
#include "platform/Clock.h"
#include "platform/Cp932.h"
#include "platform/HeadlessHost.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "trip/GMap.h"
#include "trip/MapText.h"
#include "trip/TripParam.h"

// The whole position pipeline over a generated 24-hour drive at 1 Hz (GGA, GSA, three GSV and
// RMC each second; traffic-light stops, a 20-minute rest, a 30 s gap, midnight half way), fed
// through OnReceive with logging on: every position file, NMEA log batch, track-map temp file
// and page is really written into a temporary folder. Reports epochs per second, the peak
// memory of the run, and the resident memory after 1, 6, 12 and 24 hours of the drive, which
// should stay flat however long the trip.
//
// Two ways in: one block per epoch (a replay feeding epoch by epoch) and blocks of up to 1023
// bytes cut anywhere (the serial port's reader).

namespace {

constexpr int DRIVE_HOURS = 24;
constexpr size_t SERIAL_BLOCK_BYTES = 1023;
constexpr size_t READ_CHUNK_BYTES = 64 * 1024;
constexpr int SECONDS_PER_HOUR = 3600;

/// A host that only counts repaint requests (the test host keeps every one of them).
class BenchHost : public HeadlessHost {
  public:
    void InvalidateMain(const Rect&) override { ++m_repaints; }
    void InvalidateInfoWindow() override { ++m_repaints; }
    long m_repaints = 0;
};

std::string MakeTempFolder() {
    char pattern[] = "/tmp/trelvik-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? std::string(made) + "/" : std::string();
}

/// kB of a line of /proc/self/status ("VmRSS", "VmHWM").
long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atol(line.c_str() + prefix.size());
    return -1;
}

/// Starts the peak (VmHWM) afresh from the current resident size.
void ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

/// Hours of the drive: 24, or TRELVIK_BENCH_HOURS for a quick look.
int DriveHours() {
    const char* hours = std::getenv("TRELVIK_BENCH_HOURS");
    return hours && std::atoi(hours) > 0 ? std::atoi(hours) : DRIVE_HOURS;
}

const std::string& DriveFile() {
    static const std::string path = [] {
        const std::string file = "/tmp/trelvik-bench-drive-" + std::to_string(getpid()) + ".log";
        if (!WriteNmeaDrive(RealisticDrive(DriveHours() * SECONDS_PER_HOUR), file))
            return std::string();
        return file;
    }();
    return path;
}

/// Epochs (GGA sentences, one a second) in the drive's log.
long CountEpochs(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    long epochs = 0;
    while (std::getline(in, line))
        epochs += line.compare(0, 6, "$GPGGA") == 0;
    return epochs;
}

struct RunResult {
    long epochs = 0;
    double seconds = 0;
    long rssKb[4] = {};  // after 1, 6, 12 and 24 hours of the drive
    long peakKb = 0;
    long logBytes = 0;
    bool ok = false;
};

RunResult RunDrive(bool epochBlocks, bool logAllSentences, bool trackMap) {
    RunResult result;
    const std::string folder = MakeTempFolder();
    if (folder.empty() || DriveFile().empty())
        return result;
    std::filesystem::create_directory(folder + "log");
    SetStandardBiasSource([] { return -540; });
    SetExecutablePathOverride(folder + "trelvik");

    {
        BenchHost host;
        host.SetCurSel(IDC_SOURCE_TAB, 0);
        CTrelvikDlg dlg(host);
        dlg.m_posFilePath = folder + "~pos.txt";
        dlg.m_logFilePath = folder + "log/20240601.log";
        dlg.m_outputDirection = 1;
        dlg.m_logging = 1;
        dlg.m_logAllSentences = logAllSentences ? 1 : 0;

        CTripParam& trip = CTripParam::GetInstance();
        trip.m_map.m_folder = folder + "log/";
        trip.m_map.m_tempPath = folder + "~trelvik.tmp";
        trip.m_map.m_pointInterval = dlg.m_gmapInterval;
        trip.m_map.m_enabled = trackMap ? 1 : 0;
        trip.SetSourcePrefix("");
        trip.Reset();

        result.epochs = CountEpochs(DriveFile());
        const int fd = open(DriveFile().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return result;
        ResetPeak();
        std::string pending;
        std::string chunk(READ_CHUNK_BYTES, '\0');
        // Resident memory after 1, 6, 12 and 24 hours' worth of the log (by its bytes).
        std::error_code sizeError;
        const double totalBytes =
            static_cast<double>(std::filesystem::file_size(DriveFile(), sizeError));
        double fedBytes = 0;
        int checkpoint = 0;
        const double checkpointShare[4] = {1.0 / 24, 6.0 / 24, 12.0 / 24, 1.0};

        // One epoch begins at each GGA; feed everything before the next one.
        auto feedEpochs = [&](bool atEnd) {
            size_t from = 0;
            for (;;) {
                size_t next = pending.find("$GPGGA", from + 1);
                if (next == std::string::npos) {
                    if (!atEnd)
                        break;
                    next = pending.size();
                }
                if (next <= from)
                    break;
                dlg.OnReceive(pending.data() + from, static_cast<int>(next - from));
                from = next;
                if (from >= pending.size())
                    break;
            }
            pending.erase(0, from);
        };
        auto checkMemory = [&](size_t bytes) {
            fedBytes += static_cast<double>(bytes);
            while (checkpoint < 4 && fedBytes >= checkpointShare[checkpoint] * totalBytes - 1)
                result.rssKb[checkpoint++] = StatusKb("VmRSS");
        };

        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            const ssize_t got = read(fd, chunk.data(), chunk.size());
            if (got <= 0)
                break;
            if (epochBlocks) {
                pending.append(chunk.data(), static_cast<size_t>(got));
                feedEpochs(false);
            } else {
                for (size_t at = 0; at < static_cast<size_t>(got); at += SERIAL_BLOCK_BYTES) {
                    const size_t size = std::min(SERIAL_BLOCK_BYTES, static_cast<size_t>(got) - at);
                    dlg.OnReceive(chunk.data() + at, static_cast<int>(size));
                }
            }
            checkMemory(static_cast<size_t>(got));
        }
        if (epochBlocks)
            feedEpochs(true);
        // What Stop does with the outputs.
        dlg.FlushLogLines();
        trip.FlushTrack();
        result.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.peakKb = StatusKb("VmHWM");
        close(fd);
        std::error_code ignored;
        result.logBytes = static_cast<long>(std::filesystem::file_size(dlg.m_logFilePath, ignored));
        result.ok = result.logBytes > 0;
        trip.m_map.m_enabled = 0;
        trip.Reset();
    }
    SetExecutablePathOverride("");
    SetStandardBiasSource({});
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

void Report(benchmark::State& state, const RunResult& r) {
    state.counters["epochs"] = static_cast<double>(r.epochs);
    state.counters["epochs_per_s"] = r.seconds > 0 ? static_cast<double>(r.epochs) / r.seconds : 0;
    state.counters["peak_MB"] = static_cast<double>(r.peakKb) / 1024.0;
    state.counters["rss_1h_MB"] = static_cast<double>(r.rssKb[0]) / 1024.0;
    state.counters["rss_6h_MB"] = static_cast<double>(r.rssKb[1]) / 1024.0;
    state.counters["rss_12h_MB"] = static_cast<double>(r.rssKb[2]) / 1024.0;
    state.counters["rss_24h_MB"] = static_cast<double>(r.rssKb[3]) / 1024.0;
    state.counters["log_MB"] = static_cast<double>(r.logBytes) / 1048576.0;
}

// Arguments: blocks (0 = one per epoch, 1 = 1023 bytes as the serial port reads), every sentence
// logged ("ALLLOG"; 0 is the setting's default: GGA and RMC only), track map (1 = written at
// every log batch as in a run; 0 = the pipeline alone).
void BM_Drive(benchmark::State& state) {
    RunResult result;
    for (auto _ : state) {
        result = RunDrive(state.range(0) == 0, state.range(1) != 0, state.range(2) != 0);
        state.SetIterationTime(result.seconds);
    }
    if (!result.ok)
        state.SkipWithError("the drive could not be generated or written");
    Report(state, result);
}

BENCHMARK(BM_Drive)
    ->ArgNames({"serial", "alllog", "trackmap"})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Args({0, 1, 1})
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// One rebuild of the track-map page from a temp file of state.range(0) stored points (a day's
// drive at the default 5 s between points is 17,280), with a rest marker every 600 points: the
// work done at every log batch, at its largest near the end of a long trip.
void BM_TrackPage(benchmark::State& state) {
    const std::string folder = MakeTempFolder();
    if (folder.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const long points = state.range(0);
    {
        CTripParam_CGMap map;
        map.m_tempPath = folder + "~trelvik.tmp";
        map.m_folder = folder;
        map.Start(COleDateTime(2024, 6, 1, 6, 0, 0));
        std::string lines;
        for (long i = 0; i < points; ++i) {
            const COleDateTime time = COleDateTime(2024, 6, 1, 6, 0, 0) +
                                      COleDateTimeSpan(0, 0, 0, static_cast<int>(i * 5));
            lines += FormatFixed(35.0 + static_cast<double>(i) * 0.000123, 6) + "," +
                     FormatFixed(139.0 + static_cast<double>(i) * 0.000071, 6) + ",";
            if (i == 0)
                lines += "出発地," + DepartureText(time);
            else if (i % 600 == 0)
                lines += "休憩地," + RestHeading(time, time) +
                         OneColumnTable({static_cast<double>(i) * 0.05, 600, 80});
            else
                lines += "," + PointStamp(time);
            lines += "\n";
        }
        AppendTextFile(map.m_tempPath, Utf8ToCp932(lines));
        map.m_tempLines = static_cast<int>(points);
        map.m_curLat = 35.5;
        map.m_curLon = 139.5;
        const COleDateTime pageTime(2024, 6, 2, 6, 0, 0);
        for (auto _ : state)
            map.WriteHtml(pageTime);
        std::error_code error;
        const auto pageBytes = std::filesystem::file_size(map.m_htmlPath, error);
        state.counters["page_MB"] = static_cast<double>(error ? 0 : pageBytes) / 1048576.0;
        state.counters["points_per_s"] = benchmark::Counter(
            static_cast<double>(points) * static_cast<double>(state.iterations()),
            benchmark::Counter::kIsRate);
        state.counters["peak_MB"] = static_cast<double>(StatusKb("VmHWM")) / 1024.0;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

BENCHMARK(BM_TrackPage)->Arg(720)->Arg(17280)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!DriveFile().empty())
        std::remove(DriveFile().c_str());
    return 0;
}
