#include "PurgeRunner.h"

#include <QLocale>
#include <QProgressDialog>
#include <QTimer>

#include "core/Prompt.h"
#include "core/Trace.h"
#include "db/DaoDatabase.h"
#include "db/DaoException.h"
#include "db/ObservationPurge.h"

namespace {
// Often enough for the bar to move smoothly, rarely enough to cost the window nothing.
constexpr int kProgressMs = 100;
// The bar counts in steps of a fraction of the total, so that a count over two billion still fits it.
constexpr int kBarSteps = 1000;
} // namespace

CPurgeRunner::CPurgeRunner(QWidget* window)
    : QObject(window)
    , m_window(window)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(kProgressMs);
    connect(m_timer, &QTimer::timeout, this, &CPurgeRunner::ShowProgress);
}

CPurgeRunner::~CPurgeRunner()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool CPurgeRunner::Start(const QString& path, const DateTime& before)
{
    if (IsRunning())
        return false;
    m_stop = false;
    m_done = false;
    m_deleted = 0;
    m_total = -1;
    m_error.clear();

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

    m_thread = std::thread([this, path, before] {
        try {
            CDaoDatabase db;
            db.StopWaitingWhen(&m_stop);
            db.Open(path);
            CObservationPurge purge(db, before);
            purge.Run([this](long long deleted, long long total) {
                m_deleted = deleted;
                m_total = total;
                return !m_stop;
            });
        } catch (const CDaoException& e) {
            // A wait for another writer's lock that Cancel cut short is a stop, not a failure.
            if (!m_stop)
                m_error = e.m_strDescription;
        }
        m_done = true;
    });
    m_timer->start();
    return true;
}

void CPurgeRunner::Cancel()
{
    m_stop = true;
    if (m_progress && IsRunning())
        m_progress->setLabelText(QStringLiteral("Stopping the purge..."));
}

void CPurgeRunner::Wait()
{
    if (!IsRunning())
        return;
    m_thread.join();
    Finish();
}

void CPurgeRunner::ShowProgress()
{
    if (m_done) {
        m_thread.join();
        Finish();
        return;
    }
    const long long total = m_total;
    if (total < 0 || m_stop)
        return;
    const long long deleted = m_deleted;
    const QLocale locale;
    m_progress->setLabelText(
        QStringLiteral("%1 of %2 records deleted").arg(locale.toString(deleted), locale.toString(total)));
    m_progress->setValue(total > 0 ? int(double(deleted) / double(total) * kBarSteps) : 0);
}

void CPurgeRunner::Finish()
{
    m_timer->stop();
    m_progress->hide();
    const long long deleted = m_deleted;
    if (m_error.isEmpty()) {
        Prompt::Current().Message(QStringLiteral("%1 Records deleted!").arg(deleted), PromptButtons::Ok,
            PromptIcon::None, QStringLiteral("Purge"), m_window);
    } else {
        Trace("DAO Exception: '%s'\n", qUtf8Printable(m_error));
    }
    emit finished(deleted);
}
