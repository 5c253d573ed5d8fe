#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ProfileFileEncoding.h"

// Reader and writer of profile (INI) files with the rules of the Windows profile functions, so
// that files written here stay readable there and the other way round:
// - "[name]" opens a section; "key=value" holds a value; section and key names match without
//   regard to case (ASCII letters);
// - a value is the text after the first "=" to the end of the line without leading and trailing
//   blanks; a value in a pair of single or double quotes is read without them;
// - a missing file, section or key gives the default;
// - at most PROFILE_VALUE_MAX_BYTES units of a value are returned, never half a character: bytes
//   of a code page 932 file, UTF-16 code units of a Unicode file (UTF-8 ones too), as the ANSI and
//   the wide profile functions read a value into a buffer of 256 characters;
// - writing a key replaces the value of its line, or adds "key=value" at the end of its section,
//   adding "[section]" at the end of the file when it is missing; every other line stays byte
//   for byte.
// Files are code page 932 with CRLF line ends (LF is accepted), or Unicode (see
// DetectProfileEncoding): UTF-16LE with a byte order mark, UTF-8 with or without one. A file is
// written back in the encoding it came in, except that a code page 932 file that is given a name
// or value code page 932 cannot hold becomes UTF-16LE with a mark as a whole, the Unicode form the
// Windows profile functions read and write; so every value reads back as it was set, and a file
// is never a mix of encodings. The interface takes and returns UTF-8.

/// A value is read into a buffer of 256 characters: at most 255 of them are used (bytes of a
/// code page 932 file, UTF-16 code units of a Unicode one).
constexpr size_t PROFILE_VALUE_MAX_BYTES = 255;

class CProfileFile {
  public:
    /// Reads the file at `path` and remembers the path for Save. A missing or unreadable file
    /// gives an empty profile; the result tells whether the file was read.
    bool Load(const std::string& path);

    /// The value of `key` in `section`, or `defaultValue` when either is missing.
    std::string Get(std::string_view section, std::string_view key,
                    std::string_view defaultValue) const;
    /// Whether `section` holds `key`.
    bool Has(std::string_view section, std::string_view key) const;

    /// Sets `key` in `section` to `value` in memory. A line break in the value would split the
    /// line and is stored as a blank. A name or value that code page 932 cannot hold turns a
    /// code page 932 file into UTF-16LE. False (and nothing changed) for a section name that is
    /// empty or holds "]" or a line break, or a key name that is empty or holds "=" or a line
    /// break, or starts with "[" or ";".
    bool Set(std::string_view section, std::string_view key, std::string_view value);

    /// Writes the profile back to the loaded path when anything was set since Load; first
    /// through a temp file and a rename, so that a failure midway leaves the old file whole.
    bool Save();

    /// The file's bytes as Save would write them.
    std::string Bytes() const;
    /// Whether Set changed anything since Load.
    bool IsModified() const { return m_modified; }
    /// The encoding Save writes.
    ProfileEncoding Encoding() const { return m_encoding; }

  private:
    struct Line {
        std::string text;  // the line's bytes without its line end
        std::string end;   // "\r\n", "\n" or "" (last line without a line end)
    };

    // Index of the first line of the section's header, or -1.
    int FindSection(std::string_view section) const;
    // Index of the key's line within the section that starts at `header`, or -1; `sectionEnd`
    // receives the index after the section's last line that is not blank.
    int FindKey(int header, std::string_view key, int& sectionEnd) const;
    bool IsCp932() const { return m_encoding == ProfileEncoding::Cp932; }
    // Turns the lines of a code page 932 file into UTF-8 and the file into UTF-16LE.
    void SwitchToUnicode();
    std::string ToFile(std::string_view utf8) const;
    std::string FromFile(std::string_view bytes) const;

    std::string m_path;
    std::vector<Line> m_lines;  // code page 932 bytes, or UTF-8 for the Unicode encodings
    ProfileEncoding m_encoding = ProfileEncoding::Cp932;
    bool m_modified = false;
};

/// One value from the file at `path` (see CProfileFile::Get).
std::string GetProfileString(const std::string& path, std::string_view section,
                             std::string_view key, std::string_view defaultValue);

/// Writes one value into the file at `path`, creating the file when missing (see
/// CProfileFile::Set and Save).
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);
