/*
 * Asks the web content for its answers directly, with no server or socket between, and checks the
 * JSON, HTML, SVG and CSV that come back. The fixture fills a temporary database through one
 * connection and hands CWebContent another that only reads. Where the program has a second way to
 * the same result, such as plain SQL, the CSV export, the rose count or the graph drawing, the
 * test runs it on the same data and compares the two. Station names full of markup and separators
 * run through the fixture, so routing, links and drawings meet them as well as the escaping
 * functions.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include "DbRows.h"
#include "GuiApp.h"
#include "ScopedClock.h"
#include "TempDatabase.h"
#include "db/DaoDatabase.h"
#include "db/GraphData.h"
#include "db/Schema.h"
#include "export/CsvExport.h"
#include "graph/GraphDraw.h"
#include "rose/RoseCount.h"
#include "web/WebContent.h"
#include "web/WebEscape.h"

namespace {
// Markup that a browser would run as script if a page wrote it out unescaped.
const QString kHostile = QStringLiteral("<img src=x onerror=alert(1)>");
// Holds the characters that mean something in HTML, in a URL or in a JSON string, the "|" that
// Rows puts between fields, a letter outside ASCII, the line separator U+2028 and the control
// character U+0001.
const QString kOdd = QStringLiteral("Q\"'&/?#%|R\u00e9\u2028\x01");

// Three stations and a hostile one, their latest readings and a day of Tarifa every ten minutes up to the
// clock's now, 2026-12-22 14:30 local.
class WebContent : public ::testing::Test {
protected:
    // The rows below refer to the stations as 1 to 4 in the order of the insert: Tarifa, kHostile,
    // kOdd and Tarifa/rose.svg. m_read is opened last, when everything has been committed.
    void SetUp() override
    {
        m_path = m_database.Create();
        CDaoDatabase db;
        db.Open(m_path);
        db.Execute(QStringLiteral(
                       "INSERT INTO Station (Station) VALUES ('Tarifa'), (?1), (?2), ('Tarifa/rose.svg')"),
            { kHostile, kOdd });
        db.Execute(QStringLiteral("BEGIN"));
        // Steps back from 14:30 in tens of minutes, so i = 143 lies 1430 minutes earlier, at 14:40
        // the day before. The values after the time are air temperature, direction and wind speed:
        // i = 9 gives 12.0 degrees, direction 10 and 333 % 300 / 10 = 3.3 knots.
        for (int i = 0; i < 144; ++i)
            InsertObservations(db,
                QStringLiteral("VALUES (1, datetime('2026-12-22 14:30:00', ?1), ?2, ?3, ?4)"),
                { QStringLiteral("-%1 minutes").arg(i * 10), 10.0 + i % 7, qint64(1 + i % 16),
                    (i * 37) % 300 / 10.0 });
        InsertObservations(db,
            QStringLiteral("VALUES (2, '2026-12-22 14:30:00', 3.5, 9, 12.25), "
                           "(3, '2026-12-22 12:00:00', -1, 5, 30), (4, '2026-12-22 14:30:00', 1, 1, 1)"));
        // 1200 seconds are 20 minutes, so every second one of Tarifa's ten-minute readings gets a
        // gust and the others stay without. The rose test needs both kinds.
        db.Execute(
            QStringLiteral("UPDATE Observations SET WindGust = WindSpeed + 6 WHERE ObsTimeUtc % 1200 = 0"));
        // Runs after the gusts are set, because it copies whole rows: a gust added later would be
        // missing from the latest readings.
        db.Execute(
            QStringLiteral("INSERT INTO LatestReadings SELECT o.* FROM Observations o WHERE ObsTimeUtc = "
                           "(SELECT max(ObsTimeUtc) FROM Observations WHERE StationID = o.StationID)"));
        db.Execute(QStringLiteral("COMMIT"));
        ASSERT_TRUE(OpenObservationsReadOnly(m_read, m_path, nullptr));
    }

    // The path is given already decoded, as the server would hand it over, so names go in raw. If
    // there is no answer the test is marked failed and a status of 0 comes back, which lets the
    // caller's own checks go on without reading an empty optional.
    WebAnswer Get(CWebContent& content, const QString& path, const QString& query = {})
    {
        const std::optional<WebAnswer> answer = content.Answer({ path, QUrlQuery(query) });
        EXPECT_TRUE(answer) << qPrintable(path);
        return answer.value_or(WebAnswer { 0, {}, {}, {} });
    }

    // Failed checks here do not stop the test: a body that is not JSON gives an empty object, and
    // the caller's comparisons then fail too.
    static QJsonObject Object(const WebAnswer& answer)
    {
        EXPECT_EQ(answer.contentType, "application/json");
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << qPrintable(error.errorString());
        return document.object();
    }

    // The reader also counts as at its end once it meets an error, so the loop stops on broken
    // input. An empty body is an error as well, since it has no root element.
    static bool WellFormed(const QByteArray& xml)
    {
        QXmlStreamReader reader(xml);
        while (!reader.atEnd())
            reader.readNext();
        return !reader.hasError();
    }

    // Members are destroyed in reverse order, so m_read closes its connection before m_database
    // goes, and the application object outlives everything that draws. Keep it first and m_read
    // last.
    GuiApp m_app;
    // Five minutes after the newest readings, so those are fresh and kOdd's of 12:00 is 155
    // minutes old.
    ScopedClock m_clock { DateTime(2026, 12, 22, 14, 35) };
    TempDatabase m_database;
    QString m_path;
    CDaoDatabase m_read;
};

TEST(WebEscape, EachPlaceHasItsOwn)
{
    struct Case {
        QString text;
        // One expectation serves HtmlText, HtmlAttribute and SvgText, which have to agree on every
        // case, quotes included.
        QString html;
        QString url;
        QByteArray json;
        // Text for the painter keeps its markup characters, unlike the html column; only control
        // characters are replaced, by U+FFFD. The tab stays in both.
        QString svgPainter;
    };
    const Case cases[] = {
        { kHostile, QStringLiteral("&lt;img src=x onerror=alert(1)&gt;"),
            QStringLiteral("%3Cimg%20src%3Dx%20onerror%3Dalert%281%29%3E"),
            "\"\\u003cimg src=x onerror=alert(1)\\u003e\"", kHostile },
        { QStringLiteral("a\"b'c&d"), QStringLiteral("a&quot;b&#39;c&amp;d"), QStringLiteral("a%22b%27c%26d"),
            "\"a\\\"b'c\\u0026d\"", QStringLiteral("a\"b'c&d") },
        { QStringLiteral("/?#%|"), QStringLiteral("/?#%|"), QStringLiteral("%2F%3F%23%25%7C"), "\"/?#%|\"",
            QStringLiteral("/?#%|") },
        { QStringLiteral("\u00cele de R\u00e9"), QStringLiteral("\u00cele de R\u00e9"),
            QStringLiteral("%C3%8Ele%20de%20R%C3%A9"),
            "\"\xc3\x8e"
            "le de R\xc3\xa9\"",
            QStringLiteral("\u00cele de R\u00e9") },
        { QStringLiteral("a\u2028b\\c"), QStringLiteral("a\u2028b\\c"), QStringLiteral("a%E2%80%A8b%5Cc"),
            "\"a\\u2028b\\\\c\"", QStringLiteral("a\u2028b\\c") },
        { QStringLiteral("a\x01\tb\x1f"), QStringLiteral("a\ufffd\tb\ufffd"), QStringLiteral("a%01%09b%1F"),
            "\"a\\u0001\\tb\\u001f\"", QStringLiteral("a\ufffd\tb\ufffd") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(HtmlText(c.text), c.html);
        EXPECT_EQ(HtmlAttribute(c.text), c.html);
        EXPECT_EQ(SvgText(c.text), c.html);
        EXPECT_EQ(UrlPathSegment(c.text), c.url);
        EXPECT_EQ(JsonString(c.text), c.json);
        EXPECT_EQ(SvgPainterText(c.text), c.svgPainter);
        // What a JSON reader reads back is the name itself, control characters and all.
        EXPECT_EQ(QJsonDocument::fromJson("[" + c.json + "]").array().at(0).toString(), c.text);
    }
}

TEST_F(WebContent, LatestIsTheDatabasesInKnotsAndInTheShownUnits)
{
    // The settings ask for km/h, yet the JSON has to stay in knots, as its field names say. Only
    // the page follows the chosen unit.
    WebViewSettings settings;
    settings.speedUnit = SpeedUnit::KilometresPerHour;
    settings.limits.staleMinutes = 60;
    CWebContent content(m_read, settings);

    const QJsonArray stations = Object(Get(content, QStringLiteral("/api/v1/latest")))["stations"].toArray();
    // Sorted by name because the stations are compared by position with the answer, which lists
    // them in that order. A missing gust becomes the text "null" so that the row keeps its field
    // count.
    const QStringList rows = Rows(m_read,
        QStringLiteral(
            "SELECT s.Station, l.WindSpeed, coalesce(l.WindGust, 'null'), l.AirTemp, d.Direction, "
            "l.ObsTimeUtc FROM LatestReadings l JOIN Station s USING (StationID) JOIN WindDirection d "
            "ON d.DirectionID = l.WindDirID ORDER BY s.Station"));
    ASSERT_EQ(stations.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject s = stations[i].toObject();
        // The name may hold a "|" itself: the five readings are the row's last fields.
        QStringList expected = rows[i].split(u'|').mid(rows[i].count(u'|') - 4);
        // Takes the fields from the first to the sixth from the end and joins them with "|" again.
        // kOdd's row has six bars and so seven fields: the last five are readings, and fields 0
        // and 1 together are the name.
        expected.prepend(rows[i].section(u'|', 0, -6));
        SCOPED_TRACE(rows[i].toStdString());
        EXPECT_EQ(s["station"].toString(), expected[0]);
        EXPECT_EQ(s["windSpeedKts"].toDouble(), expected[1].toDouble());
        // A gust that was not measured has to be a JSON null. A 0 would read as a measured calm.
        if (expected[2] == QLatin1String("null"))
            EXPECT_TRUE(s["windGustKts"].isNull());
        else
            EXPECT_EQ(s["windGustKts"].toDouble(), expected[2].toDouble());
        EXPECT_EQ(s["airTempC"].toDouble(), expected[3].toDouble());
        EXPECT_EQ(s["windDir"].toString(), expected[4]);
        EXPECT_EQ(s["time"].toString(), FormatUtcIso(expected[5].toLongLong()));
        // Only Q... has not reported within the hour of the newest page.
        EXPECT_EQ(s["stale"].toBool(), expected[0] == kOdd);
    }

    // 12.25 knots times 1.852 is 22.687 km/h, which the page shows with one decimal as 22.7.
    const QString page = QString::fromUtf8(Get(content, QStringLiteral("/")).body);
    // 12.25 kts in km/h, with its point's name.
    EXPECT_TRUE(page.contains(QStringLiteral("22.7km/h"))) << qPrintable(page);
    EXPECT_TRUE(page.contains(QStringLiteral("<span class=\"mark stale\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("href=\"/station/Tarifa\">Tarifa</a>")));
    // For a path it does not know the content gives no answer at all, rather than one with status
    // 404; turning that into a 404 is the server's part. This is why Get cannot be used here.
    EXPECT_FALSE(content.Answer({ QStringLiteral("/api/v1/nothing"), {} }));
    EXPECT_FALSE(content.Answer({ QStringLiteral("/favicon.ico"), {} }));
}

TEST_F(WebContent, PagesAndTheLatestAreReadAgainOnlyAfterTheRecordChanged)
{
    CWebContent content(m_read, {});
    const QByteArray before = Get(content, QStringLiteral("/")).body;
    const QByteArray latestBefore = Get(content, QStringLiteral("/api/v1/latest")).body;
    // Changes the row through a connection of its own, behind the back of the content, which is
    // told nothing until RecordChanged.
    CDaoDatabase writer;
    writer.Open(m_path);
    writer.Execute(QStringLiteral("UPDATE LatestReadings SET WindSpeed = 44.5 WHERE StationID = 1"));

    // The database already holds 44.5 by now, so equal bytes show that the earlier answer was kept
    // and not read again.
    EXPECT_EQ(Get(content, QStringLiteral("/")).body, before);
    EXPECT_EQ(Get(content, QStringLiteral("/api/v1/latest")).body, latestBefore);
    content.RecordChanged();
    EXPECT_TRUE(Get(content, QStringLiteral("/")).body.contains("44.5kts"));
    EXPECT_TRUE(Get(content, QStringLiteral("/api/v1/latest")).body.contains("\"windSpeedKts\":44.5"));
}

TEST_F(WebContent, ObservationsComeInPagesWithALinkToTheNext)
{
    CDaoDatabase writer;
    writer.Open(m_path);
    writer.Execute(QStringLiteral("BEGIN"));
    // Adds 10050 readings a minute apart for kOdd, i = 0 to 10049. With the fixture's single one
    // at 12:00 on the 22nd the station has 10051, which is 51 more than a page holds.
    InsertObservations(writer,
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 10049) "
            "SELECT 3, datetime('2026-12-01 00:00:00', '+' || i || ' minutes'), i % 30, 1, i % 40 FROM n"));
    writer.Execute(QStringLiteral("COMMIT"));
    CWebContent content(m_read, {});
    const QString path = QStringLiteral("/api/v1/stations/") + kOdd + QStringLiteral("/observations");

    // The end is 23:00 at an offset of one hour, so 22:00 UTC, with the plus sign written as %2B.
    // The range takes in all 10051 readings.
    const WebAnswer first
        = Get(content, path, QStringLiteral("from=2026-11-30T00:00:00Z&to=2026-12-22T23:00:00%2B01:00"));
    const QJsonObject page = Object(first);
    const QJsonArray rows = page["observations"].toArray();
    ASSERT_EQ(rows.size(), 10000);
    const QStringList expected = Rows(m_read,
        QStringLiteral(
            "SELECT ObsTimeUtc, WindSpeed FROM Observations WHERE StationID = 3 ORDER BY ObsTimeUtc"));
    // Looks at both ends of the page and one row inside it. The speeds are i % 40, so row 4567 has
    // 7 knots and row 9999 has 39.
    for (const int i : { 0, 1, 4567, 9999 }) {
        EXPECT_EQ(rows[i].toObject()["time"].toString(),
            FormatUtcIso(expected[i].section(u'|', 0, 0).toLongLong()));
        EXPECT_EQ(rows[i].toObject()["windSpeedKts"].toDouble(), expected[i].section(u'|', 1).toDouble());
    }
    const QString next = page["next"].toString();
    ASSERT_TRUE(
        next.startsWith(QStringLiteral("/api/v1/stations/") + UrlPathSegment(kOdd) + "/observations?"));
    // The second header is read by its index, so the count is asserted first. The link repeats the
    // body's "next", for clients that follow headers.
    ASSERT_EQ(first.headers.size(), 2u);
    EXPECT_EQ(first.headers[1], std::pair(QByteArray("Link"), "<" + next.toUtf8() + ">; rel=\"next\""));

    // The link is followed as a client would follow it. Its path is taken fully encoded and
    // decoded exactly once, which gives back the name with its own slash and percent sign, as Get
    // expects.
    const QUrl url(next);
    const QJsonObject last
        = Object(Get(content, QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).toUtf8()), url.query()));
    const QJsonArray rest = last["observations"].toArray();
    ASSERT_EQ(rest.size(), expected.size() - 10000);
    // The second page begins with row 10000, so no reading is lost or repeated at the seam.
    EXPECT_EQ(rest[0].toObject()["time"].toString(),
        FormatUtcIso(expected[10000].section(u'|', 0, 0).toLongLong()));
    // isNull is false for a field that is absent, so the last page has to carry "next" with an
    // explicit null.
    EXPECT_TRUE(last["next"].isNull());
}

TEST_F(WebContent, BadRequestsAndUnknownStations)
{
    CWebContent content(m_read, {});
    const QString tarifa = QStringLiteral("/api/v1/stations/Tarifa");
    // The refused ranges are too long (39 days of observations, 16 years of rose, 82 days of
    // export), run backwards, or are not in the expected form. A time without a zone is refused,
    // while one with an offset and no end is accepted.
    const struct {
        QString path;
        QString query;
        int status;
    } cases[] = {
        { tarifa + "/observations", "from=2026-11-01T00:00:00Z&to=2026-12-10T00:00:00Z", 400 },
        { tarifa + "/observations", "from=2026-12-10T00:00:00Z&to=2026-12-09T00:00:00Z", 400 },
        { tarifa + "/observations", "from=yesterday", 400 },
        { tarifa + "/observations", "from=2026-12-10T00:00:00", 400 },
        { tarifa + "/observations", "from=2026-12-22T12:00:00%2B01:00", 200 },
        { tarifa + "/rose", "from=2010-01-01T00:00:00Z&to=2026-12-10T00:00:00Z", 400 },
        { tarifa + "/rose", "speed=max", 400 },
        { tarifa + "/rose", "speed=gust", 200 },
        { tarifa + "/export.csv", "from=2026-10-01&to=2026-12-22", 400 },
        { tarifa + "/export.csv", "from=2026-12-22&to=2026-12-01", 400 },
        { tarifa + "/export.csv", "from=22.12.2026", 400 },
        { "/api/v1/stations/Nowhere/observations", "", 404 },
        { "/api/v1/stations/Nowhere/rose", "", 404 },
        { "/api/v1/stations/Nowhere/export.csv", "", 404 },
        { "/station/Nowhere", "", 404 },
        { "/station/Nowhere/graph.svg", "", 404 },
        { "/station/Tarifa/graph.svg", "hours=100", 400 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.path + '?' + c.query).toStdString());
        const WebAnswer answer = Get(content, c.path, c.query);
        EXPECT_EQ(answer.status, c.status);
        // Every 400 is JSON, even for a picture under /station. A 404 is JSON under /api and an
        // HTML page elsewhere. The rows that expect 200 are API answers, which name their station
        // instead of an error.
        if (c.status == 400 || c.path.startsWith(QStringLiteral("/api"))) {
            EXPECT_TRUE(Object(answer).contains(c.status == 200 ? "station" : "error"));
        } else {
            EXPECT_EQ(answer.contentType, "text/html; charset=utf-8");
        }
    }
}

TEST_F(WebContent, AHostileNameIsEscapedWhereverItGoes)
{
    CWebContent content(m_read, {});
    for (const QString& path : { QStringLiteral("/"), QStringLiteral("/station/") + kHostile }) {
        const QString page = QString::fromUtf8(Get(content, path).body);
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(page.contains(QStringLiteral("<img src=x")));
        EXPECT_TRUE(page.contains(QStringLiteral("&lt;img src=x onerror=alert(1)&gt;")));
    }
    // The same name takes two forms in one page: percent-encoded inside the link and
    // entity-escaped in the text. The slash in kOdd has to become %2F, or the link would gain a
    // path segment.
    const QString index = QString::fromUtf8(Get(content, QStringLiteral("/")).body);
    EXPECT_TRUE(
        index.contains(QStringLiteral("href=\"/station/%3Cimg%20src%3Dx%20onerror%3Dalert%281%29%3E\"")));
    EXPECT_TRUE(
        index.contains(QStringLiteral("href=\"/station/Q%22%27%26%2F%3F%23%25%7CR%C3%A9%E2%80%A8%01\"")));
    const QString station = QString::fromUtf8(Get(content, QStringLiteral("/station/") + kHostile).body);
    EXPECT_TRUE(station.contains(QStringLiteral("data-station=\"&lt;img src=x onerror=alert(1)&gt;\"")));
    EXPECT_TRUE(station.contains(
        QStringLiteral("src=\"/station/%3Cimg%20src%3Dx%20onerror%3Dalert%281%29%3E/graph.svg")));

    // The name with a slash, a question mark and a line separator reaches its own page and its graphs.
    const QString odd = QString::fromUtf8(Get(content, QStringLiteral("/station/") + kOdd).body);
    // In HTML the control character turns into U+FFFD, while the link above keeps it as %01.
    EXPECT_TRUE(odd.contains(QStringLiteral("<h1>Q&quot;&#39;&amp;/?#%|R\u00e9\u2028\ufffd</h1>")));
    // A station whose name ends like a graph's path is a station.
    EXPECT_TRUE(
        Get(content, QStringLiteral("/station/Tarifa/rose.svg")).body.contains("<h1>Tarifa/rose.svg</h1>"));

    const QJsonArray stations = Object(Get(content, QStringLiteral("/api/v1/latest")))["stations"].toArray();
    QStringList names;
    for (const QJsonValue& s : stations)
        names << s.toObject()["station"].toString();
    // The API gives the names back unchanged, in sorted order: "<" comes before "Q", and "Q"
    // before "T".
    EXPECT_EQ(
        names, QStringList({ kHostile, kOdd, QStringLiteral("Tarifa"), QStringLiteral("Tarifa/rose.svg") }));

    for (const QString& name : { kHostile, kOdd }) {
        for (const QString& picture : { QStringLiteral("/graph.svg"), QStringLiteral("/rose.svg") }) {
            const WebAnswer svg = Get(content, QStringLiteral("/station/") + name + picture);
            SCOPED_TRACE((name + picture).toStdString());
            EXPECT_EQ(svg.contentType, "image/svg+xml");
            // XML 1.0 does not allow U+0001 in a document, so kOdd's pictures are well formed only
            // if it was replaced before drawing. A failure prints the first 2000 bytes.
            EXPECT_TRUE(WellFormed(svg.body)) << svg.body.left(2000).constData();
            EXPECT_FALSE(svg.body.contains("<img"));
        }
    }
}

TEST_F(WebContent, TheExportIsTheExportsBytes)
{
    CWebContent content(m_read, {});
    const WebAnswer answer = Get(content, QStringLiteral("/api/v1/stations/Tarifa/export.csv"),
        QStringLiteral("from=2026-12-21&to=2026-12-22"));
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.contentType, "text/csv; charset=utf-8");
    CsvExportRequest request;
    request.database = m_path;
    request.file = m_database.FilePath(QStringLiteral("tarifa.csv"));
    request.stations = QStringList { QStringLiteral("Tarifa") };
    request.from = QDate(2026, 12, 21);
    request.to = QDate(2026, 12, 22);
    // Has to succeed before the file is read for the comparison.
    ASSERT_TRUE(ExportCsv(request).written);
    EXPECT_EQ(answer.body, ReadFileBytes(request.file));
    // One header line and Tarifa's 144 readings. The newest lie on the 22nd, so the end date
    // itself belongs to the range.
    EXPECT_EQ(answer.body.count('\n'), 145);
}

TEST_F(WebContent, TheRoseCountsAreTheRosesCounts)
{
    CWebContent content(m_read, {});
    const QJsonObject rose = Object(Get(content, QStringLiteral("/api/v1/stations/Tarifa/rose"),
        QStringLiteral("from=2026-12-21T00:00:00Z&to=2026-12-23T00:00:00Z&speed=gust")));
    WindRoseRequest request;
    request.database = m_path;
    request.station = QStringLiteral("Tarifa");
    // The request gets the instants of the URL, midnight UTC, expressed in local time. Building
    // them from local midnight would shift the range by the zone's offset and count other
    // readings.
    request.from
        = QDateTime::fromSecsSinceEpoch(QDateTime(QDate(2026, 12, 21), QTime(), Qt::UTC).toSecsSinceEpoch());
    request.until
        = QDateTime::fromSecsSinceEpoch(QDateTime(QDate(2026, 12, 23), QTime(), Qt::UTC).toSecsSinceEpoch());
    request.gusts = true;
    const WindRoseCount count = CountWindRose(request);
    ASSERT_TRUE(count.rose);
    EXPECT_EQ(rose["total"].toInteger(), count.rose->Total());
    EXPECT_EQ(rose["missing"].toInteger(), count.rose->Missing());
    // Half of the readings have no gust. Without this check the test could pass on data where
    // nothing is missing.
    EXPECT_GT(count.rose->Missing(), 0);
    const QJsonArray sectors = rose["sectors"].toArray();
    ASSERT_EQ(sectors.size(), CWindRose::SectorCount);
    for (int s = 0; s < CWindRose::SectorCount; ++s)
        for (int b = 0; b < CWindRose::BandCount; ++b)
            EXPECT_EQ(sectors[s].toObject()["counts"].toArray()[b].toInteger(), count.rose->Count(s, b));
}

// The graph's SVG is the window's drawing: the line lies in the same place on both, column by column.
TEST_F(WebContent, TheGraphIsTheWindowsDrawing)
{
    CWebContent content(m_read, {});
    const WebAnswer svg
        = Get(content, QStringLiteral("/station/Tarifa/graph.svg"), QStringLiteral("reading=speed&days=1"));
    ASSERT_EQ(svg.contentType, "image/svg+xml");
    QSvgRenderer renderer(svg.body);
    ASSERT_TRUE(renderer.isValid());
    // Both images take the size of the SVG's view box, so one unit of the drawing is one pixel and
    // columns can be compared directly.
    const QSize size = renderer.viewBox().size();
    QImage fromSvg(size, QImage::Format_RGB32);
    fromSvg.fill(Qt::white);
    {
        // The block ends the painter before the image is read; the one for the window's drawing
        // does the same.
        QPainter painter(&fromSvg);
        renderer.render(&painter);
    }
    GraphSeries series;
    series.SetStation(QStringLiteral("Tarifa"));
    series.SetReading(QStringLiteral("Wind Speed"));
    series.SetColour(QStringLiteral("Blue"));
    series.SetStyle(QStringLiteral("Solid"));
    // The same moment as the fixture's clock, so that both drawings cover the same day.
    const DateTime today(2026, 12, 22, 14, 35);
    LoadSeriesDays(m_read, series, today, 1);
    QImage drawn(size, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        std::vector<GraphSeries> shown;
        shown.push_back(std::move(series));
        DrawGraph(painter, QRect(QPoint(), size), shown, false, GraphUnits {}, GraphPeriod { 1, today });
    }
    // Finds the topmost pixel of the line in a column, or -1 if there is none. The limits leave
    // out pale edge pixels: blue mixed half and half with white is about (128, 128, 255), and its
    // red is already over 110.
    const auto lineTop = [](const QImage& image, int x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 150 && c.red() < 110 && c.green() < 110)
                return y;
        }
        return -1;
    };
    int columns = 0;
    int agreeing = 0;
    for (int x = 0; x < size.width(); ++x) {
        // Only columns where the window's drawing shows the line are counted. A difference of up
        // to two rows still agrees, since the two renderers smooth edges differently.
        const int y = lineTop(drawn, x);
        if (y < 0)
            continue;
        ++columns;
        agreeing += std::abs(lineTop(fromSvg, x) - y) <= 2;
    }
    // With no columns found, the check below would compare 0 with 0 and pass, so the line has to
    // cover more than half the width first.
    EXPECT_GT(columns, size.width() / 2);
    // The legend's text is drawn a little apart by the two renderers.
    EXPECT_GE(agreeing, columns * 17 / 20);
}
} // namespace
