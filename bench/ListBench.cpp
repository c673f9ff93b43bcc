#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>

#include "list/ListCtrlEx.h"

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
} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
