#pragma once

#include <string>

#ifndef _WIN32
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>

// Real conditions under which writing a file fails, made so that they hold for root as well (the
// tests run as root in CI, where permission bits alone bind nobody).

/// Files of this process cannot grow past `bytes` while the object lives: a write that would
/// pass the limit writes what fits and then fails (EFBIG), as on a full disk. The signal the
/// system sends then is ignored meanwhile, so the write reports the failure instead.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_ok = getrlimit(RLIMIT_FSIZE, &m_before) == 0;
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_before;
        limit.rlim_cur = bytes;
        m_ok = m_ok && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_before);
        signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Ok() const { return m_ok; }

  private:
    rlimit m_before{};
    sighandler_t m_oldHandler = SIG_DFL;
    bool m_ok = false;
};

/// While the object lives, the calling thread no longer overrides file permissions (root's
/// capabilities to pass by read, write and search bits and to act as every file's owner are
/// taken out of its effective set), so a folder without write permission binds it as it binds
/// a user. Nothing changes for a thread that has none of them. The capabilities stay permitted
/// and are taken up again afterwards.
class PermissionsBind {
  public:
    PermissionsBind() {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        m_ok = syscall(SYS_capget, &m_header, m_before) == 0;
        if (!m_ok)
            return;
        __user_cap_data_struct reduced[2] = {m_before[0], m_before[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[capability / 32].effective &= ~(UINT32_C(1) << (capability % 32));
        m_ok = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~PermissionsBind() {
        if (m_ok)
            syscall(SYS_capset, &m_header, m_before);
    }
    PermissionsBind(const PermissionsBind&) = delete;
    PermissionsBind& operator=(const PermissionsBind&) = delete;

    bool Ok() const { return m_ok; }

  private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_before[2]{};
    bool m_ok = false;
};

/// A folder that takes no new file, for the life of the object: its write permission is taken
/// away and binds this thread even when it runs as root.
class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(const std::string& folder) : m_folder(folder) {
        m_ok = m_bind.Ok() && chmod(folder.c_str(), 0500) == 0;
    }
    ~ReadOnlyFolder() { chmod(m_folder.c_str(), 0700); }
    bool Ok() const { return m_ok; }

  private:
    std::string m_folder;
    PermissionsBind m_bind;
    bool m_ok = false;
};

/// Makes the test go on only when the condition holds: on POSIX a condition that could not be
/// made is a failure.
#define REQUIRE_FILE_CONDITION(condition) ASSERT_TRUE((condition).Ok())

#else

#include "UnderWine.h"

// Windows: a folder takes no new file when its access list denies adding files to everyone, the
// owner included; Wine keeps access lists but does not enforce them, so there the condition does
// not hold and the case is skipped. A file-size limit has no Windows counterpart.

/// Windows has no limit on the size of a process's files: the condition never holds.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(unsigned long long /*bytes*/) {}
    bool Ok() const { return false; }
    bool Skippable() const { return true; }
    const char* Why() const { return "Windows has no limit on the size of a process's files"; }
};

/// A folder that takes no new file, for the life of the object: a deny entry for adding files and
/// folders heads its access list (support/ReadOnlyFolderWin32.cpp). It holds only when a probe
/// file really is refused.
class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(const std::string& folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool Ok() const { return m_ok; }
    bool Skippable() const { return RunningUnderWine(); }
    const char* Why() const {
        return RunningUnderWine() ? "Wine does not enforce a folder's access list"
                                  : "the folder still takes new files";
    }

  private:
    std::wstring m_folder;
    void* m_before = nullptr;     // the folder's security descriptor before
    void* m_beforeAcl = nullptr;  // its access list, inside m_before
    bool m_changed = false;
    bool m_ok = false;
};

/// Makes the test go on only when the condition holds. What Wine or Windows cannot give is
/// reported as skipped with the reason; a folder that Windows should have locked and did not is
/// a failure.
#define REQUIRE_FILE_CONDITION(condition)      \
    if (!(condition).Ok()) {                   \
        if ((condition).Skippable())           \
            GTEST_SKIP() << (condition).Why(); \
        FAIL() << (condition).Why();           \
    }

#endif
