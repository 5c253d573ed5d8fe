#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The track map's temp point file: one line per stored point, "lat,lon,name,text" with six
// decimals, in code page 932 with CRLF line ends. It holds the trip's history so that memory
// stays small on long trips; the page is rebuilt from it.

/// Empties the file (creating it when missing). False when it cannot be written.
bool EmptyTempPointFile(const std::string& path);

/// Appends one line per text (UTF-8, no line ends). All or nothing: when the append fails, the
/// file is cut back to its old length and false is returned.
bool AppendTempPointLines(const std::string& path, const std::vector<std::string>& lines);

/// True when the file exists, is no folder, and holds at least one byte.
bool IsNonEmptyFile(const std::string& path);

/// The first four fields of one line of the file, as its own code page 932 bytes. A line ends at
/// its line feed, and also at a NUL or a carriage return; fields are cut at commas; a field
/// longer than 1023 bytes is cut there, and a missing field is empty.
struct TempPointFields {
    std::string_view lat;
    std::string_view lon;
    std::string_view name;
    std::string_view text;
};

/// Reads the file line by line through a buffer of fixed size, so that a file of any length is
/// read in the same small memory (a line that is long or crosses the buffer's end is handled
/// too). The lines are the file's text lines: LF or CRLF ends, a last line without an end counts.
class CTempPointReader {
  public:
    CTempPointReader();
    ~CTempPointReader();
    CTempPointReader(const CTempPointReader&) = delete;
    CTempPointReader& operator=(const CTempPointReader&) = delete;

    /// Opens the file. False when it cannot be opened for reading or is a folder.
    bool Open(const std::string& path);
    /// The next line's fields, valid until the next call. False at the end of the file and when
    /// a read failed (Failed() tells which).
    bool Next(TempPointFields& fields);
    bool Failed() const { return m_failed; }
    /// Closes the file; the buffer stays for the next Open.
    void Close();

  private:
    bool Refill();
    void SplitLine(const char* begin, const char* end, TempPointFields& fields) const;
    void CollectPiece(const char* begin, const char* end);

    int m_fd = -1;
    bool m_failed = false;
    bool m_atEnd = false;
    std::unique_ptr<char[]> m_buffer;
    size_t m_begin = 0;  // first byte not yet taken
    size_t m_end = 0;    // end of the bytes read
    // The fields of a line that crosses the buffer's end, collected piece by piece.
    std::string m_collected[4];
    size_t m_collectField = 0;  // field being collected; 4 once the rest of the line is ignored
};

/// The bytes the page shows for a text field of the file: the field as it is when every
/// character of it is a code page 932 character that survives the program's conversion to UTF-8
/// and back unchanged (as nearly all do), else the result of that conversion (unknown bytes and
/// characters with two codes come out as that conversion gives them). `scratch` holds the result
/// when it differs.
std::string_view PageTextOfField(std::string_view field, std::string& scratch);

/// The "%f" text of the number atof reads from the field. A field that already is such a text
/// (an optional minus, at most nine integer digits without leading zeros, a point and six
/// decimals, as the program writes them) is returned as it is; else the number is printed into
/// `scratch`.
std::string_view PageDegreesOfField(std::string_view field, std::string& scratch);
