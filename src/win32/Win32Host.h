#pragma once

#include "win32/WinApi.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Host.h"

/// Private messages of the main window. The dialog's own WM_USER+n messages travel as
/// POSTED_BASE + n, out of the range the dialog manager uses for its DM_ messages (DM_SETDEFID is
/// WM_USER+1), so a message of the system is never taken for one of the program's.
constexpr UINT WM_TRELVIK_WAKE = WM_APP + 1;
constexpr UINT WM_TRELVIK_POSTED_BASE = WM_APP + 0x100;
constexpr UINT WM_TRELVIK_POSTED_LAST = WM_APP + 0x1FF;
/// The main window's timer that brings a wake-up held back behind input, painting and timers;
/// far from the dialog's own timer ids (1 to 5).
constexpr UINT_PTR TRELVIK_WAKE_TIMER_ID = 0x7E11;

/// The host over real Win32 windows: the main dialog's controls by id (GetDlgItem), timers of
/// the main window, posted messages, the clipboard, launches, message boxes and the floating
/// window. Everything runs on the thread that owns the windows, except WakeDialogThread.
class Win32Host : public IHost {
  public:
    Win32Host() = default;
    ~Win32Host() override;
    Win32Host(const Win32Host&) = delete;
    Win32Host& operator=(const Win32Host&) = delete;

    // ---- wiring, done by the main dialog -------------------------------------------------------
    void SetMainWindow(HWND window);
    HWND MainWindow() const { return m_main; }
    /// Radios of one group: checking one by program unchecks the others, as a click does.
    void SetRadioGroups(std::vector<std::vector<int>> groups) { m_radioGroups = std::move(groups); }
    /// Makes the (hidden) floating window when the logic asks for it.
    void SetInfoWindowFactory(std::function<HWND()> factory) { m_infoFactory = std::move(factory); }
    HWND InfoWindow() const { return m_info; }
    void ForgetInfoWindow() { m_info = nullptr; }
    /// The modal options dialog.
    void SetOptionsDialog(std::function<bool(int&)> run) { m_options = std::move(run); }
    IHostClient* Client() const { return m_client; }
    /// The tooltip window that shows the controls' help texts.
    HWND ToolTipWindow() const { return m_toolTip; }
    bool WaitCursor() const { return m_waitCursor; }
    /// Called for WM_TRELVIK_WAKE. Held back (and brought later by TRELVIK_WAKE_TIMER_ID) while
    /// input, painting or a timer waits.
    void DeliverWake();
    /// Called for WM_TIMER: true when it was the held-back wake-up's timer (then delivered).
    bool DeliverHeldWake(UINT_PTR timerId);

    /// A command line for CreateProcessW: each argument quoted so that the program's start-up
    /// code (CommandLineToArgvW's rules) reads back exactly that argument.
    static std::wstring QuoteArgument(const std::wstring& argument);

    // ---- IHost ---------------------------------------------------------------------------------
    void SetClient(IHostClient* client) override { m_client = client; }
    std::string GetText(int id) const override;
    void SetText(int id, const std::string& text) override;
    bool IsChecked(int id) const override;
    void SetChecked(int id, bool checked) override;
    bool IsEnabled(int id) const override;
    void SetEnabled(int id, bool enabled) override;
    bool IsReadOnly(int id) const override;
    void SetReadOnly(int id, bool readOnly) override;
    bool IsVisible(int id) const override;
    void SetVisible(int id, bool visible) override;
    bool IsPressed(int id) const override;
    void SetPressed(int id, bool pressed) override;
    int GetCurSel(int id) const override;
    void SetCurSel(int id, int item) override;
    void SetTabItems(int id, const std::vector<std::string>& items) override;
    void SetTabHighlight(int id, int item, bool highlight) override;
    void SetFocus(int id) override;
    void BringToTop(int id) override;
    void SetToolTip(int id, const std::string& text) override;

    unsigned SetTimer(unsigned id, unsigned periodMs) override;
    void KillTimer(unsigned id) override;
    void PostMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;
    void WakeDialogThread() override;

    void InvalidateMain(const Rect& rect) override;
    void InvalidateInfoWindow() override;

    bool IsMinimized() const override;
    void MinimizeNoActivate() override;
    void RestoreMainWindow() override;
    void GetMainWindowPos(int& x, int& y) const override;
    void MoveMainWindow(int x, int y) override;
    void CloseMainWindow() override;

    bool CreateInfoWindow() override;
    bool HasInfoWindow() const override { return m_info != nullptr; }
    void ShowInfoWindowAt(int x, int y) override;
    void HideInfoWindow() override;
    void GetInfoWindowPos(int& x, int& y) const override;

    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override;
    bool RunOptionsDialog(int& browser) override;
    bool LaunchProgram(const std::string& program,
                       const std::vector<std::string>& arguments) override;
    bool OpenDocument(const std::string& path) override;
    bool FindTopLevelWindow(const std::string& title) const override;
    void SetWaitCursor(bool wait) override;

    bool SetClipboardText(const std::string& text) override;

  private:
    HWND Control(int id) const;
    const std::vector<int>* GroupOf(int id) const;

    IHostClient* m_client = nullptr;
    HWND m_main = nullptr;
    HWND m_info = nullptr;
    HWND m_toolTip = nullptr;
    std::function<HWND()> m_infoFactory;
    std::function<bool(int&)> m_options;
    std::vector<std::vector<int>> m_radioGroups;
    std::atomic<bool> m_wakePending{false};
    bool m_waitCursor = false;
};
