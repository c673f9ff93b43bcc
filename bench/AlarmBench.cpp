#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "LocalHttpServer.h"
#include "NotificationService.h"
#include "analysis/AlarmWatch.h"
#include "db/AlarmStates.h"
#include "db/DaoDatabase.h"
#include "db/WindDatabase.h"
#include "notify/AlarmNotifier.h"
#include "poll/WindDoc.h"
#include "settings/AppSettings.h"

#include "BenchData.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr int kStations = 20;
// Enter, leave, enter: every station enters alarm for every rule on the first and third page, and
// leaves on the second.
constexpr int kPages = 3;

double Ms(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// A page of the stations, an hour after the last, so that no entry is held back by the repeat limit: all
// of them at 40 knots from the north on even steps, calm on odd ones.
QByteArray AlarmPage(int step)
{
    const DateTime stamp = DateTime(2026, 6, 1).AddDays(step / 24.0);
    const int knots = step % 2 == 0 ? 40 : 0;
    QString page
        = QStringLiteral("<html><body><p>Last updated: %1 local time, %2\n<table>"
                         "<tr><th>Station<th>State<th>Time<th>Temp<th>RH<th>hPa<th>Dir<th>km/h<th>kts\n")
              .arg(stamp.FormatC(QStringLiteral("%H:%M:%S")), stamp.FormatC(QStringLiteral("%A %d %B %Y")));
    for (int s = 1; s <= kStations; ++s) {
        page += QStringLiteral("<tr><td>Station %1<td>WA<td>%2<td>20.0<td>50<td>1013.2<td>N<td>%3<td>%4\n")
                    .arg(s)
                    .arg(stamp.FormatC(QStringLiteral("%H:%M")))
                    .arg(knots * 2)
                    .arg(knots);
    }
    return (page + QStringLiteral("</table></body></html>\n")).toUtf8();
}

// Rules for any station, each its own text, from 10 knots up to 30 at most: every station at 40 knots
// lies within them all, and a calm one clearly outside them all.
std::vector<QString> AnyStationRules(int count)
{
    std::vector<QString> rules;
    for (int i = 1; i <= count; ++i)
        rules.push_back(QStringLiteral("|%1||||1").arg(10 + i / 1000.0, 0, 'f', 3));
    return rules;
}

// The process's peak resident size since the last reset, in KiB.
long PeakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// Starts the peak anew from what the process holds now.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void UnsetProxies()
{
    for (const char* name :
        { "http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY" })
        qunsetenv(name);
}

// A window's document polling pages of 20 stations against that many alarm rules, with a notification
// service on the session bus: the time from each poll's start until its notifications have all been
// answered, the notifications shown, and the process's peak resident size above what it held before.
void BM_PagesAgainstManyRules(benchmark::State& state)
{
    QDBusConnection bus
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("service"));
    if (!bus.isConnected()) {
        state.SkipWithError("needs a session bus: run it with make bench");
        return;
    }
    UnsetProxies();
    NotificationService service(bus);
    service.Start();
    std::atomic<int> served { 0 };
    LocalHttpServer server([&served](const HttpRequest&) {
        HttpResponse response;
        response.headers.emplaceBack("Content-Type", "text/html; charset=utf-8");
        response.body = AlarmPage(served++);
        return response;
    });
    QTemporaryDir dir;
    AppSettings settings;
    settings.Database = dir.filePath(QStringLiteral("Data.db"));
    CreateDatabase(settings.Database);
    settings.ObservationsURL = server.Url(QStringLiteral("/observations.html"));
    settings.PollTime = 86400;
    settings.AlarmRules = AnyStationRules(int(state.range(0)));

    std::vector<double> pageMs;
    long peakKiB = 0;
    long growthKiB = 0;
    for (auto _ : state) {
        CWindDatabase data(settings);
        CWindDoc doc(settings, data);
        const QDBusConnection sender
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("sender"));
        doc.SetAlarmNotifier(std::make_unique<CAlarmNotifier>(sender));
        if (!doc.OnNewDocument()) {
            state.SkipWithError("the database does not open");
            return;
        }
        ResetPeak();
        const long before = PeakKiB();
        for (int page = 0; page < kPages; ++page) {
            QEventLoop loop;
            QObject::connect(&doc, &CWindDoc::pollEnded, &loop, &QEventLoop::quit);
            const Clock::time_point start = Clock::now();
            doc.StartPoll();
            QTimer::singleShot(std::chrono::minutes(10), &loop, &QEventLoop::quit);
            loop.exec();
            service.ReceiveAllFrom(sender, 600000);
            pageMs.push_back(Ms(Clock::now() - start));
        }
        peakKiB = PeakKiB();
        growthKiB = peakKiB - before;
        doc.OnCloseDocument();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("sender"));
    state.counters["first_page_ms"] = pageMs.empty() ? 0 : pageMs.front();
    state.counters["page_max_ms"] = pageMs.empty() ? 0 : *std::max_element(pageMs.begin(), pageMs.end());
    state.counters["notifications"] = double(service.calls.size());
    state.counters["peak_MiB"] = double(peakKiB) / 1024;
    state.counters["peak_growth_MiB"] = double(growthKiB) / 1024;
    service.Stop();
    QDBusConnection::disconnectFromBus(QStringLiteral("service"));
}
BENCHMARK(BM_PagesAgainstManyRules)
    ->Arg(3000)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// zephyrix --record against that many rules, sent SIGTERM as soon as it says the first alarm of its first
// page: how long it takes to end.
void BM_RecorderEndsOnSigtermAmongManyRules(benchmark::State& state)
{
    UnsetProxies();
    LocalHttpServer server([](const HttpRequest&) {
        HttpResponse response;
        response.body = AlarmPage(0);
        return response;
    });
    std::vector<double> ends;
    for (auto _ : state) {
        QTemporaryDir home;
        QDir().mkpath(home.filePath(QStringLiteral("config/Brackenfold")));
        {
            std::ofstream file(
                home.filePath(QStringLiteral("config/Brackenfold/Zephyrix.conf")).toStdString());
            file << "[Options]\nObservationsURL=" << server.Url(QStringLiteral("/o.html")).toStdString()
                 << "\nPollTime=86400\n[Alarms]\n";
            const std::vector<QString> rules = AnyStationRules(int(state.range(0)));
            for (size_t i = 0; i < rules.size(); ++i)
                file << "Rule" << i + 1 << '=' << rules[i].toStdString() << '\n';
        }
        QProcess recorder;
        const QString said = home.filePath(QStringLiteral("stderr.txt"));
        StartRecorderIn(recorder, QStringLiteral(ZEPHYRIX_EXECUTABLE), QDir(home.path()), said);
        // The recorder says its first alarm as the user-interface thread starts to raise the page's.
        const QDeadlineTimer bound(60000);
        while (!bound.hasExpired()) {
            std::ifstream lines(said.toStdString());
            const std::string text((std::istreambuf_iterator<char>(lines)), std::istreambuf_iterator<char>());
            if (text.find("Alarm: ") != std::string::npos)
                break;
            QThread::msleep(10);
        }
        const Clock::time_point start = Clock::now();
        ::kill(pid_t(recorder.processId()), SIGTERM);
        recorder.waitForFinished(120000);
        ends.push_back(Ms(Clock::now() - start));
        if (recorder.state() != QProcess::NotRunning) {
            recorder.kill();
            recorder.waitForFinished();
        }
    }
    state.counters["end_after_sigterm_ms"] = ends.empty() ? 0 : *std::max_element(ends.begin(), ends.end());
}
BENCHMARK(BM_RecorderEndsOnSigtermAmongManyRules)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Spot rules for any station: a gust range, gusts within 6 kts of the mean, a 20 minutes' hold, daylight
// hours, and all of them at once.
const char* const kSpotRules[] = {
    "|15|25|||1|14||||||",
    "|15|25|||1|||6||||",
    "|15|25|SW|W|1||||20|||",
    "|15|25|||1|||||09:00|20:00|",
    "|15|25|SW|W|1|14|30|6|20|09:00|20:00|",
};

// Pages of 1,000 stations ten minutes apart against the spot rules, as the recording side watches them:
// each page's observations matched, then the states that changed written to a database file. Every
// station blows within the rules, with the gusts they ask for, so that every held run grows a page.
void BM_SpotRulesPageOf1000Stations(benchmark::State& state)
{
    constexpr int stations = 1000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("spot.db"));
    CreateDatabase(path);
    CDaoDatabase db;
    db.Open(path);
    std::vector<QString> rules;
    for (const char* text : kSpotRules)
        rules.push_back(QString::fromLatin1(text));
    CAlarmWatch watch;
    watch.SetRules(rules);
    std::vector<AlarmState> written;
    const Instant morning = InstantOfLocal(DateTime(2026, 6, 1, 10, 0));
    std::vector<AlarmObservation> page(stations);
    for (int s = 0; s < stations; ++s) {
        page[s].station = QStringLiteral("Station %1").arg(s + 1);
        page[s].knots = 18.0;
        page[s].sector = 11; // WSW
        page[s].direction = QStringLiteral("WSW");
        page[s].gust = 22.0;
    }
    int step = 0;
    std::size_t raised = 0;
    for (auto _ : state) {
        for (AlarmObservation& observation : page)
            observation.time = morning + Instant(step) * 600;
        ++step;
        raised += watch.Observe(page).size();
        std::vector<AlarmState> states = watch.States();
        WriteAlarmStates(db, written, states);
        written = std::move(states);
    }
    state.counters["raised"] = double(raised);
    state.counters["states"] = double(written.size());
}
BENCHMARK(BM_SpotRulesPageOf1000Stations)->Iterations(12)->Unit(benchmark::kMillisecond);
} // namespace
