#include "WindDoc.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <system_error>
#include <condition_variable>
#include <thread>

#include <QCoreApplication>
#include <QTimerEvent>

#include "AlarmRaiser.h"
#include "notify/AlarmNotifier.h"
#include "settings/AppSettings.h"
#include "core/Hints.h"
#include "core/Prompt.h"
#include "core/Trace.h"
#include "db/DaoException.h"
#include "db/WindDatabase.h"
#include "db/GraphData.h"

namespace {

std::mutex g_workersMutex;
std::condition_variable g_workersDone;
int g_workers = 0;

// The worker asks through the user-interface thread, which owns every dialog.
bool AskOnUserInterfaceThread(const QString& text, ProxyCredentials& credentials)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    bool confirmed = false;
    QString user = credentials.user;
    QString password;
    QMetaObject::invokeMethod(
        app, [&] { confirmed = Prompt::Current().AskCredentials(text, user, password); },
        Qt::BlockingQueuedConnection);
    if (confirmed)
        credentials = { user, password };
    return confirmed;
}
} // namespace

CWindDoc::CWindDoc(AppSettings& settings, CWindDatabase& data)
    : m_graphDay(DateTime::Now())
    , m_settings(settings)
    , m_data(data)
    , m_raiser(std::make_unique<CAlarmRaiser>(settings, std::make_unique<CAlarmNotifier>()))
{ }

void CWindDoc::SetAlarmNotifier(std::unique_ptr<CAlarmNotifier> notifier)
{
    m_raiser = std::make_unique<CAlarmRaiser>(m_settings, std::move(notifier));
}

void CWindDoc::RefreshMarks()
{
    m_recordingThread.SetWatchSettings(WatchSettingsOf(m_settings));
    m_recordingThread.Examine(
        m_data.DatabasePath(), this, [this](const StationMarks& marks) { SetMarks(marks); });
}

void CWindDoc::SetMarks(StationMarks marks)
{
    if (marks == m_marks)
        return;
    m_marks = std::move(marks);
    UpdateAllViews(nullptr, HINT_MARKS_CHANGED);
}

CWindDoc::~CWindDoc()
{
    OnCloseDocument();
}

bool CWindDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return false;
    if (!m_data.LoadCaches())
        return false;
    ReloadGraphData();
    RefreshMarks();
    // A second creation step (a new-document command) replaces the poll timer rather than adding one.
    if (m_nPollTimer)
        killTimer(m_nPollTimer);
    m_nPollTimer = startTimer(FirstPollMs, Qt::PreciseTimer);
    return true;
}

void CWindDoc::OnCloseDocument()
{
    if (m_pFetchThread) {
        // The worker ends at its next turn and never touches the document again.
        m_pFetchThread->abort = true;
        m_pFetchThread.reset();
    }
    KillTimers();
    // The program that waits for the database takes over at its next look.
    if (m_claim)
        m_claim->Release();
    SetRecordingElsewhere(ClaimHolder::None);
    CDocument::OnCloseDocument();
}

void CWindDoc::KillTimers()
{
    for (int* timer : { &m_nPollTimer, &m_nFetchWatchTimer, &m_nOtherWriterTimer }) {
        if (*timer)
            killTimer(*timer);
        *timer = 0;
    }
}

void CWindDoc::timerEvent(QTimerEvent* event)
{
    OnTimer(event->timerId());
}

void CWindDoc::OnTimer(int timerId)
{
    if (timerId != 0 && timerId == m_nFetchWatchTimer) {
        if (m_pFetchThread && m_pFetchThread->polling.load(std::memory_order_acquire))
            return;
        const std::shared_ptr<CFetchJob> job = std::move(m_pFetchThread);
        m_pFetchThread.reset();
        killTimer(m_nFetchWatchTimer);
        m_nFetchWatchTimer = 0;
        if (!job)
            return;
        if (job->request.credentials.IsSet())
            m_proxyCredentials = job->request.credentials;
        if (job->m_strPage.isEmpty()) {
            PageOutcome outcome;
            outcome.unfetchedUrl = job->request.url;
            outcome.reason
                = job->request.failure.isEmpty() ? QStringLiteral("the page is empty") : job->request.failure;
            emit pollEnded(outcome);
            return;
        }
        m_bRecording = true;
        m_recordingThread.SetWatchSettings(WatchSettingsOf(m_settings));
        m_recordingThread.Record(m_data.DatabasePath(), std::move(job->m_strPage), m_timePageStamp, this,
            [this](const PageOutcome& outcome) { OnPageRecorded(outcome); });
    } else if (timerId != 0 && timerId == m_nPollTimer) {
        Poll(true);
    } else if (timerId != 0 && timerId == m_nOtherWriterTimer) {
        LookForOtherWriters();
    }
}

void CWindDoc::OnPageRecorded(const PageOutcome& outcome)
{
    m_bRecording = false;
    if (outcome.accepted)
        m_timePageStamp = outcome.stamp;
    // The views read the file that came back in its place, not the one that went.
    if (outcome.fileProblem == PageOutcome::FileProblem::Gone)
        m_fileGone = true;
    const bool reopened = m_fileGone && outcome.accepted;
    if (reopened) {
        m_fileGone = false;
        m_data.ForgetFile();
        m_data.LoadCaches();
    }
    // Once for each time the file is found damaged.
    const bool damaged = outcome.fileProblem == PageOutcome::FileProblem::Damaged;
    if (damaged && !m_damageSaid)
        Prompt::Current().Message(
            DamagedFileMessage(m_data.DatabasePath()), PromptButtons::Ok, PromptIcon::Error);
    m_damageSaid = damaged;
    for (const auto& [name, id] : outcome.stationsAdded)
        m_data.RememberStation(name, id);
    // The views read the marks as the page's data reaches them.
    if (outcome.marks)
        m_marks = *outcome.marks;
    m_raiser->Raise(outcome.alarmsRaised);
    if (outcome.count != 0 || reopened)
        ReloadGraphData();

    emit pollEnded(outcome);
}

void CWindDoc::StartPoll()
{
    Poll(false);
}

void CWindDoc::Poll(bool byTimer)
{
    if (IsPollingHere())
        return;
    emit pollDue();
    if (!TakeClaim()) {
        if (!byTimer && m_elsewhere == ClaimHolder::Recorder)
            emit pollNowRequested();
        // The claim is tried again at every period, so the document takes over when the other goes.
        ArmPollTimer();
        return;
    }
    m_timeLastPoll = DateTime::Now();

    auto job = std::make_shared<CFetchJob>();
    m_pFetchThread = job;
    m_nFetchWatchTimer = startTimer(FetchWatchMs, Qt::PreciseTimer);
    UpdateAllViews(nullptr, HINT_POLL_STARTED);
    emit pollStarted();

    job->request.url = m_settings.ObservationsURL;
    job->request.credentials = m_proxyCredentials;
    job->request.limits = m_fetchLimits;
    job->request.abort = &job->abort;
    job->request.askCredentials = AskOnUserInterfaceThread;
    {
        std::lock_guard workers(g_workersMutex);
        ++g_workers;
    }
    try {
        std::thread(FetchThreadProc, job).detach();
    } catch (const std::system_error& e) {
        Trace("Cannot start the fetch: %s\n", e.what());
        {
            std::lock_guard workers(g_workersMutex);
            --g_workers;
        }
        m_pFetchThread.reset();
    }
    ArmPollTimer();
}

void CWindDoc::ArmPollTimer()
{
    if (m_nPollTimer)
        killTimer(m_nPollTimer);
    const long long periodMs = std::max(m_settings.PollTime, MinPollSeconds) * 1000LL;
    m_nPollTimer = startTimer(int(std::min<long long>(periodMs, INT_MAX)), Qt::PreciseTimer);
}

void CWindDoc::UseClaim(CRecordingClaim::Kind kind)
{
    m_claim = std::make_unique<CRecordingClaim>(kind);
}

bool CWindDoc::TakeClaim()
{
    if (!m_claim)
        return true;
    ClaimHolder holder = ClaimHolder::None;
    if (m_claim->Take(m_data.DatabasePath())) {
        m_claimError.clear();
    } else if (m_claim->Holder() != ClaimHolder::None) {
        holder = m_claim->Holder();
    } else if (m_claim->ErrorString() != m_claimError) {
        // Without a lock file nobody can hold the claim either; recording goes on, and says so once.
        m_claimError = m_claim->ErrorString();
        Trace("%s\n", qUtf8Printable(m_claimError));
    }
    SetRecordingElsewhere(holder);
    return holder == ClaimHolder::None;
}

void CWindDoc::SetRecordingElsewhere(ClaimHolder holder)
{
    if (holder == m_elsewhere)
        return;
    m_elsewhere = holder;
    if (m_nOtherWriterTimer)
        killTimer(m_nOtherWriterTimer);
    m_nOtherWriterTimer = 0;
    if (holder != ClaimHolder::None) {
        m_dataVersion = -1;
        LookForOtherWriters();
        m_nOtherWriterTimer = startTimer(OtherWriterWatchMs);
    }
    SetRemotePolling(false);
    emit recordingElsewhereChanged(holder);
}

void CWindDoc::SetRemotePolling(bool polling)
{
    if (polling == m_bRemotePolling || (polling && m_elsewhere == ClaimHolder::None))
        return;
    m_bRemotePolling = polling;
    if (polling) {
        m_timeLastPoll = DateTime::Now();
        UpdateAllViews(nullptr, HINT_POLL_STARTED);
    } else {
        LookForOtherWriters();
    }
}

void CWindDoc::LookForOtherWriters()
{
    CDaoDatabase* db = m_data.Connection().IsOpen() ? &m_data.Connection() : nullptr;
    if (!db)
        return;
    qint64 version = -1;
    try {
        CDaoStatement statement = db->Prepare(QStringLiteral("PRAGMA data_version"));
        if (statement.Step())
            version = statement.ColumnInt(0);
    } catch (const CDaoException& e) {
        Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
        return;
    }
    // The first look only notes where the file stands.
    const bool changed = m_dataVersion != -1 && version != m_dataVersion;
    m_dataVersion = version;
    if (!changed)
        return;
    m_data.LoadStations();
    ReloadGraphData();
    RefreshMarks();
}

void CWindDoc::FetchThreadProc(std::shared_ptr<CFetchJob> job)
{
    QString page;
    if (FetchPage(job->request, page))
        job->m_strPage = std::move(page);
    job->polling.store(false, std::memory_order_release);
    job.reset();
    std::lock_guard lock(g_workersMutex);
    --g_workers;
    g_workersDone.notify_all();
}

bool CWindDoc::WaitForFetchWorkers(int timeoutMs)
{
    std::unique_lock lock(g_workersMutex);
    return g_workersDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_workers == 0; });
}

void CWindDoc::ReloadGraphData()
{
    const int days = ShownGraphDays(m_settings);
    for (GraphSeries& series : m_settings.m_series)
        LoadSeriesDays(m_data, series, m_graphDay, days);
    UpdateAllViews(nullptr, HINT_DATA_CHANGED);
}
