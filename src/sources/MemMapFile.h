#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// An NMEA log mapped read-only as a whole and cut into epochs in place: a GGA and an RMC with the
// same time text plus every sentence that follows them up to the next GGA or RMC.
//
// On POSIX the file is opened read-only and locked with flock(LOCK_EX | LOCK_NB), which keeps a
// second replay (of this or another instance) off the same file; the lock is advisory, so a
// program that does not take it can still open the file. Only regular files of 1 byte to
// 4 GiB - 1 are taken: the size is kept in 32 bits, and a larger log is refused rather than
// replayed in part.
class CMemMapFile {
  public:
    CMemMapFile() = default;
    virtual ~CMemMapFile();
    CMemMapFile(const CMemMapFile&) = delete;
    CMemMapFile& operator=(const CMemMapFile&) = delete;

    /// Maps the file; resumes at the remembered offset when it is the file last opened: the same
    /// path in any letter case, naming the same file on disk. FALSE (0) when it cannot be opened
    /// or mapped (an empty file, a folder, a device, a file locked by another replay).
    int Open(const std::string& path);
    /// 1: an epoch was copied into block (BLOCK_BYTES, zeroed by the caller) with interval (ms
    /// to the next epoch, 0 when unknown), stationary and endOfFile set; -1: a repeated
    /// standstill was skipped, call again; 0: no further epoch (or nothing mapped).
    int ReadEpoch(char* block, int& interval, int& stationary, int& endOfFile);
    /// Unmaps and closes; keeps the name and the offset so that the same file resumes.
    void Close();
    /// Drops the remembered name and offset: the next Open starts at the beginning.
    void Forget();
    bool IsOpen() const { return m_hFile >= 0; }
    /// True when path would resume the file last opened: the name matches in any letter case
    /// and it names the same file on disk (on a case-sensitive file system two names that
    /// differ only in case are two files, and one must not resume at the other's offset).
    bool IsSameFile(const std::string& path) const;
    /// Milliseconds from hhmmss(.ss) text a to b; b before a means the next day. Texts that
    /// are not such times can give any value, negative ones included, but never overflow.
    static int TimeDifferenceMs(const char* a, const char* b);

    static constexpr int BLOCK_BYTES = 4096;  // epoch text plus its terminating NUL

    int m_hFile = -1;                  // file descriptor; -1 when closed
    void* m_hMapping = nullptr;        // the mapping (mmap's result); null when closed
    const char* m_pView = nullptr;     // first byte of the mapping; null when closed
    uint32_t m_size = 0;               // bytes in the file and the view
    std::string m_fileName;            // path last opened; empty when nothing is remembered
    const char* m_pCurrent = nullptr;  // where the next scan starts
    int m_lastStationary = 0;          // 1 when the last epoch delivered was a standstill
    uint32_t m_offset = 0;             // m_pCurrent - m_pView; survives Close for a resume
    std::string m_lastPosition;        // GGA position text of the previous epoch read
    // Identity of the file last opened (device and inode); kept and dropped with m_fileName.
    uint64_t m_fileDevice = 0;
    uint64_t m_fileInode = 0;
    // Byte ranges [first, second) of the view that hold data; the rest are holes of a sparse
    // file, which read as zeros and so never hold a "$": the scan passes over them without
    // touching their pages.
    std::vector<std::pair<uint32_t, uint32_t>> m_dataRanges;

    // The view's first bytes whose pages were given back (see ReleasePassedPages).
    uint32_t m_releasedBytes = 0;

  private:
    // The passed part of the view is given back in steps of this many bytes (a multiple of pages
    // and of the system's mapping granularity).
    static constexpr uint32_t RELEASE_STEP_BYTES = 4u << 20;

    /// Gives the pages of the view that the scan has passed back to the system, a few MiB at a
    /// time: a scan never looks behind m_pCurrent, and a long log would otherwise stay resident
    /// as a whole until Close.
    void ReleasePassedPages();
    /// The first "$" in [p, end), looking only into data ranges; null when there is none.
    const char* FindDollar(const char* p, const char* end) const;
    /// Takes a file the system's half has just opened, locked and mapped as the open file:
    /// its descriptor, mapping, view of `size` bytes and identity on disk. The scan resumes at
    /// the remembered offset when `path` names the file last opened, else starts at the front.
    void TakeMapping(int fd, void* mapping, const void* view, uint32_t size,
                     const std::string& path, uint64_t device, uint64_t inode);
    /// Forgets the mapping the system's half has just released; the name and the offset stay.
    void ClearMapping();
};
