/*
 * Answers the web view's requests from the record with pages, JSON, SVG drawings and a CSV export,
 * each held whole in memory. Answer() is the way in: it brings the prepared state up to date
 * through Refresh and then picks the answer by the path. The latest readings are read once and
 * kept as ready texts until RecordChanged or SetSettings marks them out of date, while a station's
 * history is worked out on request. A database exception there becomes a 500, and a path that is
 * not served gives no answer at all.
 */
#include "WebContent.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSvgGenerator>
#include <QTemporaryDir>

#include "WebEscape.h"
#include "WebPages.h"
#include "analysis/AlarmRule.h"
#include "analysis/AlarmWatch.h"
#include "core/Trace.h"
#include "db/AlarmStates.h"
#include "db/DaoDatabase.h"
#include "db/DaoException.h"
#include "db/GraphData.h"
#include "db/ObservationsRS.h"
#include "db/StationRuns.h"
#include "db/TimeKey.h"
#include "db/WindDatabase.h"
#include "export/CsvExport.h"
#include "graph/GraphDraw.h"
#include "rose/RoseCount.h"
#include "rose/RoseDraw.h"
#include "rose/RoseFile.h"

namespace {
// The most observations one JSON answer lists. The query asks for one more, 10001, and that extra
// row tells that there is a next page.
constexpr int kMaxRows = 10000;
constexpr Instant kDay = 86400;
constexpr Instant kMaxObservationSeconds = 31 * kDay;
// The same limit as kMaxRoseDays, here for the two instants of the JSON rose and there for the day
// count of the picture, so the two change together.
constexpr Instant kMaxRoseSeconds = 3653 * kDay;
// Counts whole local days with both ends included, where kMaxObservationSeconds measures the time
// between two instants.
constexpr int kMaxExportDays = 31;
constexpr int kMaxRoseDays = 3653;
const QSize kGraphSize(800, 300);
const QSize kRoseSize(600, 600);

// Both prefixes end in a slash, so that what follows is the station's name, with a suffix where
// the path has one.
const QString kStationPrefix = QStringLiteral("/station/");
const QString kApiPrefix = QStringLiteral("/api/v1/stations/");

// A station's latest reading as the view shows it, with its marks.
struct Latest {
    QString name;
    // Absent when the time key cannot read the row's time; the station is then listed without an
    // age and is not marked stale.
    std::optional<Instant> at;
    std::optional<double> knots;
    std::optional<double> gust;
    std::optional<double> celsius;
    std::optional<double> degrees; // the record's own, else its point's angle
    QString direction;
    // When set, this is the station's own latest reading, not the moment at which the limit ran
    // out. The marks' titles name the instant, so a plain flag would not do.
    std::optional<Instant> staleSince;
    std::optional<Instant> frozenSince;
    std::vector<QString> alarms; // the rules as a person reads them, in knots
    std::vector<QString> shownAlarms; // the same in the shown unit
};

// An absent value becomes null, so that a missing reading can be told from a zero. The number is
// the shortest text that reads back as the same double, so 0.1 goes out as 0.1 without a tail of
// digits.
QByteArray Number(const std::optional<double>& value)
{
    return value ? QString::number(*value, 'g', QLocale::FloatingPointShortest).toUtf8()
                 : QByteArrayLiteral("null");
}

QByteArray JsonInstant(const std::optional<Instant>& at)
{
    return at ? JsonString(FormatUtcIso(*at)) : QByteArrayLiteral("null");
}

// JsonString brings its own quotation marks, so only the brackets and commas are added here. An
// empty list gives [].
QByteArray JsonTexts(const std::vector<QString>& texts)
{
    QByteArray out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += (i ? "," : "") + JsonString(texts[i]);
    return out + ']';
}

// Every answer of the view is built through here and so carries no-store: the readings change, and
// a copy kept by the browser would go on showing old ones.
WebAnswer Answered(int status, const QByteArray& type, const QByteArray& body)
{
    WebAnswer answer;
    answer.status = status;
    answer.contentType = type;
    answer.body = body;
    answer.headers.emplace_back(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    return answer;
}

WebAnswer Json(const QByteArray& body, int status = 200)
{
    return Answered(status, QByteArrayLiteral("application/json"), body);
}

WebAnswer JsonError(int status, const QString& why)
{
    return Json("{\"error\":" + JsonString(why) + "}\n", status);
}

QString PageHead(const QString& title)
{
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                          "<meta name=\"color-scheme\" content=\"light dark\">"
                          // No icon to ask for: the browser would ask for /favicon.ico and log its 404.
                          "<link rel=\"icon\" href=\"data:,\">"
                          "<title>%1</title><link rel=\"stylesheet\" href=\"/view.css\">"
                          "<script src=\"/view.js\" defer></script></head>\n")
        .arg(HtmlText(title));
}

const QString kStatusLine = QStringLiteral(
    "<p id=\"status\" class=\"status\" role=\"status\" hidden>Connection lost \u2014 retrying</p>\n");

WebAnswer Html(int status, const QString& page)
{
    return Answered(status, QByteArrayLiteral("text/html; charset=utf-8"), page.toUtf8());
}

// Units are whole and rounded down: 7199 seconds are 119 min, 7200 are 2 h and 172800 are 2 d. A
// reading ahead of this computer's clock has a negative age, which is shown as 0 min.
QString AgeText(Instant seconds)
{
    const Instant minutes = std::max<Instant>(0, seconds / 60);
    if (minutes < 120)
        return QStringLiteral("%1 min").arg(minutes);
    if (minutes < 48 * 60)
        return QStringLiteral("%1 h").arg(minutes / 60);
    return QStringLiteral("%1 d").arg(minutes / 1440);
}

// The arrow points the way the wind blows, from where it comes.
QString ArrowSvg(const std::optional<double>& degrees)
{
    if (!degrees)
        return {};
    // The path as drawn points up, to the north. The degrees say where the wind comes from, so
    // half a turn is added: 90, from the east, gives 270 and an arrow to the west. SVG takes
    // angles beyond a full turn, so 350 may become 530.
    return QStringLiteral("<svg class=\"arrow\" viewBox=\"-10 -10 20 20\" aria-hidden=\"true\"><path "
                          "d=\"M0 -9 L6 7 L0 3 L-6 7 Z\" transform=\"rotate(%1)\"/></svg>")
        .arg(QString::number(*degrees + 180.0, 'g', QLocale::FloatingPointShortest));
}

// Gives no markup for a station without marks. All alarm rules share one mark, a line for each in
// its title, and a rule may come here as the stored text, so the title is escaped as an attribute.
QString MarksHtml(const Latest& station)
{
    QString out;
    if (station.staleSince)
        out += QStringLiteral("<span class=\"mark stale\" title=\"%1\">stale</span>")
                   .arg(HtmlAttribute(StaleText(LocalOfInstant(*station.staleSince))));
    if (station.frozenSince)
        out += QStringLiteral("<span class=\"mark frozen\" title=\"%1\">frozen</span>")
                   .arg(HtmlAttribute(FrozenText(LocalOfInstant(*station.frozenSince))));
    if (!station.shownAlarms.empty()) {
        QStringList rules;
        for (const QString& rule : station.shownAlarms)
            rules << rule;
        out += QStringLiteral("<span class=\"mark alarm\" title=\"%1\">alarm</span>")
                   .arg(HtmlAttribute(rules.join(u'\n')));
    }
    return out;
}

// An ISO 8601 instant with its offset or Z; nothing for any other text.
std::optional<Instant> ReadInstant(const QString& text)
{
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A text without an offset or Z parses as local time. It is refused, because its meaning would
    // depend on this computer's time zone.
    if (!time.isValid() || time.timeSpec() == Qt::LocalTime)
        return std::nullopt;
    // Milliseconds are accepted in the text but dropped, as the result counts whole seconds.
    return time.toSecsSinceEpoch();
}

// Both ends are seconds since the epoch. ReadRange hands one out only when from is not after to.
struct Range {
    Instant from = 0;
    Instant to = 0;
};

// from and to of the query, to defaulting to now and from to span before it; why in words otherwise.
std::optional<Range> ReadRange(const QUrlQuery& query, Instant span, Instant longest, QString* why)
{
    Range range;
    range.to = InstantNow();
    if (query.hasQueryItem(QStringLiteral("to"))) {
        const auto to = ReadInstant(query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded));
        if (!to) {
            *why = QStringLiteral("'to' is no ISO 8601 instant");
            return std::nullopt;
        }
        range.to = *to;
    }
    // The default start hangs on the final end, so to has to be settled first: with a span of one
    // day, a to of Friday noon alone gives a from of Thursday noon.
    range.from = range.to - span;
    if (query.hasQueryItem(QStringLiteral("from"))) {
        const auto from = ReadInstant(query.queryItemValue(QStringLiteral("from"), QUrl::FullyDecoded));
        if (!from) {
            *why = QStringLiteral("'from' is no ISO 8601 instant");
            return std::nullopt;
        }
        range.from = *from;
    }
    if (range.from > range.to) {
        *why = QStringLiteral("'from' is after 'to'");
        return std::nullopt;
    }
    // A range of exactly the longest length passes and one second more is refused. The message
    // turns the seconds back into days: 2678400 / 86400 is 31.
    if (range.to - range.from > longest) {
        *why = QStringLiteral("The range is longer than %1 days").arg(longest / kDay);
        return std::nullopt;
    }
    return range;
}

// A whole number of the query within low and high, fallback without it; nothing when it is out of them.
std::optional<int> ReadCount(const QUrlQuery& query, const QString& name, int fallback, int low, int high)
{
    // The fallback is not checked against low and high, so a caller can pass one outside them to
    // mean that the item was not given, as GraphSvg does with 0 for the hours.
    if (!query.hasQueryItem(name))
        return fallback;
    bool ok = false;
    // The whole text has to be a number: 7x is refused, not read as 7, and so is an empty text.
    const int value = query.queryItemValue(name, QUrl::FullyDecoded).toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// Without the item the mean speed is meant, but an item that is there must be one of the two
// words: an empty speed= is refused like any other text.
std::optional<bool> ReadGusts(const QUrlQuery& query)
{
    const QString speed = query.queryItemValue(QStringLiteral("speed"), QUrl::FullyDecoded);
    if (!query.hasQueryItem(QStringLiteral("speed")) || speed == QLatin1String("mean"))
        return false;
    if (speed == QLatin1String("gust"))
        return true;
    return std::nullopt;
}

// Gives the instant in this computer's time zone, which is what decides the date that counts as
// today in the export.
QDateTime LocalTime(Instant at)
{
    return QDateTime::fromSecsSinceEpoch(at);
}

// The drawing, made by a painter on an SVG generator of size.
template <class Draw> QByteArray Svg(const QSize& size, const QString& title, Draw draw)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    // With the view box equal to the size, the drawing's coordinates go into the picture unscaled.
    generator.setViewBox(QRect(QPoint(), size));
    generator.setTitle(SvgText(title));
    // Text is measured as on the window's images, so that both lay out alike.
    generator.setResolution(QImage(1, 1, QImage::Format_ARGB32).logicalDpiX());
    QPainter painter(&generator);
    draw(painter, QRect(QPoint(), size));
    // The generator completes the document only when its painter ends, so this has to come before
    // the bytes are returned.
    painter.end();
    return bytes;
}

WebAnswer SvgAnswer(const QByteArray& body)
{
    return Answered(200, QByteArrayLiteral("image/svg+xml"), body);
}
} // namespace

// What lasts from one request to the next: the connection, the settings, the latest readings with
// the texts made from them, and the counters that are costly to fill again. The methods that make
// the texts are const and work from latest, readAt and settings alone.
struct CWebContent::State {
    // The caller's connection, held by reference, so it must outlive this object. The rose and the
    // export are given its path instead of the connection.
    CDaoDatabase& db;
    WebViewSettings settings;
    // True while the prepared texts may be used as they are; Refresh then returns at once.
    bool read = false;
    // The ages in the index and on the station pages count up to this moment, not to that of the
    // request.
    Instant readAt = 0;
    std::vector<Latest> latest; // by name
    QByteArray index;
    QByteArray latestJson;
    QByteArray viewJson;
    // Made when the first rose is asked for and kept, so that later counts go through the same
    // counter.
    std::unique_ptr<CRoseCounter> roses;
    // The stations' unchanged runs, kept between reads so that a commit costs its own rows, not a stuck
    // station's whole history; by name, with the station and the latest instant each run holds.
    CStationHealth health;
    std::unordered_map<QString, std::pair<std::int64_t, Instant>> healthKnown;

    State(CDaoDatabase& database, const WebViewSettings& viewSettings)
        : db(database)
        , settings(viewSettings)
        , health(viewSettings.limits)
    { }

    void Refresh();
    void ReadLatest();
    // Brings the station's run up to its latest reading: the rows after those known, or the whole run
    // when it is new, another station's or older than what was known.
    void FollowRun(CStationRuns& runs, const Latest& station, std::int64_t id);
    // The pointer leads into latest, so it holds only until the stations are read again.
    const Latest* Find(const QString& name) const;
    QString SpeedShown(const std::optional<double>& knots) const;
    QString TemperatureShown(const std::optional<double>& celsius) const;

    QByteArray MakeIndex() const;
    QByteArray MakeLatestJson() const;
    QByteArray MakeViewJson() const;
    WebAnswer StationPage(const Latest& station) const;
    WebAnswer NoStationPage(const QString& name) const;
    std::optional<WebAnswer> StationPath(const QString& rest, const QUrlQuery& query);
    std::optional<WebAnswer> ApiPath(const QString& rest, const QUrlQuery& query);
    WebAnswer Observations(const QString& name, const QUrlQuery& query);
    WebAnswer RoseJson(const QString& name, const QUrlQuery& query);
    WebAnswer ExportCsvAnswer(const QString& name, const QUrlQuery& query);
    std::optional<WebAnswer> GraphSvg(const QString& name, const QUrlQuery& query);
    std::optional<WebAnswer> RoseSvg(const QString& name, const QUrlQuery& query);
    std::optional<CWindRose> CountRose(const QString& name, Instant from, Instant to, bool gusts);
};

// Reads the stations once for however many requests follow, until read is cleared. A read that
// throws may have filled latest in part, so the list is emptied before the texts are made from it.
void CWebContent::State::Refresh()
{
    if (read)
        return;
    try {
        ReadLatest();
    } catch (const CDaoException& e) {
        Trace("Web view: cannot read the latest readings: %s\n", qUtf8Printable(e.m_strDescription));
        latest.clear();
    }
    // Set before the texts are made, because the ages in the index and the times in both JSON
    // texts come from it.
    readAt = InstantNow();
    index = MakeIndex();
    latestJson = MakeLatestJson();
    viewJson = MakeViewJson();
    read = true;
}

void CWebContent::State::ReadLatest()
{
    latest.clear();
    // One read transaction covers the readings, the runs and the alarm states, so that a commit by
    // a recorder in between cannot make them disagree.
    const CDaoReadTransaction snapshot(db, "Web view");
    const CTimeKey key(db);
    // A record may lack the gust and degree columns. NULL is then selected in their place, which
    // leaves the two values absent and the other columns at their numbers.
    const bool gusts = ObservationColumns::Of(db).gustAndDegrees;
    // The reads below go by column number: 0 id, 1 name, 2 time, 3 speed, 4 gust, 5 temperature, 6
    // recorded degrees, 7 the direction's name and 8 its angle. The order by name and then time
    // matters too: it puts the rows of one name side by side with the latest of them last, which
    // the loop counts on.
    CDaoStatement rows = db.Prepare(
        QStringLiteral("SELECT s.StationID, s.Station, l.%1, l.WindSpeed, %2, l.AirTemp, %3, d.Direction, "
                       "d.Angle FROM LatestReadings l JOIN Station s ON s.StationID = l.StationID "
                       "LEFT JOIN WindDirection d ON d.DirectionID = l.WindDirID "
                       "WHERE s.Station IS NOT NULL ORDER BY s.Station, l.%1")
            .arg(key.Column(), gusts ? QStringLiteral("l.WindGust") : QStringLiteral("NULL"),
                gusts ? QStringLiteral("l.WindDirDeg") : QStringLiteral("NULL")));
    // Keeps a NULL apart from 0, which is a real speed, temperature or direction.
    const auto value = [&rows](int column) {
        return rows.ColumnIsNull(column) ? std::nullopt : std::optional<double>(rows.ColumnDouble(column));
    };
    // Runs in step with latest: ids[i] is the station id behind latest[i], so the two have to grow
    // and change together.
    std::vector<std::int64_t> ids;
    // The latest instant among all the stations. IsStale gets this to compare with, not the
    // present time.
    std::optional<Instant> newest;
    while (rows.Step()) {
        Latest station;
        station.name = rows.ColumnText(1);
        if (key.Holds(rows, 2))
            station.at = key.Read(rows, 2);
        station.knots = value(3);
        station.gust = value(4);
        station.celsius = value(5);
        // The test is whether a value is there, not whether it is zero: a recorded 0, which is
        // north, is kept and not replaced by the angle of the named direction.
        station.degrees = value(6) ? value(6) : value(8);
        station.direction = rows.ColumnText(7);
        // A name held twice shows its latest reading.
        if (!latest.empty() && latest.back().name == station.name) {
            latest.back() = station;
            ids.back() = rows.ColumnInt(0);
        } else {
            latest.push_back(station);
            ids.push_back(rows.ColumnInt(0));
        }
        if (station.at && (!newest || *station.at > *newest))
            newest = station.at;
    }

    // Changed settings reach the health check here and not in SetSettings. With healthKnown
    // emptied, FollowRun finds nothing to go on from and seeds the runs anew under the new limits.
    if (!(health.Limits() == settings.limits)) {
        health.SetLimits(settings.limits);
        healthKnown.clear();
    }
    // The runs are read only when the health check needs observations at all. Otherwise what was
    // known is forgotten, so that a later need starts from whole runs and not from an old instant.
    std::optional<CStationRuns> runs;
    if (health.Needed() > 0)
        runs.emplace(db, key);
    else
        healthKnown.clear();
    // No reading is judged here: the rules come from the settings, and which alarms hold is
    // restored from the states kept in the database.
    CAlarmWatch alarms;
    alarms.SetRules(settings.alarmRules);
    alarms.Restore(ReadAlarmStates(db));
    for (std::size_t i = 0; i < latest.size(); ++i) {
        Latest& station = latest[i];
        if (station.at && IsStale(station.at, newest, settings.limits))
            station.staleSince = station.at;
        if (runs) {
            FollowRun(*runs, station, ids[i]);
            station.frozenSince = health.FrozenSince(station.name);
        }
        for (const QString& stored : alarms.AlarmsOf(station.name)) {
            // A rule that does not parse is shown as it is stored, so that its alarm still
            // appears. One that parses is worded twice, in knots for the public JSON and in the
            // shown unit for the pages.
            const std::optional<AlarmRule> rule = ParseAlarmRule(stored);
            station.alarms.push_back(rule ? AlarmRuleDescription(*rule, SpeedUnit::Knots) : stored);
            station.shownAlarms.push_back(rule ? AlarmRuleDescription(*rule, settings.speedUnit) : stored);
        }
    }
}

void CWebContent::State::FollowRun(CStationRuns& runs, const Latest& station, std::int64_t id)
{
    const auto known = healthKnown.find(station.name);
    // A known run goes on only for the same station id, a time no earlier than the known one and a
    // history already seeded. With 1000 known, a latest reading at 1600 adds the rows after 1000,
    // one at 1000 adds nothing, and one at 900 has the whole run read again.
    const bool goesOn = known != healthKnown.end() && known->second.first == id && station.at
        && *station.at >= known->second.second && health.IsSeeded(station.name);
    if (goesOn) {
        if (*station.at > known->second.second) {
            for (const HealthObservation& observation : runs.After(id, known->second.second))
                health.Add(station.name, observation);
        }
    } else {
        health.Seed(station.name, runs.LatestRun(id));
    }
    // Remembers how far the run has been followed. A station without a readable time leaves no
    // such mark, so the next read seeds it again.
    if (station.at)
        healthKnown[station.name] = { id, *station.at };
    else
        healthKnown.erase(station.name);
}

const Latest* CWebContent::State::Find(const QString& name) const
{
    // A binary search, which relies on latest being ordered by name. It finds the first name not
    // before the one sought, which may belong to another station, hence the comparison after it.
    const auto found = std::lower_bound(
        latest.begin(), latest.end(), name, [](const Latest& s, const QString& n) { return s.name < n; });
    return found != latest.end() && found->name == name ? &*found : nullptr;
}

// Speeds are held in knots and converted only for showing. An absent one gives an empty text, not
// a zero with a unit.
QString CWebContent::State::SpeedShown(const std::optional<double>& knots) const
{
    return knots ? SpeedText(*knots, settings.speedUnit) + SpeedSuffix(settings.speedUnit) : QString();
}

QString CWebContent::State::TemperatureShown(const std::optional<double>& celsius) const
{
    return celsius ? TemperatureText(*celsius, settings.temperatureUnit)
            + (settings.temperatureUnit == TemperatureUnit::Celsius ? QStringLiteral("\u00b0C")
                                                                    : QStringLiteral("\u00b0F"))
                   : QString();
}

// Puts the figures into the page itself, so that it shows them before its script has run. Each
// name is escaped for its place: as a path segment and attribute in the link, as text between the
// tags.
QByteArray CWebContent::State::MakeIndex() const
{
    QString page = PageHead(QStringLiteral("Wind: latest readings"));
    page += QStringLiteral("<body data-page=\"index\"><main>\n<h1>Latest readings</h1>\n") + kStatusLine;
    // The Station column starts out marked as ascending because the rows already come in the order
    // of the names.
    page += QStringLiteral(
        "<table id=\"latest\"><thead><tr><th class=\"sortable\" data-sort=\"name\" aria-sort=\"ascending\">"
        "Station</th><th class=\"sortable\" data-sort=\"speed\" aria-sort=\"none\">Speed</th><th>Gust</th>"
        "<th>Direction</th><th class=\"temp\">Temp</th><th class=\"sortable\" data-sort=\"age\" "
        "aria-sort=\"none\">Age</th></tr></thead>\n<tbody>\n");
    for (const Latest& station : latest) {
        // The marks follow the name, where a phone's width has room for them.
        page += QStringLiteral("<tr><td class=\"name\"><a href=\"/station/%1\">%2</a>%3</td>")
                    .arg(HtmlAttribute(UrlPathSegment(station.name)), HtmlText(station.name),
                        MarksHtml(station));
        page += QStringLiteral("<td class=\"num speed\">%1</td><td class=\"num gust\">%2</td>")
                    .arg(HtmlText(SpeedShown(station.knots)), HtmlText(SpeedShown(station.gust)));
        page += QStringLiteral("<td class=\"dir\">%1 %2</td><td class=\"num temp\">%3</td>")
                    .arg(ArrowSvg(station.degrees), HtmlText(station.direction),
                        HtmlText(TemperatureShown(station.celsius)));
        // A station without a readable time gets an empty cell. AgeText gives only digits and a
        // unit, so its text goes in without escaping.
        page += QStringLiteral("<td class=\"num age\">%1</td></tr>\n")
                    .arg(station.at ? AgeText(readAt - *station.at) : QString());
    }
    page += QStringLiteral("</tbody></table>\n</main></body></html>\n");
    return page.toUtf8();
}

// Units here are fixed by the field names, knots and C, and times are in UTC, whatever the
// settings show. A change of the shown units must not reach this text.
QByteArray CWebContent::State::MakeLatestJson() const
{
    QByteArray out = "{\"generated\":" + JsonInstant(readAt) + ",\"stations\":[";
    for (std::size_t i = 0; i < latest.size(); ++i) {
        const Latest& s = latest[i];
        // The explicit QByteArray is needed because two plain character strings cannot be added to
        // each other.
        out += (i ? ",\n" : "\n") + QByteArray("{\"station\":") + JsonString(s.name)
            + ",\"time\":" + JsonInstant(s.at) + ",\"windSpeedKts\":" + Number(s.knots)
            + ",\"windGustKts\":" + Number(s.gust) + ",\"windDirDeg\":" + Number(s.degrees)
            + ",\"windDir\":" + (s.direction.isEmpty() ? QByteArray("null") : JsonString(s.direction))
            + ",\"airTempC\":" + Number(s.celsius) + ",\"stale\":" + (s.staleSince ? "true" : "false")
            + ",\"frozen\":" + (s.frozenSince ? "true" : "false") + ",\"alarms\":" + JsonTexts(s.alarms)
            + '}';
    }
    return out + "\n]}\n";
}

// What the pages' script shows, in the shown units and words.
QByteArray CWebContent::State::MakeViewJson() const
{
    // Here now and at are seconds since the epoch, so an age is their difference: now 10000 and at
    // 9400 are 600 seconds apart, which is 10 min.
    QByteArray out = "{\"now\":" + QByteArray::number(readAt) + ",\"stations\":[";
    for (std::size_t i = 0; i < latest.size(); ++i) {
        const Latest& s = latest[i];
        // In this text an empty string stands for a mark that is not set, where the public JSON
        // has false.
        const QString stale = s.staleSince ? StaleText(LocalOfInstant(*s.staleSince)) : QString();
        const QString frozen = s.frozenSince ? FrozenText(LocalOfInstant(*s.frozenSince)) : QString();
        out += (i ? "," : "") + QByteArray("{\"name\":") + JsonString(s.name)
            + ",\"href\":" + JsonString(kStationPrefix + UrlPathSegment(s.name)) + ",\"at\":"
            + (s.at ? QByteArray::number(*s.at) : QByteArray("null")) + ",\"kts\":" + Number(s.knots)
            + ",\"speed\":" + JsonString(SpeedShown(s.knots)) + ",\"gust\":" + JsonString(SpeedShown(s.gust))
            + ",\"wind\":" + JsonString(s.knots ? WindText(*s.knots, s.gust, settings.speedUnit) : QString())
            + ",\"deg\":" + Number(s.degrees) + ",\"dir\":" + JsonString(s.direction)
            + ",\"temp\":" + JsonString(TemperatureShown(s.celsius)) + ",\"stale\":" + JsonString(stale)
            + ",\"frozen\":" + JsonString(frozen) + ",\"alarms\":" + JsonTexts(s.shownAlarms) + '}';
    }
    return out + "]}\n";
}

// Builds the page for each request from the readings of the last Refresh, without a query of its
// own. The pictures are only linked: the browser asks for each in a further request, which
// GraphSvg or RoseSvg answers.
WebAnswer CWebContent::State::StationPage(const Latest& station) const
{
    // Encoded as a path segment first and for the attribute second. The addresses of the pictures
    // are built on it, so they need no further escaping of the name.
    const QString segment = HtmlAttribute(kStationPrefix + UrlPathSegment(station.name));
    QString page = PageHead(QStringLiteral("Wind: ") + station.name);
    // One arg() call with several texts replaces them in a single pass, so a station name that
    // holds %2 stays as it is. With a chain of calls the next argument would be put into the name.
    page += QStringLiteral("<body data-page=\"station\" data-station=\"%1\"><main>\n"
                           "<p class=\"nav\"><a href=\"/\">All stations</a></p>\n<h1>%2</h1>\n")
                .arg(HtmlAttribute(station.name), HtmlText(station.name))
        + kStatusLine;
    page += QStringLiteral(
        "<div class=\"big\"><span class=\"wind\" id=\"wind\">%1</span>"
        "<span class=\"dir\" id=\"dir\">%2 %3</span><span class=\"temp\" id=\"temp\">%4"
        "</span><span class=\"age\" id=\"age\">%5</span><span id=\"marks\">%6</span></div>\n")
                .arg(HtmlText(station.knots ? WindText(*station.knots, station.gust, settings.speedUnit)
                                            : QString()),
                    ArrowSvg(station.degrees), HtmlText(station.direction),
                    HtmlText(TemperatureShown(station.celsius)),
                    station.at ? AgeText(readAt - *station.at) + QStringLiteral(" ago") : QString(),
                    MarksHtml(station));
    // The query is passed in already escaped for HTML, its ampersands written as entities, and
    // goes into both addresses as it is.
    const auto figure = [&segment](const QString& id, const QString& query, const QString& caption) {
        const QString src = segment + QStringLiteral("/") + query;
        return QStringLiteral("<figure><img id=\"%1\" src=\"%2\" data-src=\"%2\" alt=\"%3\" width=\"800\" "
                              "height=\"%4\"><figcaption>%3</figcaption></figure>\n")
            .arg(id, src, caption,
                id == QLatin1String("rose") ? QStringLiteral("800") : QStringLiteral("300"));
    };
    page += QStringLiteral("<div class=\"graphs\">\n");
    page += figure(QStringLiteral("speed24"), QStringLiteral("graph.svg?reading=speed&amp;hours=24"),
        QStringLiteral("Speed and gust, yesterday and today"));
    page += figure(QStringLiteral("dir24"), QStringLiteral("graph.svg?reading=direction&amp;hours=24"),
        QStringLiteral("Direction, yesterday and today"));
    page += figure(QStringLiteral("speed7"), QStringLiteral("graph.svg?reading=speed&amp;days=7"),
        QStringLiteral("Speed, last 7 days"));
    // The button marked as pressed asks for the same picture as the figure below it starts with,
    // the mean over 30 days, so that the two agree before the first click.
    page += QStringLiteral("</div>\n<h2>Wind rose, last 30 days</h2>\n<p class=\"choice\">"
                           "<button type=\"button\" data-target=\"rose\" data-src=\"%1/rose.svg?days=30&amp;"
                           "speed=mean\" aria-pressed=\"true\">Mean</button> <button type=\"button\" "
                           "data-target=\"rose\" data-src=\"%1/rose.svg?days=30&amp;speed=gust\" "
                           "aria-pressed=\"false\">Gust</button></p>\n")
                .arg(segment);
    page += QStringLiteral("<div class=\"graphs\">\n")
        + figure(QStringLiteral("rose"), QStringLiteral("rose.svg?days=30&amp;speed=mean"),
            QStringLiteral("Wind rose, last 30 days"))
        + QStringLiteral("</div>\n</main></body></html>\n");
    return Html(200, page);
}

WebAnswer CWebContent::State::NoStationPage(const QString& name) const
{
    return Html(404,
        PageHead(QStringLiteral("No such station"))
            + QStringLiteral(
                "<body data-page=\"none\"><main>\n<p class=\"nav\"><a href=\"/\">All stations</a>"
                "</p>\n<h1>No station named \u201c%1\u201d</h1>\n</main></body></html>\n")
                  .arg(HtmlText(name)));
}

std::optional<WebAnswer> CWebContent::State::StationPath(const QString& rest, const QUrlQuery& query)
{
    // The whole rest is tried as a name first, so a station whose own name ends in /graph.svg
    // still gets its page. Only then is a suffix taken off: Harbour/graph.svg asks for the graph
    // of Harbour.
    if (const Latest* station = Find(rest))
        return StationPage(*station);
    static const QString graph = QStringLiteral("/graph.svg");
    static const QString rose = QStringLiteral("/rose.svg");
    if (rest.endsWith(graph) && Find(rest.chopped(graph.size())))
        return GraphSvg(rest.chopped(graph.size()), query);
    if (rest.endsWith(rose) && Find(rest.chopped(rose.size())))
        return RoseSvg(rest.chopped(rose.size()), query);
    return NoStationPage(rest);
}

std::optional<WebAnswer> CWebContent::State::ApiPath(const QString& rest, const QUrlQuery& query)
{
    static const QString observations = QStringLiteral("/observations");
    static const QString rose = QStringLiteral("/rose");
    static const QString csv = QStringLiteral("/export.csv");
    for (const QString* suffix : { &observations, &rose, &csv }) {
        if (!rest.endsWith(*suffix))
            continue;
        const QString name = rest.chopped(suffix->size());
        // Asks the database and not Find, because latest holds only the stations that have a
        // latest reading. One without any is still known here.
        if (StationIdsNamed(db, name).empty())
            return JsonError(404, QStringLiteral("No station named '%1'").arg(name));
        // Compares addresses, not texts: suffix points at one of the three names above, so its
        // identity tells which of them matched.
        if (suffix == &observations)
            return Observations(name, query);
        if (suffix == &rose)
            return RoseJson(name, query);
        return ExportCsvAnswer(name, query);
    }
    return std::nullopt;
}

WebAnswer CWebContent::State::Observations(const QString& name, const QUrlQuery& query)
{
    QString why;
    const std::optional<Range> range = ReadRange(query, kDay, kMaxObservationSeconds, &why);
    if (!range)
        return JsonError(400, why);
    const CDaoReadTransaction snapshot(db, "Web view");
    const CTimeKey key(db);
    const bool gusts = ObservationColumns::Of(db).gustAndDegrees;
    // More than one station row can hold the name, so the rows of all its ids are taken, and the
    // LEFT JOIN keeps observations that name no direction. The first arg() call fills the column
    // names and the second the limit; the name and the instants of the request are bound, not put
    // into the text.
    CDaoStatement rows
        = db.Prepare(QStringLiteral(
            "SELECT o.%1, o.WindSpeed, %2, o.AirTemp, %3, d.Direction, d.Angle FROM Observations o "
            "LEFT JOIN WindDirection d ON d.DirectionID = o.WindDirID WHERE o.StationID IN "
            "(SELECT StationID FROM Station WHERE Station = ?1) AND o.%1 >= ?2 AND o.%1 <= ?3 "
            "ORDER BY o.%1 LIMIT %4")
                         .arg(key.Column(), gusts ? QStringLiteral("o.WindGust") : QStringLiteral("NULL"),
                             gusts ? QStringLiteral("o.WindDirDeg") : QStringLiteral("NULL"))
                         .arg(kMaxRows + 1));
    rows.BindText(1, name);
    key.Bind(rows, 2, range->from);
    key.Bind(rows, 3, range->to);
    const auto value = [&rows](int column) {
        return rows.ColumnIsNull(column) ? std::nullopt : std::optional<double>(rows.ColumnDouble(column));
    };
    QByteArray list;
    int count = 0;
    Instant last = range->from;
    bool more = false;
    while (rows.Step()) {
        // A row whose time cannot be read is left out of the list and of the count.
        if (!key.Holds(rows, 0))
            continue;
        if (count == kMaxRows) {
            more = true;
            break;
        }
        last = key.Read(rows, 0);
        const QString direction = rows.ColumnText(5);
        list += (count ? ",\n" : "\n") + QByteArray("{\"time\":") + JsonInstant(last)
            + ",\"windSpeedKts\":" + Number(value(1)) + ",\"windGustKts\":" + Number(value(2))
            + ",\"windDirDeg\":" + Number(value(4) ? value(4) : value(6))
            + ",\"windDir\":" + (direction.isEmpty() ? QByteArray("null") : JsonString(direction))
            + ",\"airTempC\":" + Number(value(3)) + '}';
        ++count;
    }
    QByteArray next = "null";
    WebAnswer answer;
    QByteArray link;
    if (more) {
        link = (kApiPrefix + UrlPathSegment(name) + QStringLiteral("/observations?from=")
            + FormatUtcIso(last + 1) + QStringLiteral("&to=") + FormatUtcIso(range->to))
                   .toUtf8();
        next = JsonString(QString::fromUtf8(link));
    }
    // The count is the number of observations in this answer, not the number in the range, which
    // may go on at next.
    answer = Json("{\"station\":" + JsonString(name) + ",\"from\":" + JsonInstant(range->from)
        + ",\"to\":" + JsonInstant(range->to) + ",\"count\":" + QByteArray::number(count)
        + ",\"next\":" + next + ",\"observations\":[" + list + "\n]}\n");
    // The header names the same address as next in the body, for a client that follows pages by
    // the header.
    if (more)
        answer.headers.emplace_back(QByteArrayLiteral("Link"), '<' + link + ">; rel=\"next\"");
    return answer;
}

// Serves both the JSON rose and the picture. The words of an error go only to the trace; the
// callers see an empty result and answer with a 500.
std::optional<CWindRose> CWebContent::State::CountRose(
    const QString& name, Instant from, Instant to, bool gusts)
{
    if (!roses)
        roses = std::make_unique<CRoseCounter>();
    WindRoseRequest request;
    request.database = db.Path();
    request.station = name;
    request.from = LocalTime(from);
    request.until = LocalTime(to);
    request.gusts = gusts;
    const WindRoseCount count = roses->Count(request);
    if (!count.rose)
        Trace("Web view: cannot count the rose: %s\n", qUtf8Printable(count.error));
    return count.rose;
}

WebAnswer CWebContent::State::RoseJson(const QString& name, const QUrlQuery& query)
{
    QString why;
    const std::optional<Range> range = ReadRange(query, 30 * kDay, kMaxRoseSeconds, &why);
    if (!range)
        return JsonError(400, why);
    const std::optional<bool> gusts = ReadGusts(query);
    if (!gusts)
        return JsonError(400, QStringLiteral("'speed' is neither mean nor gust"));
    const std::optional<CWindRose> rose = CountRose(name, range->from, range->to, *gusts);
    if (!rose)
        return JsonError(500, QStringLiteral("The record cannot be read"));
    // The counts of a sector stand in the order of the bands, so counts[b] belongs to bands[b] in
    // the list made below.
    QByteArray sectors;
    for (int s = 0; s < CWindRose::SectorCount; ++s) {
        sectors += (s ? ",\n" : "\n") + QByteArray("{\"sector\":") + JsonString(CWindRose::SectorName(s))
            + ",\"counts\":[";
        for (int b = 0; b < CWindRose::BandCount; ++b)
            sectors += (b ? "," : "") + QByteArray::number(rose->Count(s, b));
        sectors += "]}";
    }
    QByteArray bands;
    for (int b = 0; b < CWindRose::BandCount; ++b)
        bands += (b ? "," : "") + JsonString(CWindRose::BandName(b));
    return Json("{\"station\":" + JsonString(name) + ",\"from\":" + JsonInstant(range->from) + ",\"to\":"
        + JsonInstant(range->to) + ",\"speed\":" + (*gusts ? "\"gust\"" : "\"mean\"") + ",\"bands\":[" + bands
        + "],\"sectors\":[" + sectors + "\n],\"calm\":" + QByteArray::number(rose->Calm()) + ",\"variable\":"
        + QByteArray::number(rose->Variable()) + ",\"missing\":" + QByteArray::number(rose->Missing())
        + ",\"total\":" + QByteArray::number(rose->Total()) + "}\n");
}

WebAnswer CWebContent::State::ExportCsvAnswer(const QString& name, const QUrlQuery& query)
{
    // The export goes by the local days of this computer, both ends included, where the other
    // ranges go by instants.
    const QDate today = LocalTime(InstantNow()).date();
    // An absent item gives the fallback and a text that is no date gives nothing, which the lines
    // below turn into a 400.
    const auto day = [&query](const char* item, const QDate& fallback) -> std::optional<QDate> {
        const QString key = QString::fromLatin1(item);
        if (!query.hasQueryItem(key))
            return fallback;
        const QDate date = QDate::fromString(query.queryItemValue(key, QUrl::FullyDecoded), Qt::ISODate);
        return date.isValid() ? std::optional(date) : std::nullopt;
    };
    const std::optional<QDate> to = day("to", today);
    if (!to)
        return JsonError(400, QStringLiteral("'to' is no day (YYYY-MM-DD)"));
    // With both ends counted, 31 days reach back only 30: a to on the 31st gives a from on the
    // 1st. The default hangs on the to that was given, so a request with to alone stays within the
    // limit.
    const std::optional<QDate> from = day("from", to->addDays(1 - kMaxExportDays));
    if (!from)
        return JsonError(400, QStringLiteral("'from' is no day (YYYY-MM-DD)"));
    if (*from > *to)
        return JsonError(400, QStringLiteral("'from' is after 'to'"));
    // The distance is one less than the number of days covered: from the 1st to the 31st is 30 and
    // passes, while a distance of 31 covers 32 days and is refused.
    if (from->daysTo(*to) >= kMaxExportDays)
        return JsonError(400, QStringLiteral("The range is longer than %1 days").arg(kMaxExportDays));
    // ExportCsv writes to a file, so the answer takes its way through a temporary folder. The
    // folder is removed with its contents when this method returns, and by then readAll has
    // brought the text into the answer.
    QTemporaryDir folder;
    CsvExportRequest request;
    request.database = db.Path();
    request.file = folder.filePath(QStringLiteral("export.csv"));
    request.stations = QStringList { name };
    request.from = from;
    request.to = to;
    const CsvExportResult result = folder.isValid() ? ExportCsv(request) : CsvExportResult {};
    QFile file(request.file);
    if (!result.written || !file.open(QIODevice::ReadOnly)) {
        Trace("Web view: cannot export: %s\n", qUtf8Printable(result.error));
        return JsonError(500, QStringLiteral("The record cannot be read"));
    }
    WebAnswer answer = Answered(200, QByteArrayLiteral("text/csv; charset=utf-8"), file.readAll());
    answer.headers.emplace_back(
        QByteArrayLiteral("Content-Disposition"), QByteArrayLiteral("attachment; filename=\"export.csv\""));
    return answer;
}

std::optional<WebAnswer> CWebContent::State::GraphSvg(const QString& name, const QUrlQuery& query)
{
    const QString reading = query.queryItemValue(QStringLiteral("reading"), QUrl::FullyDecoded);
    // A missing or empty reading means speed; any other word than the two is refused.
    const bool direction = reading == QLatin1String("direction");
    if (!direction && !reading.isEmpty() && reading != QLatin1String("speed"))
        return JsonError(400, QStringLiteral("'reading' is neither speed nor direction"));
    // The last 24 hours lie in the local day before and today.
    const std::optional<int> hours = ReadCount(query, QStringLiteral("hours"), 0, 1, 24);
    const std::optional<int> days = ReadCount(query, QStringLiteral("days"), 1, 1, 31);
    // Both counts are checked even though hours goes before days, so a bad days is refused beside
    // a good hours.
    if (!hours || !days)
        return JsonError(400, QStringLiteral("'hours' or 'days' is out of range"));
    // Only whether hours was given matters, not its number: hours=6 loads two days just as
    // hours=24 does. Without it, days=7 loads seven days, and neither item loads one.
    const int loaded = *hours ? 2 : *days;
    const DateTime today = LocalOfInstant(InstantNow());
    std::vector<GraphSeries> series;
    const auto add = [&](const char* what, const char* colour, const char* style) {
        GraphSeries one;
        one.SetStation(name);
        one.SetReading(QString::fromLatin1(what));
        one.SetColour(QString::fromLatin1(colour));
        one.SetStyle(QString::fromLatin1(style));
        LoadSeriesDays(db, one, today, loaded);
        // The load needs the station's name as the record has it, so the text meant for the
        // painter replaces it only afterwards.
        one.SetStation(SvgPainterText(name));
        // Moved, not copied: a copy of a GraphSeries leaves its points behind, and the graph would
        // be empty.
        series.push_back(std::move(one));
    };
    if (direction) {
        add("Wind Direction", "Blue", "Solid");
    } else {
        add("Wind Speed", "Blue", "Solid");
        // Gusts are drawn only when hours is given, so the seven-day graph shows the speed alone.
        if (*hours)
            add("Wind Gust", "Red", "Dot");
    }
    const GraphUnits units { settings.speedUnit, settings.temperatureUnit };
    // Takes the same day and number of days as the load, so that the time axis covers what was
    // loaded.
    const GraphPeriod period { loaded, today };
    return SvgAnswer(Svg(kGraphSize, name, [&](QPainter& painter, const QRect& rect) {
        DrawGraph(painter, rect, series, false, units, period);
    }));
}

std::optional<WebAnswer> CWebContent::State::RoseSvg(const QString& name, const QUrlQuery& query)
{
    const std::optional<int> days = ReadCount(query, QStringLiteral("days"), 30, 1, kMaxRoseDays);
    if (!days)
        return JsonError(400, QStringLiteral("'days' is out of range"));
    const std::optional<bool> gusts = ReadGusts(query);
    if (!gusts)
        return JsonError(400, QStringLiteral("'speed' is neither mean nor gust"));
    // The clock is read once for the title and the count, so that both speak of the same period.
    // The request filled here serves only the title, as CountRose makes its own from the same
    // instants.
    const Instant now = InstantNow();
    WindRoseRequest request;
    request.station = name;
    request.from = LocalTime(now - *days * kDay);
    request.until = LocalTime(now);
    request.gusts = *gusts;
    const std::optional<CWindRose> rose = CountRose(name, now - *days * kDay, now, *gusts);
    if (!rose)
        return JsonError(500, QStringLiteral("The record cannot be read"));
    const QPalette palette = RoseFilePalette();
    const QString title = RoseTitle(request);
    return SvgAnswer(Svg(kRoseSize, title, [&](QPainter& painter, const QRect& rect) {
        // An SVG has no background of its own, so the base colour is laid down before the rose is
        // drawn.
        painter.fillRect(rect, palette.color(QPalette::Base));
        DrawWindRose(painter, QRectF(rect), *rose, SvgPainterText(title), palette);
    }));
}

// Nothing is read yet; the first request that needs the readings does that.
CWebContent::CWebContent(CDaoDatabase& db, const WebViewSettings& settings)
    : m_state(std::make_unique<State>(db, settings))
{ }

// Defined here, where State is a complete type, because the unique_ptr has to be able to delete
// it.
CWebContent::~CWebContent() = default;

// Equal settings are passed over, so that applying them again costs no new read. Changed ones go
// into the prepared texts, units and limits alike, so these are made anew at the next request.
void CWebContent::SetSettings(const WebViewSettings& settings)
{
    if (settings == m_state->settings)
        return;
    m_state->settings = settings;
    m_state->read = false;
}

// Only marks the readings as out of date. The next request reads them, so many commits between two
// requests cost one read.
void CWebContent::RecordChanged()
{
    m_state->read = false;
}

std::optional<WebAnswer> CWebContent::Answer(const WebRequest& request)
{
    State& state = *m_state;
    const QString& path = request.path;
    try {
        // The style sheet and the script are answered before Refresh, so they do not wait for the
        // record.
        if (path == QLatin1String("/view.css"))
            return Answered(200, QByteArrayLiteral("text/css; charset=utf-8"), ViewStyleSheet());
        if (path == QLatin1String("/view.js"))
            return Answered(200, QByteArrayLiteral("application/javascript; charset=utf-8"), ViewScript());
        // Has to come before the paths below, which use the prepared texts or look a station up in
        // latest.
        state.Refresh();
        if (path == QLatin1String("/"))
            return Answered(200, QByteArrayLiteral("text/html; charset=utf-8"), state.index);
        if (path == QLatin1String("/api/v1/latest"))
            return Json(state.latestJson);
        if (path == QLatin1String("/view/latest.json"))
            return Json(state.viewJson);
        // The size test leaves the bare prefix unserved, instead of reporting that there is no
        // station with an empty name.
        if (path.startsWith(kStationPrefix) && path.size() > kStationPrefix.size())
            return state.StationPath(path.mid(kStationPrefix.size()), request.query);
        if (path.startsWith(kApiPrefix))
            return state.ApiPath(path.mid(kApiPrefix.size()), request.query);
    } catch (const CDaoException& e) {
        // A failed query for a single station's data ends here, with its details in the trace
        // only. Refresh catches the failures of ReadLatest itself.
        Trace("Web view: cannot read the record: %s\n", qUtf8Printable(e.m_strDescription));
        return JsonError(500, QStringLiteral("The record cannot be read"));
    }
    return std::nullopt;
}
