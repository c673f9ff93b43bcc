#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QSet>
#include <QString>

#include "PageParser.h"
#include "StationMarks.h"
#include "analysis/AlarmWatch.h"
#include "core/Instant.h"
#include "feeds/FeedRow.h"

class CWindDatabase;
struct FeedRow;

// The cells of a data row of the page's first table that a row is read from; a row of fewer cells than
// PageCellsUsed is skipped.
inline constexpr size_t StationCell = 0;
inline constexpr size_t AirTempCell = 3;
inline constexpr size_t WindDirectionCell = 6;
inline constexpr size_t WindSpeedCell = 8;
inline constexpr size_t PageCellsUsed = 9;

// A number at the start of a cell, read as the "C" locale writes it whatever the user's locale:
// optional white space, sign (the minus sign U+2212 too), digits with an optional point and exponent; the
// rest is ignored. A number beyond a float's range is none.
std::optional<float> ReadCellNumber(QStringView cell);

// One observation a page stored.
struct RecordedObservation {
    QString station;
    std::optional<float> knots;
    std::optional<std::int16_t> directionId;
    // The observation's own instant: the page's, or the row's in a file of many stations' reports.
    Instant at = 0;
    std::optional<float> gust; // knots; none when the source reports none
};

// What recording one page came to.
struct PageOutcome {
    int count = 0;
    // The rows of a per-row file that the file held already, skipped without a trace.
    int repeated = 0;
    // The page's stamp as it reads, invalid when it has none that parses.
    DateTime stamp = DateTime::Invalid();
    // The instant the stamp names in the page's zone, once it parses.
    Instant instant = 0;
    // The page is newer than the last one and its transaction committed: its stamp becomes the last one,
    // kept in the file with its rows. A page that could not be written is not accepted. The rows of a
    // per-row file have no stamp: accepted once their transaction committed, instant the newest of the
    // rows recorded (0 when none was).
    bool accepted = false;
    // The page could not be written because another connection held the write lock beyond the busy
    // timeout: the same page can be written later.
    bool writeLocked = false;
    // The last page the file accepted, once this one was dealt with, as its local time on this computer;
    // invalid when unknown.
    DateTime lastStamp = DateTime::Invalid();
    // The stations the page registered, once it committed.
    std::vector<std::pair<QString, std::int32_t>> stationsAdded;
    // The observations the page stored, once it committed; the recording side keeps them.
    std::vector<RecordedObservation> observations;
    // What the recording side worked out of the stations with the page: the alarms it raised, and the
    // stations' marks, when it worked them out.
    std::vector<AlarmRaised> alarmsRaised;
    std::optional<StationMarks> marks;
    // The stations that went quiet or came back, checked at every poll whether a page came or not.
    std::vector<QuietChange> quietChanges;
    // The names of the page longer than table Station takes, once each: their rows are not recorded.
    std::vector<QString> longNames;
    // What a person is told once of the upgrade of the file's layout: why it is upgraded in place; empty
    // when there is nothing to tell.
    QString upgradeNotice;
    // Why nothing was recorded, in words for a person; empty when count is not 0.
    QString reason;
    // The address asked for when no page came from it, reason then saying why; empty once a page came.
    QString unfetchedUrl;
    // Something a person must hear of beyond this poll: the database file has gone, cannot be had at the
    // path the settings name (missing, unreadable), or is damaged.
    enum class FileProblem { None, Gone, Unavailable, Damaged } fileProblem = FileProblem::None;
    // Why a page that came recorded nothing, where a person is told until a page is recorded: the server
    // answered with an error status, the page has no stamp that can be read, or it brings nothing that
    // is not recorded already (its stamp is no later than the last one, or the file holds all its rows), or
    // it could not be written (kept until the lock is free, or given up for another reason).
    enum class Notice { None, ErrorAnswer, NoStamp, NoNewPage, NotWritten } notice = Notice::None;
};

// A reason that closes a line elsewhere ("Nothing recorded: the database ..."), standing on its own.
QString Sentence(const QString& reason);

// Why a source's answer brought nothing to record, as reasons for a person (Sentence makes each one a line
// of its own): the page has no stamp, the server answered with an error status ("404 Not Found"), the file
// is not in the source's format (why, in the words of FeedRows::error).
QString NoStampReason(const QString& address);
QString ErrorAnswerReason(const QString& status, const QString& address);
QString NotInFormatReason(const QString& address, FeedFormat format, const QString& why);
// The line for an address that gave no answer to read, and why.
QString UnfetchedMessage(const QString& address, const QString& failure);

// What a person is told of the page's names too long to record that told does not hold yet, which it then
// holds, so that each name is told once; empty when there is none.
QString TellLongNames(const PageOutcome& outcome, QSet<QString>& told);

// What a person is told, once, of a damaged database file, and how to recover what it holds.
QString DamagedFileMessage(const QString& path);
// A page not written because the database file is damaged.
PageOutcome DamagedFileOutcome();
// What a person is told when the database file has gone from its path.
QString GoneFileMessage(const QString& path);

// Stores one observation per data row (rows 2 on) and brings each station's latest reading up to date,
// registering stations met for the first time. The page's rows go in one transaction.
// The rows keep the instant at, and as their local time that instant's on this computer.
// Where the last page's instant is kept: in the file's LastPage (the first source's), or by the caller (a
// source beyond the first, whose pages must not move the first's).
enum class LastPageKept { InFile, ByCaller };
PageOutcome RecordObservations(CWindDatabase& data, const DateTime& stamp, Instant at, const PageTable& table,
    LastPageKept kept = LastPageKept::InFile);

// Stores each row of a per-row file whose (station, instant) the file does not hold yet, whatever its age,
// with its instant's local time on this computer as ObsTime and its degrees' point as WindDirID; a row held
// already is skipped quietly and counted in repeated. A station's latest reading becomes the latest of its
// rows by instant. Stations are registered and names refused as for a page; the rows go in one
// transaction. A file of earlier versions takes the columns of instants, gusts and degrees first.
PageOutcome RecordFeedRows(CWindDatabase& data, const std::vector<FeedRow>& rows);

// The rules of the zone the settings name for the page's stamps: this computer's when the name is empty
// or one the system does not know.
TimeZoneRules PageZoneRules(const QString& name);

// The instant that the page's stamp names in zone. Where the clocks went back it is the first
// occurrence, unless that is no later than last and the second is; where they went forward, the time read
// with the offset in force before the change.
Instant StampInstant(const DateTime& stamp, const TimeZoneRules& zone, std::optional<Instant> last);

// Reads the page's stamp, in zone, and first table, and records its rows when the stamp's instant is
// later than last, the instant of the last page the file accepted (none when unknown).
PageOutcome ProcessPage(CWindDatabase& data, const QString& page, std::optional<Instant> last,
    const TimeZoneRules& zone = TimeZoneRules::Computer(), LastPageKept kept = LastPageKept::InFile);
