/*
 * Reads delimited observation files of three formats with one parser driven by a table of rules
 * for each. ReadRows looks for the header line, maps the column names to positions, and gives each
 * later line to a RowReader, which turns it into a row or drops it. A missing required column
 * fails the whole file, while a bad line costs only itself. Fields are views into the caller's
 * body, so nothing is copied until a row is built, and the body must stay unchanged meanwhile.
 * Times come out as UTC instants and speeds as knots, whatever the file uses.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <span>

#include <QByteArrayView>

#include "FeedRow.h"

namespace {
// What a row's value is for; the time is one column (Time) or five (Year ... Minute).
enum class Field { Station, Year, Month, Day, Hour, Minute, Time, Dir, Speed, Gust, Temp, Lat, Lon };
// Counts the fields from the last enumerator, so Lon must stay last or the column array becomes
// too short for the fields after it.
constexpr std::size_t kFieldCount = std::size_t(Field::Lon) + 1;

// Ties a field to its exact header text. A required column that is absent ends the reading with an
// error; an optional one leaves its value empty in every row.
struct ColumnName {
    Field field;
    const char* name;
    bool required;
};

enum class TimeForm {
    Fields, // YYYY MM DD hh mm, five columns
    Iso, // 2026-12-22T14:50:00Z
    Compact, // 202612221450
};

// Everything that differs between the formats, so that a format of the same kind needs a new set
// of rules and columns but no new parsing code. The span refers to the static column tables, and
// its first entry must be the station, since ReadRows recognises the header by it.
struct FormatRules {
    char separator; // ' ' for runs of spaces or tabs
    bool hashHeader; // the header line starts with '#'
    QByteArrayView missing; // the marker of a missing value; an empty field is missing too
    TimeForm time;
    double speedTimes; // to knots: times this, divided by speedOver
    double speedOver;
    std::span<const ColumnName> columns; // the first names the station, which marks the header line
};

// Station and time first: without them a file cannot be read at all, and without the wind it is no wind
// feed. Gust, temperature and positions may be absent, as a file that does not report them.
constexpr ColumnName kNdbcColumns[] = {
    { Field::Station, "STN", true },
    { Field::Year, "YYYY", true },
    { Field::Month, "MM", true },
    { Field::Day, "DD", true },
    { Field::Hour, "hh", true },
    { Field::Minute, "mm", true },
    { Field::Dir, "WDIR", true },
    { Field::Speed, "WSPD", true },
    { Field::Gust, "GST", false },
    { Field::Temp, "ATMP", false },
    { Field::Lat, "LAT", false },
    { Field::Lon, "LON", false },
};

constexpr ColumnName kMetarColumns[] = {
    { Field::Station, "station_id", true },
    { Field::Time, "observation_time", true },
    { Field::Dir, "wind_dir_degrees", true },
    { Field::Speed, "wind_speed_kt", true },
    { Field::Gust, "wind_gust_kt", false },
    { Field::Temp, "temp_c", false },
    { Field::Lat, "latitude", false },
    { Field::Lon, "longitude", false },
};

// There are no position columns here, so latitude and longitude stay empty and a filter by
// distance keeps none of these rows.
constexpr ColumnName kSwissMetNetColumns[] = {
    { Field::Station, "Station/Location", true },
    { Field::Time, "Date", true },
    { Field::Dir, "dkl010z0", true },
    { Field::Speed, "fu3010z0", true },
    { Field::Gust, "fu3010z1", false },
    { Field::Temp, "tre200s0", false },
};

// The speed factors turn metres per second into knots here (10 * 3600 / 1852 is about 19.4) and
// kilometres per hour in the third set (18.52 / 1.852 is 10). "MM" is both the month's column name
// and the missing marker; the two do not clash, because the header is matched by name without
// looking at markers.
const FormatRules kNdbc { ' ', true, "MM", TimeForm::Fields, 3600, 1852, kNdbcColumns };
const FormatRules kMetar { ',', false, "", TimeForm::Iso, 1, 1, kMetarColumns };
const FormatRules kSwissMetNet { ';', false, "-", TimeForm::Compact, 1, 1.852, kSwissMetNetColumns };

QByteArrayView Trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// The fields of one line, quoted ones still in their quotes; a separator inside quotes is text.
void SplitLine(QByteArrayView line, char separator, std::vector<QByteArrayView>& fields)
{
    fields.clear();
    const qsizetype n = line.size();
    if (separator == ' ') {
        qsizetype i = 0;
        // Runs of blanks count as one separator and blanks at either end are skipped, so this form
        // yields no empty fields. A missing value therefore needs a marker, or the later values
        // would shift one column to the left.
        while (i < n) {
            while (i < n && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            const qsizetype start = i;
            while (i < n && line[i] != ' ' && line[i] != '\t')
                ++i;
            if (i > start)
                fields.push_back(line.sliced(start, i - start));
        }
        return;
    }
    qsizetype start = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < n; ++i) {
        // A doubled quote inside a quoted field flips the state twice and so leaves it as it was:
        // in "a""b;c" the semicolon still counts as text.
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == separator && !quoted) {
            fields.push_back(Trimmed(line.sliced(start, i - start)));
            start = i + 1;
        }
    }
    // The last field has no separator after it. It is added even when empty, so "a;b;" gives three
    // fields and an empty line gives one.
    fields.push_back(Trimmed(line.sliced(start)));
}

bool IsQuoted(QByteArrayView field)
{
    return field.size() >= 2 && field.front() == '"' && field.back() == '"';
}

QByteArrayView Unquoted(QByteArrayView field)
{
    return IsQuoted(field) ? field.sliced(1, field.size() - 2) : field;
}

QString Text(QByteArrayView field)
{
    if (!IsQuoted(field))
        return QString::fromUtf8(field);
    // The outer quotes come off first, then each doubled quote inside becomes a single one; an
    // unquoted field keeps its quotes as they stand.
    return QString::fromUtf8(Unquoted(field)).replace(QLatin1String("\"\""), QLatin1String("\""));
}

std::optional<double> Number(QByteArrayView field)
{
    field = Trimmed(Unquoted(field));
    // std::from_chars does not accept a leading plus sign, so "+3.5" would otherwise be no number.
    if (field.size() > 1 && field.front() == '+')
        field = field.sliced(1);
    double value = 0;
    const char* end = field.data() + field.size();
    const auto [stop, fault] = std::from_chars(field.data(), end, value);
    // The whole field must be used up, so "12kt" is refused rather than read as 12. The last test
    // is needed because from_chars also accepts "inf" and "nan".
    if (fault != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Digits only, at most nine: the parts of a time.
std::optional<int> Whole(QByteArrayView digits)
{
    // Nine digits reach at most 999999999, which fits a 32-bit int, so the sum below cannot
    // overflow.
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Takes optionals so that callers can pass the results of Whole() straight in: one unreadable part
// makes the whole instant empty. Seconds default to 0 for formats that stop at the minute.
std::optional<Instant> UtcInstant(std::optional<int> year, std::optional<int> month, std::optional<int> day,
    std::optional<int> hour, std::optional<int> minute, std::optional<int> second = 0)
{
    if (!year || !month || !day || !hour || !minute || !second || *year < 100 || *year > 9999 || *month < 1
        || *month > 12 || *day < 1 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    const std::chrono::year_month_day date { std::chrono::year(*year), std::chrono::month(unsigned(*month)),
        std::chrono::day(unsigned(*day)) };
    // Catches days that the month does not have: 2026-02-29 is refused, 2028-02-29 passes.
    if (!date.ok())
        return std::nullopt;
    // Whole days since 1970-01-01 become seconds, then the time of day is added: 1970-01-02
    // 01:01:01 gives 86400 + 3600 + 60 + 1 = 90061.
    return Instant(std::chrono::sys_days(date).time_since_epoch().count()) * 86400 + *hour * 3600
        + *minute * 60 + *second;
}

// yyyy-MM-ddTHH:mm[:ss[.fff]] then Z or an offset (+01:00, +0100, +01).
std::optional<Instant> IsoInstant(QByteArrayView t)
{
    // The date and time up to the minute take 16 characters, and at least one more must follow for
    // the zone. That minimum also keeps the fixed positions below, and rest.front(), within the
    // text.
    if (t.size() < 17 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':')
        return std::nullopt;
    std::optional<int> second = 0;
    QByteArrayView rest = t.sliced(16);
    if (rest.front() == ':') {
        if (rest.size() < 3)
            return std::nullopt;
        second = Whole(rest.sliced(1, 2));
        rest = rest.sliced(3);
        // Fractions of a second are skipped, not rounded: 14:50:07.9 counts as 14:50:07.
        if (!rest.isEmpty() && rest.front() == '.') {
            rest = rest.sliced(1);
            while (!rest.isEmpty() && rest.front() >= '0' && rest.front() <= '9')
                rest = rest.sliced(1);
        }
    }
    // The clock time is first converted as if it were UTC; the offset corrects it at the end. A
    // time with nothing after it is refused, because its zone would be a guess.
    const std::optional<Instant> local = UtcInstant(Whole(t.sliced(0, 4)), Whole(t.sliced(5, 2)),
        Whole(t.sliced(8, 2)), Whole(t.sliced(11, 2)), Whole(t.sliced(14, 2)), second);
    if (!local || rest.isEmpty())
        return std::nullopt;
    if (rest == "Z")
        return local;
    const char sign = rest.front();
    rest = rest.sliced(1);
    if ((sign != '+' && sign != '-') || (rest.size() != 2 && rest.size() != 4 && rest.size() != 5))
        return std::nullopt;
    // After the sign, the length tells the form: two characters are hours, four are hours and
    // minutes, five have a colon between them. Five characters without the colon give no minutes
    // and are refused.
    const std::optional<int> hours = Whole(rest.sliced(0, 2));
    const std::optional<int> minutes = rest.size() == 2 ? 0
        : rest.size() == 4                              ? Whole(rest.sliced(2))
        : rest[2] == ':'                                ? Whole(rest.sliced(3))
                                                        : std::nullopt;
    if (!hours || !minutes || *hours > 23 || *minutes > 59)
        return std::nullopt;
    const Instant offset = *hours * 3600 + *minutes * 60;
    // A place east of Greenwich is ahead of UTC, so a plus offset is subtracted: 15:50+01:00 is
    // 14:50Z.
    return sign == '+' ? *local - offset : *local + offset;
}

std::optional<Instant> CompactInstant(QByteArrayView t)
{
    // The length must match exactly, as the parts are cut by position: 202612221450 gives 2026,
    // 12, 22, 14 and 50.
    if (t.size() != 12)
        return std::nullopt;
    return UtcInstant(Whole(t.sliced(0, 4)), Whole(t.sliced(4, 2)), Whole(t.sliced(6, 2)),
        Whole(t.sliced(8, 2)), Whole(t.sliced(10, 2)));
}

// Builds a row from the split fields of one line. It holds references to the rules and the column
// positions, so both must outlive it, and positions filled in after its construction are seen by
// Read().
class RowReader {
public:
    RowReader(const FormatRules& rules, const std::array<qsizetype, kFieldCount>& columns)
        : m_rules(rules)
        , m_columns(columns)
    { }

    std::optional<FeedRow> Read(const std::vector<QByteArrayView>& fields) const
    {
        const QByteArrayView station = Value(fields, Field::Station);
        const std::optional<Instant> at = Time(fields);
        // Only a missing time or station drops the row. Any other value that cannot be read just
        // stays empty in it.
        if (!at)
            return std::nullopt;
        FeedRow row;
        row.station = Text(station);
        // A field that reads as no text (quotes around nothing, a byte-order mark alone) names no station.
        if (row.station.trimmed().isEmpty())
            return std::nullopt;
        row.at = *at;
        row.airTemp = NumberOf(fields, Field::Temp);
        row.windSpeed = Speed(fields, Field::Speed);
        row.windGust = Speed(fields, Field::Gust);
        // A variable direction (VRB) reads as no number, as a missing one does; a calm is reported as 0
        // degrees (north is 360), and a still wind has no direction.
        row.windDirDeg = NumberOf(fields, Field::Dir);
        // An empty optional does not equal 0.0, so 0 degrees beside a missing speed is kept as a
        // direction.
        if (row.windDirDeg == 0.0 && row.windSpeed == 0.0)
            row.windDirDeg.reset();
        row.latitude = NumberOf(fields, Field::Lat);
        row.longitude = NumberOf(fields, Field::Lon);
        return row;
    }

private:
    // The field of a column, empty where the file has no such column, the row ends short or the value is
    // missing.
    QByteArrayView Value(const std::vector<QByteArrayView>& fields, Field field) const
    {
        const qsizetype column = m_columns[std::size_t(field)];
        if (column < 0 || column >= qsizetype(fields.size()))
            return {};
        const QByteArrayView value = fields[std::size_t(column)];
        return value == m_rules.missing ? QByteArrayView() : value;
    }

    // A value that is present but unreadable ends up the same as a missing one.
    std::optional<double> NumberOf(const std::vector<QByteArrayView>& fields, Field field) const
    {
        const QByteArrayView value = Value(fields, field);
        return value.isEmpty() ? std::nullopt : Number(value);
    }

    std::optional<double> Speed(const std::vector<QByteArrayView>& fields, Field field) const
    {
        const std::optional<double> speed = NumberOf(fields, field);
        if (!speed)
            return std::nullopt;
        // A number that the file's unit makes too large for a double in knots is no speed.
        const double knots = *speed * m_rules.speedTimes / m_rules.speedOver;
        return std::isfinite(knots) ? std::optional(knots) : std::nullopt;
    }

    std::optional<Instant> Time(const std::vector<QByteArrayView>& fields) const
    {
        switch (m_rules.time) {
        case TimeForm::Fields:
            // A missing part arrives as an empty view, which Whole() turns into no value, and so
            // the row gets no time. The other two forms refuse an empty view by its length.
            return UtcInstant(Whole(Value(fields, Field::Year)), Whole(Value(fields, Field::Month)),
                Whole(Value(fields, Field::Day)), Whole(Value(fields, Field::Hour)),
                Whole(Value(fields, Field::Minute)));
        case TimeForm::Iso:
            return IsoInstant(Value(fields, Field::Time));
        case TimeForm::Compact:
            return CompactInstant(Value(fields, Field::Time));
        }
        return std::nullopt;
    }

    const FormatRules& m_rules;
    const std::array<qsizetype, kFieldCount>& m_columns;
};

FeedRows ReadRows(const FormatRules& rules, QByteArrayView body)
{
    // Left in place, the byte-order mark would hide a leading '#' or become part of the first
    // column's name, and the header would not be recognised.
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    FeedRows result;
    std::array<qsizetype, kFieldCount> columns;
    // -1 marks a column that the file does not have; Value() relies on it.
    columns.fill(-1);
    bool header = false;
    std::vector<QByteArrayView> fields;
    const RowReader reader(rules, columns);
    const QByteArrayView stationColumn(rules.columns.front().name);
    qsizetype start = 0;
    while (start < body.size()) {
        qsizetype end = body.indexOf('\n', start);
        // The last line may lack its line feed. It then runs to the end of the body, and start
        // moves past the end, which finishes the loop.
        if (end < 0)
            end = body.size();
        QByteArrayView line = body.sliced(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        const bool hashed = line.startsWith('#');
        if (header) {
            // ndbc's units line reads as a row without a time, and is skipped as one.
            SplitLine(line, rules.separator, fields);
            if (std::optional<FeedRow> row = reader.Read(fields))
                result.rows.push_back(std::move(*row));
            continue;
        }
        // Before the header, a format whose header starts with '#' skips lines without it, and the
        // others skip lines that have it. Once the header is found the sign no longer matters.
        if (rules.hashHeader != hashed)
            continue;
        SplitLine(hashed ? line.sliced(1) : line, rules.separator, fields);
        // The comparison is case-sensitive, and has to be: "MM" is the month and "mm" the minute.
        // Where a name occurs twice, the first column counts.
        const auto named = [&fields](QByteArrayView name) {
            return std::find_if(
                fields.begin(), fields.end(), [name](QByteArrayView f) { return Unquoted(f) == name; });
        };
        // A line without the station's column is taken for a title or a remark, and the search
        // goes on with the next line.
        if (named(stationColumn) == fields.end())
            continue;
        header = true;
        // Positions are taken from the header, so the file may order its columns freely and have
        // others that are ignored here.
        for (const ColumnName& column : rules.columns) {
            const auto found = named(QByteArrayView(column.name));
            if (found == fields.end() && column.required) {
                result.error = QStringLiteral("it has no column %1").arg(QLatin1String(column.name));
                return result;
            }
            if (found != fields.end())
                columns[std::size_t(column.field)] = found - fields.begin();
        }
        result.rows.reserve(std::size_t(body.count('\n')));
    }
    // An empty body ends here too. A file with a header but no usable line gives no rows and no
    // error.
    if (!header)
        result.error = QStringLiteral("it has no header line naming %1").arg(QLatin1String(stationColumn));
    return result;
}
} // namespace

FeedRows ReadFeedRows(FeedFormat format, const QByteArray& body)
{
    switch (format) {
    case FeedFormat::Ndbc:
        return ReadRows(kNdbc, body);
    case FeedFormat::Metar:
        return ReadRows(kMetar, body);
    case FeedFormat::SwissMetNet:
        return ReadRows(kSwissMetNet, body);
    // This format has no set of rules, so it leaves the switch and gets the error below instead of
    // an empty success.
    case FeedFormat::Table:
        break;
    }
    return { {}, QStringLiteral("it is an observations page, read by its stamp and table, not row by row") };
}
