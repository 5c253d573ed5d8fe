#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/Host.h"

/// The host without a window system: controls are a state model, timers run on a clock that a
/// test advances by hand (or on the real clock, for the headless runner), posted messages wait in
/// a queue, and the clipboard, launches and message boxes are recorded.
class HeadlessHost : public IHost {
  public:
    struct Control {
        std::string text;
        bool checked = false;
        bool enabled = true;
        bool readOnly = false;
        bool visible = true;
        bool pressed = false;
        int curSel = -1;
        std::vector<std::string> items;
        std::map<int, bool> highlights;
        std::string toolTip;
    };
    struct Launch {
        std::string program;
        std::vector<std::string> arguments;
    };
    struct Box {
        std::string text;
        std::string caption;
        unsigned type = 0;
    };

    HeadlessHost();
    ~HeadlessHost() override;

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
    void SetFocus(int id) override { m_focus = id; }
    void BringToTop(int id) override { m_raised.push_back(id); }
    void SetToolTip(int id, const std::string& text) override;

    unsigned SetTimer(unsigned id, unsigned periodMs) override;
    void KillTimer(unsigned id) override;
    void PostMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;
    void WakeDialogThread() override;

    void InvalidateMain(const Rect& rect) override;
    void InvalidateInfoWindow() override { ++m_infoInvalidations; }

    bool IsMinimized() const override { return m_minimized; }
    void MinimizeNoActivate() override { m_minimized = true; }
    void RestoreMainWindow() override { m_minimized = false; }
    void GetMainWindowPos(int& x, int& y) const override;
    void MoveMainWindow(int x, int y) override;
    void CloseMainWindow() override { m_closeRequested = true; }

    bool CreateInfoWindow() override;
    bool HasInfoWindow() const override { return m_infoCreated; }
    void ShowInfoWindowAt(int x, int y) override;
    void HideInfoWindow() override { m_infoVisible = false; }
    void GetInfoWindowPos(int& x, int& y) const override;

    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override;
    bool RunOptionsDialog(int& browser) override;
    bool LaunchProgram(const std::string& program,
                       const std::vector<std::string>& arguments) override;
    bool OpenDocument(const std::string& path) override;
    bool FindTopLevelWindow(const std::string& title) const override;
    void SetWaitCursor(bool wait) override { m_waitCursor = wait; }

    bool SetClipboardText(const std::string& text) override;

    // ---- driving it ----------------------------------------------------------------------------
    /// Milliseconds on the manual clock since the host was made.
    int64_t Now() const { return m_nowMs; }
    /// Moves the manual clock forward, delivering posted messages and wake-ups and firing every
    /// timer that falls due on the way, in time order (ties in the order they were set).
    void Advance(int64_t ms);
    /// Delivers the posted messages and a pending wake-up, including those they cause (on the
    /// real clock, one wake-up a call).
    void DispatchPending();
    /// Makes the platform's local clock follow the manual clock, starting at this local time.
    void DriveLocalClock(int year, int month, int day, int hour, int minute, int second);
    /// Runs on the real clock until `stop` becomes true: timers, messages and wake-ups as they
    /// come.
    void RunRealTime(const std::atomic<bool>& stop);
    /// Wakes RunRealTime from another thread (for example a signal watcher).
    void Interrupt();

    bool IsTimerRunning(unsigned id) const { return m_timers.count(id) != 0; }
    unsigned TimerPeriod(unsigned id) const;
    const Control& ControlState(int id) const;

    // ---- what happened -------------------------------------------------------------------------
    std::vector<std::string> m_clipboard;
    bool m_clipboardAvailable = true;
    std::vector<Launch> m_launches;
    std::vector<std::string> m_openedDocuments;
    std::vector<Box> m_messageBoxes;
    // The options dialog: the choices it was opened with, and the scripted answer (the radio
    // clicked, 0 for none, then OK or Cancel).
    std::vector<int> m_optionsDialogShown;
    int m_optionsDialogClick = 0;
    bool m_optionsDialogOk = true;
    // Programs that LaunchProgram cannot start (as if not installed); such launches are not
    // recorded.
    std::set<std::string> m_missingPrograms;
    std::set<std::string> m_windowTitles;  // top-level windows that FindTopLevelWindow sees
    std::vector<Rect> m_mainInvalidations;
    int m_infoInvalidations = 0;
    std::vector<int> m_raised;
    int m_focus = 0;
    bool m_minimized = false;
    bool m_closeRequested = false;
    bool m_waitCursor = false;
    bool m_infoCreated = false;
    bool m_infoVisible = false;
    bool m_canCreateInfoWindow = true;
    int m_mainX = 100, m_mainY = 100;
    int m_infoX = 0, m_infoY = 0;
    // Times RunRealTime's wait ended (a timer, a block, a message, the stop); an idle runner
    // without timers wakes only for the stop.
    int m_idleWakeups = 0;

  private:
    struct Timer {
        unsigned period = 0;
        int64_t due = 0;
        uint64_t order = 0;
    };
    struct Posted {
        unsigned message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    Control& Ensure(int id);
    bool FireNextDue(int64_t limit);

    IHostClient* m_client = nullptr;
    std::map<int, Control> m_controls;
    std::map<unsigned, Timer> m_timers;
    uint64_t m_timerOrder = 0;
    int64_t m_nowMs = 0;
    std::deque<Posted> m_posted;
    std::atomic<bool> m_wakePending{false};
    bool m_realTime = false;
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCondition;
    bool m_drivesLocalClock = false;
};
