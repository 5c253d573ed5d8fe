#include <iostream>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/HeadlessRunner.h"

// trelvik-headless: the program without a window (see HeadlessRunner.h and the README).
//
// Ctrl+C and termination requests reach the runner through the console (Console.h), so the stop
// runs on the dialog's thread like any other event and no handler runs inside the logic. Neither
// thread wakes while nothing happens: the console's watcher waits for a stop request, the
// dialog's thread for its next timer, a received block or the stop.

int main(int argc, char** argv) {
    CConsole console(argc, argv);
    const std::vector<std::string>& arguments = console.Arguments();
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

    options.terminal = console.OutputIsTerminal();
    CHeadlessRunner runner(options, std::cout, std::cerr);
    console.WatchStop([&runner]() { runner.RequestStop(); });
    const int result = runner.Run();
    console.StopWatching();
    return result;
}
