/*
 * Takes wind pages from a local HTTP server through a recording document and checks which alarms
 * reach the desktop. The server answers with the text in m_page, the document polls it into a
 * temporary database, and its notifier sends over a private bus to a service whose received texts
 * are compared. A test sets its rules, opens the document and then polls page after page, since
 * whether a reading raises an alarm depends on the readings before it. The trace is read as well,
 * because it keeps a line for each station even where one notification covers several.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>
#include <QTest>

#include "Args.h"
#include "LocalHttpServer.h"
#include "NotificationService.h"
#include "FeedFiles.h"
#include "PrivateBus.h"
#include "SavedEnvironment.h"
#include "ScopedClock.h"
#include "TempDatabase.h"
#include "TraceCapture.h"
#include "db/WindDatabase.h"
#include "notify/AlarmNotifier.h"
#include "poll/WindDoc.h"
#include "settings/AppSettings.h"

namespace {
// Bars separate the fields. The first is the station, empty here for any station, and the second
// the lowest speed, so this rule is described as "Any station: 15.0kts or more, any direction" in
// the texts expected below.
const QString kRule = QStringLiteral("|15||||1");
const QString kStation = QStringLiteral("Sandy Point");

// A page of Sandy Point and, after it, stations "Station 2", "Station 3", ... up to that many, all blowing
// at one speed.
QByteArray ObservationsPage(const char* stamp, double speed, int stations)
{
    // Rows and cells are left unclosed, and a row with the single cell x stands before the header
    // row. The columns headed with a dot keep the named ones at their places.
    QString page = QStringLiteral("<p>Last updated: %1\n<table><tr><th>x<tr><th>Station<th>.<th>.<th>Temp"
                                  "<th>.<th>.<th>Dir<th>.<th>kts")
                       .arg(QString::fromUtf8(stamp));
    for (int s = 1; s <= stations; ++s) {
        page += QStringLiteral("<tr><td>%1<td>.<td>.<td>14<td>.<td>.<td>SSW<td>.<td>%2")
                    .arg(s == 1 ? kStation : QStringLiteral("Station %1").arg(s))
                    .arg(speed);
    }
    return (page + QStringLiteral("</table>")).toUtf8();
}
} // namespace

// The document records pages from a server on 127.0.0.1 and shows its alarms on a private bus.
class WindDocAlarmTest : public testing::Test {
protected:
    // m_doc was built over m_settings while these were still unfilled, so they must be complete
    // before a test calls OnNewDocument. A test that needs other rules replaces them before that
    // call too.
    void SetUp() override
    {
        ASSERT_FALSE(m_bus.Address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(m_service.Start());
        // A proxy named in the environment could otherwise take the requests meant for the server
        // on this machine.
        for (const char* name :
            { "http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY" })
            qunsetenv(name);
        m_settings.Database = m_temp.Create();
        m_settings.PollTime = 300;
        m_settings.ObservationsURL = m_server.Url(QStringLiteral("/observations.html"));
        m_settings.SpeedUnitName = QStringLiteral("kts");
        m_settings.AlarmRules = { kRule };
        m_doc.SetAlarmNotifier(std::make_unique<CAlarmNotifier>(DocumentBus()));
        QObject::connect(
            &m_doc, &CWindDoc::pollEnded, [this](const PageOutcome& o) { m_ended.push_back(o); });
    }

    // m_ended is declared after m_doc and so is destroyed before it. Closing here ends the polling
    // while the vector filled by the signal handler still exists.
    void TearDown() override { m_doc.OnCloseDocument(); }

    QDBusConnection DocumentBus() { return m_bus.Connect(QStringLiteral("document")); }

    // Polls once and waits until the page is recorded.
    bool PollPage(const char* stamp, double speed, int stations = 1)
    {
        // The server's handler reads m_page when a request comes in, so the page has to be in
        // place before the poll starts.
        m_page = ObservationsPage(stamp, speed, stations);
        // Remembering the size keeps an earlier poll's outcome from ending the wait. The result is
        // false after 10 seconds without an outcome, and also when the number recorded differs
        // from the stations on the page.
        const size_t before = m_ended.size();
        m_doc.StartPoll();
        return QTest::qWaitFor([&] { return m_ended.size() > before; }, 10000)
            && m_ended.back().count == stations;
    }
    // The notifications shown so far, as "summary\nbody".
    QStringList Shown()
    {
        // The texts add up over a test: a later call returns the earlier notifications too, unless
        // m_service.calls was cleared in between.
        EXPECT_TRUE(m_service.ReceiveAllFrom(DocumentBus()));
        return m_service.Texts();
    }
    QStringList AlarmLines() const
    {
        QStringList lines;
        for (const QString& text : m_trace.Texts()) {
            if (text.startsWith(u"Alarm: "))
                lines << text;
        }
        return lines;
    }

    // The order of these members matters, as they are built from top to bottom: the bus before the
    // service that connects to it, the page and the silent flag before the server whose handler
    // reads them, and the settings and the database before the document.
    SavedEnvironment m_environment;
    PrivateBus m_bus;
    Args m_args { {} };
    QCoreApplication m_app { m_args.argc(), m_args.argv() };
    TraceCapture m_trace;
    NotificationService m_service { m_bus.Connect(QStringLiteral("service")) };
    TempDatabase m_temp;
    QByteArray m_page;
    // While this is set, requests get no answer and a poll ends through the fetch limits.
    std::atomic<bool> m_silent { false };
    LocalHttpServer m_server { [this](const HttpRequest&) {
        HttpResponse response;
        response.body = m_page;
        response.neverAnswer = m_silent;
        return response;
    } };
    AppSettings m_settings;
    CWindDatabase m_data { m_settings };
    CWindDoc m_doc { m_settings, m_data };
    std::vector<PageOutcome> m_ended;
};

TEST_F(WindDocAlarmTest, stationThatBlowsIntoARule_raisesOneNotificationAndIsMarkedWhileItStaysIn)
{
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_TRUE(PollPage("14:30:00 local time, Tuesday 22 December 2026", 18));
    const QStringList shown { QStringLiteral(
        "Wind alarm: Sandy Point\n18.0kts SSW at 14:30\nAny station: 15.0kts or more, any direction") };
    const QStringList traced { QStringLiteral("Alarm: Sandy Point 18.0kts SSW\n") };
    EXPECT_EQ(Shown(), shown);
    EXPECT_EQ(AlarmLines(), traced);
    ASSERT_TRUE(m_doc.Marks().contains(kStation));
    // The mark holds the rule in the same text form as the settings, so it compares directly with
    // kRule.
    EXPECT_EQ(m_doc.Marks().at(kStation).alarms, std::vector<QString>({ kRule }));

    // Still within the rule: nothing new to tell, and the mark stays.
    ASSERT_TRUE(PollPage("14:40:00 local time, Tuesday 22 December 2026", 16));
    EXPECT_EQ(Shown(), shown);
    EXPECT_EQ(AlarmLines(), traced);
    ASSERT_TRUE(m_doc.Marks().contains(kStation));
    EXPECT_EQ(m_doc.Marks().at(kStation).alarms, std::vector<QString>({ kRule }));
}

TEST_F(WindDocAlarmTest, overlappingRules_giveOneNotificationPerStationNamingThem_andManyStationsOneInAll)
{
    // At 18 kts Sandy Point and Station 2 meet the first two rules, 15 and 16. Station 3 also
    // meets the third, which names it and asks for 10, hence 2, 2 and 3 rules in the trace lines.
    m_settings.AlarmRules = { kRule, QStringLiteral("|16||||1"), QStringLiteral("Station 3|10||||1") };
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_TRUE(PollPage("14:30:00 local time, Tuesday 22 December 2026", 18, 3));
    const QString anyStation = QStringLiteral("18.0kts SSW at 14:30\nAny station: 15.0kts or more, any "
                                              "direction\nAny station: 16.0kts or more, any direction");
    EXPECT_EQ(Shown(),
        QStringList({ QStringLiteral("Wind alarm: Sandy Point\n") + anyStation,
            QStringLiteral("Wind alarm: Station 2\n") + anyStation,
            QStringLiteral("Wind alarm: Station 3\n") + anyStation
                + QStringLiteral("\nStation 3: 10.0kts or more, any direction") }));
    EXPECT_EQ(AlarmLines(),
        QStringList({ QStringLiteral("Alarm: Sandy Point 18.0kts SSW (2 rules)\n"),
            QStringLiteral("Alarm: Station 2 18.0kts SSW (2 rules)\n"),
            QStringLiteral("Alarm: Station 3 18.0kts SSW (3 rules)\n") }));

    // All calm, then more than a handful of stations blow into the rules at once, past the repeat limit.
    ASSERT_TRUE(PollPage("14:40:00 local time, Tuesday 22 December 2026", 2, 3));
    // Emptied so that the next check sees just what the 15:20 page raises. The trace is not
    // emptied, which is why its lines are counted over both rounds.
    m_service.calls.clear();
    // Three stations got a notification each, but eight share one: five are named and the
    // remaining 8 - 5 = 3 are given as a number.
    ASSERT_TRUE(PollPage("15:20:00 local time, Tuesday 22 December 2026", 18, 8));
    EXPECT_EQ(Shown(),
        QStringList(
            { QStringLiteral("Wind alarms at 8 stations\nSandy Point 18.0kts SSW, Station 2 18.0kts "
                             "SSW, Station 3 18.0kts SSW, Station 4 18.0kts SSW, Station 5 18.0kts SSW "
                             "and 3 more at 15:20") }));
    // The trace keeps each station's line.
    EXPECT_EQ(AlarmLines().size(), 3 + 8);
}

TEST_F(WindDocAlarmTest, spotRuleHeldForTwentyMinutes_raisesOneNotificationNamingTheGust_fromAFeedOfGusts)
{
    // A source's minute lasts 3 ms here.
    qputenv("ZEPHYRIX_SOURCE_MS_PER_SECOND", "3");
    // The feed's handler reads metar while the test rewrites it, so both sides take this lock.
    std::mutex mutex;
    QByteArray metar = FeedFiles::Metar;
    LocalHttpServer feed([&](const HttpRequest&) {
        std::lock_guard lock(mutex);
        HttpResponse response;
        response.body = metar;
        return response;
    });
    const QString rule = QStringLiteral("KJFK|10||||1|20|||20|||");
    m_settings.AlarmRules = { rule };
    SourceSettings source;
    source.name = QStringLiteral("Airports");
    source.address = feed.Url(QStringLiteral("/metars.csv"));
    source.pollSeconds = 60;
    m_settings.Sources = { source };
    int recorded = 0;
    // Readings are summed rather than polls counted, so a poll that records nothing does not end
    // the waits below.
    QObject::connect(
        &m_doc, &CWindDoc::sourcePolled, [&](const SourceOutcome& o) { recorded += o.page.count; });
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded >= 3; }, 10000));
    // 14:50 starts the run; it holds at 15:10 and goes on at 15:20 without another word.
    for (const char* at : { "15:10", "15:20" }) {
        // Taken before the feed changes. The source polls by its own schedule, and a poll that
        // came right after the change would otherwise be missed.
        const int before = recorded;
        {
            std::lock_guard lock(mutex);
            // Swaps the KJFK record, from its report text up to the VFR field, for a wind from 310
            // degrees at 16 kts gusting to 24. The new text begins with "KJFK 22" again, so the
            // second round finds it in the same way.
            metar.replace(metar.indexOf("KJFK 22"), metar.indexOf(",VFR") - metar.indexOf("KJFK 22"),
                QByteArray("KJFK 221510Z 31016G24KT,KJFK,2026-12-22T") + at
                    + ":00Z,40.6392,-73.7639,8.3,-6.1,310,16,24");
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorded > before; }, 10000));
    }
    qunsetenv("ZEPHYRIX_SOURCE_MS_PER_SECOND");
    // The feed gives UTC and the notification local time. Converting 15:10 here keeps the expected
    // text right in whatever zone the test runs.
    const QString local
        = LocalOfInstant(QDateTime(QDate(2026, 12, 22), QTime(15, 10), QTimeZone::utc()).toSecsSinceEpoch())
              .FormatC(QStringLiteral("%H:%M"));
    EXPECT_EQ(Shown(),
        QStringList({ QStringLiteral("Wind alarm: KJFK\n16.0 G24.0kts NW at %1\n").arg(local)
            + AlarmRuleDescription(*ParseAlarmRule(rule), SpeedUnit::Knots) }));
    EXPECT_EQ(AlarmLines(), QStringList({ QStringLiteral("Alarm: KJFK 16.0 G24.0kts NW\n") }));
}

TEST_F(WindDocAlarmTest, quietStationRule_saysQuietWhenTheServerStopsAnswering_andBackWhenItAnswersAgain)
{
    const QString rule = QStringLiteral("Sandy Point|0||||1|||||||45");
    m_settings.AlarmRules = { rule };
    // Small limits let the poll of the silent server fail well within the 10-second wait.
    m_doc.SetFetchLimits({ 1, 1, 1024 * 1024 });
    ScopedClock clock(DateTime(2026, 12, 22, 14, 31));
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_TRUE(PollPage("14:30:00 local time, Tuesday 22 December 2026", 5));
    EXPECT_TRUE(Shown().isEmpty());

    // Silent: the poll fetches nothing, and the station has sent nothing for 46 minutes.
    m_silent = true;
    // From 14:31, where the clock stood when the page was recorded, it is 45 minutes to 15:16, and
    // from the page's stamp of 14:30 it is 46. The rule's last field, 45, is reached either way.
    clock.Set(DateTime(2026, 12, 22, 15, 16));
    // PollPage would return false here, as it expects the page's stations to be recorded, so the
    // test waits for the outcome alone.
    const size_t before = m_ended.size();
    m_doc.StartPoll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_ended.size() > before; }, 10000));
    const QStringList quiet { QStringLiteral(
        "Station quiet: Sandy Point\nNo new observation since 14:30 (45 min)") };
    EXPECT_EQ(Shown(), quiet);

    m_silent = false;
    clock.Set(DateTime(2026, 12, 22, 15, 21));
    ASSERT_TRUE(PollPage("15:20:00 local time, Tuesday 22 December 2026", 5));
    const QStringList both { quiet[0],
        QStringLiteral("Station back: Sandy Point\nNew observation at 15:20") };
    EXPECT_EQ(Shown(), both);
    clock.Set(DateTime(2026, 12, 22, 15, 31));
    ASSERT_TRUE(PollPage("15:30:00 local time, Tuesday 22 December 2026", 5));
    // The station is already back, so the 15:30 page adds nothing to the two notifications.
    EXPECT_EQ(Shown(), both);
    QStringList lines;
    for (const QString& text : m_trace.Texts()) {
        if (text.startsWith(u"Station "))
            lines << text;
    }
    EXPECT_EQ(lines,
        QStringList({ QStringLiteral("Station quiet: Sandy Point, no new observation since 14:30 (45 min)\n"),
            QStringLiteral("Station back: Sandy Point, new observation at 15:20\n") }));
}
