#include "WindDoc.h"

#include <utility>

#include <QFileInfo>
#include <QTimerEvent>

#include "AlarmRaiser.h"
#include "core/Hints.h"
#include "core/Prompt.h"
#include "core/Trace.h"
#include "db/DaoException.h"
#include "db/GraphData.h"
#include "db/WindDatabase.h"
#include "notify/AlarmNotifier.h"
#include "settings/AppSettings.h"

CWindDoc::CWindDoc(AppSettings& settings, CWindDatabase& data)
    : m_graphDay(DateTime::Now())
    , m_settings(settings)
    , m_data(data)
    , m_raiser(std::make_unique<CAlarmRaiser>(settings, std::make_unique<CAlarmNotifier>()))
{ }

CWindDoc::~CWindDoc()
{
    OnCloseDocument();
}

void CWindDoc::SetAlarmNotifier(std::unique_ptr<CAlarmNotifier> notifier)
{
    m_raiser = std::make_unique<CAlarmRaiser>(m_settings, std::move(notifier));
}

bool CWindDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return false;
    m_databasePath = m_data.DatabasePath();
    if (!m_data.LoadCaches())
        return false;
    ReloadGraphData();
    RefreshMarks();
    // A second creation step (a new-document command) moves the next poll rather than adding one.
    Worker().ScheduleIn(FirstPollMs);
    return true;
}

CRecordingWorker& CWindDoc::Worker()
{
    if (!m_worker) {
        CRecordingListener& listener = *this;
        m_worker = std::make_unique<CRecordingWorker>(listener, this, m_claimKind);
        if (m_readSettings)
            m_worker->AskBeforeEachPoll();
    }
    m_worker->Configure(CurrentPollSettings());
    return *m_worker;
}

void CWindDoc::OnCloseDocument()
{
    // The fetch under way is abandoned, and a page being written commits or rolls back whole.
    m_worker.reset();
    m_polling = false;
    if (m_nOtherWriterTimer)
        killTimer(m_nOtherWriterTimer);
    m_nOtherWriterTimer = 0;
    SetRecordingElsewhere(ClaimHolder::None);
    CDocument::OnCloseDocument();
}

PollSettings CWindDoc::CurrentPollSettings() const
{
    PollSettings poll;
    poll.url = m_settings.ObservationsURL;
    poll.pollSeconds = m_settings.PollTime;
    poll.databasePath = m_data.DatabasePath();
    poll.watch = WatchSettingsOf(m_settings);
    poll.limits = m_fetchLimits;
    return poll;
}

void CWindDoc::SetFetchLimits(const FetchLimits& limits)
{
    m_fetchLimits = limits;
    if (m_worker)
        m_worker->Configure(CurrentPollSettings());
}

void CWindDoc::ReadSettingsBeforeEachPoll(std::function<void()> read)
{
    m_readSettings = std::move(read);
    if (m_worker)
        m_worker->AskBeforeEachPoll();
}

std::optional<std::chrono::milliseconds> CWindDoc::UntilNextPoll() const
{
    return m_worker ? m_worker->UntilNextPoll() : std::nullopt;
}

void CWindDoc::FollowDatabaseSetting()
{
    const QString path = m_data.DatabasePath();
    if (path == m_databasePath)
        return;
    m_databasePath = path;
    m_data.ForgetFile();
    const bool opened = m_data.LoadCaches();
    // Until then the views keep to the file that the recording side opens once it can.
    m_fileGone = !opened;
    QString problem;
    if (!opened) {
        problem = m_data.LastError();
        if (problem.isEmpty())
            problem = QFileInfo::exists(path) ? QStringLiteral("cannot read the database %1").arg(path)
                                              : MissingDatabaseMessage(path);
    }
    ReloadGraphData();
    RefreshMarks();
    emit databaseFollowed(problem);
}

void CWindDoc::StartPoll()
{
    if (m_polling)
        return;
    Worker().PollNow(m_startedPolls);
}

void CWindDoc::BeforePoll()
{
    if (m_readSettings)
        m_readSettings();
    if (m_worker)
        m_worker->Configure(CurrentPollSettings());
}

bool CWindDoc::AskCredentials(const QString& text, ProxyCredentials& credentials)
{
    QString user = credentials.user;
    QString password;
    if (!Prompt::Current().AskCredentials(text, user, password))
        return false;
    credentials = { user, password };
    return true;
}

void CWindDoc::OnPollStarted()
{
    SetRecordingElsewhere(ClaimHolder::None);
    ++m_startedPolls;
    m_polling = true;
    m_timeLastPoll = DateTime::Now();
    UpdateAllViews(nullptr, HINT_POLL_STARTED);
    emit pollStarted();
}

void CWindDoc::OnPageOutcome(const PageOutcome& outcome)
{
    m_lastOutcome = outcome;
    if (!outcome.unfetchedUrl.isEmpty())
        return;
    if (outcome.lastStamp.IsValid())
        m_timePageStamp = outcome.lastStamp;
    // The views read the file that came back in its place, not the one that went or was missing.
    if (outcome.fileProblem == PageOutcome::FileProblem::Gone
        || outcome.fileProblem == PageOutcome::FileProblem::Unavailable)
        m_fileGone = true;
    const bool reopened = m_fileGone && outcome.accepted;
    if (reopened) {
        m_fileGone = false;
        m_data.ForgetFile();
        m_data.LoadCaches();
    } else if (!outcome.stationsAdded.empty()) {
        // The recording side registered them; the views read them from the database as it holds them.
        m_data.LoadStations();
    }
    // Once for each time the file is found damaged.
    const bool damaged = outcome.fileProblem == PageOutcome::FileProblem::Damaged;
    if (damaged && !m_damageSaid)
        Prompt::Current().Message(
            DamagedFileMessage(m_data.DatabasePath()), PromptButtons::Ok, PromptIcon::Error);
    m_damageSaid = damaged;
    // The views read the marks as the page's data reaches them.
    if (outcome.marks)
        m_marks = *outcome.marks;
    m_raiser->Raise(outcome.alarmsRaised);
    if (outcome.count != 0 || reopened)
        ReloadGraphData();
}

void CWindDoc::OnPollEnded()
{
    m_polling = false;
    emit pollEnded(m_lastOutcome);
}

void CWindDoc::OnPollRefused(ClaimHolder holder, bool asked)
{
    SetRecordingElsewhere(holder);
    if (asked && holder == ClaimHolder::Recorder)
        emit pollNowRequested();
}

void CWindDoc::OnMarksExamined(const StationMarks& marks)
{
    SetMarks(marks);
}

void CWindDoc::RefreshMarks()
{
    Worker().Examine();
}

void CWindDoc::SetMarks(StationMarks marks)
{
    if (marks == m_marks)
        return;
    m_marks = std::move(marks);
    UpdateAllViews(nullptr, HINT_MARKS_CHANGED);
}

void CWindDoc::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != 0 && event->timerId() == m_nOtherWriterTimer)
        LookForOtherWriters();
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

void CWindDoc::ReloadGraphData()
{
    const int days = ShownGraphDays(m_settings);
    for (GraphSeries& series : m_settings.m_series)
        LoadSeriesDays(m_data, series, m_graphDay, days);
    UpdateAllViews(nullptr, HINT_DATA_CHANGED);
}
