/*
 * Checks a DAO-style recordset over SQLite: opening it on a statement, stepping through rows with
 * their nulls, and adding or editing rows. A write goes through AddNew or Edit, then assignments
 * to the field members, then Update, and the tests read the table back with plain SQL to see what
 * was stored. Misuse is checked by the error code thrown, with the numbers DAO uses. Each test has
 * a fresh temporary database, and the recordsets take their columns and standard statements from
 * that open connection.
 */
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "DbRows.h"
#include "TempDatabase.h"
#include "db/DaoException.h"
#include "db/ObservationsRS.h"
#include "db/Schema.h"
#include "core/Instant.h"

namespace {
class Recordset : public testing::Test {
protected:
    void SetUp() override { m_db.Open(m_temp.Create()); }

    // Rows of the five columns that every file has; observations take their instants as the recorder
    // writes them.
    void Insert(const char* table, const char* values)
    {
        // The values are pasted into the SQL as they are, so one call can add several rows as a
        // list of bracketed tuples.
        const QString rows = QStringLiteral("VALUES %1").arg(QLatin1String(values));
        // Wrapped because comparing two plain char pointers with == would compare addresses, not
        // text.
        if (QLatin1String(table) == QLatin1String("Observations"))
            InsertObservations(m_db, rows);
        else
            m_db.Execute(
                QStringLiteral("INSERT INTO %1 (StationID, ObsTime, AirTemp, WindDirID, WindSpeed) %2")
                    .arg(QLatin1String(table), rows));
    }

    TempDatabase m_temp;
    // Declared after m_temp so that it is destroyed first, while the temporary database object
    // still exists.
    CDaoDatabase m_db;
    const DateTime m_noon { 2026, 12, 22, 12, 0, 0 };
};
} // namespace

TEST_F(Recordset, emptyTable_isBeforeFirstAndAfterLast)
{
    CObservationsRS rs(&m_db, ObservationColumns::Of(m_db));
    rs.Open(CDaoRecordset::dbOpenDynaset, rs.Sql().latestReadingOfStation, 0, { qint64(1) });
    // Both ends are true at once only when there is no row to stand on; after the last row of a
    // filled recordset, BOF stays false.
    EXPECT_TRUE(rs.IsBOF());
    EXPECT_TRUE(rs.IsEOF());
    // 3021 is DAO's error for having no current record, which both moving on and editing need.
    EXPECT_EQ(ErrorCode([&] { rs.MoveNext(); }), 3021);
    EXPECT_EQ(ErrorCode([&] { rs.Edit(); }), 3021);
}

TEST_F(Recordset, rows_areReadFrontToBackWithTheirNulls)
{
    Insert("Observations",
        "(1, '2026-12-22 12:00:00', 14.5, 9, NULL), (2, '2026-12-22 12:00:00', NULL, NULL, 0)");
    CObservationsRS rs(&m_db, ObservationColumns::Of(m_db));
    // Descending order puts station 2 first, so the row with the nulls is read before the full
    // one. The second row then has to clear the null marks left by the first.
    rs.Open(CDaoRecordset::dbOpenSnapshot,
        { QStringLiteral("SELECT * FROM Observations ORDER BY StationID DESC"), QString(), QString() });
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_FALSE(rs.IsBOF());
    EXPECT_EQ(rs.m_StationID, 2);
    // IsFieldNull is passed the field member itself. It is what tells a missing reading from a
    // real zero, as with the wind speed of 0 here.
    EXPECT_TRUE(rs.IsFieldNull(rs.m_AirTemp));
    EXPECT_TRUE(rs.IsFieldNull(rs.m_WindDirID));
    EXPECT_FALSE(rs.IsFieldNull(rs.m_WindSpeed));
    EXPECT_EQ(rs.m_WindSpeed, 0.0f);
    rs.MoveNext();
    EXPECT_EQ(rs.m_StationID, 1);
    EXPECT_EQ(rs.m_ObsTime.Value(), m_noon);
    EXPECT_EQ(rs.m_AirTemp, 14.5f);
    EXPECT_EQ(rs.m_WindDirID, 9);
    EXPECT_TRUE(rs.IsFieldNull(rs.m_WindSpeed));
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_FALSE(rs.IsBOF());
}

TEST_F(Recordset, addNew_writesOnlyTheFieldsThatWereSet)
{
    CObservationsRS rs(&m_db, ObservationColumns::Of(m_db));
    rs.Open(CDaoRecordset::dbOpenDynaset, rs.Sql().observations, CDaoRecordset::dbAppendOnly);
    rs.AddNew();
    rs.m_StationID = 7;
    rs.m_ObsTime = DateTime(2026, 12, 22, 14, 5, 9);
    // Derived from m_ObsTime, so it has to be set after it.
    rs.m_ObsTimeUtc = InstantOfLocal(rs.m_ObsTime.Value());
    rs.m_AirTemp = 0.0f; // a reading of zero is a value, not a missing one
    rs.m_WindSpeed = 0.1f;
    rs.Update();
    rs.Close();

    // The wind direction was never assigned and is stored as NULL. The speed reads back as 0.1,
    // not as 0.100000001490116, which is what simply widening the float to a double would show.
    EXPECT_EQ(Rows(m_db,
                  QStringLiteral("SELECT StationID, ObsTime, AirTemp, WindDirID, WindSpeed, typeof(ObsTime) "
                                 "FROM Observations")),
        QStringList({ "7|2026-12-22 14:05:09|0.0|NULL|0.1|text" }));
}

TEST_F(Recordset, edit_changesTheSetFieldsAndKeepsTheRestAsStored)
{
    // Values that no field holds exactly: a double beyond a float's digits, a number too large for a
    // direction, and a time in another form.
    Insert("LatestReadings",
        "(3, '2026-12-22 11:00:00', 12.123456789, 70000, 20.0), (4, '2026-12-22T11:00', 8.0, 1, 3.0)");
    CObservationsRS rs(&m_db, ObservationColumns::Of(m_db));
    rs.Open(CDaoRecordset::dbOpenDynaset, rs.Sql().latestReadingOfStation, CDaoRecordset::dbSeeChanges,
        { qint64(3) });
    ASSERT_FALSE(rs.IsEOF());
    // Only fields assigned after Edit may be written. If Update wrote back the whole row, the
    // temperature would pass through a float and lose its digits after about 12.12346.
    rs.Edit();
    rs.m_ObsTime = m_noon;
    rs.m_WindSpeed = 25.5f;
    rs.Update();
    rs.Close();
    // The same recordset is closed and opened again for another station, so nothing set during the
    // first edit may carry over to this row.
    rs.Open(CDaoRecordset::dbOpenDynaset, rs.Sql().latestReadingOfStation, CDaoRecordset::dbSeeChanges,
        { qint64(4) });
    ASSERT_FALSE(rs.IsEOF());
    rs.Edit();
    // The time is not assigned here, so its text with the T must survive as it is instead of being
    // rewritten in the usual form.
    rs.m_AirTemp = 9.5f;
    rs.Update();
    rs.Close();

    EXPECT_EQ(
        Rows(m_db,
            QStringLiteral("SELECT StationID, ObsTime, AirTemp, WindDirID, WindSpeed FROM LatestReadings "
                           "ORDER BY StationID")),
        QStringList({ "3|2026-12-22 12:00:00|12.123456789|70000|25.5", "4|2026-12-22T11:00|9.5|1|3.0" }));
}

TEST_F(Recordset, dynasetOnAFilteredTable_addsWhenTheFilterFindsNothing)
{
    CObservationsRS rs(&m_db, ObservationColumns::Of(m_db));
    rs.Open(CDaoRecordset::dbOpenDynaset, rs.Sql().latestReadingOfStation, CDaoRecordset::dbSeeChanges,
        { qint64(12) });
    // The filter decides which rows are read, not whether one can be added: station 12 has no row
    // yet, and AddNew works from this empty position.
    ASSERT_TRUE(rs.IsEOF());
    rs.AddNew();
    rs.m_StationID = 12;
    rs.m_ObsTime = m_noon;
    rs.Update();
    EXPECT_EQ(
        Rows(m_db,
            QStringLiteral("SELECT StationID, ObsTime, AirTemp, WindDirID, WindSpeed FROM LatestReadings")),
        QStringList({ "12|2026-12-22 12:00:00|NULL|NULL|NULL" }));
}

TEST_F(Recordset, appendOnly_readsNoRows)
{
    Insert("Observations", "(1, '2026-12-22 12:00:00', 1, 1, 1)");
    CObservationsRS rs(&m_db, ObservationColumns::Of(m_db));
    rs.Open(CDaoRecordset::dbOpenDynaset, rs.Sql().observations, CDaoRecordset::dbAppendOnly);
    // The table does hold a row, but a recordset opened only for appending looks empty.
    EXPECT_TRUE(rs.IsBOF());
    EXPECT_TRUE(rs.IsEOF());
}

TEST_F(Recordset, snapshot_isReadOnly)
{
    Insert("Observations", "(1, '2026-12-22 12:00:00', 1, 1, 1)");
    CObservationsRS rs(&m_db, ObservationColumns::Of(m_db));
    rs.Open(CDaoRecordset::dbOpenSnapshot, rs.Sql().observations);
    ASSERT_FALSE(rs.IsEOF());
    // 3027 is DAO's error for a read-only object. Since neither AddNew nor Edit took effect,
    // Update then fails with 3020, its error for an update without one of them before it.
    EXPECT_EQ(ErrorCode([&] { rs.AddNew(); }), 3027);
    EXPECT_EQ(ErrorCode([&] { rs.Edit(); }), 3027);
    EXPECT_EQ(ErrorCode([&] { rs.Update(); }), 3020);
}

TEST_F(Recordset, statementThatDoesNotReadTheFieldsInTheirOrder_isRefused)
{
    Insert("Observations", "(5, '2026-12-22 12:00:00', 9.5, 2, 30)");
    // The first statement lacks fields and starts with the wrong one; the second only swaps
    // direction and temperature, which would otherwise put each value into the other's field
    // unnoticed.
    const char* const selects[] = {
        "SELECT WindSpeed, StationID FROM Observations",
        "SELECT StationID, ObsTime, WindDirID, AirTemp, WindSpeed FROM Observations",
        // A use that edits reads the rowid after the fields.
        "SELECT StationID, ObsTime, AirTemp, WindDirID, WindSpeed FROM LatestReadings",
    };
    for (const char* select : selects) {
        SCOPED_TRACE(select);
        CObservationsRS rs(&m_db, ObservationColumns::Of(m_db));
        // A copy in which only the select is replaced. The replacements have no placeholder, so
        // Open is given no station number.
        CDaoRecordsetSql sql = rs.Sql().latestReadingOfStation;
        sql.select = QString::fromLatin1(select);
        // The refusal comes from Open itself, before a row can be used, and leaves the recordset
        // closed.
        EXPECT_EQ(ErrorCode([&] { rs.Open(CDaoRecordset::dbOpenSnapshot, sql); }), SQLITE_MISUSE);
        EXPECT_FALSE(rs.IsOpen());
    }
}

TEST_F(Recordset, duplicateObservation_raises3022AndAddsNothing)
{
    // Both attempts use the same station and time. The attempt number is stored as the
    // temperature, so the 0.0 read back at the end shows that the first row stayed and the second
    // neither replaced it nor was added.
    for (int attempt = 0; attempt < 2; ++attempt) {
        CObservationsRS rs(&m_db, ObservationColumns::Of(m_db));
        rs.Open(CDaoRecordset::dbOpenDynaset, rs.Sql().observations, CDaoRecordset::dbAppendOnly);
        rs.AddNew();
        rs.m_StationID = 1;
        rs.m_ObsTime = m_noon;
        rs.m_ObsTimeUtc = InstantOfLocal(m_noon);
        rs.m_AirTemp = float(attempt);
        // ErrorCode gives 0 when nothing is thrown, as on the first attempt.
        EXPECT_EQ(ErrorCode([&] { rs.Update(); }), attempt == 0 ? 0 : CDaoException::DuplicateKey);
    }
    EXPECT_EQ(Rows(m_db, QStringLiteral("SELECT AirTemp FROM Observations")), QStringList({ "0.0" }));
}

TEST_F(Recordset, twoRecordsetsOnOneQuery_readTheirOwnRows)
{
    Insert("Observations", "(1, '2026-12-22 12:00:00', 1, 1, 1), (2, '2026-12-22 12:00:00', 2, 2, 2)");
    CObservationsRS outer(&m_db, ObservationColumns::Of(m_db)), inner(&m_db, ObservationColumns::Of(m_db));
    const CDaoRecordsetSql sql { QStringLiteral("SELECT * FROM Observations ORDER BY StationID"), QString(),
        QString() };
    outer.Open(CDaoRecordset::dbOpenSnapshot, sql);
    // The outer recordset is moved to station 2 before the inner one opens on the same text. Each
    // needs its own position: the inner starts at station 1 and the outer stays where it was.
    outer.MoveNext();
    inner.Open(CDaoRecordset::dbOpenSnapshot, sql);
    EXPECT_EQ(outer.m_StationID, 2);
    EXPECT_EQ(inner.m_StationID, 1);
}
