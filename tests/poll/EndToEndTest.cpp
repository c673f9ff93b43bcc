/*
 * Takes one sample page from a local HTTP server through polling, parsing and the database to a
 * graph point. The test starts CWindDoc as on a first run, waits for its hints, then compares the
 * database rows and the loaded point with the page that was served. Polling and graph loading
 * finish in the event loop, so each is waited for before its result is read.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "DbRows.h"
#include "HintLog.h"
#include "LocalHttpServer.h"
#include "SampleFeed.h"
#include "TempDatabase.h"
#include "TestPrompt.h"
#include "settings/AppSettings.h"
#include "core/Hints.h"
#include "db/WindDatabase.h"
#include "poll/PageParser.h"
#include "poll/Recorder.h"
#include "poll/WindDoc.h"

TEST(EndToEnd, sampleFeedIsPolledRecordedAndGraphed)
{
    // libcurl takes its proxies from these variables; one set on the machine could draw off the
    // requests to the local server.
    for (const char* name :
        { "http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY" })
        qunsetenv(name);
    int argc = 1;
    char arg0[] = "tests";
    char* argv[] = { arg0, nullptr };
    QCoreApplication app(argc, argv);
    TempDatabase temp;
    TestPrompt prompt;

    const SampleFeed feed({ 20, 60, 7, QString(), std::nullopt });
    QByteArray served;
    LocalHttpServer server([&](const HttpRequest& request) {
        HttpResponse response = feed.Respond(request);
        // Keeps the body that was really sent, because a page made later has other readings.
        served = response.body;
        return response;
    });
    // The station names stay from step to step; the readings are those of the page served.
    const PageTable names = ReadFirstTable(QString::fromUtf8(feed.Page(QDateTime::currentDateTime())));
    ASSERT_EQ(names.size(), 22u);
    const QString station = names[5][0].toString();

    AppSettings settings;
    settings.Database = QStringLiteral("Data.db");
    settings.ObservationsURL = server.Url(QStringLiteral("/observations.html"));
    settings.PollTime = 300;
    GraphSeries speed;
    speed.SetStation(station);
    speed.SetReading(QStringLiteral("Wind Speed"));
    settings.m_series.push_back(speed);

    // A first start: the database is offered, created, and the first poll comes by itself.
    prompt.SetNextAnswer(PromptAnswer::Ok);
    CWindDatabase data(settings);
    CWindDoc doc(settings, data);
    HintLog log;
    doc.AddView(&log);
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.hints.size() >= 3; }, 10000));
    EXPECT_EQ(log.hints, std::vector<int>({ HINT_DATA_CHANGED, HINT_POLL_STARTED, HINT_DATA_CHANGED }));

    QStringList stations;
    // The first two rows are headings: 22 rows leave 20 stations, the count expected in the
    // tables.
    for (size_t r = 2; r < names.size(); ++r)
        stations << names[r][0].toString();
    stations.sort();
    EXPECT_EQ(
        Rows(data.Connection(), QStringLiteral("SELECT Station FROM Station ORDER BY Station")), stations);
    EXPECT_EQ(
        Rows(data.Connection(), QStringLiteral("SELECT count(*) FROM Observations")), QStringList({ "20" }));
    EXPECT_EQ(Rows(data.Connection(), QStringLiteral("SELECT count(*) FROM LatestReadings")),
        QStringList({ "20" }));

    // The graph loads one day, so it is set to that of the recorded page; a single poll gives a
    // single point.
    doc.m_graphDay = doc.PageStamp();
    doc.ReloadGraphData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !doc.IsLoadingGraph(); }, 5000));
    const GraphSeries& loaded = settings.m_series.front();
    ASSERT_EQ(loaded.m_points.size(), 1u);
    EXPECT_EQ(loaded.m_points[0].time, doc.PageStamp());
    const PageTable recorded = ReadFirstTable(QString::fromUtf8(served));
    // Row 5 is the station chosen above and column 8 its wind speed.
    EXPECT_EQ(loaded.m_points[0].value, *ReadCellNumber(recorded[5][8]));
    doc.OnCloseDocument();
}
