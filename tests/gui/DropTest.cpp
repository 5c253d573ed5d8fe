/*
 * Sends Qt drag and drop events to the replay file and log folder fields and checks the text,
 * message boxes and trip state that follow. Files builds the payload, DropOn delivers it, and
 * ModalAnswerer records the boxes that appear. Refusal comes at two stages: a read-only field or a
 * payload without local files turns the drag away silently, while a path of the wrong kind is
 * accepted as a drop and answered with a message.
 */
#include <gtest/gtest.h>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include "GuiSession.h"
#include "gui/DropLineEdit.h"
#include "trip/TripParam.h"

// Files and folders dropped from a file manager onto the two path fields.

namespace {

using gui_test::ModalAnswerer;
using gui_test::Pump;
using gui_test::Session;

/// Drags `mime` onto the field and drops it there, as a file manager does; true when the field
/// took the drag.
bool DropOn(QWidget* field, QMimeData* mime) {
    QPoint at = field->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    if (!enter.isAccepted())
        return false;
    // Qt delivers a drop to a widget that accepted the drag, so the drop is sent after the enter
    // event has been taken.
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &drop);
    Pump();
    return drop.isAccepted();
}

// The caller owns the result. The events hold a plain pointer to it, so it must outlive the call
// to DropOn.
QMimeData* Files(const std::vector<std::string>& paths) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls << QUrl::fromLocalFile(QString::fromStdString(path));
    mime->setUrls(urls);
    return mime;
}

class DropFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"a.log", "b.log", "c.log"})
            std::ofstream(s.File(name)) << "$GPGGA\r\n";
        std::filesystem::create_directory(s.File("logs"));
    }
    Session s;
};

TEST_F(DropFixture, ReplayFieldTakesTheFirstFileAndStartsANewTrip) {
    s.ChooseTab(2);
    // A leftover maximum speed serves as the marker: it goes back to 0 when the drop starts a new
    // trip.
    CTripParam::GetInstance().m_maxSpeed = 55;
    std::unique_ptr<QMimeData> mime(Files({s.File("a.log"), s.File("b.log"), s.File("c.log")}));
    ModalAnswerer answerer;
    ASSERT_TRUE(DropOn(s.W(IDC_NMEA_FILE), mime.get()));
    EXPECT_EQ(s.host->GetText(IDC_NMEA_FILE), s.File("a.log"));
    EXPECT_TRUE(answerer.m_boxes.empty());
    EXPECT_EQ(CTripParam::GetInstance().m_maxSpeed, 0u) << "the trip starts afresh";
}

TEST_F(DropFixture, ReplayFieldRefusesAFolderWithAMessageButStillStartsANewTrip) {
    s.ChooseTab(2);
    s.host->SetText(IDC_NMEA_FILE, "/old/run.log");
    CTripParam::GetInstance().m_maxSpeed = 55;
    std::unique_ptr<QMimeData> mime(Files({s.File("logs")}));
    // Has to exist before the drop, because a modal box that nobody answers would block the test.
    ModalAnswerer answerer;
    ASSERT_TRUE(DropOn(s.W(IDC_NMEA_FILE), mime.get()));
    ASSERT_EQ(answerer.m_boxes.size(), 1u);
    EXPECT_EQ(answerer.m_boxes[0].text, "フォルダのドロップはできません");
    EXPECT_EQ(s.host->GetText(IDC_NMEA_FILE), "/old/run.log");
    EXPECT_EQ(CTripParam::GetInstance().m_maxSpeed, 0u);
}

TEST_F(DropFixture, LogFolderFieldTakesAFolderAndRefusesAFileWhileLoggingIsOn) {
    // Logging is off at first and the folder field read-only, so it takes no drop until this
    // click.
    s.Click(IDC_LOG_OUTPUT);
    ASSERT_FALSE(s.As<QLineEdit>(IDC_LOG_FOLDER)->isReadOnly());
    ModalAnswerer answerer;
    std::unique_ptr<QMimeData> file(Files({s.File("a.log")}));
    ASSERT_TRUE(DropOn(s.W(IDC_LOG_FOLDER), file.get()));
    ASSERT_EQ(answerer.m_boxes.size(), 1u);
    EXPECT_EQ(answerer.m_boxes[0].text, "ファイルのドロップはできません");
    EXPECT_EQ(s.host->GetText(IDC_LOG_FOLDER), "");

    std::unique_ptr<QMimeData> folder(Files({s.File("logs")}));
    ASSERT_TRUE(DropOn(s.W(IDC_LOG_FOLDER), folder.get()));
    EXPECT_EQ(s.host->GetText(IDC_LOG_FOLDER), s.File("logs"));
    // Still the one box from the file before: the folder was taken without a message.
    EXPECT_EQ(answerer.m_boxes.size(), 1u);
}

TEST_F(DropFixture, ReadOnlyFieldsAndDragsWithoutLocalFilesAreRefused) {
    ASSERT_TRUE(s.As<QLineEdit>(IDC_LOG_FOLDER)->isReadOnly()) << "logging is off";
    ModalAnswerer answerer;
    std::unique_ptr<QMimeData> folder(Files({s.File("logs")}));
    // False comes from the enter event here, so no drop is sent and no message box appears.
    EXPECT_FALSE(DropOn(s.W(IDC_LOG_FOLDER), folder.get()));
    EXPECT_EQ(s.host->GetText(IDC_LOG_FOLDER), "");

    auto text = std::make_unique<QMimeData>();
    text->setText(QString::fromStdString(s.File("a.log")));
    EXPECT_FALSE(DropOn(s.W(IDC_NMEA_FILE), text.get()));
    auto web = std::make_unique<QMimeData>();
    // A web address is a URL as well, but it has no local path to put into the field.
    web->setUrls({QUrl("https://example.org/track.log")});
    EXPECT_FALSE(DropOn(s.W(IDC_NMEA_FILE), web.get()));
    EXPECT_EQ(s.host->GetText(IDC_NMEA_FILE), "");
    EXPECT_TRUE(answerer.m_boxes.empty());

    // A mix keeps only the local paths, in order.
    auto mixed = std::make_unique<QMimeData>();
    mixed->setUrls({QUrl("https://example.org/x.log"), QUrl::fromLocalFile("/tmp/b.log"),
                    QUrl::fromLocalFile("/tmp/c.log")});
    EXPECT_EQ(DropLineEdit::LocalPaths(mixed.get()), (QStringList{"/tmp/b.log", "/tmp/c.log"}));
}

}  // namespace
