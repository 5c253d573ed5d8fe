#pragma once

#include <QWidget>

class CTrelvikDlg;

/// The floating travel-info window: frameless, above other windows, without a task-bar button
/// and without an owner, so it stays on screen while the main window is minimised. It paints
/// the dialog's CInfoDlg off screen and copies the picture in one go, and hands it the mouse.
class InfoWindow : public QWidget {
    Q_OBJECT

  public:
    InfoWindow(CTrelvikDlg& dlg, const QSize& size);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    CTrelvikDlg& m_dlg;
};
