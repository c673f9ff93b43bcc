#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "FetchPage.h"
#include "RecordingWorker.h"
#include "StationMarks.h"
#include "core/DateTime.h"
#include "core/Document.h"
#include "core/Worker.h"
#include "db/RecordingClaim.h"

struct AppSettings;
struct SeriesLoad;
class CAlarmNotifier;
class CAlarmRaiser;
class CWindDatabase;
class GraphSeries;

// The program's document: it owns the recording worker, which polls, fetches and records on a thread of
// its own, and takes what the worker tells of each poll to the views in the hints' order: HINT_POLL_STARTED
// when a poll starts, HINT_DATA_CHANGED after a page that stored rows. It also holds the graph day and the
// stations' marks, and tells a person of the alarms a page raised.
class CWindDoc : public CDocument, private CRecordingListener {
    Q_OBJECT
public:
    static constexpr int FirstPollMs = CRecordingWorker::FirstPollMs;
    static constexpr int MinPollSeconds = CRecordingWorker::MinPollSeconds;
    // While another program records, how often the document looks for the pages it wrote.
    static constexpr int OtherWriterWatchMs = 1000;

    CWindDoc(AppSettings& settings, CWindDatabase& data);
    ~CWindDoc() override;

    bool OnNewDocument() override;
    void OnCloseDocument() override;

    // Starts a poll unless one is under way. While a background recorder holds the database, asks it to
    // poll instead (pollNowRequested).
    void StartPoll();
    // Loads every series for the graph's range of days ending on the graph day on a thread of its own, over
    // a connection of its own, and sends HINT_DATA_CHANGED at once. The series keep what they hold until the
    // load is over; then they take what it read, all at once, and graphLoaded follows. A newer reload
    // replaces one under way. The document's creation step loads at once, before the window shows, and sends
    // HINT_DATA_CHANGED.
    void ReloadGraphData();
    // The range of days that the series' points were loaded for: the graph day and the number of days as
    // they stood when the reload began.
    const DateTime& GraphDayLoaded() const { return m_graphDayLoaded; }
    int GraphDaysLoaded() const { return m_graphDaysLoaded; }
    // From a reload until its series are taken.
    bool IsLoadingGraph() const { return m_graphLoading; }

    // A poll of this document is under way, from its start until its page is recorded; or the program
    // that records into the database said that it polls.
    bool IsPolling() const { return m_polling || m_bRemotePolling; }
    const DateTime& LastPollTime() const { return m_timeLastPoll; }
    const DateTime& PageStamp() const { return m_timePageStamp; }
    DateTime m_graphDay;

    // The stations' alarms and health, as the recording side last worked them out.
    const StationMarks& Marks() const { return m_marks; }
    // Takes marks worked out without new data, and sends HINT_MARKS_CHANGED when they differ from those held.
    void SetMarks(StationMarks marks);
    // Gives the recording side the settings as they stand, for the polls from now on, and asks it to work
    // the marks out again from the database, for a page another program recorded or a change of the rules
    // or limits; HINT_MARKS_CHANGED follows.
    void RefreshMarks();
    // Where alarms are shown; tests give a notifier on a private bus.
    void SetAlarmNotifier(std::unique_ptr<CAlarmNotifier> notifier);
    CAlarmRaiser& AlarmRaiser() const { return *m_raiser; }

    AppSettings& Settings() const { return m_settings; }
    CWindDatabase& Data() const { return m_data; }

    // From the next opening on, each poll first takes the database's recording claim of this kind; while
    // another program holds it, the document does not poll but shows what that program writes.
    void UseClaim(CRecordingClaim::Kind kind) { m_claimKind = kind; }
    // Before each poll takes the settings, read runs on this thread, so that it can bring them up to date;
    // the poll waits for it.
    void ReadSettingsBeforeEachPoll(std::function<void()> read);
    // Who records into the database instead of this document, as the latest poll found.
    ClaimHolder RecordingElsewhere() const { return m_elsewhere; }
    // The program that records into the database says that its poll started or ended.
    void SetRemotePolling(bool polling);
    // Reloads when another connection has written to the database since the last look.
    void LookForOtherWriters();

    // After a change of the settings: when they name another database than the document opened, opens
    // it as at start (a missing file is offered for creation), gives the recording side the new path and
    // reloads; databaseFollowed tells how that went.
    void FollowDatabaseSetting();

    // Limits for the fetches that later polls start.
    void SetFetchLimits(const FetchLimits& limits);
    // How long until the recording worker's next scheduled poll; nothing while the document is closed.
    std::optional<std::chrono::milliseconds> UntilNextPoll() const;

signals:
    // The poll found that another program records into the database (or, with None, no longer does).
    void recordingElsewhereChanged(ClaimHolder holder);
    // The user asked for a poll while a background recorder holds the database.
    void pollNowRequested();
    // The poll the user asked for comes at, once the asked gap after the latest fetch is over.
    void pollDeferred(const DateTime& at);
    // After HINT_POLL_STARTED.
    void pollStarted();
    // Once the poll is over, after the hints it brought: what it recorded, or why it recorded nothing.
    void pollEnded(const PageOutcome& outcome);
    // A source beyond the first was polled, after the hints it brought; the status bar's Last Poll stays the
    // first source's.
    void sourcePolled(const SourceOutcome& outcome);
    // The graph's series took the points that a reload read.
    void graphLoaded();
    // The settings named another database: problem says why it cannot be had, empty once it is open.
    void databaseFollowed(const QString& problem);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // What the recording worker tells, on this thread.
    void OnPollStarted() override;
    void OnPageOutcome(const PageOutcome& outcome) override;
    void OnPollEnded() override;
    void OnPollRefused(ClaimHolder holder, bool asked) override;
    void OnPollDeferred(const DateTime& at) override;
    void OnMarksExamined(const StationMarks& marks) override;
    void OnSourceOutcome(const SourceOutcome& outcome) override;
    void BeforePoll() override;
    bool AskCredentials(const QString& text, ProxyCredentials& credentials) override;

    // The recording worker, started at first use, given the settings as they stand.
    CRecordingWorker& Worker();
    PollSettings CurrentPollSettings() const;
    void SetRecordingElsewhere(ClaimHolder holder);
    // Loads the series on this thread, then sends HINT_DATA_CHANGED.
    void LoadGraphNow();
    // Takes the series that the reload of that number read, unless a newer one began since.
    void TakeGraphLoad(std::uint64_t load, const DateTime& day, int days, std::vector<GraphSeries>& series,
        const std::vector<SeriesLoad>& loads, bool failed);
    // The database path names another file than the one open: a rename put one in its place.
    bool PathNamesAnotherFile() const;
    // Opens the file at the path afresh, its caches read again.
    void OpenFileAtPath();
    // When the path names another file, opens it and reloads what the views show; false otherwise.
    bool FollowFileAtPath();

    AppSettings& m_settings;
    CWindDatabase& m_data;
    // The database path the document last opened or tried, as the settings named it.
    QString m_databasePath;
    DateTime m_timePageStamp;
    DateTime m_timeLastPoll;
    bool m_polling = false;
    std::uint64_t m_startedPolls = 0;
    PageOutcome m_lastOutcome;
    FetchLimits m_fetchLimits;
    bool m_bRemotePolling = false;
    bool m_damageSaid = false;
    bool m_fileGone = false;
    std::optional<CRecordingClaim::Kind> m_claimKind;
    std::function<void()> m_readSettings;
    ClaimHolder m_elsewhere = ClaimHolder::None;
    int m_nOtherWriterTimer = 0;
    qint64 m_dataVersion = -1;
    StationMarks m_marks;
    DateTime m_graphDayLoaded;
    int m_graphDaysLoaded = 1;
    bool m_graphLoading = false;
    // The number of the latest reload, which a load under way reads to give up once it is superseded.
    std::uint64_t m_graphLoads = 0;
    std::shared_ptr<std::atomic<std::uint64_t>> m_latestGraphLoad
        = std::make_shared<std::atomic<std::uint64_t>>(0);
    // A failed load had the file opened afresh, and the loads since failed as well.
    bool m_graphReopened = false;
    std::unique_ptr<CAlarmRaiser> m_raiser;
    // Loads the graph's series; it ends before the document.
    std::unique_ptr<CWorker> m_graphWorker;
    // Last, so that it stops first: its thread tells this document until then.
    std::unique_ptr<CRecordingWorker> m_worker;
};
