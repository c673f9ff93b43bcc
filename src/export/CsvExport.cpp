/*
 * Exports observations to CSV and lists the stations that can be chosen for it. Export opens the
 * database read-only, starts a read transaction, picks and sorts the stations, then streams each
 * station's rows from a prepared statement through RowWriter into the output buffer. Nothing
 * counts as written until the output is committed. Failures travel inside as ExportFailure or
 * CDaoException, and the two public functions turn them into an error line. The working state
 * lives in the locals of one call.
 */
#include "CsvExport.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

#include "CsvFields.h"
#include "CsvOutput.h"
#include "analysis/StationOrder.h"
#include "core/Trace.h"
#include "db/DaoDatabase.h"
#include "db/DaoException.h"
#include "db/Schema.h"

namespace {
// How often a long export tells its progress and may be stopped.
constexpr long long kProgressRows = 8192;

// Statements have to be finalized before their connection closes; Export declares the database
// ahead of them, so they are destroyed first.
struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct Station {
    QString name;
    std::vector<std::int64_t> ids; // more than one when the file holds the name twice
};

// The export's failure: one line for the person who asked.
struct ExportFailure {
    QString line;
};

Statement Compile(CDaoDatabase& db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    // The persistent flag tells SQLite that the statement will be kept and run many times. On an
    // error SQLite leaves the pointer null, so the throw below leaks nothing.
    const int rc = sqlite3_prepare_v3(db.Handle(), sql.c_str(), static_cast<int>(sql.size()),
        SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK)
        throw CDaoException::FromConnection(db.Handle(), rc);
    return Statement(statement);
}

void Check(CDaoDatabase& db, int rc)
{
    // A step that succeeds gives ROW or DONE, not OK, so all three pass.
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw CDaoException::FromConnection(db.Handle(), rc);
}

QByteArray StoredDay(const QDate& day)
{
    // Midnight in the layout of the stored times, so that days can be compared as text: it sorts
    // before 07:30:00 of the same day and after 23:59:59 of the day before.
    return day.toString(QStringLiteral("yyyy-MM-dd 00:00:00")).toLatin1();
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
    Statement list = Compile(db, "SELECT StationID, Station FROM Station WHERE Station IS NOT NULL");
    int rc;
    while ((rc = sqlite3_step(list.get())) == SQLITE_ROW) {
        // The text is fetched before its length, since fetching may convert the value and the byte
        // count must be that of the result.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 1));
        const QString name = QString::fromUtf8(text, sqlite3_column_bytes(list.get(), 1));
        // A name met again adds to the same entry: numbers 3 and 8 under one name give ids { 3, 8
        // } and are exported as one station.
        Station& station = stations[name];
        station.name = name;
        station.ids.push_back(sqlite3_column_int64(list.get(), 0));
    }
    Check(db, rc);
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

// Direction names by their identifier, each ready as a field.
std::unordered_map<std::int64_t, std::string> ReadDirections(CDaoDatabase& db)
{
    std::unordered_map<std::int64_t, std::string> directions;
    Statement list = Compile(db,
        "SELECT DirectionID, Direction FROM WindDirection WHERE DirectionID IS NOT NULL "
        "AND Direction IS NOT NULL");
    int rc;
    while ((rc = sqlite3_step(list.get())) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 1));
        // If a number occurs twice the first name is kept. Quoting is done here, once per
        // direction, and not again for each row.
        directions.try_emplace(sqlite3_column_int64(list.get(), 0),
            CsvField(std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(list.get(), 1)))));
    }
    Check(db, rc);
    return directions;
}

std::string Header(SpeedUnit speed, TemperatureUnit temperature)
{
    // toStdString gives UTF-8, as for the station names, so the header and the rows share one
    // encoding.
    return QStringLiteral("Station,Time,Temperature (%1),Wind Direction,Wind Speed (%2)\r\n")
        .arg(UnitName(temperature), UnitName(speed))
        .toStdString();
}

// The observations of one station, and how many there are, between the request's days.
class StationQueries {
public:
    // Compiles the four statements once, so that each further station costs only a reset and new
    // bindings. The parameters are numbered because a day's clause may be absent: ?1 is the
    // station's number, ?2 the first moment, ?3 the end and ?4 the name.
    StationQueries(CDaoDatabase& db, const CsvExportRequest& request)
        : m_db(db)
    {
        if (request.from)
            m_from = StoredDay(*request.from);
        // The end is the midnight after the last day and is itself excluded, so 23:59:59 of the
        // last day is in and 00:00:00 of the next is not.
        if (request.to)
            m_until = StoredDay(request.to->addDays(1));
        std::string bounds;
        if (request.from)
            bounds += " AND ObsTime >= ?2";
        if (request.to)
            bounds += " AND ObsTime < ?3";
        // One station's rows come in time order from the index on (StationID, ObsTime); a name held by
        // several stations has its rows merged by time.
        const std::string one = " FROM Observations WHERE StationID = ?1" + bounds;
        const std::string several
            = " FROM Observations WHERE StationID IN (SELECT StationID FROM Station WHERE Station = ?4)"
            + bounds;
        const std::string columns = "SELECT ObsTime, AirTemp, WindDirID, WindSpeed";
        m_rows = Compile(db, columns + one + " ORDER BY ObsTime");
        m_rowsOfName = Compile(db, columns + several + " ORDER BY ObsTime");
        m_count = Compile(db, "SELECT count(*)" + one);
        m_countOfName = Compile(db, "SELECT count(*)" + several);
    }

    long long Count(const Station& station)
    {
        // count(*) gives one row even when nothing matches, so a single step is enough.
        sqlite3_stmt* count = Bind(station, m_count, m_countOfName);
        Check(m_db, sqlite3_step(count));
        return sqlite3_column_int64(count, 0);
    }

    // The statement stays owned here and serves one station after another, so a station's rows
    // must be read to the end before the next call.
    sqlite3_stmt* Rows(const Station& station) { return Bind(station, m_rows, m_rowsOfName); }

private:
    sqlite3_stmt* Bind(const Station& station, Statement& one, Statement& several)
    {
        sqlite3_stmt* statement = station.ids.size() == 1 ? one.get() : several.get();
        // SQLite refuses to bind to a statement in the middle of a run, so the reset comes first.
        sqlite3_reset(statement);
        if (station.ids.size() == 1) {
            sqlite3_bind_int64(statement, 1, station.ids.front());
        } else {
            const QByteArray name = station.name.toUtf8();
            // The name is a local that ends with this block, so SQLite is told to copy it. The day
            // texts below are members and are bound without a copy.
            sqlite3_bind_text(
                statement, 4, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        }
        if (!m_from.isEmpty())
            sqlite3_bind_text(
                statement, 2, m_from.constData(), static_cast<int>(m_from.size()), SQLITE_STATIC);
        if (!m_until.isEmpty())
            sqlite3_bind_text(
                statement, 3, m_until.constData(), static_cast<int>(m_until.size()), SQLITE_STATIC);
        return statement;
    }

    CDaoDatabase& m_db;
    // Both texts are declared before the statements that point into them, so they are destroyed
    // after them and must not change once bound.
    QByteArray m_from;
    QByteArray m_until;
    Statement m_rows;
    Statement m_rowsOfName;
    Statement m_count;
    Statement m_countOfName;
};

// One row's fields after the station: time, temperature, direction, speed.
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
    std::size_t MostBytes() const { return 2 * MaxNumberChars + m_longestDirection + 8; }

    // Does no bounds check: the caller must have reserved MostBytes, where three commas and the
    // line end take 5 of the 8 extra bytes. A null value leaves its field empty but keeps its
    // comma, so the columns stay aligned. Returns the position after the row.
    char* Write(char* out, sqlite3_stmt* row) const
    {
        *out++ = ',';
        if (sqlite3_column_type(row, 1) != SQLITE_NULL) {
            const double celsius = sqlite3_column_double(row, 1);
            // A stored Celsius value keeps its shortest form, 15 as "15"; a converted one gets two
            // decimals, 59 as "59.00".
            out = m_temperature == TemperatureUnit::Celsius
                ? WriteShortestNumber(out, celsius)
                : WriteTwoDecimals(out, ConvertTemperature(celsius, m_temperature));
        }
        *out++ = ',';
        if (sqlite3_column_type(row, 2) != SQLITE_NULL) {
            const auto direction = m_directions.find(sqlite3_column_int64(row, 2));
            // A number without a named direction leaves the field empty and does not stop the
            // export.
            if (direction != m_directions.end()) {
                std::memcpy(out, direction->second.data(), direction->second.size());
                out += direction->second.size();
            }
        }
        *out++ = ',';
        if (sqlite3_column_type(row, 3) != SQLITE_NULL) {
            const double knots = sqlite3_column_double(row, 3);
            // Speeds are stored in knots, which go out unconverted in their shortest form; the
            // default case converts and writes two decimals.
            switch (m_speed) {
            case SpeedUnit::Knots:
                out = WriteShortestNumber(out, knots);
                break;
            case SpeedUnit::Beaufort:
                out = std::to_chars(out, out + MaxNumberChars, BeaufortForce(knots)).ptr;
                break;
            default:
                out = WriteTwoDecimals(out, ConvertSpeed(knots, m_speed));
                break;
            }
        }
        *out++ = '\r';
        *out++ = '\n';
        return out;
    }

private:
    SpeedUnit m_speed;
    TemperatureUnit m_temperature;
    std::unordered_map<std::int64_t, std::string> m_directions;
    std::size_t m_longestDirection = 0;
};

// The stored time with a "T" between day and time; any other text as a field of its own.
std::string_view TimeField(const char* text, int length, std::string& other)
{
    // The view returned points into other, so it holds only until the next row reuses that string.
    if (length == 19 && text[10] == ' ') {
        other.assign(text, 19);
        other[10] = 'T';
    } else {
        other = CsvField(std::string_view(text, static_cast<std::size_t>(length)));
    }
    return other;
}

// A read transaction, so that every row comes from one state of the file while others write to it.
class ReadSnapshot {
public:
    explicit ReadSnapshot(CDaoDatabase& db)
        : m_db(db)
    {
        // A plain BEGIN takes no snapshot yet; the first read after it does, so the queries that
        // must agree have to follow this object.
        m_db.Execute(QStringLiteral("BEGIN"));
    }
    ~ReadSnapshot()
    {
        // Autocommit is on again if the transaction has already ended, and then there is nothing
        // to commit. A failure is only traced, because a destructor must not throw.
        if (m_db.IsOpen() && !sqlite3_get_autocommit(m_db.Handle())
            && sqlite3_exec(m_db.Handle(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            Trace("Export: the read transaction did not end: '%s'\n", sqlite3_errmsg(m_db.Handle()));
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    CDaoDatabase& m_db;
};

CsvExportResult Export(const CsvExportRequest& request, const CsvExportProgress& progress)
{
    // Two equal days pass and mean that single day.
    if (request.from && request.to && *request.from > *request.to)
        throw ExportFailure { QStringLiteral("The first day %1 is after the last day %2")
                                  .arg(request.from->toString(Qt::ISODate),
                                      request.to->toString(Qt::ISODate)) };
    CDaoDatabase db;
    OpenObservations(db, request.database);
    // Its place matters: on leaving, the query statements declared below are finalized first, then
    // the transaction ends, and then the connection closes.
    ReadSnapshot snapshot(db);
    // The check is read again inside the snapshot: the file may have changed since it was opened.
    QString why;
    if (!IsObservationsDatabase(db, &why))
        throw ExportFailure {
            QStringLiteral("'%1' is not a Zephyrix database: %2").arg(request.database, why)
        };

    const std::vector<Station> stations = ChooseStations(ReadStations(db), request.stations);
    StationQueries queries(db, request);
    const RowWriter writer(request, ReadDirections(db));

    CsvExportResult result;
    // Without a callback this stays 0 and is not used, which spares the counting queries.
    long long total = 0;
    if (progress) {
        for (const Station& station : stations)
            total += queries.Count(station);
        // The first report comes before the output is opened, so a refusal here leaves the target
        // untouched.
        if (!progress(0, total)) {
            result.cancelled = true;
            return result;
        }
    }

    // Its destructor discards what was not committed, so a return or throw below removes the
    // temporary file.
    CCsvOutput output;
    if (!output.Open(request.file))
        throw ExportFailure { output.Error() };
    const std::string header = Header(request.speedUnit, request.temperatureUnit);
    if (!output.Reserve(header.size()))
        throw ExportFailure { output.Error() };
    output.Advance(std::copy(header.begin(), header.end(), output.Cursor()));

    std::string time;
    long long nextReport = kProgressRows;
    for (const Station& station : stations) {
        // The same for each row of the station, so it is quoted once and carries its comma along.
        const std::string name = CsvField(station.name.toStdString()) + ',';
        sqlite3_stmt* rows = queries.Rows(station);
        int rc;
        while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(rows, 0));
            const std::string_view when
                = text ? TimeField(text, sqlite3_column_bytes(rows, 0), time) : std::string_view();
            // Room is asked for the largest possible row. This may flush or enlarge the buffer, so
            // the cursor is taken only afterwards.
            if (!output.Reserve(name.size() + when.size() + writer.MostBytes()))
                throw ExportFailure { output.Error() };
            char* out = output.Cursor();
            out = std::copy(name.begin(), name.end(), out);
            out = std::copy(when.begin(), when.end(), out);
            output.Advance(writer.Write(out, rows));
            // Rows are counted across stations, so the reports come at 8192, 16384 and so on,
            // wherever one station ends.
            if (++result.rows == nextReport) {
                nextReport += kProgressRows;
                if (progress && !progress(result.rows, total)) {
                    result.cancelled = true;
                    // The rows written so far are discarded with the output, so they are not
                    // reported.
                    result.rows = 0;
                    return result;
                }
            }
        }
        // The loop also ends on an error; without this check a read that broke off would pass for
        // a complete file.
        Check(db, rc);
        sqlite3_reset(rows);
    }
    if (!output.Commit())
        throw ExportFailure { output.Error() };
    // The file is already in place, so the answer to this last report is ignored.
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
