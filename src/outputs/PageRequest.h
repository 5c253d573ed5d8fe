#pragma once

#include <string>

// Which file a request path of the page server names, decided before any file is touched. The
// server shows two folders and only some of their files: from the page folder (beside the
// executable) realtime.html, gmapver.js, ~pos.txt and the map library under leaflet/; from the
// log folder the track-map pages route_*.html, r_route_*.html and s_route_*.html and the GPX
// files of the same names beside them. Everything else
// is no file of the server's, and so are paths with "." or ".." segments, empty segments,
// backslashes, drive letters or NUL bytes, whatever they would name.

enum class PageKind {
    NOT_SERVED,  // no such page (404)
    INDEX,       // "/": the list of track-map pages
    EVENTS,      // "/events": the stream of fixes
    SHOWN_FILE,  // a file; `file` is its path
};

struct PageTarget {
    PageKind kind = PageKind::NOT_SERVED;
    std::string file;         // for SHOWN_FILE: the folder followed by the relative path
    std::string folder;       // for SHOWN_FILE: the folder the file must stay inside
    const char* contentType;  // for FILE
    bool trackMap = false;    // for SHOWN_FILE: a track-map page (code page 932)
};

/// `path` is the request's path after percent-decoding, without the query. Folders end with '/'.
PageTarget ResolvePageRequest(const std::string& path, const std::string& pageFolder,
                              const std::string& routeFolder);

/// True for the file name of a track-map page: an optional "r_" or "s_", then
/// "route_YYYYMMDD_HHMMSS.html".
bool IsTrackMapName(const std::string& name);
/// The same for the trip's GPX file: "route_YYYYMMDD_HHMMSS.gpx" with the same prefixes.
bool IsTrackGpxName(const std::string& name);

/// True when `file` is a regular file whose real place (links followed) is inside the real
/// place of `folder`.
bool StaysInsideFolder(const std::string& file, const std::string& folder);
