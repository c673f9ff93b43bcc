#include "RecordingThread.h"

#include <utility>

#include <sys/stat.h>

#include <QFile>
#include <QMetaObject>
#include <QObject>

#include "core/Trace.h"
#include "db/WindDatabase.h"
#include "settings/AppSettings.h"

CRecordingThread::CRecordingThread() = default;

CRecordingThread::~CRecordingThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    // A page that waits for another program's lock gives up at once and rolls back; one being written
    // finishes first.
    m_stopping = true;
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void CRecordingThread::Record(
    const QString& databasePath, QString page, const DateTime& lastStamp, QObject* context, Done done)
{
    {
        std::lock_guard lock(m_mutex);
        m_job = Job { databasePath, std::move(page), lastStamp, context, std::move(done) };
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    m_wake.notify_one();
}

void CRecordingThread::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_job; });
        if (m_stop)
            break;
        Job job = std::move(*m_job);
        m_job.reset();
        lock.unlock();
        const PageOutcome outcome = RecordJob(job);
        QMetaObject::invokeMethod(
            job.context, [done = std::move(job.done), outcome] { done(outcome); }, Qt::QueuedConnection);
        lock.lock();
    }
    // The connection is the thread's: it closes here.
    m_data.reset();
}

namespace {
// Which file a path names now; none when nothing is there.
std::optional<std::pair<dev_t, ino_t>> FileAt(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::pair(info.st_dev, info.st_ino);
}
} // namespace

PageOutcome CRecordingThread::RecordJob(const Job& job)
{
    const auto file = FileAt(job.databasePath);
    if (m_data && m_settings->Database == job.databasePath && m_data->m_cachesLoaded && file != m_file) {
        // Deleted or replaced since it was opened: a page would go into a file nobody sees. The file at the
        // path is opened at a later poll, as it is then.
        m_data.reset();
        m_damaged = false;
        PageOutcome outcome;
        outcome.reason = GoneFileMessage(job.databasePath);
        outcome.fileProblem = PageOutcome::FileProblem::Gone;
        Trace("%s\n", qUtf8Printable(outcome.reason));
        return outcome;
    }
    if (!m_data || m_settings->Database != job.databasePath) {
        m_settings = std::make_unique<AppSettings>();
        m_settings->Database = job.databasePath;
        m_data = std::make_unique<CWindDatabase>(*m_settings, CWindDatabase::Questions::Never);
        m_data->m_database.StopWaitingWhen(&m_stopping);
        m_damaged = false;
    }
    // Written to no more until another file takes its place.
    if (m_damaged)
        return DamagedFileOutcome();
    PageOutcome outcome;
    if (!m_data->LoadCaches()) {
        outcome.reason = m_data->LastError().isEmpty() ? QStringLiteral("the database cannot be read")
                                                       : m_data->LastError();
        return outcome;
    }
    m_file = file;
    outcome = ProcessPage(*m_data, job.page, job.lastStamp);
    if (outcome.fileProblem == PageOutcome::FileProblem::Damaged) {
        m_damaged = true;
        Trace("%s\n", qUtf8Printable(DamagedFileMessage(job.databasePath)));
    }
    return outcome;
}
