/*
 * Upgrades real database files step by step, from text times without instants to a table holding
 * one row per station and instant, and checks rows, layout and leftovers by plain SQL. An old file
 * is created and filled, the upgrade runs to its end or is stopped on the way, and other
 * connections then read, record or purge. Fill, Upgrade and RecordReport open and close
 * connections of their own, so what one leaves for the next lies in the file alone. Where a test
 * sets a ComputerZone, it does so before the upgrade asks for the computer's rules.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ComputerZone.h"
#include "ScopedBusyTimeout.h"
#include "DbRows.h"
#include "TempDatabase.h"
#include "TextLayoutDatabase.h"
#include "db/DaoDatabase.h"
#include "db/DaoException.h"
#include "db/ObservationPurge.h"
#include "db/ObservationsRS.h"
#include "db/ObservationsUpgrade.h"
#include "db/Schema.h"
#include "db/WindDatabase.h"
#include "feeds/FeedRow.h"
#include "poll/Recorder.h"
#include "settings/AppSettings.h"

namespace {

// 2 to the 50th bytes, given as the free space where the rebuild is to have room whatever the real
// disk holds.
constexpr std::int64_t kPlenty = 1LL << 50;

// Runs the upgrade of the file at path to the end of this open, as the recorder does step by step.
void Upgrade(const QString& path, std::int64_t freeBytes, long long batchRows, QString* notice = nullptr)
{
    // Declared before the upgrade, which is given this connection, so that it is destroyed after
    // it.
    CDaoDatabase db;
    db.Open(path);
    CObservationsUpgrade upgrade(
        db, path, TimeZoneRules::Computer(), [freeBytes](const QString&) { return freeBytes; }, batchRows);
    // The bound turns an upgrade that never finishes into a failed check of the layout instead of
    // a hanging test. The longest run here, 20000 rows in batches of 50, needs some 400 steps for
    // its copy, far below 10000.
    for (int step = 0; step < 10000 && upgrade.Run() == CObservationsUpgrade::Step::More; ++step) { }
    if (notice)
        *notice = upgrade.TakeNotice();
}

// Gives the layout as a word, so that a failed comparison prints a name instead of a number. The
// switch has no default, which lets the compiler warn when a layout is added; the empty string is
// reached just for a value outside the enumeration.
QString Layout(CDaoDatabase& db)
{
    switch (ReadObservationLayout(db)) {
    case ObservationLayout::Text:
        return QStringLiteral("Text");
    case ObservationLayout::Filling:
        return QStringLiteral("Filling");
    case ObservationLayout::Indexed:
        return QStringLiteral("Indexed");
    case ObservationLayout::Clustered:
        return QStringLiteral("Clustered");
    }
    return QString();
}

// Shows the local time as stored beside its instant written out in UTC, so the expected rows can
// be read without converting seconds. Ordering by instant matters in the repeated hour: 01:55
// summer time sorts before 01:05 winter time.
const QString kInstants = QStringLiteral(
    "SELECT StationID, ObsTime, strftime('%Y-%m-%dT%H:%M:%SZ', ObsTimeUtc, 'unixepoch') FROM Observations "
    "ORDER BY StationID, ObsTimeUtc");

// The stamp is put in whole, with its words "local time" and the date. The one row reports 20 km/h
// and 11 knots, and it is the 11 that comes back as WindSpeed.
QString Page(const char* stamp, const char* station)
{
    return QStringLiteral("<html><p>Last updated: %1\r\n<table border=1>\n<tr><th colspan=9>Obs\n"
                          "<tr><th>Station<th>State<th>Time<th>Temp<th>Hum<th>hPa<th>Dir<th>km/h<th>kts\n"
                          "<tr><td>%2<td>Vic<td>x<td>12<td>50<td>1010<td>NW<td>20<td>11\n</table></html>")
        .arg(QString::fromUtf8(stamp), QString::fromUtf8(station));
}

// A file of earlier versions in the temporary folder.
QString OldFile(const TempDatabase& temp)
{
    const QString path = temp.FilePath(QStringLiteral("Old.db"));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. After a failure the path is still returned and the test goes on.
    EXPECT_TRUE(CreateTextLayoutDatabase(path));
    return path;
}

void Fill(const QString& path, const QString& sql)
{
    CDaoDatabase db;
    db.Open(path);
    db.Execute(sql);
}
} // namespace

// Each row's instant from its local time in rowid order; the rows the clustered table cannot hold set aside;
// with too little room the file is upgraded in place first and rebuilt at a later open with room.
TEST(ObservationsUpgrade, EveryRowTakesItsInstantWithOrWithoutRoom)
{
    const ComputerZone london("Europe/London");
    // Four of the eleven rows inserted below are not Observations rows at the end or are told
    // apart by order alone: the one without a station, the one whose time cannot be read and the
    // second of station 5 are missing here, while stations 1 and 2 hold the same two local times
    // and differ in the order of insertion.
    const QStringList expected = {
        "1|2026-10-25 01:55:00|2026-10-25T00:55:00Z", // the repeated hour: recorded before 01:05
        "1|2026-10-25 01:05:00|2026-10-25T01:05:00Z",
        "2|2026-10-25 01:05:00|2026-10-25T00:05:00Z", // in order already: both first occurrences
        "2|2026-10-25 01:55:00|2026-10-25T00:55:00Z",
        "3|2026-03-29 01:30:00|2026-03-29T01:30:00Z", // skipped: the offset before the change
        "3|2026-07-01 12:00:00|2026-07-01T11:00:00Z",
        "3|2026-12-22 10:00:00|2026-12-22T10:00:00Z",
        "5|2026-03-29 01:30:00|2026-03-29T01:30:00Z",
    };
    struct Case {
        long long batchRows;
        bool room;
    };
    // With batches of one row, two neighbouring rows of a station fall into different batches, so
    // what decides between the first and second 01:05 must carry over from batch to batch. With
    // 1000 all rows go in one batch, and the result must be the same.
    for (const Case c : { Case { 1, true }, Case { 1000, true }, Case { 1, false }, Case { 1000, false } }) {
        SCOPED_TRACE(
            testing::Message() << "batch " << c.batchRows << (c.room ? " with room" : " without room"));
        const TempDatabase temp;
        const QString path = OldFile(temp);
        Fill(path,
            QStringLiteral("INSERT INTO Observations VALUES (1, '2026-10-25 01:55:00', 5, 1, 4), (2, "
                           "'2026-10-25 01:05:00', 5, 1, 4), "
                           "(1, '2026-10-25 01:05:00', 6, 2, 5), (2, '2026-10-25 01:55:00', 6, 2, 5), "
                           "(3, '2026-03-29 01:30:00', 7, 3, 6), (3, '2026-12-22 10:00:00', 7, 3, 6), "
                           "(3, '2026-07-01 12:00:00', 7, 3, 6), (NULL, '2026-12-22 10:00:00', 1, 1, 1), "
                           "(4, 'not a time', 1, 1, 1), (5, '2026-03-29 01:30:00', 1, 1, 1), (5, '2026-03-29 "
                           "02:30:00', 2, 2, 2)"));
        // The times of stations 1 and 2 are ambiguous and must get the instants their observations
        // got: 01:05 the second occurrence, 01:55 the first. Station 9 has no observation to go
        // by, but 12:00 in June has a single meaning, 11:00 UTC.
        Fill(path,
            QStringLiteral("INSERT INTO LatestReadings VALUES (1, '2026-10-25 01:05:00', 6, 2, 5), "
                           "(2, '2026-10-25 01:55:00', 6, 2, 5), (9, '2026-06-01 12:00:00', 1, 1, 1)"));
        QString notice;
        Upgrade(path, c.room ? kPlenty : 1000, c.batchRows, &notice);
        {
            CDaoDatabase db;
            db.Open(path);
            EXPECT_EQ(Layout(db), c.room ? "Clustered" : "Indexed");
            EXPECT_EQ(notice.startsWith("Not enough free space to rebuild"), !c.room) << qPrintable(notice);
            EXPECT_TRUE(notice.isEmpty() || notice.endsWith("; upgraded in place")) << qPrintable(notice);
            // The file upgraded in place must already give the same rows as the rebuilt one, so
            // the rows that cannot be kept have left Observations before the rebuild.
            EXPECT_EQ(Rows(db, kInstants), expected);
        }
        // Starts from the indexed file of the first run. The rows set aside then must come through
        // this second run once, neither lost nor doubled.
        if (!c.room)
            Upgrade(path, kPlenty, c.batchRows);
        CDaoDatabase db;
        db.Open(path);
        EXPECT_EQ(Layout(db), "Clustered");
        EXPECT_EQ(Rows(db, kInstants), expected);
        // OldRowid keeps the order of insertion: rows 8, 9 and 11. The last is there because 02:30
        // summer time is 01:30 UTC, 1774747800, the instant station 5's skipped 01:30 has taken
        // already; the earlier row keeps its place.
        EXPECT_EQ(
            Rows(db, "SELECT StationID, ObsTime, ObsTimeUtc FROM ObservationsSetAside ORDER BY OldRowid"),
            QStringList({ "NULL|2026-12-22 10:00:00|1797933600", "4|not a time|NULL",
                "5|2026-03-29 02:30:00|1774747800" }));
        EXPECT_EQ(Rows(db, "SELECT StationID, ObsTimeUtc FROM LatestReadings ORDER BY StationID"),
            QStringList({ "1|1792890300", "2|1792889700", "9|1780311600" }));
        // Empty although LatestReadings has three rows, because the Station table has none yet.
        // Once A and B take the numbers 1 and 2 their readings appear, and station 9 stays out.
        EXPECT_EQ(
            Rows(db, "SELECT StationID, ObsTime FROM q_LatestReadings ORDER BY StationID"), QStringList());
        db.Execute("INSERT INTO Station (Station) VALUES ('A'), ('B')");
        EXPECT_EQ(Rows(db, "SELECT StationID, ObsTime FROM q_LatestReadings ORDER BY StationID"),
            QStringList({ "1|2026-10-25 01:05:00", "2|2026-10-25 01:55:00" }));
        // Two observations each of stations 1 and 2; those of 3 and 5 have no Station row.
        EXPECT_EQ(Scalar(db, "SELECT count(*) FROM q_Observations"), "4");
        EXPECT_EQ(Scalar(db, "PRAGMA integrity_check"), "ok");
        // The upgrade must leave none of its working tables behind. Over no rows group_concat
        // gives NULL, and a leftover would be printed by name. ObservationsSetAside matches none
        // of the patterns and may stay.
        EXPECT_EQ(Scalar(db,
                      "SELECT group_concat(name) FROM sqlite_schema WHERE name LIKE '%Upgrade%' OR name LIKE "
                      "'%Rebuilding%' OR name LIKE '%Retired%'"),
            "NULL");
    }
}

// What is recorded and purged on other connections while the rebuild copies stays so in the new table,
// also a page whose rows take the numbers of rows copied and purged already.
TEST(ObservationsUpgrade, PagesAndPurgesMeanwhileAreKept)
{
    const ComputerZone london("Europe/London");
    struct Case {
        const char* purgeBefore;
        QStringList expected;
    };
    // The first purge takes 1 and 2 December, which are copied by then. The second takes all six
    // days, copied or not; the page is recorded after it and so stays, although its January date
    // lies before the purge's June limit. In the emptied table its row starts again at a low rowid
    // the copy has already passed.
    const Case cases[] = {
        { "2026-12-03 00:00:00",
            { "2026-12-03 10:00:00", "2026-12-04 10:00:00", "2026-12-05 10:00:00", "2026-12-06 10:00:00",
                "2027-01-03 12:00:00" } },
        { "2027-06-01 00:00:00", { "2027-01-03 12:00:00" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.purgeBefore);
        const TempDatabase temp;
        const QString path = OldFile(temp);
        Fill(path, QStringLiteral("INSERT INTO Station (Station) VALUES ('Sandy')"));
        // One row a day from 1 to 6 December, so that the rowid equals the day and it is plain
        // which days a batch has copied.
        Fill(path,
            QStringLiteral(
                "WITH RECURSIVE d(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM d WHERE n < 6) INSERT INTO "
                "Observations SELECT 1, printf('2026-12-%02d 10:00:00', n), 1, 1, 1 FROM d"));
        {
            CDaoDatabase db;
            db.Open(path);
            CObservationsUpgrade upgrade(
                db, path, TimeZoneRules::Computer(), [](const QString&) { return kPlenty; }, 2);
            // The columns, the rebuild's start, two batches.
            for (int step = 0; step < 4; ++step)
                ASSERT_EQ(upgrade.Run(), CObservationsUpgrade::Step::More);
            // Two batches of two rows: 1 to 4 December are in the new table and 5 and 6 December
            // are still to come, so the purges below meet both kinds.
            ASSERT_EQ(Scalar(db, "SELECT count(*) FROM Observations_Rebuilding"), "4");

            CDaoDatabase other;
            other.Open(path);
            CObservationPurge(other, InstantOfLocal(DateTime::Parse(QString::fromLatin1(c.purgeBefore))))
                .Run();
            AppSettings settings;
            settings.Database = path;
            CWindDatabase data(settings, CWindDatabase::Questions::Never);
            ASSERT_TRUE(data.LoadCaches());
            ASSERT_EQ(
                ProcessPage(data, Page("12:00:00 local time, Sunday 3 January 2027", "Sandy"), std::nullopt)
                    .count,
                1);

            // The same upgrade object goes on after the changes made by the other connections, so
            // it cannot rely on what it saw of the table before them.
            while (upgrade.Run() == CObservationsUpgrade::Step::More) { }
        }
        CDaoDatabase db;
        db.Open(path);
        EXPECT_EQ(Layout(db), "Clustered");
        // The modifier 'utc' reads ObsTime as local time of the process's zone, so a row whose
        // instant does not fit its local time drops out of the list. The plain count that follows
        // catches rows dropped that way.
        EXPECT_EQ(
            Rows(db,
                "SELECT ObsTime FROM Observations WHERE ObsTimeUtc = unixepoch(ObsTime, 'utc') ORDER BY "
                "ObsTimeUtc"),
            c.expected);
        EXPECT_EQ(Scalar(db, "SELECT count(*) FROM Observations"), QString::number(c.expected.size()));
        EXPECT_EQ(Scalar(db, "SELECT ObsTime FROM LatestReadings"), "2027-01-03 12:00:00");
        EXPECT_EQ(Scalar(db, "PRAGMA integrity_check"), "ok");
    }
}

// A process killed at any point of the rebuild, the copy or the emptying of the old table after the swap,
// leaves a file that works, and the next open finishes it.
TEST(ObservationsUpgrade, KilledMidwayFinishesAtTheNextOpen)
{
    struct Case {
        const char* midway;
        const char* layout;
    };
    // Each question is true for a long stretch of the work: the first from a quarter of the copy
    // on, the second once the tables have been swapped and at least a quarter of the old rows are
    // gone. The layout beside it is what the killed file must then show.
    const Case cases[] = {
        { "SELECT CopiedRowid >= 5000 FROM ObservationsUpgrade", "Filling" },
        { "SELECT count(*) BETWEEN 1 AND 15000 FROM Observations_Retired", "Clustered" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.midway);
        const TempDatabase temp;
        const QString path = OldFile(temp);
        // With n / 50 as integer division this makes 50 stations at 400 times ten minutes apart: n
        // = 0 to 49 at midnight, 50 to 99 at 00:10. No station has a time twice, so nothing may be
        // set aside later.
        Fill(path,
            QStringLiteral("WITH RECURSIVE d(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM d WHERE n < 19999) "
                           "INSERT INTO Observations SELECT n % 50, datetime('2026-01-01', '+' || (n / 50 * "
                           "600) || ' seconds'), 1, 1, 1 FROM d"));
        // Open before the child starts, so that the child's open finds the log ready and the two opens
        // never meet.
        CDaoDatabase watch;
        watch.Open(path);
        // The child opens a connection of its own and leaves the inherited one alone, as SQLite
        // forbids carrying an open connection across a fork.
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            Upgrade(path, kPlenty, 50);
            // Ends the child without running destructors or exit handlers, which would otherwise
            // close the parent's connection and clean up its temporary folder a second time.
            _exit(0);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool midway = false;
        while (!midway && std::chrono::steady_clock::now() < until) {
            // The table asked about exists during a part of the upgrade only, so an exception here
            // means not yet, and the question is put again a millisecond later.
            try {
                midway = Scalar(watch, QString::fromLatin1(c.midway)) == "1";
            } catch (const CDaoException&) { }
            if (!midway)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // SIGKILL cannot be caught, so the child gets no chance to roll back or close the file.
        // Killing and waiting come before the assertions, so a failed one leaves no child running.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(midway);
        // A child that had finished before the signal would have exited normally, and the test
        // would then prove nothing about a rebuild cut short.
        ASSERT_TRUE(WIFSIGNALED(status));
        // The file is next opened with neither process holding it, as after a crash.
        watch.Close();
        {
            CDaoDatabase db;
            db.Open(path);
            // Checked before the upgrade goes on: the file as the killed process left it must
            // already be whole and show all 20000 rows.
            EXPECT_EQ(Layout(db), c.layout);
            EXPECT_EQ(Scalar(db, "SELECT count(*) FROM Observations"), "20000");
            EXPECT_EQ(Scalar(db, "PRAGMA integrity_check"), "ok");
        }
        // A batch size other than the killed run's 50, so that going on cannot depend on the two
        // being equal.
        Upgrade(path, kPlenty, 5000);
        CDaoDatabase db;
        db.Open(path);
        EXPECT_EQ(Layout(db), "Clustered");
        EXPECT_EQ(
            Scalar(db, "SELECT count(*) FROM Observations WHERE ObsTimeUtc = unixepoch(ObsTime, 'utc')"),
            "20000");
        EXPECT_EQ(Scalar(db, "SELECT count(*) FROM ObservationsSetAside"), "0");
        EXPECT_EQ(Scalar(db, "SELECT count(*) FROM sqlite_schema WHERE name = 'Observations_Retired'"), "0");
        EXPECT_EQ(Scalar(db, "PRAGMA integrity_check"), "ok");
    }
}

// A step of the upgrade that cannot be split (the unique index made in place) may hold the write lock beyond
// the busy timeout: a purge that meets it waits and is carried out, while another writer's lock held as long
// still stops it, for the person to try again.
TEST(ObservationsUpgrade, PurgeThatMeetsALongStepWaitsForIt)
{
    // 100 ms against the 500 ms for which the thread below holds its transaction: waiting out the
    // busy timeout once is not enough.
    const ScopedBusyTimeout busy(100);
    for (const bool underWay : { true, false }) {
        SCOPED_TRACE(underWay ? "upgrade under way" : "no upgrade");
        const TempDatabase temp;
        const QString path = OldFile(temp);
        Fill(path,
            QStringLiteral("INSERT INTO Observations VALUES (1, '2026-12-01 10:00:00', 1, 1, 1), "
                           "(1, '2026-12-20 10:00:00', 1, 1, 1)"));
        // Two steps leave the file in the middle of an upgrade in place, forced by the 0 free
        // bytes. Connection and upgrade are gone at the end of the block, so the purge can learn
        // of the upgrade from the file alone.
        if (underWay) {
            CDaoDatabase db;
            db.Open(path);
            CObservationsUpgrade upgrade(
                db, path, TimeZoneRules::Computer(), [](const QString&) { return 0; });
            // The columns, the start in place.
            for (int step = 0; step < 2; ++step)
                ASSERT_EQ(upgrade.Run(), CObservationsUpgrade::Step::More);
        }
        CDaoDatabase purger;
        purger.Open(path);
        CObservationPurge purge(purger, InstantOfLocal(DateTime(2026, 12, 10, 0, 0, 0)));
        std::atomic<bool> held { false };
        // Has its own connection, as another process would. The flag is set after the transaction
        // has begun, and the loop below waits for it, so the purge cannot get in first.
        std::thread step([&] {
            CDaoDatabase db;
            db.Open(path);
            CDaoTransaction transaction(db);
            held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            transaction.Commit();
        });
        while (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Stays -1 when Run throws, which tells a purge that was stopped from one that found
        // nothing to delete.
        long long deleted = -1;
        bool locked = false;
        try {
            deleted = purge.Run();
        } catch (const CDaoException& e) {
            locked = e.IsLocked();
        }
        step.join();
        // Of the two rows, 1 December lies before the limit of 10 December, hence 1.
        EXPECT_EQ(deleted, underWay ? 1 : -1);
        EXPECT_EQ(locked, !underWay);
    }
}

namespace {
// Drops the columns of gusts and degrees from the tables that have them, as the version before them made
// its files.
void WithoutGustsAndDegrees(const QString& path)
{
    CDaoDatabase db;
    db.Open(path);
    for (const char* table :
        { "Observations", "LatestReadings", "Observations_Rebuilding", "ObservationsSetAside" }) {
        for (const char* column : { "WindGust", "WindDirDeg" }) {
            // Asking first lets one list of tables serve a file in the middle of a rebuild as well
            // as a finished one.
            if (HasColumn(db, QLatin1String(table), QLatin1String(column)))
                db.Execute(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                               .arg(QLatin1String(table), QLatin1String(column)));
        }
    }
}

// Opens the database afresh for each report and closes it on return, as a newly started recorder
// would. The speed is fixed at 10 so that gust and degrees are what the caller varies.
PageOutcome RecordReport(const QString& path, const char* station, Instant at, double gust, double degrees)
{
    AppSettings settings;
    settings.Database = path;
    CWindDatabase data(settings, CWindDatabase::Questions::Never);
    EXPECT_TRUE(data.LoadCaches());
    FeedRow row;
    row.station = QString::fromLatin1(station);
    row.at = at;
    row.windSpeed = 10.0;
    row.windGust = gust;
    row.windDirDeg = degrees;
    return RecordFeedRows(data, { row });
}

const QString kGusts = QStringLiteral(
    "SELECT StationID, ObsTimeUtc, WindSpeed, WindGust, WindDirDeg FROM %1 ORDER BY StationID, ObsTimeUtc");
} // namespace

// A file of earlier versions, or of the version before gusts and degrees, takes their columns from whoever
// records into it, keeps every row, and rows recorded with them keep them through the rebuild; until then
// readers read it as a file with no gusts and no degrees.
TEST(ObservationsUpgrade, FilesWithoutGustsAndDegreesTakeThemWhenRecordedInto)
{
    const ComputerZone utc("UTC");
    constexpr Instant kDec1 = 1796119200; // 2026-12-01 10:00:00 UTC
    // Text has never had the columns. The other two are made by the present code, which gives them
    // the columns, and lose them again through WithoutGustsAndDegrees.
    enum class Start { Text, TextHalfRebuiltBefore, Clustered };
    for (const Start start : { Start::Text, Start::TextHalfRebuiltBefore, Start::Clustered }) {
        SCOPED_TRACE(int(start));
        const TempDatabase temp;
        const QString path = start == Start::Clustered ? temp.Create() : OldFile(temp);
        Fill(path, QStringLiteral("INSERT INTO Station (Station) VALUES ('Sandy'), ('Hobart')"));
        if (start == Start::Clustered) {
            CDaoDatabase db;
            db.Open(path);
            InsertObservations(
                db, "VALUES (1, '2026-12-01 10:00:00', 1, 1, 4), (2, '2026-12-01 10:00:00', 2, 2, 5)");
            InsertLatestReadings(
                db, "VALUES (1, '2026-12-01 10:00:00', 1, 1, 4), (2, '2026-12-01 10:00:00', 2, 2, 5)");
        } else {
            Fill(path,
                "INSERT INTO Observations VALUES (1, '2026-12-01 10:00:00', 1, 1, 4), (2, '2026-12-01 "
                "10:00:00', 2, 2, 5)");
            Fill(path,
                "INSERT INTO LatestReadings VALUES (1, '2026-12-01 10:00:00', 1, 1, 4), (2, '2026-12-01 "
                "10:00:00', 2, 2, 5)");
        }
        if (start == Start::TextHalfRebuiltBefore) {
            // The version before gusts and degrees was killed in the middle of its rebuild.
            CDaoDatabase db;
            db.Open(path);
            CObservationsUpgrade upgrade(
                db, path, TimeZoneRules::Computer(), [](const QString&) { return kPlenty; }, 1);
            // The columns, the rebuild's start and one batch of one row: Sandy's row is copied,
            // Hobart's is not.
            for (int step = 0; step < 3; ++step)
                ASSERT_EQ(upgrade.Run(), CObservationsUpgrade::Step::More);
            ASSERT_EQ(Scalar(db, "SELECT count(*) FROM Observations_Rebuilding"), "1");
        }
        // Must follow the steps above, since the upgrade's first step adds the columns.
        if (start != Start::Text)
            WithoutGustsAndDegrees(path);
        {
            CDaoDatabase db;
            QString error;
            ASSERT_TRUE(OpenObservationsReadOnly(db, path, &error)) << qPrintable(error);
            // The first value is false for the plain text file alone, which has no instants yet;
            // the second is false for all three. The default value, compared after the upgrade,
            // stands for a file that has everything.
            EXPECT_EQ(ObservationColumns::Of(db), (ObservationColumns { start != Start::Text, false }));
            CObservationsRS latest(&db, ObservationColumns::Of(db));
            latest.Open(CDaoRecordset::dbOpenSnapshot, latest.Sql().latestReadings);
            ASSERT_FALSE(latest.IsEOF());
            EXPECT_EQ(latest.m_WindSpeed.Value(), 4.0);
            // A column the file lacks must read as a null field and not make the query fail.
            EXPECT_TRUE(latest.IsFieldNull(latest.m_WindGust));
            EXPECT_TRUE(latest.IsFieldNull(latest.m_WindDirDeg));
        }
        const PageOutcome recorded = RecordReport(path, "Sandy", kDec1 + 3600, 15.5, 200.0);
        EXPECT_EQ(recorded.count, 1) << qPrintable(recorded.reason);
        // The same instant again is no new observation, also before the file orders by instant.
        EXPECT_EQ(RecordReport(path, "Sandy", kDec1 + 3600, 15.5, 200.0).repeated, 1);
        Upgrade(path, kPlenty, 1);
        CDaoDatabase db;
        db.Open(path);
        EXPECT_EQ(Layout(db), "Clustered");
        EXPECT_EQ(ObservationColumns::Of(db), ObservationColumns {});
        // In the half rebuilt file Sandy's first row was copied before the columns came back, and
        // the report recorded since must still bring 15.5 and 200 into the new table. The old rows
        // get NULL, not 0, which would read as a calm or a north wind.
        const QStringList expected
            = { "1|1796119200|4.0|NULL|NULL", "1|1796122800|10.0|15.5|200.0", "2|1796119200|5.0|NULL|NULL" };
        EXPECT_EQ(Rows(db, kGusts.arg("Observations")), expected);
        // Sandy's latest is the new report, an hour after the old one; Hobart keeps its only
        // reading.
        EXPECT_EQ(Rows(db, kGusts.arg("LatestReadings")), QStringList({ expected[1], expected[2] }));
        EXPECT_EQ(Scalar(db, "PRAGMA integrity_check"), "ok");
    }
}

// A file of the version before gusts and degrees, recorded into by the page alone, takes the columns at the
// upgrade's first step.
TEST(ObservationsUpgrade, ClusteredFileWithoutGustsAndDegreesTakesThemAtTheFirstStep)
{
    const TempDatabase temp;
    const QString path = temp.Create();
    WithoutGustsAndDegrees(path);
    AppSettings settings;
    settings.Database = path;
    CWindDatabase data(settings, CWindDatabase::Questions::Never);
    ASSERT_TRUE(data.LoadCaches());
    ASSERT_EQ(
        ProcessPage(data, Page("12:00:00 local time, Sunday 3 January 2027", "Sandy"), std::nullopt).count,
        1);
    // Works on the recorder's own connection, which has already recorded a row without the
    // columns.
    CObservationsUpgrade upgrade(
        data.Connection(), path, TimeZoneRules::Computer(), [](const QString&) { return kPlenty; });
    // The file is clustered already, so adding the columns is all there is to do and the second
    // step finds nothing left.
    EXPECT_EQ(upgrade.Run(), CObservationsUpgrade::Step::More);
    EXPECT_EQ(upgrade.Run(), CObservationsUpgrade::Step::Done);
    EXPECT_EQ(ObservationColumns::Of(data.Connection()), ObservationColumns {});
    EXPECT_EQ(Rows(data.Connection(), "SELECT WindSpeed, WindGust, WindDirDeg FROM Observations"),
        QStringList({ "11.0|NULL|NULL" }));
}
