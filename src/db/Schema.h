#pragma once

#include <QString>

class CDaoDatabase;

// The most characters (code points, as SQLite counts them) that table Station's check takes in a name.
inline constexpr int LongestStationName = 50;

// Builds a new observations database at path: the four tables with their checks, Observations clustered on
// (StationID, ObsTimeUtc), the sixteen directions and the two saved queries. The file appears at path only
// once it is complete. False, with a trace, when any step fails, and why in error when it is given; nothing
// is left at path then, nor beside it.
bool CreateDatabase(const QString& path, QString* error = nullptr);

// The statement that makes table Observations as CreateDatabase makes it, under another name.
QString CreateObservationsTableSql(const QString& name);

// Adds the index on station names to a file made before it existed. When it cannot be added now (another
// program holds the write lock beyond the busy timeout, the file cannot be written), traces why and gives
// false: the file works without it, only slower to register new stations, and the next open tries again.
bool AddStationNameIndex(CDaoDatabase& db);

// How table Observations keeps each row's time. Text: as earlier versions made it, the local time alone,
// unique per station by an index on (StationID, ObsTime). Filling: ObsTimeUtc added but not yet filled in
// every row, so readers still order by ObsTime. Indexed: every row has its instant, unique per station by
// the index ObservationsInstantIndex on (StationID, ObsTimeUtc), the table still a rowid table. Clustered:
// the table is keyed on (StationID, ObsTimeUtc) without rowid, as CreateDatabase makes it.
enum class ObservationLayout { Text, Filling, Indexed, Clustered };

// The name of the unique index on (StationID, ObsTimeUtc) of an Indexed file.
inline constexpr char kInstantIndexName[] = "Observations_Station_TimeUtc";

ObservationLayout ReadObservationLayout(CDaoDatabase& db);

// Whether the open file has the table, and the table the column (its name in any case), as files of
// earlier versions may lack what later ones add.
bool HasTable(CDaoDatabase& db, const QString& table);
bool HasColumn(CDaoDatabase& db, const QString& table, const QString& column);
// Whether readers of a file of that layout order and bound its rows by ObsTimeUtc (else by ObsTime).
bool OrdersByInstant(ObservationLayout layout);

// Gives the saved query q_LatestReadings the program's form that fits the file's layout: each station's
// latest row by instant once the file orders by instant, else by local time, read from the index. A view
// in a form that was never the program's stays. When it cannot be replaced now, traces why and gives
// false; the next open tries again.
bool UpdateLatestReadingsView(CDaoDatabase& db);

// Whether the open file holds the tables Observations, Station and WindDirection with their columns, so
// that a reader can take a file from elsewhere without reading SQLite's errors as the program's; the
// saved queries and extra indexes may be missing. False, with why in error when it is given.
bool IsObservationsDatabase(CDaoDatabase& db, QString* error = nullptr);

// Opens the file at path read-only for a command that reads it or checks it before writing: never makes a
// file. False, with the one line for the person in error, when nothing is at the path ("No database at
// '%1'") or the file is not an observations database ("'%1' is not a Zephyrix database: %2").
bool OpenObservationsReadOnly(CDaoDatabase& db, const QString& path, QString* error);
