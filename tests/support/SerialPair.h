#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Two ends of a serial line for tests, as over a null-modem cable: the program opens Device(),
// the test writes and reads at the other end. On Linux a pseudo-terminal (the program opens its
// device side); on Windows the pair of COM ports named in TRELVIK_COM_PAIR ("5,6"), which
// scripts/test_windows.sh joins under Wine. A COM port has one opener at a time, so the tests that
// use the pair run one after another in their program, and the programs that have such tests take
// turns (the com_pair lock in tests/CMakeLists.txt). SerialPairPosix.cpp, SerialPairWin32.cpp.
class SerialPair {
  public:
    SerialPair();
    ~SerialPair();
    SerialPair(const SerialPair&) = delete;
    SerialPair& operator=(const SerialPair&) = delete;

    /// False when the pair could not be made; Why() says what is missing.
    bool Ok() const { return !m_device.empty(); }
    const std::string& Why() const { return m_why; }

    /// What the program is given to open: a device path on Linux, "\\.\COMn" on Windows.
    const std::string& Device() const { return m_device; }

    /// Writes all of `bytes` at the test's end; false if the line took fewer.
    bool Send(const std::string& bytes);
    /// Exactly `count` bytes that arrived at the test's end (fewer when they did not come within
    /// `limitMs`; the bound only keeps a broken program from hanging the test).
    std::string Receive(size_t count, int limitMs = 20000);
    /// True when nothing (more) arrived within `waitMs`.
    bool Quiet(int waitMs = 50);
#ifndef _WIN32
    /// The pseudo-terminal's master side, for the termios settings the program gave the line.
    int Descriptor() const {
        return static_cast<int>(m_end);
    }
#endif

  private:
    /// Whatever has arrived, waiting at most `waitMs` for the first byte.
    std::string Take(int waitMs);

    std::string m_device;
    std::string m_why;
    std::string m_pending;  // arrived but not yet asked for
    intptr_t m_end = -1;    // the test's end: a descriptor, or a Windows handle (-1: none)
};

/// Goes on with the test only when the pair is there. Linux always has pseudo-terminals, so a
/// pair that cannot be made fails the test; on Windows the pair exists only when the test script
/// set it up, and the test is reported as skipped otherwise.
#ifdef _WIN32
#define REQUIRE_SERIAL_PAIR(pair) \
    if (!(pair).Ok())             \
    GTEST_SKIP() << (pair).Why()
#else
#define REQUIRE_SERIAL_PAIR(pair) ASSERT_TRUE((pair).Ok()) << (pair).Why()
#endif
