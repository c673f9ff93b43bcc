/*
 * The label keeps the whole message as its text and shortens it only while painting, so comparing
 * the two tells whether anything was cut. A new message, new details and a resize each rebuild the
 * tooltip, since each can change what it must show. The free functions turn poll outcomes into
 * text and keep no state.
 */
#include "MessagePane.h"

#include <chrono>

#include <QPainter>
#include <QStyle>

#include "core/DateTime.h"
#include "poll/PollSchedule.h"
#include "poll/Recorder.h"
#include "poll/RecordingWorker.h"

CMessagePane::CMessagePane(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{ }

void CMessagePane::SetMessage(const QString& text)
{
    setText(text);
    UpdateToolTip();
}

void CMessagePane::SetDetails(const QString& details)
{
    m_details = details;
    UpdateToolTip();
}

QSize CMessagePane::minimumSizeHint() const
{
    // QLabel's own hint grows with the text; replacing its width lets a layout squeeze the pane
    // down to the dots.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("...")), QLabel::minimumSizeHint().height());
}

void CMessagePane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(
        &painter, contentsRect(), int(alignment()), palette(), isEnabled(), ShownText(), foregroundRole());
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

void CMessagePane::UpdateToolTip()
{
    // Empty while the message fits, so the tooltip does not repeat it; with no details either, no
    // tooltip appears.
    const QString whole = ShownText() == text() ? QString() : text();
    setToolTip(m_details.isEmpty() ? whole : whole.isEmpty() ? m_details : whole + u'\n' + m_details);
}

QString PollMessage(const PageOutcome& outcome, const DateTime& lastStamp)
{
    // An unfetched URL takes precedence: the notice counts only when there is none.
    if (!outcome.unfetchedUrl.isEmpty())
        return UnfetchedMessage(outcome.unfetchedUrl, outcome.reason);
    switch (outcome.notice) {
    case PageOutcome::Notice::ErrorAnswer:
    case PageOutcome::Notice::NoStamp:
    case PageOutcome::Notice::NotWritten:
        return Sentence(outcome.reason);
    case PageOutcome::Notice::NoNewPage:
        // As the list shows a page's time.
        return QStringLiteral("No new page since %1").arg(lastStamp.Format(QStringLiteral("%H:%M %d %B %Y")));
    case PageOutcome::Notice::None:
        break;
    }
    return QString();
}

QString StaleSourceLine(const SourceOutcome& outcome)
{
    if (!outcome.stale)
        return QString();
    // Must come before the last return, which dereferences lastGood.
    if (!outcome.lastGood)
        return QStringLiteral("%1: stale, no new observation since the start").arg(outcome.source);
    return QStringLiteral("%1: stale, last new observation at %2")
        .arg(outcome.source, LocalOfInstant(*outcome.lastGood).Format(QStringLiteral("%H:%M %d %B %Y")));
}

QString DeferredPollMessage(const DateTime& at)
{
    // The cast drops fractions: a gap of 2500 ms would read as 2 s.
    return QStringLiteral("Poll at %1: a poll asked for comes at most every %2 s")
        .arg(at.Format(QStringLiteral("%H:%M:%S")))
        .arg(std::chrono::duration_cast<std::chrono::seconds>(CPollSchedule::AskedGap).count());
}
