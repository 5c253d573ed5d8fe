#pragma once

#include <string>

// The program's version strings. On a platform with version resources they are read from the
// executable file; here the build sets the product version in one place (the root CMakeLists.txt)
// and compiles it into the program, so the executable that runs is the one it describes.

struct VersionStrings {
    static constexpr int SLOT_BYTES = 512;  // each slot holds at most 510 characters
    static constexpr int SLOT_COUNT = 12;
    enum Slot {
        PRODUCT_NAME,
        PRODUCT_VERSION,
        ORIGINAL_FILENAME,
        FILE_DESCRIPTION,
        FILE_VERSION,
        COMPANY_NAME,
        LEGAL_COPYRIGHT,
        LEGAL_TRADEMARKS,
        INTERNAL_NAME,
        PRIVATE_BUILD,
        SPECIAL_BUILD,
        COMMENTS,
    };
    char slots[SLOT_COUNT][SLOT_BYTES] = {};
};

/// The key names of the slots, in slot order ("ProductName", "ProductVersion", ...).
extern const char* const VERSION_KEY_NAMES[VersionStrings::SLOT_COUNT];

/// Fills the slots of the executable at `executablePath`. Every slot starts empty and stays empty
/// when its value is unknown. Here only the product version is known (from the build).
void ReadVersionStrings(VersionStrings& strings, const std::string& executablePath);

/// Stores `value` into a slot, cut to the 510 characters a slot holds (never past the slot).
void SetVersionSlot(VersionStrings& strings, VersionStrings::Slot slot, const std::string& value);
