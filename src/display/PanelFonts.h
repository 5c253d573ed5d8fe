#pragma once

#include "display/Canvas.h"
#include "trip/TripParam.h"

/// The trip record's two panel fonts as the canvas takes them; a font the dialog has not made
/// (null) stays null, and the canvas then keeps its own.
class PanelFonts {
  public:
    explicit PanelFonts(const CTripParam& trip) {
        if (trip.m_largeFont) {
            m_large = {trip.m_largeFont->face, trip.m_largeFont->height, trip.m_largeFont->weight};
            m_hasLarge = true;
        }
        if (trip.m_smallFont) {
            m_small = {trip.m_smallFont->face, trip.m_smallFont->height, trip.m_smallFont->weight};
            m_hasSmall = true;
        }
    }
    const CanvasFont* Large() const { return m_hasLarge ? &m_large : nullptr; }
    const CanvasFont* Small() const { return m_hasSmall ? &m_small : nullptr; }

  private:
    CanvasFont m_large;
    CanvasFont m_small;
    bool m_hasLarge = false;
    bool m_hasSmall = false;
};
