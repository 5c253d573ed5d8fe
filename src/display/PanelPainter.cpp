#include "display/PanelPainter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

CompassGeometry CompassGeometryOf(const Rect& compassRect) {
    CompassGeometry compass;
    int half = (compassRect.bottom - compassRect.top) / 2;
    compass.r = half - 16;
    compass.cx = compassRect.left + half - 14;
    compass.cy = compassRect.top + half + 12;
    compass.box = {compass.cx - compass.r, compass.cy - compass.r, compass.cx + compass.r,
                   compass.cy + compass.r};
    return compass;
}

CanvasPoint CirclePoint(const CompassGeometry& compass, int heading) {
    double radians = heading * COMPASS_PI / 180.0;
    // Cut toward zero, so that the same headings give the same pixels everywhere.
    int dx = static_cast<int>(compass.r * std::sin(radians));
    int dy = static_cast<int>(compass.r * std::cos(radians));
    return {compass.cx + dx, compass.cy - dy};
}

bool FindTurnSector(const CompassGeometry& compass, int paintedHeading, int heading,
                    TurnSector& sector) {
    if (paintedHeading == heading)
        return false;
    // Only headings on the circle turn (-1 is none); the subtraction below stays in range then.
    if (paintedHeading < 0 || paintedHeading >= 360 || heading < 0 || heading >= 360)
        return false;
    if (CirclePoint(compass, heading) == CirclePoint(compass, paintedHeading))
        return false;
    int turn = heading - paintedHeading;
    int size = std::abs(turn);
    if (size <= TURN_WEDGE_MIN_DEGREES || size >= 360 - TURN_WEDGE_MIN_DEGREES)
        return false;
    // The smaller of the two sectors: a turn to the right within half a circle, or a turn to the
    // left across north, runs clockwise from the old heading; the rest clockwise from the new.
    if ((turn >= 0 && turn <= 180) || turn <= -180) {
        sector.fromHeading = paintedHeading;
        sector.toHeading = heading;
    } else {
        sector.fromHeading = heading;
        sector.toHeading = paintedHeading;
    }
    return true;
}

std::string FormatKmh(long long speedKmh) {
    char text[32];
    std::snprintf(text, sizeof text, "%lldkm/h", speedKmh);
    return text;
}

std::string FormatPanelSpeed(int speedKmh) {
    return speedKmh == -1 ? std::string("--km/h") : FormatKmh(speedKmh);
}

std::string FormatPanelDistance(double distanceKm) {
    char text[64];
    // A distance past 10000 km drops its decimal, so the figure still fits its cell.
    if (distanceKm < 10000.0)
        std::snprintf(text, sizeof text, "%.1fkm", distanceKm);
    else
        std::snprintf(text, sizeof text, "%.0fkm", distanceKm);
    return text;
}

std::string FormatTravelTime(long long hours, int minutes) {
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02d", hours, minutes);
    return text;
}

std::string FormatFixDate(const COleDateTime& fixTime) {
    if (fixTime.m_dt == 0.0)
        return "    年  月  日";
    char text[64];
    std::snprintf(text, sizeof text, "%d年%2d月%2d日", fixTime.GetYear(), fixTime.GetMonth(),
                  fixTime.GetDay());
    return text;
}

std::string FormatFixTime(const COleDateTime& fixTime) {
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", fixTime.GetHour(), fixTime.GetMinute(),
                  fixTime.GetSecond());
    return text;
}

CPanelPainter::CPanelPainter(ICanvas& canvas, Rgb background, const CanvasFont* largeFont,
                             const CanvasFont* smallFont)
    : m_canvas(canvas), m_background(background), m_largeFont(largeFont), m_smallFont(smallFont) {}

void CPanelPainter::Text(const std::string& text, int x, int y, const Rect& cell,
                         const CanvasFont* font) {
    m_canvas.DrawText(text, Rect{x, y, cell.right, cell.bottom}, font, PANEL_RED, m_background);
}

bool CPanelPainter::PaintCompass(const Rect& compassRect, int heading, int paintedHeading) {
    CompassGeometry compass = CompassGeometryOf(compassRect);
    bool turned = false;
    if (heading == -1) {
        m_canvas.DrawCircle(compass.box, PANEL_RED, COMPASS_PEN_WIDTH_PX);
    } else {
        if (paintedHeading != -1 && paintedHeading != heading) {
            turned = true;
            TurnSector sector;
            if (FindTurnSector(compass, paintedHeading, heading, sector)) {
                // Headings run clockwise from north, the canvas's angles counter-clockwise from
                // the right: the clockwise sector from A to B starts at 90 - B.
                m_canvas.FillSector(compass.box, 90.0 - sector.toHeading, sector.SweepDegrees(),
                                    TURN_WEDGE_COLOUR, TURN_WEDGE_COLOUR);
            }
        }
        double radians = heading * COMPASS_PI / 180.0;
        CanvasPoint tip{compass.cx + static_cast<int>(std::lround(compass.r * std::sin(radians))),
                        compass.cy - static_cast<int>(std::lround(compass.r * std::cos(radians)))};
        m_canvas.DrawLine({compass.cx, compass.cy}, tip, PANEL_RED, COMPASS_PEN_WIDTH_PX);
        m_canvas.DrawCircle(compass.box, PANEL_RED, COMPASS_PEN_WIDTH_PX);
    }
    Text("進行方向", compassRect.left, compassRect.top + 3, compassRect, m_smallFont);
    Text("N", compass.cx - 2, compassRect.top + 15, compassRect, m_smallFont);
    return turned;
}

void CPanelPainter::PaintCell(const Rect& cell, const std::string& label,
                              const std::string& value) {
    m_canvas.FillRect(cell, m_background);
    Text(label, cell.left, cell.top, cell, m_smallFont);
    Text(value, cell.left, cell.top + CELL_VALUE_OFFSET_PX, cell, m_largeFont);
}
