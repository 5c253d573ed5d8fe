#include "platform/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

TEST(SplitCommandLine, FollowsTheWindowsRuntimeRules) {
    struct Case {
        const char* text;
        Args expected;
    };
    const Case cases[] = {
        // Blanks separate; none at all gives no argument.
        {"", {}},
        {" \t  ", {}},
        {"--new-window --private-window", {"--new-window", "--private-window"}},
        {"\t -a \t -b  ", {"-a", "-b"}},
        // Double quotes group and are dropped, also in the middle of an argument.
        {R"("a b c" d e)", {"a b c", "d", "e"}},
        {R"(--user-data-dir="/tmp/my dir" --kiosk)", {"--user-data-dir=/tmp/my dir", "--kiosk"}},
        {R"("a b"c)", {"a bc"}},
        {R"("")", {""}},
        {R"(a "" b)", {"a", "", "b"}},
        {R"("never closed  x)", {"never closed  x"}},
        // Backslashes: literal unless before a quote; 2n give n and the quote groups, 2n+1 give
        // n and a literal quote.
        {R"("ab\"c" "\\" d)", {R"(ab"c)", R"(\)", "d"}},
        {R"(a\\\b d"e f"g h)", {R"(a\\\b)", "de fg", "h"}},
        {R"(a\\\"b c d)", {R"(a\"b)", "c", "d"}},
        {R"(a\\\\"b c" d e)", {R"(a\\b c)", "d", "e"}},
        {R"(\\server\share\ "C:\Program Files\\")", {R"(\\server\share\)", R"(C:\Program Files\)"}},
        {R"(trailing\)", {R"(trailing\)"}},
        // Inside quotes two quotes are one literal quote and the group goes on.
        {R"(a"b"" c d)", {R"(ab" c d)"}},
        {R"("x""")", {R"(x")"}},
        // No shell: its characters are plain text; other blanks than space and tab are too.
        {"a;b|c&d $(rm -rf x) `y` >z *", {"a;b|c&d", "$(rm", "-rf", "x)", "`y`", ">z", "*"}},
        {"--profile \"/home/josé/Firefox プロファイル\"",
         {"--profile", "/home/josé/Firefox プロファイル"}},
        {"ａ　ｂ\xC2\xA0"
         "c",
         {"ａ　ｂ\xC2\xA0"
          "c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.text), c.expected) << c.text;
}

}  // namespace
