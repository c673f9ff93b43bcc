#include "RecordingThread.h"

#include <utility>

#include <sys/stat.h>

#include <QFile>
#include <QMetaObject>
#include <QObject>

#include "core/Trace.h"
#include "db/DaoException.h"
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
    Hand(Job { databasePath, std::move(page), lastStamp, context, std::move(done), {}, {} });
}

void CRecordingThread::Examine(const QString& databasePath, QObject* context, Examined done)
{
    Hand(Job { databasePath, QString(), DateTime::Invalid(), context, {}, std::move(done), {} });
}

void CRecordingThread::SetWatchSettings(const WatchSettings& settings)
{
    std::lock_guard lock(m_mutex);
    m_watchSettings = settings;
}

void CRecordingThread::Hand(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        job.watch = m_watchSettings;
        m_jobs.push_back(std::move(job));
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    m_wake.notify_one();
}

void CRecordingThread::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_stop)
            break;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        if (job.examined) {
            PageOutcome failure;
            const StationMarks marks
                = OpenFor(job, failure) ? m_watch.Examine(*m_data, job.watch) : StationMarks();
            QMetaObject::invokeMethod(
                job.context, [done = std::move(job.examined), marks] { done(marks); }, Qt::QueuedConnection);
        } else {
            const PageOutcome outcome = RecordJob(job);
            QMetaObject::invokeMethod(
                job.context, [done = std::move(job.done), outcome] { done(outcome); }, Qt::QueuedConnection);
        }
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

bool CRecordingThread::OpenFor(const Job& job, PageOutcome& outcome)
{
    const auto file = FileAt(job.databasePath);
    if (m_data && m_settings->Database == job.databasePath && m_data->CachesLoaded() && file != m_file) {
        // Deleted or replaced since it was opened: a page would go into a file nobody sees. The file at the
        // path is opened at a later poll, as it is then.
        m_data.reset();
        m_watch = CStationWatch();
        m_damaged = false;
        outcome.reason = GoneFileMessage(job.databasePath);
        outcome.fileProblem = PageOutcome::FileProblem::Gone;
        Trace("%s\n", qUtf8Printable(outcome.reason));
        return false;
    }
    if (!m_data || m_settings->Database != job.databasePath) {
        m_settings = std::make_unique<AppSettings>();
        m_settings->Database = job.databasePath;
        m_data = std::make_unique<CWindDatabase>(*m_settings, CWindDatabase::Questions::Never);
        m_data->Connection().StopWaitingWhen(&m_stopping);
        m_watch = CStationWatch();
        m_dataVersion = -1;
        m_damaged = false;
    }
    // Written to no more until another file takes its place.
    if (m_damaged) {
        outcome = DamagedFileOutcome();
        return false;
    }
    if (!m_data->LoadCaches()) {
        outcome.reason = m_data->LastError().isEmpty() ? QStringLiteral("the database cannot be read")
                                                       : m_data->LastError();
        return false;
    }
    m_file = file;
    // Stations another program registered since the caches were read join them, so that a page does not
    // register them again.
    try {
        qint64 now = -1;
        {
            CDaoStatement version = m_data->Connection().Prepare(QStringLiteral("PRAGMA data_version"));
            if (version.Step())
                now = version.ColumnInt(0);
        }
        if (m_dataVersion != -1 && now != m_dataVersion)
            m_data->LoadStations();
        m_dataVersion = now;
    } catch (const CDaoException& e) {
        Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
    }
    return true;
}

PageOutcome CRecordingThread::RecordJob(const Job& job)
{
    PageOutcome outcome;
    if (!OpenFor(job, outcome))
        return outcome;
    outcome = ProcessPage(*m_data, job.page, job.lastStamp);
    if (outcome.fileProblem == PageOutcome::FileProblem::Damaged) {
        m_damaged = true;
        Trace("%s\n", qUtf8Printable(DamagedFileMessage(job.databasePath)));
    }
    if (outcome.accepted && outcome.count != 0)
        outcome.marks = m_watch.AfterPage(*m_data, job.watch, outcome, outcome.alarmsRaised);
    // The observations stay on this side.
    outcome.observations.clear();
    return outcome;
}
