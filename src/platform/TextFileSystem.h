#pragma once

#include <string>
#include <string_view>

// The system's half of TextFile.h (TextFilePosix.cpp, TextFileWin32.cpp): besides the functions
// declared there that touch files, these. TextFile.cpp makes the replacement's temp file, writes
// it and puts it in place through them; a descriptor here is the C run-time's on both systems.

/// Writes `bytes` unchanged to the file, creating it when missing: at its end when `append`,
/// else in place of what it held. False when the file cannot be opened or a write fails.
bool WriteWholeFile(const std::string& path, std::string_view bytes, bool append);

/// True for a character that ends a folder's name in a path.
bool IsPathSeparator(char c);

/// The file a replacement goes to and what it keeps of the old one.
struct ReplacedFile {
    std::string path;         // the file to replace, links resolved
    bool existed = false;     // a regular file was there
    unsigned mode = 0;        // what the new file keeps of it (permission bits, or attributes)
    bool setMode = false;     // the new file needs `mode` set before it takes the name
    unsigned createMode = 0;  // what a new file is made with (POSIX permission bits)
};
/// Looks at `given` (a link is followed, so the file it points to gets the new content).
ReplacedFile LookAtReplacedFile(const std::string& given);

/// A number that tells this process's temp files from another's.
unsigned long TempNameProcessId();

/// How making a temp file ended.
enum class TempFileOutcome {
    Created,    // `fd` is the new file, open for writing
    NameTaken,  // a file of that name is there: another name may do
    Refused,    // the folder takes no new file from this user
    Failed,     // anything else
};
TempFileOutcome CreateTempFile(const std::string& temp, unsigned createMode, int& fd);
/// Opens the existing file for writing over it; -1 when it cannot.
int OpenForWritingInPlace(const std::string& path);

/// Writes all of `bytes` at the descriptor's position. False when a write fails.
bool WriteToDescriptor(int fd, std::string_view bytes);
/// Writes `bytes` over the file from its start and cuts it to their length.
bool WriteOverFromStart(int fd, std::string_view bytes);
/// Closes the descriptor; false when the system reports that the data may not have been written.
bool CloseDescriptor(int fd);
/// Closes the finished temp file, first or afterwards giving it `mode` when `setMode` (see
/// ReplacedFile). False when closing failed.
bool CloseTempFile(int fd, const std::string& temp, bool setMode, unsigned mode);
/// Gives the finished temp file the name `path`; the old file goes. False when it could not,
/// and the old file stays as it was.
bool PutInPlace(const std::string& temp, const std::string& path, bool existed);
/// Removes a temp file that is not needed.
void RemoveTempFile(const std::string& temp);
