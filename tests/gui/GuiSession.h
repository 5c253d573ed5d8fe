#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/TrelvikDlg.h"
#include "gui/DialogFont.h"
#include "gui/MainWindow.h"
#include "gui/QtHost.h"
#include "platform/Paths.h"

// What the window tests share: one application object for the whole test program on Qt's
// offscreen platform, a real main window over the real dialog logic in a temporary folder that
// stands for the executable's folder, a watcher that answers modal boxes, and the artifacts
// folder for screenshots.

namespace gui_test {

/// The test program's application object (made by its main).
inline QApplication& App() {
    return *qApp;
}

/// Lets queued calls, posted messages and repaints run.
inline void Pump() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
    }
}

/// Waits for `condition`, pumping events; false when it did not come within `limitMs`. The limit
/// only stops a broken test from hanging; nothing here measures speed.
inline bool WaitFor(const std::function<bool()>& condition, int limitMs = 10000) {
    return QTest::qWaitFor(condition, limitMs);
}

/// Where screenshots go: TRELVIK_ARTIFACTS, or the build's artifacts folder.
inline QString ArtifactsDir() {
    QString dir = qEnvironmentVariable("TRELVIK_ARTIFACTS");
    if (dir.isEmpty())
        dir = TRELVIK_DEFAULT_ARTIFACTS;
    QDir().mkpath(dir);
    return dir;
}

inline bool SaveArtifact(const QImage& image, const QString& name) {
    return image.save(ArtifactsDir() + "/" + name);
}

/// Answers every modal box that opens while it lives: records a message box's text and caption
/// and presses its OK; any other modal window goes to `onOther`, or is rejected.
class ModalAnswerer {
  public:
    struct Box {
        std::string text;
        std::string caption;
    };

    ModalAnswerer() {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() { Answer(); });
        m_timer.start();
    }

    std::function<void(QWidget*)> onOther;
    std::vector<Box> m_boxes;

  private:
    void Answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            m_boxes.push_back({box->text().toStdString(), box->windowTitle().toStdString()});
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
            return;
        }
        if (onOther) {
            auto handler = onOther;
            handler(modal);
        } else {
            modal->close();
        }
    }

    QTimer m_timer;
};

/// A real main window over the real dialog logic. The executable seems to live in a fresh
/// temporary folder, so settings, position file and logs land there.
class Session {
  public:
    /// `ini`: the settings file's text to start with (none when empty).
    explicit Session(const std::string& ini = std::string()) {
        App();
        char pattern[] = "/tmp/trelvik-gui-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_dir = made ? std::string(made) + "/" : std::string("/tmp/");
        SetExecutablePathOverride(m_dir + "trelvik");
        // The dialog starts its page server: on a free port, never one another test holds.
        SetDefaultPageServerPort(0);
        if (!ini.empty())
            std::ofstream(m_dir + "trelvik.ini", std::ios::binary) << ini;
        host = std::make_unique<QtHost>();
        dlg = std::make_unique<CTrelvikDlg>(*host);
        window = std::make_unique<MainWindow>(*host, *dlg);
        window->Initialize();
        window->show();
        m_exposed = QTest::qWaitForWindowExposed(window.get());
        Pump();
    }

    ~Session() {
        if (window)
            window->close();
        window.reset();
        dlg.reset();
        host.reset();
        Pump();
        SetExecutablePathOverride("");
        std::error_code ignored;
        if (m_dir.size() > 5)
            std::filesystem::remove_all(m_dir, ignored);
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    QWidget* W(int id) const { return window->Control(id); }
    template <class T>
    T* As(int id) const {
        return qobject_cast<T*>(window->Control(id));
    }
    const std::string& Dir() const { return m_dir; }
    bool Exposed() const { return m_exposed; }
    std::string File(const std::string& name) const { return m_dir + name; }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    /// A user's click on a control, in its middle.
    void Click(int id) const {
        QTest::mouseClick(W(id), Qt::LeftButton, Qt::NoModifier, W(id)->rect().center());
        Pump();
    }
    /// A user's choice of a tab of the source tab strip.
    void ChooseTab(int index) const;
    /// A user's typing into an edit, replacing its text.
    void Type(int id, const QString& text) const;

    std::unique_ptr<QtHost> host;
    std::unique_ptr<CTrelvikDlg> dlg;
    std::unique_ptr<MainWindow> window;

  private:
    std::string m_dir;
    bool m_exposed = false;
};

}  // namespace gui_test
