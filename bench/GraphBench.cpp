#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include "BenchData.h"
#include "core/Hints.h"
#include "core/View.h"
#include "settings/AppSettings.h"
#include "app/Automation.h"
#include "db/GraphData.h"
#include "db/WindDatabase.h"
#include "graph/GraphDraw.h"
#include "graph/GraphSnapshot.h"
#include "graph/GraphView.h"
#include "poll/WindDoc.h"

namespace {
// Ten series of a day of five-minute readings, newest first: speeds and temperatures in all colours and
// styles, one colour name from no row among them.
std::vector<GraphSeries> TenSeries()
{
    const char* const colours[] = { "Black", "Red", "Green", "Blue", "Purple" };
    const char* const styles[] = { "Solid", "Dash", "Dot", "DashDot", "DashDotDot" };
    std::vector<GraphSeries> series;
    for (int s = 0; s < 10; ++s) {
        const bool speed = s % 2 == 0;
        GraphSeries line;
        line.SetStation(QStringLiteral("Station %1").arg(s));
        line.SetReading(speed ? QStringLiteral("Wind Speed") : QStringLiteral("Temperature"));
        line.SetStyle(QString::fromLatin1(styles[s % 5]));
        line.SetColour(QString::fromLatin1(colours[(s + s / 5) % 5]));
        for (int i = 287; i >= 0; --i) {
            const double swing = std::sin(i / 24.0 + s);
            line.AddPoint(
                DateTime(2026, 12, 22, i / 12, i % 12 * 5), float(speed ? 15 + 12 * swing : 8 + 10 * swing));
        }
        series.push_back(std::move(line));
    }
    return series;
}

// The 600 × 300 picture of the snapshot export, in knots and C (argument 0), km/h and F (1) and
// Beaufort (2): every point converted on the way.
void BM_DrawSnapshot(benchmark::State& state)
{
    const GraphUnits units[] = {
        {},
        { SpeedUnit::KilometresPerHour, TemperatureUnit::Fahrenheit },
        { SpeedUnit::Beaufort, TemperatureUnit::Celsius },
    };
    const std::vector<GraphSeries> series = TenSeries();
    QImage image(600, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    for (auto _ : state)
        DrawGraph(painter, image.rect(), series, true, units[state.range(0)]);
}
BENCHMARK(BM_DrawSnapshot)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A large window's paint, with the painter's default hints (argument 0) and with antialiased lines (1).
void BM_DrawWindow(benchmark::State& state)
{
    const std::vector<GraphSeries> series = TenSeries();
    QImage image(1200, 500, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, state.range(0) != 0);
    for (auto _ : state)
        DrawGraph(painter, image.rect(), series, false);
}
BENCHMARK(BM_DrawWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A document with its graph view, as the main window holds them, showing the ten series.
struct GraphDocument {
    GraphDocument() { settings.m_series = TenSeries(); }

    AppSettings settings;
    CWindDatabase data { settings };
    CWindDoc document { settings, data };
    CWindGraphView view { document };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("graph.bmp"));
};

// The snapshot from the document to the file on disk.
void BM_GetWindGraph(benchmark::State& state)
{
    GraphDocument graph;
    graph.view.OnInitialUpdate();
    for (auto _ : state) {
        if (!GetWindGraph(graph.document, graph.path))
            state.SkipWithError("the file was not written");
    }
}
BENCHMARK(BM_GetWindGraph)->Unit(benchmark::kMillisecond);

// The same, asked by another connection over the session bus, as a client program asks.
void BM_GetWindGraphOverTheBus(benchmark::State& state)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        state.SkipWithError("no session bus");
        return;
    }
    GraphDocument graph;
    graph.view.OnInitialUpdate();
    CAutomation automation(
        [&graph](const QString& path) { return GetWindGraph(graph.document, path); }, [] {});
    if (!automation.Register(bus)) {
        state.SkipWithError("the bus name is taken");
        return;
    }
    QDBusConnection client = QDBusConnection::connectToBus(
        QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("client"));
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(CAutomation::ServiceName),
        QString::fromLatin1(CAutomation::ObjectPath), QString::fromLatin1(CAutomation::InterfaceName),
        QStringLiteral("GetWindGraph"));
    call << graph.path << QString();
    for (auto _ : state) {
        QDBusPendingCallWatcher pending(client.asyncCall(call));
        QEventLoop loop;
        QObject::connect(&pending, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        if (!pending.isFinished())
            loop.exec();
        if (!pending.reply().arguments().value(0).toBool())
            state.SkipWithError("the file was not written");
    }
    QDBusConnection::disconnectFromBus(client.name());
}
BENCHMARK(BM_GetWindGraphOverTheBus)->Unit(benchmark::kMillisecond);

constexpr int kPageStations = 1000;
constexpr int kPages = 10000;
constexpr int kRangeDays = 30;

// Ten million observations recorded a page of a thousand stations every ten minutes, from January 2026
// into March; made once and kept between runs in the temporary folder.
QString RangeDatabase()
{
    return CachedDatabase(QStringLiteral("zephyrix-bench-graph-10m.db"),
        [](CDaoDatabase& db) { AddPagesOfObservations(db, kPageStations, kPages); });
}

// Ten series over 30 days of that file, ending on its last day, as the pane asks for them.
struct RangeGraph {
    RangeGraph()
    {
        settings.Database = RangeDatabase();
        for (int s = 0; s < 10; ++s) {
            GraphSeries line;
            line.SetStation(QStringLiteral("Station %1").arg(s * 97 + 1));
            line.SetReading(s % 2 == 0 ? QStringLiteral("Wind Speed") : QStringLiteral("Temperature"));
            line.SetStyle(QStringLiteral("Solid"));
            line.SetColour(QString::fromLatin1(s % 2 == 0 ? "Blue" : "Red"));
            settings.m_series.push_back(std::move(line));
        }
    }

    // As the document's reload does it: on a read-only connection of its own.
    void Load()
    {
        CDaoDatabase db;
        db.OpenReadOnly(settings.Database);
        for (GraphSeries& line : settings.m_series)
            LoadSeriesDays(db, line, lastDay, kRangeDays);
    }

    AppSettings settings;
    const DateTime lastDay = DateTime(2026, 1, 1).AddDays((kPages - 1) / 144.0);
};

// The load of the ten series: ten range queries on the station and time index, each row on a page of its
// own, read through SQLite's page cache.
void BM_LoadThirtyDaysOfTenSeries(benchmark::State& state)
{
    RangeGraph graph;
    const long before = ResidentKiB();
    graph.Load();
    std::size_t points = 0;
    for (const GraphSeries& line : graph.settings.m_series)
        points += line.m_points.size();
    if (points == 0)
        state.SkipWithError("the file holds no points for the range");
    for (auto _ : state)
        graph.Load();
    state.counters["points"] = double(points);
    state.counters["resident_MB_added"] = double(ResidentKiB() - before) / 1024;
}
BENCHMARK(BM_LoadThirtyDaysOfTenSeries)->Unit(benchmark::kMillisecond);

// Drawing them in a large pane: each line more points than the plot has columns.
void BM_DrawThirtyDaysOfTenSeries(benchmark::State& state)
{
    RangeGraph graph;
    graph.Load();
    QImage image(1200, 500, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (auto _ : state)
        DrawGraph(painter, image.rect(), graph.settings.m_series, false, GraphUnits {},
            GraphPeriod { kRangeDays, graph.lastDay });
}
BENCHMARK(BM_DrawThirtyDaysOfTenSeries)->Unit(benchmark::kMillisecond);

constexpr int kDenseStations = 10;
constexpr int kDenseRows = 200000;
constexpr int kDenseStepSeconds = 13;

// Ten stations that report every 13 seconds for 30 days: two million observations, made once and kept
// between runs in the temporary folder.
QString DenseDatabase()
{
    return CachedDatabase(QStringLiteral("zephyrix-bench-graph-dense-2m-utc.db"), [](CDaoDatabase& db) {
        AddStations(db, kDenseStations);
        db.Execute(QStringLiteral(
                       "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                       "INSERT INTO Observations SELECT x % ? + 1, datetime(t, 'unixepoch', 'localtime'), "
                       "x % 30 - 5, x % 16 + 1, x % 40, t "
                       "FROM (SELECT x, unixepoch('2026-01-01', 'utc') + (x / ?) * ? AS t FROM n)"),
            { qint64(kDenseStations) * kDenseRows - 1, qint64(kDenseStations), qint64(kDenseStations),
                qint64(kDenseStepSeconds) });
    });
}

// Notes each HINT_DATA_CHANGED that reaches the document's views.
class DataHints : public CView {
public:
    void OnUpdate(CView*, int hint) override { count += hint == HINT_DATA_CHANGED; }
    int count = 0;
};

// The user-interface thread while the document reloads twenty series of 30 days, four million points:
// the longest lateness of a 1 ms probe timer from the reload's request until its HINT_DATA_CHANGED has
// reached the views and the series hold the points, the stall a person would feel at every page.
void BM_ReloadStallOfFourMillionPoints(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    AppSettings settings;
    settings.Database = DenseDatabase();
    settings.GraphDays = kRangeDays;
    for (int s = 0; s < 2 * kDenseStations; ++s) {
        GraphSeries line;
        line.SetStation(QStringLiteral("Station %1").arg(s / 2 + 1));
        line.SetReading(s % 2 == 0 ? QStringLiteral("Wind Speed") : QStringLiteral("Temperature"));
        settings.m_series.push_back(std::move(line));
    }
    CWindDatabase data { settings };
    CWindDoc document { settings, data };
    DataHints hints;
    document.AddView(&hints);
    document.m_graphDay = DateTime(2026, 1, 1).AddDays(double(kDenseRows) * kDenseStepSeconds / 86400 - 1);
    std::size_t points = 0;
    double longest = 0;
    for (auto _ : state) {
        const int before = hints.count;
        Clock::time_point last = Clock::now();
        double worst = 0;
        QEventLoop loop;
        // Once the hint has come, the time since the last tick counts as well.
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            worst = std::max(worst, std::chrono::duration<double, std::milli>(now - last).count() - 1);
            last = now;
            if (hints.count != before && !document.IsLoadingGraph())
                loop.quit();
        });
        probe.start(1);
        QTimer::singleShot(5, [&] { document.ReloadGraphData(); });
        loop.exec();
        longest = std::max(longest, worst);
    }
    for (const GraphSeries& line : settings.m_series)
        points += line.m_points.size();
    if (points == 0)
        state.SkipWithError("the file holds no points for the range");
    state.counters["points"] = double(points);
    state.counters["longest_stall_ms"] = longest;
}
BENCHMARK(BM_ReloadStallOfFourMillionPoints)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
} // namespace
