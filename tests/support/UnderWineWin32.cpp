#include <windows.h>

#include "UnderWine.h"

// Wine's ntdll exports its version; Windows's does not.
bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
