#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QTemporaryDir>

#include "settings/AppSettings.h"
#include "db/DaoDatabase.h"
#include "db/Schema.h"
#include "db/WindDatabase.h"
#include "list/ListCtrlEx.h"
#include "list/WindListView.h"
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

// A database of stations stations, the first of which has readings observations.
void MakeDatabase(const QString& path, int stations, long long readings)
{
    CreateDatabase(path);
    CDaoDatabase db;
    db.Open(path);
    CDaoTransaction transaction(db);
    AddStations(db, stations);
    db.Execute(
        QStringLiteral("INSERT INTO LatestReadings SELECT StationID, '2026-12-22 14:30:00', 12.5, 9, 15 "
                       "FROM Station"));
    db.Execute(
        QStringLiteral(
            "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
            "INSERT INTO Observations SELECT 1, datetime('2016-01-01', '+' || (x * 300) || ' seconds'), "
            "(x % 40) - 5.0, x % 16 + 1, (x % 60) * 0.5 FROM n"),
        { qint64(readings - 1) });
    transaction.Commit();
}

struct ListViewFixture {
    ListViewFixture(int stations, long long readings)
    {
        settings.Database = dir.filePath(QStringLiteral("Data.db"));
        MakeDatabase(settings.Database, stations, readings);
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

// Choosing a station with a million readings: the list is filled and painted once.
void BM_ChooseStationWithMillionReadings(benchmark::State& state)
{
    ListViewFixture fixture(10, 1000000);
    for (auto _ : state) {
        const double before = ResidentBytes();
        const auto start = std::chrono::steady_clock::now();
        fixture.view.ChoiceList()->setCurrentIndex(1);
        fixture.view.ReadingsList()->viewport()->repaint();
        state.counters["first_painted_ms"]
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        while (fixture.view.ReadingsList()->GetItemCount() < 1000000)
            QCoreApplication::processEvents();
        state.counters["all_rows_ms"]
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.counters["growth_MB"] = (ResidentBytes() - before) / 1e6;
        const auto scroll = std::chrono::steady_clock::now();
        fixture.view.ReadingsList()->scrollToBottom();
        fixture.view.ReadingsList()->viewport()->repaint();
        state.counters["scroll_to_last_ms"]
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - scroll).count();
        state.PauseTiming();
        fixture.view.ChoiceList()->setCurrentIndex(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChooseStationWithMillionReadings)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The all-stations list of a thousand stations, filled again as a poll's hint does.
void BM_AllStationsThousand(benchmark::State& state)
{
    ListViewFixture fixture(1000, 1);
    for (auto _ : state)
        fixture.view.FillList();
}
BENCHMARK(BM_AllStationsThousand)->Unit(benchmark::kMillisecond);
} // namespace
