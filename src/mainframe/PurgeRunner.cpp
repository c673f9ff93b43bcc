#include "PurgeRunner.h"

#include <algorithm>
#include <chrono>

#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QProgressDialog>
#include <QStyle>

#include "core/Instant.h"
#include "core/Prompt.h"
#include "core/Trace.h"
#include "db/DaoDatabase.h"
#include "db/DaoException.h"
#include "db/ObservationPurge.h"

namespace {
// Often enough for the bar to move smoothly, rarely enough to cost the window nothing.
constexpr std::chrono::milliseconds kProgressInterval(100);
// The bar counts in steps of a fraction of the total, so that a count over two billion still fits it.
constexpr int kBarSteps = 1000;
// The most digits a count is given room for: ten billion observations fill a file of hundreds of
// gigabytes.
constexpr int kRoomDigits = 10;

const QString kCounting = QStringLiteral("Counting the records to delete...");
const QString kStopping = QStringLiteral("Stopping the purge...");

QString ToDelete(const QLocale& locale, long long total)
{
    return QStringLiteral("%1 records to delete").arg(locale.toString(total));
}

QString Deleted(const QLocale& locale, long long deleted, long long total)
{
    return QStringLiteral("%1 of %2 records deleted").arg(locale.toString(deleted), locale.toString(total));
}

// The progress dialog grows to its label's size hint whenever the text changes, and each resize of a
// shown window goes through the window manager and repaints the window whole. This label's hint is the
// room of the widest texts that any count can give from the start, so that the dialog keeps one size.
class CountLabel : public QLabel {
public:
    QSize sizeHint() const override { return QLabel::sizeHint().expandedTo(Room()); }
    QSize minimumSizeHint() const override { return QLabel::minimumSizeHint().expandedTo(Room()); }

private:
    QSize Room() const
    {
        const QLocale locale;
        const QFontMetrics metrics(font());
        int width = std::max(metrics.horizontalAdvance(kCounting), metrics.horizontalAdvance(kStopping));
        // Digits need not be of one width: a count of the widest one, as long as any count shown.
        for (char digit = '1'; digit <= '9'; ++digit) {
            const long long widest = QString(kRoomDigits, QLatin1Char(digit)).toLongLong();
            width = std::max({ width, metrics.horizontalAdvance(ToDelete(locale, widest)),
                metrics.horizontalAdvance(Deleted(locale, widest, widest)) });
        }
        return { width, 2 * metrics.lineSpacing() };
    }
};
} // namespace

CPurgeRunner::CPurgeRunner(QWidget* window)
    : QObject(window)
    , m_window(window)
    , m_pace(kProgressInterval, [this](long long deleted, long long total) { ShowProgress(deleted, total); })
    , m_worker(QStringLiteral("purge"))
{ }

CPurgeRunner::~CPurgeRunner()
{
    m_stop = true;
    m_worker.Stop();
}

bool CPurgeRunner::Start(const QString& path, const DateTime& before)
{
    if (IsRunning())
        return false;
    m_running = true;
    m_stop = false;

    if (!m_progress) {
        m_progress = new QProgressDialog(m_window);
        m_progress->setObjectName(QStringLiteral("purgeProgress"));
        auto* label = new CountLabel;
        label->setAlignment(Qt::Alignment(m_progress->style()->styleHint(
            QStyle::SH_ProgressDialog_TextLabelAlignment, nullptr, m_progress)));
        m_progress->setLabel(label);
        m_progress->setWindowTitle(QStringLiteral("Purge"));
        m_progress->setCancelButtonText(QStringLiteral("Cancel"));
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        m_progress->setMinimumDuration(0);
        m_progress->setRange(0, kBarSteps);
        // The dialog's own Cancel hides it; the purge ends at its next chunk and tells its count.
        connect(m_progress, &QProgressDialog::canceled, this, &CPurgeRunner::Cancel);
    }
    m_total = -1;
    m_progress->setLabelText(kCounting);
    // Shown before its first value, so that the dialog takes itself for shown at once, and no later
    // value shows and sizes it again half-way through the purge.
    m_progress->show();
    m_progress->setValue(0);

    m_worker.Post([this, path, before] {
        long long deleted = 0;
        QString error;
        bool locked = false;
        try {
            CDaoDatabase db;
            db.StopWaitingWhen(&m_stop);
            db.Open(path);
            // A day's midnight is its first instant, whatever the clocks did that night.
            CObservationPurge purge(db, InstantOfLocal(before));
            purge.Run([this, &deleted](long long done, long long total) {
                deleted = done;
                CWorker::Report(this, [this, done, total] { m_pace.Report(done, total); });
                return !m_stop;
            });
        } catch (const CDaoException& e) {
            // A wait for another writer's lock that Cancel cut short is a stop, not a failure.
            if (!m_stop) {
                error = e.m_strDescription;
                locked = e.IsLocked();
            }
        }
        CWorker::Report(this,
            [this, path, before, deleted, error, locked] { Finish(path, before, deleted, error, locked); });
    });
    return true;
}

void CPurgeRunner::Cancel()
{
    m_stop = true;
    if (m_progress && IsRunning())
        m_progress->setLabelText(m_total < 0 ? kStopping : ToDelete(QLocale(), m_total) + u'\n' + kStopping);
}

void CPurgeRunner::ShowProgress(long long deleted, long long total)
{
    if (!IsRunning() || m_stop)
        return;
    m_total = total;
    const QLocale locale;
    m_progress->setLabelText(ToDelete(locale, total) + u'\n' + Deleted(locale, deleted, total));
    m_progress->setValue(total > 0 ? int(double(deleted) / double(total) * kBarSteps) : 0);
}

void CPurgeRunner::Finish(
    const QString& path, const DateTime& before, long long deleted, const QString& error, bool locked)
{
    m_running = false;
    m_pace.Reset();
    m_progress->hide();
    if (error.isEmpty()) {
        Prompt::Current().Message(QStringLiteral("%1 Records deleted!").arg(deleted), PromptButtons::Ok,
            PromptIcon::None, QStringLiteral("Purge"), m_window);
        emit finished(deleted);
        return;
    }
    Trace("DAO Exception: '%s'\n", qUtf8Printable(error));
    emit finished(deleted);
    // As --purge-before says it. Another program's write lock frees in time, so the purge may be tried
    // again at once.
    const QString text = QStringLiteral("The purge of '%1' stopped after %2 records deleted: %3")
                             .arg(path, QString::number(deleted), error);
    const PromptAnswer answer
        = Prompt::Current().Message(text, locked ? PromptButtons::RetryCancel : PromptButtons::Ok,
            PromptIcon::Warning, QStringLiteral("Purge"), m_window);
    if (answer == PromptAnswer::Retry)
        Start(path, before);
}
