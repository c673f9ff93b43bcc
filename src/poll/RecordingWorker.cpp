#include "RecordingWorker.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <utility>

#include <sys/stat.h>

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "core/Clock.h"
#include "core/Trace.h"
#include "db/DaoException.h"
#include "db/LastPage.h"
#include "db/ObservationsUpgrade.h"
#include "db/WindDatabase.h"
#include "feeds/FeedFilter.h"
#include "feeds/FeedRow.h"

namespace {
using SteadyClock = CPollSchedule::Clock;

// Which file a path names now; none when nothing is there.
std::optional<std::pair<dev_t, ino_t>> FileAt(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::pair(info.st_dev, info.st_ino);
}

std::int64_t SteadyMs(SteadyClock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// The period between poll starts that the settings give.
std::chrono::milliseconds PeriodOf(const PollSettings& settings)
{
    const long long periodMs = std::max(settings.pollSeconds, CRecordingWorker::MinPollSeconds) * 1000LL;
    return std::chrono::milliseconds(std::min<long long>(periodMs, INT_MAX));
}

// Adds a later page of the same poll to what the earlier ones came to: the rows, stations and alarms add
// up, and the later page tells the rest. A page recorded in the poll says more than a later one that
// brought nothing new.
void Merge(PageOutcome& earlier, PageOutcome later)
{
    if (later.count == 0 && earlier.count > 0 && later.notice != PageOutcome::Notice::NotWritten) {
        later.reason.clear();
        later.notice = PageOutcome::Notice::None;
    }
    if (!later.accepted && earlier.accepted) {
        later.stamp = earlier.stamp;
        later.instant = earlier.instant;
    }
    later.count += earlier.count;
    later.accepted = later.accepted || earlier.accepted;
    later.stationsAdded.insert(
        later.stationsAdded.begin(), earlier.stationsAdded.begin(), earlier.stationsAdded.end());
    later.alarmsRaised.insert(
        later.alarmsRaised.begin(), earlier.alarmsRaised.begin(), earlier.alarmsRaised.end());
    later.quietChanges.insert(
        later.quietChanges.begin(), earlier.quietChanges.begin(), earlier.quietChanges.end());
    if (!later.marks)
        later.marks = std::move(earlier.marks);
    earlier = std::move(later);
}

qint64 BytesOf(const QString& text)
{
    return text.size() * qint64(sizeof(QChar));
}

// The gap before a poll asked for out of turn; tests of the program shorten it through the environment.
std::chrono::milliseconds AskedGap()
{
    bool valid = false;
    const int gapMs = qEnvironmentVariableIntValue("ZEPHYRIX_ASKED_POLL_GAP_MS", &valid);
    if (!valid || gapMs < 0)
        return CPollSchedule::AskedGap;
    return std::min(std::chrono::milliseconds(gapMs), CPollSchedule::AskedGap);
}

// How long a source's interval lasts: its seconds, each of which tests of the program shorten through the
// environment.
int SourceIntervalMs(int pollSeconds)
{
    bool valid = false;
    const int given = qEnvironmentVariableIntValue("ZEPHYRIX_SOURCE_MS_PER_SECOND", &valid);
    const long long msPerSecond = valid && given > 0 ? std::min(given, 1000) : 1000;
    return int(std::min<long long>(std::max(pollSeconds, MinSourcePollSeconds) * msPerSecond, INT_MAX));
}

// The room the upgrade finds beside the file; tests of the program make it smaller through the environment.
CObservationsUpgrade::FreeBytes UpgradeFreeBytes()
{
    bool valid = false;
    const qint64 given = qEnvironmentVariable("ZEPHYRIX_UPGRADE_FREE_BYTES").toLongLong(&valid);
    if (!valid || given < 0)
        return CObservationsUpgrade::FreeBytesBeside;
    return [given](const QString& path) {
        return std::min<std::int64_t>(given, CObservationsUpgrade::FreeBytesBeside(path));
    };
}

// The rows of one step of the upgrade; tests of the program make it smaller through the environment.
long long UpgradeBatchRows()
{
    bool valid = false;
    const int rows = qEnvironmentVariableIntValue("ZEPHYRIX_UPGRADE_BATCH_ROWS", &valid);
    if (!valid || rows < 1)
        return CObservationsUpgrade::DefaultBatchRows;
    return std::min<long long>(rows, CObservationsUpgrade::DefaultBatchRows);
}
} // namespace

long CRecordingWorker::FetchSecondsFor(int pollSeconds)
{
    const long period = std::max(pollSeconds, MinPollSeconds);
    return period - period / 10;
}

std::int64_t CRecordingWorker::StaleSecondsFor(int pollSeconds)
{
    return std::max<std::int64_t>(3600, 3LL * std::max(pollSeconds, MinSourcePollSeconds));
}

// A source beyond the first, on the worker's thread: its schedule, the validators of its last answer, what
// it last told, and a fetch thread of its own, so that its fetch holds up no other source.
struct CRecordingWorker::Source {
    SourceSettings settings;
    // The object that its timer and the answers of its fetches go to; they go with it.
    QPointer<QObject> context;
    QTimer* timer = nullptr;
    std::atomic<bool> abort { false };
    bool fetching = false;
    QByteArray etag;
    QByteArray lastModified;
    // A table source's last page, kept here: the file's LastPage belongs to the first source.
    std::optional<Instant> lastPage;
    QString told;
    Instant since = 0; // when it was started, or last brought a new observation
    std::optional<Instant> lastGood;
    bool staleTold = false;
    // Last, so that its thread ends before the members its fetch uses go.
    std::unique_ptr<CWorker> fetcher;

    ~Source()
    {
        abort = true;
        fetcher.reset();
        delete context.data();
    }
    // A new address or format starts afresh: the old answer's validators and stamps mean nothing to it.
    void Take(const SourceSettings& given)
    {
        if (given.address != settings.address || given.format != settings.format
            || given.zone != settings.zone || !(given.filter == settings.filter)) {
            etag.clear();
            lastModified.clear();
            lastPage.reset();
            told.clear();
        }
        settings = given;
    }
};

// A question to the owner's thread. It is shared with the call queued there, which may run after the
// worker stopped waiting, or never.
struct CRecordingWorker::Answer {
    std::function<void(Answer&)> question;
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool confirmed = false;
    ProxyCredentials credentials;
};

CRecordingWorker::CRecordingWorker(
    CRecordingListener& listener, QObject* context, std::optional<CRecordingClaim::Kind> claim)
    : m_listener(listener)
    , m_context(context)
    , m_claimKind(claim)
    , m_askedGap(AskedGap())
    , m_worker(QStringLiteral("recording"))
{ }

CRecordingWorker::~CRecordingWorker()
{
    Stop();
}

void CRecordingWorker::Stop()
{
    // A fetch under way sees the flag within its next turn; a page that waits for another program's lock
    // gives up at once and rolls back; one being written commits first.
    m_stopping = true;
    {
        std::lock_guard lock(m_askMutex);
        for (const std::shared_ptr<Answer>& asking : m_asking) {
            std::lock_guard answer(asking->mutex);
            asking->answered.notify_all();
        }
    }
    // The fetch threads end on the recording thread, before the objects their answers go to.
    m_worker.Post([this] {
        for (auto& [name, source] : m_sources)
            source->abort = true;
        m_sources.clear();
        m_fetcher.reset();
    });
    m_worker.Wait();
    m_worker.Stop();
    m_timer = nullptr;
    m_upgradeTimer = nullptr;
    m_dueMs = -1;
    // The program that waits for the database takes over at its next look.
    m_claim.reset();
}

void CRecordingWorker::Configure(PollSettings settings)
{
    const std::chrono::milliseconds period = PeriodOf(settings);
    bool newPeriod = false;
    bool newSources = false;
    {
        std::lock_guard lock(m_settingsMutex);
        newPeriod = period != PeriodOf(m_settings);
        newSources = settings.sources != m_settings.sources;
        m_settings = std::move(settings);
    }
    if (newSources)
        m_worker.Post([this] { ApplySources(Settings().sources); });
    if (!newPeriod)
        return;
    // A new period counts from the latest poll's start, not from the poll already scheduled.
    BetweenPolls([this, period] {
        if (m_schedule.SetPeriod(SteadyClock::now(), period))
            Arm();
    });
}

PollSettings CRecordingWorker::Settings() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_settings;
}

void CRecordingWorker::AskBeforeEachPoll()
{
    std::lock_guard lock(m_settingsMutex);
    m_askBeforePoll = true;
}

void CRecordingWorker::ScheduleIn(int delayMs)
{
    BetweenPolls([this, delayMs] {
        m_schedule.PollIn(SteadyClock::now(), std::chrono::milliseconds(delayMs));
        Arm();
    });
}

void CRecordingWorker::PollNow(std::uint64_t startedPolls)
{
    BetweenPolls([this, startedPolls] {
        // A poll that started after the owner looked is the one the owner asked for.
        if (startedPolls != m_startedPolls)
            return;
        const SteadyClock::time_point now = SteadyClock::now();
        m_schedule.Ask(now, m_askedGap);
        Arm();
        // Whoever pressed Poll hears when it comes, rather than nothing for up to the gap.
        const auto waitMs
            = std::chrono::duration_cast<std::chrono::milliseconds>(m_schedule.Due() - now).count();
        if (waitMs > 0) {
            const DateTime at = DateTime::Now().AddDays(std::ceil(double(waitMs) / 1000.0) / 86400.0);
            CWorker::Report(m_context, [listener = &m_listener, at] { listener->OnPollDeferred(at); });
        }
    });
}

void CRecordingWorker::Examine()
{
    BetweenPolls([this] {
        const PollSettings settings = Settings();
        PageOutcome failure;
        const StationMarks marks = OpenFor(settings.databasePath, failure)
            ? m_watch.Examine(*m_data, settings.watch)
            : StationMarks();
        CWorker::Report(m_context, [listener = &m_listener, marks] { listener->OnMarksExamined(marks); });
    });
}

std::optional<std::chrono::milliseconds> CRecordingWorker::UntilNextPoll() const
{
    const std::int64_t due = m_dueMs;
    if (due < 0)
        return std::nullopt;
    return std::chrono::milliseconds(due - SteadyMs(SteadyClock::now()));
}

void CRecordingWorker::Arm()
{
    if (!m_timer) {
        m_timer = new QTimer(m_worker.Home());
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { Poll(m_schedule.Asked()); });
    }
    const SteadyClock::time_point now = SteadyClock::now();
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(m_schedule.Due() - now).count();
    m_dueMs = SteadyMs(m_schedule.Due());
    m_timer->start(int(std::clamp<long long>(wait, 0, INT_MAX)));
}

void CRecordingWorker::BetweenPolls(std::function<void()> job)
{
    m_worker.Post([this, job = std::move(job)] {
        if (m_polling)
            m_betweenPolls.push_back(job);
        else
            job();
    });
}

bool CRecordingWorker::AskOwner(const std::shared_ptr<Answer>& answer)
{
    {
        std::lock_guard lock(m_askMutex);
        if (m_stopping)
            return false;
        m_asking.push_back(answer);
    }
    CWorker::Report(m_context, [answer] {
        answer->question(*answer);
        std::lock_guard lock(answer->mutex);
        answer->done = true;
        answer->answered.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    answer->answered.wait(lock, [&] { return answer->done || m_stopping; });
    const bool done = answer->done;
    lock.unlock();
    std::lock_guard asking(m_askMutex);
    m_asking.erase(std::find(m_asking.begin(), m_asking.end(), answer));
    return done;
}

bool CRecordingWorker::BringSettingsUpToDate()
{
    bool askBeforePoll = false;
    {
        std::lock_guard lock(m_settingsMutex);
        askBeforePoll = m_askBeforePoll;
    }
    if (!askBeforePoll)
        return true;
    auto answer = std::make_shared<Answer>();
    answer->question = [listener = &m_listener](Answer&) { listener->BeforePoll(); };
    return AskOwner(answer);
}

void CRecordingWorker::Poll(bool asked)
{
    if (!BringSettingsUpToDate())
        return;
    const PollSettings settings = Settings();
    m_schedule.PollStarted(SteadyClock::now(), PeriodOf(settings));
    m_dueMs = SteadyMs(m_schedule.Due());
    const ClaimHolder holder = TakeClaim(settings.databasePath);
    if (holder != ClaimHolder::None) {
        // The claim is tried again at every period, so that this side takes over when the other goes.
        CWorker::Report(
            m_context, [listener = &m_listener, holder, asked] { listener->OnPollRefused(holder, asked); });
        Arm();
        return;
    }
    ++m_startedPolls;
    m_schedule.FetchStarted(SteadyClock::now());
    CWorker::Report(m_context, [listener = &m_listener] { listener->OnPollStarted(); });
    Fetch(settings);
}

void CRecordingWorker::PageFetched(
    const PollSettings& settings, const FetchRequest& request, QString page, bool fetched)
{
    // An abandoned fetch tells nothing more.
    if (m_stopping)
        return;
    if (request.credentials.IsSet())
        m_credentials = request.credentials;
    PageOutcome outcome;
    if (!fetched || page.isEmpty()) {
        outcome.unfetchedUrl = request.url;
        outcome.reason = request.failure.isEmpty() ? QStringLiteral("the page is empty") : request.failure;
    } else {
        outcome = RecordPage(settings, page, request.errorAnswer);
    }
    // A source that answers nothing must still be found quiet.
    outcome.quietChanges = CheckQuiet(settings);
    ContinueUpgrade(settings);
    outcome.upgradeNotice = std::exchange(m_upgradeNotice, QString());
    CWorker::Report(m_context, [listener = &m_listener, outcome] { listener->OnPageOutcome(outcome); });
    CWorker::Report(m_context, [listener = &m_listener] { listener->OnPollEnded(); });
    m_schedule.PollEnded(SteadyClock::now());
    Arm();
    m_polling = false;
    for (const std::function<void()>& job : std::exchange(m_betweenPolls, {}))
        job();
}

std::vector<QuietChange> CRecordingWorker::CheckQuiet(const PollSettings& settings)
{
    if (!m_watch.WatchesQuiet(settings.watch))
        return {};
    PageOutcome unused;
    if (!OpenFor(settings.databasePath, unused))
        return {};
    return m_watch.CheckQuiet(*m_data, settings.watch);
}

ClaimHolder CRecordingWorker::TakeClaim(const QString& databasePath)
{
    if (!m_claimKind)
        return ClaimHolder::None;
    if (!m_claim)
        m_claim = std::make_unique<CRecordingClaim>(*m_claimKind);
    if (m_claim->Take(databasePath)) {
        m_claimError.clear();
        return ClaimHolder::None;
    }
    if (m_claim->Holder() != ClaimHolder::None)
        return m_claim->Holder();
    // Without a lock file nobody can hold the claim either; recording goes on, and says so once.
    if (m_claim->ErrorString() != m_claimError) {
        m_claimError = m_claim->ErrorString();
        Trace("%s\n", qUtf8Printable(m_claimError));
    }
    return ClaimHolder::None;
}

void CRecordingWorker::Fetch(const PollSettings& settings)
{
    FetchRequest request;
    request.url = settings.url;
    request.credentials = m_credentials;
    request.limits = settings.limits;
    // A fetch that outlasts the period would hold up every poll after it.
    const long withinPeriod = FetchSecondsFor(settings.pollSeconds);
    if (request.limits.totalTimeSeconds <= 0 || request.limits.totalTimeSeconds > withinPeriod)
        request.limits.totalTimeSeconds = withinPeriod;
    request.abort = &m_stopping;
    request.askCredentials = [this](const QString& text, ProxyCredentials& credentials) {
        auto answer = std::make_shared<Answer>();
        answer->credentials = credentials;
        answer->question = [listener = &m_listener, text](
                               Answer& a) { a.confirmed = listener->AskCredentials(text, a.credentials); };
        if (!AskOwner(answer) || !answer->confirmed)
            return false;
        credentials = answer->credentials;
        return true;
    };
    if (!m_fetcher)
        m_fetcher = std::make_unique<CWorker>(QStringLiteral("page fetch"));
    m_polling = true;
    QObject* home = m_worker.Home();
    m_fetcher->Post([this, home, settings, request]() mutable {
        QString page;
        const bool fetched = FetchPage(request, page);
        CWorker::Report(home,
            [this, settings, request, page, fetched] { PageFetched(settings, request, page, fetched); });
    });
}

bool CRecordingWorker::OpenFor(const QString& databasePath, PageOutcome& outcome)
{
    const auto file = FileAt(databasePath);
    if (m_data && m_dataSettings->Database == databasePath && m_data->CachesLoaded() && file != m_file) {
        // Deleted or replaced since it was opened: a page would go into a file nobody sees. The file at the
        // path is opened at a later poll, as it is then.
        m_upgrade.reset();
        m_upgradeOver = false;
        m_data.reset();
        m_watch = CStationWatch();
        m_damaged = false;
        outcome.reason = GoneFileMessage(databasePath);
        outcome.fileProblem = PageOutcome::FileProblem::Gone;
        Trace("%s\n", qUtf8Printable(outcome.reason));
        return false;
    }
    if (!m_data || m_dataSettings->Database != databasePath) {
        m_upgrade.reset();
        m_upgradeOver = false;
        m_dataSettings = std::make_unique<AppSettings>();
        m_dataSettings->Database = databasePath;
        m_data = std::make_unique<CWindDatabase>(*m_dataSettings, CWindDatabase::Questions::Never);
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
        outcome.fileProblem = PageOutcome::FileProblem::Unavailable;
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

void CRecordingWorker::ContinueUpgrade(const PollSettings& settings)
{
    // Once the owner stops the worker, nothing new may live on its thread.
    if (m_stopping || m_upgradeOver || !m_data || m_damaged || !m_data->CachesLoaded()
        || m_dataSettings->Database != settings.databasePath)
        return;
    if (!m_upgrade) {
        // Earlier versions kept each page's stamp as the page gave it: in the zone the pages' stamps are
        // read in.
        m_upgrade = std::make_unique<CObservationsUpgrade>(m_data->Connection(), settings.databasePath,
            PageZoneRules(settings.pageZone), UpgradeFreeBytes(), UpgradeBatchRows());
    }
    if (!m_upgradeTimer) {
        m_upgradeTimer = new QTimer(m_worker.Home());
        m_upgradeTimer->setSingleShot(true);
        QObject::connect(m_upgradeTimer, &QTimer::timeout, m_upgradeTimer, [this] { UpgradeStep(); });
    }
    if (!m_upgradeTimer->isActive())
        m_upgradeTimer->start(0);
}

void CRecordingWorker::UpgradeStep()
{
    if (m_stopping || !m_upgrade)
        return;
    // Each step is a short transaction; polls and the owner's requests come between them.
    try {
        const CObservationsUpgrade::Step step = m_upgrade->Run();
        const QString notice = m_upgrade->TakeNotice();
        if (!notice.isEmpty())
            m_upgradeNotice = notice;
        if (step == CObservationsUpgrade::Step::More) {
            m_upgradeTimer->start(0);
            return;
        }
    } catch (const CDaoException& e) {
        if (e.IsLocked()) {
            Trace("The upgrade of the database meets another program's lock: '%s'; it goes on after the next "
                  "poll\n",
                qUtf8Printable(e.m_strDescription));
            return;
        }
        Trace("The upgrade of the database stops: '%s'; it is tried again at the next open\n",
            qUtf8Printable(e.m_strDescription));
    }
    m_upgrade.reset();
    m_upgradeOver = true;
}

PageOutcome CRecordingWorker::RecordPage(
    const PollSettings& settings, const QString& page, const QString& errorAnswer)
{
    PageOutcome outcome;
    if (!OpenFor(settings.databasePath, outcome))
        return outcome;
    while (!m_kept.empty()) {
        PageOutcome kept = WritePage(settings, m_kept.front().page, m_kept.front().errorAnswer);
        const bool stillLocked = kept.writeLocked;
        const bool damaged = kept.fileProblem == PageOutcome::FileProblem::Damaged;
        Merge(outcome, std::move(kept));
        if (stillLocked || damaged)
            break;
        m_keptBytes -= BytesOf(m_kept.front().page);
        m_kept.pop_front();
    }
    QString lost;
    if (m_kept.empty()) {
        PageOutcome latest = WritePage(settings, page, errorAnswer);
        if (latest.writeLocked)
            lost = Keep({ page, errorAnswer, latest.instant });
        Merge(outcome, std::move(latest));
    } else if (outcome.writeLocked) {
        // Tried after the pages before it, once the lock is free; a page the feed still shows is kept once.
        const DateTime stamp = ReadPageStamp(page);
        if (stamp.IsValid()) {
            const Instant at = StampInstant(stamp, PageZoneRules(settings.pageZone), m_kept.back().instant);
            if (m_kept.back().instant < at)
                lost = Keep({ page, errorAnswer, at });
        }
    }
    if (outcome.writeLocked && m_kept.size() > 1)
        outcome.reason = QStringLiteral("the database is locked by another program; %1 pages are kept and "
                                        "written once it is free")
                             .arg(m_kept.size());
    if (!lost.isEmpty())
        outcome.reason += QStringLiteral("; ") + lost;
    return outcome;
}

QString CRecordingWorker::Keep(KeptPage page)
{
    m_keptBytes += BytesOf(page.page);
    m_kept.push_back(std::move(page));
    QStringList lost;
    while (m_kept.size() > 1 && (m_kept.size() > size_t(MaxKeptPages) || m_keptBytes > MaxKeptBytes)) {
        const QString said
            = QStringLiteral("the page of %1, kept longest, is given up: no more than %2 "
                             "pages are kept while the database is locked")
                  .arg(LocalOfInstant(m_kept.front().instant).FormatC(QStringLiteral("%H:%M %d %B %Y")))
                  .arg(MaxKeptPages);
        Trace("%s\n", qUtf8Printable(said));
        lost << said;
        m_keptBytes -= BytesOf(m_kept.front().page);
        m_kept.pop_front();
    }
    return lost.join(QStringLiteral("; "));
}

PageOutcome CRecordingWorker::WritePage(
    const PollSettings& settings, const QString& page, const QString& errorAnswer)
{
    // The file keeps the last page it took, whoever recorded it and however long ago.
    std::optional<Instant> last;
    try {
        last = ReadLastPageInstant(m_data->Connection());
    } catch (const CDaoException& e) {
        Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
    }
    PageOutcome outcome = ProcessPage(*m_data, page, last, PageZoneRules(settings.pageZone));
    if (outcome.accepted)
        last = outcome.instant;
    outcome.lastStamp = last ? LocalOfInstant(*last) : DateTime::Invalid();
    // A person hears which address gave what, as for a fetch that failed.
    if (outcome.count == 0 && outcome.fileProblem == PageOutcome::FileProblem::None
        && outcome.notice != PageOutcome::Notice::NotWritten && !errorAnswer.isEmpty()) {
        outcome.notice = PageOutcome::Notice::ErrorAnswer;
        outcome.reason = ErrorAnswerReason(errorAnswer, settings.url);
    } else if (outcome.notice == PageOutcome::Notice::NoStamp) {
        outcome.reason = NoStampReason(settings.url);
    }
    if (outcome.fileProblem == PageOutcome::FileProblem::Damaged) {
        m_damaged = true;
        Trace("%s\n", qUtf8Printable(DamagedFileMessage(settings.databasePath)));
    }
    if (outcome.accepted && outcome.count != 0)
        outcome.marks = m_watch.AfterPage(*m_data, settings.watch, outcome, outcome.alarmsRaised);
    // The observations stay on this side.
    outcome.observations.clear();
    return outcome;
}

void CRecordingWorker::ApplySources(const std::vector<SourceSettings>& sources)
{
    if (m_stopping)
        return;
    std::map<QString, std::unique_ptr<Source>> kept;
    for (const SourceSettings& given : sources) {
        if (!given.enabled || given.name.isEmpty() || kept.count(given.name))
            continue;
        auto found = m_sources.find(given.name);
        if (found != m_sources.end()) {
            found->second->Take(given);
            kept[given.name] = std::move(found->second);
            m_sources.erase(found);
            continue;
        }
        auto source = std::make_unique<Source>();
        source->settings = given;
        source->since = Clock::NowInstant();
        source->context = new QObject(m_worker.Home());
        source->timer = new QTimer(source->context);
        source->timer->setSingleShot(true);
        QObject::connect(source->timer, &QTimer::timeout, source->context,
            [this, name = given.name] { PollSource(name); });
        source->fetcher = std::make_unique<CWorker>(QStringLiteral("source fetch"));
        // As soon after it appears as the first source after the start.
        source->timer->start(FirstPollMs);
        kept[given.name] = std::move(source);
    }
    // What is left was removed or disabled: a fetch under way is abandoned, its answer dropped.
    m_sources = std::move(kept);
}

void CRecordingWorker::PollSource(const QString& name)
{
    if (!BringSettingsUpToDate())
        return;
    const PollSettings settings = Settings();
    // An edit made since the last poll counts from this one; a source removed meanwhile polls no more.
    ApplySources(settings.sources);
    const auto found = m_sources.find(name);
    if (found == m_sources.end())
        return;
    Source& source = *found->second;
    source.timer->start(SourceIntervalMs(source.settings.pollSeconds));
    // Its fetch outlasted the interval: the next one starts at the first poll after it.
    if (source.fetching)
        return;
    // Another program records into the database, its sources too.
    if (TakeClaim(settings.databasePath) != ClaimHolder::None)
        return;
    source.fetching = true;
    FetchRequest request;
    request.url = source.settings.address;
    request.limits = settings.limits;
    const long withinPeriod = FetchSecondsFor(source.settings.pollSeconds);
    if (request.limits.totalTimeSeconds <= 0 || request.limits.totalTimeSeconds > withinPeriod)
        request.limits.totalTimeSeconds = withinPeriod;
    request.abort = &source.abort;
    request.etag = source.etag;
    request.lastModified = source.lastModified;
    const SourceSettings polled = source.settings;
    QObject* context = source.context;
    Source* target = &source;
    source.fetcher->Post([this, context, target, polled, request]() mutable {
        QByteArray body;
        QString page;
        const bool fetched
            = polled.format == FeedFormat::Table ? FetchPage(request, page) : FetchBody(request, body);
        CWorker::Report(context, [this, target, polled, request, body, page, fetched] {
            SourceFetched(*target, polled, request, body, page, fetched);
        });
    });
}

void CRecordingWorker::SourceFetched(Source& source, const SourceSettings& settings,
    const FetchRequest& request, const QByteArray& body, const QString& page, bool fetched)
{
    source.fetching = false;
    if (m_stopping)
        return;
    SourceOutcome outcome;
    outcome.source = settings.name;
    QString problem;
    if (!fetched) {
        problem = UnfetchedMessage(settings.address, request.failure);
    } else if (!request.notModified) {
        outcome.page = RecordSource(source, settings, body, page);
        problem = Sentence(outcome.page.reason);
        // Asked again in full until its rows are written.
        if (!outcome.page.writeLocked && outcome.page.fileProblem == PageOutcome::FileProblem::None) {
            source.etag = request.etag;
            source.lastModified = request.lastModified;
        }
    }
    if (problem != source.told) {
        source.told = problem;
        outcome.told = problem;
        if (!problem.isEmpty())
            Trace("%s: %s\n", qUtf8Printable(settings.name), qUtf8Printable(problem));
    }
    const Instant now = Clock::NowInstant();
    if (outcome.page.count > 0) {
        source.since = now;
        source.lastGood = now;
        source.staleTold = false;
    }
    outcome.lastGood = source.lastGood;
    outcome.stale = now - source.since >= StaleSecondsFor(settings.pollSeconds);
    if (outcome.stale && !source.staleTold) {
        source.staleTold = true;
        const QString stale = source.lastGood
            ? QStringLiteral("Stale: no new observation since %1")
                  .arg(LocalOfInstant(*source.lastGood).FormatC(QStringLiteral("%H:%M %d %B %Y")))
            : QStringLiteral("Stale: no new observation since the start");
        outcome.told = outcome.told.isEmpty() ? stale : outcome.told + QStringLiteral(". ") + stale;
    }
    outcome.page.observations.clear();
    outcome.page.quietChanges = CheckQuiet(Settings());
    CWorker::Report(m_context, [listener = &m_listener, outcome] { listener->OnSourceOutcome(outcome); });
}

PageOutcome CRecordingWorker::RecordSource(
    Source& source, const SourceSettings& settings, const QByteArray& body, const QString& page)
{
    PageOutcome outcome;
    const PollSettings poll = Settings();
    if (!OpenFor(poll.databasePath, outcome))
        return outcome;
    if (settings.format == FeedFormat::Table) {
        outcome = ProcessPage(
            *m_data, page, source.lastPage, PageZoneRules(settings.zone), LastPageKept::ByCaller);
        if (outcome.accepted)
            source.lastPage = outcome.instant;
        if (outcome.notice == PageOutcome::Notice::NoStamp)
            outcome.reason = NoStampReason(settings.address);
        else if (outcome.notice == PageOutcome::Notice::NoNewPage)
            outcome.reason.clear();
    } else {
        const FeedRows read = ReadFeedRows(settings.format, body);
        if (!read.error.isEmpty()) {
            outcome.reason = NotInFormatReason(settings.address, settings.format, read.error);
            return outcome;
        }
        outcome = RecordFeedRows(*m_data, Filtered(read.rows, settings.filter));
        if (outcome.notice == PageOutcome::Notice::NoNewPage)
            outcome.reason.clear();
    }
    if (outcome.fileProblem == PageOutcome::FileProblem::Damaged) {
        m_damaged = true;
        Trace("%s\n", qUtf8Printable(DamagedFileMessage(poll.databasePath)));
    }
    if (outcome.accepted && outcome.count != 0)
        outcome.marks = m_watch.AfterPage(*m_data, poll.watch, outcome, outcome.alarmsRaised);
    return outcome;
}
