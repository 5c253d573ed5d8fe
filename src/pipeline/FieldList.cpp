#include "pipeline/FieldList.h"

#include <cstring>

CFieldList* SplitFields(CFieldList* list, const char* text) {
    if (list == nullptr)
        return nullptr;
    // Nodes a caller left in the list would otherwise be lost.
    ClearFields(list);
    if (text == nullptr)
        return list;
    const char* start = text;
    for (const char* p = text;; ++p) {
        char c = *p;
        if (c == ',') {
            if (p == start) {
                AppendEmptyField(list);
            } else {
                AppendField(std::string(start, static_cast<size_t>(p - start)).c_str(), list);
            }
            start = p + 1;
        } else if (c == '\0' || c == '\n' || c == '\r') {
            // A line end right at the start is an empty line: no fields at all.
            if (p == text)
                break;
            if (p == start) {
                AppendEmptyField(list);
            } else {
                AppendField(std::string(start, static_cast<size_t>(p - start)).c_str(), list);
            }
            break;
        }
    }
    return list;
}

void GetField(int n, const CFieldList* list, int bufferSize, char* buffer) {
    if (buffer == nullptr || bufferSize <= 0)
        return;
    const CFieldNode* node = list != nullptr ? list->head : nullptr;
    for (int i = 1; i < n && node != nullptr; ++i)
        node = node->next;
    if (node == nullptr || n < 1) {
        // The caller checked the count; a missing field still leaves a terminated buffer.
        buffer[0] = '\0';
        return;
    }
    // A field as long as the buffer or longer only comes from a malformed line: it is cut to
    // what fits, and the buffer always ends with its terminator.
    size_t limit = static_cast<size_t>(bufferSize) - 1;
    size_t length = node->text.size() < limit ? node->text.size() : limit;
    std::memcpy(buffer, node->text.data(), length);
    buffer[length] = '\0';
}

void ClearFields(CFieldList* list) {
    if (list == nullptr)
        return;
    CFieldNode* node = list->head;
    while (node != nullptr) {
        CFieldNode* next = node->next;
        delete node;
        node = next;
    }
    // Left empty rather than stale, so clearing or refilling it again is harmless.
    list->head = nullptr;
    list->count = 0;
}

void DeleteFields(CFieldList* list) {
    if (list == nullptr)
        return;
    ClearFields(list);
    delete list;
}

void AppendField(const char* text, CFieldList* list) {
    if (list == nullptr)
        return;
    auto* node = new CFieldNode;
    if (text != nullptr)
        node->text = text;
    // Lists are short (a dozen fields for an RMC): walking to the end beats keeping a tail.
    CFieldNode** link = &list->head;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = node;
    ++list->count;
}

void AppendEmptyField(CFieldList* list) {
    AppendField(nullptr, list);
}
