#include <benchmark/benchmark.h>

#include <QCoreApplication>

// The main of the benchmarks whose code hands work to workers: the application object, which their event
// loops need, without a platform.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
