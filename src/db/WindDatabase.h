#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "CacheMap.h"
#include "DaoDatabase.h"

struct AppSettings;

// The program's one observations database and the station and direction caches read from it. The
// connection opens at first use and stays open for the run; a database that failed to open is tried
// again, with the same question or message, at the next use.
class CWindDatabase {
public:
    // Whether a missing or unreadable file is taken to the user, or only traced and kept as LastError(),
    // for a connection on a thread that has nobody to ask. Once asks about a path the first time only:
    // later uses give null quietly until ForgetFile, so that a running window's views, which open the
    // database at every refill, do not ask again what the person has just answered.
    enum class Questions { Ask, Once, Never };

    explicit CWindDatabase(const AppSettings& settings, Questions questions = Questions::Ask);

    // The open database, or null; offers to create a missing file.
    CDaoDatabase* OpenDatabase();
    // The connection that OpenDatabase opens, open or not.
    CDaoDatabase& Connection() { return m_database; }
    const CDaoDatabase& Connection() const { return m_database; }
    // Why the latest OpenDatabase gave null, in words for a person.
    const QString& LastError() const { return m_lastError; }
    bool LoadCaches();
    bool CachesLoaded() const { return m_cachesLoaded; }
    // Caches the stations of the Station table that are not cached yet, as another connection adds
    // them; false after a traced failure.
    bool LoadStations();
    // The new station's number, or -1.
    int AddStation(const QString& name);
    // Takes back a station that AddStation cached when the transaction that inserted it was rolled back.
    void ForgetStation(const QString& name, std::int32_t id);
    // Closes the file and empties the caches, so that the next use reads the file at the path afresh.
    void ForgetFile();

    // The caches' look-ups: null for a name or a number that they do not hold.
    const std::int32_t* StationId(const QString& name) const { return m_stationIdByName.Lookup(name); }
    const QString* StationName(std::int32_t id) const { return m_stationNameById.Lookup(id); }
    const std::int16_t* DirectionId(const QString& name) const { return m_directionIdByName.Lookup(name); }
    const QString* DirectionName(std::int16_t id) const { return m_directionNameById.Lookup(id); }
    const float* DirectionAngle(std::int16_t id) const { return m_directionAngleById.Lookup(id); }
    // f(name, id) for every station name cached, in the caches' order.
    template <class F> void ForEachStation(F f) const { m_stationIdByName.ForEach(f); }
    // How many station names are cached.
    std::size_t StationCount() const { return m_stationIdByName.size(); }

    // Whether the record holds a gust: a station's latest reading with one. Once seen in a file it stays
    // so for the run, so that what shows gusts does not come and go with a calm hour. False without a
    // database, and after a traced failure.
    bool HoldsGusts();

    // The Database setting, a relative path taken in the per-user data folder.
    QString DatabasePath() const;

private:
    void RememberStation(const QString& name, std::int32_t id);

    const AppSettings& m_settings;
    Questions m_questions;
    // With Questions::Once: the path the person was asked about or told of.
    QString m_askedFor;
    QString m_lastError;
    CDaoDatabase m_database;
    std::optional<CDaoStatement> m_insertStation; // of the open connection, and gone before it
    bool m_cachesLoaded = false;
    bool m_gustsSeen = false;
    CacheMap<QString, std::int16_t> m_directionIdByName;
    CacheMap<std::int16_t, QString> m_directionNameById;
    CacheMap<std::int16_t, float> m_directionAngleById;
    CacheMap<QString, std::int32_t> m_stationIdByName;
    CacheMap<std::int32_t, QString> m_stationNameById;
};

// $XDG_DATA_HOME/Brackenfold/Zephyrix
QString UserDataFolder();

// Why nothing is open at path when no file is there.
QString MissingDatabaseMessage(const QString& path);

// The database that the stored settings name, found as the window finds it, for a command that reads the
// settings and nothing else of them.
QString StoredDatabasePath();

// The numbers of the Station rows of that name, in the table's order: a name may be held more than once.
std::vector<std::int64_t> StationIdsNamed(CDaoDatabase& db, const QString& name);

// Whether an open file holds a gust: a station's latest reading with one; false for a file of earlier
// versions. Throws CDaoException.
bool DatabaseHoldsGusts(CDaoDatabase& db);
// The same of the file at path, read on a read-only connection of its own, for a window that has no
// connection to it; false when it cannot be read.
bool FileHoldsGusts(const QString& path);
