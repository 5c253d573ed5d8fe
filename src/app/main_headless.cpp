#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <ctime>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/HeadlessRunner.h"

// trelvik-headless: the program without a window (see HeadlessRunner.h and the README).
//
// SIGINT and SIGTERM are blocked in every thread and taken by one watcher thread with sigwait,
// so the stop runs on the dialog's thread like any other event and no handler runs inside the
// logic.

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

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    CHeadlessRunner runner(options, std::cout);
    std::atomic<bool> finished{false};
    std::thread watcher([&]() {
        const timespec poll{0, 200 * 1000 * 1000};  // 200 ms: how soon the watcher sees the end
        while (!finished) {
            if (sigtimedwait(&stopSignals, nullptr, &poll) > 0) {
                runner.RequestStop();
                break;
            }
        }
    });
    const int result = runner.Run();
    finished = true;
    watcher.join();
    return result;
}
