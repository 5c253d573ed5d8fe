#pragma once

#include <string>

// What a track-map page loads by relative path, put beside it: the page loads "gmapver.js" from
// its own folder, and gmapver.js the map library from "leaflet/" beside it. The program keeps
// them in its resource folder; a page written into another folder (a log folder, the folder of
// a headless run) gets copies, so that it works there, served or opened as a file.

/// The names a page needs beside it: "gmapver.js" and the folder "leaflet".
extern const char* const PAGE_RESOURCE_NAMES[2];

/// Copies each of PAGE_RESOURCE_NAMES from `resourceFolder` into `pageFolder` (both ending with
/// '/') where it is missing; a folder that is there already gets the files it lacks. Nothing that
/// is there is replaced, whatever it is (a gmapver.js of the user's own that loads another map
/// library stays), and no link is followed, neither inside the resources (only the two names
/// themselves may be links, as a package may lay them out) nor in the page's folder: a link is
/// neither copied nor copied through. False when something missing could not be copied.
bool ProvidePageResources(const std::string& resourceFolder, const std::string& pageFolder);
