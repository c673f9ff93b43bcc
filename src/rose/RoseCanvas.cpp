/*
 * Keeps what Show was last given and paints from it whenever Qt asks: the rose with its title, or
 * the reason in its place.
 */
#include "RoseCanvas.h"

#include <QPainter>

#include "RoseDraw.h"

CRoseCanvas::CRoseCanvas(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("canvas"));
    setMinimumSize(320, 280);
}

void CRoseCanvas::Show(const std::optional<CWindRose>& rose, const QString& title, const QString& why)
{
    m_rose = rose;
    m_title = title;
    m_why = why;
    // Only schedules a paint, so several calls in a row can end in one paint of the last values.
    update();
}

void CRoseCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_rose) {
        DrawWindRose(painter, QRectF(rect()), *m_rose, m_title, palette());
        return;
    }
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, m_why);
}
