#include "gui/TrelvikApp.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>
#include <clocale>
#include <csignal>

#include "app/TrelvikDlg.h"
#include "gui/DialogFont.h"
#include "gui/MainWindow.h"
#include "gui/PowerWatcher.h"
#include "gui/QtHost.h"

namespace {

// A stop request (Ctrl+C in the terminal, or the session's end) closes the window the same way
// the close box does, so the log is flushed and the settings saved. The signal handler only
// writes a byte; the window is closed on the GUI thread.
int g_signalSockets[2] = {-1, -1};

void OnStopSignal(int) {
    char byte = 1;
    ssize_t ignored = ::write(g_signalSockets[0], &byte, 1);
    (void)ignored;
}

void WatchStopSignals(QWidget& window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalSockets) != 0)
        return;
    for (int socket : g_signalSockets)
        ::fcntl(socket, F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(g_signalSockets[1], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window]() {
        char byte = 0;
        while (::read(g_signalSockets[1], &byte, 1) == 1) {
        }
        window.close();
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

}  // namespace

int CTrelvikApp::Run(int argc, char** argv) {
    QApplication application(argc, argv);
    // Qt adopts the user's locale for the C library too; the program's files and sentences use a
    // decimal point whatever the user's language, so numbers are read and printed the C way.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Trelvik");
    QApplication::setApplicationVersion(TRELVIK_PRODUCT_VERSION);
    QIcon icon;
    for (const char* file :
         {":/icons/trelvik-32.png", ":/icons/trelvik-64.png", ":/icons/trelvik-256.png"}) {
        icon.addFile(file);
    }
    QApplication::setWindowIcon(icon);
    InstallFontSubstitutes();

    QtHost host;
    CTrelvikDlg dlg(host);
    MainWindow window(host, dlg);
    PowerWatcher power([&dlg, &window](unsigned event) {
        if (!window.IsDestroyed())
            dlg.OnPowerBroadcast(event);
    });
    power.Start();
    WatchStopSignals(window);

    window.Initialize();
    window.show();
    int code = QApplication::exec();
    // A window closed in some other way than by its close box still ends the dialog.
    window.close();
    return code;
}
