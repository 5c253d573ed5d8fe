#pragma once

#include <QImage>
#include <QWidget>

#include "gui/DialogBuilder.h"
#include "gui/DialogFont.h"

class CTrelvikDlg;
class QtHost;

/// The program's main window: the main dialog's layout made of real widgets, registered with
/// the host by id, and every user action handed to the dialog's logic. It paints the travel
/// panel, turns minimising and restoring into the dialog's size handling, catches the steering
/// keys of the numeric keypad before any control sees them, and closes on Esc or the close box,
/// which ends the dialog (flushing the log and saving the settings). Enter does nothing.
class MainWindow : public QWidget {
    Q_OBJECT

  public:
    MainWindow(QtHost& host, CTrelvikDlg& dlg);
    ~MainWindow() override;

    /// Runs the dialog's initialisation; call once, before the window is first shown.
    void Initialize();
    /// True once the dialog has been ended (OnDestroy ran).
    bool IsDestroyed() const { return m_destroyed; }

    QWidget* Control(int id) const;
    const BuiltDialog& Controls() const { return m_built; }
    const DialogUnits& Units() const { return m_units; }
    /// The picture of the travel panel as it was last painted (the whole client area).
    const QImage& LastPanelPicture() const { return m_panelPicture; }

    /// The keypad digit (8, 4, 5, 6) of a key of the numeric keypad, with Num Lock on or off;
    /// 0 for any other key.
    static int KeypadDigit(int key, Qt::KeyboardModifiers modifiers);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void WireControls();

    QtHost& m_host;
    CTrelvikDlg& m_dlg;
    DialogUnits m_units;
    BuiltDialog m_built;
    QImage m_panelPicture;
    bool m_initialized = false;
    bool m_destroyed = false;
};
