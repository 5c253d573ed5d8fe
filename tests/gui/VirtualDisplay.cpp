#include "VirtualDisplay.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QtGlobal>
#include <csignal>

namespace gui_test {

namespace {

/// How long the server may take to say which display it took; only a broken server waits this.
constexpr int SERVER_START_LIMIT_MS = 15000;

}  // namespace

VirtualDisplay::VirtualDisplay() {
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        // -noreset: by default the server resets when its last client disconnects and refuses
        // connections meanwhile, so a program could miss it right after a probe connection (or
        // a window manager that ended) closed.
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset",
                 "-screen", "0", "1024x768x24", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (m_pid < 0) {
        ::close(fds[0]);
        return;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    while (::poll(&wait, 1, SERVER_START_LIMIT_MS) > 0) {
        char c = 0;
        if (::read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close(fds[0]);
    if (!number.empty())
        m_display = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

DisplayVariable::DisplayVariable(const std::string& display) : m_old(qgetenv("DISPLAY")) {
    qputenv("DISPLAY", display.c_str());
}

DisplayVariable::~DisplayVariable() {
    if (m_old.isNull())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", m_old);
}

}  // namespace gui_test
