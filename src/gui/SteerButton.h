#pragma once

#include <QPushButton>
#include <functional>

/// A push button that reports the press of the left button, a double click (which is a second
/// press) and the release, before it shows itself pressed or released. Holding it repeats the
/// steering action, which is why a click alone is not enough.
class SteerButton : public QPushButton {
    Q_OBJECT

  public:
    explicit SteerButton(const QString& text, QWidget* parent = nullptr);

    std::function<void()> onPress;
    std::function<void()> onDoubleClick;
    std::function<void()> onRelease;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
