#include "Schema.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include "DaoDatabase.h"
#include "DaoException.h"
#include "core/Trace.h"

namespace {
struct Direction {
    int id;
    const char* name;
    double angle;
};

// Angles count anticlockwise from east: north is 90.
constexpr Direction kDirections[] = {
    { 1, "N", 90 },
    { 2, "S", 270 },
    { 3, "E", 0 },
    { 4, "W", 180 },
    { 5, "NE", 45 },
    { 6, "NW", 135 },
    { 7, "SE", 315 },
    { 8, "SW", 225 },
    { 9, "NNE", 67.5 },
    { 10, "NNW", 112.5 },
    { 11, "SSE", 292.5 },
    { 12, "WSW", 202.5 },
    { 13, "ENE", 22.5 },
    { 14, "WNW", 157.5 },
    { 15, "ESE", 337.5 },
    { 16, "SSW", 247.5 },
};

// Each new station is looked up by its name.
constexpr char kStationNameIndex[] = "CREATE INDEX IF NOT EXISTS Station_Name ON Station (Station)";

// Clustered on its key: a station's rows lie together in time order, and a page recorded again after a
// restart is refused row by row.
constexpr char kObservationsTable[]
    = "CREATE TABLE Observations (StationID SMALLINT, ObsTime DATETIME, AirTemp REAL, WindDirID SMALLINT, "
      "WindSpeed REAL, ObsTimeUtc INTEGER, WindGust REAL, WindDirDeg REAL, PRIMARY KEY (StationID, "
      "ObsTimeUtc)) WITHOUT ROWID";

const char* const kTables[] = {
    "CREATE TABLE LatestReadings (StationID SMALLINT, ObsTime DATETIME, AirTemp REAL, WindDirID SMALLINT, "
    "WindSpeed REAL, ObsTimeUtc INTEGER, WindGust REAL, WindDirDeg REAL)",
    kObservationsTable,
    "CREATE TABLE Station (StationID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "Station VARCHAR(50) CHECK (Station <> '' AND length(Station) <= 50))",
    "CREATE TABLE WindDirection (DirectionID SMALLINT, "
    "Direction VARCHAR(3) CHECK (Direction <> '' AND length(Direction) <= 3), Angle REAL)",
    // Every recorded row looks up its station's latest reading.
    "CREATE INDEX LatestReadings_Station ON LatestReadings (StationID)",
    kStationNameIndex,
};

// The latest readings as earlier versions saved them: SQLite reads every observation with a look-up of
// its station's latest for each, seconds on a large file.
constexpr char kSlowLatestReadingsView[]
    = "CREATE VIEW q_LatestReadings AS SELECT o1.* FROM observations AS o1, station AS s1 WHERE "
      "o1.stationid = s1.stationid and o1.obstime = (  select max(o2.obstime) from observations o2 where "
      "o2.stationid = s1.stationid )";
// The same rows station by station, as versions that ordered by the local time saved them: the CROSS JOIN
// keeps the stations outside, so that each one's latest reading is two seeks on the (StationID, ObsTime)
// index.
constexpr char kTextLatestReadingsView[]
    = "CREATE VIEW q_LatestReadings AS SELECT o1.* FROM station AS s1 CROSS JOIN observations AS o1 WHERE "
      "o1.stationid = s1.stationid and o1.obstime = (  select max(o2.obstime) from observations o2 where "
      "o2.stationid = s1.stationid )";
// Each station's latest reading by instant: two seeks on the key.
constexpr char kLatestReadingsView[]
    = "CREATE VIEW q_LatestReadings AS SELECT o1.* FROM station AS s1 CROSS JOIN observations AS o1 WHERE "
      "o1.stationid = s1.stationid and o1.obstimeutc = (  select max(o2.obstimeutc) from observations o2 "
      "where o2.stationid = s1.stationid )";

// Kept for other programs that read the file; the program itself never opens them.
const char* const kViews[] = {
    kLatestReadingsView,
    "CREATE VIEW q_Observations AS SELECT Observations.ObsTime, Observations.AirTemp, "
    "Observations.WindSpeed, "
    "Observations.WindSpeed / 1.85325 AS knots, Station.Station, WindDirection.Direction, "
    "WindDirection.Angle "
    "FROM Observations, Station, WindDirection WHERE Observations.StationID=Station.StationID And "
    "Observations.WindDirID=WindDirection.DirectionID",
};

struct RequiredTable {
    const char* name;
    std::initializer_list<const char*> columns;
};

// What every reader of the record relies on.
const RequiredTable kRequiredTables[] = {
    { "Observations", { "StationID", "ObsTime", "AirTemp", "WindDirID", "WindSpeed" } },
    { "Station", { "StationID", "Station" } },
    { "WindDirection", { "DirectionID", "Direction", "Angle" } },
};
} // namespace

bool CreateDatabase(const QString& path, QString* error)
{
    // SQLite can only say that it cannot open the file; a folder that cannot be made is the reason.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        Trace("Cannot make the folder '%s' for the database\n", qUtf8Printable(folder));
        if (error)
            *error = QStringLiteral("the folder %1 cannot be made").arg(folder);
        return false;
    }
    // Built under another name in the same folder and renamed into place once complete: a creation that
    // fails part-way (a full disk) leaves no file that the next start would take for a database.
    QString building;
    do {
        building = QStringLiteral("%1.new-%2")
                       .arg(path)
                       .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    } while (QFileInfo::exists(building));
    const auto removeBuilding = [&building] {
        for (const char* suffix : { "", "-wal", "-shm", "-journal" })
            QFile::remove(building + QLatin1String(suffix));
    };
    CDaoDatabase db;
    try {
        if (QFileInfo::exists(path))
            throw CDaoException(3204, QStringLiteral("Database already exists."));
        db.Create(building);
        for (const char* table : kTables)
            db.Execute(QString::fromLatin1(table));
        for (const Direction& d : kDirections) {
            db.Execute(QString::asprintf(
                "Insert into WindDirection (DirectionID, Direction, Angle) values ( %d, '%s', %g )", d.id,
                d.name, d.angle));
        }
        for (const char* view : kViews)
            db.Execute(QString::fromLatin1(view));
        db.Close();
    } catch (const CDaoException& e) {
        Trace("DAO Exception while creating database: '%s'\n", qUtf8Printable(e.m_strDescription));
        if (error)
            *error = e.m_strDescription;
        db.Close();
        removeBuilding();
        return false;
    }
    // What a file that left the path kept beside it belongs to no file there: SQLite would read its log
    // into the new one.
    for (const char* suffix : { "-wal", "-shm" }) {
        if (!QFileInfo::exists(path))
            QFile::remove(path + QLatin1String(suffix));
    }
    // Never over a file that another program made at the path meanwhile.
    if (::renameat2(AT_FDCWD, QFile::encodeName(building).constData(), AT_FDCWD,
            QFile::encodeName(path).constData(), RENAME_NOREPLACE)
        != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        Trace(
            "Cannot put the new database in place at '%s': %s\n", qUtf8Printable(path), qUtf8Printable(why));
        if (error)
            *error = why;
        removeBuilding();
        return false;
    }
    return true;
}

QString CreateObservationsTableSql(const QString& name)
{
    return QString::fromLatin1(kObservationsTable)
        .replace(QLatin1String("CREATE TABLE Observations "), QStringLiteral("CREATE TABLE %1 ").arg(name));
}

bool AddStationNameIndex(CDaoDatabase& db)
{
    try {
        // A file that has it already takes no write lock for this.
        db.Execute(QString::fromLatin1(kStationNameIndex));
        return true;
    } catch (const CDaoException& e) {
        Trace("The index on station names cannot be added now: '%s'; it is tried again at the next open\n",
            qUtf8Printable(e.m_strDescription));
        return false;
    }
}

bool HasTable(CDaoDatabase& db, const QString& table)
{
    CDaoStatement find
        = db.Prepare(QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1"));
    find.BindText(1, table);
    return find.Step();
}

bool HasColumn(CDaoDatabase& db, const QString& table, const QString& column)
{
    CDaoStatement find
        = db.Prepare(QStringLiteral("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE"));
    find.BindText(1, table);
    find.BindText(2, column);
    return find.Step();
}

ObservationLayout ReadObservationLayout(CDaoDatabase& db)
{
    if (!HasColumn(db, QStringLiteral("Observations"), QStringLiteral("ObsTimeUtc")))
        return ObservationLayout::Text;
    // A table without rowid lists its key as an index of origin 'pk'; the earlier table had no key.
    CDaoStatement index = db.Prepare(QStringLiteral(
        "SELECT origin = 'pk' FROM pragma_index_list('Observations') WHERE origin = 'pk' OR name = ?1"));
    index.BindText(1, QLatin1String(kInstantIndexName));
    ObservationLayout layout = ObservationLayout::Filling;
    while (index.Step()) {
        if (index.ColumnInt(0) != 0)
            return ObservationLayout::Clustered;
        layout = ObservationLayout::Indexed;
    }
    return layout;
}

bool OrdersByInstant(ObservationLayout layout)
{
    return layout == ObservationLayout::Indexed || layout == ObservationLayout::Clustered;
}

bool UpdateLatestReadingsView(CDaoDatabase& db)
{
    try {
        const char* wanted
            = OrdersByInstant(ReadObservationLayout(db)) ? kLatestReadingsView : kTextLatestReadingsView;
        // A view that is none of the program's own forms, someone else's, stays as it is.
        {
            CDaoStatement view = db.Prepare(QStringLiteral(
                "SELECT sql FROM sqlite_schema WHERE type = 'view' AND name = 'q_LatestReadings'"));
            if (!view.Step())
                return true;
            const QString text = view.ColumnText(0);
            if (text == QLatin1String(wanted)
                || (text != QLatin1String(kSlowLatestReadingsView)
                    && text != QLatin1String(kTextLatestReadingsView)
                    && text != QLatin1String(kLatestReadingsView)))
                return true;
        }
        CDaoTransaction transaction(db);
        db.Execute(QStringLiteral("DROP VIEW q_LatestReadings"));
        db.Execute(QString::fromLatin1(wanted));
        transaction.Commit();
        return true;
    } catch (const CDaoException& e) {
        Trace("The saved query q_LatestReadings cannot be replaced now: '%s'; it is tried again at the next "
              "open\n",
            qUtf8Printable(e.m_strDescription));
        return false;
    }
}

bool IsObservationsDatabase(CDaoDatabase& db, QString* error)
{
    try {
        for (const RequiredTable& table : kRequiredTables) {
            QStringList present;
            CDaoStatement columns = db.Prepare(QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
            columns.BindText(1, QString::fromLatin1(table.name));
            while (columns.Step())
                present << columns.ColumnText(0);
            for (const char* column : table.columns) {
                if (!present.contains(QLatin1String(column), Qt::CaseInsensitive)) {
                    if (error)
                        *error = present.isEmpty()
                            ? QStringLiteral("it has no table %1").arg(QLatin1String(table.name))
                            : QStringLiteral("its table %1 has no column %2")
                                  .arg(QLatin1String(table.name), QLatin1String(column));
                    return false;
                }
            }
        }
        return true;
    } catch (const CDaoException& e) {
        if (error)
            *error = e.m_strDescription;
        return false;
    }
}

bool OpenObservationsReadOnly(CDaoDatabase& db, const QString& path, QString* error)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("No database at '%1'").arg(path);
        return false;
    }
    QString why;
    try {
        db.OpenReadOnly(path);
    } catch (const CDaoException& e) {
        why = e.m_strDescription;
    }
    if (why.isEmpty() && IsObservationsDatabase(db, &why))
        return true;
    db.Close();
    if (error)
        *error = QStringLiteral("'%1' is not a Zephyrix database: %2").arg(path, why);
    return false;
}
