#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/TempDir.h"
#include "SerialPair.h"
#include "app/TrelvikDlg.h"
#include "platform/Clock.h"
#include "platform/HeadlessHost.h"
#include "platform/Paths.h"
#include "trip/TripParam.h"

// A main dialog on the headless host, its clock at 2024-05-01 09:00:00 local time in a zone nine
// hours ahead of UTC, the executable in a temporary folder, the simulated receiver's page
// selected. One end of a serial pair can be made the forwarding port; what the dialog forwards is
// read from its other end.
class PseudoGpsFixture : public ::testing::Test {
  protected:
    static constexpr int ZONE_BIAS_MINUTES = -540;

    void SetUp() override {
        SetStandardBiasSource([]() { return ZONE_BIAS_MINUTES; });
        SetExecutablePathOverride(m_dir.File("trelvik"));
        // The dialog starts its page server: on a free port, never one another test holds.
        SetDefaultPageServerPort(0);
        m_host.DriveLocalClock(2024, 5, 1, 9, 0, 0);

        m_dlg = std::make_unique<CTrelvikDlg>(m_host);
        m_dlg->OnInitDialog();
        m_host.DispatchPending();
        m_host.SetCurSel(IDC_SOURCE_TAB, 1);
        m_host.SetChecked(IDC_LOG_OUTPUT, false);
        m_host.SetChecked(IDC_FORWARD, false);
        m_host.SetText(IDC_LAT, "43.068625");
        m_host.SetText(IDC_LNG, "141.350801");
        m_host.SetText(IDC_ANGLE, "0");
    }

    void TearDown() override {
        if (m_dlg) {
            m_dlg->OnDestroy();
            m_dlg.reset();
        }
        m_pair.reset();
        SetExecutablePathOverride("");
        SetStandardBiasSource({});
    }

    /// A serial pair whose program end the test names in a port field; follow with
    /// REQUIRE_SERIAL_PAIR(*m_pair).
    void MakePair() { m_pair = std::make_unique<SerialPair>(); }

    /// Forwarding of all sentences to a serial pair; follow with REQUIRE_SERIAL_PAIR(*m_pair).
    void ForwardAllToPair() {
        MakePair();
        m_host.SetChecked(IDC_FORWARD, true);
        m_host.SetChecked(IDC_FORWARD_ALL, true);
        m_host.SetChecked(IDC_FORWARD_GGA_RMC, false);
        m_host.SetText(IDC_FORWARD_PORT, m_pair->Device());
    }

    /// Start as the button does; the run must have begun.
    void Start() {
        m_dlg->OnCommand(IDC_START);
        m_host.DispatchPending();
        ASSERT_FALSE(m_host.IsEnabled(IDC_START)) << "the run did not start";
        ASSERT_TRUE(m_host.IsTimerRunning(TIMER_PSEUDO));
    }

    /// Sets the vehicle's speed as steering would (the trip record gets its copy).
    void SetSpeed(int kmh) {
        m_dlg->m_speed = kmh;
        CTripParam::GetInstance().m_speed = kmh;
    }

    /// The next `count` lines (each ending with CR LF) the dialog wrote to the forwarding port.
    std::vector<std::string> ForwardedLines(size_t count) {
        std::vector<std::string> lines;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (lines.size() < count && std::chrono::steady_clock::now() < limit) {
            const size_t end = m_pending.find("\r\n");
            if (end != std::string::npos) {
                lines.push_back(m_pending.substr(0, end + 2));
                m_pending.erase(0, end + 2);
                continue;
            }
            m_pending += m_pair->Receive(1, 100);
        }
        return lines;
    }

    /// True when nothing more was forwarded (looked at for `waitMs`).
    bool NothingMoreForwarded(int waitMs = 50) {
        return m_pending.empty() && m_pair->Quiet(waitMs);
    }

    std::string ReadPosFile() {
        std::ifstream in(m_dir.File("~pos.txt"), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    /// The comma-separated fields of a sentence, without its checksum and line end.
    static std::vector<std::string> Fields(const std::string& sentence) {
        std::string body = sentence.substr(0, sentence.find('*'));
        std::vector<std::string> fields;
        std::stringstream in(body);
        std::string field;
        while (std::getline(in, field, ','))
            fields.push_back(field);
        if (!body.empty() && body.back() == ',')
            fields.push_back("");
        return fields;
    }

    /// Degrees from an NMEA (d)ddmm.mmmmmm field and its hemisphere letter.
    static double Degrees(const std::string& field, const std::string& hemisphere) {
        const double value = std::atof(field.c_str());
        const double whole = static_cast<double>(static_cast<int>(value / 100.0));
        const double degrees = whole + (value - whole * 100.0) / 60.0;
        return (hemisphere == "S" || hemisphere == "W") ? -degrees : degrees;
    }

    TempDir m_dir;
    HeadlessHost m_host;
    std::unique_ptr<CTrelvikDlg> m_dlg;
    std::unique_ptr<SerialPair> m_pair;
    std::string m_pending;  // forwarded bytes not yet taken as lines
};
