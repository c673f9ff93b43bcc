/*
 * Checks the generated observations page by reading it back and comparing the result with fixed
 * times, limits and names. A typical test builds a feed, asks for the page at a chosen UTC instant
 * and passes the bytes to Read, which yields the stamp line and the rows of the first table;
 * Stamp, DataRows and Names then work on that result. The page shows local time, so tests that
 * compare it with literal clock times hold the process time zone for their scope. The last tests
 * cover the HTTP answers and the messages for refused options.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <time.h>

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include "SampleFeed.h"

namespace {
// Clockwise from north, so neighbours are one compass point apart and the last wraps round to the
// first. The wander test measures turns as distances between indexes and depends on this order.
const QStringList kDirections { "N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSW", "SW", "WSW",
    "W", "WNW", "NW", "NNW" };

// The tag is kept in lower case and without its slash, so a closing td would look like one more td
// cell.
struct Cell {
    QString tag;
    QString text;
};
using Row = std::vector<Cell>;

// The page as the program's reader sees it: the rest of the marker line, and the first table cut into rows
// at every tr tag and into cells at every td or th tag, closing ones included.
struct ReadPage {
    QString page;
    QString stampLine;
    std::vector<Row> rows;
};

// Makes one pass over the tags: the text between two tags goes to the cell opened last, then the
// tag itself may open a new row or cell. A page without the marker gives an empty stamp line and
// one without a closed table gives no rows. Neither is reported, so callers must check sizes
// before they index.
ReadPage Read(const QByteArray& bytes)
{
    ReadPage read { QString::fromUtf8(bytes), {}, {} };
    const QString& page = read.page;
    const QString marker = QStringLiteral("Last updated:");
    const qsizetype at = page.indexOf(marker);
    if (at >= 0) {
        const qsizetype from = at + marker.size();
        // Stopping at either line end character keeps a carriage return out of the stamp. When the
        // marker is on the last line, end is -1 and mid takes the rest of the page.
        const qsizetype end = page.indexOf(QRegularExpression(QStringLiteral("[\r\n]")), from);
        read.stampLine = page.mid(from, end < 0 ? -1 : end - from);
    }

    const qsizetype open = page.indexOf(QStringLiteral("<table"), 0, Qt::CaseInsensitive);
    const qsizetype close = page.indexOf(QStringLiteral("</table"), open, Qt::CaseInsensitive);
    if (open < 0 || close < 0)
        return read;
    const QString table = page.mid(open, close - open);
    // The slash has a group of its own, so opening and closing tags give the same name in group 2.
    // Attributes are matched but not kept.
    static const QRegularExpression tag(QStringLiteral("<(/?)(\\w+)[^>]*>"));
    qsizetype textStart = 0;
    // Text is dropped while the current row has no cell to hold it. Tags inside a cell cut its
    // text into pieces, which are trimmed one by one and joined without a space.
    const auto takeText = [&](qsizetype end) {
        const QString text = table.mid(textStart, end - textStart).trimmed();
        if (!text.isEmpty() && !read.rows.empty() && !read.rows.back().empty())
            read.rows.back().back().text += text;
    };
    for (auto matches = tag.globalMatch(table); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        takeText(match.capturedStart());
        textStart = match.capturedEnd();
        const QString name = match.captured(2).toLower();
        if (name == u"tr")
            read.rows.emplace_back();
        else if ((name == u"td" || name == u"th") && !read.rows.empty())
            read.rows.back().push_back({ name, {} });
    }
    // With unclosed cells no tag follows the text of the last one, so it would be lost without
    // this call.
    takeText(table.size());
    return read;
}

// The stamp the way the line is written: "14:30:00 local time, Tuesday 22 December 2026", in local time.
QDateTime Stamp(const ReadPage& read)
{
    // The leading space is part of the form because Read keeps everything after the colon. The
    // anchors refuse extra text at either end.
    static const QRegularExpression form(
        QStringLiteral("^ (\\d\\d):(\\d\\d):(\\d\\d) local time, (\\w+) (\\d{1,2}) (\\w+) (\\d{4})$"));
    const QRegularExpressionMatch match = form.match(read.stampLine);
    if (!match.hasMatch())
        return {};
    const QLocale english = QLocale::c();
    // An unknown month name leaves 0, which makes the date invalid. The weekday of an invalid date
    // is 0 and has an empty name, so the weekday check below refuses that case too.
    int month = 0;
    for (int m = 1; m <= 12; ++m) {
        if (english.monthName(m) == match.captured(6))
            month = m;
    }
    const QDate date(match.captured(7).toInt(), month, match.captured(5).toInt());
    // The weekday must agree with the date: 22 December 2026 is a Tuesday, so the same line with
    // Monday gives an invalid result.
    if (english.dayName(date.dayOfWeek()) != match.captured(4))
        return {};
    const QTime time(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // QDateTime compares instants, so callers can compare this local time with a UTC one directly.
    return QDateTime(date, time, Qt::LocalTime);
}

// Skips the two heading rows. The size check keeps begin() + 2 within the vector when the page has
// fewer rows.
std::vector<Row> DataRows(const ReadPage& read)
{
    return read.rows.size() < 2 ? std::vector<Row>()
                                : std::vector<Row>(read.rows.begin() + 2, read.rows.end());
}

// A row without cells gives an empty name instead of being left out, so a name keeps the index of
// its row.
QStringList Names(const ReadPage& read)
{
    QStringList names;
    for (const Row& row : DataRows(read))
        names << (row.empty() ? QString() : row[0].text);
    return names;
}

QDateTime Utc(int hour, int minute, int second)
{
    return QDateTime(QDate(2026, 12, 22), QTime(hour, minute, second), Qt::UTC);
}

// Sets the local time zone for one scope, so that local time and UTC differ whatever the machine's zone.
class LocalZone {
public:
    // The members are initialised before the body runs, so the old value is saved before it is
    // overwritten. tzset makes the C library read TZ again.
    explicit LocalZone(const char* zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        // qgetenv returns an empty array both for an unset variable and for an empty one, so m_had
        // decides whether to restore or to unset.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    // A copy would put the old zone back when it is destroyed, possibly while the first object's
    // scope is still running.
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

// Options not named here keep their defaults. The fixed default seed makes pages repeatable
// between runs.
SampleFeedOptions With(int stations, int intervalSeconds, quint32 seed = 1)
{
    SampleFeedOptions options;
    options.stations = stations;
    options.intervalSeconds = intervalSeconds;
    options.seed = seed;
    return options;
}
} // namespace

TEST(SampleFeed, page_stampLineIsTheStepStartInLocalTime)
{
    // A TZ string counts the offset westwards, so -5:30 puts local time five and a half hours
    // ahead of UTC and 14:30 becomes 20:00. The half hour makes a mix-up show in the minutes too.
    const LocalZone zone("XST-5:30");
    const SampleFeed feed;
    const ReadPage read = Read(feed.Page(Utc(14, 30, 17)));
    EXPECT_EQ(read.page.count(QStringLiteral("Last updated:")), 1);
    EXPECT_EQ(read.stampLine, u" 20:00:00 local time, Tuesday 22 December 2026");
    EXPECT_EQ(Stamp(read), Utc(14, 30, 0));
    EXPECT_LT(
        read.page.indexOf(QStringLiteral("Last updated:")), read.page.indexOf(QStringLiteral("<table")));
    // These two stop the test before the indexing below could run past the end. Row 2 is the first
    // station row.
    ASSERT_GT(read.rows.size(), 2u);
    ASSERT_GT(read.rows[2].size(), 2u);
    EXPECT_EQ(read.rows[2][2].text, u"20:00");
}

TEST(SampleFeed, zoneAndStart_writeTheStampsInThatZoneFromThatTime_acrossTheChangeOfTheClocks)
{
    // With the process in UTC, a feed that ignored its zone option would write 00:50 for the first
    // page, not 01:50.
    const LocalZone zone("UTC");
    SampleFeedOptions options = With(3, 600);
    options.zone = QStringLiteral("Europe/London");
    options.start = QDateTime::fromString(QStringLiteral("2026-10-25T00:55:00Z"), Qt::ISODate);
    ASSERT_EQ(SampleFeed::Problem(options), QString());
    const SampleFeed feed(options);
    // The second of slack covers time passing between building the feed and asking for its clock.
    EXPECT_LE(std::abs(feed.Now().secsTo(*options.start)), 1);
    // 00:55 and 01:05 UTC: the last summer time stamp, then one of the repeated hour.
    EXPECT_EQ(Read(feed.Page(*options.start)).stampLine, u" 01:50:00 local time, Sunday 25 October 2026");
    EXPECT_EQ(Read(feed.Page(options.start->addSecs(600))).stampLine,
        u" 01:00:00 local time, Sunday 25 October 2026");

    // The start is still the accepted one, so the unknown zone is the sole cause of the message.
    options.zone = QStringLiteral("Nowhere/Atlantis");
    EXPECT_TRUE(SampleFeed::Problem(options).contains(u"--zone"))
        << SampleFeed::Problem(options).toStdString();
}

TEST(SampleFeed, page_firstTableHasTwoHeadingRowsThenOneNineCellRowPerStation)
{
    const SampleFeed feed;
    const ReadPage read = Read(feed.Page(Utc(9, 5, 0)));
    EXPECT_EQ(read.page.count(QStringLiteral("<table"), Qt::CaseInsensitive), 1);
    EXPECT_EQ(read.page.count(QStringLiteral("</table>"), Qt::CaseInsensitive), 1);
    // Read opens a row or cell at closing tags as well, so a closing tr after each row would
    // double the 22 rows expected below.
    for (const char* closing : { "</td", "</th", "</tr" })
        EXPECT_FALSE(read.page.contains(QLatin1String(closing), Qt::CaseInsensitive)) << closing;

    ASSERT_EQ(read.rows.size(), 22u);
    for (size_t r = 0; r < read.rows.size(); ++r) {
        const bool heading = r < 2;
        EXPECT_FALSE(read.rows[r].empty()) << r;
        for (const Cell& cell : read.rows[r])
            EXPECT_EQ(cell.tag, heading ? u"th" : u"td") << r;
        if (!heading) {
            EXPECT_EQ(read.rows[r].size(), 9u) << r;
        }
    }
    // No zone is fixed in this test, so the expected text is computed in the machine's own zone.
    const QString time = Utc(9, 5, 0).toLocalTime().toString(QStringLiteral("HH:mm"));
    for (const Row& row : DataRows(read)) {
        ASSERT_EQ(row.size(), 9u);
        EXPECT_FALSE(row[1].text.isEmpty()) << row[0].text.toStdString();
        EXPECT_EQ(row[2].text, time) << row[0].text.toStdString();
    }

    const QStringList names = Names(read);
    // The set drops duplicates, so 20 entries mean that no two stations share a name.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 20);
    // Accented letters check the UTF-8 encoding. The apostrophe must be written as it is, since
    // Read decodes no entities.
    for (const char* name : { "Pointe-à-Pitre", "Île de Ré", "Cape d'Aguilar" })
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name;
}

TEST(SampleFeed, page_stationsOptionTakesTheFirstNames)
{
    // The full list serves as the reference: smaller feeds must return its beginning, in the same
    // order.
    const QStringList all = Names(Read(SampleFeed(With(SampleFeed::MaxStations, 60)).Page(Utc(0, 0, 0))));
    ASSERT_EQ(all.size(), SampleFeed::MaxStations);
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), SampleFeed::MaxStations);
    for (const QString& name : all)
        EXPECT_FALSE(name.contains(u'<') || name.contains(u'>') || name.contains(u'&')) << name.toStdString();

    for (int stations : { 1, 7, 20 }) {
        const ReadPage read = Read(SampleFeed(With(stations, 60)).Page(Utc(0, 0, 0)));
        EXPECT_EQ(read.rows.size(), size_t(stations) + 2);
        EXPECT_EQ(Names(read), all.first(stations)) << stations;
    }
}

TEST(SampleFeed, page_holdsWithinAStepAndMovesAtTheNext)
{
    const LocalZone zone("XST-5:30");
    for (int interval : { 1, 60, 3600 }) {
        const SampleFeed feed(With(20, interval));
        const QDateTime now = Utc(14, 31, 42);
        // Integer division drops the part of a step already passed: 14:31:42 becomes 14:31:00 for
        // 60 and 14:00:00 for 3600, and stays as it is for 1. In the zone set above, the hourly
        // step begins at 19:30 local time, which shows that steps are counted from the epoch and
        // not from the local hour.
        const QDateTime start = QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch() / interval * interval);
        const QByteArray page = feed.Page(start);
        EXPECT_EQ(Stamp(Read(page)), start) << interval;
        // The last second of the step; with an interval of 1 it is the start itself.
        EXPECT_EQ(feed.Page(start.addSecs(interval - 1)), page) << interval;
        EXPECT_EQ(feed.Page(now), feed.Page(now)) << interval;
        EXPECT_EQ(Stamp(Read(feed.Page(start.addSecs(interval)))), start.addSecs(interval)) << interval;
        // One second before the start already belongs to the step before, so its stamp lies a
        // whole interval back.
        EXPECT_EQ(Stamp(Read(feed.Page(start.addSecs(-1)))), start.addSecs(-interval)) << interval;
    }
}

TEST(SampleFeed, page_isAFunctionOfSeedAndStep)
{
    const QDateTime now = Utc(18, 0, 30);
    const ReadPage read = Read(SampleFeed(With(20, 60, 7)).Page(now));
    // A second, separately built feed must give the same bytes, so a page cannot depend on what an
    // object produced earlier.
    EXPECT_EQ(SampleFeed(With(20, 60, 7)).Page(now), read.page.toUtf8());

    const ReadPage otherSeed = Read(SampleFeed(With(20, 60, 8)).Page(now));
    // The seed may change the readings but neither the stamp nor the stations.
    EXPECT_EQ(otherSeed.stampLine, read.stampLine);
    EXPECT_EQ(Names(otherSeed), Names(read));
    EXPECT_NE(otherSeed.page, read.page);

    EXPECT_NE(SampleFeed(With(20, 60, 7)).Page(now.addSecs(60)), read.page.toUtf8());
}

// Walks 1000 consecutive minutes, from 00:00 to 16:39 UTC, with two kinds of checks: limits on the
// values of one page, and limits on the change since the page before.
TEST(SampleFeed, readings_stayPlausibleAndWanderSlowly)
{
    const SampleFeed feed;
    static const QRegularExpression tenths(QStringLiteral("^-?\\d+\\.\\d$"));
    static const QRegularExpression whole(QStringLiteral("^\\d+$"));
    static const QRegularExpression knots(QStringLiteral("^\\d+(\\.\\d)?$"));
    constexpr int kSteps = 1000;
    constexpr int kStations = 20;
    int missing = 0;
    int calm = 0;
    std::vector<std::set<QString>> directionsSeen(kStations);
    std::vector<std::set<QString>> tempsSeen(kStations);
    std::vector<Row> previous;
    for (int step = 0; step < kSteps; ++step) {
        const std::vector<Row> rows = DataRows(Read(feed.Page(Utc(0, 0, 0).addSecs(qint64(step) * 60))));
        ASSERT_EQ(rows.size(), size_t(kStations));
        for (int s = 0; s < kStations; ++s) {
            const Row& row = rows[size_t(s)];
            ASSERT_EQ(row.size(), 9u);
            const std::string name = row[0].text.toStdString();
            const QString& temp = row[3].text;
            const QString& direction = row[6].text;
            // The temperature may be missing; the number columns checked below must hold a number
            // in every row.
            if (temp == u"-") {
                ++missing;
            } else {
                ASSERT_TRUE(tenths.match(temp).hasMatch()) << name << ' ' << temp.toStdString();
                EXPECT_GE(temp.toDouble(), -20.0) << name;
                EXPECT_LE(temp.toDouble(), 45.0) << name;
                tempsSeen[size_t(s)].insert(temp);
            }
            ASSERT_TRUE(whole.match(row[4].text).hasMatch()) << name << ' ' << row[4].text.toStdString();
            EXPECT_LE(row[4].text.toInt(), 100) << name;
            ASSERT_TRUE(tenths.match(row[5].text).hasMatch()) << name << ' ' << row[5].text.toStdString();
            EXPECT_GE(row[5].text.toDouble(), 960.0) << name;
            EXPECT_LE(row[5].text.toDouble(), 1050.0) << name;
            ASSERT_TRUE(whole.match(row[7].text).hasMatch()) << name << ' ' << row[7].text.toStdString();
            ASSERT_TRUE(knots.match(row[8].text).hasMatch()) << name << ' ' << row[8].text.toStdString();
            const double kmh = row[7].text.toDouble();
            const double kts = row[8].text.toDouble();
            EXPECT_LE(kts, 45.0) << name;
            // Both columns must give the same speed: 20 km/h is 10.799 knots, written 10.8. The
            // tolerance is half of the last written digit, plus a little for binary rounding.
            EXPECT_NEAR(kts, kmh / 1.852, 0.05 + 1e-9) << name;
            if (direction == u"CALM") {
                ++calm;
                EXPECT_EQ(kmh, 0) << name;
            } else {
                EXPECT_TRUE(kDirections.contains(direction)) << name << ' ' << direction.toStdString();
                EXPECT_GT(kmh, 0) << name;
                directionsSeen[size_t(s)].insert(direction);
            }

            if (previous.empty())
                continue;
            const Row& before = previous[size_t(s)];
            // A gap on either side skips the comparison, so the value after a gap is not measured
            // against the one before it.
            if (before[3].text != u"-" && temp != u"-") {
                EXPECT_LE(std::abs(temp.toDouble() - before[3].text.toDouble()), 0.5)
                    << name << " at " << step;
            }
            EXPECT_LE(std::abs(row[4].text.toInt() - before[4].text.toInt()), 2) << name << " at " << step;
            // Tenths have no exact binary form, so a true change of 0.2 can come out slightly
            // larger; the small addition absorbs that.
            EXPECT_LE(std::abs(row[5].text.toDouble() - before[5].text.toDouble()), 0.2 + 1e-9) << name;
            EXPECT_LE(std::abs(kts - before[8].text.toDouble()), 3.0) << name << " at " << step;
            // CALM is not in the list and gives -1, so turns into or out of a calm are not judged.
            const qsizetype from = kDirections.indexOf(before[6].text);
            const qsizetype to = kDirections.indexOf(direction);
            if (from >= 0 && to >= 0) {
                const qsizetype turn = std::abs(to - from);
                // Takes the shorter way round the compass: from NNW at 15 to NNE at 1 is 14 points
                // one way and 2 the other, which passes.
                EXPECT_LE(std::min(turn, kDirections.size() - turn), 2) << name << " at " << step;
            }
        }
        previous = rows;
    }
    const int readings = kSteps * kStations;
    // Of 20000 readings, 1 to 999 may lack a temperature and 1 to 3999 may be calm, so both cases
    // must occur but stay the exception.
    EXPECT_GT(missing, 0);
    EXPECT_LT(missing, readings / 20);
    EXPECT_GT(calm, 0);
    EXPECT_LT(calm, readings / 5);
    for (int s = 0; s < kStations; ++s) {
        // A feed that never changed would pass the limits on change, so each station must also
        // show some variety.
        EXPECT_GE(directionsSeen[size_t(s)].size(), 3u) << s;
        EXPECT_GE(tempsSeen[size_t(s)].size(), 10u) << s;
    }
}

// A query after the path is ignored, while a longer or shorter path is not found. A wrong method
// gets the same 404 as an unknown path.
TEST(SampleFeed, respond_servesThePageAtItsPathOnly)
{
    struct Case {
        const char* method;
        const char* target;
        int status;
    };
    const Case cases[] = {
        { "GET", "/observations.html", 200 },
        { "GET", "/observations.html?t=1", 200 },
        { "GET", "/", 404 },
        { "GET", "/observations.htm", 404 },
        { "GET", "/observations.html/x", 404 },
        { "GET", "/favicon.ico", 404 },
        { "POST", "/observations.html", 404 },
    };
    const SampleFeed feed;
    for (const Case& c : cases) {
        HttpRequest request;
        request.method = c.method;
        request.target = c.target;
        const HttpResponse response = feed.Respond(request);
        EXPECT_EQ(response.status, c.status) << c.method << ' ' << c.target;
        EXPECT_FALSE(response.body.isEmpty()) << c.target;
        if (c.status == 200) {
            const std::pair<QByteArray, QByteArray> type { "Content-Type", "text/html; charset=utf-8" };
            EXPECT_TRUE(response.headers.contains(type));
            // Respond is given no time, so the test cannot know the stamp and checks only that it
            // is well formed.
            EXPECT_TRUE(Stamp(Read(response.body)).isValid()) << c.target;
        } else {
            EXPECT_FALSE(response.body.contains("Last updated:")) << c.target;
        }
    }
}

// The accepted cases include both ends of the station range, and the refused ones lie just outside
// it as well as further off.
TEST(SampleFeed, problem_refusesStationsAndIntervalOutOfRange)
{
    struct Case {
        int stations;
        int interval;
        const char* option; // the option the message starts with; empty when the options are fine
        int quoted; // the bad value the message repeats
    };
    const Case cases[] = {
        { 20, 60, "", 0 },
        { 1, 1, "", 0 },
        { SampleFeed::MaxStations, 86400, "", 0 },
        { 0, 60, "--stations", 0 },
        { -3, 60, "--stations", -3 },
        { SampleFeed::MaxStations + 1, 60, "--stations", SampleFeed::MaxStations + 1 },
        { 20, 0, "--interval", 0 },
        { 20, -60, "--interval", -60 },
    };
    for (const Case& c : cases) {
        const QString problem = SampleFeed::Problem(With(c.stations, c.interval));
        if (*c.option == '\0') {
            EXPECT_TRUE(problem.isEmpty())
                << c.stations << ' ' << c.interval << ": " << problem.toStdString();
        } else {
            // Only the option at the start and the value at the end are fixed; the wording between
            // them can change without breaking this test.
            EXPECT_TRUE(problem.startsWith(QLatin1String(c.option))) << problem.toStdString();
            EXPECT_TRUE(problem.endsWith(QString::number(c.quoted))) << problem.toStdString();
        }
    }
}
