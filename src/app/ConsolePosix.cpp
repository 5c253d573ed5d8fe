#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "app/Console.h"

// SIGINT and SIGTERM are blocked in every thread and taken by one watcher thread with sigwait.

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
        const timespec poll{0, 200 * 1000 * 1000};  // 200 ms: how soon the watcher sees the end
        while (!watch->finished) {
            if (sigtimedwait(&stopSignals, nullptr, &poll) > 0) {
                onStop();
                break;
            }
        }
    });
}

void CConsole::StopWatching() {
    if (!m_watch)
        return;
    m_watch->finished = true;
    m_watch->thread.join();
    delete m_watch;
    m_watch = nullptr;
}
