#pragma once

#include <QFont>
#include <QRect>
#include <QString>

struct DialogTemplate;

// Fonts asked for the way the windows' layouts were designed: by Windows face names and by cell
// height (ascent plus descent) in pixels, and the dialog units that follow from a dialog's font.

/// Lets the Windows faces the windows ask for ("MS UI Gothic", "ＭＳ ゴシック", "MS Shell Dlg")
/// fall back to the Japanese faces a Linux desktop has (IPA, Noto CJK, VL), so Japanese texts
/// render with a Japanese font. Call once, after the application object exists.
void InstallFontSubstitutes();

/// `face` with a cell height of `cellHeightPx` and a weight of 100..900 (400 normal, 900 heavy).
QFont FontByCellHeight(const QString& face, int cellHeightPx, int weight = 400);

/// The font of a dialog layout: its point size at 96 dots per inch taken as the cell height,
/// which is what the Windows face it names has, so that its dialog units come out as designed.
QFont DialogFontOf(const DialogTemplate& dialog);

/// Dialog units of a font: a horizontal unit is a quarter of the font's average character width,
/// a vertical unit an eighth of its cell height, rounded as the Windows dialog manager rounds.
class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);
    DialogUnits(int baseX, int baseY) : m_baseX(baseX), m_baseY(baseY) {}

    int X(int units) const { return Scale(units, m_baseX, 4); }
    int Y(int units) const { return Scale(units, m_baseY, 8); }
    QRect Rect(int x, int y, int width, int height) const {
        return QRect(X(x), Y(y), X(width), Y(height));
    }
    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }

  private:
    static int Scale(int value, int numerator, int denominator) {
        long long product = static_cast<long long>(value) * numerator;
        long long half = denominator / 2;
        return static_cast<int>(product >= 0 ? (product + half) / denominator
                                             : (product - half) / denominator);
    }
    int m_baseX = 1;
    int m_baseY = 1;
};
