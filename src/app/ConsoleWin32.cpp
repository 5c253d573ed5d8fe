#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>

#include <mutex>

#include "app/Console.h"
#include "platform/WideText.h"

// The console's control handler runs on a thread the system starts for it; it passes the
// request on and, when the console is going away, waits a little for the run to end so that the
// log and the settings are saved before the system ends the process.

namespace {

constexpr DWORD kCloseGraceMs = 4000;  // the system allows about five seconds after a close

std::mutex g_mutex;
std::function<void()> g_onStop;  // null when nobody watches
HANDLE g_ended = nullptr;        // set once the watch ends

BOOL WINAPI OnControl(DWORD event) {
    std::function<void()> onStop;
    HANDLE ended = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        onStop = std::move(g_onStop);
        g_onStop = nullptr;
        ended = g_ended;
    }
    if (onStop)
        onStop();
    const bool goingAway =
        event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (goingAway && ended)
        WaitForSingleObject(ended, kCloseGraceMs);
    return TRUE;
}

}  // namespace

struct CConsole::Watch {};

CConsole::CConsole(int /*argc*/, char** /*argv*/) {
    // The narrow arguments are in the ANSI code page and lose what it lacks; the wide command
    // line holds every character of a path like C:\Users\山田\Documents\GPS.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide) {
        for (int i = 1; i < count; ++i)
            m_arguments.push_back(WideToUtf8(wide[i]));
        LocalFree(wide);
    }
    // The status lines are UTF-8 text.
    SetConsoleOutputCP(CP_UTF8);
}

CConsole::~CConsole() {
    StopWatching();
}

void CConsole::WatchStop(std::function<void()> onStop) {
    StopWatching();
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_onStop = std::move(onStop);
        g_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    SetConsoleCtrlHandler(OnControl, TRUE);
    m_watch = new Watch;
}

void CConsole::StopWatching() {
    if (!m_watch)
        return;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_onStop = nullptr;
    }
    SetConsoleCtrlHandler(OnControl, FALSE);
    // A handler still waiting may let the system end the process now; the handle stays valid
    // for it (one event for the life of the program is cheap).
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_ended)
            SetEvent(g_ended);
    }
    delete m_watch;
    m_watch = nullptr;
}

bool CConsole::OutputIsTerminal() const {
    // A console window (not a file or a pipe): the progress line may be redrawn in place.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}
