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

/// Replaces the file by one holding `bytes` unchanged, so that a reader that polls it sees either
/// the old or the new content, never a part: writes a temp file in the same folder, then renames
/// it over the file. A file that existed keeps its permissions, and a symbolic link is followed
/// (the file it points to is replaced). On failure the old file stays as it was and no temp file
/// is left.
bool ReplaceFileBytes(const std::string& path, std::string_view bytes);
/// ReplaceFileBytes with `text` in CRLF line ends.
bool ReplaceTextFile(const std::string& path, std::string_view text);
