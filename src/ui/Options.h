#pragma once

#include <string>
#include <vector>

#include "app/Resource.h"

// The options dialog's choice of browser and how the page is handed to it. The modal window
// itself belongs to the front end; this is what it does with the choice.

/// The options dialog's logic: the choice being edited and which radio shows it.
class COptDlg {
  public:
    /// The radio that shows the choice: Firefox, Chrome or Edge for their ids, the default
    /// browser for any other value.
    int CheckedRadio() const;
    /// A click on a radio makes its id the choice.
    void OnRadioClicked(int radioId);

    int m_browser = IDC_OPT_FIREFOX;
};

/// The note of the options dialog ("\r\n" line breaks).
extern const char* const OPTION_NOTE_TEXT;

/// The text of the options dialog's line that says where the files are: the settings folder and
/// the data folder ("保存先 " and the folder when they are one).
std::string FilesPlaceText();

/// One way to start a browser: the program and its arguments, each argument passed as it stands
/// (never through a shell).
struct BrowserLaunch {
    std::vector<std::string> programs;  // tried in this order until one starts
    std::vector<std::string> arguments;
    bool openDocument = false;  // open the page with the desktop's default application instead
};

/// How the page at `pagePath` is opened for a browser choice and the user's own program
/// (EXECUTE) with its option text (OPTION).
BrowserLaunch ChooseBrowserLaunch(int browser, const std::string& execute,
                                  const std::string& option, const std::string& pagePath);
