/*
 * Runs the document's poll cycle against a local HTTP server and a temporary SQLite database, and
 * checks when polls start, what they record, and what happens when the server, the file or another
 * program gets in the way. The fixture answers requests from a few members that a test changes
 * between polls, logs the hints sent to the views and counts the polls that have ended. Recording
 * happens on a thread of its own, so a test waits in the event loop for a hint, a signal or a
 * request before it checks results. Several tests bring in a second document or a second
 * connection on the same file to play the other program.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include "ComputerZone.h"
#include "DamagedFile.h"
#include "DbRows.h"
#include "HintLog.h"
#include "LocalHttpServer.h"
#include "SavedEnvironment.h"
#include "ScopedBusyTimeout.h"
#include "TempDatabase.h"
#include "TestPrompt.h"
#include "TextLayoutDatabase.h"
#include "settings/AppSettings.h"
#include "core/Hints.h"
#include "db/DaoDatabase.h"
#include "db/LastPage.h"
#include "db/Schema.h"
#include "db/WindDatabase.h"
#include "poll/WindDoc.h"

namespace {
// Builds a page with the single station Sandy Point. The stamp and the speed are what tests vary:
// the stamp decides whether a page is new, and the speed shows in the database which page a row
// came from.
QByteArray ObservationsPage(const char* stamp, double speed = 12)
{
    return QStringLiteral(
        "<p>Last updated: %1\n<table><tr><th>x<tr><th>Station<th>.<th>.<th>Temp<th>.<th>.<th>Dir"
        "<th>.<th>kts<tr><td>Sandy Point<td>.<td>.<td>14<td>.<td>.<td>NNE<td>.<td>%2</table>")
        .arg(QString::fromUtf8(stamp))
        .arg(speed)
        .toUtf8();
}

// Members are built from top to bottom, so the server finds its page ready and the document its
// settings and database. m_log and m_ended follow m_doc and are destroyed before it, so the
// document has to be closed while they still exist, which TearDown does.
class PollCycle : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name :
            { "http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY" })
            qunsetenv(name);
        // The document already refers to m_settings, so filling them in here is early enough as
        // long as OnNewDocument comes later.
        m_settings.Database = m_temp.Create();
        m_settings.PollTime = 300;
        m_settings.ObservationsURL = m_server.Url(QStringLiteral("/observations.html"));
        m_doc.AddView(&m_log);
        // Limits below the 5 seconds that PollAndWait allows, so that a fetch without an answer
        // ends before the wait does.
        m_doc.SetFetchLimits({ 2, 2, 1024 * 1024 });
        // Qt lets a handler take fewer arguments than its signal sends. Tests that need the
        // outcome connect a second handler, which runs after this one, as handlers are called in
        // the order of their connection.
        QObject::connect(&m_doc, &CWindDoc::pollEnded, [this] { ++m_ended; });
    }

    // Presses Poll and waits for the poll to end.
    bool PollAndWait()
    {
        // Counted first, so that just a poll ending after this point satisfies the wait. If a
        // fetch is already under way, StartPoll adds no second one and the wait ends with the
        // running poll.
        const int before = m_ended;
        m_doc.StartPoll();
        return QTest::qWaitFor([&] { return m_ended > before; }, 5000);
    }

    // A test may have closed m_doc itself, and one never opens it, so OnCloseDocument has to bear
    // a second call and a call on an unopened document.
    void TearDown() override { m_doc.OnCloseDocument(); }

    // The members are read at each request, so a test shapes the next answer by setting them
    // before it polls.
    HttpResponse Answer(const HttpRequest&)
    {
        HttpResponse response;
        response.body = m_page;
        response.status = m_status;
        response.neverAnswer = m_neverAnswer;
        response.dripDelayMs = m_dripMs;
        return response;
    }

    // The milliseconds until the recording worker's next poll; -1 when none is scheduled.
    long long UntilNextPoll() const
    {
        const auto until = m_doc.UntilNextPoll();
        return until ? until->count() : -1;
    }

    // After OnNewDocument, three hints mean that the first page is in: data changed from the
    // loading, poll started, and data changed from the recorded page. The wait asks for at least
    // this many; tests that care about the exact sequence compare the whole list afterwards.
    bool WaitForHints(size_t count, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return m_log.hints.size() >= count; }, timeoutMs);
    }

    // QCoreApplication keeps referring to argc and argv for as long as it lives, so they are
    // members declared ahead of it and not locals.
    int m_argc = 1;
    char m_arg0[8] = "tests";
    char* m_argv[2] = { m_arg0, nullptr };
    QCoreApplication m_app { m_argc, m_argv };
    TempDatabase m_temp;
    TestPrompt m_prompt;
    QByteArray m_page = ObservationsPage("14:30:00 local time, Tuesday 22 December 2026");
    int m_status = 200;
    bool m_neverAnswer = false;
    int m_dripMs = 0;
    LocalHttpServer m_server { [this](const HttpRequest& r) { return Answer(r); } };
    AppSettings m_settings;
    CWindDatabase m_data { m_settings };
    CWindDoc m_doc { m_settings, m_data };
    HintLog m_log;
    int m_ended = 0;
};
} // namespace

TEST_F(PollCycle, firstPollAfterHalfASecond_thenEveryPollTimeFromItsStart)
{
    QElapsedTimer sinceOpen;
    sinceOpen.start();
    ASSERT_TRUE(m_doc.OnNewDocument());
    // No event loop has run yet, so this hint was sent from within OnNewDocument itself.
    EXPECT_EQ(m_log.hints, std::vector<int>({ HINT_DATA_CHANGED }));
    // The recording worker may set its schedule after OnNewDocument has returned, hence a wait
    // instead of a direct check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return UntilNextPoll() != -1; }, 5000));
    EXPECT_LE(UntilNextPoll(), 500);

    bool pollingAtItsStart = false;
    long long untilNextAtItsStart = -1;
    long long startedAfterMs = -1;
    // These values are taken inside the signal because they have changed by the time the wait
    // below returns: the poll is over then and IsPolling() is false again.
    QObject::connect(&m_doc, &CWindDoc::pollStarted, [&] {
        pollingAtItsStart = m_doc.IsPolling();
        untilNextAtItsStart = UntilNextPoll();
        startedAfterMs = sinceOpen.elapsed();
    });
    ASSERT_TRUE(WaitForHints(3));
    // The poll began half a second after the opening, and the next one is a full period after its start.
    EXPECT_TRUE(pollingAtItsStart);
    // The bounds leave some slack for timers: 50 ms under the half second, and one second under
    // the period of 300 seconds.
    EXPECT_GE(startedAfterMs, 450);
    EXPECT_GT(untilNextAtItsStart, 299000);
    EXPECT_LE(untilNextAtItsStart, 300000);
    EXPECT_EQ(m_log.hints, std::vector<int>({ HINT_DATA_CHANGED, HINT_POLL_STARTED, HINT_DATA_CHANGED }));
    EXPECT_FALSE(m_doc.IsPolling());
    EXPECT_EQ(m_doc.PageStamp(), DateTime(2026, 12, 22, 14, 30, 0));
    EXPECT_EQ(m_server.Requests().size(), 1u);
}

TEST_F(PollCycle, newPollTime_movesThePollAlreadyScheduledToAPeriodAfterTheLatestStart)
{
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_TRUE(WaitForHints(3));
    // Makes sure the next poll is already scheduled by the old period of 300 seconds, so that the
    // cases below move an existing schedule.
    ASSERT_TRUE(QTest::qWaitFor([&] { return UntilNextPoll() > 290000; }, 5000));
    // The time left must settle within 5 seconds below the new period, for 40 seconds between
    // 35,000 and 40,000 ms. The case of 1000 comes twice to show that handing over an unchanged
    // period leaves the schedule in the same range.
    struct Case {
        int pollTime;
        long long atMostMs;
    };
    // As the options sheet hands them over: the settings changed, the document told.
    for (const Case& c : { Case { 40, 40000 }, Case { 1000, 1000000 }, Case { 1000, 1000000 } }) {
        SCOPED_TRACE(c.pollTime);
        m_settings.PollTime = c.pollTime;
        m_doc.RefreshMarks();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return UntilNextPoll() <= c.atMostMs && UntilNextPoll() > c.atMostMs - 5000; }, 2000))
            << UntilNextPoll();
    }
    // Still the one request of the first poll: a new period moves the schedule but fetches
    // nothing.
    EXPECT_EQ(m_server.Requests().size(), 1u);
}

TEST_F(PollCycle, pollDuringAFetch_changesNothing)
{
    // Without an answer the first fetch stays open, so the second press falls into it.
    m_neverAnswer = true;
    ASSERT_TRUE(m_doc.OnNewDocument());
    m_doc.StartPoll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.Requests().size() == 1; }, 5000));
    ASSERT_TRUE(WaitForHints(2));
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    // Read just as the stopwatch starts. After the wait of 100 ms below, the time left should be
    // smaller by what the stopwatch shows; with 299,900 ms here, about 299,800 ms would remain.
    const long long untilNext = UntilNextPoll();

    m_doc.StartPoll();
    QTest::qWait(100);
    EXPECT_EQ(m_server.Requests().size(), 1u);
    // The next poll stays a period after the first one's start.
    EXPECT_NEAR(double(UntilNextPoll()), double(untilNext - sinceFirst.elapsed()), 50);
    EXPECT_EQ(m_log.hints, std::vector<int>({ HINT_DATA_CHANGED, HINT_POLL_STARTED }));
}

TEST_F(PollCycle, pollPressedSoonAfterAPoll_startsOnceWhenTheGapAfterItsFetchIsOver)
{
    SavedEnvironment environment;
    // A gap of 1.5 seconds is long enough for the three presses, which take about 300 ms together,
    // to fall into it.
    qputenv("ZEPHYRIX_ASKED_POLL_GAP_MS", "1500");
    QElapsedTimer sinceOpen;
    sinceOpen.start();
    std::vector<qint64> startedAfterMs;
    // The start times are measured from one stopwatch, so their difference is the distance between
    // the two polls.
    QObject::connect(&m_doc, &CWindDoc::pollStarted, [&] { startedAfterMs.push_back(sinceOpen.elapsed()); });
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_TRUE(WaitForHints(3));

    // Each press hears when the one poll comes, the gap after the first poll's fetch, to the next second.
    std::vector<DateTime> deferredTo;
    QObject::connect(&m_doc, &CWindDoc::pollDeferred, [&](const DateTime& at) { deferredTo.push_back(at); });
    const DateTime pressed = DateTime::Now();
    for (int press = 0; press < 3; ++press) {
        m_doc.StartPoll();
        QTest::qWait(100);
    }
    EXPECT_EQ(m_server.Requests().size(), 1u);
    ASSERT_EQ(deferredTo.size(), 3u);
    for (const DateTime& at : deferredTo) {
        EXPECT_GT(at, pressed);
        // AddDays takes a fraction of a day, and 3.0 / 86400 is three seconds. That covers the gap
        // of 1.5 seconds, the rounding up to a whole second and a little delay.
        EXPECT_LE(at, pressed.AddDays(3.0 / 86400));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.Requests().size() == 2; }, 5000));
    // Waits on after the second request, since a press that had queued a poll of its own would
    // show up as a third.
    QTest::qWait(300);
    EXPECT_EQ(m_server.Requests().size(), 2u);
    ASSERT_EQ(startedAfterMs.size(), 2u);
    EXPECT_GE(startedAfterMs[1] - startedAfterMs[0], 1450);
}

TEST_F(PollCycle, fetchThatFailsOrBringsNothingNew_sendsOnlyThePollHint)
{
    ASSERT_TRUE(m_doc.OnNewDocument());
    // Set before the first poll, which PollAndWait asks for at once, so the first fetch is
    // refused.
    m_status = 401;
    ASSERT_TRUE(PollAndWait());

    m_status = 200;
    ASSERT_TRUE(PollAndWait());
    ASSERT_TRUE(PollAndWait());
    // After the hint of the opening, the refused poll gives a poll hint, the good one a poll hint
    // and a data hint, and the third, which meets the same page again, just a poll hint.
    EXPECT_EQ(m_log.hints,
        std::vector<int>({ HINT_DATA_CHANGED, HINT_POLL_STARTED, HINT_POLL_STARTED, HINT_DATA_CHANGED,
            HINT_POLL_STARTED }));
}

TEST_F(PollCycle, closingDuringAFetchThatNeverAnswers_returnsAtOnce)
{
    m_neverAnswer = true;
    // Limits of 60 seconds make sure that the closing ends the fetch and not a timeout.
    m_doc.SetFetchLimits({ 60, 60, 1024 });
    ASSERT_TRUE(m_doc.OnNewDocument());
    m_doc.StartPoll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.Requests().size() == 1; }, 5000));
    QElapsedTimer closing;
    closing.start();
    m_doc.OnCloseDocument();
    // The fetch is abandoned at its next turn, well within a second, so the program can exit.
    EXPECT_LT(closing.elapsed(), 1000);
    EXPECT_FALSE(m_doc.IsPolling());
    EXPECT_EQ(UntilNextPoll(), -1);
    // A timer left on the document could start a poll after it was closed.
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(&m_doc).empty());
}

TEST_F(PollCycle, newDocumentAgain_reloadsAndPollsWithinHalfASecondKeepingTheStamp)
{
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_TRUE(WaitForHints(3));
    // Cleared so that the checks below see just the hints that follow the second opening.
    m_log.hints.clear();
    ASSERT_TRUE(m_doc.OnNewDocument());
    EXPECT_EQ(m_log.hints, std::vector<int>({ HINT_DATA_CHANGED }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return UntilNextPoll() != -1 && UntilNextPoll() <= 500; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_ended == 2; }, 5000));
    // Leaves time for a further data hint to arrive, which would mean that the known page had been
    // recorded twice.
    QTest::qWait(300);
    // The same page is not recorded again.
    EXPECT_EQ(m_log.hints, std::vector<int>({ HINT_DATA_CHANGED, HINT_POLL_STARTED }));
}

TEST_F(PollCycle, proxyAskingForCredentials_isAnsweredOnceForTheRun)
{
    LocalHttpServer proxy([](const HttpRequest& request) {
        HttpResponse response;
        // Anything but the right credentials gets status 407 with a Basic challenge, which makes
        // the client ask for a name and password and try again.
        if (request.Header("Proxy-Authorization") != "Basic " + QByteArray("kite:s3cret").toBase64()) {
            response.status = 407;
            response.headers.append(
                std::pair<QByteArray, QByteArray>("Proxy-Authenticate", "Basic realm=\"harbour\""));
            return response;
        }
        response.body = ObservationsPage("14:30:00 local time, Tuesday 22 December 2026");
        return response;
    });
    qputenv("http_proxy", proxy.Url().toUtf8());
    // Names under .invalid are reserved and belong to no host, so the page can come through the
    // proxy and no other way.
    m_settings.ObservationsURL = QStringLiteral("http://observations.invalid/observations.html");
    m_prompt.SetNextCredentials(QStringLiteral("kite"), QStringLiteral("s3cret"));
    ASSERT_TRUE(m_doc.OnNewDocument());

    ASSERT_TRUE(PollAndWait());
    EXPECT_EQ(m_log.hints.size(), 3u);
    ASSERT_TRUE(PollAndWait());
    qunsetenv("http_proxy");

    EXPECT_EQ(m_prompt.CredentialRequests().size(), 1u);
    // The second poll goes through with the credentials of the first, without asking.
    const std::vector<HttpRequest> requests = proxy.Requests();
    // At least three requests: the one refused with 407, its repeat with credentials, and the
    // second poll.
    ASSERT_GE(requests.size(), 3u);
    // A client sends a proxy the complete address in the request line, not just the path, so this
    // shows that the request was meant for a proxy.
    EXPECT_EQ(requests.front().target, "http://observations.invalid/observations.html");
    EXPECT_FALSE(requests.back().Header("Proxy-Authorization").isEmpty());
}

TEST_F(PollCycle, pageIsWrittenOnTheRecordingThread_andItsStationsReachTheCaches)
{
    std::vector<PageOutcome> ended;
    QObject::connect(
        &m_doc, &CWindDoc::pollEnded, [&](const PageOutcome& outcome) { ended.push_back(outcome); });
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_TRUE(WaitForHints(3));

    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].count, 1);
    EXPECT_EQ(ended[0].stamp, DateTime(2026, 12, 22, 14, 30, 0));
    // StationId gives a pointer into what the database object knows, and null for an unknown name,
    // so it is checked before it is read.
    const std::int32_t* station = m_data.StationId(QStringLiteral("Sandy Point"));
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(*m_data.StationName(*station), u"Sandy Point");
    // This thread's connection only read.
    EXPECT_EQ(Scalar(m_data.Connection(), QStringLiteral("SELECT total_changes()")), u"0");

    // A failed fetch ends the poll with its reason.
    m_status = 401;
    m_doc.StartPoll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 2; }, 5000));
    EXPECT_EQ(ended[1].count, 0);
    EXPECT_EQ(ended[1].reason, u"Access denied");
    // Only the poll that got no page names the address it asked.
    EXPECT_EQ(ended[1].unfetchedUrl, m_settings.ObservationsURL);
    EXPECT_TRUE(ended[0].unfetchedUrl.isEmpty());
}

TEST_F(PollCycle, pageThatMeetsAPurge_waitsAndIsRecordedAtTheNextPoll)
{
    // The recording thread's connection, opened for the first page, waits no longer than this.
    constexpr int busyTimeoutMs = 300;
    const ScopedBusyTimeout shortWait(busyTimeoutMs);
    std::vector<PageOutcome> ended;
    QObject::connect(
        &m_doc, &CWindDoc::pollEnded, [&](const PageOutcome& outcome) { ended.push_back(outcome); });
    ASSERT_TRUE(m_doc.OnNewDocument());
    auto purge = std::make_unique<CDaoDatabase>();
    purge->Open(m_settings.Database);
    // Plays the purge: while this transaction is open, the recording connection cannot write.
    auto purging = std::make_unique<CDaoTransaction>(*purge);
    // The page waits up to the busy timeout, and then is not taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 1; }, busyTimeoutMs + 5000));
    EXPECT_FALSE(ended[0].accepted);
    EXPECT_EQ(m_log.hints, std::vector<int>({ HINT_DATA_CHANGED, HINT_POLL_STARTED }));
    // Ends the transaction and frees the lock for the next poll. It has to go before the
    // connection it runs on.
    purging.reset();

    m_doc.StartPoll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 2; }, 5000));
    // The server still shows the page that met the purge, yet it counts once and not twice.
    EXPECT_EQ(ended[1].count, 1);
    EXPECT_EQ(m_doc.PageStamp(), DateTime(2026, 12, 22, 14, 30, 0));
    EXPECT_EQ(m_log.hints.back(), HINT_DATA_CHANGED);
}

TEST_F(PollCycle, documentThatGoesWhileItsPageWaitsForALock_endsAtOnceAndWritesNothing)
{
    // A document of its own instead of m_doc, because the test destroys it while its page is
    // waiting.
    auto doc = std::make_unique<CWindDoc>(m_settings, m_data);
    ASSERT_TRUE(doc->OnNewDocument());
    CDaoDatabase purge;
    purge.Open(m_settings.Database);
    {
        // The transaction outlives the document, so the lock is never free while the page waits.
        // The count of 0 after this block shows that the page was dropped and not written late.
        CDaoTransaction purging(purge);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.Requests().size() == 1; }, 5000));
        // The fetch ends and the page waits for the lock.
        QTest::qWait(500);
        ASSERT_TRUE(doc->IsPolling());
        QElapsedTimer closing;
        closing.start();
        doc.reset();
        EXPECT_LT(closing.elapsed(), 2000);
    }
    EXPECT_EQ(::Rows(purge, QStringLiteral("SELECT count(*) FROM Observations")), QStringList({ "0" }));
}

TEST_F(PollCycle, windowOnADatabaseARecorderHolds_showsItsPagesAsksItToPollAndTakesOverWhenItGoes)
{
    // The claim is chosen before the document opens. The recorder opens first and takes the
    // recording, so the window opened later finds it taken and follows.
    m_doc.UseClaim(CRecordingClaim::Kind::Recorder);
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_TRUE(WaitForHints(3));

    // The window has a database object and caches of its own; what it shares with the recorder is
    // the file and the settings.
    CWindDatabase windowData { m_settings };
    CWindDoc window { m_settings, windowData };
    window.UseClaim(CRecordingClaim::Kind::Window);
    HintLog windowLog;
    window.AddView(&windowLog);
    std::vector<ClaimHolder> changes;
    // An entry is added when the holder changes, not at each poll: Recorder at first, and None
    // once the recorder has closed.
    QObject::connect(
        &window, &CWindDoc::recordingElsewhereChanged, [&](ClaimHolder h) { changes.push_back(h); });
    int asked = 0;
    // Counts the requests without passing them on. Nothing here links the two documents but the
    // file, so the test itself starts the recorder's poll and tells the window about it through
    // SetRemotePolling.
    QObject::connect(&window, &CWindDoc::pollNowRequested, [&] { ++asked; });
    ASSERT_TRUE(window.OnNewDocument());

    // The Poll button asks the recorder, and the window fetches nothing itself.
    window.StartPoll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 5000));
    EXPECT_EQ(changes, std::vector<ClaimHolder>({ ClaimHolder::Recorder }));
    EXPECT_FALSE(window.IsPolling());
    EXPECT_EQ(m_server.Requests().size(), 1u);

    // The recorder's poll flies the window's flag, and its page reaches the window within a second.
    window.SetRemotePolling(true);
    EXPECT_TRUE(window.IsPolling());
    EXPECT_EQ(windowLog.hints.back(), HINT_POLL_STARTED);
    // Emptied so that the next hint can come from nothing but the recorder's new page.
    windowLog.hints.clear();
    m_page = ObservationsPage("15:00:00 local time, Tuesday 22 December 2026", 20);
    m_doc.StartPoll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windowLog.hints.empty(); }, 3000));
    EXPECT_EQ(windowLog.hints, std::vector<int>({ HINT_DATA_CHANGED }));
    window.SetRemotePolling(false);
    EXPECT_FALSE(window.IsPolling());

    // Once the recorder has gone, the window's next poll records.
    m_doc.OnCloseDocument();
    m_page = ObservationsPage("15:30:00 local time, Tuesday 22 December 2026");
    bool pollingWhenTakenOver = false;
    // Read inside the signal, as the flag is down again once the poll has ended.
    QObject::connect(&window, &CWindDoc::pollStarted, [&] { pollingWhenTakenOver = window.IsPolling(); });
    int windowEnded = 0;
    QObject::connect(&window, &CWindDoc::pollEnded, [&] { ++windowEnded; });
    window.StartPoll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowEnded == 1; }, 5000));
    EXPECT_EQ(changes, std::vector<ClaimHolder>({ ClaimHolder::Recorder, ClaimHolder::None }));
    EXPECT_TRUE(pollingWhenTakenOver);
    EXPECT_EQ(window.PageStamp(), DateTime(2026, 12, 22, 15, 30, 0));
    // Still the one request from the beginning: the last press was carried out by the window and
    // not handed on.
    EXPECT_EQ(asked, 1);
}

// A backup renamed into the database's place while a recorder records and a window follows it: the
// recorder moves to the new file, and the window's views follow it without a restart.
TEST_F(PollCycle, fileRenamedIntoPlaceWhileARecorderRecords_isFollowedByTheWindowsViews)
{
    m_doc.UseClaim(CRecordingClaim::Kind::Recorder);
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_TRUE(WaitForHints(3));

    CWindDatabase windowData { m_settings };
    CWindDoc window { m_settings, windowData };
    window.UseClaim(CRecordingClaim::Kind::Window);
    HintLog windowLog;
    window.AddView(&windowLog);
    int asked = 0;
    QObject::connect(&window, &CWindDoc::pollNowRequested, [&] { ++asked; });
    ASSERT_TRUE(window.OnNewDocument());
    // The request this press leads to shows that the window has found the recorder and is
    // following it before the file is replaced.
    window.StartPoll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 5000));
    ASSERT_NE(windowData.StationId(QStringLiteral("Sandy Point")), nullptr);

    const QString backup = m_temp.FilePath(QStringLiteral("backup.db"));
    CreateDatabase(backup);
    {
        CDaoDatabase db;
        db.Open(backup);
        // Cape Spray stands in the backup alone, so finding it through the window's database
        // object proves that the new file is being read.
        db.Execute(QStringLiteral("INSERT INTO Station (Station) VALUES ('Cape Spray'), ('Sandy Point')"));
    }
    // Between pages, with the log copied into the file: SQLite would lay the frames of a log left at the
    // path over any file renamed there.
    m_data.Connection().Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    // On POSIX systems rename() puts the new file in place of the old in one step, so there is no
    // moment in which the path has no file and the database would be reported as gone.
    ASSERT_EQ(
        ::rename(QFile::encodeName(backup).constData(), QFile::encodeName(m_settings.Database).constData()),
        0);
    windowLog.hints.clear();
    // No poll is asked for in between: the window has to notice the new file by itself.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return windowData.StationId(QStringLiteral("Cape Spray")) != nullptr; }, 3000));
    EXPECT_EQ(windowLog.hints.front(), HINT_DATA_CHANGED);

    // The recorder's next pages go into the new file, and the window shows them.
    m_page = ObservationsPage("15:00:00 local time, Tuesday 22 December 2026", 20);
    // Both polls bring the same page, which leaves a single row in the new file.
    for (int poll = 0; poll < 2; ++poll)
        ASSERT_TRUE(PollAndWait());
    EXPECT_EQ(
        Rows(m_data.Connection(), QStringLiteral("SELECT count(*) FROM Observations")), QStringList({ "1" }));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Rows(windowData.Connection(), QStringLiteral("SELECT WindSpeed FROM Observations"))
                == QStringList({ "20.0" });
        },
        3000));
    // TearDown closes m_doc, not this window. windowLog is declared after the window and destroyed
    // before it, so the window is closed while its view still exists.
    window.OnCloseDocument();
}

TEST_F(PollCycle, damagedDatabase_isWrittenToNoMoreAndSaidOnce)
{
    // Done before the opening. The document still opens and loads, and the damage comes out when a
    // page is to be written.
    DamageObservationsIndex(m_settings.Database);
    std::vector<PageOutcome> ended;
    QObject::connect(
        &m_doc, &CWindDoc::pollEnded, [&](const PageOutcome& outcome) { ended.push_back(outcome); });
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 1; }, 5000));
    m_page = ObservationsPage("15:00:00 local time, Tuesday 22 December 2026");
    m_doc.StartPoll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 2; }, 5000));

    for (const PageOutcome& outcome : ended) {
        EXPECT_EQ(outcome.fileProblem, PageOutcome::FileProblem::Damaged);
        EXPECT_FALSE(outcome.accepted);
    }
    ASSERT_EQ(m_prompt.Messages().size(), 1u);
    EXPECT_EQ(m_prompt.Messages()[0].text, DamagedFileMessage(m_settings.Database));
    EXPECT_TRUE(m_prompt.Messages()[0].text.endsWith(
        u"copy it, then: sqlite3 Data.db .recover | sqlite3 Recovered.db"));
    // The single data hint is from the opening; neither page was taken, so the views have nothing
    // to reload.
    EXPECT_EQ(m_log.hints, std::vector<int>({ HINT_DATA_CHANGED, HINT_POLL_STARTED, HINT_POLL_STARTED }));
    // The station of a page that was not written must not turn up in the caches either.
    EXPECT_EQ(m_data.StationId(QStringLiteral("Sandy Point")), nullptr);
}

TEST_F(PollCycle, databaseFileThatGoes_isSaidAndNothingIsWrittenUntilItIsBack)
{
    std::vector<PageOutcome> ended;
    QObject::connect(
        &m_doc, &CWindDoc::pollEnded, [&](const PageOutcome& outcome) { ended.push_back(outcome); });
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 1; }, 5000));
    // On POSIX systems an open connection goes on working with a file that was renamed, so SQLite
    // itself reports no error here. The loss shows in the path, where no file is left.
    ASSERT_TRUE(QFile::rename(m_settings.Database, m_settings.Database + QStringLiteral(".moved")));

    m_page = ObservationsPage("15:00:00 local time, Tuesday 22 December 2026");
    m_doc.StartPoll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 2; }, 5000));
    EXPECT_EQ(ended[1].fileProblem, PageOutcome::FileProblem::Gone);
    EXPECT_EQ(ended[1].reason,
        QStringLiteral("The database file '%1' is gone; nothing is recorded until it is back")
            .arg(m_settings.Database));
    // A missing file is told through the outcome's reason, without a message to the user.
    EXPECT_TRUE(m_prompt.Messages().empty());

    // Another file in its place is opened without a question, by the recorder and by the views.
    ASSERT_TRUE(CreateDatabase(m_settings.Database));
    m_doc.StartPoll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 3; }, 5000));
    EXPECT_EQ(ended[2].count, 1);
    EXPECT_TRUE(m_prompt.Messages().empty());
    // The new file holds the 15:00 page alone, as the 14:30 page was written to the file that was
    // moved away.
    EXPECT_EQ(::Rows(m_data.Connection(), QStringLiteral("SELECT ObsTime FROM Observations")),
        QStringList({ "2026-12-22 15:00:00" }));
    EXPECT_EQ(m_log.hints.back(), HINT_DATA_CHANGED);
}

TEST_F(PollCycle, feedThatTricklesItsPage_isGivenUpWithinTheLimitAndTheNextPollComesOnTime)
{
    // A byte every half second: no speed limit ever catches it.
    m_dripMs = 500;
    // At one byte every half second the 400 added spaces alone take 200 seconds, so the answer
    // cannot finish within the limit.
    m_page = ObservationsPage("14:30:00 local time, Tuesday 22 December 2026") + QByteArray(400, ' ');
    // The two limits of 60 are too long to matter. The last value, one second for the whole fetch,
    // is the one that ends it and is named in the reason below.
    m_doc.SetFetchLimits({ 60, 60, 1024 * 1024, 1 });
    std::vector<PageOutcome> ended;
    QObject::connect(
        &m_doc, &CWindDoc::pollEnded, [&](const PageOutcome& outcome) { ended.push_back(outcome); });
    ASSERT_TRUE(m_doc.OnNewDocument());
    QElapsedTimer sinceStart;
    QObject::connect(&m_doc, &CWindDoc::pollStarted, [&] { sinceStart.start(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 1; }, 5000));
    // One second for the limit and some room for a busy machine. The time left until the next poll
    // is counted from the same start, so after a fetch of 1,000 ms about 299,000 of the 300,000 ms
    // remain.
    EXPECT_LT(sinceStart.elapsed(), 1800);
    EXPECT_EQ(ended[0].unfetchedUrl, m_settings.ObservationsURL);
    EXPECT_EQ(ended[0].reason, u"the server took longer than 1 s");
    // The next poll stays a period after this one's start, and a press of Poll is heard at once.
    EXPECT_NEAR(double(UntilNextPoll()), 300000.0 - double(sinceStart.elapsed()), 100);
    EXPECT_FALSE(m_doc.IsPolling());
    m_dripMs = 0;
    ASSERT_TRUE(PollAndWait());
    EXPECT_EQ(ended.back().count, 1);
}

TEST_F(PollCycle, autumnPagesOfTheRepeatedHour_areBothRecordedAtTheirInstants)
{
    // In London the clocks go back from 02:00 to 01:00 on this night, so the hour from 01:00 comes
    // twice. The page of 01:55 belongs to the first pass, 00:55 UTC, and the page of 01:05 to the
    // second, 01:05 UTC, ten minutes later although its clock time is earlier.
    const ComputerZone zone("Europe/London");
    std::vector<PageOutcome> ended;
    QObject::connect(
        &m_doc, &CWindDoc::pollEnded, [&](const PageOutcome& outcome) { ended.push_back(outcome); });
    m_page = ObservationsPage("01:55:00 local time, Sunday 25 October 2026", 10);
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 1; }, 5000));
    // Drops the outcome of the 01:55 page, so that the two entries checked below belong to the two
    // polls of the 01:05 page.
    ended.clear();
    m_page = ObservationsPage("01:05:00 local time, Sunday 25 October 2026", 20);
    ASSERT_TRUE(PollAndWait());
    // The same page once more: a page read as belonging to the repeated hour must still be known
    // as already recorded.
    ASSERT_TRUE(PollAndWait());
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].count, 1) << ended[0].reason.toStdString();
    EXPECT_EQ(ended[1].count, 0);
    EXPECT_EQ(ended[1].reason, u"the page of 01:05 25 October 2026 is not newer than the last one recorded");
    // 00:55 and 01:05 UTC.
    EXPECT_EQ(
        ::Rows(m_data.Connection(),
            QStringLiteral("SELECT ObsTime, ObsTimeUtc, WindSpeed FROM Observations ORDER BY ObsTimeUtc")),
        QStringList({ "2026-10-25 01:55:00|1792889700|10.0", "2026-10-25 01:05:00|1792890300|20.0" }));
    // The latest reading goes by the instant. By local time the 01:55 row would have looked newer
    // and kept its place.
    EXPECT_EQ(::Rows(m_data.Connection(), QStringLiteral("SELECT ObsTimeUtc, WindSpeed FROM LatestReadings")),
        QStringList({ "1792890300|20.0" }));
}

TEST_F(PollCycle, pageZoneOtherThanTheComputers_givesTheInstantsAndTheComputersLocalTimes)
{
    // Computer and page use different zones here, so a mix-up of the two shows as a shift of one
    // hour in summer time.
    const ComputerZone zone("UTC");
    m_settings.PageZone = QStringLiteral("Europe/London");
    std::vector<PageOutcome> ended;
    QObject::connect(
        &m_doc, &CWindDoc::pollEnded, [&](const PageOutcome& outcome) { ended.push_back(outcome); });
    m_page = ObservationsPage("12:00:00 local time, Saturday 24 October 2026", 5);
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 1; }, 5000));
    for (const char* stamp :
        { "01:55:00 local time, Sunday 25 October 2026", "01:05:00 local time, Sunday 25 October 2026" }) {
        m_page = ObservationsPage(stamp, 10);
        ASSERT_TRUE(PollAndWait());
    }
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_EQ(ended[2].count, 1) << ended[2].reason.toStdString();
    EXPECT_EQ(m_doc.PageStamp(), DateTime(2026, 10, 25, 1, 5, 0));
    // Both columns are in the computer's terms. The page's 12:00 in summer time becomes 11:00 UTC,
    // its 01:55 becomes 00:55, and its 01:05, read as the second pass of the repeated hour, stays
    // 01:05.
    EXPECT_EQ(::Rows(m_data.Connection(),
                  QStringLiteral("SELECT ObsTime, ObsTimeUtc FROM Observations ORDER BY ObsTimeUtc")),
        QStringList({ "2026-10-24 11:00:00|1792839600", "2026-10-25 00:55:00|1792889700",
            "2026-10-25 01:05:00|1792890300" }));
}

// Earlier versions kept each page's stamp as the page gave it: the upgrade reads them in the page's zone.
TEST_F(PollCycle, fileOfEarlierVersions_isUpgradedWithItsTimesReadInThePagesZone)
{
    const ComputerZone zone("UTC");
    m_settings.PageZone = QStringLiteral("Europe/London");
    // Replaces the database made in SetUp, before the document opens, with a file in the earlier
    // layout.
    m_settings.Database = m_temp.FilePath(QStringLiteral("Old.db"));
    ASSERT_TRUE(CreateTextLayoutDatabase(m_settings.Database));
    {
        CDaoDatabase db;
        db.Open(m_settings.Database);
        db.Execute(QStringLiteral("INSERT INTO Station (StationID, Station) VALUES (1, 'Sandy Point')"));
        // One row from summer and two from the night the clocks go back. The 01:05 row stands
        // after the 01:55 row and is expected at the later instant, 1792890300 against 1792889700,
        // which is 600 seconds on.
        db.Execute(
            QStringLiteral("INSERT INTO Observations VALUES (1, '2026-07-01 12:00:00', 14, 2, 12), "
                           "(1, '2026-10-25 01:55:00', 14, 2, 12), (1, '2026-10-25 01:05:00', 14, 2, 12)"));
    }
    ASSERT_TRUE(m_doc.OnNewDocument());
    // The upgrade may still be running when OnNewDocument returns, so the test waits until the
    // file reports the new layout.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ReadObservationLayout(m_data.Connection()) == ObservationLayout::Clustered; }, 5000));
    // Three upgraded rows and the page of the first poll. The old rows keep their clock times and
    // gain an instant: 12:00 on 1 July was summer time in London, so it becomes 11:00 UTC,
    // 1782903600.
    EXPECT_EQ(::Rows(m_data.Connection(),
                  QStringLiteral("SELECT ObsTime, ObsTimeUtc FROM Observations ORDER BY ObsTimeUtc")),
        QStringList({ "2026-07-01 12:00:00|1782903600", "2026-10-25 01:55:00|1792889700",
            "2026-10-25 01:05:00|1792890300", "2026-12-22 14:30:00|1797949800" }));
}

TEST(FetchTimeLimit, isATenthOfThePeriodUnderIt)
{
    // The limit is nine tenths of the period in whole seconds: 300 gives 270, and 45 gives 41
    // where the exact value is 40.5. A period of 0 gets the same 27 seconds as one of 30, so the
    // limit never comes out as nothing.
    const std::pair<int, long> cases[] = { { 0, 27 }, { 30, 27 }, { 45, 41 }, { 300, 270 }, { 1000, 900 } };
    for (const auto& [pollSeconds, limit] : cases)
        EXPECT_EQ(CRecordingWorker::FetchSecondsFor(pollSeconds), limit) << pollSeconds;
}

TEST_F(PollCycle, pagesThatMeetAnotherWritersLock_areKeptAndWrittenInOrderOnceItIsFree)
{
    constexpr int busyTimeoutMs = 200;
    // Set before the document opens, because the recording connection takes its timeout when it is
    // opened.
    const ScopedBusyTimeout shortWait(busyTimeoutMs);
    std::vector<PageOutcome> ended;
    QObject::connect(
        &m_doc, &CWindDoc::pollEnded, [&](const PageOutcome& outcome) { ended.push_back(outcome); });
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 1; }, 5000));
    auto other = std::make_unique<CDaoDatabase>();
    other->Open(m_settings.Database);
    // The 14:30 page is already recorded at this point, and from here on this transaction keeps
    // the recording connection from writing.
    auto holding = std::make_unique<CDaoTransaction>(*other);

    const char* const stamps[] = { "14:35:00 local time, Tuesday 22 December 2026",
        "14:40:00 local time, Tuesday 22 December 2026", "14:40:00 local time, Tuesday 22 December 2026" };
    for (size_t i = 0; i < std::size(stamps); ++i) {
        // The speeds are 20, 21 and 22, so the two 14:40 pages can be told apart. The 21.0
        // expected in the table below shows that the copy kept first is the one written.
        m_page = ObservationsPage(stamps[i], 20 + double(i));
        ASSERT_TRUE(PollAndWait());
        const PageOutcome& locked = ended.back();
        EXPECT_FALSE(locked.accepted);
        EXPECT_EQ(locked.notice, PageOutcome::Notice::NotWritten);
        // The feed showing the same page again keeps it once.
        EXPECT_EQ(locked.reason,
            i == 0
                ? u"the page of 14:35 22 December 2026 could not be written (database is locked); it is "
                  u"kept and written once the database is free"
                : u"the database is locked by another program; 2 pages are kept and written once it is free");
    }
    holding.reset();

    m_page = ObservationsPage("14:45:00 local time, Tuesday 22 December 2026", 30);
    ASSERT_TRUE(PollAndWait());
    // The kept pages of 14:35 and 14:40 and the new one of 14:45, with one station each, make 3.
    EXPECT_EQ(ended.back().count, 3);
    EXPECT_TRUE(ended.back().reason.isEmpty()) << qPrintable(ended.back().reason);
    EXPECT_EQ(m_doc.PageStamp(), DateTime(2026, 12, 22, 14, 45, 0));
    EXPECT_EQ(
        ::Rows(*other, QStringLiteral("SELECT ObsTime, WindSpeed FROM Observations ORDER BY ObsTimeUtc")),
        QStringList({ "2026-12-22 14:30:00|12.0", "2026-12-22 14:35:00|20.0", "2026-12-22 14:40:00|21.0",
            "2026-12-22 14:45:00|30.0" }));
    // The kept pages are written oldest first, so the latest reading ends up as the one of 14:45.
    EXPECT_EQ(::Rows(*other, QStringLiteral("SELECT ObsTime, WindSpeed FROM LatestReadings")),
        QStringList({ "2026-12-22 14:45:00|30.0" }));
}

TEST_F(PollCycle, keptPages_areBoundedAndTheOldestIsGivenUpAndSaid)
{
    // Each of the 25 polls under the lock waits this long before it gives up, so a short timeout
    // keeps the test quick.
    const ScopedBusyTimeout shortWait(20);
    std::vector<PageOutcome> ended;
    QObject::connect(
        &m_doc, &CWindDoc::pollEnded, [&](const PageOutcome& outcome) { ended.push_back(outcome); });
    CDaoDatabase other;
    other.Open(m_settings.Database);
    // The lock is taken before the document opens, so even the first page, 14:30, has to be kept.
    auto holding = std::make_unique<CDaoTransaction>(other);
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 1; }, 5000));
    // Minutes 01 to 24 add 24 pages to the one of 14:30, which makes 25. That is one more than the
    // bound, so the last poll pushes out the oldest.
    for (int minute = 1; minute <= CRecordingWorker::MaxKeptPages; ++minute) {
        m_page = ObservationsPage(qPrintable(QStringLiteral("15:%1:00 local time, Tuesday 22 December 2026")
                                                 .arg(minute, 2, 10, QLatin1Char('0'))));
        ASSERT_TRUE(PollAndWait());
    }
    EXPECT_EQ(ended.back().reason,
        u"the database is locked by another program; 24 pages are kept and written once it is free; the page "
        u"of 14:30 22 December 2026, kept longest, is given up: no more than 24 pages are kept while the "
        u"database is locked");
    holding.reset();
    // The server still shows the 15:24 page, which is among the kept ones, so this poll writes 24
    // pages and not 25.
    ASSERT_TRUE(PollAndWait());
    EXPECT_EQ(ended.back().count, CRecordingWorker::MaxKeptPages);
    EXPECT_EQ(::Rows(other, QStringLiteral("SELECT min(ObsTime), count(*) FROM Observations")),
        QStringList({ "2026-12-22 15:01:00|24" }));
}

TEST_F(PollCycle, stampOfTheLastPageOutlivesARestart_soAnOlderPageMovesNothingBack)
{
    m_page = ObservationsPage("12:00:00 local time, Sunday 3 January 2027", 10);
    ASSERT_TRUE(m_doc.OnNewDocument());
    // Before the first page the stamp is not valid, so this is checked before its year is read.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_doc.PageStamp().IsValid() && m_doc.PageStamp().Year() == 2027; }, 5000));
    // Closed before the page changes, so that the old page reaches the second document alone.
    m_doc.OnCloseDocument();

    // Another run of the program, on the same file, meets a page of long ago.
    m_page = ObservationsPage("09:00:00 local time, Friday 1 January 1999", 40);
    // With a new database object and a new document nothing is carried over in memory, so the
    // stamp of 2027 can come from nowhere but the file.
    CWindDatabase data { m_settings };
    CWindDoc restarted { m_settings, data };
    std::vector<PageOutcome> ended;
    QObject::connect(
        &restarted, &CWindDoc::pollEnded, [&](const PageOutcome& outcome) { ended.push_back(outcome); });
    ASSERT_TRUE(restarted.OnNewDocument());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 1; }, 5000));
    EXPECT_FALSE(ended[0].accepted);
    EXPECT_EQ(ended[0].notice, PageOutcome::Notice::NoNewPage);
    EXPECT_EQ(restarted.PageStamp(), DateTime(2027, 1, 3, 12, 0, 0));
    EXPECT_EQ(::Rows(data.Connection(), QStringLiteral("SELECT ObsTime, WindSpeed FROM LatestReadings")),
        QStringList({ "2027-01-03 12:00:00|10.0" }));
    // The page of 1999 left no row behind, not even as an old observation.
    EXPECT_EQ(
        ::Rows(data.Connection(), QStringLiteral("SELECT count(*) FROM Observations")), QStringList({ "1" }));
    // The handler above fills ended, which is destroyed before the restarted document, so the
    // polling has to stop here.
    restarted.OnCloseDocument();
}
