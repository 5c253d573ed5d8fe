#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/TempDir.h"
#include "NmeaDriveGenerator.h"
#include "SerialPair.h"
#include "app/TrelvikDlg.h"
#include "platform/Clock.h"
#include "platform/HeadlessHost.h"
#include "platform/Paths.h"
#include "trip/TripParam.h"

// A main dialog on the headless host with its files in a temporary folder: the position file
// beside the executable, the NMEA log in a "log" folder, the GPS receiver's page selected, the
// zone nine hours ahead of UTC. The dialog is set up as a run would leave it, member by member,
// so each test states exactly what it relies on.
class ReceiveFixture : public ::testing::Test {
  protected:
    static constexpr int ZONE_BIAS_MINUTES = -540;

    void SetUp() override {
        SetStandardBiasSource([]() { return ZONE_BIAS_MINUTES; });
        SetExecutablePathOverride(m_dir.File("trelvik"));
        std::filesystem::create_directory(m_dir.File("log"));
        NewDialog();
    }

    void TearDown() override {
        m_dlg.reset();
        m_pair.reset();
        SetExecutablePathOverride("");
        SetStandardBiasSource({});
    }

    /// A fresh dialog (and a fresh trip): what a restarted program would have.
    void NewDialog() {
        m_dlg.reset();
        m_dlg = std::make_unique<CTrelvikDlg>(m_host);
        m_dlg->m_posFilePath = m_dir.File("~pos.txt");
        m_dlg->m_logFilePath = m_dir.File("log/20240615.log");
        m_dlg->m_outputDirection = 1;
        m_dlg->m_forwardPort = new CSerialPort();
        m_host.SetCurSel(IDC_SOURCE_TAB, 0);
        m_host.SetChecked(IDC_FORWARD, false);
        m_host.SetText(IDC_STATUS, "");
        std::error_code ignored;
        std::filesystem::remove(m_dlg->m_posFilePath, ignored);

        CTripParam& trip = CTripParam::GetInstance();
        trip.m_map.m_enabled = 0;
        trip.m_map.m_folder = m_dir.Path();
        trip.m_map.m_tempPath = m_dir.File("~trelvik.tmp");
        trip.Reset();
        trip.m_speed = -1;
        trip.m_heading = -1;
    }

    int Feed(const std::string& text) {
        return m_dlg->OnReceive(text.data(), static_cast<int>(text.size()));
    }

  public:
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

  protected:
    std::string PosFile() const { return ReadFile(m_dlg->m_posFilePath); }
    bool PosFileExists() const { return std::filesystem::exists(m_dlg->m_posFilePath); }
    std::string LogFile() const { return ReadFile(m_dlg->m_logFilePath); }
    std::string Status() const { return m_host.GetText(IDC_STATUS); }

    /// The sentences in the log buffer, as assembled.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        for (int i = 0; i < m_dlg->m_logLineCount; ++i)
            lines.emplace_back(m_dlg->m_logLines[i]);
        return lines;
    }

    // ---- sentences -----------------------------------------------------------------------------
    /// A GGA with a fix: time "hhmmss.ss", position fields as given.
    static std::string Gga(const std::string& time, const std::string& lat = "4304.1175",
                           const std::string& ns = "N", const std::string& lon = "14121.0480",
                           const std::string& ew = "E", const std::string& quality = "1",
                           const std::string& talker = "GP") {
        return NmeaSentence(talker + "GGA," + time + "," + lat + "," + ns + "," + lon + "," + ew +
                            "," + quality + ",08,0.9,15.0,M,29.0,M,,");
    }
    static std::string Rmc(const std::string& time, const std::string& date = "150624",
                           const std::string& knots = "0.0", const std::string& course = "",
                           const std::string& lat = "4304.1175", const std::string& ns = "N",
                           const std::string& lon = "14121.0480", const std::string& ew = "E",
                           const std::string& talker = "GP") {
        return NmeaSentence(talker + "RMC," + time + ",A," + lat + "," + ns + "," + lon + "," + ew +
                            "," + knots + "," + course + "," + date + ",,,A");
    }
    static std::string Gsv() { return NmeaSentence("GPGSV,3,1,10,28,38,139,46,10,17,193,50"); }
    static std::string Gsa() { return NmeaSentence("GPGSA,A,3,20,13,31,04,,,,,,,,,2.7,1.4,2.3"); }

    // ---- the forwarding port: one end of a serial pair -----------------------------------------
    /// Names the pair's program end as the forwarding port; the test reads the other end. Follow
    /// with REQUIRE_SERIAL_PAIR(*m_pair).
    void OpenForwardingPair() {
        m_pair = std::make_unique<SerialPair>();
        m_host.SetText(IDC_FORWARD_PORT, m_pair->Device());
        m_host.SetText(IDC_BAUD_RATE, "4800");
    }
    void ForwardAll() {
        m_host.SetChecked(IDC_FORWARD, true);
        m_host.SetChecked(IDC_FORWARD_ALL, true);
        m_host.SetChecked(IDC_FORWARD_GGA_RMC, false);
    }
    void ForwardGgaRmc() {
        m_host.SetChecked(IDC_FORWARD, true);
        m_host.SetChecked(IDC_FORWARD_ALL, false);
        m_host.SetChecked(IDC_FORWARD_GGA_RMC, true);
    }
    /// Exactly `count` bytes written to the forwarding port (fewer if they do not come).
    std::string Forwarded(size_t count) { return m_pair->Receive(count); }
    /// True when nothing (more) was written to the forwarding port within `waitMs`.
    bool NothingForwarded(int waitMs = 50) { return m_pair->Quiet(waitMs); }

    TempDir m_dir;
    HeadlessHost m_host;
    std::unique_ptr<CTrelvikDlg> m_dlg;
    std::unique_ptr<SerialPair> m_pair;
};
