#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The arguments of a command-line text, split by the rules of the Windows C runtime (the rules
/// CommandLineToArgvW applies after the program name), so that a text written for a Windows
/// command line means the same arguments here. No shell is involved: nothing is expanded.
/// - blanks (space, tab) separate arguments; blanks at either end give none;
/// - double quotes group: blanks inside them belong to the argument, and the quotes themselves
///   are dropped ("a b"c is one argument, a bc; "" alone is an empty argument);
/// - inside quotes, two double quotes stand for one literal quote and the group goes on;
/// - backslashes are literal, except right before a double quote: 2n of them give n backslashes
///   and the quote groups; 2n+1 give n backslashes and a literal quote;
/// - a quote that is never closed runs to the end of the text.
std::vector<std::string> SplitCommandLine(std::string_view text);
