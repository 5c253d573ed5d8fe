#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "platform/WideText.h"
#include "sources/MemMapFile.h"

// m_hFile is a C run-time descriptor over the system's file handle (as on POSIX, -1 when
// closed); m_hMapping is the file-mapping object.

namespace {

// A replay marks its file with a lock on one byte far beyond the end of any log it takes (those
// end below 4 GiB). The lock keeps a second replay off the file while readers of the file's
// bytes are not disturbed, as the advisory lock does on POSIX.
constexpr DWORD kReplayLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kReplayLockBytes = 1;

// Volume and file index: what names one file on disk whatever the path.
bool FileIdentity(HANDLE file, uint64_t& volume, uint64_t& index) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        return false;
    volume = info.dwVolumeSerialNumber;
    index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// Ranges asked for at once; a file with more comes in further rounds.
constexpr size_t kRangesPerQuery = 64;

// Where the data lies: the parts of a sparse file that hold nothing read as zeros and need not be
// scanned (nor read from the disk). A file that is not sparse is one range; a file system that
// cannot tell counts as data throughout.
std::vector<std::pair<uint32_t, uint32_t>> DataRanges(HANDLE file, uint32_t size) {
    const std::vector<std::pair<uint32_t, uint32_t>> whole{{0u, size}};
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    std::vector<FILE_ALLOCATED_RANGE_BUFFER> found(kRangesPerQuery);
    FILE_ALLOCATED_RANGE_BUFFER query{};
    query.Length.QuadPart = size;
    for (;;) {
        DWORD bytes = 0;
        const BOOL done =
            DeviceIoControl(file, FSCTL_QUERY_ALLOCATED_RANGES, &query, sizeof query, found.data(),
                            static_cast<DWORD>(found.size() * sizeof found[0]), &bytes, nullptr);
        const bool more = !done && GetLastError() == ERROR_MORE_DATA;
        if (!done && !more)
            return whole;
        const size_t count = bytes / sizeof found[0];
        for (size_t i = 0; i < count; ++i) {
            const LONGLONG first = found[i].FileOffset.QuadPart;
            const LONGLONG end = std::min<LONGLONG>(first + found[i].Length.QuadPart, size);
            if (first >= 0 && end > first)
                ranges.emplace_back(static_cast<uint32_t>(first), static_cast<uint32_t>(end));
        }
        if (!more)
            return ranges;
        if (count == 0)
            return whole;  // asked for more with nothing given: do not ask forever
        const LONGLONG next =
            found[count - 1].FileOffset.QuadPart + found[count - 1].Length.QuadPart;
        if (next >= size || next <= query.FileOffset.QuadPart)
            return ranges;
        query.FileOffset.QuadPart = next;
        query.Length.QuadPart = size - next;
    }
}

}  // namespace

bool CMemMapFile::IsSameFile(const std::string& path) const {
    if (m_fileName.empty())
        return false;
    const std::wstring given = Utf8ToWide(path);
    const std::wstring known = Utf8ToWide(m_fileName);
    if (CompareStringOrdinal(given.c_str(), static_cast<int>(given.size()), known.c_str(),
                             static_cast<int>(known.size()), TRUE) != CSTR_EQUAL)
        return false;
    HANDLE file = CreateFileW(WidePath(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    uint64_t volume = 0, index = 0;
    const bool known_identity = FileIdentity(file, volume, index);
    CloseHandle(file);
    return known_identity && volume == m_fileDevice && index == m_fileInode;
}

int CMemMapFile::Open(const std::string& path) {
    // A second Open without Close must not leak the first mapping.
    if (IsOpen())
        Close();
    if (path.empty())
        return 0;

    // Others may go on reading the log, but nobody writes to it while it is mapped.
    HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER fileSize{};
    uint64_t volume = 0, index = 0;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &fileSize) ||
        fileSize.QuadPart <= 0 ||
        static_cast<uint64_t>(fileSize.QuadPart) > std::numeric_limits<uint32_t>::max() ||
        !FileIdentity(file, volume, index)) {
        CloseHandle(file);
        return 0;
    }
    OVERLAPPED lockAt{};
    lockAt.OffsetHigh = kReplayLockOffsetHigh;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, kReplayLockBytes,
                    0, &lockAt)) {
        CloseHandle(file);
        return 0;
    }
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    const int fd =
        view ? _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY) : -1;
    if (fd < 0) {
        if (view)
            UnmapViewOfFile(view);
        if (mapping)
            CloseHandle(mapping);
        CloseHandle(file);  // also releases the lock
        return 0;
    }
    const uint32_t size = static_cast<uint32_t>(fileSize.QuadPart);
    m_dataRanges = DataRanges(file, size);

    TakeMapping(fd, mapping, view, size, path, volume, index);
    return 1;
}

void CMemMapFile::Close() {
    if (m_pView)
        UnmapViewOfFile(m_pView);
    if (m_hMapping)
        CloseHandle(m_hMapping);
    if (m_hFile >= 0)
        _close(m_hFile);  // also releases the lock
    ClearMapping();
}

void CMemMapFile::ReleasePassedPages() {
    if (!m_pView)
        return;
    const uint32_t passed = m_offset / RELEASE_STEP_BYTES * RELEASE_STEP_BYTES;
    if (passed <= m_releasedBytes)
        return;
    // The view starts on a page boundary and the step is a multiple of any page size in use.
    // Unlocking pages that were never locked takes them out of the process's working set; a
    // read-only view of the file reads them back from the file should anyone look again.
    VirtualUnlock(const_cast<char*>(m_pView) + m_releasedBytes, passed - m_releasedBytes);
    m_releasedBytes = passed;
}
