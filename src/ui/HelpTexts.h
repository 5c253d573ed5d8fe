#pragma once

#include <span>

// The help texts of the main window's controls, shown as tooltips. "\n" marks a line break inside
// a text; how it is rendered is the front end's business. Controls not listed have no help text.

struct HelpText {
    int controlId;
    const char* text;  // UTF-8
};

/// Every help text, in the order they are registered.
std::span<const HelpText> GetHelpTexts();

/// The help text of a control, or null when it has none.
const char* FindHelpText(int controlId);
