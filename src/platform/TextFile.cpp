#include "platform/TextFile.h"

#include "platform/TextFileSystem.h"

#include <atomic>

std::string ToCrlf(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        size_t lineEnd = end;
        if (lineEnd > start && text[lineEnd - 1] == '\r')
            --lineEnd;
        lines.emplace_back(text.substr(start, lineEnd - start));
        start = next;
    }
    return lines;
}

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines) {
    lines.clear();
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    lines = SplitLines(bytes);
    return true;
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
    return WriteWholeFile(path, bytes, false);
}

bool WriteTextFile(const std::string& path, std::string_view text) {
    return WriteFileBytes(path, ToCrlf(text));
}

bool AppendFileBytes(const std::string& path, std::string_view bytes) {
    return WriteWholeFile(path, bytes, true);
}

bool AppendTextFile(const std::string& path, std::string_view text) {
    return AppendFileBytes(path, ToCrlf(text));
}

CReplacementFile::~CReplacementFile() {
    Abandon();
}

bool ReplaceFileBytes(const std::string& path, std::string_view bytes) {
    CReplacementFile file;
    return file.Open(path) && file.Write(bytes) && file.Commit();
}

bool ReplaceTextFile(const std::string& path, std::string_view text) {
    return ReplaceFileBytes(path, ToCrlf(text));
}

namespace {

constexpr int kTempNameAttempts = 100;

std::atomic<unsigned> g_tempCounter{0};

}  // namespace

bool CReplacementFile::Open(const std::string& given) {
    Abandon();
    m_failed = false;
    if (given.empty() || IsPathSeparator(given.back()))
        return false;
    const ReplacedFile target = LookAtReplacedFile(given);
    m_path = target.path;
    m_existed = target.existed;
    m_mode = target.mode;
    m_setMode = target.setMode;
    size_t slash = m_path.size();
    while (slash > 0 && !IsPathSeparator(m_path[slash - 1]))
        --slash;
    const std::string folder = m_path.substr(0, slash);
    const std::string name = m_path.substr(slash);
    // A hidden name of our own in the same folder, so the final step stays within one file
    // system.
    TempFileOutcome outcome = TempFileOutcome::Failed;
    for (int attempt = 0; attempt < kTempNameAttempts && m_fd < 0; ++attempt) {
        m_temp = folder + "." + name + ".tmp" + std::to_string(TempNameProcessId()) + "-" +
                 std::to_string(g_tempCounter.fetch_add(1));
        outcome = CreateTempFile(m_temp, target.createMode, m_fd);
        if (m_fd < 0 && outcome != TempFileOutcome::NameTaken)
            break;
    }
    if (m_fd >= 0)
        return true;
    m_temp.clear();
    // A folder that takes no new file (its owner keeps it read-only, or it is locked) may still
    // hold a file its user may write: then the file is written over in place at Commit, as the
    // settings file is.
    if (m_existed && outcome == TempFileOutcome::Refused) {
        m_fd = OpenForWritingInPlace(m_path);
        m_inPlace = m_fd >= 0;
    }
    return m_fd >= 0;
}

bool CReplacementFile::Write(std::string_view bytes) {
    if (m_fd < 0 || m_failed)
        return false;
    if (m_inPlace)
        m_content.append(bytes);  // the old content stays readable until Commit
    else if (!WriteToDescriptor(m_fd, bytes))
        m_failed = true;
    return !m_failed;
}

bool CReplacementFile::CommitInPlace() {
    // The new content is written over the old from the start and the file cut to its length
    // afterwards, so a reader finds the new content whole at the start of the file, never an
    // empty file.
    bool ok = !m_failed && WriteOverFromStart(m_fd, m_content);
    if (!CloseDescriptor(m_fd))
        ok = false;
    m_fd = -1;
    m_inPlace = false;
    m_content.clear();
    return ok;
}

bool CReplacementFile::Commit() {
    if (m_fd < 0)
        return false;
    if (m_inPlace)
        return CommitInPlace();
    bool ok = !m_failed;
    // The replaced file keeps what its owner gave it.
    if (!CloseTempFile(m_fd, m_temp, ok && m_setMode, m_mode))
        ok = false;
    m_fd = -1;
    if (ok)
        ok = PutInPlace(m_temp, m_path, m_existed);
    if (!ok)
        RemoveTempFile(m_temp);
    m_temp.clear();
    return ok;
}

void CReplacementFile::Abandon() {
    if (m_fd < 0)
        return;
    CloseDescriptor(m_fd);
    m_fd = -1;
    if (!m_inPlace)
        RemoveTempFile(m_temp);
    m_temp.clear();
    m_inPlace = false;
    m_content.clear();
}
