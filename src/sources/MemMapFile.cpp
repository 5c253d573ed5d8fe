#include "sources/MemMapFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr double MIDNIGHT_WRAP_HHMMSS = 240000.0;  // added to the later time after midnight
// Far beyond any hhmmss value; larger numbers are not times and are not worth converting.
constexpr double LARGEST_TIME_VALUE = 1e12;
constexpr int GGA_LAST_COMMA = 6;  // the GGA walk ends once field 5 (E/W) is complete
constexpr int RMC_LAST_COMMA = 8;  // the RMC walk ends once field 7 (speed) is complete

// A text that holds at most Capacity characters; what comes beyond is cut off.
template <size_t Capacity>
struct BoundedText {
    char text[Capacity + 1] = {};
    size_t length = 0;

    void Clear() {
        length = 0;
        text[0] = '\0';
    }
    void Append(char c) {
        if (length < Capacity) {
            text[length++] = c;
            text[length] = '\0';
        }
    }
    bool Empty() const { return length == 0; }
    template <size_t Other>
    bool Equals(const BoundedText<Other>& other) const {
        return length == other.length && std::memcmp(text, other.text, length) == 0;
    }
    template <size_t Other>
    void Assign(const BoundedText<Other>& other) {
        Clear();
        for (size_t i = 0; i < other.length; ++i)
            Append(other.text[i]);
    }
};

using TimeText = BoundedText<19>;
using SpeedText = BoundedText<19>;
using PositionText = BoundedText<1023>;

// Walks the fields of the sentence that starts at p, never past end, stopping at a NUL, a line
// feed or the lastComma-th comma, and hands every other byte to sink with its field number
// ("$GPGGA" is field 0).
template <typename Sink>
void WalkFields(const char* p, const char* end, int lastComma, Sink&& sink) {
    int field = 0;
    for (const char* q = p; q < end; ++q) {
        const char c = *q;
        if (c == '\0' || c == '\n')
            return;
        if (c == ',') {
            if (++field >= lastComma)
                return;
            continue;
        }
        sink(field, c);
    }
}

// Seconds of the day for an hhmmss(.ss) value; fractions count.
double SecondsOfDay(double t) {
    const int64_t n = static_cast<int64_t>(std::trunc(t));
    const int64_t hours = n / 10000;
    const int64_t minutes = (n % 10000) / 100;
    return (t - static_cast<double>(hours * 10000) - static_cast<double>(minutes * 100)) +
           static_cast<double>(hours * 3600) + static_cast<double>(minutes * 60);
}

}  // namespace

void CMemMapFile::TakeMapping(int fd, void* mapping, const void* view, uint32_t size,
                              const std::string& path, uint64_t device, uint64_t inode) {
    const bool resume = IsSameFile(path) && m_offset < size;
    m_hFile = fd;
    m_hMapping = mapping;
    m_pView = static_cast<const char*>(view);
    m_size = size;
    if (resume) {
        m_pCurrent = m_pView + m_offset;
    } else {
        m_pCurrent = m_pView;
        m_offset = 0;
    }
    m_fileName = path;
    m_releasedBytes = 0;
    m_fileDevice = device;
    m_fileInode = inode;
}

void CMemMapFile::ClearMapping() {
    m_hMapping = nullptr;
    m_pView = nullptr;
    m_hFile = -1;
    m_size = 0;
    m_pCurrent = nullptr;
    m_lastStationary = 0;
    m_releasedBytes = 0;
    m_dataRanges.clear();
}

CMemMapFile::~CMemMapFile() {
    Close();
    Forget();
}

void CMemMapFile::Forget() {
    m_fileName.clear();
    m_offset = 0;
    m_fileDevice = 0;
    m_fileInode = 0;
}

const char* CMemMapFile::FindDollar(const char* p, const char* end) const {
    const uint32_t offset = static_cast<uint32_t>(p - m_pView);
    // The first range that ends after p; ranges are sorted and do not overlap.
    auto range = std::upper_bound(
        m_dataRanges.begin(), m_dataRanges.end(), offset,
        [](uint32_t value, const std::pair<uint32_t, uint32_t>& r) { return value < r.second; });
    for (; range != m_dataRanges.end(); ++range) {
        const char* from = std::max(p, m_pView + range->first);
        const char* to = std::min(end, m_pView + range->second);
        if (from >= to)
            continue;
        const void* found = std::memchr(from, '$', static_cast<size_t>(to - from));
        if (found)
            return static_cast<const char*>(found);
    }
    return nullptr;
}

int CMemMapFile::ReadEpoch(char* block, int& interval, int& stationary, int& endOfFile) {
    if (!m_pView || !m_pCurrent)
        return 0;
    const char* const end = m_pView + m_size;
    if (m_pCurrent >= end)
        return 0;

    endOfFile = 0;
    TimeText sentenceTime, ggaTime, rmcTime;
    SpeedText rmcSpeed, speed;
    PositionText ggaPosition, position;
    bool found = false;
    const char* ggaStart = nullptr;
    const char* rmcStart = nullptr;
    const char* boundary = nullptr;
    int pendingInterval = 0;

    for (const char* p = m_pCurrent; p < end; ++p) {
        p = FindDollar(p, end);
        if (!p)
            break;
        // The type sits after "$" and the two-letter talker; a "$" too close to the end of the
        // view to hold one is passed over.
        if (end - p >= 6) {
            const bool isGga = p[3] == 'G' && p[4] == 'G' && p[5] == 'A';
            const bool isRmc = p[3] == 'R' && p[4] == 'M' && p[5] == 'C';
            if (isGga || isRmc) {
                sentenceTime.Clear();
                if (isGga) {
                    position.Clear();
                    WalkFields(p, end, GGA_LAST_COMMA, [&](int field, char c) {
                        if (field == 1)
                            sentenceTime.Append(c);
                        else if (field >= 2 && field <= 5)
                            position.Append(c);
                    });
                } else {
                    speed.Clear();
                    WalkFields(p, end, RMC_LAST_COMMA, [&](int field, char c) {
                        if (field == 1)
                            sentenceTime.Append(c);
                        else if (field == 7)
                            speed.Append(c);
                    });
                }
                if (found) {
                    pendingInterval = TimeDifferenceMs(ggaTime.text, sentenceTime.text);
                    boundary = p;
                    break;
                }
                if (isGga) {
                    ggaTime.Assign(sentenceTime);
                    ggaPosition.Assign(position);
                    ggaStart = p;
                } else {
                    rmcTime.Assign(sentenceTime);
                    rmcSpeed.Assign(speed);
                    rmcStart = p;
                }
            }
        }
        if (!found && !ggaTime.Empty() && ggaTime.Equals(rmcTime))
            found = true;
    }

    if (!found) {
        m_lastStationary = 0;
        return 0;
    }

    // Standstill: the RMC says speed 0, or (without a speed) the position did not change.
    double standstill = -1.0;
    if (!rmcSpeed.Empty())
        standstill = std::strtod(rmcSpeed.text, nullptr);
    else if (!ggaPosition.Empty() && m_lastPosition == ggaPosition.text)
        standstill = 0.0;
    m_lastPosition = ggaPosition.text;

    if (boundary && standstill == 0.0 && m_lastStationary == 1) {
        m_pCurrent = boundary;
        m_offset = static_cast<uint32_t>(m_pCurrent - m_pView);
        ReleasePassedPages();
        return -1;
    }

    const char* const start = ggaStart < rmcStart ? ggaStart : rmcStart;
    const char* const stop = boundary ? boundary : end;
    size_t length = static_cast<size_t>(stop - start);
    if (length > static_cast<size_t>(BLOCK_BYTES - 1))
        length = static_cast<size_t>(BLOCK_BYTES - 1);
    std::memcpy(block, start, length);
    block[length] = '\0';
    if (boundary) {
        // A time that runs backwards (a text that is not hhmmss) is treated as unknown, so the
        // replay falls back to its idle period instead of racing or stalling.
        interval = pendingInterval > 0 ? pendingInterval : 0;
        m_pCurrent = boundary;
    } else {
        interval = 0;
        endOfFile = 1;
        m_pCurrent = end;
    }
    m_offset = static_cast<uint32_t>(m_pCurrent - m_pView);
    ReleasePassedPages();

    stationary = m_lastStationary = standstill == 0.0 ? 1 : 0;
    return 1;
}

int CMemMapFile::TimeDifferenceMs(const char* a, const char* b) {
    // strtod, not atof: the Windows C library's atof reads "inf" and "nan" as 0 (a log time of
    // "inf" would then be midnight); strtod reads them as Linux does on both systems.
    const double ta = a ? std::strtod(a, nullptr) : 0.0;
    double tb = b ? std::strtod(b, nullptr) : 0.0;
    if (!std::isfinite(ta) || !std::isfinite(tb) || std::fabs(ta) > LARGEST_TIME_VALUE ||
        std::fabs(tb) > LARGEST_TIME_VALUE)
        return 0;
    if (ta > tb)
        tb += MIDNIGHT_WRAP_HHMMSS;
    const double ms = std::trunc((SecondsOfDay(tb) - SecondsOfDay(ta)) * 1000.0);
    if (ms >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (ms <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(ms);
}
