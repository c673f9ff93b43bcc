#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "BenchData.h"
#include "db/WindDatabase.h"
#include "poll/Recorder.h"
#include "settings/AppSettings.h"
#include "web/WebServer.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr int kStations = 1000;
constexpr int kFetchers = 100;
constexpr int kLivePages = 10;

// Ten million observations of 1,000 stations, with their latest readings, made once and kept.
QString TenMillionObservations()
{
    return CachedDatabase(QStringLiteral("zephyrix-bench-web-10m.db"), [](CDaoDatabase& db) {
        AddPagesOfObservations(db, kStations, 10000);
        db.Execute(QStringLiteral("INSERT INTO LatestReadings SELECT * FROM Observations WHERE ObsTimeUtc = "
                                  "(SELECT max(ObsTimeUtc) FROM Observations)"));
    });
}

int Connect(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

bool Send(int fd, const std::string& text)
{
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
}

std::string Get(const char* path, quint16 port, const char* connection)
{
    return std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
        + "\r\nConnection: " + connection + "\r\n\r\n";
}

// One fetch of "/" on a connection of its own, read to its end: its milliseconds, or a negative number.
double FetchRoot(quint16 port)
{
    const auto start = Clock::now();
    const int fd = Connect(port);
    if (fd < 0)
        return -1;
    bool whole = Send(fd, Get("/", port, "close"));
    char buffer[65536];
    ssize_t got = 0;
    bool answered = false;
    while (whole && (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        answered = answered || std::string_view(buffer, size_t(got)).starts_with("HTTP/1.1 200");
    ::close(fd);
    if (!whole || got < 0 || !answered)
        return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The clients of the view: kFetchers that fetch "/" once a second each, and kLivePages that hold the
// event stream open and read what comes, until stopped.
class Visitors {
public:
    explicit Visitors(quint16 port)
    {
        for (int i = 0; i < kLivePages; ++i)
            m_threads.emplace_back([this, port] { HoldLivePage(port); });
        for (int i = 0; i < kFetchers; ++i)
            m_threads.emplace_back([this, port, i] { Fetch(port, i); });
    }
    ~Visitors()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }
    // How many records each live page was told of, fewest first, once Times has stopped the visitors.
    std::vector<int> Events()
    {
        const std::lock_guard lock(m_eventsMutex);
        std::vector<int> events = m_events;
        std::sort(events.begin(), events.end());
        return events;
    }
    // The milliseconds of every fetch so far, sorted, and how many failed.
    std::vector<double> Times(int& failed)
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
        std::vector<double> all;
        failed = m_failed;
        for (const std::vector<double>& each : m_times)
            all.insert(all.end(), each.begin(), each.end());
        std::sort(all.begin(), all.end());
        return all;
    }

private:
    void Fetch(quint16 port, int i)
    {
        std::vector<double>& times = m_times[size_t(i)];
        // Spread over the second, as visitors are.
        auto next = Clock::now() + std::chrono::milliseconds(i * 1000 / kFetchers);
        while (!m_stop) {
            std::this_thread::sleep_until(next);
            next += std::chrono::seconds(1);
            const double ms = FetchRoot(port);
            if (ms < 0)
                ++m_failed;
            else
                times.push_back(ms);
        }
    }

    void HoldLivePage(quint16 port)
    {
        const int fd = Connect(port);
        if (fd < 0 || !Send(fd, Get("/events", port, "keep-alive"))) {
            ++m_failed;
            if (fd >= 0)
                ::close(fd);
            return;
        }
        char buffer[4096];
        std::string heard;
        while (!m_stop) {
            pollfd ready { fd, POLLIN, 0 };
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            heard.append(buffer, size_t(got));
        }
        ::close(fd);
        int events = 0;
        for (size_t at = heard.find("event: record"); at != std::string::npos;
             at = heard.find("event: record", at + 1))
            ++events;
        const std::lock_guard lock(m_eventsMutex);
        m_events.push_back(events);
    }

    std::atomic<bool> m_stop = false;
    std::atomic<int> m_failed = 0;
    std::vector<std::vector<double>> m_times = std::vector<std::vector<double>>(kFetchers);
    std::vector<std::thread> m_threads;
    std::mutex m_eventsMutex;
    std::vector<int> m_events;
};

// A copy of the ten million observations in a folder of its own, and a connection that records into it,
// so that what a run records leaves the kept file as it was.
struct RecordCopy {
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Data.db"));
    AppSettings settings;
    CWindDatabase data { settings };

    bool Make(benchmark::State& state)
    {
        if (!QFile::copy(TenMillionObservations(), path)) {
            state.SkipWithError("cannot copy the record");
            return false;
        }
        settings.Database = path;
        data.LoadCaches();
        return true;
    }
};

// One more page in which every station reports the wind it reported last, ten minutes on.
void AddStuckPage(CDaoDatabase& db)
{
    CDaoTransaction transaction(db);
    db.Execute(QStringLiteral(
        "INSERT INTO Observations (StationID, ObsTime, AirTemp, WindDirID, WindSpeed, ObsTimeUtc) "
        "SELECT StationID, datetime(ObsTimeUtc + 600, 'unixepoch', 'localtime'), AirTemp, WindDirID, "
        "WindSpeed, ObsTimeUtc + 600 FROM LatestReadings"));
    db.Execute(QStringLiteral("UPDATE LatestReadings SET ObsTimeUtc = ObsTimeUtc + 600, "
                              "ObsTime = datetime(ObsTimeUtc + 600, 'unixepoch', 'localtime')"));
    transaction.Commit();
}

WebServeOptions OptionsFor(const QString& path)
{
    WebServeOptions options;
    options.port = 0;
    options.databasePath = path;
    options.hostNames = QStringList { QStringLiteral("localhost") };
    return options;
}

double Percentile(const std::vector<double>& sorted, double share)
{
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * share))];
}

// "/" for 100 visitors a second while 10 hold live pages, on ten million observations (goal: p99 at
// most 20 ms), for twenty seconds in which a 1,000-station page is recorded every two seconds, as a busy
// recorder does: the live pages are told of each, and the answers after each commit count. The first
// answer, which reads every station's run once, comes before the visitors and is reported on its own.
// With the argument 1 every station stays stuck instead, each page one more row of the same wind, so that
// each station's unchanged run is its whole history and grows: a commit must cost its own rows only.
void BM_RootUnderVisitors(benchmark::State& state)
{
    const bool stuck = state.range(0) == 1;
    RecordCopy copy;
    if (!copy.Make(state))
        return;
    const QString& path = copy.path;
    CWindDatabase& data = copy.data;
    CWebView view;
    QString why;
    if (!view.Start(OptionsFor(path), &why)) {
        state.SkipWithError(qUtf8Printable(why));
        return;
    }
    const double first = FetchRoot(view.Port());
    std::vector<double> times;
    std::vector<int> events;
    int failed = 0;
    int pages = 0;
    std::optional<Instant> last;
    for (auto _ : state) {
        Visitors visitors(view.Port());
        for (int step = 0; step < 10; ++step) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            if (stuck) {
                AddStuckPage(data.Connection());
                ++pages;
                continue;
            }
            const PageOutcome outcome = ProcessPage(data, ObservationsPage(kStations, step), last);
            last = outcome.instant;
            pages += outcome.count == kStations ? 1 : 0;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        times = visitors.Times(failed);
        events = visitors.Events();
    }
    state.counters["first_ms"] = first;
    state.counters["pages"] = pages;
    state.counters["events_min"] = events.size() == size_t(kLivePages) ? events.front() : -1;
    state.counters["fetches"] = double(times.size());
    state.counters["failed"] = failed;
    state.counters["p50_ms"] = Percentile(times, 0.5);
    state.counters["p99_ms"] = Percentile(times, 0.99);
    state.counters["max_ms"] = times.empty() ? 0 : times.back();
}
BENCHMARK(BM_RootUnderVisitors)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A 1,000-station page recorded into a copy of the ten million observations, with the view off (0) and
// on with its visitors (1): the median and p90 of a page (goal: on no more than 10% dearer).
void BM_RecordPageWithTheView(benchmark::State& state)
{
    RecordCopy copy;
    if (!copy.Make(state))
        return;
    const QString& path = copy.path;
    CWindDatabase& data = copy.data;
    CWebView view;
    std::unique_ptr<Visitors> visitors;
    if (state.range(0) == 1) {
        QString why;
        if (!view.Start(OptionsFor(path), &why)) {
            state.SkipWithError(qUtf8Printable(why));
            return;
        }
        visitors = std::make_unique<Visitors>(view.Port());
    }
    std::optional<Instant> last;
    std::vector<double> ms;
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString page = ObservationsPage(kStations, step++);
        state.ResumeTiming();
        const auto start = Clock::now();
        const PageOutcome outcome = ProcessPage(data, page, last);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        last = outcome.instant;
        if (outcome.count != kStations) {
            state.SkipWithError("a page was not recorded whole");
            return;
        }
        state.PauseTiming();
        // Pages come a poll apart; the view tells its live pages meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        state.ResumeTiming();
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = Percentile(ms, 0.5);
    state.counters["p90_ms"] = Percentile(ms, 0.9);
}
BENCHMARK(BM_RecordPageWithTheView)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40)
    ->UseRealTime();
} // namespace
