#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <sys/types.h>

#include <QString>

#include "FetchPage.h"
#include "PollSchedule.h"
#include "Recorder.h"
#include "StationWatch.h"
#include "core/DateTime.h"
#include "core/Worker.h"
#include "db/RecordingClaim.h"
#include "settings/AppSettings.h"

class CObservationsUpgrade;
class CWindDatabase;
class QObject;
class QTimer;

// What a poll takes of the settings, as they stand at its start.
struct PollSettings {
    QString url;
    // The tz database name of the zone of the page's stamps; empty: this computer's.
    QString pageZone;
    int pollSeconds = 300;
    QString databasePath;
    WatchSettings watch;
    FetchLimits limits;
    // The sources beyond the first; only the enabled ones are polled, each on its own schedule.
    std::vector<SourceSettings> sources;
};

// What one poll of a source beyond the first came to.
struct SourceOutcome {
    QString source; // its name
    // What it recorded: count, repeated, the stations it registered, the newest instant.
    PageOutcome page;
    // What a person hears of the source, once each time it changes: why its file recorded nothing (a fetch
    // that failed, a file not in its format), or that it went stale; empty when there is nothing new to tell.
    QString told;
    // No new observation came for StaleSeconds; lastGood: when the latest one did (none since the start).
    bool stale = false;
    std::optional<Instant> lastGood;
};

// What the recording worker tells its owner. Each call comes on the owner's thread, in the order the
// worker met it: a poll is OnPollStarted, OnPageOutcome, OnPollEnded.
class CRecordingListener {
public:
    virtual ~CRecordingListener() = default;
    // A poll took the database's recording claim and starts its fetch.
    virtual void OnPollStarted() = 0;
    // What became of the poll's page: what it recorded, or why nothing.
    virtual void OnPageOutcome(const PageOutcome& outcome) = 0;
    virtual void OnPollEnded() = 0;
    // No poll started, since another program holds the claim; asked: the owner asked for this poll.
    virtual void OnPollRefused(ClaimHolder holder, bool asked) = 0;
    // The poll the owner asked for waits for the asked gap after the latest fetch: it starts at, in this
    // computer's time.
    virtual void OnPollDeferred(const DateTime& at) = 0;
    // The stations' marks as the database holds them, as asked by Examine.
    virtual void OnMarksExamined(const StationMarks& marks) = 0;
    // A source beyond the first was polled and its file dealt with.
    virtual void OnSourceOutcome(const SourceOutcome&) { }
    // Questions that the worker waits for: the settings brought up to date before a poll takes them, when
    // the owner asked for that; and proxy credentials, false when the user cancels.
    virtual void BeforePoll() { }
    virtual bool AskCredentials(const QString& text, ProxyCredentials& credentials) = 0;
};

// The recording side of the program, shared by the window and the background recorder: the poll schedule
// and the recording of each page run here, on one worker thread with a connection, caches and a station
// watch of their own; each source's fetch runs on a thread of its own, so that no fetch holds up another
// source's recording. Its connection never asks anything: a missing or unreadable database comes
// back as the outcome's reason. Stopping it abandons a fetch under way at once and lets a page being
// written commit or roll back whole.
class CRecordingWorker {
public:
    static constexpr int FirstPollMs = 500;
    // The options page's lower bound: a hand-edited PollTime of 0 must not poll the server without pause.
    static constexpr int MinPollSeconds = 30;
    // Pages that could not be written because another program held the database's write lock are kept,
    // oldest first, and written before the next page once the lock is free; beyond these bounds the oldest
    // is given up.
    static constexpr int MaxKeptPages = 24;
    static constexpr qint64 MaxKeptBytes = 64LL * 1024 * 1024;

    // How long a fetch may take at this PollTime: a tenth of the period less than the period, so that the
    // page is recorded and the next poll starts on time whatever the server does. The connect limit holds
    // within it.
    static long FetchSecondsFor(int pollSeconds);
    // A source that brought nothing new for this long is stale: an hour, or three intervals when longer.
    static std::int64_t StaleSecondsFor(int pollSeconds);

    // Tells listener through context, which is the listener's object and outlives this one. With a claim
    // kind, every poll first takes the database's recording claim of that kind. Only a page later than the
    // last one the database accepted is recorded.
    CRecordingWorker(
        CRecordingListener& listener, QObject* context, std::optional<CRecordingClaim::Kind> claim);
    ~CRecordingWorker();
    CRecordingWorker(const CRecordingWorker&) = delete;
    CRecordingWorker& operator=(const CRecordingWorker&) = delete;

    // The settings of the polls that start from now on.
    void Configure(PollSettings settings);
    // Before each poll takes the settings, the listener's BeforePoll runs, and the poll waits for it.
    void AskBeforeEachPoll();
    // The next poll starts after delayMs, whether one is under way or not.
    void ScheduleIn(int delayMs);
    // Polls at once, unless a poll has started since the owner heard of startedPolls of them; within the
    // schedule's asked gap after the latest fetch's start, once when the gap is over.
    void PollNow(std::uint64_t startedPolls);
    // Works the stations' marks out from the database, for OnMarksExamined.
    void Examine();
    // How long until the schedule's next poll, as of now; nothing before the first is scheduled.
    std::optional<std::chrono::milliseconds> UntilNextPoll() const;
    void Stop();

private:
    struct Answer;
    struct Source;
    // A page whose write met another program's lock.
    struct KeptPage {
        QString page;
        QString errorAnswer;
        Instant instant;
    };

    // On the worker's thread.
    // Runs the listener's BeforePoll first when the owner asked for it; false when the worker stops first.
    bool BringSettingsUpToDate();
    void Poll(bool asked);
    PollSettings Settings() const;
    ClaimHolder TakeClaim(const QString& databasePath);
    void Arm();
    // Runs job on the worker's thread, after the first source's poll under way if there is one: the
    // schedule and the owner's requests meet its polls whole.
    void BetweenPolls(std::function<void()> job);
    // The first source's fetch, on its own thread; its answer comes to PageFetched.
    void Fetch(const PollSettings& settings);
    void PageFetched(const PollSettings& settings, const FetchRequest& request, QString page, bool fetched);
    // Writes the kept pages, in order, then the page, or keeps it while the lock is still held.
    PageOutcome RecordPage(const PollSettings& settings, const QString& page, const QString& errorAnswer);
    PageOutcome WritePage(const PollSettings& settings, const QString& page, const QString& errorAnswer);
    // The quiet-station rules at this poll, whatever it brought.
    std::vector<QuietChange> CheckQuiet(const PollSettings& settings);
    // Keeps a page to write later; beyond the bounds gives the oldest up, and says which.
    QString Keep(KeptPage page);
    // The database of the path, opened or kept; false, with outcome saying why, when there is none to use.
    bool OpenFor(const QString& databasePath, PageOutcome& outcome);
    // Goes on with the upgrade of the file's layout in short steps between polls, unless it is over for this
    // open, or another program's lock holds it up until the next poll.
    void ContinueUpgrade(const PollSettings& settings);
    void UpgradeStep();
    // Runs question on the owner's thread and waits for it; false when the worker stops first.
    bool AskOwner(const std::shared_ptr<Answer>& answer);
    // The sources beyond the first as the settings give them: new ones polled soon, removed ones ended,
    // edited ones taken at their next poll.
    void ApplySources(const std::vector<SourceSettings>& sources);
    void PollSource(const QString& name);
    // The answer to a source's fetch, on the worker's thread.
    void SourceFetched(Source& source, const SourceSettings& settings, const FetchRequest& request,
        const QByteArray& body, const QString& page, bool fetched);
    PageOutcome RecordSource(
        Source& source, const SourceSettings& settings, const QByteArray& body, const QString& page);

    CRecordingListener& m_listener;
    QObject* m_context;
    // The owner's side: what the polls read.
    mutable std::mutex m_settingsMutex;
    PollSettings m_settings;
    bool m_askBeforePoll = false;
    std::atomic<bool> m_stopping { false };
    std::mutex m_askMutex;
    // The questions waiting for the owner: a poll's, and a proxy's from the first source's fetch.
    std::vector<std::shared_ptr<Answer>> m_asking;
    std::atomic<std::int64_t> m_dueMs { -1 };

    // Used on the worker's thread only.
    std::optional<CRecordingClaim::Kind> m_claimKind;
    std::unique_ptr<CRecordingClaim> m_claim;
    QString m_claimError;
    CPollSchedule m_schedule;
    std::chrono::milliseconds m_askedGap;
    QTimer* m_timer = nullptr;
    std::uint64_t m_startedPolls = 0;
    // The first source's poll started and its page is not yet recorded; the jobs that wait for its end.
    bool m_polling = false;
    std::vector<std::function<void()>> m_betweenPolls;
    ProxyCredentials m_credentials;
    std::deque<KeptPage> m_kept;
    qint64 m_keptBytes = 0;
    // The settings that name its database, and that database.
    std::unique_ptr<AppSettings> m_dataSettings;
    std::unique_ptr<CWindDatabase> m_data;
    // The file that m_data has open, as the path named it then.
    std::optional<std::pair<dev_t, ino_t>> m_file;
    // m_file is damaged: nothing more is written to it.
    bool m_damaged = false;
    CStationWatch m_watch;
    qint64 m_dataVersion = -1;
    // The upgrade of m_data's layout under way, and whether it is over for this open; after m_data, which
    // it uses.
    std::unique_ptr<CObservationsUpgrade> m_upgrade;
    bool m_upgradeOver = false;
    QTimer* m_upgradeTimer = nullptr;
    // What a person is told of the upgrade with the next page's outcome.
    QString m_upgradeNotice;
    // The sources beyond the first, by name.
    std::map<QString, std::unique_ptr<Source>> m_sources;
    // The first source's fetch thread, made on the worker's thread and ended there.
    std::unique_ptr<CWorker> m_fetcher;

    // Last, so that its thread ends before the members it uses go.
    CWorker m_worker;
};
