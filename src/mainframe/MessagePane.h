#pragma once

#include <QLabel>

class DateTime;
struct PageOutcome;
struct SourceOutcome;

// The status bar's message pane: a message longer than the pane ends in "..." and shows whole in the
// tooltip, so that neither a long reason widens the window nor its end is lost.
class CMessagePane : public QLabel {
    Q_OBJECT
public:
    explicit CMessagePane(const QString& text, QWidget* parent = nullptr);

    void SetMessage(const QString& text);
    // Lines the tooltip shows below the message whatever its length, such as the sources gone stale.
    void SetDetails(const QString& details);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString ShownText() const;
    void UpdateToolTip();

    QString m_details;
};

// What the message pane says of a poll until the next one tells otherwise: why it brought nothing, where a
// person must hear of it; empty when it has nothing to say. lastStamp: the stamp of the latest page
// recorded.
QString PollMessage(const PageOutcome& outcome, const DateTime& lastStamp);
// The tooltip's line for a source beyond the first that has gone stale, with its last good time; empty
// while it is not stale.
QString StaleSourceLine(const SourceOutcome& outcome);
// What the message pane says while a poll asked for waits for the gap after the latest fetch: when it comes.
QString DeferredPollMessage(const DateTime& at);
