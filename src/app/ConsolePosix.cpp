#include <pthread.h>
#include <signal.h>

#include <unistd.h>

#include <atomic>
#include <thread>

#include "app/Console.h"

// SIGINT and SIGTERM are blocked in every thread and taken by one watcher thread with sigwait.
// The watcher never wakes while nothing happens: at the end the main thread sends it a SIGTERM of
// its own (to that thread alone) so that it wakes and leaves.

namespace {

sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

struct CConsole::Watch {
    std::atomic<bool> finished{false};
    std::thread thread;
};

CConsole::CConsole(int argc, char** argv) : m_arguments(argv + 1, argv + argc) {
    // Output closed early (a pager quit): go on, and still end with the settings saved.
    signal(SIGPIPE, SIG_IGN);
    const sigset_t stopSignals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
}

CConsole::~CConsole() {
    StopWatching();
}

void CConsole::WatchStop(std::function<void()> onStop) {
    StopWatching();
    m_watch = new Watch;
    Watch* watch = m_watch;
    watch->thread = std::thread([watch, onStop = std::move(onStop)]() {
        const sigset_t stopSignals = StopSignals();
        int signalNumber = 0;
        if (sigwait(&stopSignals, &signalNumber) == 0 && !watch->finished)
            onStop();
    });
}

void CConsole::StopWatching() {
    if (!m_watch)
        return;
    m_watch->finished = true;
    pthread_kill(m_watch->thread.native_handle(), SIGTERM);
    m_watch->thread.join();
    delete m_watch;
    m_watch = nullptr;
}

bool CConsole::OutputIsTerminal() const {
    return isatty(STDOUT_FILENO) != 0;
}
