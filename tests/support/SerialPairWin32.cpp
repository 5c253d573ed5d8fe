#include <windows.h>

#include <cstdlib>

#include "SerialPair.h"

namespace {

constexpr DWORD kWriteLimitMs = 5000;  // a write the line does not take by then has failed
constexpr DWORD kPollMs = 5;           // between looks at the test's end while waiting

HANDLE AsHandle(intptr_t end) {
    return reinterpret_cast<HANDLE>(end);
}

std::string ComDevice(const std::string& number) {
    const int n = std::atoi(number.c_str());
    return n > 0 ? "\\\\.\\COM" + std::to_string(n) : std::string();
}

HANDLE OpenPort(const std::string& device) {
    const std::wstring wide(device.begin(), device.end());  // "\\.\COMn" is ASCII
    return CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

// Reads return at once with what is there; the waiting is done by looking at the queue.
void Configure(HANDLE port) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (GetCommState(port, &dcb)) {
        dcb.BaudRate = CBR_4800;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        SetCommState(port, &dcb);
    }
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutConstant = kWriteLimitMs;
    SetCommTimeouts(port, &timeouts);
}

DWORD Queued(HANDLE port) {
    COMSTAT status{};
    DWORD errors = 0;
    return ClearCommError(port, &errors, &status) ? status.cbInQue : 0;
}

// Throws away what an earlier test left on the line at this port, including what is still on its
// way (the bytes a test sent into a port nobody read any more): until the port stayed empty for
// a few looks in a row, within a bound.
void Drain(HANDLE port) {
    constexpr int QUIET_LOOKS = 3;
    constexpr int MOST_LOOKS = 200;
    char buffer[4096];
    int quiet = 0;
    for (int look = 0; quiet < QUIET_LOOKS && look < MOST_LOOKS; ++look) {
        PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
        for (DWORD n = Queued(port); n > 0; n = Queued(port)) {
            DWORD got = 0;
            if (!ReadFile(port, buffer, n < sizeof buffer ? n : sizeof buffer, &got, nullptr) ||
                got == 0)
                break;
        }
        Sleep(kPollMs);
        quiet = Queued(port) == 0 ? quiet + 1 : 0;
    }
}

}  // namespace

SerialPair::SerialPair() {
    const char* pair = std::getenv("TRELVIK_COM_PAIR");
    if (pair == nullptr) {
        m_why = "TRELVIK_COM_PAIR is not set: scripts/test_windows.sh joins two COM ports for it";
        return;
    }
    const std::string text = pair;
    const size_t comma = text.find(',');
    const std::string nearDevice = ComDevice(text.substr(0, comma));
    const std::string farDevice =
        comma == std::string::npos ? std::string() : ComDevice(text.substr(comma + 1));
    if (nearDevice.empty() || farDevice.empty()) {
        m_why = "TRELVIK_COM_PAIR names no two COM ports: " + text;
        return;
    }
    // The program's end too may hold what an earlier test sent it and nobody read.
    const HANDLE nearPort = OpenPort(nearDevice);
    if (nearPort == INVALID_HANDLE_VALUE) {
        m_why = nearDevice + " does not open (error " + std::to_string(GetLastError()) + ")";
        return;
    }
    Configure(nearPort);
    Drain(nearPort);
    CloseHandle(nearPort);

    const HANDLE farPort = OpenPort(farDevice);
    if (farPort == INVALID_HANDLE_VALUE) {
        m_why = farDevice + " does not open (error " + std::to_string(GetLastError()) + ")";
        return;
    }
    Configure(farPort);
    Drain(farPort);
    m_end = reinterpret_cast<intptr_t>(farPort);
    m_device = nearDevice;
}

SerialPair::~SerialPair() {
    if (m_end != -1)
        CloseHandle(AsHandle(m_end));
}

bool SerialPair::Send(const std::string& bytes) {
    size_t done = 0;
    while (m_end != -1 && done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(AsHandle(m_end), bytes.data() + done,
                       static_cast<DWORD>(bytes.size() - done), &written, nullptr) ||
            written == 0)
            return false;
        done += written;
    }
    return done == bytes.size();
}

std::string SerialPair::Take(int waitMs) {
    if (m_end == -1)
        return {};
    const HANDLE port = AsHandle(m_end);
    const ULONGLONG limit = GetTickCount64() + static_cast<ULONGLONG>(waitMs);
    DWORD queued = Queued(port);
    while (queued == 0 && GetTickCount64() < limit) {
        Sleep(kPollMs);
        queued = Queued(port);
    }
    if (queued == 0)
        return {};
    std::string bytes(queued, '\0');
    DWORD got = 0;
    if (!ReadFile(port, bytes.data(), queued, &got, nullptr))
        return {};
    bytes.resize(got);
    return bytes;
}
