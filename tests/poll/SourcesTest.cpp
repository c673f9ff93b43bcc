/*
 * Lets a CWindDoc poll local HTTP servers and checks what it stores in a temporary database and
 * what it reports after each poll. The fixture gathers the outcomes by source name, and the tests
 * wait on their number while Qt's event loop runs. A test fills the settings, starts recording
 * with OnNewDocument, and may then change the settings or a server's file while polling goes on.
 * An environment variable shortens the sources' intervals, so that several polls fit into a
 * second.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include "ComputerZone.h"
#include "DbRows.h"
#include "LocalHttpServer.h"
#include "SampleFeed.h"
#include "ScopedClock.h"
#include "TempDatabase.h"
#include "TestPrompt.h"
#include "core/Clock.h"
#include "db/WindDatabase.h"
#include "poll/WindDoc.h"
#include "settings/AppSettings.h"

namespace {
// The ten columns stand in the same order as the ten values that Metar writes, so a change to one
// needs the same change in the other.
const QByteArray kMetarHeader = "raw_text,station_id,observation_time,latitude,longitude,temp_c,dewpoint_c,"
                                "wind_dir_degrees,wind_speed_kt,wind_gust_kt\n";

QByteArray Metar(const char* station, const char* time, int knots = 12)
{
    // The first arg call fills %1 and %2 together; the second takes the lowest place left, %3. The
    // fixed gust of 18 is what the database check later finds as 18.0.
    return kMetarHeader
        + QStringLiteral("X,%1,%2,1,2,14,3,20,%3,18\n").arg(station, time).arg(knots).toUtf8();
}

// The table has no gust column, so an observation from this page is stored with a NULL WindGust.
// That tells it apart from one made by Metar.
QByteArray Page(const char* stamp)
{
    return QStringLiteral(
        "<p>Last updated: %1\n<table><tr><th>x<tr><th>Station<th>.<th>.<th>Temp<th>.<th>.<th>Dir"
        "<th>.<th>kts<tr><td>Sandy Point<td>.<td>.<td>14<td>.<td>.<td>NNE<td>.<td>12</table>")
        .arg(QString::fromUtf8(stamp))
        .toUtf8();
}

SourceSettings Source(const QString& name, FeedFormat format, const QString& address)
{
    SourceSettings source;
    source.name = name;
    source.format = format;
    source.address = address;
    // At the fixture's 3 ms per second this comes to 60 x 3 = 180 ms between polls.
    source.pollSeconds = 60;
    return source;
}

// A file server of its own for each source, answering conditionally.
class FileServer {
public:
    explicit FileServer(QByteArray body = {}, bool neverAnswer = false)
        : m_body(std::move(body))
        , m_neverAnswer(neverAnswer)
    { }
    // Body and tag change under one lock, so no answer pairs a new body with an old tag. Leaving
    // the tag out clears the former one, and later answers then carry no ETag.
    void Set(const QByteArray& body, const QByteArray& etag = {})
    {
        std::lock_guard lock(m_mutex);
        m_body = body;
        m_etag = etag;
    }
    QString Url(const QString& path = QStringLiteral("/file")) const { return m_server.Url(path); }
    std::vector<HttpRequest> Requests() const { return m_server.Requests(); }

private:
    // Builds the full answer from the current body and tag, then lets AnswerConditionally weigh it
    // against the request, which may turn it into a 304.
    HttpResponse Answer(const HttpRequest& request)
    {
        std::lock_guard lock(m_mutex);
        HttpResponse response;
        response.body = m_body;
        response.neverAnswer = m_neverAnswer;
        if (!m_etag.isEmpty())
            response.headers.append({ "ETag", m_etag });
        return AnswerConditionally(request, response);
    }

    std::mutex m_mutex;
    QByteArray m_body;
    QByteArray m_etag;
    bool m_neverAnswer = false;
    // Declared last, so the mutex, body, tag and flag exist before a request can reach Answer.
    // Members are destroyed in reverse order, so the server also goes before the state it uses.
    LocalHttpServer m_server { [this](const HttpRequest& r) { return Answer(r); } };
};

class Sources : public testing::Test {
protected:
    void SetUp() override
    {
        // With a proxy set in the environment, fetches from the local servers could be sent to the
        // proxy instead.
        for (const char* name :
            { "http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY" })
            qunsetenv(name);
        // A source's minute lasts a fifth of a second here.
        qputenv("ZEPHYRIX_SOURCE_MS_PER_SECOND", "3");
        m_settings.Database = m_temp.Create();
        m_settings.PollTime = 300;
        m_settings.ObservationsURL = m_page.Url(QStringLiteral("/observations.html"));
        // The tests with a server that stays silent raise the first two limits to 60.
        m_doc.SetFetchLimits({ 2, 2, 1024 * 1024 });
        // Without a context object the lambda runs in the thread that emits the signal. The map
        // has no lock, so the signals have to come in the test's own thread, while it waits in the
        // event loop.
        QObject::connect(&m_doc, &CWindDoc::sourcePolled,
            [this](const SourceOutcome& outcome) { m_outcomes[outcome.source].push_back(outcome); });
        QObject::connect(&m_doc, &CWindDoc::pollEnded, [this] { ++m_firstEnded; });
    }
    void TearDown() override
    {
        // Polling must end before the members go: m_outcomes and m_firstEnded are declared after
        // m_doc and so are destroyed before it, yet the lambdas write to them. Some tests have
        // already closed the document, so this can be a second call.
        m_doc.OnCloseDocument();
        // The environment belongs to the whole process, so the short intervals would otherwise
        // carry over into later tests.
        qunsetenv("ZEPHYRIX_SOURCE_MS_PER_SECOND");
    }

    // The settings given to the recording side, as the options sheet does.
    void Apply(std::vector<SourceSettings> sources)
    {
        // The list comes by value, so a caller can build it from m_settings.Sources itself: the
        // copies are made before the member is overwritten. Before OnNewDocument the tests set the
        // member directly; while recording runs, RefreshMarks has to follow.
        m_settings.Sources = std::move(sources);
        m_doc.RefreshMarks();
    }
    // Looks up with find, as operator[] would add an empty entry and cannot be used in a const
    // method.
    size_t Polls(const QString& name) const
    {
        const auto found = m_outcomes.find(name);
        return found == m_outcomes.end() ? 0 : found->second.size();
    }
    // The count is the total since the start, not from this call. To wait for a fresh poll, take
    // Polls first and ask for more than that.
    bool WaitForPolls(const QString& name, size_t count, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return Polls(name) >= count; }, timeoutMs);
    }
    // Adds up the counts of all polls so far. A poll that brings nothing new adds 0, so a total
    // that stays put shows that nothing was recorded twice.
    int Recorded(const QString& name) const
    {
        int count = 0;
        if (const auto found = m_outcomes.find(name); found != m_outcomes.end())
            for (const SourceOutcome& outcome : found->second)
                count += outcome.page.count;
        return count;
    }
    // Polls without a message are left out, so the size of the list is the number of times
    // something was said.
    QStringList Told(const QString& name) const
    {
        QStringList told;
        if (const auto found = m_outcomes.find(name); found != m_outcomes.end())
            for (const SourceOutcome& outcome : found->second)
                if (!outcome.told.isEmpty())
                    told << outcome.told;
        return told;
    }

    ComputerZone m_zone { "UTC0" };
    int m_argc = 1;
    // QCoreApplication keeps references to argc and argv, so they are members declared ahead of it
    // and live longer than it does.
    char m_arg0[8] = "tests";
    char* m_argv[2] = { m_arg0, nullptr };
    QCoreApplication m_app { m_argc, m_argv };
    TempDatabase m_temp;
    TestPrompt m_prompt;
    FileServer m_page { Page("14:30:00 local time, Tuesday 22 December 2026") };
    AppSettings m_settings;
    CWindDatabase m_data { m_settings };
    CWindDoc m_doc { m_settings, m_data };
    std::map<QString, std::vector<SourceOutcome>> m_outcomes;
    int m_firstEnded = 0;
};
} // namespace

TEST_F(Sources, twoSourcesFeedOneStation_andEveryFormatIsRecordedBesideTheFirst)
{
    // The same station as on the fixture's page, but twenty minutes later and with a gust, so the
    // two sources must give two observations.
    FileServer metar { Metar("Sandy Point", "2026-12-22T14:50:00Z") };
    SampleFeed feed;
    LocalHttpServer sample { [&feed](const HttpRequest& request) { return feed.Respond(request); } };
    std::vector<SourceSettings> sources { Source(
        QStringLiteral("Airports"), FeedFormat::Metar, metar.Url()) };
    for (FeedFormat format :
        { FeedFormat::Table, FeedFormat::Ndbc, FeedFormat::Metar, FeedFormat::SwissMetNet })
        sources.push_back(Source(
            FeedFormatName(format), format, sample.Url(QString::fromLatin1(SampleFeed::PathOf(format)))));
    m_settings.Sources = sources;
    ASSERT_TRUE(m_doc.OnNewDocument());
    // Each source is waited for by name, since the polls may end in any order.
    for (const SourceSettings& source : sources) {
        ASSERT_TRUE(WaitForPolls(source.name, 1)) << qPrintable(source.name);
        EXPECT_GT(Recorded(source.name), 0)
            << qPrintable(source.name) << ": " << qPrintable(Told(source.name).join(u'|'));
    }
    // The first source reports through pollEnded and not in m_outcomes. Without this wait its
    // 14:30 row might still be absent from the queries below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_firstEnded > 0; }, 5000));
    // One station, whichever source brings it, with each source's observation at its own instant.
    CDaoDatabase& db = m_data.Connection();
    EXPECT_EQ(Scalar(db, QStringLiteral("SELECT count(*) FROM Station WHERE Station = 'Sandy Point'")), "1");
    EXPECT_EQ(
        Rows(db,
            QStringLiteral("SELECT ObsTimeUtc, WindGust FROM Observations JOIN Station USING (StationID) "
                           "WHERE Station = 'Sandy Point' ORDER BY ObsTimeUtc")),
        QStringList({ QString::number(InstantOfLocal(DateTime(2026, 12, 22, 14, 30, 0))) + "|NULL",
            QString::number(InstantOfLocal(DateTime(2026, 12, 22, 14, 50, 0))) + "|18.0" }));
    // The status bar's Last Poll is the first source's page.
    EXPECT_EQ(m_doc.PageStamp(), DateTime(2026, 12, 22, 14, 30, 0));
}

TEST_F(Sources, addedEditedAndRemovedWhileRecording_takeEffectAtTheirNextPoll)
{
    FileServer a { Metar("Alpha", "2026-12-22T14:50:00Z") };
    FileServer b { Metar("Bravo", "2026-12-22T14:50:00Z") };
    m_settings.Sources = { Source(QStringLiteral("A"), FeedFormat::Metar, a.Url()) };
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_TRUE(WaitForPolls(QStringLiteral("A"), 1));
    EXPECT_EQ(Recorded(QStringLiteral("A")), 1);

    // A is handed over unchanged, so only B is new to the running document.
    Apply({ m_settings.Sources[0], Source(QStringLiteral("B"), FeedFormat::Metar, b.Url()) });
    ASSERT_TRUE(WaitForPolls(QStringLiteral("B"), 1));
    EXPECT_EQ(Recorded(QStringLiteral("B")), 1);

    // A new address and filter for A, B disabled.
    SourceSettings edited = m_settings.Sources[0];
    // FileServer gives the same body for any path, so the move shows only in the request's target.
    edited.address = a.Url(QStringLiteral("/moved"));
    edited.filter.kind = FeedFilter::Kind::Names;
    edited.filter.names = { QStringLiteral("Alpha") };
    SourceSettings disabled = m_settings.Sources[1];
    disabled.enabled = false;
    Apply({ edited, disabled });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const HttpRequest& request : a.Requests())
                if (request.target == "/moved")
                    return true;
            return false;
        },
        5000));
    // Taken once A's new address has been seen in use, when the settings that disable B are in
    // force too.
    const size_t bAsked = b.Requests().size();
    const size_t aPolls = Polls(QStringLiteral("A"));
    // Two more polls of A give B time for a poll of its own, so an unchanged count means that B is
    // left alone.
    ASSERT_TRUE(WaitForPolls(QStringLiteral("A"), aPolls + 2));
    EXPECT_EQ(b.Requests().size(), bAsked);

    Apply({});
    const size_t aAsked = a.Requests().size();
    // More than three of the 180 ms intervals, so a source that was still polled would show up.
    QTest::qWait(600);
    EXPECT_EQ(a.Requests().size(), aAsked);
    // One row for each station, although A's unchanged file was fetched several times.
    EXPECT_EQ(Scalar(m_data.Connection(),
                  QStringLiteral("SELECT count(*) FROM Observations JOIN Station USING (StationID) "
                                 "WHERE Station IN ('Alpha', 'Bravo')")),
        "2");
}

TEST_F(Sources, tenSourcesOneNeverAnswering_theOtherNineAreRecordedAtTheirFirstPoll)
{
    // The stalled fetch would be given up only after most of a minute.
    m_doc.SetFetchLimits({ 60, 60, 1024 * 1024 });
    // FileServer holds a mutex and gives its own address to its server, so it cannot be moved when
    // the vector grows; the pointers can.
    std::vector<std::unique_ptr<FileServer>> servers;
    std::vector<SourceSettings> sources;
    for (int i = 0; i < 10; ++i) {
        const QByteArray station = "Station " + QByteArray::number(i);
        servers.push_back(
            std::make_unique<FileServer>(Metar(station.constData(), "2026-12-22T14:50:00Z"), i == 0));
        sources.push_back(Source(QStringLiteral("S%1").arg(i), FeedFormat::Metar, servers.back()->Url()));
    }
    m_settings.Sources = sources;
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(m_doc.OnNewDocument());
    // Starts at 1 because S0 is the server that never answers.
    for (int i = 1; i < 10; ++i) {
        ASSERT_TRUE(WaitForPolls(QStringLiteral("S%1").arg(i), 1, 5000));
        EXPECT_EQ(Recorded(QStringLiteral("S%1").arg(i)), 1);
    }
    // One bound for all nine together, far below the 60 of the fetch limits, so none of them can
    // have waited for S0 to be given up.
    EXPECT_LT(since.elapsed(), 5000);
    EXPECT_EQ(Polls(QStringLiteral("S0")), 0u);
    // S0 has been asked once and has reported nothing: its fetch is still open when the document
    // is closed.
    EXPECT_EQ(servers[0]->Requests().size(), 1u);
    // Closing abandons the stalled fetch at once.
    QElapsedTimer closing;
    closing.start();
    m_doc.OnCloseDocument();
    EXPECT_LT(closing.elapsed(), 1000);
}

TEST_F(Sources, firstSourceNeverAnswering_anotherIsRecordedAtItsFirstPoll_andClosingEndsAtOnce)
{
    // The stalled page would be given up only after most of a minute.
    m_doc.SetFetchLimits({ 60, 60, 1024 * 1024 });
    // Set in one server's handler and read in the other's and in the test, hence atomic. It is
    // declared before both servers, so it outlives them.
    std::atomic<bool> stalled { false };
    LocalHttpServer page { [&stalled](const HttpRequest&) {
        stalled = true;
        HttpResponse response;
        response.neverAnswer = true;
        return response;
    } };
    // The other source answers once the first source's fetch is under way, whichever poll starts first.
    LocalHttpServer metar { [&stalled](const HttpRequest&) {
        QElapsedTimer waited;
        waited.start();
        // The wait ends after 3 s, within the 5 s the test allows. If the page were never asked
        // for, this server would still answer and the check of stalled below would fail, rather
        // than the test hang.
        while (!stalled && waited.elapsed() < 3000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        HttpResponse response;
        response.body = Metar("Alpha", "2026-12-22T14:50:00Z");
        return response;
    } };
    // Replaces the page address from SetUp, which has to happen before OnNewDocument starts the
    // polls.
    m_settings.ObservationsURL = page.Url(QStringLiteral("/observations.html"));
    m_settings.Sources = { Source(QStringLiteral("Airports"), FeedFormat::Metar, metar.Url()) };
    int firstStarted = 0;
    QObject::connect(&m_doc, &CWindDoc::pollStarted, [&firstStarted] { ++firstStarted; });
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_TRUE(WaitForPolls(QStringLiteral("Airports"), 1, 5000));
    EXPECT_LT(since.elapsed(), 5000);
    EXPECT_TRUE(stalled);
    EXPECT_EQ(Recorded(QStringLiteral("Airports")), 1);
    // One start and no end: the first source's poll is still waiting while the other source has
    // been recorded.
    EXPECT_EQ(firstStarted, 1);
    EXPECT_EQ(m_firstEnded, 0);

    QElapsedTimer closing;
    closing.start();
    m_doc.OnCloseDocument();
    EXPECT_LT(closing.elapsed(), 1000);
    // The abandoned poll tells nothing more.
    QTest::qWait(200);
    // The wait before this ran the event loop, so a late signal would have been counted.
    EXPECT_EQ(m_firstEnded, 0);
    EXPECT_EQ(page.Requests().size(), 1u);
}

TEST_F(Sources, wrongFileIsSaidOncePerChange_andA304IsNothingNew)
{
    // The header names station_id, so the file passes as the right kind, but it lacks the wind
    // columns among others. The complaint is therefore about a column and not about the header
    // line.
    FileServer server { "raw_text,station_id,observation_time\nX,Alpha,2026-12-22T14:50:00Z\n" };
    m_settings.Sources = { Source(QStringLiteral("Airports"), FeedFormat::Metar, server.Url()) };
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_TRUE(WaitForPolls(QStringLiteral("Airports"), 3));
    const QString wrong
        = QStringLiteral("The file at %1 is not in the metar format: it has no column ").arg(server.Url());
    // Three polls met the same wrong file, yet only the first of them has a message.
    ASSERT_EQ(Told(QStringLiteral("Airports")).size(), 1);
    EXPECT_TRUE(Told(QStringLiteral("Airports"))[0].startsWith(wrong))
        << qPrintable(Told(QStringLiteral("Airports"))[0]);
    EXPECT_EQ(Recorded(QStringLiteral("Airports")), 0);

    // A right file, then the same one again as a 304.
    server.Set(Metar("Alpha", "2026-12-22T14:50:00Z"), "\"v1\"");
    // The total reaches 1 only if the source goes on polling after its errors.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Recorded(QStringLiteral("Airports")) == 1; }, 5000));
    const size_t polls = Polls(QStringLiteral("Airports"));
    // Two polls on, at least one request was made after the tagged file had been taken in, so it
    // can carry the tag.
    ASSERT_TRUE(WaitForPolls(QStringLiteral("Airports"), polls + 2));
    const std::vector<HttpRequest> requests = server.Requests();
    EXPECT_EQ(requests.back().Header("If-None-Match"), "\"v1\"");
    const SourceOutcome& last = m_outcomes[QStringLiteral("Airports")].back();
    EXPECT_EQ(last.page.count, 0);
    EXPECT_TRUE(last.told.isEmpty());
    // Still the one message from the wrong file: neither the recovery nor the 304 adds another.
    EXPECT_EQ(Told(QStringLiteral("Airports")).size(), 1);
    EXPECT_EQ(Recorded(QStringLiteral("Airports")), 1);
}

TEST_F(Sources, sourceWithNothingNewForAnHour_isMarkedStaleWithItsLastGoodTime)
{
    // The program's clock stands still until Set moves it, while the polls go on in real time. An
    // hour can thus pass between two of them.
    ScopedClock clock(DateTime(2026, 12, 22, 15, 0, 0));
    FileServer server { Metar("Alpha", "2026-12-22T14:50:00Z") };
    m_settings.Sources = { Source(QStringLiteral("Airports"), FeedFormat::Metar, server.Url()) };
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_TRUE(WaitForPolls(QStringLiteral("Airports"), 1));
    EXPECT_FALSE(m_outcomes[QStringLiteral("Airports")].back().stale);

    // Three intervals are less than an hour: not stale after 59 minutes, stale after 60.
    clock.Set(DateTime(2026, 12, 22, 15, 59, 0));
    size_t polls = Polls(QStringLiteral("Airports"));
    ASSERT_TRUE(WaitForPolls(QStringLiteral("Airports"), polls + 1));
    EXPECT_FALSE(m_outcomes[QStringLiteral("Airports")].back().stale);
    clock.Set(DateTime(2026, 12, 22, 16, 0, 0));
    polls = Polls(QStringLiteral("Airports"));
    // A poll under way when the clock is moved may still finish with the old time. The second one
    // after that begins with the new time.
    ASSERT_TRUE(WaitForPolls(QStringLiteral("Airports"), polls + 2));
    const SourceOutcome stale = m_outcomes[QStringLiteral("Airports")].back();
    EXPECT_TRUE(stale.stale);
    // The hour runs from 15:00, the clock's time when the observation came in, and not from its
    // own 14:50; counted from 14:50, the check at 15:59 would already have found it stale. The
    // message comes once, though more than one poll may have found the source stale.
    EXPECT_EQ(Told(QStringLiteral("Airports")),
        QStringList({ "Stale: no new observation since 15:00 22 December 2026" }));

    // A new observation ends it.
    server.Set(Metar("Alpha", "2026-12-22T15:50:00Z"));
    // The station is the same but the time is 15:50, so this counts as a second observation, and
    // the mark goes although the clock still stands at 16:00.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Recorded(QStringLiteral("Airports")) == 2; }, 5000));
    EXPECT_FALSE(m_outcomes[QStringLiteral("Airports")].back().stale);
}
