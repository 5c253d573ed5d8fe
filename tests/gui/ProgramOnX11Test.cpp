#include <gtest/gtest.h>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include "GuiSession.h"
#include "VirtualDisplay.h"
#include "gui/WindowSearch.h"

// The program itself on a real (virtual) X11 display: its window is found by title the way the
// automatic connection looks for the page's window, and a stop request from the session closes it
// like the close box, saving the settings.

namespace {

using gui_test::DisplayVariable;
using gui_test::VirtualDisplay;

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
