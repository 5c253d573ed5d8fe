#include "ui/Settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "app/TrelvikDlg.h"
#include "platform/ProfileFile.h"
#include "sources/SerialPort.h"

// LoadSettings and SaveSettings: the 28 keys of the settings file, their defaults, their checks
// and their order. The order of the keys below is the order in the file.

namespace {

constexpr double DEFAULT_LATITUDE = 43.068625;    // degrees
constexpr double DEFAULT_LONGITUDE = 141.350801;  // degrees
constexpr double LATITUDE_LIMIT = 89.0;           // degrees, either side
constexpr double LONGITUDE_LIMIT = 180.0;         // degrees, either side
constexpr int HEADING_MAX = 359;                  // degrees
constexpr int DEFAULT_GMAP_INTERVAL = 5;          // s
constexpr int GMAP_INTERVAL_MAX = 10000;          // s
constexpr int NO_POSITION = -9999;                // window position not remembered

constexpr int BROWSER_FIREFOX = 1;
constexpr int BROWSER_CHROME = 2;
constexpr int BROWSER_EDGE = 3;
constexpr int BROWSER_DEFAULT = 9;

std::string FormatInt(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

std::string FormatDegrees(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

const char* Flag(int set) {
    return set ? "1" : "0";
}

// A real in [-limit, limit], else the fallback. A text such as "nan" converts to no number at
// all and takes the fallback too, rather than reaching the simulated receiver.
double InRangeOr(double value, double limit, double fallback) {
    return (value >= -limit && value <= limit) ? value : fallback;
}

// Writes the settings into the loaded profile. A key that already holds the value is left as it
// stands, so a line the program cannot represent exactly (bytes that are no character, a value
// longer than the 255 characters that are read, quotes around a value) keeps its bytes.
class SettingsWriter {
  public:
    explicit SettingsWriter(CProfileFile& profile) : m_profile(profile) {}
    void Put(const char* section, const char* key, const std::string& value) {
        if (m_profile.Has(section, key) && m_profile.Get(section, key, "") == value)
            return;
        m_profile.Set(section, key, value);
    }

  private:
    CProfileFile& m_profile;
};

}  // namespace

int SettingInt(const std::string& text) {
    // strtoll reads like atoi (blanks, sign, digits) but its overflow is defined.
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    value = std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max());
    return static_cast<int>(value);
}

double SettingReal(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

std::string ReadSettingText(const std::string& iniPath, const char* section, const char* key,
                            const std::string& defaultValue) {
    return GetProfileString(iniPath, section, key, defaultValue);
}

void CTrelvikDlg::LoadSettings() {
    CProfileFile profile;
    profile.Load(m_iniPath);
    auto get = [&profile](const char* section, const char* key, const char* defaultValue) {
        return profile.Get(section, key, defaultValue);
    };

    // Selecting the tab here raises no change event; the layout follows with WM_UPDATE_STATE.
    const int tab = SettingInt(get("FUNC", "FUNC", "0"));
    m_sourceTab.SetCurSel(tab == 1 || tab == 2 ? tab : 0);

    m_comPortEdit.SetWindowText(get("COMM", "COM", "1"));
    m_baudRateEdit.SetWindowText(get("COMM", "BAUD", "9600"));
    m_autoConnectCheck.SetCheck(SettingInt(get("COMM", "AUTO", "0")) != 0);

    const double latitude =
        InRangeOr(SettingReal(get("USO", "LAT", "43.068625")), LATITUDE_LIMIT, DEFAULT_LATITUDE);
    m_latEdit.SetWindowText(FormatDegrees(latitude));
    const double longitude =
        InRangeOr(SettingReal(get("USO", "LNG", "141.350801")), LONGITUDE_LIMIT, DEFAULT_LONGITUDE);
    m_lngEdit.SetWindowText(FormatDegrees(longitude));
    int heading = SettingInt(get("USO", "ANGLE", "0"));
    if (heading < 0 || heading > HEADING_MAX)
        heading = 0;
    m_angleEdit.SetWindowText(FormatInt(heading));

    m_logOutputCheck.SetCheck(SettingInt(get("LOG", "LOGOUT", "0")) != 0);
    m_logFolderEdit.SetWindowText(get("LOG", "LOGDIR", ""));
    m_gmapInterval = SettingInt(get("LOG", "GMAPIVAL", "5"));
    if (m_gmapInterval < 1 || m_gmapInterval > GMAP_INTERVAL_MAX)
        m_gmapInterval = DEFAULT_GMAP_INTERVAL;
    m_logAllSentences = SettingInt(get("LOG", "ALLLOG", "0")) != 0;
    m_logDuringReplay = SettingInt(get("LOG", "REGPS", "0")) != 0;

    const int x = SettingInt(get("GENERAL", "XPOS", "-9999"));
    const int y = SettingInt(get("GENERAL", "YPOS", "-9999"));
    if (x != NO_POSITION && y != NO_POSITION)
        m_host.MoveMainWindow(x, y);

    m_forwardCheck.SetCheck(SettingInt(get("SPECIAL", "TRANS", "0")) != 0);
    // A port number above 0 or a device path (what the serial port takes as it stands), the two
    // forms the port fields accept; anything else names no port and leaves the field empty.
    const std::string forwardPort = get("SPECIAL", "TRANSCOM", "");
    const bool isDevicePath =
        !forwardPort.empty() && PortDeviceFromText(forwardPort) == forwardPort;
    const bool namesPort = SettingInt(forwardPort) > 0 || isDevicePath;
    m_forwardPortEdit.SetWindowText(namesPort ? forwardPort : std::string());
    const bool forwardAll = SettingInt(get("SPECIAL", "TRANSALL", "1")) != 0;
    m_forwardAllRadio.SetCheck(forwardAll);
    m_forwardGgaRmcRadio.SetCheck(!forwardAll);
    // Only the exact text "0" leaves the announcements off.
    m_clipSpeedCheck.SetCheck(get("SPECIAL", "CLIPSPEED", "0") != "0");
    m_clipMinSpeedEdit.SetWindowText(
        FormatInt(std::max(0, SettingInt(get("SPECIAL", "CLIPMIN", "0")))));
    m_clipFormatUp = get("SPECIAL", "CLIPFMTUP", "%dキロあげ");
    m_clipFormatDown = get("SPECIAL", "CLIPFMTDOWN", "%dキロさげ");
    m_floatingInfoCheck.SetCheck(SettingInt(get("SPECIAL", "FLOATINGINFO", "0")) != 0);
    m_floatingX = SettingInt(get("SPECIAL", "FLOATINGXPOS", "-9999"));
    m_floatingY = SettingInt(get("SPECIAL", "FLOATINGYPOS", "-9999"));
    m_outputDirection = SettingInt(get("SPECIAL", "OUTPUTDIRECTION", "1"));

    switch (SettingInt(get("SHELLEXECUTE", "BROWSER", "1"))) {
        case BROWSER_FIREFOX:
            m_browser = IDC_OPT_FIREFOX;
            break;
        case BROWSER_CHROME:
            m_browser = IDC_OPT_CHROME;
            break;
        case BROWSER_EDGE:
            m_browser = IDC_OPT_EDGE;
            break;
        default:
            m_browser = IDC_OPT_DEFAULT_BROWSER;
            break;
    }
    m_browserExecute = get("SHELLEXECUTE", "EXECUTE", "");
    m_browserOption = get("SHELLEXECUTE", "OPTION", "");
}

void CTrelvikDlg::SaveSettings() {
    CProfileFile profile;
    profile.Load(m_iniPath);
    SettingsWriter put(profile);

    const int tab = m_sourceTab.GetCurSel();
    put.Put("FUNC", "FUNC", tab == 1 ? "1" : tab == 2 ? "2" : "0");

    put.Put("COMM", "COM", m_comPortEdit.GetWindowText());
    put.Put("COMM", "BAUD", m_baudRateEdit.GetWindowText());
    put.Put("COMM", "AUTO", Flag(m_autoConnectCheck.GetCheck()));

    // The start fields are stored as typed; they are checked when read.
    put.Put("USO", "LAT", m_latEdit.GetWindowText());
    put.Put("USO", "LNG", m_lngEdit.GetWindowText());
    put.Put("USO", "ANGLE", m_angleEdit.GetWindowText());

    put.Put("LOG", "LOGOUT", Flag(m_logOutputCheck.GetCheck()));
    put.Put("LOG", "LOGDIR", m_logFolderEdit.GetWindowText());
    put.Put("LOG", "GMAPIVAL", FormatInt(m_gmapInterval));
    put.Put("LOG", "ALLLOG", Flag(m_logAllSentences));
    put.Put("LOG", "REGPS", Flag(m_logDuringReplay));

    // A minimised window has no place worth keeping.
    if (!m_host.IsMinimized()) {
        int x = 0;
        int y = 0;
        m_host.GetMainWindowPos(x, y);
        put.Put("GENERAL", "XPOS", FormatInt(x));
        put.Put("GENERAL", "YPOS", FormatInt(y));
    }

    put.Put("SPECIAL", "TRANS", Flag(m_forwardCheck.GetCheck()));
    put.Put("SPECIAL", "TRANSCOM", m_forwardPortEdit.GetWindowText());
    put.Put("SPECIAL", "TRANSALL", m_forwardGgaRmcRadio.GetCheck() ? "0" : "1");
    put.Put("SPECIAL", "CLIPSPEED", Flag(m_clipSpeedCheck.GetCheck()));
    put.Put("SPECIAL", "CLIPMIN",
            FormatInt(std::max(0, SettingInt(m_clipMinSpeedEdit.GetWindowText()))));
    put.Put("SPECIAL", "CLIPFMTUP", m_clipFormatUp);
    put.Put("SPECIAL", "CLIPFMTDOWN", m_clipFormatDown);
    if (m_floatingInfoCheck.GetCheck()) {
        put.Put("SPECIAL", "FLOATINGINFO", "1");
    } else {
        // Without the floating window its remembered place is forgotten.
        m_floatingX = NO_POSITION;
        m_floatingY = NO_POSITION;
        put.Put("SPECIAL", "FLOATINGINFO", "0");
    }
    put.Put("SPECIAL", "FLOATINGXPOS", FormatInt(m_floatingX));
    put.Put("SPECIAL", "FLOATINGYPOS", FormatInt(m_floatingY));
    put.Put("SPECIAL", "OUTPUTDIRECTION", FormatInt(m_outputDirection));

    int browser = BROWSER_DEFAULT;
    if (m_browser == IDC_OPT_FIREFOX)
        browser = BROWSER_FIREFOX;
    else if (m_browser == IDC_OPT_CHROME)
        browser = BROWSER_CHROME;
    else if (m_browser == IDC_OPT_EDGE)
        browser = BROWSER_EDGE;
    put.Put("SHELLEXECUTE", "BROWSER", FormatInt(browser));
    put.Put("SHELLEXECUTE", "EXECUTE", m_browserExecute);
    put.Put("SHELLEXECUTE", "OPTION", m_browserOption);

    // A folder that cannot be written keeps the old file; nothing is reported.
    profile.Save();
}
