#include "gui/SteerButton.h"

#include <QMouseEvent>

SteerButton::SteerButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setAutoDefault(false);
}

void SteerButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onPress)
        onPress();
    QPushButton::mousePressEvent(event);
}

void SteerButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onDoubleClick)
        onDoubleClick();
    // The second press of a double click shows the button pressed like the first one did; the
    // press handler is not run again, so the press is reported once.
    QPushButton::mousePressEvent(event);
}

void SteerButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onRelease)
        onRelease();
    QPushButton::mouseReleaseEvent(event);
}
