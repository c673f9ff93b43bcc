/*
 * Checks that station files in three formats become rows of one kind, with speeds in knots and
 * times in UTC, and that filters choose the right rows. Sample files and the rows expected from
 * them are paired in one table, which the first two tests walk. The other format tests alter
 * copies of the samples or build tiny files around a single detail. Rows are compared as text,
 * while the filter tests make their rows by hand and need no file.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "feeds/FeedFilter.h"
#include "feeds/FeedRow.h"

namespace {
// A knot is 1852 metres an hour, so 7.0 m/s is about 13.607 knots.
constexpr double kMsToKnots = 3600.0 / 1852.0;
constexpr Instant k1450 = 1797951000; // 2026-12-22T14:50:00Z

// Seventeen significant digits tell any two different doubles apart, so comparing the texts is as
// strict as comparing the values. A conversion that rounds differently in its last bit would fail.
QString Number(const std::optional<double>& value)
{
    return value ? QString::number(*value, 'g', 17) : QStringLiteral("-");
}

// Every field of a row, so that a failure shows the whole row.
QString Described(const FeedRow& row)
{
    // One arg call with all the strings replaces the places in a single pass, so a percent sign in
    // a station name cannot be taken for a later place.
    return QStringLiteral("%1 %2 temp %3 speed %4 gust %5 dir %6 at %7,%8")
        .arg(row.station, FormatUtcIso(row.at), Number(row.airTemp), Number(row.windSpeed),
            Number(row.windGust), Number(row.windDirDeg), Number(row.latitude), Number(row.longitude));
}

QStringList Described(const std::vector<FeedRow>& rows)
{
    QStringList described;
    for (const FeedRow& row : rows)
        described << Described(row);
    return described;
}

// The values stand next to each other with the same type, so the order matters: temperature,
// speed, gust, direction, then latitude and longitude. Speeds are given in knots.
FeedRow Row(const char* station, Instant at, std::optional<double> temp, std::optional<double> speed,
    std::optional<double> gust, std::optional<double> dir, std::optional<double> lat = {},
    std::optional<double> lon = {})
{
    return { QString::fromUtf8(station), at, temp, speed, gust, dir, lat, lon, {} };
}

std::string Name(FeedFormat format)
{
    return FeedFormatName(format).toStdString();
}

// Takes its argument by value, so the shared sample stays unchanged. The text must have plain line
// feeds, or a carriage return would be doubled.
QByteArray WithCrLf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// Written from the formats' descriptions: each holds a full row, a row of every missing marker, and a row
// whose time cannot be read.
const QByteArray kNdbc
    = "#STN       LAT      LON  YYYY MM DD hh mm WDIR WSPD   GST WVHT   PRES  ATMP  WTMP\n"
      "#text      deg      deg    yr mo day hr mn degT  m/s   m/s    m    hPa  degC  degC\n"
      "41001   34.724  -72.317  2026 12 22 14 50  250  7.0   9.5  1.2 1016.2  -1.5  23.0\n"
      "BURL1       MM       MM  2026 12 22 14 30   MM   MM    MM   MM     MM    MM    MM\n"
      "44013   42.346  -70.651  2026 12 22 MM 50  300  5.0   6.0  0.8 1020.1   4.0   9.0\n";
// The same stations and readings with the columns in another order, three unused ones gone and an
// unknown one added. The expected rows stay the same, so a reader that relied on positions would
// fail.
const QByteArray kNdbcMoved = "#STN  YYYY MM DD hh mm  ATMP   GST WSPD NEW      LON     LAT WDIR\n"
                              "#text   yr mo day hr mn degC   m/s  m/s  xx      deg     deg degT\n"
                              "41001 2026 12 22 14 50  -1.5   9.5  7.0   1  -72.317  34.724  250\n"
                              "BURL1 2026 12 22 14 30    MM    MM   MM  MM       MM      MM   MM\n"
                              "44013 2026 12 22 MM 50   4.0   6.0  5.0   2  -70.651  42.346  300\n";

// The header comes after several lines of preamble and has to be searched for. VRB gives no
// direction, EGLL has empty fields after its time, and the last row is skipped because its date
// has another form.
const QByteArray kMetar
    = "No errors\n"
      "No warnings\n"
      "4 ms\n"
      "data source=metars\n"
      "4 results\n"
      "raw_text,station_id,observation_time,latitude,longitude,temp_c,dewpoint_c,wind_dir_degrees,"
      "wind_speed_kt,wind_gust_kt,flight_category\n"
      "KJFK 221450Z 31015G25KT,KJFK,2026-12-22T14:50:00Z,40.6392,-73.7639,8.3,-6.1,310,15,25,VFR\n"
      "KBOS 221445Z VRB03KT,KBOS,2026-12-22T14:45:00Z,42.3606,-71.0097,-2,-8,VRB,3,,VFR\n"
      "KORD 221451Z 00000KT,KORD,2026-12-22T14:51:00Z,41.98,-87.9,1,-3,0,0,,VFR\n"
      "EGLL,EGLL,2026-12-22T14:50:00Z,,,,,,,,\n"
      "LFPG,LFPG,22/12/2026 14:50,49.01,2.55,5,1,200,10,,VFR\n";
// The comma inside the quoted text tests the splitting: cut at every comma, the KJFK row would
// shift by one and its latitude would read 4 instead of 40.6392. KBOS has quotes around its
// station and its speed, which must not become part of the values.
const QByteArray kMetarMoved
    = "No errors\n"
      "station_id,wind_gust_kt,wind_speed_kt,wind_dir_degrees,observation_time,temp_c,"
      "longitude,raw_text,elevation_m,latitude\n"
      "KJFK,25,15,310,2026-12-22T14:50:00Z,8.3,-73.7639,\"KJFK, 221450Z\",4,40.6392\n"
      "\"KBOS\",,\"3\",VRB,2026-12-22T14:45:00Z,-2,-71.0097,KBOS,6,42.3606\n"
      "KORD,,0,0,2026-12-22T14:51:00Z,1,-87.9,KORD,200,41.98\n"
      "EGLL,,,,2026-12-22T14:50:00Z,,,EGLL,,\n"
      "LFPG,,10,200,22/12/2026 14:50,5,2.55,LFPG,119,49.01\n";

// A time here is twelve digits, from the year down to the minute. The GVE row stops at the hour,
// so it is skipped, while the SMA row has a time and is kept with no readings.
const QByteArray kSwissMetNet
    = "Station/Location;Date;tre200s0;rre150z0;ure200s0;dkl010z0;fu3010z0;fu3010z1;prestas0\n"
      "BER;202612221450;-2.5;0.0;88.1;240;14.4;27.0;948.2\n"
      "SMA;202612221450;-;-;-;-;-;-;-\n"
      "GVE;2026122214;4.1;0.0;70.2;210;9.0;18.0;970.3\n";
const QByteArray kSwissMetNetMoved = "Station/Location;fu3010z1;dkl010z0;Date;new0001;fu3010z0;tre200s0\n"
                                     "BER;27.0;240;202612221450;1;14.4;-2.5\n"
                                     "SMA;-;-;202612221450;-;-;-\n"
                                     "GVE;18.0;210;2026122214;2;9.0;4.1\n";

// The files are held by reference, so the samples must be defined above this table: objects in one
// source file are initialised in order of definition. The rows list only what should survive, in
// file order.
const struct {
    FeedFormat format;
    const QByteArray& file;
    const QByteArray& moved;
    std::vector<FeedRow> rows;
} kFormats[] = {
    { FeedFormat::Ndbc, kNdbc, kNdbcMoved,
        { Row("41001", k1450, -1.5, 7.0 * kMsToKnots, 9.5 * kMsToKnots, 250, 34.724, -72.317),
            Row("BURL1", k1450 - 1200, {}, {}, {}, {}) } },
    { FeedFormat::Metar, kMetar, kMetarMoved,
        { Row("KJFK", k1450, 8.3, 15, 25, 310, 40.6392, -73.7639),
            Row("KBOS", k1450 - 300, -2, 3, {}, {}, 42.3606, -71.0097),
            // A calm: no direction, though the file writes 0.
            Row("KORD", k1450 + 60, 1, 0, {}, {}, 41.98, -87.9), Row("EGLL", k1450, {}, {}, {}, {}) } },
    { FeedFormat::SwissMetNet, kSwissMetNet, kSwissMetNetMoved,
        { Row("BER", k1450, -2.5, 14.4 / 1.852, 27.0 / 1.852, 240), Row("SMA", k1450, {}, {}, {}, {}) } },
};
} // namespace

TEST(FeedFormats, rowsInTheRecordsUnits_missingMarkersAsNone_rowsWithoutATimeSkipped)
{
    for (const auto& f : kFormats) {
        const FeedRows read = ReadFeedRows(f.format, f.file);
        EXPECT_EQ(read.error, QString()) << Name(f.format);
        EXPECT_EQ(Described(read.rows), Described(f.rows)) << Name(f.format);
    }
}

// A carriage return left in place would stick to the last column's name and value. A byte order
// mark left in place would stick to the first line, which is the header itself in two of the three
// formats.
TEST(FeedFormats, columnsFoundByName_whateverTheirOrder_lineEndsAndAByteOrderMarkAlike)
{
    for (const auto& f : kFormats) {
        const QStringList expected = Described(f.rows);
        for (const QByteArray& file : { f.moved, WithCrLf(f.moved), "\xEF\xBB\xBF" + f.moved })
            EXPECT_EQ(Described(ReadFeedRows(f.format, file).rows), expected)
                << Name(f.format) << file.toStdString();
    }
}

// Two failures are told apart: no line that looks like the header, and a header that lacks a
// needed column. An empty file counts as the first kind. The replacements work on copies because
// the samples are shared with the other tests.
TEST(FeedFormats, aFileNotInItsFormatSaysWhy)
{
    const QByteArray page = "<html><body><p>Last updated: 2:50pm 22 December 2026</p><table>"
                            "<tr><td>Station</td><td>Wind</td></tr></table></body></html>\n";
    const struct {
        FeedFormat format;
        QByteArray file;
        const char* error;
    } cases[] = {
        { FeedFormat::Ndbc, kMetar, "it has no header line naming STN" },
        { FeedFormat::Ndbc, QByteArray(kNdbc).replace(" WSPD", " SPD "), "it has no column WSPD" },
        { FeedFormat::Ndbc, QByteArray(kNdbc).replace("#STN", " STN"), "it has no header line naming STN" },
        { FeedFormat::Metar, kSwissMetNet, "it has no header line naming station_id" },
        { FeedFormat::Metar, page, "it has no header line naming station_id" },
        { FeedFormat::Metar, QByteArray(kMetar).replace("wind_speed_kt", "wind_kt"),
            "it has no column wind_speed_kt" },
        { FeedFormat::Metar, QByteArray(kMetar).replace("observation_time", "time"),
            "it has no column observation_time" },
        { FeedFormat::SwissMetNet, kNdbc, "it has no header line naming Station/Location" },
        { FeedFormat::SwissMetNet, QByteArray(), "it has no header line naming Station/Location" },
        { FeedFormat::SwissMetNet, QByteArray(kSwissMetNet).replace("dkl010z0", "dkl010z1"),
            "it has no column dkl010z0" },
    };
    for (const auto& c : cases) {
        const FeedRows read = ReadFeedRows(c.format, c.file);
        EXPECT_EQ(read.error, QLatin1String(c.error)) << Name(c.format) << c.file.toStdString();
        // A file with an error must not hand over rows as well.
        EXPECT_TRUE(read.rows.empty());
    }
}

// The header alone decides whether there is an error; rows without a readable time or a station
// are dropped silently. These headers have no gust, temperature or position, which shows that
// those columns may be absent.
TEST(FeedFormats, aRightHeaderOverUnreadableRowsGivesNoRowsAndNoError)
{
    const struct {
        FeedFormat format;
        QByteArray file;
    } cases[] = {
        { FeedFormat::Ndbc,
            "#STN YYYY MM DD hh mm WDIR WSPD\n#text yr mo day hr mn degT m/s\nA 2026 MM 22 14 50 1 1\n"
            "MM 2026 12 22 14 50 1 1\n" },
        { FeedFormat::Metar,
            "station_id,observation_time,wind_dir_degrees,wind_speed_kt\n,2026-12-22T14:50:00Z,1,1\n" },
        { FeedFormat::SwissMetNet,
            "Station/Location;Date;dkl010z0;fu3010z0\nBER;-;1;1\n-;202612221450;1;1\n\n" },
        // A quoted empty station names none.
        { FeedFormat::Ndbc, "#STN YYYY MM DD hh mm WDIR WSPD\n\"\" 2026 12 22 14 50 1 1\n" },
        { FeedFormat::SwissMetNet, "Station/Location;Date;dkl010z0;fu3010z0\n\" \";202612221450;1;1\n" },
    };
    for (const auto& c : cases) {
        const FeedRows read = ReadFeedRows(c.format, c.file);
        EXPECT_EQ(read.error, QString()) << Name(c.format);
        EXPECT_TRUE(read.rows.empty()) << Name(c.format);
    }
}

// 1e308 m/s is finite, but the factor of about 1.94 takes it past the largest double, near
// 1.8e308, so the speed becomes none. 1e300 stays finite and is kept: the two values are judged
// separately, and the row survives.
TEST(FeedFormats, aSpeedTooLargeForKnotsIsNoSpeed)
{
    const FeedRows read = ReadFeedRows(
        FeedFormat::Ndbc, "#STN YYYY MM DD hh mm WDIR WSPD GST\n41003 2026 12 22 14 50 10 1e308 1e300\n");
    ASSERT_EQ(read.rows.size(), 1u);
    EXPECT_FALSE(read.rows[0].windSpeed.has_value());
    ASSERT_TRUE(read.rows[0].windGust.has_value());
    EXPECT_TRUE(std::isfinite(*read.rows[0].windGust));
}

// An offset is applied and not ignored: 15:50 at +01:00 and 12:20 at -0230 are both 14:50 UTC. A
// METAR time without a zone is refused instead of being taken as UTC or local time.
TEST(FeedFormats, timesAreReadAsUtc_aTimeThatIsNoneSkipsItsRow)
{
    const struct {
        FeedFormat format;
        const char* time;
        std::optional<Instant> at;
    } cases[] = {
        { FeedFormat::Metar, "2026-12-22T14:50:00Z", k1450 },
        { FeedFormat::Metar, "2026-12-22T14:50Z", k1450 },
        { FeedFormat::Metar, "2026-12-22T14:50:00.250Z", k1450 },
        { FeedFormat::Metar, "2026-12-22T15:50:00+01:00", k1450 },
        { FeedFormat::Metar, "2026-12-22T12:20:00-0230", k1450 },
        { FeedFormat::Metar, "2024-02-29T00:00:00Z", 1709164800 },
        { FeedFormat::Metar, "2026-12-22T14:50:00", {} },
        { FeedFormat::Metar, "2026-12-22 14:50:00Z", {} },
        { FeedFormat::Metar, "2026-02-29T14:50:00Z", {} },
        { FeedFormat::Metar, "2026-12-22T24:00:00Z", {} },
        { FeedFormat::Metar, "2026-12-22T14:50:00Zulu", {} },
        { FeedFormat::SwissMetNet, "202612221450", k1450 },
        { FeedFormat::SwissMetNet, "20261222145", {} },
        { FeedFormat::SwissMetNet, "202613221450", {} },
        { FeedFormat::SwissMetNet, "2026122214.5", {} },
        { FeedFormat::Ndbc, "2026 12 22 14 50", k1450 },
        { FeedFormat::Ndbc, "2026 12 32 14 50", {} },
        { FeedFormat::Ndbc, "2026 12 22 14 60", {} },
        { FeedFormat::Ndbc, "2026 12 22 14 5x", {} },
    };
    for (const auto& c : cases) {
        QByteArray file;
        // The three files carry the same minimal columns and valid wind values, so the time alone
        // decides whether the row is kept.
        switch (c.format) {
        case FeedFormat::Metar:
            file = QByteArray("station_id,observation_time,wind_dir_degrees,wind_speed_kt\nA,") + c.time
                + ",1,1\n";
            break;
        case FeedFormat::SwissMetNet:
            file = QByteArray("Station/Location;Date;dkl010z0;fu3010z0\nA;") + c.time + ";1;1\n";
            break;
        default:
            file = QByteArray("#STN YYYY MM DD hh mm WDIR WSPD\nA ") + c.time + " 1 1\n";
        }
        const FeedRows read = ReadFeedRows(c.format, file);
        // This has to stop the test on a wrong count, because front() below needs a row.
        ASSERT_EQ(read.rows.size(), c.at ? 1u : 0u) << c.time;
        if (c.at) {
            EXPECT_EQ(FormatUtcIso(read.rows.front().at), FormatUtcIso(*c.at)) << c.time;
        }
    }
}

TEST(FeedFilter, allOrTheNamesExactly_inTheFilesOrder)
{
    // KJFK appears twice with different times, to show that a name selects all its rows and not
    // just the first.
    const std::vector<FeedRow> rows = { Row("KJFK", k1450, {}, 1, {}, {}), Row("BER", k1450, {}, 2, {}, {}),
        Row("KBOS", k1450, {}, 3, {}, {}), Row("KJFK", k1450 + 600, {}, 4, {}, {}) };
    EXPECT_EQ(Described(Filtered(rows, FeedFilter {})), Described(rows));
    FeedFilter names { FeedFilter::Kind::Names,
        { QStringLiteral("KBOS"), QStringLiteral("KJFK"), QStringLiteral("ber") } };
    // Lower case ber does not match BER, and KBOS being named first does not move it ahead of
    // KJFK.
    EXPECT_EQ(Described(Filtered(rows, names)), Described(std::vector { rows[0], rows[2], rows[3] }));
    // An empty list of names selects nothing; it does not fall back to every row.
    names.names.clear();
    EXPECT_TRUE(Filtered(rows, names).empty());
}

TEST(FeedFilter, nearIsAGreatCircleDistanceWithinTheKilometres_aRowWithoutAPositionIsNot)
{
    const struct {
        double fromLat, fromLon, kilometres;
        std::optional<double> lat, lon;
        bool near;
    } cases[] = {
        { 46, 7, 100, 46.8993, 7, true }, // 99.998 km north
        { 46, 7, 100, 46.8994, 7, false }, // 100.009 km
        { 46, 7, 100, 46, 8.29, true }, // 99.64 km east along the parallel, 143 km as degrees of the equator
        { 0, 179.5, 111.1951, 0, -179.5, true }, // 111.19508 km across the date line
        { 0, 179.5, 111.1950, 0, -179.5, false },
        { 46, 7, 0, 46, 7, true },
        { 46, 7, 20000, {}, {}, false },
        { 46, 7, 20000, 46, {}, false },
    };
    for (const auto& c : cases) {
        const FeedFilter near { FeedFilter::Kind::Near, {}, c.fromLat, c.fromLon, c.kilometres };
        const std::vector<FeedRow> rows = { Row("A", k1450, {}, 1, {}, {}, c.lat, c.lon) };
        EXPECT_EQ(Filtered(rows, near).size(), c.near ? 1u : 0u) << Described(rows.front()).toStdString();
    }
}
