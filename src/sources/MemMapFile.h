#pragma once

#include <cstdint>
#include <string>

// An NMEA log mapped read-only as a whole and cut into epochs in place: a GGA and an RMC with the
// same time text plus every sentence that follows them up to the next GGA or RMC.
class CMemMapFile {
  public:
    CMemMapFile() = default;
    virtual ~CMemMapFile();
    CMemMapFile(const CMemMapFile&) = delete;
    CMemMapFile& operator=(const CMemMapFile&) = delete;

    /// Maps the file; resumes at the remembered offset when the path is the one last opened
    /// (in any letter case). FALSE (0) when it cannot be opened or mapped (an empty file too).
    int Open(const std::string& path);
    /// 1: an epoch was copied into block (4096 bytes, zeroed by the caller); -1: a repeated
    /// standstill was skipped, call again; 0: no further epoch.
    int ReadEpoch(char* block, int& interval, int& stationary, int& endOfFile);
    void Close();
    void Forget();
    bool IsOpen() const { return m_hFile >= 0; }
    /// Milliseconds from hhmmss(.ss) text a to b; b before a means the next day.
    static int TimeDifferenceMs(const char* a, const char* b);

    static constexpr int BLOCK_BYTES = 4096;

    int m_hFile = -1;  // file descriptor; -1 when closed
    const char* m_pView = nullptr;
    uint32_t m_size = 0;
    std::string m_fileName;
    const char* m_pCurrent = nullptr;
    int m_lastStationary = 0;
    uint32_t m_offset = 0;
    std::string m_lastPosition;
};
