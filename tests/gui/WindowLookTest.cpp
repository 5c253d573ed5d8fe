#include <gtest/gtest.h>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <cmath>
#include <cstdio>
#include <map>

#include "GuiSession.h"
#include "display/InfoDlg.h"
#include "gui/QtCanvas.h"

// How the main window looks on the desktop it runs on: its face comes from the desktop's
// palette, every text stays readable on a dark theme as on a light one (measured on the rendered
// pixels), and a note raised over other texts hides them.

namespace {

using gui_test::Session;

/// Sets the application's palette, as a desktop theme does, while it lives.
class DesktopPalette {
  public:
    explicit DesktopPalette(const QPalette& palette) : m_old(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~DesktopPalette() { QApplication::setPalette(m_old); }
    DesktopPalette(const DesktopPalette&) = delete;
    DesktopPalette& operator=(const DesktopPalette&) = delete;

  private:
    QPalette m_old;
};

/// A dark desktop theme: light texts on dark faces.
QPalette DarkPalette() {
    QPalette dark;
    const QColor face(53, 53, 53);
    const QColor base(35, 35, 35);
    const QColor light(240, 240, 240);
    const QColor dimmed(127, 127, 127);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, face);
        dark.setColor(group, QPalette::WindowText, light);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, face);
        dark.setColor(group, QPalette::Text, light);
        dark.setColor(group, QPalette::Button, face);
        dark.setColor(group, QPalette::ButtonText, light);
        dark.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        dark.setColor(group, QPalette::HighlightedText, Qt::black);
        dark.setColor(group, QPalette::ToolTipBase, light);
        dark.setColor(group, QPalette::ToolTipText, face);
        dark.setColor(group, QPalette::PlaceholderText, dimmed);
        dark.setColor(group, QPalette::Light, QColor(80, 80, 80));
        dark.setColor(group, QPalette::Midlight, QColor(66, 66, 66));
        dark.setColor(group, QPalette::Mid, QColor(40, 40, 40));
        dark.setColor(group, QPalette::Dark, QColor(30, 30, 30));
        dark.setColor(group, QPalette::Shadow, QColor(20, 20, 20));
    }
    dark.setColor(QPalette::Disabled, QPalette::Window, face);
    dark.setColor(QPalette::Disabled, QPalette::Button, face);
    dark.setColor(QPalette::Disabled, QPalette::Base, face);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, dimmed);
    return dark;
}

/// Relative luminance of a colour (sRGB, as the web's contrast rules define it).
double Luminance(QRgb colour) {
    auto channel = [](int value) {
        double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) +
           0.0722 * channel(qBlue(colour));
}

/// The contrast ratio of two colours, 1 (same) to 21 (black and white).
double Contrast(QRgb a, QRgb b) {
    double la = Luminance(a);
    double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// The contrast of a text as it reached the screen: its background is the commonest colour of
/// the area, its colour the pixel farthest from that (the core of a stroke, not its smoothed
/// edge).
struct TextContrast {
    QRgb background = 0;
    QRgb text = 0;
    double ratio = 1.0;
};

TextContrast MeasureText(const QImage& shot, const QRect& area) {
    std::map<QRgb, int> counts;
    QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[shot.pixel(x, y) & 0xFFFFFFu];
    TextContrast measured;
    int most = 0;
    for (const auto& [colour, count] : counts) {
        if (count > most) {
            most = count;
            measured.background = colour;
        }
    }
    for (const auto& [colour, count] : counts) {
        double ratio = Contrast(colour, measured.background);
        if (ratio > measured.ratio) {
            measured.ratio = ratio;
            measured.text = colour;
        }
    }
    return measured;
}

/// Where a control's own text lies, in window coordinates.
QRect TextArea(QWidget* widget) {
    QRect local;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        int flags =
            static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        local = label->fontMetrics().boundingRect(label->contentsRect(), flags, label->text());
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        bool radio = qobject_cast<QRadioButton*>(widget) != nullptr;
        local = button->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, button);
    } else {
        // A line edit: inside its frame.
        local = widget->rect().adjusted(3, 3, -3, -3);
    }
    local = local.intersected(widget->rect());
    return QRect(widget->mapTo(widget->window(), local.topLeft()), local.size());
}

std::string Describe(QWidget* widget) {
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget))
        text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        text = button->text();
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        text = edit->text();
    return widget->objectName().toStdString() + " \"" + text.toStdString() + "\"";
}

/// The texts a user reads on the page now shown: labels, check boxes, radio buttons and the
/// line edits (the status line, read-only fields), where they are enabled and hold a text.
std::vector<QWidget*> ReadableTexts(const Session& s) {
    std::vector<QWidget*> texts;
    for (const auto& [control, widget] : s.window->Controls().controls) {
        if (!widget->isVisible() || !widget->isEnabled())
            continue;
        bool hasText = false;
        if (auto* label = qobject_cast<QLabel*>(widget))
            hasText = !label->text().trimmed().isEmpty();
        else if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget))
            hasText = !qobject_cast<QAbstractButton*>(widget)->text().isEmpty();
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            hasText = !edit->text().isEmpty();
        // A text that a raised control covers is not there to be read.
        QPoint middle = widget->rect().center();
        QWidget* top = s.window->childAt(widget->mapTo(s.window.get(), middle));
        bool covered = top && top != widget && !widget->isAncestorOf(top);
        if (hasText && !covered)
            texts.push_back(widget);
    }
    return texts;
}

constexpr double MIN_TEXT_CONTRAST = 4.5;

struct Theme {
    const char* name;
    QPalette (*palette)();
};

QPalette LightPalette() {
    return QApplication::style()->standardPalette();
}

class WindowLookTest : public ::testing::TestWithParam<Theme> {};

TEST_P(WindowLookTest, EveryTextOfEveryPageIsReadable) {
    gui_test::App();
    DesktopPalette desktop(GetParam().palette());
    Session s;
    ASSERT_TRUE(s.Exposed());
    // A field the running program makes read-only, with a value in it.
    s.host->SetText(IDC_COM_PORT, "3");
    s.host->SetReadOnly(IDC_COM_PORT, true);
    ASSERT_FALSE(s.host->GetText(IDC_STATUS).empty());

    for (int page = 0; page < 3; ++page) {
        s.ChooseTab(page);
        QImage shot = s.window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        shot.setDevicePixelRatio(1.0);
        if (shot.size() != s.window->size())
            shot = shot.scaled(s.window->size());
        if (page != 1) {
            gui_test::SaveArtifact(
                shot, QStringLiteral("main-window-%1-page%2.png").arg(GetParam().name).arg(page));
        }
        std::vector<QWidget*> texts = ReadableTexts(s);
        EXPECT_GE(texts.size(), 8u) << "page " << page << ": the texts were not found";
        for (QWidget* widget : texts) {
            TextContrast contrast = MeasureText(shot, TextArea(widget));
            if (qEnvironmentVariableIsSet("TRELVIK_SHOW_CONTRAST"))
                std::printf("%s page %d %5.2f %s\n", GetParam().name, page, contrast.ratio,
                            Describe(widget).c_str());
            EXPECT_GE(contrast.ratio, MIN_TEXT_CONTRAST)
                << "page " << page << ": " << Describe(widget) << std::hex << " text "
                << contrast.text << " on " << contrast.background;
        }
        TextContrast status = MeasureText(shot, TextArea(s.W(IDC_STATUS)));
        EXPECT_GE(status.ratio, MIN_TEXT_CONTRAST) << "status line";
        if (qEnvironmentVariableIsSet("TRELVIK_SHOW_CONTRAST"))
            std::printf("%s page %d %5.2f status line\n", GetParam().name, page, status.ratio);
    }
}

TEST_P(WindowLookTest, PanelAndFloatingWindowWearTheDesktopsButtonFace) {
    gui_test::App();
    QPalette palette = GetParam().palette();
    DesktopPalette desktop(palette);
    Session s;
    QRgb face = palette.color(QPalette::Active, QPalette::Button).rgb() & 0xFFFFFFu;
    EXPECT_EQ(s.dlg->m_panelBkColor, face);
    ASSERT_NE(s.dlg->m_infoDlg, nullptr);
    EXPECT_EQ(s.dlg->m_infoDlg->m_bkColor, face);

    QImage shot = s.window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Inside the speed cell, right of its texts, and around the window's edge: the face.
    const Rect& speed = s.dlg->m_speedRect;
    EXPECT_EQ(shot.pixel(speed.right - 2, speed.bottom - 2) & 0xFFFFFFu, face);
    EXPECT_EQ(shot.pixel(2, shot.height() - 2) & 0xFFFFFFu, face);
}

INSTANTIATE_TEST_SUITE_P(Themes, WindowLookTest,
                         ::testing::Values(Theme{"light", &LightPalette},
                                           Theme{"dark", &DarkPalette}),
                         [](const ::testing::TestParamInfo<Theme>& param) {
                             return std::string(param.param.name);
                         });

void PrintTo(const Theme& theme, std::ostream* out) {
    *out << theme.name;
}

TEST(WindowLookTest, ReplayPageNoteHidesTheLogGroupsTextsUnderIt) {
    Session s;
    // The log group's texts show on the other pages and are hidden on the replay page, so none
    // shows through the note in any face.
    for (int id : {IDC_LOG_FOLDER_LABEL, IDC_LOG_DROP_NOTE}) {
        ASSERT_NE(s.W(id), nullptr) << id;
        EXPECT_TRUE(s.W(id)->isVisible()) << id;
    }
    s.ChooseTab(2);
    QWidget* note = s.W(IDC_REPLAY_LOG_NOTE);
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(note->isVisible());
    for (int id : {IDC_LOG_FOLDER_LABEL, IDC_LOG_DROP_NOTE})
        EXPECT_FALSE(s.W(id)->isVisible()) << id;

    // What the window shows there is the note alone: its face and its own text.
    QImage shot = s.window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage alone = note->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage there = shot.copy(note->geometry());
    gui_test::SaveArtifact(there, "replay-note.png");
    EXPECT_TRUE(there == alone) << "texts under the note show through it";
}

}  // namespace
