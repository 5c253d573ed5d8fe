#pragma once

#include <string>

#include "display/Canvas.h"
#include "platform/OleDateTime.h"

// The travel-information panel as pictures of the compass and of the figure cells, shared by the
// main window and the floating window. Everything here is pure geometry and text over a canvas;
// which figures go where is decided by the two windows.

/// The compass pen and every text of the panel.
constexpr Rgb PANEL_RED = MakeRgb(255, 0, 0);
constexpr int COMPASS_PEN_WIDTH_PX = 3;
/// The wedge that shows the last turn: fill and its 1 px outline.
constexpr Rgb TURN_WEDGE_COLOUR = MakeRgb(255, 191, 255);
/// A turn of this many degrees or less (either way, across north too) draws no wedge.
constexpr int TURN_WEDGE_MIN_DEGREES = 3;
/// The value of a cell sits this far below the top of its cell, in px.
constexpr int CELL_VALUE_OFFSET_PX = 10;
/// The circle points of the headings use this value of pi, so that they land on the same pixels
/// on every platform.
constexpr double COMPASS_PI = 3.141592;

/// The compass circle inside its cell, in px.
struct CompassGeometry {
    int cx = 0;  // centre
    int cy = 0;
    int r = 0;  // radius
    Rect box;   // bounding square of the circle
};

/// The circle sits low in its cell, leaving room above for its label and the "N".
CompassGeometry CompassGeometryOf(const Rect& compassRect);

/// The point of the circle in the direction of `heading` (degrees clockwise from north), each
/// coordinate cut toward zero.
CanvasPoint CirclePoint(const CompassGeometry& compass, int heading);

/// The sector swept by a turn: clockwise on the screen from `fromHeading` to `toHeading`.
struct TurnSector {
    int fromHeading = 0;
    int toHeading = 0;
    /// Degrees of the sector, 1..359.
    int SweepDegrees() const { return ((toHeading - fromHeading) % 360 + 360) % 360; }
};

/// The wedge for a turn from `paintedHeading` (the heading drawn last) to `heading`: always the
/// smaller sector between the two radii; a turn of exactly 180 degrees fills the half clockwise
/// from the old heading. False when there is no wedge: no heading before, no change, a turn of
/// 3 degrees or less, two headings that land on the same circle point, or a heading outside
/// 0..359.
bool FindTurnSector(const CompassGeometry& compass, int paintedHeading, int heading,
                    TurnSector& sector);

/// Texts of the cells.
std::string FormatKmh(long long speedKmh);           // "%dkm/h"
std::string FormatPanelSpeed(int speedKmh);          // "--km/h" for -1, else "%dkm/h"
std::string FormatPanelDistance(double distanceKm);  // "%.1fkm" below 10000 km, else "%.0fkm"
std::string FormatTravelTime(long long hours, int minutes);  // "%02d:%02d"
/// "%d年%2d月%2d日" of the fix's date; blanks for the zero date-time (no fix yet).
std::string FormatFixDate(const COleDateTime& fixTime);
std::string FormatFixTime(const COleDateTime& fixTime);  // "%02d:%02d:%02d"

/// Draws the parts of the panel on one canvas, on one background colour, in red.
class CPanelPainter {
  public:
    /// Null fonts leave the canvas's own font.
    CPanelPainter(ICanvas& canvas, Rgb background, const CanvasFont* largeFont,
                  const CanvasFont* smallFont);

    /// The compass cell: the circle, the wedge of the turn from `paintedHeading` and the radius
    /// toward `heading` (-1: circle only), then the label and the "N". Returns true when the
    /// heading changed since the heading drawn last (the wedge is then on screen until the next
    /// paint, if it was big enough to draw).
    bool PaintCompass(const Rect& compassRect, int heading, int paintedHeading);

    /// A figure cell: filled, `label` in the small font at its top-left, `value` in the large
    /// font 10 px lower.
    void PaintCell(const Rect& cell, const std::string& label, const std::string& value);

  private:
    void Text(const std::string& text, int x, int y, const Rect& cell, const CanvasFont* font);

    ICanvas& m_canvas;
    Rgb m_background;
    const CanvasFont* m_largeFont;
    const CanvasFont* m_smallFont;
};
