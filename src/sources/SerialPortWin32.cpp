#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <system_error>

#include "platform/WideText.h"
#include "sources/SerialPort.h"
#include "sources/SerialPortSystem.h"

struct CSerialPort::ReaderState {
    HANDLE handle = INVALID_HANDLE_VALUE;  // opened for overlapped I/O
    HANDLE stopEvent = nullptr;            // set by Close; the reader waits on it and the device
    std::atomic<bool> running{false};
    IReceiveEvent* receiver = nullptr;

    std::mutex doneMutex;
    std::condition_variable doneCondition;
    bool done = false;

    ReaderState() = default;
    ReaderState(const ReaderState&) = delete;
    ReaderState& operator=(const ReaderState&) = delete;
    ~ReaderState() {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        if (stopEvent)
            CloseHandle(stopEvent);
    }
};

namespace {

// A read returns as soon as at least one byte is there, with all bytes that are; with none it
// waits for the first. The total limit only bounds an idle wait (the reader simply reads again),
// so an idle port costs nothing.
constexpr DWORD kIdleReadLimitMs = MAXDWORD - 1;

// 8 data bits, no parity, one stop bit, binary, no flow control of either kind, no character
// replacement, and reading goes on after a line error. DTR and RTS are raised, as receivers
// powered from the port expect. A rate the device refuses keeps the rate it had; the rest still
// applies.
void ConfigurePort(HANDLE handle, unsigned baudRate) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle, &dcb))
        return;
    const DWORD formerRate = dcb.BaudRate;
    dcb.BaudRate = baudRate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(handle, &dcb)) {
        dcb.BaudRate = formerRate;
        SetCommState(handle, &dcb);
    }
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = kIdleReadLimitMs;
    // Writes are bounded by the writer's own wait (Write), not by the driver.
    SetCommTimeouts(handle, &timeouts);
}

// Waits for an overlapped operation; false when it failed or was cancelled.
bool Finish(HANDLE handle, OVERLAPPED& operation, DWORD& transferred) {
    return GetOverlappedResult(handle, &operation, &transferred, TRUE) != 0;
}

}  // namespace

bool CSerialPort::Open(const std::string& name, unsigned baudRate) {
    std::lock_guard<std::mutex> lock(m_mutex);
    StopReaderLocked();
    CloseLocked();
    if (name.empty())
        return false;

    // No sharing: a port held by another program (or by this program's other port) does not
    // open, and while we hold it nobody else opens it.
    const HANDLE handle = CreateFileW(WidePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    auto state = std::make_shared<ReaderState>();
    state->handle = handle;
    // Only a communications device is a serial port: a file or another device would "open" and
    // then swallow the forwarded sentences or never deliver any.
    DCB probe{};
    probe.DCBlength = sizeof probe;
    if (GetFileType(handle) != FILE_TYPE_CHAR || !GetCommState(handle, &probe))
        return false;  // the state closes the device
    ConfigurePort(handle, baudRate);
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);

    if (m_pReceiver) {
        state->stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!state->stopEvent)
            return false;
        state->receiver = m_pReceiver;
        state->running = true;
        try {
            m_pReadThread = std::thread(&CSerialPort::ReaderLoop, state);
        } catch (const std::system_error&) {
            return false;
        }
    }
    m_hPort = std::move(state);
    return true;
}

void CSerialPort::StopReaderLocked() {
    if (!m_hPort)
        return;
    m_hPort->running = false;
    if (!m_pReadThread.joinable())
        return;
    if (m_hPort->stopEvent)
        SetEvent(m_hPort->stopEvent);
    bool ended = false;
    {
        std::unique_lock<std::mutex> doneLock(m_hPort->doneMutex);
        ended = m_hPort->doneCondition.wait_for(doneLock, std::chrono::milliseconds(CLOSE_WAIT_MS),
                                                [this]() { return m_hPort->done; });
    }
    if (ended) {
        m_pReadThread.join();
    } else {
        // The sink held the reader past the wait. It owns its share of the state, so it can
        // finish on its own; the device closes when it lets go.
        m_pReadThread.detach();
    }
}

void CSerialPort::Write(const char* bytes, int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_hPort || !bytes || count <= 0)
        return;
    const HANDLE handle = m_hPort->handle;
    OVERLAPPED operation{};
    operation.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!operation.hEvent)
        return;
    DWORD written = 0;
    if (!WriteFile(handle, bytes, static_cast<DWORD>(count), &written, &operation)) {
        if (GetLastError() == ERROR_IO_PENDING) {
            // A port that does not take the bytes in time (flow stopped, device gone) gets
            // the rest dropped, so the dialog never waits longer than this.
            if (WaitForSingleObject(operation.hEvent, WRITE_TIMEOUT_MS) != WAIT_OBJECT_0)
                CancelIoEx(handle, &operation);
            Finish(handle, operation, written);
        }
    }
    CloseHandle(operation.hEvent);
}

bool CSerialPort::IsReading() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_hPort || !m_pReadThread.joinable())
        return false;
    std::lock_guard<std::mutex> doneLock(m_hPort->doneMutex);
    return !m_hPort->done;
}

// One overlapped read at a time, waited for together with the stop event: bytes are handed over
// as soon as they arrive, an idle port costs nothing, and Close ends the wait at once (the read
// is cancelled). A device that fails (the receiver was unplugged) is looked at again every
// HANGUP_RETRY_MS until it delivers again or the port is closed, and nothing is said.
void CSerialPort::ReaderLoop(std::shared_ptr<ReaderState> state) {
    char buffer[READ_BUFFER_BYTES];
    OVERLAPPED operation{};
    operation.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    while (state->running && operation.hEvent) {
        std::memset(buffer, 0, sizeof buffer);
        ResetEvent(operation.hEvent);
        DWORD got = 0;
        bool ok = ReadFile(state->handle, buffer, READ_BLOCK_BYTES, &got, &operation) != 0;
        if (!ok && GetLastError() == ERROR_IO_PENDING) {
            const HANDLE waits[2] = {state->stopEvent, operation.hEvent};
            const DWORD which = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            if (which != WAIT_OBJECT_0 + 1)
                CancelIoEx(state->handle, &operation);
            ok = Finish(state->handle, operation, got);
            if (which != WAIT_OBJECT_0 + 1)
                break;  // stopped: what the cancelled read still got is of no use now
        }
        if (ok && got > 0) {
            state->receiver->OnReceive(buffer, static_cast<int>(got));
            continue;  // more may be waiting
        }
        if (ok)
            continue;  // the idle limit passed without a byte
        DWORD errors = 0;
        ClearCommError(state->handle, &errors, nullptr);
        WaitForSingleObject(state->stopEvent, HANGUP_RETRY_MS);
    }
    if (operation.hEvent)
        CloseHandle(operation.hEvent);
    std::lock_guard<std::mutex> doneLock(state->doneMutex);
    state->done = true;
    state->doneCondition.notify_all();
}

std::string PortDeviceName(int portNumber) {
    if (portNumber < 1)
        return std::string();
    return "\\\\.\\COM" + std::to_string(portNumber);
}

bool IsDevicePath(const std::string& text) {
    return !text.empty() && (text[0] == '/' || text[0] == '\\');
}
