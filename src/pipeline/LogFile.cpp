#include "pipeline/LogFile.h"

#include <algorithm>
#include <set>

// The system's half, AppendLogBytes, is in LogFilePosix.cpp and LogFileWin32.cpp.

int CKeptLogLines::Keep(const std::string& path, std::string_view batch,
                        const std::vector<uint16_t>& lineBytes, size_t alreadyWritten) {
    if (alreadyWritten >= batch.size())
        return 0;
    if (m_batches.empty() || m_batches.back().path != path)
        m_batches.push_back(Batch{path, {}, {}, false});
    Batch& kept = m_batches.back();
    kept.bytes.append(batch.substr(std::min(alreadyWritten, batch.size())));
    // The lines of the batch without the bytes that went in already.
    size_t skip = alreadyWritten;
    for (const uint16_t length : lineBytes) {
        if (skip >= length) {
            skip -= length;
            continue;
        }
        if (skip > 0 && kept.lineBytes.empty())
            kept.cutHead = true;
        kept.lineBytes.push_back(static_cast<uint32_t>(length - skip));
        skip = 0;
        ++m_lines;
    }

    int givenUp = 0;
    for (size_t i = 0; m_lines > MAX_LINES && i < m_batches.size();) {
        Batch& oldest = m_batches[i];
        // The rest of a cut line stays: given up, the file would keep the cut line and the next
        // line written there would be glued to it.
        const size_t stays = oldest.cutHead ? 1 : 0;
        const size_t from = stays != 0 ? oldest.lineBytes.front() : 0;
        const size_t lines =
            std::min(oldest.lineBytes.size() - stays, static_cast<size_t>(m_lines - MAX_LINES));
        const auto first = oldest.lineBytes.begin() + static_cast<std::ptrdiff_t>(stays);
        const auto last = first + static_cast<std::ptrdiff_t>(lines);
        size_t dropBytes = 0;
        for (auto it = first; it != last; ++it)
            dropBytes += *it;
        oldest.lineBytes.erase(first, last);
        oldest.bytes.erase(from, dropBytes);
        m_lines -= static_cast<int>(lines);
        givenUp += static_cast<int>(lines);
        if (oldest.lineBytes.empty())
            m_batches.erase(m_batches.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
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
            batch.cutHead = true;
            break;
        }
        count -= first;
        batch.lineBytes.pop_front();
        batch.cutHead = false;
        --m_lines;
    }
}
