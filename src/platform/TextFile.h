#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text files as the program writes them on every platform: CRLF line ends, bytes as given (the
// caller converts to code page 932 first where a file needs it, see Cp932.h). Readers accept CRLF
// and LF. All operations report failure by their result; none throws.

/// `text` with each "\n" turned into "\r\n" (as a text-mode write does: "\r\n" given in the text
/// becomes "\r\r\n", so pass plain "\n" line ends).
std::string ToCrlf(std::string_view text);

/// Splits text into lines at "\n", dropping one "\r" at the end of each line; a last line without
/// a line end counts, an empty text has no lines and a final line end opens no further line.
std::vector<std::string> SplitLines(std::string_view text);

/// Reads the whole file as bytes. False (and `bytes` empty) when it cannot be read.
bool ReadFileBytes(const std::string& path, std::string& bytes);
/// Reads the file's lines (see SplitLines). False (and no lines) when it cannot be read.
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines);

/// Creates or truncates the file and writes `bytes` unchanged.
bool WriteFileBytes(const std::string& path, std::string_view bytes);
/// Creates or truncates the file and writes `text` with CRLF line ends.
bool WriteTextFile(const std::string& path, std::string_view text);
/// Appends `bytes` unchanged at the end of the file, creating it when missing.
bool AppendFileBytes(const std::string& path, std::string_view bytes);
/// Appends `text` with CRLF line ends at the end of the file, creating it when missing.
bool AppendTextFile(const std::string& path, std::string_view text);

/// A file written in steps that takes the place of another only once it is whole, so that a
/// reader that polls the file sees either the old or the new content, never a part. The new
/// content goes into a temp file in the same folder, which then takes the file's name. A file
/// that existed keeps its permissions, and a symbolic link is followed (the file it points to is
/// replaced). Whatever fails, the old file stays as it was and no temp file is left.
/// A folder that takes no new file but holds the file writable (a folder its user may not write
/// to, a locked folder) gets the new content written over the file in place at Commit instead:
/// a reader then finds the new content at the start of the file, but may for a moment see the
/// end of the old one behind it, and a write that fails part-way leaves the file mixed.
class CReplacementFile {
  public:
    CReplacementFile() = default;
    /// Abandons content that was not committed.
    ~CReplacementFile();
    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;

    /// Starts new content for `path` (an earlier unfinished one is abandoned). False when no temp
    /// file can be made beside it and the file cannot be written in place either.
    bool Open(const std::string& path);
    /// Appends `bytes` to the new content. False once anything failed since Open.
    bool Write(std::string_view bytes);
    /// Puts the new content in the file's place. False when it was not opened, a write failed or
    /// the file could not be replaced.
    bool Commit();
    /// Drops the new content.
    void Abandon();

  private:
    bool CommitInPlace();

    int m_fd = -1;  // the temp file, or the file itself when written in place
    bool m_failed = false;
    bool m_existed = false;  // the file was there (a regular file) at Open
    unsigned m_mode = 0;     // its permission bits then (on Windows: the attributes it keeps)
    bool m_setMode = false;  // the new file needs them set: the umask narrowed them
    std::string m_path;      // the file to replace, links resolved
    std::string m_temp;      // the temp file beside it
    bool m_inPlace = false;  // no temp file could be made: the file is written over at Commit
    std::string m_content;   // the new content while written in place
};

/// Replaces the file by one holding `bytes` unchanged, as CReplacementFile does.
bool ReplaceFileBytes(const std::string& path, std::string_view bytes);
/// ReplaceFileBytes with `text` in CRLF line ends.
bool ReplaceTextFile(const std::string& path, std::string_view text);
