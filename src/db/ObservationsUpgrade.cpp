/*
 * Moves a file's observations from local times as text to a layout ordered by station and instant,
 * in steps short enough for others to use the file in between. Run does one step at a time and is
 * called again while it answers Step::More: it adds missing columns, lets Begin choose a rebuild
 * or an upgrade in place, works through the rows in batches, lets Finish switch layouts and lets
 * Retire empty the old table. Progress is kept in tables of the file itself, written in the
 * transaction of the rows it describes, so that an interrupted upgrade goes on from its last
 * committed step.
 */
#include "ObservationsUpgrade.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <sys/statvfs.h>

#include <QFile>
#include <QFileInfo>

#include "DaoDatabase.h"
#include "DaoException.h"
#include "Schema.h"
#include "core/Trace.h"

namespace {
// Beyond the file's size again, what the log may hold between checkpoints.
constexpr std::int64_t kRoomMargin = 64LL * 1024 * 1024;

// A local time lies within fourteen hours of its instant read as UTC in every zone; a day covers it.
constexpr char kNearLocal[] = "BETWEEN unixepoch(%1) - 86400 AND unixepoch(%1) + 86400";

// The table of earlier versions once the rebuilt one took its place, until it is emptied.
const QString kRetiredTable = QStringLiteral("Observations_Retired");

// Holds one row while an upgrade is under way: the method chosen by Begin and the last rowid dealt
// with. If that is 100, rows 98 to 100 are deleted and a new row takes number 98, the insert
// trigger sets it back to 97, so that the next batch meets the new row.
const QString kProgressTable = QStringLiteral(
    "CREATE TABLE ObservationsUpgrade (Id INTEGER PRIMARY KEY CHECK (Id = 1), Method TEXT NOT NULL, "
    "CopiedRowid INTEGER NOT NULL)");
// The instant of each station's last kept row, carried from batch to batch, because InstantOf
// needs it to tell the two passes of a repeated hour apart.
const QString kStationsTable = QStringLiteral(
    "CREATE TABLE ObservationsUpgradeStations (StationID INTEGER PRIMARY KEY, LastUtc INTEGER NOT NULL)");
// Takes the rows that the new layout cannot hold, so it has no constraints of its own. It outlives
// the upgrade, and a later one adds to it.
const QString kSetAsideTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS ObservationsSetAside (StationID SMALLINT, ObsTime DATETIME, AirTemp REAL, "
    "WindDirID SMALLINT, WindSpeed REAL, ObsTimeUtc INTEGER, WindGust REAL, WindDirDeg REAL, OldRowid "
    "INTEGER)");
// A row that takes the number of one already dealt with (the newest rows went and SQLite counts on from
// the largest left) moves the progress back before it.
const QString kInsertTrigger
    = QStringLiteral("CREATE TRIGGER Observations_Upgrade_Insert AFTER INSERT ON Observations "
                     "WHEN new.rowid <= (SELECT CopiedRowid FROM ObservationsUpgrade) "
                     "BEGIN UPDATE ObservationsUpgrade SET CopiedRowid = new.rowid - 1; END");
// Whoever deletes rows meanwhile (a purge, another program) deletes their copies too.
const QString kDeleteTrigger = QStringLiteral(
    "CREATE TRIGGER Observations_Rebuilding_Delete AFTER DELETE ON Observations BEGIN "
    "DELETE FROM Observations_Rebuilding WHERE StationID = old.StationID AND ObsTimeUtc %1 "
    "AND ObsTime = old.ObsTime; "
    "DELETE FROM ObservationsSetAside WHERE OldRowid = old.rowid AND StationID IS old.StationID "
    "AND ObsTime IS old.ObsTime; END")
                                   .arg(QString::fromLatin1(kNearLocal).arg(QStringLiteral("old.ObsTime")));

// The columns that files of earlier versions lack, in the order that later versions added them.
struct AddedColumn {
    const char* name;
    const char* type;
};
// To add a column here is not enough to have it copied: kRows, the set-aside statements and the
// insert in Batch name their columns themselves.
constexpr AddedColumn kAddedColumns[] = {
    { "ObsTimeUtc", "INTEGER" },
    { "WindGust", "REAL" },
    { "WindDirDeg", "REAL" },
};
// The tables that keep observations' columns, the upgrade's own among them while it is under way.
constexpr const char* kTablesOfObservations[]
    = { "Observations", "LatestReadings", "Observations_Rebuilding", "ObservationsSetAside" };

// Goes by rowid, not by time, so that a batch resumes after the last number dealt with and meets a
// station's rows in the order InstantOf relies on.
const QString kRows = QStringLiteral(
    "SELECT rowid, StationID, ObsTime, AirTemp, WindDirID, WindSpeed, WindGust, WindDirDeg, ObsTimeUtc "
    "FROM Observations WHERE rowid > ? ORDER BY rowid LIMIT ?");
// The columns of kRows after rowid that are copied as they are, and the one that holds the instant.
constexpr int kCopiedColumns = 7;
// Serves as a column number of kRows and as a parameter number too: ObsTimeUtc is column 8 after
// the rowid at 0, and parameter 8 both in kSetAside and in the rebuild's insert.
constexpr int kInstantColumn = 8;
const QString kSetAside = QStringLiteral(
    "INSERT INTO ObservationsSetAside (StationID, ObsTime, AirTemp, WindDirID, "
    "WindSpeed, WindGust, WindDirDeg, ObsTimeUtc, OldRowid) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
// The same for a whole set of rows at once; the condition put in for %1 can call the row o.
constexpr char kSetAsideWhere[]
    = "INSERT INTO ObservationsSetAside (StationID, ObsTime, AirTemp, WindDirID, WindSpeed, WindGust, "
      "WindDirDeg, ObsTimeUtc, OldRowid) "
      "SELECT StationID, ObsTime, AirTemp, WindDirID, WindSpeed, WindGust, WindDirDeg, ObsTimeUtc, "
      "rowid FROM Observations AS o WHERE %1";

// Each table of observations that the file has, with the added columns it lacks.
std::vector<std::pair<QString, std::vector<const AddedColumn*>>> MissingColumns(CDaoDatabase& db)
{
    // A table that does not exist is passed over, not reported, so an empty result means that
    // there is nothing to add.
    std::vector<std::pair<QString, std::vector<const AddedColumn*>>> missing;
    for (const char* table : kTablesOfObservations) {
        const QString name = QString::fromLatin1(table);
        if (!HasTable(db, name))
            continue;
        std::vector<const AddedColumn*> lacking;
        for (const AddedColumn& column : kAddedColumns) {
            if (!HasColumn(db, name, QString::fromLatin1(column.name)))
                lacking.push_back(&column);
        }
        if (!lacking.empty())
            missing.emplace_back(name, std::move(lacking));
    }
    return missing;
}

// Each latest reading takes the instant of the observation it copies, else its time read in zone.
void FillLatestReadings(CDaoDatabase& db, const TimeZoneRules& zone)
{
    // The range on ObsTimeUtc narrows the search to two days of one station, and the equal ObsTime
    // then picks the row. Where no observation matches, the subquery gives NULL and the reading is
    // left to the loop below.
    db.Execute(
        QStringLiteral("UPDATE LatestReadings SET ObsTimeUtc = (SELECT o.ObsTimeUtc FROM Observations AS o "
                       "WHERE o.StationID = LatestReadings.StationID AND o.ObsTimeUtc %1 AND o.ObsTime = "
                       "LatestReadings.ObsTime) WHERE ObsTimeUtc IS NULL")
            .arg(QString::fromLatin1(kNearLocal).arg(QStringLiteral("LatestReadings.ObsTime"))));
    CDaoStatement left
        = db.Prepare(QStringLiteral("SELECT rowid, ObsTime FROM LatestReadings WHERE ObsTimeUtc IS NULL"));
    CDaoStatement fill
        = db.Prepare(QStringLiteral("UPDATE LatestReadings SET ObsTimeUtc = ? WHERE rowid = ?"));
    // A reading whose time cannot be read keeps a NULL instant. One in a repeated hour takes the
    // first occurrence, as there is no earlier row here to judge by.
    while (left.Step()) {
        const DateTime local = left.ColumnDateTime(1);
        if (!local.IsValid())
            continue;
        fill.Reset();
        fill.BindInt(1, zone.Read(local).first);
        fill.BindInt(2, left.ColumnInt(0));
        fill.Execute();
    }
}

// Runs in the caller's transaction, so that the progress goes exactly when the new layout comes.
// ObservationsSetAside is left out on purpose: it holds the only copy of its rows.
void DropProgress(CDaoDatabase& db)
{
    for (const char* statement : { "DROP TRIGGER IF EXISTS Observations_Upgrade_Insert",
             "DROP TABLE IF EXISTS ObservationsUpgrade", "DROP TABLE IF EXISTS ObservationsUpgradeStations" })
        db.Execute(QString::fromLatin1(statement));
}

double Mebibytes(std::int64_t bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}
} // namespace

// The room that an unprivileged process may still use on the file system of the file's directory.
// A failure gives -1, which Begin takes as too little room, since what it needs is at least the
// margin.
std::int64_t CObservationsUpgrade::FreeBytesBeside(const QString& path)
{
    struct statvfs info { };
    if (::statvfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info) != 0)
        return -1;
    return std::int64_t(info.f_bavail) * std::int64_t(info.f_frsize);
}

// Opens no transaction of its own; the result says whether the file lacked a column.
bool CObservationsUpgrade::AddColumns(CDaoDatabase& db)
{
    const auto missing = MissingColumns(db);
    for (const auto& [table, columns] : missing) {
        for (const AddedColumn* column : columns) {
            db.Execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                           .arg(table, QLatin1String(column->name), QLatin1String(column->type)));
        }
    }
    return !missing.empty();
}

// True from the commit of Begin until the work is over: in place that is the commit of Finish,
// after a rebuild the step of Retire that drops the old table. CObservationPurge waits out a
// locked file only while this holds.
bool CObservationsUpgrade::UnderWay(CDaoDatabase& db)
{
    return HasTable(db, QStringLiteral("ObservationsUpgrade")) || HasTable(db, kRetiredTable);
}

CObservationsUpgrade::CObservationsUpgrade(
    CDaoDatabase& db, const QString& path, TimeZoneRules pageZone, FreeBytes freeBytes, long long batchRows)
    : m_db(db)
    , m_path(path)
    , m_zone(std::move(pageZone))
    , m_freeBytes(std::move(freeBytes))
    , m_batchRows(std::max(1LL, batchRows))
{ }

// Hands the notice out once. A call that finds none yet does not count as taking it, so a notice
// that comes up later is still given.
QString CObservationsUpgrade::TakeNotice()
{
    if (m_noticeTaken)
        return QString();
    m_noticeTaken = !m_notice.isEmpty();
    return m_notice;
}

CObservationsUpgrade::Step CObservationsUpgrade::Run()
{
    // The first step in every layout, as the rest copies these columns; a file that has them takes no
    // write lock for it.
    if (!MissingColumns(m_db).empty()) {
        CDaoTransaction transaction(m_db);
        AddColumns(m_db);
        transaction.Commit();
        return Step::More;
    }
    // What to do next is read from the file at each call, not remembered in the object, so a new
    // object takes up an upgrade that another one began.
    const ObservationLayout layout = ReadObservationLayout(m_db);
    if (layout == ObservationLayout::Clustered)
        return HasTable(m_db, kRetiredTable) ? Retire() : Step::Done;
    QString method;
    if (HasTable(m_db, QStringLiteral("ObservationsUpgrade"))) {
        CDaoStatement progress = m_db.Prepare(QStringLiteral("SELECT Method FROM ObservationsUpgrade"));
        if (progress.Step())
            method = progress.ColumnText(0);
    }
    // No method on record means that no upgrade has begun. A file already upgraded in place comes
    // here too, with filling false, and gets another chance to be rebuilt.
    if (method.isEmpty())
        return Begin(layout == ObservationLayout::Filling);
    const Method how = method == QLatin1String("rebuild") ? Method::Rebuild : Method::InPlace;
    long long met = 0;
    {
        CDaoTransaction transaction(m_db);
        met = Batch(how, m_batchRows);
        transaction.Commit();
    }
    // Fewer rows than asked for means that the end was reached: with batches of 1000, a batch of
    // 400 leads to Finish and a full one to another step. The batch is committed first, so that
    // Finish holds the write lock for little more than the switch.
    if (met < m_batchRows)
        Finish(how);
    return Step::More;
}

CObservationsUpgrade::Step CObservationsUpgrade::Begin(bool filling)
{
    const std::int64_t size = QFileInfo(m_path).size();
    // The rebuilt table stands beside the old one until that is emptied, so the file may need its
    // own size again: one of 200 MiB asks for 264 MiB free.
    const std::int64_t needed = size + kRoomMargin;
    const std::int64_t free = m_freeBytes(m_path);
    const bool room = free >= needed;
    // Without room, a file that still lacks instants is upgraded in place, which needs no second
    // table. One that has been through that already is left as it is.
    if (!room) {
        // Upgraded in place at this open already: that is what a person hears of it.
        if (!filling && !m_notice.isEmpty())
            return Step::Done;
        m_notice
            = QStringLiteral("Not enough free space to rebuild %1 by instant (%2 MiB free, %3 MiB needed); ")
                  .arg(m_path)
                  .arg(Mebibytes(std::max<std::int64_t>(free, 0)), 0, 'f', 0)
                  .arg(Mebibytes(needed), 0, 'f', 0);
        m_notice += filling ? QStringLiteral("upgraded in place")
                            : QStringLiteral("it is tried again at the next open");
        Trace("%s\n", qUtf8Printable(m_notice));
        if (!filling)
            return Step::Done;
    }
    // The tables, the progress row and the triggers appear together, so no row can be added or
    // deleted between the start of the progress and the triggers that guard it.
    CDaoTransaction transaction(m_db);
    m_db.Execute(kSetAsideTable);
    m_db.Execute(kProgressTable);
    m_db.Execute(kStationsTable);
    m_db.Execute(QStringLiteral("INSERT INTO ObservationsUpgrade (Id, Method, CopiedRowid) VALUES (1, ?, 0)"),
        { room ? QStringLiteral("rebuild") : QStringLiteral("inplace") });
    m_db.Execute(kInsertTrigger);
    if (room) {
        // A copy left without a progress row cannot be continued, and its name would be in the way
        // of the new table.
        m_db.Execute(QStringLiteral("DROP TABLE IF EXISTS Observations_Rebuilding"));
        m_db.Execute(CreateObservationsTableSql(QStringLiteral("Observations_Rebuilding")));
        m_db.Execute(kDeleteTrigger);
    }
    transaction.Commit();
    return Step::More;
}

// The zero that comes with readable set to false is no instant, so callers must look at readable
// first.
Instant CObservationsUpgrade::InstantOf(std::int64_t station, const DateTime& local, bool& readable)
{
    readable = local.IsValid();
    if (!readable)
        return 0;
    const LocalReading reading = m_zone.Read(local);
    if (reading.kind == LocalReading::Kind::Repeated) {
        // The second occurrence only where the first would put the row before the station's row recorded
        // before it, and the second does not.
        const auto last = m_last.find(station);
        // Say the clock goes back from 03:00 to 02:00, and the station's last row is 02:50 of the
        // first pass, 00:50 UTC. A row at 02:10 may be 00:10 or 01:10 UTC; the first is not after
        // 00:50 and the second is, so it gets 01:10. With no row before it, it would get 00:10.
        if (last != m_last.end() && reading.first <= last->second && reading.second > last->second)
            return reading.second;
    }
    return reading.first;
}

// Deals with up to limit rows after the recorded progress, in the caller's transaction, and
// returns how many it read, whether they were kept or set aside. A negative limit means no limit,
// as in SQLite's LIMIT.
long long CObservationsUpgrade::Batch(Method method, long long limit)
{
    std::int64_t copied = 0;
    {
        CDaoStatement progress = m_db.Prepare(QStringLiteral("SELECT CopiedRowid FROM ObservationsUpgrade"));
        if (progress.Step())
            copied = progress.ColumnInt(0);
    }
    // Read afresh from the file, so that instants from a batch that was rolled back do not count.
    m_last.clear();
    {
        CDaoStatement stations
            = m_db.Prepare(QStringLiteral("SELECT StationID, LastUtc FROM ObservationsUpgradeStations"));
        while (stations.Step())
            m_last[stations.ColumnInt(0)] = stations.ColumnInt(1);
    }
    CDaoStatement rows = m_db.Prepare(kRows);
    rows.BindInt(1, copied);
    rows.BindInt(2, limit);
    CDaoStatement write = m_db.Prepare(method == Method::Rebuild
            ? QStringLiteral(
                "INSERT OR IGNORE INTO Observations_Rebuilding (StationID, ObsTime, AirTemp, WindDirID, "
                "WindSpeed, WindGust, WindDirDeg, ObsTimeUtc) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
            : QStringLiteral("UPDATE Observations SET ObsTimeUtc = ? WHERE rowid = ?"));
    CDaoStatement setAside = m_db.Prepare(kSetAside);
    std::unordered_map<std::int64_t, Instant> touched;
    long long met = 0;
    while (rows.Step()) {
        ++met;
        copied = rows.ColumnInt(0);
        const bool hasStation = !rows.ColumnIsNull(1);
        const std::int64_t station = rows.ColumnInt(1);
        // A row that already has an instant keeps it; its local time is not read again.
        const bool given = !rows.ColumnIsNull(kInstantColumn);
        bool readable = given;
        const Instant at
            = given ? rows.ColumnInt(kInstantColumn) : InstantOf(station, rows.ColumnDateTime(2), readable);
        // Without a station or an instant a row has no place in the new key. A rebuild sets it
        // aside at once, an upgrade in place leaves that to Finish.
        bool kept = hasStation && readable;
        if (method == Method::Rebuild) {
            if (kept) {
                write.Reset();
                for (int c = 1; c <= kCopiedColumns; ++c)
                    write.BindColumn(c, rows, c);
                write.BindInt(kInstantColumn, at);
                // OR IGNORE turns a clash with a row already copied into zero changed rows instead
                // of an error, and the row is set aside below.
                kept = write.Execute() == 1;
            }
            if (!kept) {
                setAside.Reset();
                for (int c = 1; c <= kCopiedColumns; ++c)
                    setAside.BindColumn(c, rows, c);
                if (readable)
                    setAside.BindInt(kInstantColumn, at);
                setAside.BindInt(kInstantColumn + 1, copied);
                setAside.Execute();
            }
        } else if (readable && !given) {
            write.Reset();
            write.BindInt(1, at);
            write.BindInt(2, copied);
            write.Execute();
        }
        // A row that was set aside does not move its station's last instant, so it cannot sway how
        // the next repeated time is read. The value is that of the row before, not the largest so
        // far.
        if (kept) {
            m_last[station] = at;
            touched[station] = at;
        }
    }
    CDaoStatement keep = m_db.Prepare(QStringLiteral(
        "INSERT OR REPLACE INTO ObservationsUpgradeStations (StationID, LastUtc) VALUES (?, ?)"));
    // Only the stations met in this batch are written back.
    for (const auto& [station, at] : touched) {
        keep.Reset();
        keep.BindInt(1, station);
        keep.BindInt(2, at);
        keep.Execute();
    }
    // Rows set aside count as dealt with too. If no row was met, the old number is written again.
    m_db.Execute(QStringLiteral("UPDATE ObservationsUpgrade SET CopiedRowid = ?"), { std::int64_t(copied) });
    return met;
}

void CObservationsUpgrade::Finish(Method method)
{
    CDaoTransaction transaction(m_db);
    // Takes the rows recorded since the last batch was committed. It shares the transaction of the
    // switch, so no row can arrive between the two and be left behind.
    Batch(method, -1);
    if (method == Method::Rebuild) {
        // Dropping the old table frees every page of it at once, seconds of a large file under the write
        // lock: it is put aside and emptied at later steps, while readers see the new table at once.
        m_db.Execute(QStringLiteral("DROP TRIGGER Observations_Upgrade_Insert"));
        // A trigger stays with its table when that is renamed, so this one would otherwise fire
        // for the rows that Retire deletes.
        m_db.Execute(QStringLiteral("DROP TRIGGER Observations_Rebuilding_Delete"));
        // The views name Observations, which is missing between the renames: SQLite is not to check them,
        // nor to make them name the old table.
        m_db.Execute(QStringLiteral("PRAGMA legacy_alter_table = ON"));
        try {
            m_db.Execute(QStringLiteral("ALTER TABLE Observations RENAME TO %1").arg(kRetiredTable));
            m_db.Execute(QStringLiteral("ALTER TABLE Observations_Rebuilding RENAME TO Observations"));
        } catch (const CDaoException&) {
            m_db.Execute(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
            throw;
        }
        m_db.Execute(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
    } else {
        // A unique index would not stop these rows, as SQLite treats NULLs as distinct from each
        // other. They are copied before they are deleted.
        const QString unholdable = QStringLiteral("StationID IS NULL OR ObsTimeUtc IS NULL");
        m_db.Execute(QString::fromLatin1(kSetAsideWhere).arg(unholdable));
        m_db.Execute(QStringLiteral("DELETE FROM Observations WHERE %1").arg(unholdable));
        const QString unique
            = QStringLiteral("CREATE UNIQUE INDEX %1 ON Observations (StationID, ObsTimeUtc)")
                  .arg(QLatin1String(kInstantIndexName));
        // Doubles are looked for only if the index cannot be made. The failed statement undoes
        // only itself, and the transaction goes on.
        try {
            m_db.Execute(unique);
        } catch (const CDaoException& e) {
            if (e.m_nErrorCode != CDaoException::DuplicateKey)
                throw;
            // A second row at an instant of its station: the one recorded first stays.
            m_db.Execute(QStringLiteral(
                "CREATE INDEX Observations_Upgrade_Doubles ON Observations (StationID, ObsTimeUtc)"));
            // Of rows 5, 9 and 12 at one instant of a station, 9 and 12 have an earlier one and
            // go; 5 has none and stays. The plain index made just before lets each of these
            // lookups seek instead of scanning the table.
            const QString later
                = QStringLiteral("EXISTS (SELECT 1 FROM Observations AS p WHERE p.StationID = "
                                 "o.StationID AND p.ObsTimeUtc = o.ObsTimeUtc AND p.rowid < o.rowid)");
            m_db.Execute(QString::fromLatin1(kSetAsideWhere).arg(later));
            m_db.Execute(QStringLiteral("DELETE FROM Observations AS o WHERE %1").arg(later));
            m_db.Execute(QStringLiteral("DROP INDEX Observations_Upgrade_Doubles"));
            m_db.Execute(unique);
        }
        m_db.Execute(QStringLiteral("DROP INDEX IF EXISTS Observations_Station_Time"));
    }
    // Has to follow the switch: during a rebuild the instants are written to the new table only,
    // which bears the name Observations from here on.
    FillLatestReadings(m_db, m_zone);
    DropProgress(m_db);
    // Includes rows that an earlier upgrade of the file set aside.
    long long setAside = 0;
    {
        CDaoStatement count = m_db.Prepare(QStringLiteral("SELECT count(*) FROM ObservationsSetAside"));
        if (count.Step())
            setAside = count.ColumnInt(0);
    }
    transaction.Commit();
    Trace("Observations of '%s' %s; %lld rows the new layout cannot hold are kept in ObservationsSetAside\n",
        qUtf8Printable(m_path),
        method == Method::Rebuild ? "rebuilt clustered on each station's instants"
                                  : "given their instants in place, unique by station and instant",
        setAside);
    UpdateLatestReadingsView(m_db);
}

CObservationsUpgrade::Step CObservationsUpgrade::Retire()
{
    CDaoTransaction transaction(m_db);
    // Limits the rows through a subquery, since SQLite accepts LIMIT on DELETE itself only when
    // built for it.
    CDaoStatement batch = m_db.Prepare(QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT rowid FROM %1 "
                                                      "ORDER BY rowid LIMIT ?)")
                                           .arg(kRetiredTable));
    // With batches of 1000, a table of 2500 rows goes in three steps, the last deleting 500 and
    // dropping the table. One of exactly 2000 takes a third step that finds nothing to delete and
    // drops it.
    batch.BindInt(1, m_batchRows);
    // Empty, it goes at once.
    if (batch.Execute() < m_batchRows)
        m_db.Execute(QStringLiteral("DROP TABLE %1").arg(kRetiredTable));
    transaction.Commit();
    // More even after the drop: the next Run finds no retired table and answers Done.
    return Step::More;
}
