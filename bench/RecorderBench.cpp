#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "LocalHttpServer.h"
#include "poll/RecorderInterface.h"

#include "BenchData.h"

namespace {
constexpr int kStations = 1000;
constexpr int kPolls = 1000;

// The resident size of a process, in KiB.
long ResidentKiBOf(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// The processor time a process has used, in clock ticks.
long CpuTicksOf(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command, which may hold blanks, begin after its closing parenthesis.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stol(field);
        if (i == 15)
            system = std::stol(field);
    }
    return user + system;
}

// Counts the recorder's PollEnded signals on the bus.
class PollEndedCounter : public QObject {
    Q_OBJECT
public:
    explicit PollEndedCounter(QDBusConnection bus)
    {
        bus.connect(QString::fromLatin1(RecorderInterface::ServiceName),
            QString::fromLatin1(RecorderInterface::ObjectPath),
            QString::fromLatin1(RecorderInterface::InterfaceName), QStringLiteral("PollEnded"), this,
            SLOT(OnPollEnded(bool)));
    }
    int ended = 0;
    int recorded = 0;

private slots:
    void OnPollEnded(bool wasRecorded)
    {
        ++ended;
        recorded += wasRecorded ? 1 : 0;
    }
};

// Runs the event loop until the condition holds, for 20 s at most.
template <class Condition> void WaitUntil(Condition condition)
{
    const QDeadlineTimer bound(20000);
    // Wakes the loop to look at the bound; the bus's signals wake it otherwise.
    QTimer wake;
    wake.start(50);
    while (!condition() && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// zephyrix --record over a thousand polls of a thousand-station page, each with a later stamp, asked for
// one after another over the bus: its resident size after poll 100 and poll 1,000, and the processor time
// it takes while it waits for the next poll.
void BM_RecorderMemoryOver1000Polls(benchmark::State& state)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        state.SkipWithError("needs a session bus: run it with make bench");
        return;
    }
    const int polls = int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir home;
        std::mutex mutex;
        int step = 0;
        LocalHttpServer server([&](const HttpRequest&) {
            std::lock_guard lock(mutex);
            HttpResponse response;
            response.body = ObservationsPage(kStations, step++).toUtf8();
            return response;
        });
        QDir().mkpath(home.filePath(QStringLiteral("config/Brackenfold")));
        {
            std::ofstream settings(
                home.filePath(QStringLiteral("config/Brackenfold/Zephyrix.conf")).toStdString());
            settings << "[Options]\nObservationsURL=" << server.Url(QStringLiteral("/o.html")).toStdString()
                     << "\n";
        }
        PollEndedCounter counter(bus);
        QProcess recorder;
        const QString lines = home.filePath(QStringLiteral("stderr.txt"));
        StartRecorderIn(recorder, QStringLiteral(ZEPHYRIX_EXECUTABLE), QDir(home.path()), lines);
        const QDeadlineTimer onTheBus(20000);
        while (!bus.interface()->isServiceRegistered(QString::fromLatin1(RecorderInterface::ServiceName))
            && !onTheBus.hasExpired())
            QThread::msleep(20);

        const QDBusMessage pollNow
            = QDBusMessage::createMethodCall(QString::fromLatin1(RecorderInterface::ServiceName),
                QString::fromLatin1(RecorderInterface::ObjectPath),
                QString::fromLatin1(RecorderInterface::InterfaceName), QStringLiteral("PollNow"));
        // Its own first poll comes half a second after the start; each later one when the last has ended.
        WaitUntil([&] { return counter.ended >= 1; });
        long at100 = 0;
        for (int poll = 2; poll <= polls; ++poll) {
            const int before = counter.ended;
            bus.call(pollNow, QDBus::Block, 10000);
            WaitUntil([&] { return counter.ended > before; });
            if (poll == 100)
                at100 = ResidentKiBOf(recorder.processId());
        }
        const long at1000 = ResidentKiBOf(recorder.processId());
        const long ticks = CpuTicksOf(recorder.processId());
        QThread::sleep(5);
        const long idleTicks = CpuTicksOf(recorder.processId()) - ticks;
        recorder.terminate();
        recorder.waitForFinished(5000);

        state.counters["pages_recorded"] = counter.recorded;
        if (counter.recorded != polls) {
            // What the recorder said of the polls that recorded nothing.
            std::ifstream said(lines.toStdString());
            for (std::string line; std::getline(said, line);) {
                if (line.find("Recorded") == std::string::npos)
                    std::fprintf(stderr, "%s\n", line.c_str());
            }
            state.SkipWithError("a poll recorded nothing");
        }
        state.counters["rss_MiB_poll_100"] = double(at100) / 1024;
        state.counters["rss_MiB_poll_1000"] = double(at1000) / 1024;
        state.counters["growth_KiB_100_to_1000"] = double(at1000 - at100);
        state.counters["cpu_ms_in_5s_idle"] = double(idleTicks) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    }
}
BENCHMARK(BM_RecorderMemoryOver1000Polls)
    ->Arg(kPolls)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
} // namespace

#include "RecorderBench.moc"
