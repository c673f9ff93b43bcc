/*
 * Opens the observations database on demand and keeps its stations and wind directions in memory
 * for look-ups by name and by number. Whatever needs the file goes through OpenDatabase, which
 * hands back the open connection or asks, creates and opens as the Questions mode allows.
 * LoadCaches has to succeed before AddStation will insert, and both put stations into the two
 * station maps through RememberStation. ForgetFile undoes all of it, so the next use starts again
 * from the path in the settings. The free functions work on a connection they are given, or on a
 * short-lived one of their own.
 */
#include "WindDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "DaoException.h"
#include "Schema.h"
#include "StationRS.h"
#include "WindDirectionRS.h"
#include "settings/AppSettings.h"
#include "core/Prompt.h"
#include "core/Trace.h"

CWindDatabase::CWindDatabase(const AppSettings& settings, Questions questions)
    : m_settings(settings)
    , m_questions(questions)
{ }

QString UserDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Brackenfold/Zephyrix");
}

QString MissingDatabaseMessage(const QString& path)
{
    return QStringLiteral("the database %1 does not exist").arg(path);
}

QString StoredDatabasePath()
{
    QSettings store;
    AppSettings settings;
    LoadSettings(settings, store);
    // This temporary object only works out the path and opens nothing. It keeps a reference to
    // settings, which outlives it here.
    return CWindDatabase(settings, CWindDatabase::Questions::Never).DatabasePath();
}

QString CWindDatabase::DatabasePath() const
{
    const QString& path = m_settings.Database;
    return QDir::isRelativePath(path) ? QDir(UserDataFolder()).filePath(path) : path;
}

CDaoDatabase* CWindDatabase::OpenDatabase()
{
    // An open connection is returned whatever path the settings name by now; a changed path takes
    // effect only after ForgetFile.
    if (m_database.IsOpen())
        return &m_database;
    // A statement of a connection closed meanwhile is no statement of the one opened now.
    m_insertStation.reset();

    const QString path = DatabasePath();
    m_lastError.clear();
    // Decided before m_askedFor changes below, so that under Once a file just created that then
    // fails to open is still reported in the same call. A different path in the settings makes
    // Once ask again.
    const bool ask = m_questions == Questions::Ask || (m_questions == Questions::Once && m_askedFor != path);
    if (!QFileInfo::exists(path) && !ask) {
        m_lastError = MissingDatabaseMessage(path);
        return nullptr;
    }
    if (!QFileInfo::exists(path)) {
        // Noted before the answer is known, so that under Once a refusal also keeps later uses
        // quiet.
        m_askedFor = path;
        const QString question
            = QStringLiteral("Unable to find observations database: '%1'\nCreate a new database?\n")
                  .arg(path);
        if (Prompt::Current().Message(question, PromptButtons::OkCancel, PromptIcon::Question)
            != PromptAnswer::Ok)
            return nullptr;
        QString why;
        if (!CreateDatabase(path, &why)) {
            // The user agreed to have it made: that it could not be is said, not left to a silent end.
            m_lastError = QStringLiteral("Cannot create the database %1: %2").arg(path, why);
            Prompt::Current().Message(m_lastError, PromptButtons::Ok, PromptIcon::Error);
            return nullptr;
        }
    }

    try {
        m_database.Open(path);
    } catch (const CDaoException& e) {
        const QString message
            = QStringLiteral("Failed to open observations database: '%1'\nDAO Exception: '%2'\n")
                  .arg(path, e.m_strDescription);
        Trace("%s", qUtf8Printable(message));
        m_lastError = QStringLiteral("cannot open the database %1: %2").arg(path, e.m_strDescription);
        if (ask)
            Prompt::Current().Message(message, PromptButtons::Ok, PromptIcon::Error);
        // A failed open counts as told: under Once the next use tries the file again, but shows no
        // message if it fails again.
        m_askedFor = path;
        return nullptr;
    }
    // Files made by earlier versions get the index and the fast saved query here; one that cannot take
    // them now is used as it is.
    AddStationNameIndex(m_database);
    UpdateLatestReadingsView(m_database);
    return &m_database;
}

bool CWindDatabase::LoadCaches()
{
    // The flag is set only after both tables have been read, so a failure partway lets the next
    // call try again. That is harmless to what is already cached: LoadStations skips known
    // numbers, and directions are set again under the same keys.
    if (m_cachesLoaded)
        return true;
    CDaoDatabase* db = OpenDatabase();
    if (!db)
        return false;
    if (!LoadStations())
        return false;
    try {
        CWindDirectionRS directions(db);
        directions.Open();
        for (; !directions.IsBOF() && !directions.IsEOF(); directions.MoveNext()) {
            // Names are cached without surrounding blanks, so a look-up has to pass them trimmed
            // too.
            const QString name = directions.m_Direction.Value().trimmed();
            m_directionIdByName.SetAt(name, directions.m_DirectionID);
            m_directionNameById.SetAt(directions.m_DirectionID, name);
            m_directionAngleById.SetAt(directions.m_DirectionID, directions.m_Angle);
        }
        directions.Close();
    } catch (const CDaoException& e) {
        Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
        return false;
    }
    m_cachesLoaded = true;
    return true;
}

bool CWindDatabase::LoadStations()
{
    CDaoDatabase* db = OpenDatabase();
    if (!db)
        return false;
    try {
        CStationRS stations(db);
        stations.Open();
        for (; !stations.IsBOF() && !stations.IsEOF(); stations.MoveNext()) {
            // Only numbers not cached yet are taken, which lets this run again at any time to pick
            // up new rows. A station renamed in the table meanwhile keeps its cached name until
            // ForgetFile.
            if (!m_stationNameById.Lookup(stations.m_StationID))
                RememberStation(stations.m_Station.Value().trimmed(), stations.m_StationID);
        }
        stations.Close();
    } catch (const CDaoException& e) {
        Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
        return false;
    }
    return true;
}

int CWindDatabase::AddStation(const QString& name)
{
    // Nothing here checks whether a station already has this name; that is left to the caller, who
    // can ask StationId once the caches are loaded.
    if (!m_cachesLoaded)
        return -1;
    CDaoDatabase* db = OpenDatabase();
    if (!db)
        return -1;
    try {
        // The new row comes back from the insert itself: a page of many new stations would otherwise look
        // each one up again by its name. Such a page runs it for each, so it is compiled once a connection.
        if (!m_insertStation)
            m_insertStation = db->Prepare(
                QStringLiteral("INSERT INTO Station (Station) VALUES (?1) RETURNING StationID, Station"),
                CDaoStatement::Use::Kept);
        CDaoStatement& station = *m_insertStation;
        station.Reset();
        station.BindText(1, name);
        if (!station.Step())
            return -1;
        // Both columns are read before the reset below, which ends the returned row. The name
        // cached is the stored one, trimmed, and may therefore differ from the argument.
        const auto id = static_cast<std::int32_t>(station.ColumnInt(0));
        RememberStation(station.ColumnText(1).trimmed(), id);
        // Reset at once, so that the insert is no statement in progress when the page commits.
        station.Reset();
        return id;
    } catch (const CDaoException& e) {
        Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
        return -1;
    }
}

void CWindDatabase::ForgetStation(const QString& name, std::int32_t id)
{
    // Each entry goes only if it still pairs this name with this number. If the name has since
    // come to stand for station 7, taking back station 3 leaves the name's entry alone and removes
    // only the one for number 3. The name must be given as cached, that is trimmed.
    const std::int32_t* cachedId = m_stationIdByName.Lookup(name);
    if (cachedId && *cachedId == id)
        m_stationIdByName.Remove(name);
    const QString* cachedName = m_stationNameById.Lookup(id);
    if (cachedName && *cachedName == name)
        m_stationNameById.Remove(id);
}

void CWindDatabase::RememberStation(const QString& name, std::int32_t id)
{
    // Two stations may share a name: the one remembered last then answers for the name, while both
    // numbers keep their own entry.
    m_stationIdByName.SetAt(name, id);
    m_stationNameById.SetAt(id, name);
}

bool CWindDatabase::HoldsGusts()
{
    // Only a yes is kept; while no gust has been found, each call asks the file again.
    if (m_gustsSeen)
        return true;
    CDaoDatabase* db = OpenDatabase();
    if (!db)
        return false;
    try {
        m_gustsSeen = DatabaseHoldsGusts(*db);
    } catch (const CDaoException& e) {
        Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
    }
    return m_gustsSeen;
}

std::vector<std::int64_t> StationIdsNamed(CDaoDatabase& db, const QString& name)
{
    std::vector<std::int64_t> ids;
    CDaoStatement find = db.Prepare(QStringLiteral("SELECT StationID FROM Station WHERE Station = ?1"));
    find.BindText(1, name);
    while (find.Step())
        ids.push_back(find.ColumnInt(0));
    return ids;
}

bool DatabaseHoldsGusts(CDaoDatabase& db)
{
    // A file of earlier versions has no gusts until it records from a source that gives them.
    if (!HasColumn(db, QStringLiteral("LatestReadings"), QStringLiteral("WindGust")))
        return false;
    // Prepared only once the column is known to exist, since SQL that names a missing column does
    // not compile. One matching row settles the answer.
    CDaoStatement gust
        = db.Prepare(QStringLiteral("SELECT 1 FROM LatestReadings WHERE WindGust IS NOT NULL LIMIT 1"));
    return gust.Step();
}

bool FileHoldsGusts(const QString& path)
{
    try {
        CDaoDatabase db;
        return OpenObservationsReadOnly(db, path, nullptr) && DatabaseHoldsGusts(db);
    } catch (const CDaoException&) {
        return false;
    }
}

void CWindDatabase::ForgetFile()
{
    m_askedFor.clear();
    // The prepared insert belongs to the connection, so it is released before the connection
    // closes.
    m_insertStation.reset();
    m_database.Close();
    // Cleared together with the maps: left set, it would make LoadCaches report success over empty
    // caches.
    m_cachesLoaded = false;
    m_gustsSeen = false;
    m_directionIdByName.RemoveAll();
    m_directionNameById.RemoveAll();
    m_directionAngleById.RemoveAll();
    m_stationIdByName.RemoveAll();
    m_stationNameById.RemoveAll();
}
