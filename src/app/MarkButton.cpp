// The button "軌跡ﾛｸﾞ用ﾏｰｶｰ": marks the current place on the track map.

#include "app/TrelvikDlg.h"
#include "trip/TripParam.h"

void CTrelvikDlg::OnMarkClicked() {
    CTripParam::GetInstance().Mark();
    m_statusEdit.SetWindowText(m_statusEdit.GetWindowText() + " マークしました。");
    // The focus leaves the button, so a held Enter or space cannot mark again.
    m_stopButton.SetFocus();
    // Held off for a second; the timer's tick and the next fix or step enable it again.
    m_markButton.EnableWindow(false);
    m_markTimer = m_host.SetTimer(TIMER_MARK, MARK_HOLD_OFF_MS);
}
