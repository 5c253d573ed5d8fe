#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <string>

#include "display/Canvas.h"

/// The panel's canvas over an off-screen picture: a QImage drawn with a QPainter, which the
/// window then copies to the screen in one go.
class QtCanvas : public ICanvas {
  public:
    /// A picture of `width` x `height` px of the window, with `pixelRatio` device pixels to
    /// one of them (a high-resolution screen's), so that it is copied without scaling.
    QtCanvas(int width, int height, double pixelRatio = 1.0);
    ~QtCanvas() override;
    QtCanvas(const QtCanvas&) = delete;
    QtCanvas& operator=(const QtCanvas&) = delete;

    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    void FillRect(const Rect& rect, Rgb colour) override;
    void DrawLine(CanvasPoint from, CanvasPoint to, Rgb colour, int penWidth) override;
    void DrawCircle(const Rect& box, Rgb colour, int penWidth) override;
    void FillSector(const Rect& box, double startDegrees, double sweepDegrees, Rgb fill,
                    Rgb outline) override;
    void DrawText(const std::string& text, const Rect& box, const CanvasFont* font, Rgb colour,
                  Rgb background) override;

    /// Ends the drawing and hands over the picture.
    const QImage& Finish();

    static QColor ToQColor(Rgb colour);
    static QRect ToQRect(const Rect& rect);

  private:
    int m_width;
    int m_height;
    QImage m_image;
    QPainter m_painter;
    QFont m_defaultFont;
};
