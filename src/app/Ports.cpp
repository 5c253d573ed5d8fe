#include <cstdlib>
#include <cstring>
#include <string>

#include "app/TrelvikDlg.h"

// The two serial ports of the dialog. Both take the rate from the one baud rate field: the
// forwarding port has none of its own. A port field holds a port number (COM N) or a device path;
// the receiver's may also name a network receiver (gpsd, tcp://).

namespace {

constexpr const char* TEXT_RECONNECTING = "再接続中です。";

}  // namespace

int CTrelvikDlg::OpenGpsPort() {
    if (!m_gpsPort)
        return 0;
    const std::string text = m_comPortEdit.GetWindowText();
    if (IsNetPortText(text)) {
        m_gpsPort->Close();
        return OpenNetReceiver(text);
    }
    if (m_netReceiver)
        m_netReceiver->Close();
    const std::string device = PortDeviceFromText(text);
    const int baudRate = std::atoi(m_baudRateEdit.GetWindowText().c_str());
    return m_gpsPort->Open(device, static_cast<unsigned>(baudRate)) ? 1 : 0;
}

int CTrelvikDlg::OpenForwardPort() {
    if (!m_forwardPort)
        return 0;
    const std::string device = PortDeviceFromText(m_forwardPortEdit.GetWindowText());
    const int baudRate = std::atoi(m_baudRateEdit.GetWindowText().c_str());
    return m_forwardPort->Open(device, static_cast<unsigned>(baudRate)) ? 1 : 0;
}

void CTrelvikDlg::OnSerialReceiverChange() {
    if (!m_gpsPort || !m_gpsPort->IsLost())
        return;
    // The reader has ended; its descriptor will never deliver again, even when the receiver is
    // plugged back in under the same name, so it is let go and the device opened anew.
    m_gpsPort->Close();
    if (m_startButton.IsWindowEnabled())
        return;
    // As with a dropped network receiver: everything received before the loss is processed now,
    // the sentence cut off by it is thrown away (it must not join the first one after the
    // reconnect), and the run goes on, trying the same port every 10 seconds.
    ProcessReceivedBlocks();
    std::memset(m_sentenceBuf, 0, sizeof m_sentenceBuf);
    m_statusEdit.SetWindowText(TEXT_RECONNECTING);
    if (!m_reconnectTimer)
        m_reconnectTimer = m_host.SetTimer(TIMER_RECONNECT, RECONNECT_RETRY_MS);
}
