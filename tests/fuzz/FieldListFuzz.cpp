// The field list: a line cut at its commas, fields copied out into buffers of any size, fields
// appended, and the list filled again and freed. The fields put back together with their commas
// must be the line up to its first NUL, LF or CR.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "pipeline/FieldList.h"

namespace {

void Expect(bool holds) {
    if (!holds)
        std::abort();
}

// The line as the list must hold it: up to the first NUL, LF or CR.
std::string_view LineOf(std::string_view text) {
    const size_t end = text.find_first_of(std::string_view("\0\n\r", 3));
    return text.substr(0, end == std::string_view::npos ? text.size() : end);
}

void CheckSplit(CFieldList& list, std::string_view text, int bufferSize) {
    const std::string terminated(text);  // the list reads a C string
    SplitFields(&list, terminated.c_str());
    const std::string_view line = LineOf(text);
    const bool emptyLine = line.empty();

    std::string joined;
    int nodes = 0;
    for (const CFieldNode* node = list.head; node != nullptr; node = node->next) {
        if (nodes++ > 0)
            joined += ',';
        joined += node->text;
    }
    Expect(nodes == list.count);
    Expect(emptyLine ? list.count == 0 : joined == line);

    // Every field, and the numbers beside them, into a buffer just as large as the input says;
    // the buffer is exactly that large, so a write past it is seen.
    auto buffer = std::make_unique<char[]>(static_cast<size_t>(bufferSize > 0 ? bufferSize : 1));
    for (int n = 0; n <= list.count + 1; ++n) {
        GetField(n, &list, bufferSize, buffer.get());
        if (bufferSize <= 0)
            continue;
        Expect(std::memchr(buffer.get(), '\0', static_cast<size_t>(bufferSize)) != nullptr);
        if (n < 1 || n > list.count)
            Expect(buffer[0] == '\0');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint8_t appends = input.Byte();
    // Buffers of 0 to 39 bytes: field texts are cut to them.
    const int bufferSizes[] = {input.Below(40), input.Below(40), input.Below(40)};
    const std::string_view first = input.Piece(255);
    const std::string_view second = input.Rest();

    auto* list = new CFieldList;
    CheckSplit(*list, first, bufferSizes[0]);
    // Appended fields go to the end, in order.
    const int before = list->count;
    for (int i = 0; i < appends % 4; ++i) {
        if (i % 2)
            AppendEmptyField(list);
        else
            AppendField(first.empty() ? nullptr : std::string(first).c_str(), list);
    }
    Expect(list->count == before + appends % 4);
    // Filling the same list again frees what it held.
    CheckSplit(*list, second, bufferSizes[1]);
    ClearFields(list);
    Expect(list->count == 0 && list->head == nullptr);
    CheckSplit(*list, first, bufferSizes[2]);
    DeleteFields(list);
    return 0;
}
