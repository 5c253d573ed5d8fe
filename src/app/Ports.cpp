#include <cstdlib>
#include <string>

#include "app/TrelvikDlg.h"

// The two serial ports of the dialog. Both take the rate from the one baud rate field: the
// forwarding port has none of its own. A port field holds a port number (COM N) or a device path;
// the receiver's may also name a network receiver (gpsd, tcp://).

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
