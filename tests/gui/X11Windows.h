#pragma once

#include <sys/types.h>
#include <cstdint>
#include <string>
#include <vector>

// What a test sees of top-level windows on an X11 display, the way a window manager and a task
// bar see them: the managed client list, who owns a window, whether it is shown or iconified,
// and the requests a task bar sends (iconify, activate). Only built with xcb.

namespace gui_test {

/// The ICCCM WM_STATE of a client window.
enum class WmState { None = -1, Withdrawn = 0, Normal = 1, Iconic = 3 };

class X11Windows {
  public:
    /// Connects to `display` (":N").
    explicit X11Windows(const std::string& display);
    ~X11Windows();
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    bool Ok() const;
    /// A window manager runs on the display (it announced itself on the root window).
    bool HasWindowManager() const;
    /// Whether the window manager takes windows in yet: a small window of the test's own is
    /// mapped (again, on each call, since a request made while the manager was still starting
    /// may be dropped) until the manager has taken it in. Call until true, then EndProbe.
    bool ManagesNewWindows();
    void EndProbe();
    /// The managed windows of process `pid`, in the order the window manager lists them.
    std::vector<uint32_t> ClientsOf(pid_t pid) const;
    WmState StateOf(uint32_t window) const;
    /// Mapped, and all its ancestors too: on the screen unless covered.
    bool IsViewable(uint32_t window) const;
    /// `_NET_WM_STATE` of the window names `state` (for example "_NET_WM_STATE_HIDDEN").
    bool HasNetState(uint32_t window, const char* state) const;
    /// The top-level windows as the server has them, and the window manager's client list, for a
    /// failure's message.
    std::string Dump() const;
    /// Asks the window manager to iconify `window`, as a task bar does.
    void Iconify(uint32_t window) const;
    /// Asks the window manager to show and activate `window`, as a task bar's click does.
    void Activate(uint32_t window) const;

  private:
    struct Connection;
    Connection* m_x;
    uint32_t m_probe = 0;
};

}  // namespace gui_test
