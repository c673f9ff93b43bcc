/*
 * Times three date operations on their own, without a database or a window: formatting a stamp,
 * taking a day count apart into six fields and building it again, and parsing a written time.
 */
#include <benchmark/benchmark.h>

#include "core/DateTime.h"

// The list formats one time per row, and a single-station list can hold years of rows.
static void BM_FormatListTime(benchmark::State& state)
{
    const DateTime time(2026, 12, 22, 14, 5, 9);
    for (auto _ : state)
        benchmark::DoNotOptimize(time.Format(QStringLiteral("%H:%M %d %B %Y")));
}
BENCHMARK(BM_FormatListTime);

static void BM_FieldsRoundTrip(benchmark::State& state)
{
    double days = 46000.25;
    for (auto _ : state) {
        const DateTime t(days);
        benchmark::DoNotOptimize(DateTime(t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute(), t.Second()));
        // A step of 0.001 day is 86.4 seconds, so successive passes take different times apart.
        days += 0.001;
    }
}
BENCHMARK(BM_FieldsRoundTrip);

static void BM_ParseStamp(benchmark::State& state)
{
    const QString stamp = QStringLiteral("2:30pm 22 December 2026");
    const DateParseLocale& locale = DateParseLocale::User();
    for (auto _ : state)
        benchmark::DoNotOptimize(DateTime::Parse(stamp, locale));
}
BENCHMARK(BM_ParseStamp);

BENCHMARK_MAIN();
