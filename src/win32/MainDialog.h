#pragma once

#include "win32/WinApi.h"

#include <memory>
#include <string>
#include <vector>

#include "win32/GdiCanvas.h"
#include "win32/Win32Host.h"

class CTrelvikDlg;

/// The paths of files dropped from Explorer (UTF-8, as the system gives them).
std::vector<std::string> DroppedPaths(HDROP drop);
/// The id of the visible drop field among `fieldIds` under `at` (client px of `dialog`), 0 for
/// none.
int DropFieldAt(HWND dialog, POINT at, const std::vector<int>& fieldIds);

/// The program's main window: a real dialog made from the main layout table, its controls
/// reached through the host by id and every user action handed to the dialog's logic. It paints
/// the travel panel, turns minimising and restoring into the dialog's size handling, takes the
/// numeric keypad's steering keys before any control sees them, accepts files dropped from
/// Explorer, tells the logic of sleep and resume, and closes on Esc or the close box, which
/// ends the dialog (flushing the log and saving the settings). Enter does nothing.
class MainDialog {
  public:
    MainDialog(Win32Host& host, CTrelvikDlg& dlg);
    ~MainDialog();
    MainDialog(const MainDialog&) = delete;
    MainDialog& operator=(const MainDialog&) = delete;

    /// Makes the window (hidden), wires it to the host and runs the dialog's initialisation.
    bool Create(HINSTANCE instance);
    HWND Window() const { return m_window; }
    /// The message loop's first look at a message: true when it was a steering key of the
    /// keypad and is handled. Call before IsDialogMessageW.
    bool PreTranslate(const MSG& message);

    /// The keypad digit (8, 4, 5, 6) of a key: the keypad's digits with Num Lock on, the same
    /// keys with Num Lock off (arrows and clear that are not the separate arrow keys, whose
    /// `extended` flag is set). 0 for any other key.
    static int KeypadDigit(WPARAM virtualKey, bool extended);

  private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK InfoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK SteerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR data);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInit();
    void OnPaint();
    /// After a change of page: the panel's whole area, cells and background, drawn again.
    void RepaintPanelArea();
    void OnCommand(WPARAM wParam, LPARAM lParam);
    void OnDropFiles(HDROP drop);
    /// A WM_POWERBROADCAST event: sleep and one wake for each sleep go to the logic.
    void OnPowerEvent(unsigned event);
    void OnClose();
    HWND MakeInfoWindow();
    LRESULT HandleInfo(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HBRUSH FaceBrush();
    /// The font the controls wear (see ApplyDesignLayout).
    HFONT DialogFont() const;
    void FitVersionLine();

    Win32Host& m_host;
    CTrelvikDlg& m_dlg;
    HINSTANCE m_instance = nullptr;
    HWND m_window = nullptr;
    HBRUSH m_faceBrush = nullptr;
    HFONT m_fittedFont = nullptr;
    COLORREF m_faceColour = 0;
    std::unique_ptr<GdiCanvas> m_panelPicture;
    bool m_initialized = false;
    bool m_destroyed = false;
    bool m_minimized = false;
    bool m_asleep = false;  // the logic was told of a sleep and not yet of the wake
};
