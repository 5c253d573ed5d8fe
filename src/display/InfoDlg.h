#pragma once

#include "display/Canvas.h"
#include "platform/Host.h"

class CTrelvikDlg;

// The floating travel-info window: the panel of the main window plus the date and time of the
// last fix and the top speed, shown while the main window is minimised. The user drags it with
// the left button, restores the main window with a right click and clears the top speed with a
// double click.
//
// This is the window's logic; the front end makes the window (through the host), hands it the
// mouse and asks it to paint. The object lives as long as the main dialog, which deletes it.
class CInfoDlg {
  public:
    CInfoDlg() = default;
    CInfoDlg(const CInfoDlg&) = delete;
    CInfoDlg& operator=(const CInfoDlg&) = delete;

    /// Makes the hidden window through the owner's host (`m_mainDlg` must be set) and runs
    /// OnInitDialog. False when the window cannot be made.
    bool Create();
    /// Not dragging, nothing drawn yet, the rectangles and the background colour.
    bool OnInitDialog();

    /// Paints the whole window onto `canvas` (its client area).
    void OnPaint(ICanvas& canvas);

    // Mouse, in client pixels. While a drag runs the window keeps the mouse (the front end's
    // capture), so the release ends it even outside the window.
    void OnLButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnLButtonUp(int x, int y);
    /// The right button's release restores the main window from its minimised state.
    void OnRButtonUp(int x, int y);
    /// A double click clears the trip's top speed and repaints.
    void OnLButtonDblClk(int x, int y);
    /// The default command (Enter) does nothing.
    void OnOK() {}

    Rect m_compassRect{10, 5, 80, 85};
    Rect m_speedRect{80, 5, 205, 45};
    Rect m_distanceRect{80, 45, 205, 85};
    Rect m_avgSpeedRect{205, 5, 330, 45};
    Rect m_travelTimeRect{205, 45, 330, 85};
    Rect m_clockRect{35, 85, 205, 125};
    Rect m_maxSpeedRect{205, 85, 330, 125};
    Rgb m_bkColor = MakeRgb(240, 240, 240);  // the button-face colour
    int m_paintedHeading = -1;               // degrees drawn last, -1 none
    int m_dragStartX = 0;                    // client px of the press that began a drag
    int m_dragStartY = 0;
    int m_dragging = 0;
    CTrelvikDlg* m_mainDlg = nullptr;  // the owner

  private:
    IHost* Host() const;
};
