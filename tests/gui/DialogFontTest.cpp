/*
 * Checks how dialog units become pixels and how the Windows face names of a dialog become usable
 * Qt fonts. The two meet in the last check, where the base units are measured from the main
 * window's own font.
 */
#include <gtest/gtest.h>
#include <QFontInfo>
#include <QFontMetricsF>

#include "GuiSession.h"
#include "gui/DialogFont.h"
#include "ui/DialogTemplate.h"

namespace {

TEST(DialogUnitsTest, UnitsScaleByTheFontsBaseUnitsAndRoundHalfAway) {
    // A unit is a quarter of the base width across and an eighth of the base height down: 211 * 7
    // / 4 = 369.25 and 295 * 12 / 8 = 442.5.
    DialogUnits units(7, 12);  // the layout's own face: 7 px wide, 12 px high
    EXPECT_EQ(units.X(4), 7);
    EXPECT_EQ(units.Y(8), 12);
    EXPECT_EQ(units.X(211), 369);  // 369.25
    EXPECT_EQ(units.Y(295), 443);  // 442.5
    EXPECT_EQ(units.X(1), 2);      // 1.75
    EXPECT_EQ(units.Y(1), 2);      // 1.5
    EXPECT_EQ(units.X(-1), -2);
    EXPECT_EQ(units.Rect(7, 5, 44, 16), QRect(12, 8, 77, 24));
}

TEST(DialogFontTest, WindowsFacesResolveToJapaneseFacesOfTheAskedCellHeight) {
    // Qt needs its application object before fonts can be used.
    gui_test::App();
    struct Case {
        const char* face;
        int cell;
        int weight;
    };
    for (Case c : {Case{"ＭＳ ゴシック", 28, 900}, Case{"ＭＳ ゴシック", 11, 400},
                   Case{"MS UI Gothic", 12, 400}, Case{"MS Shell Dlg", 11, 400}}) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.cell));
        QFont font = FontByCellHeight(QString::fromUtf8(c.face), c.cell, c.weight);
        QFontMetricsF metrics(font);
        EXPECT_TRUE(metrics.inFont(QChar(0x8D70)));  // 走
        EXPECT_NEAR(metrics.ascent() + metrics.descent(), c.cell, 1.5);
        EXPECT_EQ(font.weight(), static_cast<QFont::Weight>(c.weight));
    }
    // The main window's face gives the units it was laid out with.
    DialogUnits units(DialogFontOf(MainDialogTemplate()));
    EXPECT_EQ(units.BaseY(), 12);
    EXPECT_GE(units.BaseX(), 6);
    EXPECT_LE(units.BaseX(), 8);
}

}  // namespace
