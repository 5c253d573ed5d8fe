#pragma once

#include "platform/Control.h"
#include "platform/Host.h"

/// A push button that reports its press and its release (for steering that repeats while held).
/// A press or a double click sends WM_STEER_PRESS with the button's key code to the window that
/// is told, a release sends WM_STEER_RELEASE; the front end shows the pressed look itself.
class CActionButton : public CControl {
  public:
    using CControl::CControl;

    void OnLButtonDown() { Notify(m_pressMessage); }
    void OnLButtonDblClk() { Notify(m_pressMessage); }
    void OnLButtonUp() { Notify(m_releaseMessage); }

    int m_keyCode = 0;                    // 8, 4, 5 or 6
    IHostClient* m_pNotifyWnd = nullptr;  // told of presses; null for none

    /// The two messages sent (the dialog's WM_STEER_PRESS and WM_STEER_RELEASE).
    unsigned m_pressMessage = 0x401;
    unsigned m_releaseMessage = 0x402;

  private:
    void Notify(unsigned message) {
        if (m_pNotifyWnd)
            m_pNotifyWnd->OnMessage(message, static_cast<uintptr_t>(m_keyCode), 0);
    }
};
