#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>

#include "LocalHttpServer.h"
#include "TextLayoutDatabase.h"
#include "settings/AppSettings.h"
#include "core/Hints.h"
#include "core/View.h"
#include "db/DaoDatabase.h"
#include "db/ObservationsUpgrade.h"
#include "db/Schema.h"
#include "db/WindDatabase.h"
#include "graph/GraphView.h"
#include "list/WindListView.h"
#include "poll/WindDoc.h"

#include "BenchData.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr int kStations = 1000;
constexpr int kPolls = 1000;
constexpr int kProbeMs = 1;

double Ms(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The value below which that share of the sorted values lies.
double Quantile(const std::vector<double>& sorted, double share)
{
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * share))];
}

// A view that notes when HINT_DATA_CHANGED reaches it: one goes before the real views and one after them, so
// that the two times bracket the views' share of the hint.
class HintClock : public CView {
public:
    void OnUpdate(CView*, int hint) override
    {
        if (hint == HINT_DATA_CHANGED)
            at = Clock::now();
    }
    Clock::time_point at;
};

// Times each event of one type that reaches the watched object, by delivering it from inside the
// filter: the object's own handling, with whatever it sends on the way.
class EventClock : public QObject {
public:
    EventClock(QObject* watched, QEvent::Type type)
        : m_type(type)
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != m_type)
            return false;
        starts.push_back(Clock::now());
        watched->event(event);
        ms.push_back(Ms(Clock::now() - starts.back()));
        return true;
    }
    std::vector<Clock::time_point> starts;
    std::vector<double> ms;

private:
    QEvent::Type m_type;
};

// A file laid out as earlier versions made it, before the instants, with pages of observations ten
// minutes apart from 2026.
void FillTextLayout(const QString& path, int stations, int pages)
{
    CreateTextLayoutDatabase(path);
    CDaoDatabase db;
    db.Open(path);
    CDaoTransaction transaction(db);
    AddStations(db, stations);
    db.Execute(
        QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < ?1) "
                       "INSERT INTO Observations SELECT x % ?2 + 1, datetime('2026-01-01', '+' || (x / ?2 * "
                       "600) || ' seconds'), 10, 1, 5 FROM n"),
        { qint64(qint64(stations) * pages - 1), qint64(stations) });
    transaction.Commit();
}

// The upgrade of the file is over: it is clustered and nothing of the old table is left.
bool Upgraded(CDaoDatabase& db)
{
    return ReadObservationLayout(db) == ObservationLayout::Clustered && !CObservationsUpgrade::UnderWay(db);
}

// The user-interface thread while polls run back to back: a document of a million observations with
// the list and the graph in a window, a page of 1,000 stations with a later stamp at every request, and
// a 1 ms probe timer whose lateness beyond its period is the stall a person would feel. upgrading: the
// file is of earlier versions, which the recording worker upgrades between the polls, and the polls go on
// until it is over.
void PollStalls(benchmark::State& state, bool upgrading)
{
    for (const char* name :
        { "http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY" })
        qunsetenv(name);
    QTemporaryDir dir;
    AppSettings settings;
    settings.Database = dir.filePath(QStringLiteral("Data.db"));
    if (upgrading)
        FillTextLayout(settings.Database, kStations, 1000);
    else
        Fill(settings.Database, kStations, 1000);
    CDaoDatabase watch;
    watch.OpenReadOnly(settings.Database);

    std::atomic<int> served { 0 };
    LocalHttpServer server([&served](const HttpRequest&) {
        HttpResponse response;
        response.headers.emplaceBack("Content-Type", "text/html; charset=utf-8");
        response.body = ObservationsPage(kStations, served++).toUtf8();
        return response;
    });
    if (!server.IsListening()) {
        state.SkipWithError("the page server does not listen");
        return;
    }
    settings.ObservationsURL = server.Url(QStringLiteral("/observations.html"));
    // A day: only the benchmark's calls poll.
    settings.PollTime = 86400;
    for (ColumnSet& set : settings.m_columns)
        for (int c = 0; c < ColumnCount; ++c)
            set[c] = { QString::fromLatin1(DefaultColumnNames[c]), c, 100, QString() };
    for (const char* reading : { "Wind Speed", "Temperature" }) {
        GraphSeries series;
        series.SetStation(QStringLiteral("Station 1"));
        series.SetReading(QString::fromLatin1(reading));
        series.SetStyle(QStringLiteral("Solid"));
        series.SetColour(
            series.m_kind == ReadingTemperature ? QStringLiteral("Red") : QStringLiteral("Blue"));
        settings.m_series.push_back(std::move(series));
    }

    CWindDatabase data(settings);
    CWindDoc doc(settings, data);
    // The day of the pages served: each poll adds a point to both lines until the day is full.
    doc.m_graphDay = PageStamp(0);
    HintClock viewsStart;
    doc.AddView(&viewsStart);
    QSplitter window(Qt::Vertical);
    window.addWidget(new CWindListView(doc));
    window.addWidget(new CWindGraphView(doc));
    HintClock viewsEnd;
    doc.AddView(&viewsEnd);
    window.resize(1000, 700);
    window.setSizes({ 350, 350 });
    if (!doc.OnNewDocument()) {
        state.SkipWithError("the database does not open");
        return;
    }
    doc.SendInitialUpdate();
    window.show();
    QCoreApplication::processEvents();

    // The recording worker tells the document of a poll in three queued calls: poll started, the page's
    // outcome, where the page's work here starts, and poll ended.
    EventClock calls(&doc, QEvent::MetaCall);
    std::vector<double> outcomeMs;
    // The whole window's repaint, of all its dirty widgets, as the event loop runs it.
    EventClock repaints(&window, QEvent::UpdateRequest);
    std::vector<double> loadSeries, listRefill;

    std::vector<double> stalls;
    stalls.reserve(size_t(kPolls) * 400);
    // Most ticks of a poll come on time, so the ticks' 99th percentile hides one long stall a poll; the
    // worst tick between one poll's end and the next shows it.
    std::vector<double> worstPerPoll;
    double worst = 0;
    Clock::time_point lastTick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kProbeMs);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        stalls.push_back(std::max(0.0, Ms(now - lastTick) - kProbeMs));
        worst = std::max(worst, stalls.back());
        lastTick = now;
    });

    QEventLoop loop;
    int polls = 0;
    int whole = 0;
    QObject::connect(&doc, &CWindDoc::pollEnded, &loop, [&](const PageOutcome& outcome) {
        // This signal comes in the call of poll ended, which the filter has not timed yet; the page's
        // outcome is the call before it.
        if (outcome.count == kStations && calls.starts.size() >= 2) {
            ++whole;
            loadSeries.push_back(Ms(viewsStart.at - calls.starts[calls.starts.size() - 2]));
            listRefill.push_back(Ms(viewsEnd.at - viewsStart.at));
            outcomeMs.push_back(calls.ms.back());
        }
        worstPerPoll.push_back(std::exchange(worst, 0.0));
        if (++polls < kPolls && !(upgrading && Upgraded(watch))) {
            doc.StartPoll();
        } else {
            // The last page's repaint comes first, so that its stall is measured too.
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
        }
    });

    double wallSeconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        lastTick = start;
        probe.start();
        doc.StartPoll();
        // A poll takes well under a second; this bound only ends a run that hangs.
        QTimer::singleShot(std::chrono::minutes(30), &loop, &QEventLoop::quit);
        loop.exec();
        probe.stop();
        worstPerPoll.push_back(worst);
        wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (whole != polls || (!upgrading && polls != kPolls)) {
        state.SkipWithError("not every poll recorded a whole page");
        return;
    }
    if (upgrading && !Upgraded(watch)) {
        state.SkipWithError("the upgrade did not end within the polls");
        return;
    }
    std::sort(stalls.begin(), stalls.end());
    state.counters["stall_p50_ms"] = Quantile(stalls, 0.5);
    state.counters["stall_p99_ms"] = Quantile(stalls, 0.99);
    state.counters["stall_max_ms"] = stalls.empty() ? 0 : stalls.back();
    state.counters["stalls_over_8ms"]
        = double(stalls.end() - std::upper_bound(stalls.begin(), stalls.end(), 8.0));
    std::sort(worstPerPoll.begin(), worstPerPoll.end());
    state.counters["poll_worst_p50_ms"] = Quantile(worstPerPoll, 0.5);
    state.counters["poll_worst_p99_ms"] = Quantile(worstPerPoll, 0.99);
    state.counters["pages"] = whole;
    state.counters["wall_s"] = wallSeconds;
    // Where the user-interface thread's time goes: the whole outcome, its series loading before the hint,
    // the list's refill on the hint, and the window's repaint after it.
    using Part = std::pair<const char*, std::vector<double>*>;
    for (auto [name, ms] : { Part { "outcome", &outcomeMs }, Part { "load_series", &loadSeries },
             Part { "list_refill", &listRefill }, Part { "repaint", &repaints.ms } }) {
        std::sort(ms->begin(), ms->end());
        state.counters[std::string(name) + "_p50_ms"] = Quantile(*ms, 0.5);
        state.counters[std::string(name) + "_max_ms"] = ms->empty() ? 0 : ms->back();
    }
}

void BM_PollStallsOnTheWindow(benchmark::State& state)
{
    PollStalls(state, false);
}
BENCHMARK(BM_PollStallsOnTheWindow)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// As above, while the recording worker upgrades a file of earlier versions of a million observations.
void BM_UpgradeStallsOnTheWindow(benchmark::State& state)
{
    PollStalls(state, true);
}
BENCHMARK(BM_UpgradeStallsOnTheWindow)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Closing the document while its fetch waits for a server that never answers: the close abandons the fetch
// and waits for the recording worker, which must end well within a person's patience.
void BM_CloseDuringAFetch(benchmark::State& state)
{
    QTemporaryDir dir;
    AppSettings settings;
    settings.Database = dir.filePath(QStringLiteral("Data.db"));
    Fill(settings.Database, 10, 10);
    std::atomic<int> asked { 0 };
    LocalHttpServer server([&asked](const HttpRequest&) {
        ++asked;
        HttpResponse response;
        response.neverAnswer = true;
        return response;
    });
    settings.ObservationsURL = server.Url(QStringLiteral("/observations.html"));
    settings.PollTime = 86400;
    std::vector<double> closes;
    for (auto _ : state) {
        CWindDatabase data(settings);
        CWindDoc doc(settings, data);
        doc.SetFetchLimits({ 60, 60, 1024 });
        const int before = asked;
        if (!doc.OnNewDocument()) {
            state.SkipWithError("the database does not open");
            return;
        }
        doc.StartPoll();
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        while (asked == before && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const Clock::time_point start = Clock::now();
        doc.OnCloseDocument();
        closes.push_back(Ms(Clock::now() - start));
        state.SetIterationTime(closes.back() / 1000);
    }
    std::sort(closes.begin(), closes.end());
    state.counters["close_p50_ms"] = Quantile(closes, 0.5);
    state.counters["close_max_ms"] = closes.empty() ? 0 : closes.back();
}
BENCHMARK(BM_CloseDuringAFetch)->Iterations(20)->Unit(benchmark::kMillisecond)->UseManualTime();
} // namespace
