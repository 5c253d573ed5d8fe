#include <cstring>
#include <new>
#include <string>

#include "app/TrelvikDlg.h"

// The receiver reached over the network during a run. Its connection is made off the dialog's
// thread, so its outcome arrives here later instead of as the result of OpenGpsPort: a first
// Start that cannot connect ends as a serial port that does not open; during the automatic
// connection, a reconnect or after a dropped connection the run goes on and tries again every
// 10 seconds, as with a serial receiver that is not there.

namespace {

constexpr const char* TEXT_PORT_FAILED = "COMポートのオープンに失敗しました。";
constexpr const char* TEXT_RECONNECTING = "再接続中です。";

}  // namespace

int CTrelvikDlg::OpenNetReceiver(const std::string& text) {
    if (!m_netReceiver) {
        m_netReceiver = new (std::nothrow)
            CNetReceiver(&m_receiveQueue, [this]() { m_host.WakeDialogThread(); });
        if (!m_netReceiver)
            return 0;
    }
    // Start's own attempt ends the run when it fails; every later one is a retry.
    m_netRetry = (m_reconnecting || !m_startButton.IsWindowEnabled()) ? 1 : 0;
    return m_netReceiver->Open(text) ? 1 : 0;
}

bool CTrelvikDlg::IsGpsPortConnecting() const {
    return m_netReceiver && m_netReceiver->GetState() == CNetReceiver::State::Connecting;
}

void CTrelvikDlg::OnNetReceiverChange() {
    if (!m_netReceiver || m_startButton.IsWindowEnabled())
        return;
    switch (m_netReceiver->GetState()) {
        case CNetReceiver::State::Connected:
            if (m_netRetry &&
                std::strcmp(m_statusEdit.GetWindowText().c_str(), TEXT_RECONNECTING) == 0)
                m_statusEdit.SetWindowText("");
            // From now on a lost connection is a dropped receiver, to be reconnected.
            m_netRetry = 1;
            return;
        case CNetReceiver::State::Failed:
            m_netReceiver->Close();
            if (!m_netRetry) {
                m_statusEdit.SetWindowText(TEXT_PORT_FAILED);
                StopRun();
                return;
            }
            break;
        case CNetReceiver::State::Dropped:
            m_netReceiver->Close();
            // Everything received before the drop is processed now (the reader has ended, so the
            // queue holds its last blocks; a wake-up takes only part of a full queue); a sentence
            // cut off by the drop is incomplete and must not join the first one after the
            // reconnect.
            ProcessReceivedBlocks();
            std::memset(m_sentenceBuf, 0, sizeof m_sentenceBuf);
            m_netRetry = 1;
            break;
        case CNetReceiver::State::Closed:
        case CNetReceiver::State::Connecting:
            return;
    }
    m_statusEdit.SetWindowText(TEXT_RECONNECTING);
    if (!m_reconnectTimer)
        m_reconnectTimer = m_host.SetTimer(TIMER_RECONNECT, RECONNECT_RETRY_MS);
}
