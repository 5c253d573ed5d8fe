#pragma once

#include <filesystem>

#include "FuzzSupport.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

/// For the harnesses that run the main dialog: every file a run writes lands in the harness's
/// folder (the position file beside the "program", the NMEA log in "log"), and the zone is fixed
/// (nine hours ahead of UTC) so that a crash found here happens the same way on any machine.
inline void PrepareDialogFolder() {
    constexpr int kZoneBiasMinutes = -540;
    SetExecutablePathOverride(FuzzFolder() + "trelvik");
    SetStandardBiasSource([]() { return kZoneBiasMinutes; });
    std::filesystem::create_directory(FuzzFolder() + "log");
}
