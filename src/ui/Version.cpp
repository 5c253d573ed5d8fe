#include "ui/Version.h"

#include <cstring>

#include "app/TrelvikDlg.h"

#ifndef TRELVIK_PRODUCT_VERSION
#define TRELVIK_PRODUCT_VERSION ""
#endif

namespace {
// A slot keeps two bytes spare: the terminating zero and one more, as the reader always did.
constexpr size_t SLOT_TEXT_LIMIT = VersionStrings::SLOT_BYTES - 2;
}  // namespace

const char* const VERSION_KEY_NAMES[VersionStrings::SLOT_COUNT] = {
    "ProductName",  "ProductVersion", "OriginalFilename", "FileDescription",
    "FileVersion",  "CompanyName",    "LegalCopyright",   "LegalTrademarks",
    "InternalName", "PrivateBuild",   "SpecialBuild",     "Comments"};

void SetVersionSlot(VersionStrings& strings, VersionStrings::Slot slot, const std::string& value) {
    char* target = strings.slots[slot];
    std::memset(target, 0, VersionStrings::SLOT_BYTES);
    size_t length = value.size() < SLOT_TEXT_LIMIT ? value.size() : SLOT_TEXT_LIMIT;
    std::memcpy(target, value.data(), length);
}

void ReadVersionStrings(VersionStrings& strings, const std::string& /*executablePath*/) {
    std::memset(strings.slots, 0, sizeof(strings.slots));
    // The version is compiled into the running program, so there is nothing to read from the
    // file: it always describes the executable that shows it.
    const std::string productVersion = TRELVIK_PRODUCT_VERSION;
    if (!productVersion.empty())
        SetVersionSlot(strings, VersionStrings::PRODUCT_VERSION, productVersion);
}

void CTrelvikDlg::ShowVersion(const std::string& executablePath) {
    VersionStrings strings;
    ReadVersionStrings(strings, executablePath);
    const char* productVersion = strings.slots[VersionStrings::PRODUCT_VERSION];
    // Without a product version the line keeps its template text "ver.".
    if (productVersion[0] == '\0')
        return;
    m_versionText.SetWindowText(std::string("ver.") + productVersion);
}
