#include "outputs/PageServer.h"

// The page server for a build without the HTTP library (the Windows build: Debian has no build
// of it for Windows). It never starts, so the program reports that the server could not start and
// opens the pages as files, as it does when the port is taken.

struct CPageServer::Impl {};

CPageServer::CPageServer() = default;

CPageServer::~CPageServer() = default;

bool CPageServer::Start(const PageServerConfig& /*config*/, std::string& error) {
    error = "this build has no page server";
    return false;
}

void CPageServer::Stop() {}

bool CPageServer::IsRunning() const {
    return false;
}

int CPageServer::Port() const {
    return 0;
}

void CPageServer::SetRouteFolder(const std::string& /*folder*/) {}

PageServerCounts CPageServer::Counts() const {
    return {};
}

void CPageServer::OnFix(const FixEvent& /*fix*/) {}
