#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// The NMEA log: a binary file to which batches of received sentences are appended as they came,
// and the lines kept while their file cannot be written.

/// Appends `bytes` at the end of the file at `path`, creating it when missing (other readers and
/// writers are not locked out). Returns how many bytes went in: all of them, or fewer when the
/// file could not take the rest (a full disk, a drive pulled out mid-write); 0 when the file could
/// not be opened. What went in stays: the file is never cut back, since another program may be
/// appending to the same log.
size_t AppendLogBytes(const std::string& path, std::string_view bytes);

/// Log lines that could not be written yet, for one file or several (a run of another day or
/// another source may log elsewhere while an earlier file is still away), each with the file it
/// was meant for. Lines are written to their own file, in the order they came; the unwritten rest
/// of a batch that went in only in part is written first next time.
class CKeptLogLines {
  public:
    /// Lines kept at most: about 34 minutes of GGA and RMC at 1 Hz, at most about 1 MB; beyond it
    /// the oldest are given up, whole. The rest of a line whose head is in its file already (the
    /// disk filled in the middle of it) is never given up, so a file never keeps a cut line with
    /// the next line glued to it; it may stand above the bound by that one line per file.
    static constexpr int MAX_LINES = 4096;

    /// Keeps a batch for `path`: whole lines of `lineBytes` bytes each, of which the first
    /// `alreadyWritten` bytes are in the file already (only for a file that has no kept lines:
    /// otherwise nothing of the batch may have been written before them). Returns the number of
    /// lines given up, the oldest of any file first, to stay within MAX_LINES.
    int Keep(const std::string& path, std::string_view batch,
             const std::vector<uint16_t>& lineBytes, size_t alreadyWritten);
    /// Appends the kept lines to their files. What went in is no longer kept; a file that fails
    /// keeps its lines, and later lines for it wait behind them. True when nothing is kept now.
    bool WriteOut();

    /// True when lines for `path` are kept.
    bool Holds(const std::string& path) const;
    /// Lines kept (a line written in part counts as one).
    int Lines() const { return m_lines; }
    bool Empty() const { return m_lines == 0; }

  private:
    struct Batch {
        std::string path;
        std::string bytes;
        std::deque<uint32_t> lineBytes;  // bytes of each line still kept, oldest first
        bool cutHead = false;            // the first line's head is in the file already
    };
    /// Takes the first `count` bytes off the batch (written or given up), with their lines.
    void Consume(Batch& batch, size_t count);

    std::deque<Batch> m_batches;  // oldest first; neighbours never share a file
    int m_lines = 0;
};
