#include "app/HeadlessRunner.h"

#include <cstdlib>

#include "app/TrelvikDlg.h"
#include "platform/Paths.h"

namespace {

// The desktop program's name: the settings file is "<name>.ini" in the folder.
constexpr const char* PROGRAM_NAME = "trelvik";

struct SpeedRadio {
    int speed;
    int id;
};
constexpr SpeedRadio SPEED_RADIOS[] = {
    {1, IDC_SPEED_X1},   {2, IDC_SPEED_X2},   {4, IDC_SPEED_X4},   {8, IDC_SPEED_X8},
    {16, IDC_SPEED_X16}, {32, IDC_SPEED_X32}, {64, IDC_SPEED_X64},
};

int SpeedRadioId(int speed) {
    for (const SpeedRadio& radio : SPEED_RADIOS) {
        if (radio.speed == speed)
            return radio.id;
    }
    return 0;
}

}  // namespace

const char* HeadlessUsage() {
    return "Usage: trelvik-headless [--folder DIR] [--replay FILE] [--speed 1|2|4|8|16|32|64|max]\n"
           "\n"
           "Runs Trelvik without a window. The settings file trelvik.ini and the files the\n"
           "program writes (~pos.txt, NMEA logs, track-map pages) are in DIR, or beside the\n"
           "program when no folder is given. Starts a run of the source the settings select,\n"
           "or replays FILE; prints the status line as it changes. The end of a replay, Ctrl+C\n"
           "or SIGTERM stop the run, flush the log and the track map, and save the settings.\n"
           "\n"
           "  --folder DIR    folder of trelvik.ini and the output files\n"
           "  --replay FILE   replay this NMEA log (for this run only)\n"
           "  --speed N       replay speed: 1, 2, 4, 8, 16, 32 or 64 times the log's own pace,\n"
           "                  or max: as fast as the log can be read\n"
           "  --help          this text\n";
}

bool ParseHeadlessArguments(const std::vector<std::string>& arguments, HeadlessOptions& options,
                            std::string& error) {
    options = HeadlessOptions{};
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= arguments.size()) {
                error = argument + " needs a value";
                return false;
            }
            out = arguments[++i];
            return true;
        };
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--folder") {
            if (!value(options.folder))
                return false;
        } else if (argument == "--replay") {
            if (!value(options.replayPath))
                return false;
            options.replay = true;
        } else if (argument == "--speed") {
            std::string speed;
            if (!value(speed))
                return false;
            if (speed == "max") {
                options.speedMax = true;
                options.speed = 0;
            } else {
                const int factor = std::atoi(speed.c_str());
                if (SpeedRadioId(factor) == 0 || std::to_string(factor) != speed) {
                    error = "--speed takes 1, 2, 4, 8, 16, 32, 64 or max, not \"" + speed + "\"";
                    return false;
                }
                options.speed = factor;
                options.speedMax = false;
            }
        } else {
            error = "unknown argument \"" + argument + "\"";
            return false;
        }
    }
    return true;
}

CHeadlessRunner::CHeadlessRunner(const HeadlessOptions& options, std::ostream& out)
    : m_options(options), m_out(out) {}

void CHeadlessRunner::ConsoleHost::SetText(int id, const std::string& text) {
    HeadlessHost::SetText(id, text);
    if (id != IDC_STATUS || (m_statusShown && text == m_lastStatus))
        return;
    m_statusShown = true;
    m_lastStatus = text;
    // One line per text: a line end of the text's own is not doubled.
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    m_runner.m_out << line << std::endl;
    if (m_runner.m_onStatus)
        m_runner.m_onStatus(text);
}

void CHeadlessRunner::ConsoleHost::SetEnabled(int id, bool enabled) {
    HeadlessHost::SetEnabled(id, enabled);
    // Start enabled again after a run began: the run is over (end of the replay, or a failure).
    if (id == IDC_START && enabled && m_runner.m_started)
        m_runner.RequestStop();
}

void CHeadlessRunner::RequestStop() {
    m_stop = true;
    m_host.Interrupt();
}

bool CHeadlessRunner::IsRunning() const {
    // A run is active exactly while Start is disabled.
    return !m_host.IsEnabled(IDC_START);
}

int CHeadlessRunner::Run() {
    std::string folder = m_options.folder.empty() ? GetExecutableDir() : m_options.folder;
    if (!IsDirectory(folder)) {
        m_out << "trelvik-headless: the folder \"" << folder << "\" does not exist" << std::endl;
        return EXIT_USAGE;
    }
    if (folder.back() != '/')
        folder += '/';
    SetExecutablePathOverride(folder + PROGRAM_NAME);

    // There is no window, so there is no window place to save: the desktop program's stays.
    m_host.m_minimized = true;
    CTrelvikDlg dlg(m_host);
    dlg.OnInitDialog();
    if (m_host.m_closeRequested) {
        dlg.OnDestroy();
        return EXIT_NOT_STARTED;
    }
    dlg.StartPageServer();
    if (!dlg.m_realtimeUrl.empty())
        m_out << "realtime.html: " << dlg.m_realtimeUrl << std::endl;

    // A replay from the command line is for this run only: the tab and the automatic connection
    // of the settings are put back before they are saved.
    const int settingsTab = m_host.GetCurSel(IDC_SOURCE_TAB);
    const bool settingsAutoConnect = m_host.IsChecked(IDC_AUTO_CONNECT);
    if (m_options.replay) {
        m_host.SetCurSel(IDC_SOURCE_TAB, 2);
        m_host.SetChecked(IDC_AUTO_CONNECT, false);
        m_host.SetText(IDC_NMEA_FILE, m_options.replayPath);
    }
    // As fast as possible: one epoch per step, stepped without waiting for the timer.
    const int speed = m_options.speedMax || m_options.speed == 0 ? 1 : m_options.speed;
    for (const SpeedRadio& radio : SPEED_RADIOS)
        m_host.SetChecked(radio.id, radio.speed == speed);
    dlg.OnCommand(SpeedRadioId(speed));

    // The posted start-up messages: the stopped state, and the automatic connection when the
    // settings ask for it (which starts the run itself).
    m_host.DispatchPending();
    m_started = true;
    if (!IsRunning() && !m_stop) {
        dlg.OnCommand(IDC_START);
        m_host.DispatchPending();
    }

    int result = EXIT_DONE;
    if (!IsRunning()) {
        // The start failed; its text is on the status line already.
        result = EXIT_NOT_STARTED;
    } else if (m_options.speedMax && m_host.GetCurSel(IDC_SOURCE_TAB) == 2) {
        // The replay timer's tick, without the timer: the same step and the same end.
        while (!m_stop && IsRunning()) {
            dlg.OnTimer(TIMER_REPLAY);
            m_host.DispatchPending();
        }
    } else {
        m_host.RunRealTime(m_stop);
    }

    if (IsRunning()) {
        dlg.StopRun();
        m_host.DispatchPending();
    }
    m_host.SetCurSel(IDC_SOURCE_TAB, settingsTab);
    m_host.SetChecked(IDC_AUTO_CONNECT, settingsAutoConnect);
    dlg.OnDestroy();
    return result;
}
