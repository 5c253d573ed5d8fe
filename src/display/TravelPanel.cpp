#include "app/TrelvikDlg.h"
#include "display/PanelFonts.h"
#include "display/PanelPainter.h"
#include "trip/TripParam.h"

// The main window's travel-information panel: the compass with the last turn, the speed and the
// distance, and, by source, the average speed (receiver) and the travel time (receiver, replay).

void CTrelvikDlg::OnPaint(ICanvas& canvas) {
    CTripParam& trip = CTripParam::GetInstance();
    canvas.FillRect({0, 0, canvas.Width(), canvas.Height()}, m_panelBkColor);
    canvas.FillRect(m_compassRect, m_panelBkColor);

    PanelFonts fonts(trip);
    CPanelPainter painter(canvas, m_panelBkColor, fonts.Large(), fonts.Small());
    // A lost fix also forgets the heading, so the next fix draws no wedge.
    if (m_speed == -1)
        m_heading = -1;
    m_turnWedgeShown = painter.PaintCompass(m_compassRect, m_heading, m_paintedHeading) ? 1 : 0;
    m_paintedHeading = m_heading;

    painter.PaintCell(m_speedRect, "速度", FormatPanelSpeed(m_speed));
    m_paintedSpeed = m_speed;
    painter.PaintCell(m_distanceRect, "走行距離", FormatPanelDistance(trip.m_distanceKm));
    m_paintedDistance = trip.m_distanceKm;

    int tab = m_sourceTab.GetCurSel();
    if (tab == 0)
        painter.PaintCell(m_avgSpeedRect, "平均速度", FormatKmh(trip.m_averageSpeed));
    if (tab == 0 || tab == 2) {
        painter.PaintCell(m_travelTimeRect, "走行時間",
                          FormatTravelTime(trip.m_travelHours, trip.m_travelMinutes));
    }
}
