#pragma once

#include <QLabel>

class DateTime;
struct PageOutcome;

// The status bar's message pane: a message longer than the pane ends in "..." and shows whole in the
// tooltip, so that neither a long reason widens the window nor its end is lost.
class CMessagePane : public QLabel {
    Q_OBJECT
public:
    explicit CMessagePane(const QString& text, QWidget* parent = nullptr);

    void SetMessage(const QString& text);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString ShownText() const;
    void UpdateToolTip();
};

// A reason that closes a line elsewhere ("Nothing recorded: the database ..."), standing on its own.
QString Sentence(const QString& reason);

// What the message pane says of a poll until the next one tells otherwise: why it brought nothing, where a
// person must hear of it; empty when it has nothing to say. lastStamp: the stamp of the latest page
// recorded.
QString PollMessage(const PageOutcome& outcome, const DateTime& lastStamp);
// What the message pane says while a poll asked for waits for the gap after the latest fetch: when it comes.
QString DeferredPollMessage(const DateTime& at);
