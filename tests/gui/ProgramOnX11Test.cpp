#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <csignal>

#include "GuiSession.h"
#include "gui/WindowSearch.h"

// The program itself on a real (virtual) X11 display: its window is found by title the way the
// automatic connection looks for the page's window, and a stop request from the session closes it
// like the close box, saving the settings.

namespace {

/// An Xvfb server on a free display, for the length of a test.
class VirtualDisplay {
  public:
    VirtualDisplay() {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            // -noreset: by default the server resets when its last client disconnects and
            // refuses connections meanwhile, so the program could miss it right after the
            // test's own probe connection closed.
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
        while (::poll(&wait, 1, 15000) > 0) {
            char c = 0;
            if (::read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty())
            m_display = ":" + number;
    }
    ~VirtualDisplay() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& Name() const { return m_display; }

  private:
    pid_t m_pid = -1;
    std::string m_display;
};

/// Sets DISPLAY for this process while it lives.
class DisplayVariable {
  public:
    explicit DisplayVariable(const std::string& display) : m_old(qgetenv("DISPLAY")) {
        qputenv("DISPLAY", display.c_str());
    }
    ~DisplayVariable() {
        if (m_old.isNull())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", m_old);
    }

  private:
    QByteArray m_old;
};

TEST(ProgramOnX11Test, WindowIsFoundByTitleAndAStopRequestClosesItSavingTheSettings) {
    gui_test::App();
    if (QStandardPaths::findExecutable("Xvfb").isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";

    char pattern[] = "/tmp/trelvik-x11-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    std::string program = dir + "/trelvik";
    std::filesystem::copy_file(std::string(TRELVIK_BIN_DIR) + "/trelvik", program);

    QProcess trelvik;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display.Name()));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    trelvik.setProcessEnvironment(environment);

    {
        DisplayVariable onDisplay(display.Name());
#ifdef TRELVIK_HAVE_XCB
        ASSERT_TRUE(gui_test::WaitFor([] { return CanSearchOtherWindows(); }, 15000))
            << "Xvfb does not accept connections on " << display.Name();
        trelvik.start(QString::fromStdString(program), {});
        ASSERT_TRUE(trelvik.waitForStarted());
        bool found =
            gui_test::WaitFor(
                [&trelvik] {
                    return FindWindowByTitle("Trelvik") || trelvik.state() == QProcess::NotRunning;
                },
                20000) &&
            FindWindowByTitle("Trelvik");
        EXPECT_TRUE(found) << "program state " << trelvik.state() << ": "
                           << trelvik.readAllStandardError().toStdString();
        EXPECT_FALSE(FindWindowByTitle("Trelvik, but another title"));
#else
        // Built without xcb: other programs' windows are out of sight.
        trelvik.start(QString::fromStdString(program), {});
        ASSERT_TRUE(trelvik.waitForStarted());
        EXPECT_FALSE(CanSearchOtherWindows());
        gui_test::WaitFor([] { return false; }, 2000);  // let the program come up before the stop
#endif
    }

    trelvik.terminate();  // what the session sends at its end
    EXPECT_TRUE(trelvik.waitForFinished(20000));
    EXPECT_EQ(trelvik.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(std::filesystem::exists(dir + "/trelvik.ini"));
    if (trelvik.state() != QProcess::NotRunning) {
        trelvik.kill();
        trelvik.waitForFinished();
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
