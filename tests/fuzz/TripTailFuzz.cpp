// The page server's index reads the moving time and distance from the end of every track-map
// page in the log folder, pages that anybody may have edited or cut short. Here the end of a
// page is fuzzed, behind a run of filler that decides where the part read begins (in the middle
// of a two-byte character too), and the index is made from it.
//
// Checked on every input: a page without a summary leaves both figures empty; a summary is two
// short plain figures; the index lists the page with exactly that summary, and its HTML holds
// the page's link and figures.
//
// Input: two bytes of filler length, one byte choosing the filler (ASCII or two-byte
// characters; short, or long enough that the part read begins inside it), then the page's last
// bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "outputs/TripIndex.h"

namespace {

constexpr size_t kReadBytes = 16 * 1024;  // what the index reads of a page's end
constexpr size_t kFigureMostBytes = 31;
constexpr const char* kPageName = "r_route_20240615_081500.html";

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "check failed: %s (%s)\n", what, detail.c_str());
    std::abort();
}

bool PlainFigure(const std::string& text) {
    if (text.empty() || text.size() > kFigureMostBytes)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == ':' || c == 'k' || c == 'm'))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const size_t fillerHigh = input.Byte();
    const size_t fillerNumber = (fillerHigh << 8) | input.Byte();
    const uint8_t fillerKind = input.Byte();
    const std::string_view tail = input.Rest();

    // Mostly short pages; with the long filler the part read begins a few bytes into it (every
    // byte read costs the fuzzer time, so only those runs read the whole 16 KiB).
    const size_t fillerBytes =
        (fillerKind & 2) ? kReadBytes - std::min(tail.size(), kReadBytes) + fillerNumber % 64
                         : fillerNumber % 256;
    // "走" in code page 932 (0x91 0x96): a cut between its bytes leaves a lone trail byte.
    const std::string_view filler = (fillerKind & 1) ? "\x91\x96" : " ,";
    std::string page;
    page.reserve(fillerBytes + 1 + tail.size());
    while (page.size() < fillerBytes)
        page += filler;
    page.resize(fillerBytes);
    page += tail;

    const std::string folder = FuzzFolder() + "trips/";
    std::error_code ignored;
    std::filesystem::create_directory(folder, ignored);
    const std::string path = folder + kPageName;
    WriteFuzzFile(path, page);

    std::string duration = "before", distance = "before";
    const bool found = ReadTripSummary(path, duration, distance);
    if (!found && (!duration.empty() || !distance.empty()))
        Fail("a page without a summary left figures", duration + " " + distance);
    if (found && (!PlainFigure(duration) || !PlainFigure(distance)))
        Fail("a summary that is no plain figure", duration + " " + distance);

    const std::vector<TripPageEntry> pages = ListTripPages(folder, 3);
    if (pages.size() != 1 || pages[0].name != kPageName || pages[0].duration != duration ||
        pages[0].distance != distance || pages[0].start != "2024/06/15 08:15:00")
        Fail("the index lists the page differently", std::to_string(pages.size()));
    const std::string html = TripIndexHtml(pages);
    if (html.find(std::string("<a href=\"") + kPageName + "\">") == std::string::npos)
        Fail("the index has no link to the page", html);
    if (found && html.find("<td class=\"num\">" + duration + "</td><td class=\"num\">" + distance +
                           "</td>") == std::string::npos)
        Fail("the index does not show the summary", html);
    return 0;
}
