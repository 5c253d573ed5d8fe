#include "ui/Options.h"

#include "app/TrelvikDlg.h"
#include "platform/CommandLine.h"
#include "platform/ProgramFolders.h"

const char* const OPTION_NOTE_TEXT =
    "FireFoxはあらかじめ、セキュリティ設定を変更してください。\r\n"
    "　アドレスバーに「about:config」を入力し、\r\n"
    "　「security.fileuri.strict_origin_policy」の値を、\r\n"
    "　true から false に変更してください。\r\n"
    "\r\n"
    "Chrome、Edgeは、本プログラムより「--allow-file-access-from-files」\r\n"
    "オプションを付けて実行します。\r\n"
    "　但し、実行時に既にブラウザが起動していると\r\n"
    "　オプションが効かないときがあります。";

namespace {
constexpr const char* FILE_ACCESS_OPTION = "--allow-file-access-from-files";
}  // namespace

std::string FilesPlaceText() {
    const ProgramFolders folders = GetProgramFolders();
    if (folders.settings == folders.data)
        return "保存先 " + folders.data;
    return "設定 " + folders.settings + "　データ " + folders.data;
}

int COptDlg::CheckedRadio() const {
    switch (m_browser) {
        case IDC_OPT_FIREFOX:
        case IDC_OPT_CHROME:
        case IDC_OPT_EDGE:
            return m_browser;
        default:
            return IDC_OPT_DEFAULT_BROWSER;
    }
}

void COptDlg::OnRadioClicked(int radioId) {
    m_browser = radioId;
}

BrowserLaunch ChooseBrowserLaunch(int browser, const std::string& execute,
                                  const std::string& option, const std::string& pagePath) {
    BrowserLaunch launch;
    // A page from the program's own server reads its neighbours without the file-access switch.
    const bool webAddress = pagePath.rfind("http://", 0) == 0;
    switch (browser) {
        case IDC_OPT_FIREFOX:
            launch.programs = {"firefox"};
            launch.arguments = {pagePath};
            break;
        case IDC_OPT_CHROME:
            // "chrome" first, as on the platform the program came from; Linux distributions
            // install the same browser under these names.
            launch.programs = {"chrome", "google-chrome", "google-chrome-stable", "chromium",
                               "chromium-browser"};
            launch.arguments = {FILE_ACCESS_OPTION, pagePath};
            if (webAddress)
                launch.arguments = {pagePath};
            break;
        case IDC_OPT_EDGE:
            launch.programs = {"msedge", "microsoft-edge", "microsoft-edge-stable"};
            launch.arguments = {FILE_ACCESS_OPTION, pagePath};
            if (webAddress)
                launch.arguments = {pagePath};
            break;
        default:
            if (execute.empty()) {
                launch.openDocument = true;
                launch.arguments = {pagePath};
            } else {
                // The user's own program: the arguments of the option text, then the page.
                launch.programs = {execute};
                launch.arguments = SplitCommandLine(option);
                launch.arguments.push_back(pagePath);
            }
            break;
    }
    return launch;
}

void CTrelvikDlg::OnOptions() {
    // The dialog edits a copy; only OK brings the choice back. It is saved at exit.
    int browser = m_browser;
    if (m_host.RunOptionsDialog(browser))
        m_browser = browser;
}

void CTrelvikDlg::OnShowRealtime() {
    // Over the page server when it runs; else the file, as ever.
    const std::string& page = m_realtimeUrl.empty() ? m_realtimeHtmlPath : m_realtimeUrl;
    const BrowserLaunch launch =
        ChooseBrowserLaunch(m_browser, m_browserExecute, m_browserOption, page);
    // A browser that is missing or does not start is not reported: the window stays as it was.
    if (launch.openDocument) {
        m_host.OpenDocument(page);
        return;
    }
    for (const std::string& program : launch.programs) {
        if (m_host.LaunchProgram(program, launch.arguments))
            return;
    }
}
