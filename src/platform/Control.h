#pragma once

#include <string>

#include "platform/Host.h"

// A control of a dialog, reached by its id through the host. The members of the dialog that the
// program's logic talks to ("the status line", "the start button") are such references, so the
// logic reads like the operations it performs and never touches a widget itself.
class CControl {
  public:
    CControl() = default;
    explicit CControl(int id) : m_id(id) {}

    void Attach(IHost* host) { m_host = host; }
    int GetDlgCtrlID() const { return m_id; }
    IHost* GetHost() const { return m_host; }

    std::string GetWindowText() const { return m_host ? m_host->GetText(m_id) : std::string(); }
    void SetWindowText(const std::string& text) {
        if (m_host)
            m_host->SetText(m_id, text);
    }
    /// Check boxes and radio buttons: 1 when checked, else 0.
    int GetCheck() const { return m_host && m_host->IsChecked(m_id) ? 1 : 0; }
    void SetCheck(int checked) {
        if (m_host)
            m_host->SetChecked(m_id, checked != 0);
    }
    bool IsWindowEnabled() const { return m_host && m_host->IsEnabled(m_id); }
    void EnableWindow(bool enable = true) {
        if (m_host)
            m_host->SetEnabled(m_id, enable);
    }
    bool IsReadOnly() const { return m_host && m_host->IsReadOnly(m_id); }
    void SetReadOnly(bool readOnly = true) {
        if (m_host)
            m_host->SetReadOnly(m_id, readOnly);
    }
    bool IsWindowVisible() const { return m_host && m_host->IsVisible(m_id); }
    void ShowWindow(bool show) {
        if (m_host)
            m_host->SetVisible(m_id, show);
    }
    /// Push buttons: the pressed look.
    bool GetState() const { return m_host && m_host->IsPressed(m_id); }
    void SetState(bool pressed) {
        if (m_host)
            m_host->SetPressed(m_id, pressed);
    }
    void SetFocus() {
        if (m_host)
            m_host->SetFocus(m_id);
    }
    /// Tab controls.
    int GetCurSel() const { return m_host ? m_host->GetCurSel(m_id) : -1; }
    void SetCurSel(int item) {
        if (m_host)
            m_host->SetCurSel(m_id, item);
    }
    void HighlightItem(int item, bool highlight) {
        if (m_host)
            m_host->SetTabHighlight(m_id, item, highlight);
    }

  private:
    int m_id = 0;
    IHost* m_host = nullptr;
};

using CEdit = CControl;
using CButton = CControl;
using CStatic = CControl;
using CTabCtrl = CControl;
