#pragma once

#include <QLineEdit>
#include <QStringList>
#include <functional>

class QMimeData;

/// An edit field that takes files dragged from a file manager. It accepts a drag of local files
/// only while it is editable; the drop hands the local paths, in drop order, to `onDropFiles`
/// once the drag has ended (so that a message box it shows does not hold the file manager's
/// drag). A drag of text is refused: the field takes paths only.
class DropLineEdit : public QLineEdit {
    Q_OBJECT

  public:
    explicit DropLineEdit(QWidget* parent = nullptr);

    std::function<void(const QStringList& paths)> onDropFiles;

    /// The local paths of a drag's data, in order; other URLs are left out.
    static QStringList LocalPaths(const QMimeData* mime);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    bool Accepts(const QMimeData* mime) const;
};
