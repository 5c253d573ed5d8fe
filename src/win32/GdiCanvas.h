#pragma once

#include "win32/WinApi.h"

#include "display/Canvas.h"

/// The panel's canvas over an off-screen GDI bitmap: the painting goes into a memory device
/// context, which the window then copies to the screen in one go, so nothing flickers.
class GdiCanvas : public ICanvas {
  public:
    /// A picture of `width` x `height` px compatible with `reference` (the window's DC);
    /// `defaultFont` is the font for texts that ask for none (the dialog's).
    GdiCanvas(HDC reference, int width, int height, HFONT defaultFont);
    ~GdiCanvas() override;
    GdiCanvas(const GdiCanvas&) = delete;
    GdiCanvas& operator=(const GdiCanvas&) = delete;

    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    void FillRect(const Rect& rect, Rgb colour) override;
    void DrawLine(CanvasPoint from, CanvasPoint to, Rgb colour, int penWidth) override;
    void DrawCircle(const Rect& box, Rgb colour, int penWidth) override;
    void FillSector(const Rect& box, double startDegrees, double sweepDegrees, Rgb fill,
                    Rgb outline) override;
    void DrawText(const std::string& text, const Rect& box, const CanvasFont* font, Rgb colour,
                  Rgb background) override;

    /// The memory DC holding the picture, to copy from.
    HDC Dc() const { return m_dc; }
    bool IsValid() const { return m_dc && m_bitmap; }

    static COLORREF ToColorRef(Rgb colour);

  private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    HFONT m_defaultFont = nullptr;
};
