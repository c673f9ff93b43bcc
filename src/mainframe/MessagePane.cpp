/*
 * Draws a shortened copy of the label's text at each paint, while text() keeps the whole message
 * for the tooltip and for wider sizes.
 */
#include "MessagePane.h"

#include <QPainter>
#include <QStyle>

CMessagePane::CMessagePane(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{ }

void CMessagePane::SetMessage(const QString& text)
{
    setText(text);
    UpdateToolTip();
}

// Without word wrap, QLabel's own minimum width grows with the whole text.
QSize CMessagePane::minimumSizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("...")), QLabel::minimumSizeHint().height());
}

void CMessagePane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), ShownText(),
        foregroundRole());
}

void CMessagePane::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    UpdateToolTip();
}

QString CMessagePane::ShownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

// Depends on both text and width, so it must run after either changes; an empty tooltip shows
// nothing.
void CMessagePane::UpdateToolTip()
{
    setToolTip(ShownText() == text() ? QString() : text());
}
