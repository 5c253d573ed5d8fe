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
    QtCanvas(int width, int height);
    ~QtCanvas() override;
    QtCanvas(const QtCanvas&) = delete;
    QtCanvas& operator=(const QtCanvas&) = delete;

    int Width() const override { return m_image.width(); }
    int Height() const override { return m_image.height(); }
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
    QImage m_image;
    QPainter m_painter;
    QFont m_defaultFont;
};
