/*
 * Runs TestSource against HTTP servers inside the test program and compares what comes back, rows
 * or an error text, with literal strings. Source and Names build the settings for a case, and
 * Described turns the returned rows into strings, so one list comparison covers all their fields.
 * The cases go from the formats, through the filters and the errors, to a fetch broken off by a
 * flag.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QLocale>

#include "ComputerZone.h"
#include "FeedFiles.h"
#include "LocalHttpServer.h"
#include "QtPrinters.h"
#include "poll/SourceTest.h"

namespace {
// FloatingPointShortest gives the fewest digits that read back as the same double, so 14.3 prints
// as "14.3" while a converted speed keeps its long fraction. A missing value prints as "-", which
// keeps it apart from a measured 0.
QString Number(const std::optional<double>& value)
{
    return value ? QString::number(*value, 'g', QLocale::FloatingPointShortest) : QStringLiteral("-");
}

// Every field of each row, so that a failure shows the whole row.
QStringList Described(const std::vector<FeedRow>& rows)
{
    QStringList described;
    // All nine texts go to a single arg call, which fills the places in one pass, so a percent
    // sign inside a station name cannot be taken for a place.
    for (const FeedRow& row : rows)
        described << QStringLiteral("%1 %2 temp %3 speed %4 gust %5 dir %6 %7 at %8,%9")
                         .arg(row.station, FormatUtcIso(row.at), Number(row.airTemp), Number(row.windSpeed),
                             Number(row.windGust), Number(row.windDirDeg),
                             row.directionName.isEmpty() ? QStringLiteral("-") : row.directionName,
                             Number(row.latitude), Number(row.longitude));
    return described;
}

// The zone decides how a page's stamp is read: the same table.html gives 13:30Z under
// Europe/Zurich and 14:30Z under UTC.
SourceSettings Source(FeedFormat format, const QString& address, const QString& zone = QString())
{
    SourceSettings source;
    source.format = format;
    source.address = address;
    source.zone = zone;
    return source;
}

FeedFilter Names(const QStringList& names)
{
    FeedFilter filter;
    filter.kind = FeedFilter::Kind::Names;
    filter.names = names;
    return filter;
}

class SourceTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no test sees another's server.
    LocalHttpServer m_server { FeedFileAnswer };
};

TEST_F(SourceTest, eachFormat_givesItsRowsInTheRecordsUnits_asTheFileOrdersThem)
{
    // Each case gets the zone Europe/Zurich, one hour ahead of UTC in December. Speeds are matched
    // digit for digit, so even a reordering of the conversion arithmetic can fail a case.
    const struct {
        FeedFormat format;
        const char* path;
        QStringList rows;
    } cases[] = {
        // The stamp is read in the source's zone; a direction that is none of the sixteen is none.
        { FeedFormat::Table, "/table.html",
            { "Bay 2026-12-22T13:30:00Z temp - speed 0 gust - dir - - at -,-",
                "Alpha Point 2026-12-22T13:30:00Z temp 14.3 speed 12.5 gust - dir - NNE at -,-" } },
        { FeedFormat::Ndbc, "/ndbc.txt",
            { "BURL1 2026-12-22T14:30:00Z temp - speed - gust - dir - - at -,-",
                "41001 2026-12-22T14:50:00Z temp -1.5 speed 13.606911447084233 gust 18.466522678185743 dir "
                "250 - "
                "at 34.724,-72.317" } },
        // Packed in gzip with no word of it, as a .gz file is served.
        { FeedFormat::Metar, "/metars.cache.csv.gz",
            { "KJFK 2026-12-22T14:50:00Z temp 8.3 speed 15 gust 25 dir 310 - at 40.6392,-73.7639",
                "KBOS 2026-12-22T14:45:00Z temp -2 speed 3 gust - dir - - at 42.3606,-71.0097" } },
        { FeedFormat::SwissMetNet, "/swiss.csv",
            { "SMA 2026-12-22T14:50:00Z temp - speed - gust - dir - - at -,-",
                "BER 2026-12-22T14:50:00Z temp -0.5 speed 9.989200863930884 gust 17.980561555075592 dir 200 "
                "- "
                "at -,-" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const SourceTestResult result = TestSource(
            Source(c.format, m_server.Url(QString::fromLatin1(c.path)), QStringLiteral("Europe/Zurich")));
        // EXPECT rather than ASSERT lets the loop go on to the other formats after a failure, and
        // the trace names the path that failed.
        EXPECT_EQ(result.error, QString());
        EXPECT_EQ(Described(result.rows), c.rows);
    }
}

TEST_F(SourceTest, keepsTheStationsThatPassTheFilter)
{
    SourceSettings metar = Source(FeedFormat::Metar, m_server.Url(QStringLiteral("/metars.csv")));
    // EGLL brings no row, which shows that a wanted station without a match is passed over.
    metar.filter = Names({ "KBOS", "EGLL" });
    EXPECT_EQ(Described(TestSource(metar).rows),
        QStringList { "KBOS 2026-12-22T14:45:00Z temp -2 speed 3 gust - dir - - at 42.3606,-71.0097" });

    // 20 km from Kennedy's field.
    metar.filter = FeedFilter { FeedFilter::Kind::Near, {}, 40.7, -73.9, 20 };
    // The filter was replaced as a whole, so the names from the step before no longer count.
    // Kennedy lies about 13 km from 40.7,-73.9 and passes the 20 km limit; Boston is some 300 km
    // away and drops out.
    EXPECT_EQ(Described(TestSource(metar).rows),
        QStringList { "KJFK 2026-12-22T14:50:00Z temp 8.3 speed 15 gust 25 dir 310 - at 40.6392,-73.7639" });

    SourceSettings table = Source(FeedFormat::Table, m_server.Url(QStringLiteral("/table.html")), "UTC");
    table.filter = Names({ "Alpha Point" });
    EXPECT_EQ(Described(TestSource(table).rows),
        QStringList { "Alpha Point 2026-12-22T14:30:00Z temp 14.3 speed 12.5 gust - dir - NNE at -,-" });
}

TEST_F(SourceTest, whatBringsNothingToRecord_isToldInOneLine)
{
    // The message about the future page quotes a clock time: 14:30 in Zurich is told as 13:30.
    // Pinning the zone keeps that text the same on every machine.
    const ComputerZone utc("UTC");
    // A page stamped years ahead of any clock the tests run on.
    LocalHttpServer ahead([](const HttpRequest&) {
        HttpResponse response;
        response.body = QByteArray(kTableFile).replace("2026", "2099");
        return response;
    });
    QString closed;
    {
        // The address is taken while this server lives and used after its scope has ended, when it
        // no longer answers there.
        LocalHttpServer gone([](const HttpRequest&) { return HttpResponse {}; });
        closed = gone.Url(QStringLiteral("/metars.csv"));
    }
    const QString missing = m_server.Url(QStringLiteral("/missing.csv"));
    const QString metar = m_server.Url(QStringLiteral("/metars.csv"));
    // The wrong-format cases hand one format's file to another format's reader, so the fetch
    // succeeds and it is the reading that fails.
    const QString ndbc = m_server.Url(QStringLiteral("/ndbc.txt"));
    const QString table = m_server.Url(QStringLiteral("/table.html"));
    const struct {
        FeedFormat format;
        QString address;
        QString error;
    } cases[] = {
        { FeedFormat::Metar, missing, "The server answered 404 Not Found for " + missing },
        { FeedFormat::Table, missing, "The server answered 404 Not Found for " + missing },
        { FeedFormat::Ndbc, metar,
            "The file at " + metar + " is not in the ndbc format: it has no header line naming STN" },
        { FeedFormat::Metar, table,
            "The file at " + table + " is not in the metar format: it has no header line naming station_id" },
        { FeedFormat::Table, ndbc, "The page at " + ndbc + " has no 'Last updated:' time that can be read" },
        { FeedFormat::Table, ahead.Url(),
            "The page's time, 13:30 22 December 2099, is more than a day ahead of this computer's clock" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const SourceTestResult result
            = TestSource(Source(c.format, c.address, QStringLiteral("Europe/Zurich")));
        EXPECT_EQ(result.error, c.error);
        // An error must come with no rows at all, so a caller never gets half a result.
        EXPECT_TRUE(result.rows.empty());
    }

    const SourceTestResult unreachable = TestSource(Source(FeedFormat::Metar, closed));
    // Only the start is fixed, as the cause after the colon is left open. The check below still
    // holds it to one line.
    EXPECT_TRUE(unreachable.error.startsWith("Could not fetch " + closed + ": "))
        << unreachable.error.toStdString();
    EXPECT_FALSE(unreachable.error.contains(u'\n'));
}

TEST_F(SourceTest, aServerThatNeverAnswers_isLeftWhenTheFlagIsSet)
{
    LocalHttpServer silent([](const HttpRequest&) {
        HttpResponse response;
        response.neverAnswer = true;
        return response;
    });
    std::atomic<bool> abort { false };
    const auto start = std::chrono::steady_clock::now();
    // TestSource keeps this thread busy until it returns, so the flag has to be set from another
    // one. The jthread is declared after the flag and joins when destroyed, so the flag outlives
    // its use there.
    std::jthread closing([&abort] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        abort = true;
    });
    const SourceTestResult result = TestSource(Source(FeedFormat::Metar, silent.Url()), &abort);
    // The time includes the 300 ms before the flag is set; the rest of the ten seconds is room for
    // a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // A fetch that was broken off is told with the same opening words as one that could not
    // connect.
    EXPECT_TRUE(result.error.startsWith("Could not fetch ")) << result.error.toStdString();
}
} // namespace
