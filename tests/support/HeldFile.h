#pragma once

#include <string>

// A file that another program holds open so that nobody else may open it, while the object
// lives: an exclusive flock on Linux (how another replay holds its log), an open handle that
// shares nothing on Windows (HeldFilePosix.cpp, HeldFileWin32.cpp).
class HeldFile {
  public:
    explicit HeldFile(const std::string& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool Ok() const { return m_ok; }

  private:
    bool m_ok = false;
    long long m_handle = -1;  // a descriptor or a Windows handle
};
