#pragma once

#include <string>

// The comma-separated fields of one line of text, numbered from 1. For an NMEA sentence field 1
// is the address field with its "$" ("$GPGGA"); the checksum stays at the end of the last field.

struct CFieldNode {
    CFieldNode* next = nullptr;
    std::string text;
};

struct CFieldList {
    int count = 0;
    CFieldNode* head = nullptr;
};

/// Fills the list with the fields of `text` up to its first NUL, LF or CR (nodes already in the
/// list are freed first). A text that starts with one of those gives an empty list. Returns the
/// list.
CFieldList* SplitFields(CFieldList* list, const char* text);
/// Copies field n (1-based; the caller has checked count >= n) into buffer of bufferSize bytes.
/// A field that does not fit is cut to bufferSize - 1 characters; the buffer is always terminated.
void GetField(int n, const CFieldList* list, int bufferSize, char* buffer);
/// Frees every node; the list itself stays, empty (count 0, head null).
void ClearFields(CFieldList* list);
/// ClearFields, then frees the list object (created with new).
void DeleteFields(CFieldList* list);
/// Appends a copy of text (null is taken as empty).
void AppendField(const char* text, CFieldList* list);
void AppendEmptyField(CFieldList* list);
