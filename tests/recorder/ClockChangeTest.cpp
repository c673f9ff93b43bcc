#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <variant>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDate>
#include <QTest>

#include "Args.h"
#include "ComputerZone.h"
#include "DbRows.h"
#include "PageServer.h"
#include "PrivateBus.h"
#include "Program.h"
#include "SavedEnvironment.h"
#include "TempDatabase.h"
#include "TempSettings.h"
#include "core/Instant.h"
#include "db/DaoDatabase.h"
#include "db/GraphData.h"
#include "db/HistoryPages.h"
#include "db/Schema.h"
#include "db/WindDatabase.h"
#include "graph/GraphDraw.h"
#include "poll/RecorderInterface.h"
#include "settings/AppSettings.h"

namespace {
const QString kZephyrix = QStringLiteral(ZEPHYRIX_EXECUTABLE);
constexpr int kStations = 3;

// Every text as wide as its characters at 7 pixels each, 13 high: the axis' layout needs no font.
class CharacterMeasure : public TextMeasure {
public:
    QSize Size(const QString& text) const override { return QSize(7 * int(text.size()), 13); }
};

// One page of the feed: its stamp as the page writes it in London's local time, the recorder's line for
// it, and the instant it stands for, with its local and UTC forms as the export writes them.
struct AutumnPage {
    const char* stamp;
    const char* said;
    Instant at;
    const char* local;
    const char* utc;
};

// Through the night the clocks go back in London: 01:55 summer time, then 01:05 and 01:55 of the hour that
// comes again in winter time; then the day's last page and the next day's first.
const AutumnPage kPages[] = {
    { "00:55:00 local time, Sunday 25 October 2026", "00:55 25 October 2026", 1792886100,
        "2026-10-25T00:55:00", "2026-10-24T23:55:00Z" },
    { "01:55:00 local time, Sunday 25 October 2026", "01:55 25 October 2026", 1792889700,
        "2026-10-25T01:55:00", "2026-10-25T00:55:00Z" },
    { "01:05:00 local time, Sunday 25 October 2026", "01:05 25 October 2026", 1792890300,
        "2026-10-25T01:05:00", "2026-10-25T01:05:00Z" },
    { "01:55:00 local time, Sunday 25 October 2026", "01:55 25 October 2026", 1792893300,
        "2026-10-25T01:55:00", "2026-10-25T01:55:00Z" },
    { "02:05:00 local time, Sunday 25 October 2026", "02:05 25 October 2026", 1792893900,
        "2026-10-25T02:05:00", "2026-10-25T02:05:00Z" },
    { "23:55:00 local time, Sunday 25 October 2026", "23:55 25 October 2026", 1792972500,
        "2026-10-25T23:55:00", "2026-10-25T23:55:00Z" },
    { "00:05:00 local time, Monday 26 October 2026", "00:05 26 October 2026", 1792973100,
        "2026-10-26T00:05:00", "2026-10-26T00:05:00Z" },
};
constexpr int kAutumnDayPages = 6;

class ClockChange : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_bus.Address().isEmpty()) << "dbus-daemon did not start";
        m_settings.WriteFile("[Options]\nObservationsURL=" + m_server.Url().toUtf8() + "\n");
    }

    QDBusMessage PollNow()
    {
        const QDBusMessage call
            = QDBusMessage::createMethodCall(QString::fromLatin1(RecorderInterface::ServiceName),
                QString::fromLatin1(RecorderInterface::ObjectPath),
                QString::fromLatin1(RecorderInterface::InterfaceName), QStringLiteral("PollNow"));
        return m_client.call(call, QDBus::Block, 10000);
    }

    // The CSV of every station's rows, each station's in the order of the pages, with times in local
    // time or in UTC.
    static QString ExpectedCsv(bool utc)
    {
        QString csv = QStringLiteral("Station,%1,Temperature (C),Wind Direction,Wind Speed (kts),Wind Gust "
                                     "(kts),Wind Direction (deg)\r\n")
                          .arg(utc ? QStringLiteral("Time (UTC)") : QStringLiteral("Time"));
        for (int s = 1; s <= kStations; ++s)
            for (const AutumnPage& page : kPages)
                csv += QStringLiteral("Station %1,%2,14,NNE,12,,\r\n")
                           .arg(s)
                           .arg(QString::fromLatin1(utc ? page.utc : page.local));
        return csv;
    }

    // The zone is set before the recorder's environment is taken from this process.
    const ComputerZone m_london { "Europe/London" };
    SavedEnvironment m_environment;
    PrivateBus m_bus;
    TempSettings m_settings;
    TempDatabase m_database;
    Args m_args { {} };
    QCoreApplication m_app { m_args.argc(), m_args.argv() };
    QDBusConnection m_client { m_bus.Connect(QStringLiteral("client")) };
    PageServer m_server;
};
} // namespace

TEST_F(ClockChange, autumnPagesThroughTheRecorder_keepTheirInstants_andEveryReaderOrdersAndBoundsByThem)
{
    m_server.SetPage(QString::fromLatin1(kPages[0].stamp), kStations);
    Program recorder(kZephyrix, false);
    ASSERT_TRUE(recorder.Start({ QStringLiteral("--record") }));
    const auto recorded = [](const AutumnPage& page) {
        return QStringLiteral(" Recorded %1 observations of %2\n")
            .arg(kStations)
            .arg(QLatin1String(page.said));
    };
    ASSERT_TRUE(recorder.WaitForErr(recorded(kPages[0]))) << recorder.ErrSoFar().toStdString();
    ASSERT_TRUE(recorder.WaitForBusName(m_client, QString::fromLatin1(RecorderInterface::ServiceName)));
    for (std::size_t p = 1; p < std::size(kPages); ++p) {
        SCOPED_TRACE(kPages[p].stamp);
        const qsizetype before = recorder.ErrSoFar().count(recorded(kPages[p]));
        m_server.SetPage(QString::fromLatin1(kPages[p].stamp), kStations);
        ASSERT_EQ(PollNow().type(), QDBusMessage::ReplyMessage);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                recorder.WaitForErr(QStringLiteral("\n\n"), 50);
                return recorder.ErrSoFar().count(recorded(kPages[p])) > before
                    || recorder.ErrSoFar().contains(u"Nothing recorded");
            },
            20000))
            << recorder.ErrSoFar().toStdString();
        ASSERT_FALSE(recorder.ErrSoFar().contains(u"Nothing recorded")) << recorder.ErrSoFar().toStdString();
    }
    recorder.Signal(SIGTERM);
    ASSERT_EQ(recorder.Finish(5000), 0);
    EXPECT_FALSE(recorder.Err().contains(u"Nothing recorded"));

    const QString path = m_database.DataPath();
    {
        CDaoDatabase db;
        db.Open(path);
        EXPECT_EQ(ReadObservationLayout(db), ObservationLayout::Clustered);
        QStringList rows;
        for (int s = 1; s <= kStations; ++s)
            for (const AutumnPage& page : kPages)
                rows << QStringLiteral("%1|%2|%3")
                            .arg(s)
                            .arg(page.at)
                            .arg(QString::fromLatin1(page.local).replace(u'T', u' '));
        EXPECT_EQ(Rows(db,
                      QStringLiteral("SELECT StationID, ObsTimeUtc, ObsTime FROM Observations ORDER BY "
                                     "StationID, ObsTimeUtc")),
            rows);
        EXPECT_EQ(Rows(db, QStringLiteral("SELECT DISTINCT ObsTimeUtc FROM LatestReadings")),
            QStringList({ QString::number(kPages[6].at) }));
    }

    AppSettings settings;
    settings.Database = path;
    CWindDatabase data(settings, CWindDatabase::Questions::Never);
    ASSERT_TRUE(data.LoadCaches());

    // The graph of 25 October: the day's pages, and an axis of 25 hours from local midnight to the next
    // with the repeated hour labelled twice.
    const DateTime autumnDay(2026, 10, 25);
    std::vector<GraphSeries> graph(1);
    graph[0].SetStation(QStringLiteral("Station 2"));
    graph[0].SetReading(QStringLiteral("Wind Speed"));
    LoadSeriesDay(data, graph[0], autumnDay);
    std::vector<Instant> points;
    for (const GraphPoint& point : graph[0].m_points)
        points.push_back(point.at);
    EXPECT_EQ(points,
        std::vector<Instant>(
            { kPages[5].at, kPages[4].at, kPages[3].at, kPages[2].at, kPages[1].at, kPages[0].at }));
    const Instant midnight = StartOfLocalDay(QDate(2026, 10, 25));
    ASSERT_EQ(midnight, kPages[0].at - 3300);
    const GraphLayout layout
        = LayoutGraph(graph, QRect(0, 0, 2000, 300), CharacterMeasure(), {}, GraphPeriod { 1, autumnDay });
    ASSERT_TRUE(layout.drawn);
    EXPECT_EQ(layout.hours.origin, midnight);
    EXPECT_EQ(layout.hours.span, float((25 * 3600 - 1) / 86400.0));
    QStringList labels;
    for (const HourTick& tick : layout.hours.ticks)
        labels << tick.label;
    ASSERT_EQ(labels.size(), 26);
    EXPECT_EQ(labels.mid(0, 4), QStringList({ " 0:00", " 1:00", " 1:00", " 2:00" }));
    EXPECT_EQ(labels.back(), QStringLiteral("24:00"));
    EXPECT_EQ(TimeColumn(layout, StartOfLocalDay(QDate(2026, 10, 26))), layout.right);
    // Two days to the 26th take every page.
    LoadSeriesDays(data, graph[0], DateTime(2026, 10, 26), 2);
    EXPECT_EQ(graph[0].m_points.size(), std::size(kPages));

    // The history list: newest first by instant, in pages that neither repeat nor skip the repeated hour.
    CHistoryPages history(data.Connection(), QStringLiteral("Station 3"));
    std::vector<Instant> listed;
    QStringList shown;
    std::optional<HistoryKey> below;
    for (std::vector<HistoryRow> page; !(page = history.Older(below, 2)).empty(); below = page.back().key)
        for (const HistoryRow& row : page) {
            listed.push_back(std::get<std::int64_t>(row.key.time));
            shown << row.obsTime.FormatC(QStringLiteral("%d %H:%M"));
        }
    std::vector<Instant> newestFirst;
    for (auto page = std::rbegin(kPages); page != std::rend(kPages); ++page)
        newestFirst.push_back(page->at);
    EXPECT_EQ(listed, newestFirst);
    EXPECT_EQ(shown,
        QStringList({ "26 00:05", "25 23:55", "25 02:05", "25 01:55", "25 01:05", "25 01:55", "25 00:55" }));
    data.ForgetFile();

    // The export in the order of the instants, in local time and in UTC.
    for (const bool utc : { false, true }) {
        SCOPED_TRACE(utc);
        QStringList arguments({ "--export-csv", "-", "--database", path });
        if (utc)
            arguments << QStringLiteral("--utc");
        const ProgramRun run = RunScripted(kZephyrix, arguments);
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, ExpectedCsv(utc));
    }

    // A purge before the 26th takes the whole 25-hour day and keeps the 26th.
    const ProgramRun purge
        = RunScripted(kZephyrix, { "--purge-before", "2026-10-26", "--yes", "--database", path });
    EXPECT_EQ(purge.code, 0) << purge.err.toStdString();
    EXPECT_EQ(purge.out, QStringLiteral("%1 Records deleted!\n").arg(kStations * kAutumnDayPages));
    CDaoDatabase db;
    db.Open(path);
    EXPECT_EQ(Rows(db, QStringLiteral("SELECT DISTINCT ObsTimeUtc FROM Observations")),
        QStringList({ QString::number(kPages[6].at) }));
    EXPECT_EQ(Scalar(db, QStringLiteral("SELECT count(*) FROM Observations")), QString::number(kStations));
}
