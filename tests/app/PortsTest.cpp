#ifndef _WIN32
#include <termios.h>
#endif

#include <chrono>
#include <thread>
#include <vector>

#include "PseudoFixture.h"
#include "UnderWine.h"

// The dialog's two ports: which device the fields name and at which rate they open.
using SerialPortDialog = PseudoGpsFixture;

TEST_F(SerialPortDialog, ForwardingPortOpensAtTheReceiversBaudRate) {
    MakePair();
    REQUIRE_SERIAL_PAIR(*m_pair);
    m_host.SetText(IDC_BAUD_RATE, "4800");
    m_host.SetText(IDC_FORWARD_PORT, m_pair->Device());
    EXPECT_EQ(m_dlg->OpenForwardPort(), 1);
    EXPECT_TRUE(m_dlg->m_forwardPort->IsOpen());
#ifndef _WIN32
    termios settings{};  // the other end reads the device side's settings
    ASSERT_EQ(tcgetattr(m_pair->Descriptor(), &settings), 0);
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B4800));
#endif
    // The device is now busy: the receiver's port cannot have it too.
    if (RunningUnderWine())
        GTEST_SKIP() << "Wine lets a second opener have a COM port that is open";
    m_host.SetText(IDC_COM_PORT, m_pair->Device());
    EXPECT_EQ(m_dlg->OpenGpsPort(), 0);
}

TEST_F(SerialPortDialog, ReceiverPortNamedByPathHandsBlocksToTheDialogsQueue) {
    MakePair();
    REQUIRE_SERIAL_PAIR(*m_pair);
    m_host.SetText(IDC_BAUD_RATE, "9600");
    m_host.SetText(IDC_COM_PORT, m_pair->Device());
    ASSERT_EQ(m_dlg->OpenGpsPort(), 1);
    const std::string sentence =
        "$GPGGA,000001.00,4304.117499,N,14121.048059,E,1,03,1.0,,M,,M,,*58\r\n";
    ASSERT_TRUE(m_pair->Send(sentence));
    std::string received;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<char> block;
    while (received.size() < sentence.size() && std::chrono::steady_clock::now() < limit) {
        if (m_dlg->m_receiveQueue.Pop(block))
            received.append(block.begin(), block.end());
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(received, sentence);
    m_dlg->m_gpsPort->Close();
}

TEST_F(SerialPortDialog, FieldsThatNameNoPortDoNotOpen) {
    for (const char* text : {"0", "abc", "", "-2"}) {
        m_host.SetText(IDC_COM_PORT, text);
        m_host.SetText(IDC_FORWARD_PORT, text);
        EXPECT_EQ(m_dlg->OpenGpsPort(), 0) << text;
        EXPECT_EQ(m_dlg->OpenForwardPort(), 0) << text;
    }
    // Without its port objects (before initialisation, or when they could not be made).
    MakePair();
    REQUIRE_SERIAL_PAIR(*m_pair);
    HeadlessHost host;
    CTrelvikDlg bare(host);
    host.SetText(IDC_COM_PORT, m_pair->Device());
    EXPECT_EQ(bare.OpenGpsPort(), 0);
    EXPECT_EQ(bare.OpenForwardPort(), 0);
}
