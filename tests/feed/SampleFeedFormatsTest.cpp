/*
 * Checks the files a SampleFeed makes: an HTML page and three per-row text formats, ndbc, metar
 * and swissmetnet. CutFile splits a per-row file into header and fields, and ReadFile turns those
 * into Read values in UTC and knots, so that the formats can be compared row by row. The page is
 * held to stored hashes and then serves as the yardstick for the readings. The comparisons go by
 * row index, so each file has to list the stations in the same order. The feed is called
 * in-process, except in the last test, which starts the real program.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <signal.h>

#include <zlib.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include "ComputerZone.h"
#include "SampleFeed.h"

namespace {
// One knot is 1852 metres an hour, so 5.1 m/s is 5.1 * 3600 / 1852 = 9.91 knots. The divisor is a
// double because whole-number division would give 1.
constexpr double kKnotsPerMetreSecond = 3600 / 1852.0;
constexpr double kKnotsPerKmh = 1 / 1.852;
// Clockwise from north in steps of 22.5 degrees. The order matters, because the difference of two
// indexes is used below as the number of points turned.
const QStringList kPoints { "N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSW", "SW", "WSW", "W",
    "WNW", "NW", "NNW" };

// The date is fixed so that the stored hashes and expected times hold on whatever day the tests
// run.
QDateTime Utc(int hour, int minute, int second)
{
    return QDateTime(QDate(2026, 12, 22), QTime(hour, minute, second), QTimeZone::utc());
}

SampleFeedOptions With(int stations, int intervalSeconds, quint32 seed = 1)
{
    SampleFeedOptions options;
    options.stations = stations;
    options.intervalSeconds = intervalSeconds;
    options.seed = seed;
    return options;
}

// A per-row file cut as its format says: what comes before the header, the header's names (and the ndbc
// units line), and each row's fields.
struct Cut {
    QStringList preamble;
    QStringList names;
    QStringList units;
    std::vector<QStringList> rows;

    // The row index has to be valid; only the column is checked. A missing column gives a marker
    // and not an empty text, because an empty field is a legal missing value in metar. Names match
    // by case, which ndbc needs to tell its month MM from its minute mm.
    QString Field(size_t row, const char* name) const
    {
        const qsizetype at = names.indexOf(QLatin1String(name));
        return at < 0 || at >= rows[row].size() ? QStringLiteral("<none>") : rows[row][at];
    }
};

Cut CutFile(FeedFormat format, const QByteArray& bytes)
{
    Cut cut;
    // Text that ends in a line break leaves one empty piece after the split. It is taken off so
    // that it does not count as a row.
    QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    EXPECT_EQ(lines.takeLast(), QString()) << "the file ends its last line";
    static const QRegularExpression spaces(QStringLiteral(" +"));
    if (format == FeedFormat::Ndbc) {
        EXPECT_GE(lines.size(), 2);
        for (QStringList* header : { &cut.names, &cut.units }) {
            const QString line = lines.takeFirst();
            EXPECT_TRUE(line.startsWith(u'#')) << line.toStdString();
            *header = line.mid(1).split(spaces, Qt::SkipEmptyParts);
        }
        // Columns are padded with spaces, so a run of them is one separator. A blank value would
        // vanish and shift the rest of the row, hence this format's marker for missing values.
        for (const QString& line : lines)
            cut.rows.push_back(line.split(spaces, Qt::SkipEmptyParts));
        return cut;
    }
    const QChar separator = format == FeedFormat::Metar ? u',' : u';';
    const QString first
        = format == FeedFormat::Metar ? QStringLiteral("raw_text") : QStringLiteral("Station/Location");
    // The preamble runs until a line starts with the full first column name and its separator. If
    // no such line turns up, names and rows stay empty.
    while (!lines.isEmpty() && !lines.first().startsWith(first + separator))
        cut.preamble << lines.takeFirst();
    if (lines.isEmpty())
        return cut;
    cut.names = lines.takeFirst().split(separator);
    // Empty parts are kept here, unlike in ndbc: a,,b has to give three fields so that later ones
    // stay under their names.
    for (const QString& line : lines)
        cut.rows.push_back(line.split(separator));
    return cut;
}

// One row as the program would read it: the station, its time and wind in knots, or none where missing.
struct Read {
    QString station;
    QDateTime at;
    std::optional<double> temp;
    std::optional<double> knots;
    std::optional<double> gust;
    std::optional<double> degrees;
    // Set for a metar direction of VRB, in which case degrees stays empty.
    bool variable = false;
};

// The marker is compared before the conversion, since one such as MM is no number. A null QString
// as marker matches an empty field. Text that is neither marker nor number fails the test, yet a
// value is still returned. The scale converts the unit: 10 with kKnotsPerKmh gives 5.4.
std::optional<double> Number(const QString& text, const QString& missing, double scale = 1)
{
    if (text == missing)
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    EXPECT_TRUE(ok) << text.toStdString();
    return value * scale;
}

std::vector<Read> ReadFile(FeedFormat format, const QByteArray& bytes)
{
    const Cut cut = CutFile(format, bytes);
    std::vector<Read> reads;
    for (size_t r = 0; r < cut.rows.size(); ++r) {
        // A row with more or fewer fields than the header has names would put values under the
        // wrong names.
        EXPECT_EQ(cut.rows[r].size(), cut.names.size()) << r;
        Read read;
        if (format == FeedFormat::Ndbc) {
            read.station = cut.Field(r, "STN");
            const QDate date(
                cut.Field(r, "YYYY").toInt(), cut.Field(r, "MM").toInt(), cut.Field(r, "DD").toInt());
            read.at = QDateTime(
                date, QTime(cut.Field(r, "hh").toInt(), cut.Field(r, "mm").toInt()), QTimeZone::utc());
            const QString missing = QStringLiteral("MM");
            read.temp = Number(cut.Field(r, "ATMP"), missing);
            read.knots = Number(cut.Field(r, "WSPD"), missing, kKnotsPerMetreSecond);
            read.gust = Number(cut.Field(r, "GST"), missing, kKnotsPerMetreSecond);
            read.degrees = Number(cut.Field(r, "WDIR"), missing);
        } else if (format == FeedFormat::Metar) {
            read.station = cut.Field(r, "station_id");
            read.at = QDateTime::fromString(cut.Field(r, "observation_time"), Qt::ISODate);
            EXPECT_EQ(read.at.timeSpec(), Qt::UTC) << cut.Field(r, "observation_time").toStdString();
            read.temp = Number(cut.Field(r, "temp_c"), QString());
            read.knots = Number(cut.Field(r, "wind_speed_kt"), QString());
            read.gust = Number(cut.Field(r, "wind_gust_kt"), QString());
            // VRB is a word in a column of numbers, so it is tested first; Number would fail the
            // test on it.
            read.variable = cut.Field(r, "wind_dir_degrees") == u"VRB";
            if (!read.variable)
                read.degrees = Number(cut.Field(r, "wind_dir_degrees"), QString());
        } else {
            read.station = cut.Field(r, "Station/Location");
            // Date and time share one field of twelve digits: 202612221430 is cut into 20261222
            // and 1430.
            const QString date = cut.Field(r, "Date");
            EXPECT_EQ(date.size(), 12) << date.toStdString();
            read.at = QDateTime(QDate::fromString(date.left(8), QStringLiteral("yyyyMMdd")),
                QTime::fromString(date.mid(8), QStringLiteral("HHmm")), QTimeZone::utc());
            const QString missing = QStringLiteral("-");
            read.temp = Number(cut.Field(r, "tre200s0"), missing);
            read.knots = Number(cut.Field(r, "fu3010z0"), missing, kKnotsPerKmh);
            read.gust = Number(cut.Field(r, "fu3010z1"), missing, kKnotsPerKmh);
            read.degrees = Number(cut.Field(r, "dkl010z0"), missing);
        }
        EXPECT_TRUE(read.at.isValid()) << read.station.toStdString();
        reads.push_back(read);
    }
    return reads;
}

// The readings test takes files[0], files[1] and files[2] as ndbc, metar and swissmetnet, so this
// order must not change alone.
const FeedFormat kPerRow[] = { FeedFormat::Ndbc, FeedFormat::Metar, FeedFormat::SwissMetNet };

std::string NameOf(FeedFormat format)
{
    return FeedFormatName(format).toStdString();
}

HttpResponse Get(const SampleFeed& feed, const char* target, const char* method = "GET")
{
    HttpRequest request;
    request.method = method;
    request.target = target;
    return feed.Respond(request);
}

// Names are compared without regard to case, as HTTP has them, and the first match counts. An
// absent header gives an empty array, which a test below uses to check that none was sent.
QByteArray Header(const HttpResponse& response, const char* name)
{
    for (const auto& [key, value] : response.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Unpacks one complete gzip member. If the stream does not reach its end, the result is empty,
// even when some bytes had already been unpacked.
QByteArray Gunzipped(const QByteArray& packed)
{
    z_stream stream {};
    // 16 over the window's bits: a gzip wrapper, and nothing else, is taken.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return {};
    QByteArray plain;
    char buffer[4096];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = uInt(packed.size());
    int status = Z_OK;
    // Each pass offers the whole buffer anew and keeps the filled part: with 1000 bytes unused,
    // 4096 - 1000 = 3096 are appended. Input cut short also ends the loop, as zlib reports a
    // buffer error once it can make no progress.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        plain.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    EXPECT_EQ(status, Z_STREAM_END);
    EXPECT_EQ(stream.avail_in, 0u) << "nothing follows the gzip member";
    return status == Z_STREAM_END ? plain : QByteArray();
}
} // namespace

TEST(SampleFeedFormats, page_isByteForByteTheSameAsBefore)
{
    const ComputerZone zone("XST-5:30");
    SampleFeedOptions london = With(SampleFeed::MaxStations, 600, 9);
    london.zone = QStringLiteral("Europe/London");
    struct Case {
        SampleFeedOptions options;
        int steps; // of ten minutes after 14:30:17 UTC
        const char* sha256;
    };
    // Both sets of options are tried at the start, ten minutes on and 1000 steps on, which is
    // 600000 seconds later, 2026-12-29 13:10:17 UTC. A single changed byte, even white space,
    // changes the hash, so an intended change to the page needs new hashes here.
    const Case cases[] = {
        { {}, 0, "6e1782ca1fe7b3aab9be609b6e624937a7268c4377d74c8a3568ae4f889fa993" },
        { {}, 1, "9a1cc9fc6d4a04454f725ddc2881e03a40b8120e67d75ea1c963b33bff848525" },
        { {}, 1000, "9751267bf41e4c6aaee527e17e2329a1f4ed326849cfd49ac70f8d7ac1be445a" },
        { london, 0, "ea888830b0f9ce7355185114bf8e38a158bf2e965d86be31b009ead405e1e844" },
        { london, 1, "605ab631c05c7e32e9457792c9bb653491ac15de7c344b5e93749778d2f3700b" },
        { london, 1000, "7109564ad34f6f4aa37fc22435f099d74354189e7fc63d2dd7c89608ed5d3260" },
    };
    for (const Case& c : cases) {
        const SampleFeed feed(c.options);
        const QDateTime at = Utc(14, 30, 17).addSecs(qint64(c.steps) * 600);
        const QByteArray page = feed.Page(at);
        EXPECT_EQ(QCryptographicHash::hash(page, QCryptographicHash::Sha256).toHex(), c.sha256)
            << c.options.stations << " stations, " << c.steps << " steps";
        EXPECT_EQ(feed.File(FeedFormat::Table, at), page);
    }
}

TEST(SampleFeedFormats, files_haveTheirHeadersInOrderAndOneRowPerStation)
{
    struct Case {
        FeedFormat format;
        QStringList names; // the header's first names, in order
        QStringList units; // ndbc's second header line
        int preamble; // lines before the header
        const char* id; // the form of a station's identifier
    };
    const Case cases[] = {
        { FeedFormat::Ndbc,
            QStringList { "STN", "LAT", "LON", "YYYY", "MM", "DD", "hh", "mm", "WDIR", "WSPD", "GST", "WVHT",
                "DPD", "APD", "MWD", "PRES", "PTDY", "ATMP", "WTMP", "DEWP", "VIS", "TIDE" },
            QStringList { "text", "deg", "deg", "yr", "mo", "day", "hr", "mn", "degT", "m/s", "m/s", "m",
                "sec", "sec", "degT", "hPa", "hPa", "degC", "degC", "degC", "nmi", "ft" },
            0, "^X[A-Z]{3}1$" },
        { FeedFormat::Metar,
            QStringList { "raw_text", "station_id", "observation_time", "latitude", "longitude", "temp_c",
                "dewpoint_c", "wind_dir_degrees", "wind_speed_kt", "wind_gust_kt" },
            {}, 5, "^X[A-Z]{3}$" },
        { FeedFormat::SwissMetNet, QStringList { "Station/Location", "Date", "tre200s0" }, {}, 0,
            "^[A-Z]{3}$" },
    };
    for (const Case& c : cases) {
        for (const int stations : { 1, 20, SampleFeed::MaxStations }) {
            const QByteArray file = SampleFeed(With(stations, 60)).File(c.format, Utc(14, 30, 17));
            const Cut cut = CutFile(c.format, file);
            const std::string format = NameOf(c.format);
            EXPECT_EQ(cut.preamble.size(), c.preamble) << format;
            EXPECT_EQ(cut.names.mid(0, c.names.size()), c.names) << format;
            EXPECT_EQ(cut.units, c.units) << format;
            // Field finds the first column of a name, so a repeated name would hide the later
            // column.
            EXPECT_EQ(QSet<QString>(cut.names.begin(), cut.names.end()).size(), cut.names.size()) << format;
            ASSERT_EQ(cut.rows.size(), size_t(stations)) << format;
            // The set drops repeats, so its size equals the station count only if no two rows
            // share an identifier, even in the largest feed.
            std::set<QString> ids;
            const QRegularExpression id(QString::fromLatin1(c.id));
            for (const Read& read : ReadFile(c.format, file)) {
                EXPECT_TRUE(id.match(read.station).hasMatch()) << format << ' ' << read.station.toStdString();
                ids.insert(read.station);
            }
            EXPECT_EQ(ids.size(), size_t(stations)) << format;
        }
    }
    const Cut metar = CutFile(FeedFormat::Metar, SampleFeed().File(FeedFormat::Metar, Utc(14, 30, 17)));
    EXPECT_EQ(metar.preamble.last(), u"20 results");
    const QStringList swiss
        = CutFile(FeedFormat::SwissMetNet, SampleFeed().File(FeedFormat::SwissMetNet, Utc(14, 30, 17))).names;
    // The direction has to come before the speed, and the gust directly after the speed.
    EXPECT_LT(swiss.indexOf(u"dkl010z0"), swiss.indexOf(u"fu3010z0"));
    EXPECT_EQ(swiss.indexOf(u"fu3010z0") + 1, swiss.indexOf(u"fu3010z1"));
    for (size_t r = 0; r < metar.rows.size(); ++r) {
        // A METAR begins with its station and its day, hour and minute in UTC.
        const QDateTime at = QDateTime::fromString(metar.Field(r, "observation_time"), Qt::ISODate);
        // An observation at 14:29 on the 22nd has to begin with the station and 221429Z, so the
        // report and the separate time column agree.
        EXPECT_TRUE(metar.Field(r, "raw_text")
                        .startsWith(metar.Field(r, "station_id") + u' '
                            + at.toString(QStringLiteral("ddHHmm")) + u'Z'))
            << metar.Field(r, "raw_text").toStdString();
        for (const char* position : { "latitude", "longitude" })
            EXPECT_TRUE(Number(metar.Field(r, position), QString()).has_value()) << position;
    }
}

TEST(SampleFeedFormats, times_areEachStationsOwnInUtc_someALagBehind_andTheFormatsAgree)
{
    // The page's stamps in London while this computer is elsewhere: neither zone may reach the per-row times.
    const ComputerZone zone("XST-5:30");
    // Times are whole minutes within the last two intervals. With 60 seconds that would leave two
    // possible minutes, too few for the check below on more than three different times; 600
    // seconds leaves twenty.
    constexpr int kInterval = 600;
    SampleFeedOptions options = With(20, kInterval);
    options.zone = QStringLiteral("Europe/London");
    const SampleFeed feed(options);
    const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:00Z$"));
    int lagging = 0;
    int reports = 0;
    std::map<QString, QDateTime> last;
    for (int step = 0; step < 200; ++step) {
        const QDateTime now = Utc(14, 30, 17).addSecs(qint64(step) * kInterval);
        // Steps are counted in whole intervals from the epoch, so step times interval is the
        // second at which the current step began.
        const QDateTime stepStart
            = QDateTime::fromSecsSinceEpoch(feed.Step(now) * kInterval, QTimeZone::utc());
        std::vector<std::vector<Read>> files;
        for (const FeedFormat format : kPerRow)
            files.push_back(ReadFile(format, feed.File(format, now)));
        std::set<QDateTime> times;
        for (size_t s = 0; s < files[0].size(); ++s) {
            const QDateTime at = files[0][s].at;
            for (size_t f = 1; f < files.size(); ++f)
                EXPECT_EQ(files[f][s].at, at) << NameOf(kPerRow[f]) << ' ' << s << " at " << step;
            // For a step that starts at 14:30, a report may be from 14:11 to 14:30. The upper
            // bound keeps reports out of the future, and the lower one lets a station fall behind
            // by less than two intervals.
            EXPECT_LE(at, stepStart) << s << " at " << step;
            EXPECT_GT(at, stepStart.addSecs(-2 * kInterval)) << s << " at " << step;
            EXPECT_EQ(at.time().second(), 0);
            const QString& station = files[0][s].station;
            // A station's time may stand still from one step to the next, but not go back.
            if (last.count(station)) {
                EXPECT_GE(at, last[station]) << station.toStdString() << " at " << step;
            }
            last[station] = at;
            times.insert(at);
            ++reports;
            if (at <= stepStart.addSecs(-kInterval))
                ++lagging;
        }
        EXPECT_GT(times.size(), 3u) << "stations keep their own times, at " << step;
    }
    // With 20 stations over 200 steps there are 4000 reports, so the lagging ones have to number
    // from 1 to 999.
    EXPECT_GT(lagging, 0);
    EXPECT_LT(lagging, reports / 4);

    const Cut metar = CutFile(FeedFormat::Metar, feed.File(FeedFormat::Metar, Utc(14, 30, 17)));
    for (size_t r = 0; r < metar.rows.size(); ++r)
        EXPECT_TRUE(iso.match(metar.Field(r, "observation_time")).hasMatch())
            << metar.Field(r, "observation_time").toStdString();
}

TEST(SampleFeedFormats, readings_areThePagesInEveryFormat_withEachFormatsMissingMarkers)
{
    // The page's time cell is compared below with hours and minutes in UTC, so the computer's zone
    // is set to match.
    const ComputerZone zone("UTC");
    const SampleFeed feed;
    std::map<std::string, int> seen;
    // A thousand one-minute steps from midnight end at 16:39, so no hour and minute comes up
    // twice.
    for (int step = 0; step < 1000; ++step) {
        const QDateTime now = Utc(0, 0, 0).addSecs(qint64(step) * 60);
        const QString minute = now.toString(QStringLiteral("HH:mm"));
        std::vector<std::vector<Read>> files;
        std::vector<Cut> cuts;
        // Both forms are kept: the parsed values for comparing readings, and the raw fields for
        // the exact markers, which Number turns into an empty optional.
        for (const FeedFormat format : kPerRow) {
            const QByteArray file = feed.File(format, now);
            files.push_back(ReadFile(format, file));
            cuts.push_back(CutFile(format, file));
        }
        const QString page = QString::fromUtf8(feed.Page(now));
        const QStringList pageRows = page.split(QStringLiteral("<tr><td>")).mid(1);
        ASSERT_EQ(pageRows.size(), 20);
        for (size_t s = 0; s < 20; ++s) {
            const Read& ndbc = files[0][s];
            const Read& metar = files[1][s];
            const Read& swiss = files[2][s];
            const std::string at = ndbc.station.toStdString() + " at " + std::to_string(step);
            // The same reading, as each format rounds it.
            EXPECT_EQ(ndbc.temp, swiss.temp) << at;
            EXPECT_EQ(ndbc.temp, metar.temp) << at;
            // In a calm, ndbc leaves out the direction while swissmetnet may still give one, so
            // none is expected then. A missing speed is not a calm: an empty optional is unequal
            // to 0.0, and the direction is still compared.
            EXPECT_EQ(
                ndbc.degrees, swiss.degrees.has_value() && ndbc.knots != 0.0 ? swiss.degrees : std::nullopt)
                << at;
            ASSERT_EQ(ndbc.knots.has_value(), swiss.knots.has_value()) << at;
            ASSERT_EQ(ndbc.knots.has_value(), metar.knots.has_value()) << at;
            if (ndbc.knots) {
                // Half of 0.1 m/s is 0.097 knots and half of 0.1 km/h is 0.027, so speeds rounded
                // to tenths can lie 0.124 apart. With one side in whole knots it is 0.5 + 0.027.
                EXPECT_NEAR(*ndbc.knots, *swiss.knots, 0.15) << at;
                EXPECT_NEAR(*metar.knots, *swiss.knots, 0.55) << at;
                EXPECT_LE(*swiss.knots, 45.0) << at;
            }
            // North is 360 in metar and not 0, unlike in the other two formats, which run from 0
            // to below 360. A calm is left out of this check.
            if (metar.degrees && *metar.knots > 0) {
                EXPECT_GE(*metar.degrees, 10.0) << at;
                EXPECT_LE(*metar.degrees, 360.0) << at;
                // The difference is taken the short way round the circle: 360 against 2 gives 358,
                // and the smaller of 358 and 2 is 2. Rounding to tens alone accounts for up to 5
                // degrees.
                const double off = std::fmod(std::abs(*metar.degrees - *swiss.degrees), 360);
                EXPECT_LE(std::min(off, 360 - off), 5.5) << at;
            }
            for (const Read* read : { &ndbc, &swiss }) {
                if (read->degrees) {
                    EXPECT_GE(*read->degrees, 0.0) << at;
                    EXPECT_LT(*read->degrees, 360.0) << at;
                }
                if (read->gust) {
                    EXPECT_GE(*read->gust, *read->knots) << at;
                }
            }
            // A gust less than 10 knots above the wind must not appear in metar.
            if (metar.gust) {
                EXPECT_GE(*metar.gust - *metar.knots, 10.0) << at;
            }
            // A report of this very step reads as the page's row of this step does.
            const QStringList cells = pageRows[qsizetype(s)].split(QStringLiteral("<td>"));
            // A lagging report, or a page row with an older stamp, holds the reading of another
            // minute, so it is not compared.
            if (cells[2] == minute && ndbc.at.toString(QStringLiteral("HH:mm")) == minute) {
                ++seen["report of the page's step"];
                EXPECT_EQ(ndbc.temp, Number(cells[3], QStringLiteral("-"))) << at;
                // The raw field is used and not the knots, because the page's speed is in km/h
                // like that column.
                if (swiss.knots) {
                    EXPECT_NEAR(cuts[2].Field(s, "fu3010z0").toDouble(), cells[7].toDouble(), 0.55) << at;
                }
                if (swiss.degrees && cells[6] != u"CALM") {
                    // NNW has index 15 and N index 0, a turn of 15, but 16 - 15 = 1 is the short
                    // way. One point is allowed, since rounding can push a direction over a
                    // boundary.
                    const qsizetype turn = std::abs(
                        kPoints.indexOf(DirectionOfDegrees(*swiss.degrees)) - kPoints.indexOf(cells[6]));
                    EXPECT_LE(std::min(turn, 16 - turn), 1) << at << ' ' << cells[6].toStdString();
                }
            }

            // Each condition adds 1 or 0, so an entry counts the rows, out of 20 * 1000, in which
            // its case came up. Comparing raw text here makes a changed marker show up as a count
            // of zero.
            seen["ndbc ATMP MM"] += cuts[0].Field(s, "ATMP") == u"MM";
            seen["ndbc WSPD MM"] += cuts[0].Field(s, "WSPD") == u"MM";
            seen["ndbc GST MM, WSPD given"] += cuts[0].Field(s, "GST") == u"MM" && ndbc.knots;
            seen["ndbc WDIR MM, calm"] += cuts[0].Field(s, "WDIR") == u"MM" && ndbc.knots == 0.0;
            seen["ndbc WTMP given"] += cuts[0].Field(s, "WTMP") != u"MM";
            seen["metar temp_c empty"] += cuts[1].Field(s, "temp_c").isEmpty();
            seen["metar VRB"] += metar.variable;
            seen["metar gust given"] += metar.gust.has_value();
            seen["metar gust empty, wind given"] += !metar.gust && metar.knots;
            seen["swissmetnet tre200s0 -"] += cuts[2].Field(s, "tre200s0") == u"-";
            seen["swissmetnet fu3010z1 -, fu3010z0 given"]
                += cuts[2].Field(s, "fu3010z1") == u"-" && swiss.knots;
            seen["swissmetnet dkl010z0 -"] += cuts[2].Field(s, "dkl010z0") == u"-";
        }
    }
    // Each case has to turn up at least once, or the comparisons above would have run without it,
    // and not in all 20000 rows. A key that was not counted reads as 0 and fails.
    for (const char* kind : { "report of the page's step", "ndbc ATMP MM", "ndbc WSPD MM",
             "ndbc GST MM, WSPD given", "ndbc WDIR MM, calm", "ndbc WTMP given", "metar temp_c empty",
             "metar VRB", "metar gust given", "metar gust empty, wind given", "swissmetnet tre200s0 -",
             "swissmetnet fu3010z1 -, fu3010z0 given", "swissmetnet dkl010z0 -" }) {
        EXPECT_GT(seen[kind], 0) << kind;
        EXPECT_LT(seen[kind], 20000) << kind;
    }
}

TEST(SampleFeedFormats, respond_servesEveryFormatAtItsOwnPath_theMetarAlsoGzipped)
{
    struct Case {
        const char* target;
        const char* type;
        const char* starts; // the file's first bytes, once unpacked
    };
    const Case cases[] = {
        { "/observations.html", "text/html; charset=utf-8", "<!DOCTYPE html>" },
        { "/latest_obs.txt", "text/plain; charset=utf-8", "#STN" },
        { "/latest_obs.txt?x=1", "text/plain; charset=utf-8", "#STN" },
        { "/metars.cache.csv", "text/csv; charset=utf-8", "No errors\n" },
        { "/metars.cache.csv.gz", "application/gzip", "No errors\n" },
        { "/VQHA80.csv", "text/csv; charset=utf-8", "Station/Location;Date;" },
    };
    // A clock that stays in one step while the test runs.
    SampleFeedOptions options = With(20, 3600);
    // An hour-long step begins on the hour, so the calls below fall in the same step and their
    // files can be compared byte for byte.
    options.start = Utc(14, 0, 0);
    const SampleFeed feed(options);
    for (const Case& c : cases) {
        const HttpResponse response = Get(feed, c.target);
        EXPECT_EQ(response.status, 200) << c.target;
        EXPECT_EQ(Header(response, "Content-Type"), c.type) << c.target;
        // The packed file is itself the content, of type application/gzip. With a Content-Encoding
        // header, an HTTP client would unpack it on arrival.
        EXPECT_EQ(Header(response, "Content-Encoding"), QByteArray()) << c.target;
        const bool gzipped = QByteArray(c.target).endsWith(".gz");
        EXPECT_EQ(response.body.startsWith("\x1f\x8b"), gzipped) << c.target;
        const QByteArray file = gzipped ? Gunzipped(response.body) : response.body;
        EXPECT_TRUE(file.startsWith(c.starts)) << c.target;
        if (gzipped) {
            EXPECT_EQ(file, Get(feed, "/metars.cache.csv").body);
        }
    }
    for (const FeedFormat format :
        { FeedFormat::Table, FeedFormat::Ndbc, FeedFormat::Metar, FeedFormat::SwissMetNet })
        EXPECT_EQ(Get(feed, SampleFeed::PathOf(format).constData()).body, feed.File(format, feed.Now()))
            << NameOf(format);

    // Paths have to match in full and by case, and the 404 body has to list the paths that do
    // work.
    for (const char* target : { "/", "/latest_obs.txt/x", "/metars.cache.csv.gzip", "/vqha80.csv" }) {
        const HttpResponse response = Get(feed, target);
        EXPECT_EQ(response.status, 404) << target;
        for (const char* path :
            { "/observations.html", "/latest_obs.txt", "/metars.cache.csv.gz", "/VQHA80.csv" })
            EXPECT_TRUE(response.body.contains(path)) << target << ' ' << path;
    }
    EXPECT_EQ(Get(feed, "/VQHA80.csv", "POST").status, 404);
}

TEST(SampleFeedFormats, program_announcesTheAddressOfTheFormatItIsGiven)
{
    struct Case {
        QStringList arguments;
        int code; // -1: it serves until stopped
        const char* says; // on its first line of standard output, or on standard error when it refuses
    };
    const Case cases[] = {
        { {}, -1, "/observations.html (20 stations, new stamp every 60 s)" },
        { { "--format", "table" }, -1, "/observations.html (20 stations, new stamp every 60 s)" },
        { { "--format", "ndbc" }, -1, "/latest_obs.txt (20 stations, new readings every 60 s)" },
        { { "--format", "metar", "--stations", "5" }, -1,
            "/metars.cache.csv (5 stations, new readings every 60 s)" },
        { { "--format", "swissmetnet" }, -1, "/VQHA80.csv (20 stations, new readings every 60 s)" },
        { { "--format", "NDBC" }, 2, "--format takes table, ndbc, metar or swissmetnet, not 'NDBC'" },
        { { "--help" }, 0, "--format <NAME>" },
    };
    for (const Case& c : cases) {
        // A failed ASSERT leaves the test from inside the loop; the QProcess destructor then kills
        // a program that is still running.
        QProcess feed;
        // Port 0 lets the system choose a free one. The number is not known beforehand, so the
        // pattern below takes any digits.
        feed.start(QStringLiteral(SAMPLE_FEED_EXECUTABLE), QStringList { "--port", "0" } + c.arguments);
        ASSERT_TRUE(feed.waitForStarted(5000));
        const std::string arguments = c.arguments.join(u' ').toStdString();
        // These cases end by themselves: the help goes to standard output, a refusal to standard
        // error.
        if (c.code >= 0) {
            ASSERT_TRUE(feed.waitForFinished(5000)) << arguments;
            EXPECT_EQ(feed.exitCode(), c.code) << arguments;
            const QByteArray said = c.code == 0 ? feed.readAllStandardOutput() : feed.readAllStandardError();
            EXPECT_TRUE(said.contains(c.says)) << arguments << ": " << said.toStdString();
            continue;
        }
        // Output to a pipe is often held in a buffer, so the program has to flush this line while
        // it goes on serving, or the wait runs out.
        ASSERT_TRUE(feed.waitForReadyRead(5000)) << arguments;
        const QString line = QString::fromUtf8(feed.readLine()).trimmed();
        static const QRegularExpression form(
            QStringLiteral("^Sample feed on http://127\\.0\\.0\\.1:\\d+(/.*)$"));
        EXPECT_EQ(form.match(line).captured(1), QLatin1String(c.says)) << line.toStdString();
        ::kill(pid_t(feed.processId()), SIGTERM);
        // SIGTERM has to lead to an orderly exit with code 0 within five seconds.
        ASSERT_TRUE(feed.waitForFinished(5000)) << arguments;
        EXPECT_EQ(feed.exitCode(), 0) << arguments;
    }
}
