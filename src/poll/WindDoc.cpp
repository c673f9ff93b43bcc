/*
 * Keeps what the views show in step with a database that the recording worker, or another program,
 * writes. The worker's news arrives through the On... callbacks, which update the marks, the page
 * stamp and the alarms before the graph is reloaded, so that views find the new state when the
 * hint reaches them. Graph loads run on a second worker over copies of the series, and each
 * carries a number by which a superseded result is dropped. While another program holds the
 * recording claim, a timer compares the file's data version instead. Both workers are created at
 * first use and ended on closing.
 */
#include "WindDoc.h"

#include <utility>

#include <QFileInfo>
#include <QTimerEvent>

#include "AlarmRaiser.h"
#include "core/Hints.h"
#include "core/Prompt.h"
#include "core/Trace.h"
#include "db/DaoDatabase.h"
#include "db/DaoException.h"
#include "db/GraphData.h"
#include "db/WindDatabase.h"
#include "notify/AlarmNotifier.h"
#include "settings/AppSettings.h"

// m_graphDayLoaded copies m_graphDay, which is declared earlier in the class and so is already
// set.
CWindDoc::CWindDoc(AppSettings& settings, CWindDatabase& data)
    : m_graphDay(DateTime::Now())
    , m_settings(settings)
    , m_data(data)
    , m_graphDayLoaded(m_graphDay)
    , m_graphDaysLoaded(ShownGraphDays(settings))
    , m_raiser(std::make_unique<CAlarmRaiser>(settings, std::make_unique<CAlarmNotifier>()))
{ }

// A virtual call in a destructor reaches this class's own version, which ends both threads while
// the members that their callbacks use still exist.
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
    // Noted before the load is tried, so that FollowDatabaseSetting compares with this path even
    // when the caches cannot be read.
    m_databasePath = m_data.DatabasePath();
    if (!m_data.LoadCaches())
        return false;
    LoadGraphNow();
    RefreshMarks();
    // A second creation step (a new-document command) moves the next poll rather than adding one.
    Worker().ScheduleIn(FirstPollMs);
    return true;
}

// Configures on every call, so whatever request the caller makes next runs with the settings as
// they stand. The claim kind is read only when the worker is created.
CRecordingWorker& CWindDoc::Worker()
{
    if (!m_worker) {
        // The listener is a private base, so the conversion has to happen here; std::make_unique
        // could not make it from a CWindDoc.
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
    // A load under way gives up, and what it read is not taken.
    *m_latestGraphLoad = ++m_graphLoads;
    m_graphWorker.reset();
    m_graphLoading = false;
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
    poll.pageZone = m_settings.PageZone;
    poll.pollSeconds = m_settings.PollTime;
    poll.databasePath = m_data.DatabasePath();
    poll.watch = WatchSettingsOf(m_settings);
    poll.limits = m_fetchLimits;
    poll.sources = m_settings.Sources;
    return poll;
}

// Goes to m_worker directly, since Worker() would start one just to hand over limits. Without a
// worker they wait in m_fetchLimits until the next configuration.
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
    // Set before the open is tried, so a path that fails is not tried again at each later change
    // of other settings.
    m_databasePath = path;
    m_data.ForgetFile();
    const bool opened = m_data.LoadCaches();
    // Until then the views keep to the file that the recording side opens once it can.
    m_fileGone = !opened;
    QString problem;
    if (!opened) {
        // LastError may be empty after a failed load; the message then depends on whether a file
        // stands at the path.
        problem = m_data.LastError();
        if (problem.isEmpty())
            problem = QFileInfo::exists(path) ? QStringLiteral("cannot read the database %1").arg(path)
                                              : MissingDatabaseMessage(path);
    }
    ReloadGraphData();
    // This also carries the new path to the recording side, because Worker() configures on each
    // call.
    RefreshMarks();
    emit databaseFollowed(problem);
}

void CWindDoc::StartPoll()
{
    if (m_polling)
        return;
    // The count says how many polls this thread had heard of when the user asked. m_polling is set
    // only when the worker's news arrives.
    Worker().PollNow(m_startedPolls);
}

// The order matters: m_readSettings may change m_settings, and Configure then passes on the
// result.
void CWindDoc::BeforePoll()
{
    if (m_readSettings)
        m_readSettings();
    if (m_worker)
        m_worker->Configure(CurrentPollSettings());
}

// The prompt starts with the user name given and an empty password. When it is cancelled,
// credentials stay untouched.
bool CWindDoc::AskCredentials(const QString& text, ProxyCredentials& credentials)
{
    QString user = credentials.user;
    QString password;
    if (!Prompt::Current().AskCredentials(text, user, password))
        return false;
    credentials = { user, password };
    return true;
}

// A poll that starts here means that no other program holds the claim, so watching for one ends.
// The state is set before the hint and the signal, whose receivers may ask IsPolling or
// LastPollTime.
void CWindDoc::OnPollStarted()
{
    SetRecordingElsewhere(ClaimHolder::None);
    ++m_startedPolls;
    m_polling = true;
    m_timeLastPoll = DateTime::Now();
    UpdateAllViews(nullptr, HINT_POLL_STARTED);
    emit pollStarted();
}

// Leaves m_lastOutcome and the page stamp alone, as they belong to the first source. Marks are set
// before the reload, whose hint makes the views read them.
void CWindDoc::OnSourceOutcome(const SourceOutcome& outcome)
{
    const PageOutcome& page = outcome.page;
    if (PathNamesAnotherFile()) {
        OpenFileAtPath();
    } else if (!page.stationsAdded.empty()) {
        m_data.LoadStations();
    }
    if (page.marks)
        m_marks = *page.marks;
    m_raiser->Raise(page.alarmsRaised, page.quietChanges);
    if (page.count != 0)
        ReloadGraphData();
    emit sourcePolled(outcome);
}

void CWindDoc::OnPageOutcome(const PageOutcome& outcome)
{
    // Kept for OnPollEnded, which passes it on with pollEnded.
    m_lastOutcome = outcome;
    // A page that was not fetched brings no rows, stations or marks, but stations may have gone
    // quiet meanwhile, so those changes are still raised.
    if (!outcome.unfetchedUrl.isEmpty()) {
        m_raiser->Raise({}, outcome.quietChanges);
        return;
    }
    if (outcome.lastStamp.IsValid())
        m_timePageStamp = outcome.lastStamp;
    // The views read the file that came back in its place, not the one that went or was missing.
    if (outcome.fileProblem == PageOutcome::FileProblem::Gone
        || outcome.fileProblem == PageOutcome::FileProblem::Unavailable)
        m_fileGone = true;
    // After a poll that found the file gone, the first accepted page opens it again. The reload
    // then follows even with a count of 0, since the views still show the former file.
    const bool reopened = (m_fileGone && outcome.accepted) || PathNamesAnotherFile();
    if (reopened) {
        m_fileGone = false;
        OpenFileAtPath();
    } else if (!outcome.stationsAdded.empty()) {
        // The recording side registered them; the views read them from the database as it holds them.
        m_data.LoadStations();
    }
    // Once for each time the file is found damaged.
    const bool damaged = outcome.fileProblem == PageOutcome::FileProblem::Damaged;
    // For outcomes damaged, damaged, sound, damaged, the message appears at the first and the
    // fourth.
    if (damaged && !m_damageSaid)
        Prompt::Current().Message(
            DamagedFileMessage(m_data.DatabasePath()), PromptButtons::Ok, PromptIcon::Error);
    m_damageSaid = damaged;
    // The views read the marks as the page's data reaches them.
    if (outcome.marks)
        m_marks = *outcome.marks;
    m_raiser->Raise(outcome.alarmsRaised, outcome.quietChanges);
    if (outcome.count != 0 || reopened)
        ReloadGraphData();
}

void CWindDoc::OnPollEnded()
{
    // Cleared before the signal, so that a slot may call StartPoll at once.
    m_polling = false;
    emit pollEnded(m_lastOutcome);
}

// A scheduled poll that is refused only notes the holder. One the user asked for is passed on, and
// only when the holder is a background recorder.
void CWindDoc::OnPollRefused(ClaimHolder holder, bool asked)
{
    SetRecordingElsewhere(holder);
    if (asked && holder == ClaimHolder::Recorder)
        emit pollNowRequested();
}

void CWindDoc::OnPollDeferred(const DateTime& at)
{
    emit pollDeferred(at);
}

void CWindDoc::OnMarksExamined(const StationMarks& marks)
{
    SetMarks(marks);
}

// Returns before the marks are known; they arrive later through OnMarksExamined.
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
    // Repeated refusals by the same holder must stop here: going on would set m_dataVersion back
    // to -1, and a write since the last look would be missed.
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
    // A remote poll under way was the former holder's, so it does not carry over to the new one.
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
        // The end of a remote poll is looked into at once rather than at the timer's next tick.
        LookForOtherWriters();
    }
}

// SQLite's data_version changes for a connection when another one commits, not for its own writes.
// With looks giving 5, 5 and 7 after -1, the first only notes 5, the second does nothing and the
// third reloads. A look that throws keeps the noted version for the next comparison.
void CWindDoc::LookForOtherWriters()
{
    CDaoDatabase* db = m_data.Connection().IsOpen() ? &m_data.Connection() : nullptr;
    if (!db)
        return;
    // Whoever records may have moved on to a file put in the place of the one open.
    if (FollowFileAtPath())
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

// False while no file stands at the path, so that the views keep the one they have open.
bool CWindDoc::PathNamesAnotherFile() const
{
    return m_data.Connection().NamesAnotherFile() && QFileInfo(m_data.DatabasePath()).isFile();
}

void CWindDoc::OpenFileAtPath()
{
    m_data.ForgetFile();
    m_data.LoadCaches();
    // A data version means something only within one connection, so the new one starts with a look
    // that just notes its number.
    m_dataVersion = -1;
}

bool CWindDoc::FollowFileAtPath()
{
    if (!PathNamesAnotherFile())
        return false;
    OpenFileAtPath();
    ReloadGraphData();
    RefreshMarks();
    return true;
}

// Takes a load number although it loads in place, so that a threaded load still under way gives up
// and cannot replace these points with older ones.
void CWindDoc::LoadGraphNow()
{
    *m_latestGraphLoad = ++m_graphLoads;
    m_graphLoading = false;
    m_graphDayLoaded = m_graphDay;
    m_graphDaysLoaded = ShownGraphDays(m_settings);
    for (GraphSeries& series : m_settings.m_series)
        LoadSeriesDays(m_data, series, m_graphDayLoaded, m_graphDaysLoaded);
    UpdateAllViews(nullptr, HINT_DATA_CHANGED);
}

void CWindDoc::ReloadGraphData()
{
    const std::uint64_t load = ++m_graphLoads;
    *m_latestGraphLoad = load;
    m_graphLoading = true;
    if (!m_graphWorker)
        m_graphWorker = std::make_unique<CWorker>(QStringLiteral("graph load"));
    const DateTime day = m_graphDay;
    const int days = ShownGraphDays(m_settings);
    // Copies carry the stations and readings, not the points, and the job touches nothing of the document's.
    auto series = std::make_shared<std::vector<GraphSeries>>(m_settings.m_series);
    // The job holds its own share of the load counter, and uses this only to report back.
    m_graphWorker->Replace([this, load, latest = m_latestGraphLoad, stopping = &m_graphWorker->Stopping(),
                               path = m_data.DatabasePath(), day, days, series] {
        auto loads = std::make_shared<std::vector<SeriesLoad>>(series->size());
        bool failed = false;
        try {
            CDaoDatabase db;
            db.StopWaitingWhen(stopping);
            db.OpenReadOnly(path);
            for (std::size_t i = 0; i < series->size() && !failed; ++i) {
                // Checked before each series. A superseded load returns without a report, as the
                // newer one will make its own.
                if (*stopping || *latest != load)
                    return;
                (*loads)[i] = LoadSeriesDays(db, (*series)[i], day, days);
                failed = (*loads)[i].failed;
            }
        } catch (const CDaoException& e) {
            Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
            failed = true;
        }
        // A failed load is reported too, since TakeGraphLoad ends the loading state and decides
        // about opening the file again.
        CWorker::Report(this, [this, load, day, days, series, loads, failed] {
            TakeGraphLoad(load, day, days, *series, *loads, failed);
        });
    });
    UpdateAllViews(nullptr, HINT_DATA_CHANGED);
}

void CWindDoc::TakeGraphLoad(std::uint64_t load, const DateTime& day, int days,
    std::vector<GraphSeries>& series, const std::vector<SeriesLoad>& loads, bool failed)
{
    if (load != m_graphLoads)
        return;
    std::vector<GraphSeries>& shown = m_settings.m_series;
    // The settings may have gained or lost series since the copies were made, so the loop keeps to
    // the shorter list.
    for (std::size_t i = 0; i < shown.size() && i < series.size(); ++i) {
        GraphSeries& to = shown[i];
        GraphSeries& from = series[i];
        // A series now set to another station or kind must not take points read for the former
        // one, and one whose load was not reset keeps what it holds.
        if (!loads[i].reset || to.m_station != from.m_station || to.m_kind != from.m_kind)
            continue;
        to.m_points = std::move(from.m_points);
        to.m_firstTime = from.m_firstTime;
        to.m_lastTime = from.m_lastTime;
        to.m_firstAt = from.m_firstAt;
        to.m_lastAt = from.m_lastAt;
        to.m_minValue = from.m_minValue;
        to.m_maxValue = from.m_maxValue;
    }
    // The range the load began with, not m_graphDay, which may have moved since.
    m_graphDayLoaded = day;
    m_graphDaysLoaded = days;
    m_graphLoading = false;
    emit graphLoaded();
    // A file shortened or written over under the connections reads as damaged: it is taken as a new file
    // at the path, once until a load reads it whole again.
    if (!failed) {
        m_graphReopened = false;
    } else if (!m_graphReopened && QFileInfo(m_data.DatabasePath()).isFile()) {
        // Set before the reload, so the retry happens once: a first failure opens the file again
        // and loads, a second in a row stops there, and a load that succeeds clears the flag for a
        // later failure.
        m_graphReopened = true;
        OpenFileAtPath();
        ReloadGraphData();
        RefreshMarks();
    }
}
