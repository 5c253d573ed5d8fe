#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/TempDir.h"
#include "app/TrelvikDlg.h"
#include "platform/Clock.h"
#include "platform/HeadlessHost.h"
#include "platform/Paths.h"
#include "trip/TripParam.h"

// A main dialog on the headless host, its clock at 2024-05-01 09:00:00 local time in a zone nine
// hours ahead of UTC, the executable in a temporary folder, the simulated receiver's page
// selected. A pseudo-terminal stands ready as the forwarding port; what the dialog forwards is
// read from its other end.
class PseudoGpsFixture : public ::testing::Test {
  protected:
    static constexpr int ZONE_BIAS_MINUTES = -540;

    void SetUp() override {
        SetStandardBiasSource([]() { return ZONE_BIAS_MINUTES; });
        SetExecutablePathOverride(m_dir.File("trelvik"));
        m_host.DriveLocalClock(2024, 5, 1, 9, 0, 0);
        char name[256] = {};
        int device = -1;
        ASSERT_EQ(openpty(&m_master, &device, name, nullptr, nullptr), 0);
        close(device);
        m_ptyPath = name;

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
        if (m_master >= 0)
            close(m_master);
        SetExecutablePathOverride("");
        SetStandardBiasSource({});
    }

    /// Forwarding of all sentences to the pseudo-terminal.
    void ForwardAllToPty() {
        m_host.SetChecked(IDC_FORWARD, true);
        m_host.SetChecked(IDC_FORWARD_ALL, true);
        m_host.SetChecked(IDC_FORWARD_GGA_RMC, false);
        m_host.SetText(IDC_FORWARD_PORT, m_ptyPath);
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
            pollfd readable{m_master, POLLIN, 0};
            if (poll(&readable, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_pending.append(buffer, static_cast<size_t>(n));
        }
        return lines;
    }

    /// True when nothing more was forwarded (looked at for `waitMs`).
    bool NothingMoreForwarded(int waitMs = 50) {
        pollfd readable{m_master, POLLIN, 0};
        return m_pending.empty() &&
               !(poll(&readable, 1, waitMs) > 0 && (readable.revents & POLLIN));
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
    int m_master = -1;
    std::string m_ptyPath;
    std::string m_pending;
};
