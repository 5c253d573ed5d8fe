#pragma once

#include <string>

// Where the program's files are. Beside the executable when its folder takes new files (a build
// folder, the unpacked Windows zip): everything there, as always. When it does not (an installed
// package, C:\Program Files), the settings and the data go to the user's own folders and the
// pages and the map library come from where the package put them. Every folder ends with '/'.
struct ProgramFolders {
    std::string settings;   // the settings file
    std::string data;       // ~pos.txt, the NMEA logs, the track maps, the trip's temp files
    std::string resources;  // realtime.html, gmapver.js, leaflet/
    bool besideExecutable = true;
};

/// Decides for the executable's folder (GetExecutableDir, so its override counts too). The user's
/// folders are made when they are chosen; when they cannot be, everything stays beside the
/// executable.
ProgramFolders GetProgramFolders();

/// True when a new file can be made in the folder (a probe file is made and removed at once).
bool FolderTakesNewFiles(const std::string& folder);
