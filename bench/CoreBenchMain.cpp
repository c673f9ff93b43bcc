#include <benchmark/benchmark.h>

#include <QCoreApplication>

// The main of the benchmarks whose code hands work to workers: the application object, which their event
// loops need, without a platform.
int main(int argc, char** argv)
{
    // Benchmarks ask for polls one after another, in this process and in the recorders it starts: the gap
    // that holds back a caller on the bus is none here.
    qputenv("ZEPHYRIX_ASKED_POLL_GAP_MS", "0");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
