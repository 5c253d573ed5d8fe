// Placeholders for dialog operations whose files are still being written, so the parts that exist
// can be linked and tested meanwhile. Each real definition replaces its placeholder at link time.
// This file goes away once every operation exists.
#include "app/TrelvikDlg.h"

#define PENDING __attribute__((weak))

PENDING bool CTrelvikDlg::OnInitDialog() {
    return true;
}
PENDING void CTrelvikDlg::OnDestroy() {}
PENDING void CTrelvikDlg::OnStartClicked() {}
PENDING void CTrelvikDlg::OnStopClicked() {}
PENDING void CTrelvikDlg::StartRun() {}
PENDING void CTrelvikDlg::StopRun() {}
PENDING intptr_t CTrelvikDlg::OnUpdateState(uintptr_t) {
    return 1;
}
PENDING intptr_t CTrelvikDlg::OnAutoConnect() {
    return 1;
}
PENDING void CTrelvikDlg::OnPowerBroadcast(unsigned) {}
PENDING void CTrelvikDlg::OnMarkClicked() {}
PENDING void CTrelvikDlg::LoadSettings() {}
PENDING void CTrelvikDlg::SaveSettings() {}
PENDING void CTrelvikDlg::SetupToolTips() {}
PENDING void CTrelvikDlg::LayoutSourcePage() {}
PENDING void CTrelvikDlg::UpdateControlsForState(bool) {}
PENDING void CTrelvikDlg::OnSourceTabChanged() {}
PENDING void CTrelvikDlg::OnLogOutputClicked() {}
PENDING void CTrelvikDlg::OnForwardClicked() {}
PENDING void CTrelvikDlg::OnClipSpeedClicked() {}
PENDING void CTrelvikDlg::OnSetCurrentPosition() {}
PENDING void CTrelvikDlg::OnReplaySpeed(int) {}
PENDING void CTrelvikDlg::OnSize(unsigned, int, int) {}
PENDING void CTrelvikDlg::OnOptions() {}
PENDING void CTrelvikDlg::OnShowRealtime() {}
PENDING int CTrelvikDlg::OnDrop(int) {
    return 0;
}
PENDING void CTrelvikDlg::ShowVersion(const std::string&) {}
PENDING void CDropEdit::OnDropFiles(const std::vector<std::string>&) {}
PENDING CGis::CGis() {}
PENDING void DeleteFields(CFieldList*) {}
