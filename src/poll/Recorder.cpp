#include "Recorder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/Trace.h"
#include "db/DaoException.h"
#include "db/LastPage.h"
#include "db/ObservationsRS.h"
#include "db/ObservationsUpgrade.h"
#include "db/Schema.h"
#include "db/WindDatabase.h"
#include "feeds/FeedRow.h"

namespace {
// U+2212 MINUS SIGN in UTF-8.
constexpr char kUnicodeMinus[] = "\xE2\x88\x92";

bool IsCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The page's instant and its local time on this computer, as a row keeps them.
struct PageTime {
    DateTime local;
    Instant instant;
};

struct RowValues {
    std::optional<float> airTemp;
    std::optional<float> windSpeed;
    std::optional<std::int16_t> windDirection;
};

// Writes the record that AddNew or Edit opened, with what the row supplies; a value the row cannot supply
// leaves its field as it is. The page gives no gusts nor degrees.
void WriteReadings(CObservationsRS& rs, std::int32_t station, const PageTime& time, const RowValues& values)
{
    rs.m_StationID = station;
    rs.m_ObsTime = time.local;
    if (rs.Columns().instant)
        rs.m_ObsTimeUtc = time.instant;
    if (values.airTemp)
        rs.m_AirTemp = *values.airTemp;
    if (values.windSpeed)
        rs.m_WindSpeed = *values.windSpeed;
    if (values.windDirection)
        rs.m_WindDirID = *values.windDirection;
    if (rs.Columns().gustAndDegrees) {
        rs.SetFieldNull(rs.m_WindGust);
        rs.SetFieldNull(rs.m_WindDirDeg);
    }
    rs.Update();
    rs.Close();
}

// Whether the station's latest reading is later than time, by instant where the reading has one.
bool IsLaterThanThePage(const CObservationsRS& latest, const PageTime& time)
{
    if (latest.Columns().instant && !latest.IsFieldNull(latest.m_ObsTimeUtc))
        return time.instant < latest.m_ObsTimeUtc.Value();
    return !latest.IsFieldNull(latest.m_ObsTime) && time.local < latest.m_ObsTime.Value();
}

// A reading of a per-row file, none where it has none or one that is not a number.
std::optional<double> Reading(const std::optional<double>& value)
{
    return value && std::isfinite(*value) ? value : std::nullopt;
}

template <class T>
void WriteField(CObservationsRS& rs, CDaoField<T>& field, const std::optional<double>& value)
{
    if (value)
        field = T(*value);
    else
        rs.SetFieldNull(field);
}

// Writes the record that AddNew or Edit opened with the row as the file gives it: each station's report
// stands whole, so that a field it lacks is NULL, never an earlier report's value.
void WriteFeedRow(
    CObservationsRS& rs, std::int32_t station, const FeedRow& row, std::optional<std::int16_t> direction)
{
    rs.m_StationID = station;
    rs.m_ObsTime = LocalOfInstant(row.at);
    rs.m_ObsTimeUtc = row.at;
    WriteField(rs, rs.m_AirTemp, Reading(row.airTemp));
    WriteField(rs, rs.m_WindSpeed, Reading(row.windSpeed));
    WriteField(rs, rs.m_WindGust, Reading(row.windGust));
    WriteField(rs, rs.m_WindDirDeg, Reading(row.windDirDeg));
    if (direction)
        rs.m_WindDirID = *direction;
    else
        rs.SetFieldNull(rs.m_WindDirID);
    rs.Update();
    rs.Close();
}

// Characters as SQLite's length() counts them: a pair of surrogates is one.
qsizetype CodePoints(QStringView text)
{
    return text.size() - std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLowSurrogate(); });
}

void TraceDaoException(const CDaoException& e)
{
    Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
}

// The stations that one recording registered; a recording that does not reach the file takes them back
// out of the caches.
using AddedStations = std::vector<std::pair<QString, std::int32_t>>;

// The number of the station named name, registered when it is new (added then); none when its row is
// skipped: the name holds a control character, is longer than table Station takes (told once in outcome),
// or cannot be registered. known: the station was registered before.
std::optional<std::int32_t> StationOfRow(
    CWindDatabase& data, const QString& name, PageOutcome& outcome, AddedStations& added, bool& known)
{
    // SQLite's length() stops at a NUL, and other control characters are no part of a name; the trace
    // cannot show a NUL itself, so it goes in already escaped.
    if (HoldsControlCharacter(name)) {
        Trace("Skipping a station name with a control character: '%s'\n",
            qUtf8Printable(QString(name).replace(QChar(u'\0'), QStringLiteral("\\x00"))));
        return std::nullopt;
    }
    const std::int32_t* cached = data.StationId(name);
    known = cached != nullptr;
    if (known)
        return *cached;
    // The schema's check would refuse it at every poll, and only the trace would say why.
    if (CodePoints(name) > LongestStationName) {
        Trace("Skipping a station name longer than %d characters: '%s'\n", LongestStationName,
            qUtf8Printable(name));
        if (std::find(outcome.longNames.begin(), outcome.longNames.end(), name) == outcome.longNames.end())
            outcome.longNames.push_back(name);
        return std::nullopt;
    }
    const int id = data.AddStation(name);
    if (id == -1)
        return std::nullopt;
    added.emplace_back(name, id);
    return id;
}

// The outcome of a recording whose transaction failed: the stations it registered forgotten, and the file
// damaged, or what was not written and whether it can be later.
PageOutcome UnwrittenOutcome(CWindDatabase& data, const CDaoException& e, const AddedStations& added,
    const QString& what, PageOutcome outcome)
{
    TraceDaoException(e);
    for (const auto& [name, id] : added)
        data.ForgetStation(name, id);
    if (e.IsDamage()) {
        PageOutcome damaged = DamagedFileOutcome();
        damaged.stamp = outcome.stamp;
        damaged.instant = outcome.instant;
        return damaged;
    }
    outcome.writeLocked = e.IsLocked();
    outcome.notice = PageOutcome::Notice::NotWritten;
    outcome.reason = outcome.writeLocked
        ? QStringLiteral("%1 could not be written (%2); it is kept and written once the database is free")
              .arg(what, e.m_strDescription)
        : QStringLiteral("%1 could not be written (%2) and is given up").arg(what, e.m_strDescription);
    return outcome;
}
} // namespace

std::optional<float> ReadCellNumber(QStringView cell)
{
    const QByteArray bytes = cell.toUtf8();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end && IsCSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p++ == '-';
    } else if (end - p >= 3 && std::memcmp(p, kUnicodeMinus, 3) == 0) {
        // Typeset pages write the minus sign, U+2212, or "&minus;", for a temperature below zero.
        negative = true;
        p += 3;
    }
    // Digits or a point and a digit must come next: no "inf", "nan" or hexadecimal.
    const bool digitNext = p < end && *p >= '0' && *p <= '9';
    const bool pointDigit = p + 1 < end && *p == '.' && p[1] >= '0' && p[1] <= '9';
    if (!digitNext && !pointDigit)
        return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec != std::errc())
        return std::nullopt;
    // A number beyond a float's range is no reading: stored as infinity, it would raise alarms and export
    // as "inf".
    const float stored = float(negative ? -value : value);
    if (!std::isfinite(stored))
        return std::nullopt;
    return stored;
}

PageOutcome RecordObservations(
    CWindDatabase& data, const DateTime& stamp, Instant at, const PageTable& table, LastPageKept kept)
{
    PageOutcome outcome;
    outcome.stamp = stamp;
    outcome.instant = at;
    // ObsTime is the instant's local time here, which a stamp in a skipped hour is not.
    const PageTime time { LocalOfInstant(at), at };
    CDaoDatabase* db = data.OpenDatabase();
    if (!db) {
        outcome.reason = data.LastError();
        return outcome;
    }

    int count = 0;
    // The rows that reached the file, and those of them it held already.
    int tried = 0;
    int duplicates = 0;
    AddedStations added;
    std::vector<RecordedObservation> stored;
    try {
        CDaoTransaction transaction(*db);
        // A file of earlier versions, not upgraded yet, has no instants, gusts nor degrees to write.
        const ObservationColumns columns = ObservationColumns::Of(*db);
        // One recordset for each table, so that each compiles its statements once a page.
        CObservationsRS observation(db, columns);
        CObservationsRS latestReading(db, columns);
        for (size_t r = 2; r < table.size(); ++r) {
            const PageRow row = table[r];
            if (row.size() < PageCellsUsed) {
                Trace("Skipped row %d: %d cells\n", int(r), int(row.size()));
                continue;
            }
            const QString name = row[StationCell].trimmed().toString();
            bool known = false;
            const std::optional<std::int32_t> registered = StationOfRow(data, name, outcome, added, known);
            if (!registered)
                continue;
            const std::int32_t station = *registered;
            RowValues values { ReadCellNumber(row[AirTempCell]), ReadCellNumber(row[WindSpeedCell]),
                std::nullopt };
            if (const std::int16_t* direction = data.DirectionId(row[WindDirectionCell].toString()))
                values.windDirection = *direction;

            ++tried;
            try {
                // Each step writes with one statement, which SQLite applies whole or not at all: a row that
                // fails part-way leaves what its earlier step wrote, and nothing of the failed step.
                observation.Open(CDaoRecordset::dbOpenDynaset, observation.Sql().observations,
                    CDaoRecordset::dbAppendOnly);
                observation.AddNew();
                WriteReadings(observation, station, time, values);

                // A station registered just now has no latest reading yet: nothing to look for.
                latestReading.Open(CDaoRecordset::dbOpenDynaset, latestReading.Sql().latestReadingOfStation,
                    known ? CDaoRecordset::dbSeeChanges : CDaoRecordset::dbAppendOnly, { qint64(station) });
                if (latestReading.IsBOF() && latestReading.IsEOF()) {
                    latestReading.AddNew();
                    WriteReadings(latestReading, station, time, values);
                } else if (!IsLaterThanThePage(latestReading, time)) {
                    latestReading.Edit();
                    WriteReadings(latestReading, station, time, values);
                } else {
                    // A station's latest reading only moves forward in time; the older row joins the history.
                    latestReading.Close();
                }
                ++count;
                stored.push_back({ name, values.windSpeed, values.windDirection, at, std::nullopt });
            } catch (const CDaoException& e) {
                observation.Close();
                latestReading.Close();
                // A damaged file takes no more rows: the page goes back whole.
                if (e.IsDamage())
                    throw;
                if (e.m_nErrorCode == CDaoException::DuplicateKey) {
                    ++duplicates;
                    Trace("Duplicate observation, '%s':%s\n",
                        qUtf8Printable(time.local.FormatC(QStringLiteral("%H:%M:%S %d %B %Y"))),
                        qUtf8Printable(name));
                } else {
                    TraceDaoException(e);
                }
            }
        }
        if (kept == LastPageKept::InFile)
            WriteLastPageInstant(*db, at);
        else
            MakeLastPageTable(*db);
        transaction.Commit();
    } catch (const CDaoException& e) {
        return UnwrittenOutcome(data, e, added,
            QStringLiteral("the page of %1").arg(time.local.FormatC(QStringLiteral("%H:%M %d %B %Y"))),
            std::move(outcome));
    }
    outcome.count = count;
    outcome.accepted = true;
    outcome.stationsAdded = std::move(added);
    outcome.observations = std::move(stored);
    if (count == 0) {
        outcome.reason = table.size() > 2 ? QStringLiteral("no row of the page was recorded")
                                          : QStringLiteral("the page holds no observations");
        // Recorded before this run began.
        if (duplicates > 0 && duplicates == tried)
            outcome.notice = PageOutcome::Notice::NoNewPage;
    }
    return outcome;
}

PageOutcome RecordFeedRows(CWindDatabase& data, const std::vector<FeedRow>& rows)
{
    PageOutcome outcome;
    CDaoDatabase* db = data.OpenDatabase();
    if (!db) {
        outcome.reason = data.LastError();
        return outcome;
    }
    int count = 0;
    // The rows that reached the file, and those of them it held already.
    int tried = 0;
    int repeated = 0;
    std::optional<Instant> newest;
    AddedStations added;
    std::vector<RecordedObservation> stored;
    try {
        CDaoTransaction transaction(*db);
        // Each row's instant is its key, and its gust and degrees are kept: a file of earlier versions
        // takes the columns for them at once, as the upgrade's first step would.
        CObservationsUpgrade::AddColumns(*db);
        MakeLastPageTable(*db);
        const ObservationColumns columns;
        CObservationsRS observation(db, columns);
        CObservationsRS latestReading(db, columns);
        for (const FeedRow& row : rows) {
            const QString name = row.station.trimmed();
            bool known = false;
            const std::optional<std::int32_t> station = StationOfRow(data, name, outcome, added, known);
            if (!station)
                continue;
            const std::optional<double> degrees = Reading(row.windDirDeg);
            std::optional<std::int16_t> direction;
            if (degrees) {
                if (const std::int16_t* id = data.DirectionId(DirectionOfDegrees(*degrees)))
                    direction = *id;
            }
            ++tried;
            try {
                observation.Open(CDaoRecordset::dbOpenDynaset, observation.Sql().observations,
                    CDaoRecordset::dbAppendOnly);
                observation.AddNew();
                WriteFeedRow(observation, *station, row, direction);

                latestReading.Open(CDaoRecordset::dbOpenDynaset, latestReading.Sql().latestReadingOfStation,
                    known ? CDaoRecordset::dbSeeChanges : CDaoRecordset::dbAppendOnly, { qint64(*station) });
                if (latestReading.IsBOF() && latestReading.IsEOF()) {
                    latestReading.AddNew();
                    WriteFeedRow(latestReading, *station, row, direction);
                } else if (!IsLaterThanThePage(latestReading, { LocalOfInstant(row.at), row.at })) {
                    latestReading.Edit();
                    WriteFeedRow(latestReading, *station, row, direction);
                } else {
                    // An older report joins the history; the latest reading stays.
                    latestReading.Close();
                }
                ++count;
                newest = std::max(newest.value_or(row.at), row.at);
                const std::optional<double> knots = Reading(row.windSpeed);
                const std::optional<double> gust = Reading(row.windGust);
                stored.push_back({ name, knots ? std::optional<float>(float(*knots)) : std::nullopt,
                    direction, row.at, gust ? std::optional<float>(float(*gust)) : std::nullopt });
            } catch (const CDaoException& e) {
                observation.Close();
                latestReading.Close();
                if (e.IsDamage())
                    throw;
                // These files repeat each station's last report until it sends a new one: no trace for it.
                if (e.m_nErrorCode == CDaoException::DuplicateKey)
                    ++repeated;
                else
                    TraceDaoException(e);
            }
        }
        transaction.Commit();
    } catch (const CDaoException& e) {
        return UnwrittenOutcome(data, e, added, QStringLiteral("the file's rows"), std::move(outcome));
    }
    outcome.count = count;
    outcome.repeated = repeated;
    outcome.instant = newest.value_or(0);
    outcome.accepted = true;
    outcome.stationsAdded = std::move(added);
    outcome.observations = std::move(stored);
    if (count == 0) {
        outcome.reason = QStringLiteral("no new observation in the file");
        if (repeated == tried)
            outcome.notice = PageOutcome::Notice::NoNewPage;
    }
    return outcome;
}

QString Sentence(const QString& reason)
{
    return reason.left(1).toUpper() + reason.mid(1);
}

QString NoStampReason(const QString& address)
{
    return QStringLiteral("the page at %1 has no 'Last updated:' time that can be read").arg(address);
}

QString ErrorAnswerReason(const QString& status, const QString& address)
{
    return QStringLiteral("the server answered %1 for %2").arg(status, address);
}

QString NotInFormatReason(const QString& address, FeedFormat format, const QString& why)
{
    return QStringLiteral("the file at %1 is not in the %2 format: %3")
        .arg(address, FeedFormatName(format), why);
}

QString UnfetchedMessage(const QString& address, const QString& failure)
{
    return QStringLiteral("Could not fetch %1: %2").arg(address, failure);
}

QString TellLongNames(const PageOutcome& outcome, QSet<QString>& told)
{
    QStringList names;
    for (const QString& name : outcome.longNames) {
        if (!told.contains(name)) {
            told.insert(name);
            names << u'\'' + name + u'\'';
        }
    }
    if (names.isEmpty())
        return QString();
    return (names.size() == 1
            ? QStringLiteral("The station name %1 is longer than %2 characters, so its rows are "
                             "not recorded")
            : QStringLiteral("The station names %1 are longer than %2 characters, so their "
                             "rows are not recorded"))
        .arg(names.join(QStringLiteral(", ")), QString::number(LongestStationName));
}

QString DamagedFileMessage(const QString& path)
{
    return QStringLiteral(
        "The database file '%1' is damaged, so nothing more is written to it. To recover what "
        "it holds, copy it, then: sqlite3 Data.db .recover | sqlite3 Recovered.db")
        .arg(path);
}

PageOutcome DamagedFileOutcome()
{
    PageOutcome outcome;
    outcome.reason = QStringLiteral("the database file is damaged; nothing more is written to it");
    outcome.fileProblem = PageOutcome::FileProblem::Damaged;
    return outcome;
}

QString GoneFileMessage(const QString& path)
{
    return QStringLiteral("The database file '%1' is gone; nothing is recorded until it is back").arg(path);
}

TimeZoneRules PageZoneRules(const QString& name)
{
    if (name.isEmpty())
        return TimeZoneRules::Computer();
    const TimeZoneRules named = TimeZoneRules::Named(name);
    return named.IsValid() ? named : TimeZoneRules::Computer();
}

Instant StampInstant(const DateTime& stamp, const TimeZoneRules& zone, std::optional<Instant> last)
{
    const LocalReading reading = zone.Read(stamp);
    switch (reading.kind) {
    case LocalReading::Kind::Repeated:
        // The page after one of the first occurrence: 01:55 then 01:05 is an hour and ten minutes on.
        return last && reading.first <= *last && reading.second > *last ? reading.second : reading.first;
    case LocalReading::Kind::Skipped:
        Trace("The page's time '%s' falls in the hour that the clocks skip; it is read with the offset "
              "before the change, as %s\n",
            qUtf8Printable(stamp.FormatC(QStringLiteral("%Y-%m-%d %H:%M:%S"))),
            qUtf8Printable(FormatUtcIso(reading.first)));
        return reading.first;
    case LocalReading::Kind::Ordinary:
        break;
    }
    return reading.first;
}

PageOutcome ProcessPage(CWindDatabase& data, const QString& page, std::optional<Instant> last,
    const TimeZoneRules& zone, LastPageKept kept)
{
    const DateTime stamp = ReadPageStamp(page);
    if (!stamp.IsValid()) {
        PageOutcome outcome;
        outcome.reason = QStringLiteral("the page has no 'Last updated:' time that can be read");
        outcome.notice = PageOutcome::Notice::NoStamp;
        return outcome;
    }
    const Instant at = StampInstant(stamp, zone, last);
    // Named as this computer shows times.
    const QString shown = LocalOfInstant(at).FormatC(QStringLiteral("%H:%M %d %B %Y"));
    // A stamp more than a day ahead is a fault of the page; taken as the last one, it would make every later
    // page look older. Exactly one day ahead is still taken.
    if (at - InstantNow() > 86400) {
        Trace("Ignoring a stamp in the future: '%s'\n",
            qUtf8Printable(stamp.FormatC(QStringLiteral("%Y-%m-%d %H:%M:%S"))));
        PageOutcome outcome;
        outcome.stamp = stamp;
        outcome.instant = at;
        outcome.reason
            = QStringLiteral("the page's time, %1, is more than a day ahead of this computer's clock")
                  .arg(shown);
        return outcome;
    }
    if (last && at <= *last) {
        PageOutcome outcome;
        outcome.stamp = stamp;
        outcome.instant = at;
        outcome.reason = QStringLiteral("the page of %1 is not newer than the last one recorded").arg(shown);
        outcome.notice = PageOutcome::Notice::NoNewPage;
        return outcome;
    }
    const PageTable table = ReadFirstTable(page);
    TraceTable(table);
    return RecordObservations(data, stamp, at, table, kept);
}
