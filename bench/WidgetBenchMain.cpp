#include <benchmark/benchmark.h>

#include <QApplication>

// The main of the benchmarks that need widgets: an application on the offscreen platform unless the
// caller chose another.
int main(int argc, char** argv)
{
    // Benchmarks ask for polls one after another, in this process and in the recorders it starts: the gap
    // that holds back a caller on the bus is none here.
    qputenv("ZEPHYRIX_ASKED_POLL_GAP_MS", "0");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
