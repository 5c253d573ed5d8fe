#include "sources/SerialPort.h"

#include <chrono>
#include <cstdlib>

#include "sources/SerialPortSystem.h"

void EndReader(std::thread& reader, std::mutex& doneMutex, std::condition_variable& doneCondition,
               const bool& done, int waitMs) {
    bool ended = false;
    {
        std::unique_lock<std::mutex> doneLock(doneMutex);
        ended = doneCondition.wait_for(doneLock, std::chrono::milliseconds(waitMs),
                                       [&done]() { return done; });
    }
    if (ended)
        reader.join();
    else
        reader.detach();
}

CSerialPort::~CSerialPort() {
    Close();
}

void CSerialPort::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    StopReaderLocked();
    CloseLocked();
}

void CSerialPort::CloseLocked() {
    m_hPort.reset();
}

bool CSerialPort::IsOpen() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hPort != nullptr;
}

std::string PortDeviceFromText(const std::string& text) {
    if (IsDevicePath(text))
        return text;
    return PortDeviceName(std::atoi(text.c_str()));
}
