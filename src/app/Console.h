#pragma once

#include <functional>
#include <string>
#include <vector>

// What the headless runner needs from the console it runs in: its arguments as UTF-8 text, and
// the user's request to stop (Ctrl+C, a termination request, the console window closed) turned
// into a call, so that the stop runs on the dialog's thread like any other event and no handler
// runs inside the logic. ConsolePosix.cpp and ConsoleWin32.cpp hold the two systems' halves.
class CConsole {
  public:
    /// Takes over the stop requests from their default handling. Make it first in main, before
    /// any other thread starts, so that every thread inherits its settings.
    CConsole(int argc, char** argv);
    /// Stops watching.
    ~CConsole();
    CConsole(const CConsole&) = delete;
    CConsole& operator=(const CConsole&) = delete;

    /// The arguments after the program's name, as UTF-8.
    const std::vector<std::string>& Arguments() const { return m_arguments; }
    /// True when the standard output is a terminal the user watches (not a file or a pipe).
    bool OutputIsTerminal() const;
    /// From now on the first stop request calls `onStop` (on a thread of the console's own;
    /// it must only pass the request on).
    void WatchStop(std::function<void()> onStop);
    /// Ends the watch; `onStop` is not called afterwards. Harmless when not watching.
    void StopWatching();

  private:
    std::vector<std::string> m_arguments;
    struct Watch;
    Watch* m_watch = nullptr;
};
