#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "sources/MemMapFile.h"

bool CMemMapFile::IsSameFile(const std::string& path) const {
    if (m_fileName.empty() || strcasecmp(path.c_str(), m_fileName.c_str()) != 0)
        return false;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return false;
    return static_cast<uint64_t>(st.st_dev) == m_fileDevice &&
           static_cast<uint64_t>(st.st_ino) == m_fileInode;
}

int CMemMapFile::Open(const std::string& path) {
    // A second Open without Close must not leak the first mapping.
    if (IsOpen())
        Close();

    // O_NONBLOCK so that a FIFO given as a log cannot hang the dialog in open(); it is refused
    // below like every file that is not a regular one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 0;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<uint64_t>(st.st_size) > std::numeric_limits<uint32_t>::max()) {
        ::close(fd);
        return 0;
    }
    // No sharing: another replay holding the file makes this open fail, and while we hold it
    // nobody who asks for the lock gets it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return 0;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    // Where the data lies: a sparse file's holes need not be scanned (nor faulted in).
    m_dataRanges.clear();
    for (off_t position = 0; position < st.st_size;) {
        const off_t data = lseek(fd, position, SEEK_DATA);
        if (data < 0) {
            // ENXIO: nothing but a hole up to the end. Anything else: the file system cannot
            // tell, so the rest counts as data.
            if (errno != ENXIO)
                m_dataRanges.emplace_back(static_cast<uint32_t>(position),
                                          static_cast<uint32_t>(st.st_size));
            break;
        }
        off_t hole = lseek(fd, data, SEEK_HOLE);
        if (hole < 0 || hole > st.st_size)
            hole = st.st_size;
        m_dataRanges.emplace_back(static_cast<uint32_t>(data), static_cast<uint32_t>(hole));
        position = hole;
    }
    void* mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapping == MAP_FAILED) {
        m_dataRanges.clear();
        ::close(fd);
        return 0;
    }
    // The scan runs front to back once; let the kernel read ahead and drop pages behind it.
    madvise(mapping, size, MADV_SEQUENTIAL);

    TakeMapping(fd, mapping, mapping, static_cast<uint32_t>(size), path,
                static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
    return 1;
}

void CMemMapFile::Close() {
    if (m_hMapping)
        munmap(m_hMapping, m_size);
    if (m_hFile >= 0)
        ::close(m_hFile);  // also releases the lock
    ClearMapping();
}

void CMemMapFile::ReleasePassedPages() {
    if (!m_pView)
        return;
    const uint32_t passed = m_offset / RELEASE_STEP_BYTES * RELEASE_STEP_BYTES;
    if (passed <= m_releasedBytes)
        return;
    // The view starts on a page boundary and the step is a multiple of any page size in use.
    madvise(const_cast<char*>(m_pView) + m_releasedBytes, passed - m_releasedBytes, MADV_DONTNEED);
    m_releasedBytes = passed;
}
