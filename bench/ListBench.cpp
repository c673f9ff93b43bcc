#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "settings/AppSettings.h"
#include "db/DaoDatabase.h"
#include "db/HistoryPages.h"
#include "db/Schema.h"
#include "db/WindDatabase.h"
#include "widgets/ListCtrlEx.h"
#include "list/WindListView.h"
#include "poll/StationMarks.h"
#include "poll/WindDoc.h"

#include "BenchData.h"

namespace {
// The resident set of this process in bytes, from the second field of /proc/self/statm.
double ResidentBytes()
{
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        long size = 0;
        if (std::fscanf(statm, "%ld %ld", &size, &pages) != 2)
            pages = 0;
        std::fclose(statm);
    }
    return double(pages) * double(sysconf(_SC_PAGESIZE));
}

void AddColumns(CListCtrlEx& list)
{
    const char* const headings[] = { "Station", "Time", "Speed", "Direction", "Gust" };
    for (int c = 0; c < 5; ++c)
        list.InsertColumn(c, QString::fromLatin1(headings[c]), 80);
}

void Fill(CListCtrlEx& list, int rows)
{
    const QString time = QStringLiteral("14:30 22 December 2026");
    const QString speed = QStringLiteral("12.5");
    const QString direction = QStringLiteral("NNE");
    const QString gust = QStringLiteral("15.0");
    CListCtrlEx::FillGuard fill(list);
    for (int row = 0; row < rows; ++row) {
        const int item = list.AppendItem();
        list.SetCellText(item, 0, QStringLiteral("Station ") + QString::number(row % 1000));
        list.SetCellText(item, 1, time);
        list.SetCellText(item, 2, speed);
        list.SetCellText(item, 3, direction);
        list.SetCellText(item, 4, gust);
    }
}

// One fill of a million rows in a list that is shown, so that the view's own layout of the rows counts.
void BM_FillMillionRows(benchmark::State& state)
{
    const int rows = 1000000;
    for (auto _ : state) {
        state.PauseTiming();
        auto* list = new CListCtrlEx;
        AddColumns(*list);
        list->resize(800, 600);
        list->show();
        QCoreApplication::processEvents();
        const double before = ResidentBytes();
        state.ResumeTiming();

        Fill(*list, rows);
        const double filled = ResidentBytes();
        QCoreApplication::processEvents();

        state.PauseTiming();
        const double grown = ResidentBytes() - before;
        state.counters["resident_MB"] = grown / 1e6;
        state.counters["bytes_per_row"] = grown / rows;
        state.counters["model_bytes_per_row"] = (filled - before) / rows;
        delete list;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FillMillionRows)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FillThousandRows(benchmark::State& state)
{
    CListCtrlEx list;
    AddColumns(list);
    for (auto _ : state) {
        Fill(list, 1000);
        state.PauseTiming();
        list.DeleteAllItems();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FillThousandRows)->Unit(benchmark::kMicrosecond);

// A database of stations stations, the first of which has readings observations; with gusts, every latest
// reading has one.
void MakeDatabase(const QString& path, int stations, long long readings, bool gusts = false)
{
    CreateDatabase(path);
    CDaoDatabase db;
    db.Open(path);
    CDaoTransaction transaction(db);
    AddStations(db, stations);
    db.Execute(QStringLiteral("INSERT INTO LatestReadings (StationID, ObsTime, AirTemp, WindDirID, "
                              "WindSpeed, ObsTimeUtc) SELECT StationID, '2026-12-22 14:30:00', 12.5, 9, 15, "
                              "unixepoch('2026-12-22 14:30:00', 'utc') FROM Station"));
    db.Execute(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                              "INSERT INTO Observations (StationID, ObsTime, AirTemp, WindDirID, WindSpeed, "
                              "ObsTimeUtc) SELECT 1, datetime(t, 'unixepoch', 'localtime'), "
                              "(x % 40) - 5.0, x % 16 + 1, (x % 60) * 0.5, t "
                              "FROM (SELECT x, unixepoch('2016-01-01', 'utc') + x * 300 AS t FROM n)"),
        { qint64(readings - 1) });
    if (gusts)
        db.Execute(QStringLiteral("UPDATE LatestReadings SET WindGust = WindSpeed + 6"));
    transaction.Commit();
}

struct ListViewFixture {
    ListViewFixture(int stations, long long readings, bool gusts = false)
    {
        settings.Database = dir.filePath(QStringLiteral("Data.db"));
        MakeDatabase(settings.Database, stations, readings, gusts);
        for (int c = 0; c < ColumnCount; ++c)
            for (ColumnSet& set : settings.m_columns)
                set[c] = { QString::fromLatin1(DefaultColumnNames[c]), c, 100, QString() };
        data.LoadCaches();
        view.resize(800, 500);
        view.OnInitialUpdate();
        view.show();
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    AppSettings settings;
    CWindDatabase data { settings };
    CWindDoc doc { settings, data };
    CWindListView view { doc };
};

// The all-stations list of a thousand stations, filled again as a poll's hint does.
void BM_AllStationsThousand(benchmark::State& state)
{
    ListViewFixture fixture(1000, 1);
    for (auto _ : state)
        fixture.view.FillList();
}
BENCHMARK(BM_AllStationsThousand)->Unit(benchmark::kMillisecond);

// The same list sorted by the column of the argument, which reads every row before it shows the first.
void BM_AllStationsThousandSorted(benchmark::State& state)
{
    ListViewFixture fixture(1000, 1);
    fixture.settings.SortColumn = int(state.range(0));
    for (auto _ : state)
        fixture.view.FillList();
}
BENCHMARK(BM_AllStationsThousandSorted)->DenseRange(0, ColumnCount - 1)->Unit(benchmark::kMillisecond);

// A tenth of the stations from the first plus offset marked, a third of those each in alarm for a rule,
// stale, or frozen, and every fifth of them all three.
StationMarks TenthMarked(int stations, int offset)
{
    StationMarks marks;
    for (int n = offset; n < stations; n += 10) {
        const QString name = QStringLiteral("Station %1").arg(n + 1);
        StationMark mark;
        const int kind = (n / 10) % 3;
        const bool all = (n / 10) % 5 == 0;
        if (kind == 0 || all)
            mark.alarms = { name + QStringLiteral("|15|25|SW|W|1"), QStringLiteral("|30||||1") };
        if (kind == 1 || all)
            mark.staleSince = DateTime(2026, 12, 22, 13, 0);
        if (kind == 2 || all)
            mark.frozenSince = DateTime(2026, 12, 22, 12, 30);
        marks.emplace(name, mark);
    }
    return marks;
}

// The all-stations list of a thousand stations filled again and painted as after a page, without marks
// (0) and with a tenth of the stations marked (1): the difference is the marks' share of a page's work on
// the user-interface thread.
void BM_AllStationsThousandWithMarks(benchmark::State& state)
{
    ListViewFixture fixture(1000, 1);
    if (state.range(0) != 0)
        fixture.doc.SetMarks(TenthMarked(1000, 0));
    QWidget* rows = fixture.view.ReadingsList()->viewport();
    for (auto _ : state) {
        fixture.view.FillList();
        rows->repaint();
    }
    int marked = 0;
    for (int item = 0; item < fixture.view.ReadingsList()->GetItemCount(); ++item)
        marked += !fixture.view.ReadingsList()->GetItemMark(item).IsEmpty();
    state.counters["marked_rows"] = marked;
}
BENCHMARK(BM_AllStationsThousandWithMarks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same with a gust in every row, so that the list has its gust column.
void BM_AllStationsThousandWithGustsAndMarks(benchmark::State& state)
{
    ListViewFixture fixture(1000, 1, true);
    if (state.range(0) != 0)
        fixture.doc.SetMarks(TenthMarked(1000, 0));
    QWidget* rows = fixture.view.ReadingsList()->viewport();
    for (auto _ : state) {
        fixture.view.FillList();
        rows->repaint();
    }
    state.counters["columns"] = fixture.view.ReadingsList()->GetColumnCount();
}
BENCHMARK(BM_AllStationsThousandWithGustsAndMarks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Marks worked out without new data, as HINT_MARKS_CHANGED brings them to the thousand rows: each time
// another tenth of the stations, so that every mark changes. The paint that follows is the one any change of
// the rows asks for, and its marks' share is in the fill's figure above.
void BM_MarksHintOnAThousand(benchmark::State& state)
{
    ListViewFixture fixture(1000, 1);
    const StationMarks marks[2] = { TenthMarked(1000, 0), TenthMarked(1000, 5) };
    int turn = 0;
    for (auto _ : state) {
        fixture.doc.SetMarks(marks[turn]);
        turn = 1 - turn;
    }
}
BENCHMARK(BM_MarksHintOnAThousand)->Unit(benchmark::kMillisecond);

// Ten million observations of ten stations, five minutes apart and recorded side by side as polls do:
// "Station 1" holds a million of them. Made once and kept in the cache folder between runs; the covering
// copy adds an index of every column behind (StationID, ObsTime).
constexpr int kHistoryStations = 10;
constexpr long long kHistoryRows = 10000000;

QString HistoryFile(bool covering)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/zephyrix-bench");
    QDir().mkpath(dir);
    const QString plain = dir + QStringLiteral("/history-10M.db");
    if (!QFileInfo::exists(plain)) {
        const QString building = plain + QStringLiteral(".part");
        QFile::remove(building);
        CreateDatabase(building);
        CDaoDatabase db;
        db.Open(building);
        {
            CDaoTransaction transaction(db);
            AddStations(db, kHistoryStations);
            db.Execute(
                QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                               "INSERT INTO Observations (StationID, ObsTime, AirTemp, WindDirID, WindSpeed, "
                               "ObsTimeUtc) SELECT x % ? + 1, datetime(t, 'unixepoch', 'localtime'), "
                               "(x % 40) - 5.0, x % 16 + 1, (x % 60) * 0.5, t "
                               "FROM (SELECT x, unixepoch('2016-01-01', 'utc') + (x / ?) * 300 AS t FROM n)"),
                { qint64(kHistoryRows - 1), qint64(kHistoryStations), qint64(kHistoryStations) });
            db.Execute(QStringLiteral("INSERT INTO LatestReadings SELECT * FROM Observations WHERE ObsTime = "
                                      "(SELECT max(ObsTime) FROM Observations)"));
            transaction.Commit();
        }
        db.Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        db.Close();
        QFile::rename(building, plain);
    }
    if (!covering)
        return plain;
    const QString path = dir + QStringLiteral("/history-10M-covering.db");
    if (!QFileInfo::exists(path)) {
        const QString building = path + QStringLiteral(".part");
        QFile::remove(building);
        QFile::copy(plain, building);
        CDaoDatabase db;
        db.Open(building);
        db.Execute(QStringLiteral("CREATE INDEX Observations_History ON Observations "
                                  "(StationID, ObsTime, AirTemp, WindDirID, WindSpeed)"));
        db.Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        db.Close();
        QFile::rename(building, path);
    }
    return path;
}

double Ms(QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// A probe every millisecond: its lateness beyond the period is the longest stall a person would feel.
class StallProbe {
public:
    StallProbe()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, Ms(m_since) - 1);
            m_since.restart();
        });
        m_since.start();
        m_timer.start();
    }
    // From now on, with the time since the last tick counted as the first stall.
    void Restart()
    {
        m_longest = 0;
        m_since.restart();
    }
    double Longest() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longest = 0;
};

void RunEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

struct HistoryFixture {
    explicit HistoryFixture(int listType)
    {
        settings.Database = HistoryFile(false);
        settings.ListType = listType;
        settings.ListStation = listType == 0 ? QString() : QStringLiteral("Station 1");
        for (int c = 0; c < ColumnCount; ++c)
            for (ColumnSet& set : settings.m_columns)
                set[c] = { QString::fromLatin1(DefaultColumnNames[c]), c, 100, QString() };
    }

    AppSettings settings;
    CWindDatabase data { settings };
    CWindDoc doc { settings, data };
};

// Choosing the station of a million readings in a file of ten million, then scrolling its list to the end
// as a person drags the scroll bar down again and again: the time to the first rows painted, the longest
// stall of the event loop in each part, and the memory the list adds. The argument is the page cache of
// the window's connection in KiB: the program's own, and SQLite's default, which shows what of the memory
// is the cache's rather than the list's.
void BM_StationHistoryOf1MIn10M(benchmark::State& state)
{
    CDaoDatabase::SetCacheKiB(int(state.range(0)));
    HistoryFixture fixture(0);
    fixture.data.LoadCaches();
    CWindListView view(fixture.doc);
    view.resize(800, 500);
    view.OnInitialUpdate();
    view.show();
    RunEventsFor(100);
    CListCtrlEx* list = view.ReadingsList();
    for (auto _ : state) {
        StallProbe probe;
        RunEventsFor(20);
        const double before = ResidentBytes();
        probe.Restart();
        QElapsedTimer timer;
        timer.start();
        view.ChoiceList()->setCurrentIndex(1);
        list->viewport()->repaint();
        state.counters["first_rows_ms"] = Ms(timer);
        RunEventsFor(300);
        state.counters["fill_stall_ms"] = probe.Longest();
        state.counters["first_MB"] = (ResidentBytes() - before) / 1e6;

        QScrollBar* bar = list->WindowScrollBar();
        state.counters["counted_rows"] = bar->maximum() + bar->pageStep();

        // Step by step, a screen a frame as with Page Down held, over the first 50,000 rows.
        probe.Restart();
        timer.restart();
        while (bar->value() < 50000 && bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            RunEventsFor(2);
        }
        state.counters["step_stall_ms"] = probe.Longest();
        state.counters["step_50k_s"] = Ms(timer) / 1000;

        // A drag to the end over a second, a frame at a time.
        probe.Restart();
        timer.restart();
        const int from = bar->value();
        for (int frame = 1; frame <= 60; ++frame) {
            bar->setValue(from + int(double(bar->maximum() - from) * frame / 60));
            RunEventsFor(16);
        }
        list->viewport()->repaint();
        state.counters["drag_stall_ms"] = probe.Longest();
        // Then to the very end by the keys.
        probe.Restart();
        list->setFocus();
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &end);
        RunEventsFor(50);
        state.counters["end_key_stall_ms"] = probe.Longest();
        state.counters["rows"] = list->GetItemCount();
        state.counters["end_MB"] = (ResidentBytes() - before) / 1e6;
        state.PauseTiming();
        view.ChoiceList()->setCurrentIndex(0);
        RunEventsFor(50);
        state.ResumeTiming();
    }
    CDaoDatabase::SetCacheKiB(CDaoDatabase::DefaultCacheKiB);
}
BENCHMARK(BM_StationHistoryOf1MIn10M)
    ->Arg(CDaoDatabase::DefaultCacheKiB)
    ->Arg(2048)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A start with that station's list chosen: the file opened, the caches loaded, the list filled and painted,
// until the event loop has nothing left to do.
void BM_StartWithStationHistoryChosen(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        HistoryFixture fixture(1);
        fixture.data.LoadCaches();
        CWindListView view(fixture.doc);
        view.resize(800, 500);
        view.OnInitialUpdate();
        view.show();
        // Idle: a zero timer, which runs once the events before it are done, comes three times in a row.
        for (int round = 0; round < 3; ++round) {
            bool fired = false;
            QTimer::singleShot(0, [&fired] { fired = true; });
            while (!fired)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        view.ReadingsList()->viewport()->repaint();
        state.counters["to_idle_ms"] = Ms(timer);
        state.counters["rows"] = view.ReadingsList()->GetItemCount();
    }
}
BENCHMARK(BM_StartWithStationHistoryChosen)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the station's rows cost to read from the file alone, with and without the covering index: the
// count of its rows, its first page, and the walk over all of its pages.
void BM_HistoryQueries1MIn10M(benchmark::State& state)
{
    const bool covering = state.range(0) != 0;
    const QString path = HistoryFile(covering);
    CDaoDatabase db;
    db.Open(path);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        CDaoStatement count
            = db.Prepare(QStringLiteral("SELECT count(*) FROM Observations WHERE StationID = 1"));
        count.Step();
        state.counters["count_ms"] = Ms(timer);
        state.counters["counted"] = double(count.ColumnInt(0));

        CHistoryPages pages(db, QStringLiteral("Station 1"));
        timer.restart();
        std::vector<HistoryRow> page = pages.Older(std::nullopt, CWindListView::PageRows);
        state.counters["first_page_ms"] = Ms(timer);
        auto rows = (long long)(page.size());
        double slowest = 0;
        timer.restart();
        while (!page.empty()) {
            QElapsedTimer one;
            one.start();
            page = pages.Older(page.back().key, CWindListView::PageRows);
            rows += (long long)(page.size());
            slowest = std::max(slowest, Ms(one));
        }
        state.counters["all_pages_ms"] = Ms(timer);
        state.counters["slowest_page_ms"] = slowest;
        // The two ways to a row far down: a walk of the index to it, or a seek by the time it should have.
        timer.restart();
        pages.FromPosition(900000, CWindListView::PageRows);
        state.counters["offset_900k_ms"] = Ms(timer);
        timer.restart();
        pages.FromFraction(0.9, CWindListView::PageRows);
        state.counters["seek_by_time_ms"] = Ms(timer);
        state.counters["rows"] = double(rows);
    }
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_HistoryQueries1MIn10M)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
