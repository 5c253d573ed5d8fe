#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/HeadlessRunner.h"

// trelvik-headless: the program without a window (see HeadlessRunner.h and the README).
//
// SIGINT and SIGTERM are blocked in every thread and taken by one watcher thread with sigwait,
// so the stop runs on the dialog's thread like any other event and no handler runs inside the
// logic. Neither thread wakes while nothing happens: the watcher waits for a signal, the dialog's
// thread for its next timer, a received block or the stop.

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    HeadlessOptions options;
    std::string error;
    if (!ParseHeadlessArguments(arguments, options, error)) {
        std::cerr << "trelvik-headless: " << error << "\n\n" << HeadlessUsage();
        return CHeadlessRunner::EXIT_USAGE;
    }
    if (options.help) {
        std::cout << HeadlessUsage();
        return 0;
    }

    // Output closed early (a pager quit): go on, and still end with the settings saved.
    signal(SIGPIPE, SIG_IGN);
    options.terminal = isatty(STDOUT_FILENO) != 0;

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    CHeadlessRunner runner(options, std::cout, std::cerr);
    std::atomic<bool> finished{false};
    // The watcher sleeps in sigwait until a stop signal comes; at the end the main thread sends
    // it one of its own (SIGTERM to that thread alone) so that it wakes and leaves.
    std::thread watcher([&]() {
        int signalNumber = 0;
        while (sigwait(&stopSignals, &signalNumber) == 0) {
            if (!finished)
                runner.RequestStop();
            break;
        }
    });
    const int result = runner.Run();
    finished = true;
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    return result;
}
