#pragma once

#include <fstream>
#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include "core/DateTime.h"
#include "db/DaoDatabase.h"
#include "db/Schema.h"

inline constexpr const char* kPageDirections[]
    = { "N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE", "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW" };

// count stations named "Station 1" to "Station <count>", numbered 1 to count in a new database.
inline void AddStations(CDaoDatabase& db, int count)
{
    db.Execute(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                              "INSERT INTO Station (Station) SELECT 'Station ' || x FROM n"),
        { qint64(count) });
}

// The stamp of the page of that step: ten-minute steps from June 2026, after every observation that Fill
// writes and before the clock, which refuses stamps more than a day ahead of it: 10,000 steps end in August.
inline DateTime PageStamp(int step)
{
    return DateTime(2026, 6, 1).AddDays(step / 144.0);
}

// The readings of station s (from 0) on the page of that step, as ObservationsPage writes them.
struct PageReading {
    double airTemp;
    const char* direction;
    double windSpeed;
};

inline PageReading PageReadingOf(int s, int step)
{
    const int v = (s * 7 + step * 3) % 40;
    const int whole = v - 5;
    const int tenths = whole < 0 ? -(s % 10) : s % 10;
    return { (whole * 10 + tenths) / 10.0, kPageDirections[(s + step) % 16], double(v) };
}

// A page like the observations page with the given stations, stamped at PageStamp(step).
inline QString ObservationsPage(int stations, int step)
{
    const DateTime stamp = PageStamp(step);
    QString page
        = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Observations</title>"
                         "</head><body><h1>Latest observations</h1><p>Last updated: %1 local time, %2\n"
                         "<table class=\"obs\"><tr><th colspan=9>Coastal stations\n<tr><th>Station<th>State"
                         "<th>Time<th>Temp &deg;C<th>RH %<th>hPa<th>Dir<th>km/h<th>kts\n")
              .arg(stamp.FormatC(QStringLiteral("%H:%M:%S")), stamp.FormatC(QStringLiteral("%A %d %B %Y")));
    for (int s = 0; s < stations; ++s) {
        const int v = (s * 7 + step * 3) % 40;
        page += QStringLiteral("<tr><td>Station %1<td>WA<td>%2<td>%3.%4<td>%5<td>1013.2<td>%6<td>%7<td>%8\n")
                    .arg(s + 1)
                    .arg(stamp.FormatC(QStringLiteral("%H:%M")))
                    .arg(v - 5)
                    .arg(s % 10)
                    .arg(40 + v)
                    .arg(QLatin1String(kPageDirections[(s + step) % 16]))
                    .arg(v * 2)
                    .arg(v);
    }
    return page + QStringLiteral("</table><p>Data are preliminary.</p></body></html>\n");
}

// Stations numbered 1 to stations, and pages of their observations ten minutes apart from 2026.
inline void AddPagesOfObservations(CDaoDatabase& db, int stations, int pages)
{
    AddStations(db, stations);
    db.Execute(QStringLiteral(
                   "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                   "INSERT INTO Observations (StationID, ObsTime, AirTemp, WindDirID, WindSpeed, ObsTimeUtc) "
                   "SELECT x % ? + 1, datetime(t, 'unixepoch', 'localtime'), 10, 1, 5, t FROM "
                   "(SELECT x, unixepoch('2026-01-01', 'utc') + (x / ?) * 600 AS t FROM n)"),
        { qint64(qint64(stations) * pages - 1), qint64(stations), qint64(stations) });
}

// A database whose stations already hold rows observations, recorded by pages of stations rows.
inline void Fill(const QString& path, int stations, int pages)
{
    CreateDatabase(path);
    CDaoDatabase db;
    db.Open(path);
    CDaoTransaction transaction(db);
    AddPagesOfObservations(db, stations, pages);
    transaction.Commit();
}

// A database made once and kept between runs in the temporary folder: fill writes its rows in one
// transaction into a new file, under another name until it is complete, so that a run stopped half-way
// leaves nothing that a later run would take for the whole.
inline QString CachedDatabase(const QString& name, const std::function<void(CDaoDatabase&)>& fill)
{
    const QString path = QDir::temp().filePath(name);
    if (QFileInfo::exists(path))
        return path;
    const QString building = path + QStringLiteral(".part");
    QFile::remove(building);
    CreateDatabase(building);
    CDaoDatabase db;
    db.Open(building);
    CDaoTransaction transaction(db);
    fill(db);
    transaction.Commit();
    db.Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    db.Close();
    QFile::rename(building, path);
    return path;
}

inline long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

// Starts the background recorder of executable with its settings and data under home (config/ and data/),
// its standard error written to the file errors.
inline void StartRecorderIn(
    QProcess& recorder, const QString& executable, const QDir& home, const QString& errors)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    recorder.setProcessEnvironment(env);
    recorder.setStandardErrorFile(errors);
    recorder.start(executable, { QStringLiteral("--record") });
}
