#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/WideText.h"
#include "trip/TempPointFile.h"
#include "trip/TempPointFileSystem.h"

// The reader keeps a C run-time descriptor over the system's handle, as it does on POSIX.

void CTempPointReader::Close() {
    if (m_fd >= 0)
        _close(m_fd);
    m_fd = -1;
}

bool CTempPointReader::Open(const std::string& path) {
    Close();
    m_failed = false;
    m_atEnd = false;
    m_begin = m_end = 0;
    if (path.empty())
        return false;
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open, as it must not.
    HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    m_fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (m_fd < 0) {
        CloseHandle(file);
        return false;
    }
    if (!m_buffer)
        m_buffer.reset(new char[READ_BUFFER_BYTES]);  // no need to clear what ReadFile fills
    return true;
}

bool CTempPointReader::Refill() {
    m_begin = m_end = 0;
    if (m_fd < 0 || m_atEnd || m_failed)
        return false;
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(_get_osfhandle(m_fd)), m_buffer.get(),
                  static_cast<DWORD>(READ_BUFFER_BYTES), &got, nullptr)) {
        m_failed = true;
        return false;
    }
    if (got == 0)
        m_atEnd = true;
    else
        m_end = got;
    return got > 0;
}
