#include "pipeline/LogFile.h"

#include <algorithm>
#include <set>

// The system's half, AppendLogBytes, is in LogFilePosix.cpp and LogFileWin32.cpp.

int CKeptLogLines::Keep(const std::string& path, std::string_view batch,
                        const std::vector<uint16_t>& lineBytes, size_t alreadyWritten) {
    if (alreadyWritten >= batch.size())
        return 0;
    if (m_batches.empty() || m_batches.back().path != path)
        m_batches.push_back(Batch{path, {}, {}});
    Batch& kept = m_batches.back();
    kept.bytes.append(batch.substr(std::min(alreadyWritten, batch.size())));
    // The lines of the batch without the bytes that went in already.
    size_t skip = alreadyWritten;
    for (const uint16_t length : lineBytes) {
        if (skip >= length) {
            skip -= length;
            continue;
        }
        kept.lineBytes.push_back(static_cast<uint32_t>(length - skip));
        skip = 0;
        ++m_lines;
    }

    int givenUp = 0;
    while (m_lines > MAX_LINES && !m_batches.empty()) {
        Batch& oldest = m_batches.front();
        size_t dropBytes = 0;
        while (m_lines > MAX_LINES && !oldest.lineBytes.empty()) {
            dropBytes += oldest.lineBytes.front();
            oldest.lineBytes.pop_front();
            --m_lines;
            ++givenUp;
        }
        oldest.bytes.erase(0, dropBytes);
        if (oldest.lineBytes.empty())
            m_batches.pop_front();
    }
    return givenUp;
}

bool CKeptLogLines::WriteOut() {
    std::set<std::string> failed;
    for (Batch& batch : m_batches) {
        // A file that failed keeps the order of its lines: its later batches wait too.
        if (failed.count(batch.path))
            continue;
        const size_t written = AppendLogBytes(batch.path, batch.bytes);
        Consume(batch, written);
        if (!batch.bytes.empty())
            failed.insert(batch.path);
    }
    m_batches.erase(std::remove_if(m_batches.begin(), m_batches.end(),
                                   [](const Batch& batch) { return batch.bytes.empty(); }),
                    m_batches.end());
    // Batches of one file that now stand side by side become one.
    for (size_t i = 1; i < m_batches.size();) {
        Batch& before = m_batches[i - 1];
        if (before.path != m_batches[i].path) {
            ++i;
            continue;
        }
        before.bytes += m_batches[i].bytes;
        before.lineBytes.insert(before.lineBytes.end(), m_batches[i].lineBytes.begin(),
                                m_batches[i].lineBytes.end());
        m_batches.erase(m_batches.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return m_batches.empty();
}

bool CKeptLogLines::Holds(const std::string& path) const {
    return std::any_of(m_batches.begin(), m_batches.end(),
                       [&path](const Batch& batch) { return batch.path == path; });
}

void CKeptLogLines::Consume(Batch& batch, size_t count) {
    count = std::min(count, batch.bytes.size());
    batch.bytes.erase(0, count);
    while (count > 0 && !batch.lineBytes.empty()) {
        uint32_t& first = batch.lineBytes.front();
        if (count < first) {
            first -= static_cast<uint32_t>(count);
            break;
        }
        count -= first;
        batch.lineBytes.pop_front();
        --m_lines;
    }
}
