#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <string>

// A virtual X server for the tests that need a real X11 display: the program itself, a real
// window manager. The server keeps running, and keeps taking connections, until the object ends.

namespace gui_test {

/// An Xvfb server on a free display, for the length of a test.
class VirtualDisplay {
  public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    /// ":N", or empty when the server did not start.
    const std::string& Name() const { return m_display; }

  private:
    pid_t m_pid = -1;
    std::string m_display;
};

/// Sets DISPLAY for this process while it lives.
class DisplayVariable {
  public:
    explicit DisplayVariable(const std::string& display);
    ~DisplayVariable();
    DisplayVariable(const DisplayVariable&) = delete;
    DisplayVariable& operator=(const DisplayVariable&) = delete;

  private:
    QByteArray m_old;
};

}  // namespace gui_test
