#pragma once

#include <cstdint>
#include <string>

#include "platform/Host.h"

// What the travel-information painting needs of a drawing surface: filled rectangles, pens,
// circles, a filled circle sector, lines and clipped text. The front end implements it over its
// own painter on an off-screen picture; tests implement it by recording the calls.

/// A colour as 0xRRGGBB.
using Rgb = uint32_t;

constexpr Rgb MakeRgb(int red, int green, int blue) {
    return (static_cast<Rgb>(red & 0xFF) << 16) | (static_cast<Rgb>(green & 0xFF) << 8) |
           static_cast<Rgb>(blue & 0xFF);
}

/// A font asked for by face, cell height and weight. The surface picks the nearest it has.
struct CanvasFont {
    std::string face;  // UTF-8
    int height = 0;    // px, cell height
    int weight = 400;  // 100 thin .. 400 normal .. 900 heavy
};

struct CanvasPoint {
    int x = 0;
    int y = 0;
    bool operator==(const CanvasPoint&) const = default;
};

class ICanvas {
  public:
    virtual ~ICanvas() = default;

    /// Size of the surface in px.
    virtual int Width() const = 0;
    virtual int Height() const = 0;

    /// Fills `rect` (right and bottom exclusive) with `colour`.
    virtual void FillRect(const Rect& rect, Rgb colour) = 0;
    /// A straight line from one point to the other, `penWidth` px wide.
    virtual void DrawLine(CanvasPoint from, CanvasPoint to, Rgb colour, int penWidth) = 0;
    /// The outline of the circle inscribed in `box`, `penWidth` px wide; the inside is untouched.
    virtual void DrawCircle(const Rect& box, Rgb colour, int penWidth) = 0;
    /// A filled sector of the circle inscribed in `box`, outlined with a 1 px pen of `outline`.
    /// Angles in degrees, mathematical: 0 points right, positive sweeps counter-clockwise on
    /// the screen.
    virtual void FillSector(const Rect& box, double startDegrees, double sweepDegrees, Rgb fill,
                            Rgb outline) = 0;
    /// `text` (UTF-8) left- and top-aligned at the top-left of `box`, clipped to `box`, on an
    /// opaque `background`, in `font` (null: the surface's own font). No character has a
    /// special meaning ("&" is shown as it is).
    virtual void DrawText(const std::string& text, const Rect& box, const CanvasFont* font,
                          Rgb colour, Rgb background) = 0;
};
