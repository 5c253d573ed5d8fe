#include <gtest/gtest.h>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <filesystem>
#include <fstream>
#include <memory>

#include "GuiSession.h"
#include "VirtualDisplay.h"
#include "X11Windows.h"

// The floating window under real window managers on a virtual X11 display. Some window managers
// iconify a tool window together with the application's main window; the floating window is
// meant to show exactly while the main window is minimised, so it must escape that.

namespace {

using gui_test::VirtualDisplay;
using gui_test::WaitFor;
using gui_test::WmState;
using gui_test::X11Windows;

/// Generous limits for a loaded machine; they only stop a broken run from hanging.
constexpr int START_LIMIT_MS = 60000;
constexpr int CHANGE_LIMIT_MS = 20000;
/// How long the floating window is watched after it showed, for a late iconify by the window
/// manager. A loaded machine can only make this check miss a fault, never invent one.
constexpr int STAYS_VISIBLE_MS = 1500;

struct WindowManager {
    const char* program;
    std::vector<const char*> arguments;
    /// It keeps its settings behind a session bus, so it gets a bus of its own.
    bool needsSessionBus = false;
};

void PrintTo(const WindowManager& manager, std::ostream* out) {
    *out << manager.program;
}

class FloatingWindowOnX11Test : public ::testing::TestWithParam<WindowManager> {};

/// A process started on the display, ended (and reaped) with the test.
class Started {
  public:
    Started(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& environment) {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, arguments);
    }
    ~Started() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    QProcess& Process() { return m_process; }

  private:
    QProcess m_process;
};

/// The program's managed windows and their states, for a failure's message.
std::string Describe(const X11Windows& x, pid_t pid) {
    std::string text = "windows of the program:";
    for (uint32_t window : x.ClientsOf(pid)) {
        text += " " + std::to_string(window) + " (WM_STATE " +
                std::to_string(static_cast<int>(x.StateOf(window))) +
                (x.IsViewable(window) ? ", viewable" : ", not viewable") +
                (x.HasNetState(window, "_NET_WM_STATE_HIDDEN") ? ", hidden)" : ")");
    }
    return text + "; " + x.Dump() + "; program " + std::to_string(pid);
}

TEST_P(FloatingWindowOnX11Test, MinimisingTheMainWindowLeavesTheFloatingWindowShown) {
#ifndef TRELVIK_HAVE_XCB
    GTEST_SKIP() << "built without xcb";
#else
    gui_test::App();
    const WindowManager& manager = GetParam();
    if (QStandardPaths::findExecutable("Xvfb").isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    if (QStandardPaths::findExecutable(manager.program).isEmpty())
        GTEST_SKIP() << manager.program << " is not installed";
    if (manager.needsSessionBus && QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";

    char pattern[] = "/tmp/trelvik-wm-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    std::filesystem::copy_file(std::string(TRELVIK_BIN_DIR) + "/trelvik", dir + "/trelvik");
    std::ofstream(dir + "/trelvik.ini", std::ios::binary) << "[SPECIAL]\r\nFLOATINGINFO=1\r\n";

    // The window manager and the program see only the virtual display and a home of their own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display.Name()));
    environment.insert("HOME", QString::fromStdString(dir));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(dir + "/config"));
    environment.insert("XDG_CACHE_HOME", QString::fromStdString(dir + "/cache"));
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "xcb");

    {
        X11Windows x(display.Name());
        ASSERT_TRUE(x.Ok()) << "no connection to " << display.Name();
        QProcessEnvironment wmEnvironment = environment;
        std::unique_ptr<Started> bus;
        if (manager.needsSessionBus) {
            bus = std::make_unique<Started>(
                "dbus-daemon", QStringList{"--session", "--nofork", "--print-address=1"},
                environment);
            ASSERT_TRUE(bus->Process().waitForStarted()) << "dbus-daemon did not start";
            ASSERT_TRUE(WaitFor([&bus] { return bus->Process().canReadLine(); }, START_LIMIT_MS));
            wmEnvironment.insert("DBUS_SESSION_BUS_ADDRESS",
                                 QString::fromUtf8(bus->Process().readLine()).trimmed());
        }
        QStringList arguments;
        for (const char* argument : manager.arguments)
            arguments << argument;
        Started wm(manager.program, arguments, wmEnvironment);
        ASSERT_TRUE(wm.Process().waitForStarted());
        // The program starts once the manager takes new windows in, as on a desktop.
        ASSERT_TRUE(
            WaitFor([&x] { return x.HasWindowManager() && x.ManagesNewWindows(); }, START_LIMIT_MS))
            << manager.program
            << " did not take the display: " << wm.Process().readAll().toStdString();
        x.EndProbe();

        Started trelvik(QString::fromStdString(dir + "/trelvik"), {}, environment);
        ASSERT_TRUE(trelvik.Process().waitForStarted());
        pid_t pid = static_cast<pid_t>(trelvik.Process().processId());

        uint32_t main = 0;
        ASSERT_TRUE(WaitFor(
            [&] {
                std::vector<uint32_t> clients = x.ClientsOf(pid);
                if (clients.size() != 1 || !x.IsViewable(clients[0]))
                    return false;
                main = clients[0];
                return true;
            },
            START_LIMIT_MS))
            << "the main window did not show: " << Describe(x, pid) << ", program "
            << (trelvik.Process().state() == QProcess::Running ? "running" : "ended") << ": "
            << trelvik.Process().readAll().toStdString();

        // The user minimises the main window from the task bar.
        x.Iconify(main);
        uint32_t floating = 0;
        auto floatingShown = [&] {
            for (uint32_t window : x.ClientsOf(pid)) {
                if (window != main && x.StateOf(window) == WmState::Normal &&
                    x.IsViewable(window) && !x.HasNetState(window, "_NET_WM_STATE_HIDDEN")) {
                    floating = window;
                    return true;
                }
            }
            return false;
        };
        bool shown = WaitFor([&] { return x.StateOf(main) == WmState::Iconic && floatingShown(); },
                             CHANGE_LIMIT_MS);
        ASSERT_TRUE(shown) << Describe(x, pid);
        EXPECT_TRUE(x.HasNetState(floating, "_NET_WM_STATE_ABOVE"));
        EXPECT_FALSE(WaitFor([&] { return !floatingShown(); }, STAYS_VISIBLE_MS))
            << "the window manager hid the floating window after it showed";

        // Restoring the main window from the task bar hides the floating window again.
        x.Activate(main);
        EXPECT_TRUE(WaitFor(
            [&] {
                return x.StateOf(main) == WmState::Normal && x.IsViewable(main) &&
                       !x.IsViewable(floating);
            },
            CHANGE_LIMIT_MS));

        trelvik.Process().terminate();
        EXPECT_TRUE(trelvik.Process().waitForFinished(CHANGE_LIMIT_MS));
    }
    // A helper of the window manager may still be writing its settings there as it ends.
    WaitFor([&dir] {
        std::error_code failed;
        std::filesystem::remove_all(dir, failed);
        return !failed;
    });
#endif
}

INSTANTIATE_TEST_SUITE_P(
    WindowManagers, FloatingWindowOnX11Test,
    ::testing::Values(WindowManager{"openbox", {"--sm-disable"}},
                      WindowManager{"xfwm4", {"--compositor=off", "--sm-client-disable"}, true}),
    [](const ::testing::TestParamInfo<WindowManager>& param) {
        return std::string(param.param.program);
    });

}  // namespace
