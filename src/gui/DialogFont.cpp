#include "gui/DialogFont.h"

#include <QFontMetricsF>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "ui/DialogTemplate.h"

namespace {
// 72 points to the inch, and the windows were laid out on 96 pixels to the inch.
constexpr double LAYOUT_PIXELS_PER_POINT = 96.0 / 72.0;

const QStringList& ProportionalGothics() {
    static const QStringList faces{"IPAPGothic", "IPAGothic",           "Noto Sans CJK JP",
                                   "VL PGothic", "Droid Sans Japanese", "sans-serif"};
    return faces;
}
const QStringList& MonospacedGothics() {
    static const QStringList faces{"IPAGothic",  "Noto Sans Mono CJK JP", "VL Gothic",
                                   "IPAPGothic", "Noto Sans CJK JP",      "monospace"};
    return faces;
}
}  // namespace

void InstallFontSubstitutes() {
    QFont::insertSubstitutions("MS UI Gothic", ProportionalGothics());
    QFont::insertSubstitutions("MS Shell Dlg", ProportionalGothics());
    QFont::insertSubstitutions("MS PGothic", ProportionalGothics());
    QFont::insertSubstitutions(QString::fromUtf8("ＭＳ Ｐゴシック"), ProportionalGothics());
    QFont::insertSubstitutions("MS Gothic", MonospacedGothics());
    QFont::insertSubstitutions(QString::fromUtf8("ＭＳ ゴシック"), MonospacedGothics());
}

QFont FontByCellHeight(const QString& face, int cellHeightPx, int weight) {
    QFont font(face);
    font.setStyleHint(QFont::AnyStyle, QFont::PreferAntialias);
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    int cell = std::max(1, cellHeightPx);
    font.setPixelSize(cell);
    // A pixel size is the em; the cell adds what the face draws above and below it.
    QFontMetricsF metrics(font);
    double drawn = metrics.ascent() + metrics.descent();
    if (drawn > 0.0)
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(cell * cell / drawn))));
    return font;
}

QFont DialogFontOf(const DialogTemplate& dialog) {
    int cell = static_cast<int>(std::lround(dialog.fontPoints * LAYOUT_PIXELS_PER_POINT));
    return FontByCellHeight(QString::fromUtf8(dialog.fontFace), cell);
}

DialogUnits::DialogUnits(const QFont& font) {
    QFontMetricsF metrics(font);
    // The average width of the 52 Latin letters, rounded up by half as the dialog manager does.
    double letters =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int width = static_cast<int>(std::lround(letters));
    m_baseX = std::max(1, (width / 26 + 1) / 2);
    m_baseY = std::max(1, static_cast<int>(std::lround(metrics.ascent() + metrics.descent())));
}
