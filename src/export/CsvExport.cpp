#include "CsvExport.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "CsvFields.h"
#include "CsvOutput.h"
#include "analysis/StationOrder.h"
#include "core/Trace.h"
#include "db/DaoDatabase.h"
#include "db/DaoException.h"
#include "db/DaoStatement.h"
#include "db/ObservationsRS.h"
#include "db/Schema.h"
#include "db/TimeKey.h"

namespace {
// How often a long export tells its progress and may be stopped.
constexpr long long kProgressRows = 8192;

struct Station {
    QString name;
    std::vector<std::int64_t> ids; // more than one when the file holds the name twice
};

// The export's failure: one line for the person who asked.
struct ExportFailure {
    QString line;
};

// Each of the export's statements runs for many rows or many stations.
CDaoStatement Compile(CDaoDatabase& db, const QString& sql)
{
    return db.Prepare(sql, CDaoStatement::Use::Kept);
}

// Opens the file for reading and checks that it is an observations database.
void OpenObservations(CDaoDatabase& db, const QString& path)
{
    QString why;
    if (!OpenObservationsReadOnly(db, path, &why))
        throw ExportFailure { why };
}

// Every named station of the file, by name.
std::map<QString, Station> ReadStations(CDaoDatabase& db)
{
    std::map<QString, Station> stations;
    CDaoStatement list
        = Compile(db, QStringLiteral("SELECT StationID, Station FROM Station WHERE Station IS NOT NULL"));
    while (list.Step()) {
        const QString name = list.ColumnText(1);
        Station& station = stations[name];
        station.name = name;
        station.ids.push_back(list.ColumnInt(0));
    }
    return stations;
}

// The stations to export in the order of the file.
std::vector<Station> ChooseStations(std::map<QString, Station> all, const QStringList& wanted)
{
    QStringList names;
    if (wanted.isEmpty()) {
        for (const auto& [name, station] : all)
            names << name;
    } else {
        for (const QString& name : wanted) {
            // One unknown name fails the whole export, and does so before the output is opened.
            if (all.find(name) == all.end())
                throw ExportFailure { QStringLiteral("No station named '%1'").arg(name) };
            if (!names.contains(name))
                names << name;
        }
    }
    std::vector<Station> chosen;
    // The names are unique by now, so each entry is moved out of the map just once.
    for (const QString& name : SortStationNames(names))
        chosen.push_back(std::move(all[name]));
    return chosen;
}

// How a text of the file becomes a field.
using TextField = std::string (*)(std::string_view);

// Direction names by their identifier, each ready as a field.
std::unordered_map<std::int64_t, std::string> ReadDirections(CDaoDatabase& db, TextField field)
{
    std::unordered_map<std::int64_t, std::string> directions;
    CDaoStatement list = Compile(db,
        QStringLiteral("SELECT DirectionID, Direction FROM WindDirection WHERE DirectionID IS NOT NULL "
                       "AND Direction IS NOT NULL"));
    while (list.Step())
        directions.try_emplace(list.ColumnInt(0), field(list.ColumnUtf8(1)));
    return directions;
}

std::string Header(SpeedUnit speed, TemperatureUnit temperature, bool utc)
{
    return QStringLiteral(
        "Station,%1,Temperature (%2),Wind Direction,Wind Speed (%3),Wind Gust (%3),Wind Direction (deg)\r\n")
        .arg(utc ? QStringLiteral("Time (UTC)") : QStringLiteral("Time"), UnitName(temperature),
            UnitName(speed))
        .toStdString();
}

// What one station's observations give, or those of a name that several stations hold, between the
// request's days. One station's rows come in the order of the file's key on (StationID, time column); a
// name held by several stations has its rows merged by that column.
QString StationSql(const QString& what, bool ofName, const CsvExportRequest& request, const CTimeKey& key)
{
    static const QString station = QStringLiteral(" FROM Observations WHERE StationID = ?1");
    static const QString name = QStringLiteral(
        " FROM Observations WHERE StationID IN (SELECT StationID FROM Station WHERE Station = ?4)");
    QString sql = what + (ofName ? name : station);
    if (request.from)
        sql += QStringLiteral(" AND %1 >= ?2").arg(key.Column());
    if (request.to)
        sql += QStringLiteral(" AND %1 < ?3").arg(key.Column());
    return sql;
}

// The rows' columns: the time first, as the file holds its local time, or as the key holds its instant;
// a file of earlier versions, without gusts and degrees, gives NULL for them.
QString RowsSql(bool ofName, const CsvExportRequest& request, const CTimeKey& key, bool gustAndDegrees)
{
    const QString time = request.utc ? key.Column() : QStringLiteral("ObsTime");
    const QString more
        = gustAndDegrees ? QStringLiteral("WindGust, WindDirDeg") : QStringLiteral("NULL, NULL");
    return StationSql(QStringLiteral("SELECT %1, AirTemp, WindDirID, WindSpeed, %2").arg(time, more), ofName,
               request, key)
        + QStringLiteral(" ORDER BY %1").arg(key.Column());
}

const QString kCount = QStringLiteral("SELECT count(*)");

// The observations of one station, and how many there are, between the request's days: from the instant
// of the first day's local midnight to that of the day after the last.
class StationQueries {
public:
    StationQueries(
        CDaoDatabase& db, const CsvExportRequest& request, const CTimeKey& key, bool gustAndDegrees)
        : m_key(key)
        , m_from(request.from ? std::optional(StartOfLocalDay(*request.from)) : std::nullopt)
        , m_until(request.to ? std::optional(StartOfLocalDay(request.to->addDays(1))) : std::nullopt)
        , m_rows(Compile(db, RowsSql(false, request, key, gustAndDegrees)))
        , m_rowsOfName(Compile(db, RowsSql(true, request, key, gustAndDegrees)))
        , m_count(Compile(db, StationSql(kCount, false, request, key)))
        , m_countOfName(Compile(db, StationSql(kCount, true, request, key)))
    { }

    long long Count(const Station& station)
    {
        CDaoStatement& count = Bind(station, m_count, m_countOfName);
        count.Step();
        return count.ColumnInt(0);
    }

    CDaoStatement& Rows(const Station& station) { return Bind(station, m_rows, m_rowsOfName); }

private:
    CDaoStatement& Bind(const Station& station, CDaoStatement& one, CDaoStatement& several) const
    {
        CDaoStatement& statement = station.ids.size() == 1 ? one : several;
        statement.Reset();
        if (station.ids.size() == 1)
            statement.BindInt(1, station.ids.front());
        else
            statement.BindText(4, station.name);
        if (m_from)
            m_key.Bind(statement, 2, *m_from);
        if (m_until)
            m_key.Bind(statement, 3, *m_until);
        return statement;
    }

    const CTimeKey m_key;
    const std::optional<Instant> m_from;
    const std::optional<Instant> m_until;
    CDaoStatement m_rows;
    CDaoStatement m_rowsOfName;
    CDaoStatement m_count;
    CDaoStatement m_countOfName;
};

// One row's fields after the station and time: temperature, direction, speed, gust, degrees.
class RowWriter {
public:
    RowWriter(const CsvExportRequest& request, std::unordered_map<std::int64_t, std::string> directions)
        : m_speed(request.speedUnit)
        , m_temperature(request.temperatureUnit)
        , m_directions(std::move(directions))
    {
        // The longest name, quotes included, goes into MostBytes, which lets Write run without
        // checking for room.
        for (const auto& [id, name] : m_directions)
            m_longestDirection = std::max(m_longestDirection, name.size());
    }

    // The most a row can take beyond its station and time.
    std::size_t MostBytes() const { return 4 * MaxNumberChars + m_longestDirection + 10; }

    char* Write(char* out, const CDaoStatement& row) const
    {
        *out++ = ',';
        if (!row.ColumnIsNull(1)) {
            const double celsius = row.ColumnDouble(1);
            out = m_temperature == TemperatureUnit::Celsius
                ? WriteShortestNumber(out, celsius)
                : WriteTwoDecimals(out, ConvertTemperature(celsius, m_temperature));
        }
        *out++ = ',';
        if (!row.ColumnIsNull(2)) {
            const auto direction = m_directions.find(row.ColumnInt(2));
            if (direction != m_directions.end()) {
                std::memcpy(out, direction->second.data(), direction->second.size());
                out += direction->second.size();
            }
        }
        *out++ = ',';
        if (!row.ColumnIsNull(3))
            out = WriteSpeed(out, row.ColumnDouble(3));
        *out++ = ',';
        if (!row.ColumnIsNull(4))
            out = WriteSpeed(out, row.ColumnDouble(4));
        *out++ = ',';
        if (!row.ColumnIsNull(5))
            out = WriteShortestNumber(out, row.ColumnDouble(5));
        *out++ = '\r';
        *out++ = '\n';
        return out;
    }

private:
    char* WriteSpeed(char* out, double knots) const
    {
        switch (m_speed) {
        case SpeedUnit::Knots:
            return WriteShortestNumber(out, knots);
        case SpeedUnit::Beaufort:
            return std::to_chars(out, out + MaxNumberChars, BeaufortForce(knots)).ptr;
        default:
            return WriteTwoDecimals(out, ConvertSpeed(knots, m_speed));
        }
    }

    SpeedUnit m_speed;
    TemperatureUnit m_temperature;
    std::unordered_map<std::int64_t, std::string> m_directions;
    std::size_t m_longestDirection = 0;
};

// The stored time with a "T" between day and time, as the file holds it; any other text as a field of its
// own, and nothing for a NULL.
std::string_view LocalTimeField(std::string_view text, std::string& other, TextField field)
{
    if (!text.data())
        return {};
    if (text.size() == 19 && text[10] == ' ') {
        other.assign(text);
        other[10] = 'T';
    } else {
        other = field(text);
    }
    return other;
}

// The instant that the key column holds, in UTC; what a file of earlier versions holds that is no time is
// written as it stands.
std::string_view UtcTimeField(
    const CDaoStatement& row, const CTimeKey& key, std::string& other, TextField field)
{
    if (!key.Holds(row, 0))
        return LocalTimeField(row.ColumnUtf8(0), other, field);
    other = FormatUtcIso(key.Read(row, 0)).toStdString();
    return other;
}

CsvExportResult Export(const CsvExportRequest& request, const CsvExportProgress& progress)
{
    if (request.from && request.to && *request.from > *request.to)
        throw ExportFailure { QStringLiteral("The first day %1 is after the last day %2")
                                  .arg(request.from->toString(Qt::ISODate),
                                      request.to->toString(Qt::ISODate)) };
    CDaoDatabase db;
    OpenObservations(db, request.database);
    // Every row comes from one state of the file while others write to it.
    const CDaoReadTransaction snapshot(db, "Export");
    // The check is read again inside the snapshot: the file may have changed since it was opened.
    QString why;
    if (!IsObservationsDatabase(db, &why))
        throw ExportFailure {
            QStringLiteral("'%1' is not a Zephyrix database: %2").arg(request.database, why)
        };

    const std::vector<Station> stations = ChooseStations(ReadStations(db), request.stations);
    const CTimeKey key(db);
    StationQueries queries(db, request, key, ObservationColumns::Of(db).gustAndDegrees);
    const TextField field = request.spreadsheetSafe ? SpreadsheetSafeField : CsvField;
    const RowWriter writer(request, ReadDirections(db, field));

    CsvExportResult result;
    long long total = 0;
    if (progress) {
        for (const Station& station : stations)
            total += queries.Count(station);
        if (!progress(0, total)) {
            result.cancelled = true;
            return result;
        }
    }

    CCsvOutput output;
    if (!output.Open(request.file))
        throw ExportFailure { output.Error() };
    const std::string header = Header(request.speedUnit, request.temperatureUnit, request.utc);
    if (!output.Reserve(header.size()))
        throw ExportFailure { output.Error() };
    output.Advance(std::copy(header.begin(), header.end(), output.Cursor()));

    std::string time;
    long long nextReport = kProgressRows;
    for (const Station& station : stations) {
        const std::string name = field(station.name.toStdString()) + ',';
        CDaoStatement& rows = queries.Rows(station);
        while (rows.Step()) {
            const std::string_view when = request.utc ? UtcTimeField(rows, key, time, field)
                                                      : LocalTimeField(rows.ColumnUtf8(0), time, field);
            if (!output.Reserve(name.size() + when.size() + writer.MostBytes()))
                throw ExportFailure { output.Error() };
            char* out = output.Cursor();
            out = std::copy(name.begin(), name.end(), out);
            out = std::copy(when.begin(), when.end(), out);
            output.Advance(writer.Write(out, rows));
            if (++result.rows == nextReport) {
                nextReport += kProgressRows;
                if ((progress && !progress(result.rows, total)) || (request.stop && *request.stop)) {
                    result.cancelled = true;
                    result.rows = 0;
                    return result;
                }
            }
        }
        rows.Reset();
    }
    if (!output.Commit())
        throw ExportFailure { output.Error() };
    if (progress)
        progress(result.rows, total);
    result.written = true;
    return result;
}
} // namespace

CsvExportResult ExportCsv(const CsvExportRequest& request, const CsvExportProgress& progress)
{
    try {
        return Export(request, progress);
    } catch (const ExportFailure& failure) {
        // A fresh result, so written stays false and rows stays 0 whatever had been done before
        // the failure.
        CsvExportResult result;
        result.error = failure.line;
        return result;
    } catch (const CDaoException& e) {
        CsvExportResult result;
        result.error = QStringLiteral("Cannot read '%1': %2").arg(request.database, e.m_strDescription);
        return result;
    }
}

std::optional<QStringList> ExportableStations(const QString& database, QString* error)
{
    try {
        CDaoDatabase db;
        OpenObservations(db, database);
        QStringList names;
        // A single query sees one state of the file by itself, so no snapshot is opened; a name
        // stored twice appears once, as the map merges it.
        for (const auto& [name, station] : ReadStations(db))
            names << name;
        return SortStationNames(names);
    } catch (const ExportFailure& failure) {
        if (error)
            *error = failure.line;
    } catch (const CDaoException& e) {
        if (error)
            *error = QStringLiteral("Cannot read '%1': %2").arg(database, e.m_strDescription);
    }
    // Reached only after a caught failure, whose reason was stored if the caller gave a place for
    // it.
    return std::nullopt;
}
