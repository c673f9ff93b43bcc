#include "PurgeRunner.h"

#include <chrono>

#include <QLocale>
#include <QProgressDialog>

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
        m_progress->setWindowTitle(QStringLiteral("Purge"));
        m_progress->setCancelButtonText(QStringLiteral("Cancel"));
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        m_progress->setMinimumDuration(0);
        m_progress->setRange(0, kBarSteps);
        // The dialog's own Cancel hides it; the purge ends at its next chunk and tells its count.
        connect(m_progress, &QProgressDialog::canceled, this, &CPurgeRunner::Cancel);
    }
    m_progress->setLabelText(QStringLiteral("Counting the records to delete..."));
    m_progress->setValue(0);
    m_progress->show();

    m_worker.Post([this, path, before] {
        long long deleted = 0;
        QString error;
        try {
            CDaoDatabase db;
            db.StopWaitingWhen(&m_stop);
            db.Open(path);
            CObservationPurge purge(db, before);
            purge.Run([this, &deleted](long long done, long long total) {
                deleted = done;
                CWorker::Report(this, [this, done, total] { m_pace.Report(done, total); });
                return !m_stop;
            });
        } catch (const CDaoException& e) {
            // A wait for another writer's lock that Cancel cut short is a stop, not a failure.
            if (!m_stop)
                error = e.m_strDescription;
        }
        CWorker::Report(this, [this, deleted, error] { Finish(deleted, error); });
    });
    return true;
}

void CPurgeRunner::Cancel()
{
    m_stop = true;
    if (m_progress && IsRunning())
        m_progress->setLabelText(QStringLiteral("Stopping the purge..."));
}

void CPurgeRunner::ShowProgress(long long deleted, long long total)
{
    if (!IsRunning() || m_stop)
        return;
    const QLocale locale;
    m_progress->setLabelText(
        QStringLiteral("%1 of %2 records deleted").arg(locale.toString(deleted), locale.toString(total)));
    m_progress->setValue(total > 0 ? int(double(deleted) / double(total) * kBarSteps) : 0);
}

void CPurgeRunner::Finish(long long deleted, const QString& error)
{
    m_running = false;
    m_pace.Reset();
    m_progress->hide();
    if (error.isEmpty()) {
        Prompt::Current().Message(QStringLiteral("%1 Records deleted!").arg(deleted), PromptButtons::Ok,
            PromptIcon::None, QStringLiteral("Purge"), m_window);
    } else {
        Trace("DAO Exception: '%s'\n", qUtf8Printable(error));
    }
    emit finished(deleted);
}
