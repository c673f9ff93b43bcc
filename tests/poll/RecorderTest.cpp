/*
 * Runs whole pages and per-row files through ProcessPage and RecordFeedRows against a temporary
 * database, then compares the outcome with what SQL reads back, what the caches hold and what the
 * trace says. The fixture joins a fresh file to a CWindDatabase whose caches are loaded before the
 * first page. Process carries the last accepted stamp from one page to the next, while tests that
 * need the full outcome, or a last stamp of their own choice, call ProcessPage directly. A restart
 * is played by a second CWindDatabase on the same file, with caches of its own.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "ComputerZone.h"
#include "DamagedFile.h"
#include "DbRows.h"
#include "ScopedClock.h"
#include "TempDatabase.h"
#include "TestPrompt.h"
#include "TraceCapture.h"
#include "settings/AppSettings.h"
#include "db/DaoDatabase.h"
#include "db/LastPage.h"
#include "db/WindDatabase.h"
#include "feeds/FeedRow.h"
#include "poll/Recorder.h"

namespace {
using Cells = std::array<const char*, 9>;

// A page in the layout of the observations page: two heading rows, cells left open.
QString Page(const char* stamp, const std::vector<Cells>& rows)
{
    // Cells follow the second heading row: the tests fill index 0 (station), 3 (temperature), 6
    // (direction) and 8 (knots) and leave the others empty.
    QString page
        = QStringLiteral("<html><p>Last updated: %1\r\n<table border=1>\n<tr><th colspan=9>Obs\n"
                         "<tr><th>Station<th>State<th>Time<th>Temp<th>Hum<th>hPa<th>Dir<th>km/h<th>kts\n")
              .arg(QString::fromUtf8(stamp));
    for (const Cells& row : rows) {
        page += QStringLiteral("<tr>");
        // Cells go in unescaped, so a test can pass character references such as &minus; through.
        // A row given fewer than nine texts has null pointers at its end, which QString::fromUtf8
        // turns into empty texts, so nine <td> are still written.
        for (const char* cell : row)
            page += QStringLiteral("<td>") + QString::fromUtf8(cell);
        page += u'\n';
    }
    return page + QStringLiteral("</table></html>");
}

// The count, taking the page's stamp as the last one when the page was accepted, as the document does.
int Process(CWindDatabase& data, const QString& page, std::optional<Instant>& last)
{
    // The last stamp moves when the page is accepted, even with a count of 0, as for a newer page
    // without a table. A page that is refused or can't be committed leaves it alone, so the same
    // page can be tried again.
    const PageOutcome outcome = ProcessPage(data, page, last);
    if (outcome.accepted)
        last = outcome.instant;
    return outcome.count;
}

// Gives each test a database file of its own, with loaded caches and no last page known.
class Recorder : public testing::Test {
protected:
    void SetUp() override
    {
        // The path must be in the settings before LoadCaches, the first use of m_data, which was
        // built while the settings were still without it.
        m_settings.Database = m_temp.Create();
        ASSERT_TRUE(m_data.LoadCaches());
    }

    // This member hides the free function of the same name, hence the ::. Tests that open a second
    // CWindDatabase call the free one with that connection.
    QStringList Rows(const QString& sql) { return ::Rows(m_data.Connection(), sql); }

    // Members are destroyed in reverse order, so m_data goes before the settings it was built with
    // and before the temporary file's owner. Keep m_data below both.
    TempDatabase m_temp;
    TestPrompt m_prompt;
    AppSettings m_settings;
    CWindDatabase m_data { m_settings };
    std::optional<Instant> m_stamp;
};

// The name that the caches hold for a station number, or an empty text.
QString NameOf(const CWindDatabase& data, std::int32_t id)
{
    const QString* name = data.StationName(id);
    return name ? *name : QString();
}

// Two stamps half an hour apart, for pages that must follow one another. A page that is to be
// recorded after kStamp needs a later stamp.
const char* const kStamp = "14:30:00 local time, Tuesday 22 December 2026";
const char* const kLater = "15:00:00 local time, Tuesday 22 December 2026";
} // namespace

TEST(RecorderCells, numbers_areReadAtTheStartInTheCLocale)
{
    struct Case {
        const char* cell;
        std::optional<float> value;
    };
    // Reading stops at the first character that can't continue a decimal number: "1,5" gives 1,
    // and "0x1A" gives 0 rather than 26. No digits means no value, and so do the words inf and
    // nan. The typeset minus U+2212 counts as a sign, but not with a second sign after it. The
    // result must fit a float, whose limit is about 3.4e38: 3e38 is kept, 1e39 is not, and 1e400
    // is too large even for a double.
    const Case cases[] = {
        { "12.5", 12.5f },
        { "-3.0", -3.0f },
        { "15kts", 15.0f },
        { "15 kts", 15.0f },
        { "+4", 4.0f },
        { " \t7", 7.0f },
        { ".5", 0.5f },
        { "1e2", 100.0f },
        { "1,5", 1.0f },
        { "0x1A", 0.0f },
        { "", {} },
        { "-", {} },
        { "calm", {} },
        { "inf", {} },
        { "nan", {} },
        { "- 3", {} },
        { ".", {} },
        { "\u22123.5", -3.5f },
        { " \u22122", -2.0f },
        { "\u2212", {} },
        { "\u2212-2", {} },
        { "3e38", 3e38f },
        { "1e39", {} },
        { "-1e39", {} },
        { "1e400", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadCellNumber(QString::fromUtf8(c.cell)), c.value) << '"' << c.cell << '"';
}

TEST_F(Recorder, cells_becomeFieldsOrStayNull)
{
    // "Short" ends at its direction, the seventh cell, and is dropped, so three of the four rows
    // count. A dash is text, so the rows of Cape Town and Hobart keep their full length although
    // nothing in their last cell can be read.
    const QString page = Page(kStamp,
        {
            { "Sandy Point", "", "", "12.5", "", "", "NNE", "", "15kts" },
            // Empty last cells make a row short: it ends with its last cell that has text.
            { "Short", "", "", "4", "", "", "N", "", "" },
            { "Cape Town", "", "", "-", "", "", "nne", "", "-" },
            { "Hobart", "", "", "calm", "", "", "CALM", "", "- " },
        });
    EXPECT_EQ(Process(m_data, page, m_stamp), 3);
    // Direction names match by exact case: NNE is number 9, while nne and CALM give NULL. The rows
    // share one instant, so StationID, the order of registration, decides their order.
    EXPECT_EQ(Rows(QStringLiteral(
                  "SELECT s.Station, o.ObsTime, o.AirTemp, o.WindDirID, o.WindSpeed FROM "
                  "Observations o JOIN Station s USING (StationID) ORDER BY o.ObsTimeUtc, o.StationID")),
        QStringList({ "Sandy Point|2026-12-22 14:30:00|12.5|9|15.0",
            "Cape Town|2026-12-22 14:30:00|NULL|NULL|NULL", "Hobart|2026-12-22 14:30:00|NULL|NULL|NULL" }));
}

TEST_F(Recorder, stations_areRegisteredOnceAndLatestReadingsKeepWhatARowCannotSupply)
{
    // The apostrophe would end a quoted SQL text. The name has to reach the file and both caches,
    // from name to number and back, unchanged.
    ASSERT_EQ(Process(m_data, Page(kStamp, { { "O'Brien's Point", "", "", "14", "", "", "SW", "", "20" } }),
                  m_stamp),
        1);
    const std::int32_t* id = m_data.StationId(QStringLiteral("O'Brien's Point"));
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(*m_data.StationName(*id), u"O'Brien's Point");

    ASSERT_EQ(Process(m_data, Page(kLater, { { "O'Brien's Point", "", "", "-", "", "", "W", "", "n/a" } }),
                  m_stamp),
        1);
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM Station")), QStringList({ "1" }));
    // The second page brought a time and a direction, W being number 4, but no readable
    // temperature or speed. The latest reading takes the first two and keeps 14.0 and 20.0 from
    // the page before.
    EXPECT_EQ(Rows(QStringLiteral("SELECT ObsTime, AirTemp, WindDirID, WindSpeed FROM LatestReadings")),
        QStringList({ "2026-12-22 15:00:00|14.0|4|20.0" }));
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM Observations")), QStringList({ "2" }));
}

TEST_F(Recorder, stationNumbersBeyond16Bits_areStoredAndReadUnderTheirOwnNumbers)
{
    // The pages need rising stamps to be recorded at all: the first takes stamps[0] and step i
    // takes stamps[i + 1].
    const char* const stamps[] = { kStamp, kLater, "15:30:00 local time, Tuesday 22 December 2026" };
    ASSERT_EQ(
        Process(m_data, Page(stamps[0], { { "Hobart", "", "", "1", "", "", "N", "", "1" } }), m_stamp), 1);
    // A station taken by another program moves the next number on: 32,768, then 65,537.
    struct Step {
        int taken;
        const char* name;
        std::int32_t expected;
    };
    // 32,768 is the first number a signed 16-bit integer can't hold, and 65,537 cut to 16 bits is
    // 1, Hobart's number. Narrowing anywhere on the way would lose "Over" or mix "Wrapped" up with
    // Hobart.
    const Step steps[] = { { 32767, "Over", 32768 }, { 65536, "Wrapped", 65537 } };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        // This goes straight to the table, past the caches, so the next number has to come from
        // what the file holds: 32,767 + 1, then 65,536 + 1.
        m_data.Connection().Execute(
            QStringLiteral("INSERT INTO Station (StationID, Station) VALUES (?, 'x')"),
            { qint64(step.taken) });
        ASSERT_EQ(Process(m_data, Page(stamps[i + 1], { { step.name, "", "", "20", "", "", "S", "", "30" } }),
                      m_stamp),
            1);
        const std::int32_t* id = m_data.StationId(QString::fromUtf8(step.name));
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(*id, step.expected);
        EXPECT_EQ(NameOf(m_data, step.expected), QString::fromUtf8(step.name));
    }
    // The 'x' stations have no readings, so the join leaves them out and three rows remain.
    EXPECT_EQ(Rows(QStringLiteral("SELECT StationID, Station, AirTemp FROM LatestReadings JOIN Station "
                                  "USING (StationID) ORDER BY StationID")),
        QStringList({ "1|Hobart|1.0", "32768|Over|20.0", "65537|Wrapped|20.0" }));
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM Observations JOIN Station USING (StationID)")),
        QStringList({ "3" }));

    // A new run reads the numbers back from the file as they are.
    CWindDatabase restarted(m_settings);
    ASSERT_TRUE(restarted.LoadCaches());
    for (const auto& [id, name] : { std::pair { 1, "Hobart" }, { 32768, "Over" }, { 65537, "Wrapped" } }) {
        EXPECT_EQ(NameOf(restarted, id), QString::fromUtf8(name)) << id;
        // The pointer is null for an unknown name, so it is tested before it is read. That way a
        // missing name fails the check instead of crashing.
        const std::int32_t* cached = restarted.StationId(QString::fromUtf8(name));
        EXPECT_TRUE(cached && *cached == id) << name;
    }
}

TEST_F(Recorder, pageStamps_onlyALaterPageIsRecorded)
{
    const std::vector<Cells> rows = { { "Sandy Point", "", "", "12", "", "", "N", "", "10" } };
    struct Step {
        const char* stamp;
        int recorded;
        const char* storedStamp;
    };
    // An equal stamp counts as not newer, just like an earlier one. Neither these nor a page
    // without a readable stamp moves the stored stamp, so the last step is still judged against
    // 14:30 and recorded.
    const Step steps[] = {
        { kStamp, 1, "2026-12-22 14:30:00" },
        { kStamp, 0, "2026-12-22 14:30:00" },
        { "14:00:00 local time, Tuesday 22 December 2026", 0, "2026-12-22 14:30:00" },
        { "no stamp here", 0, "2026-12-22 14:30:00" },
        { kLater, 1, "2026-12-22 15:00:00" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.stamp);
        EXPECT_EQ(Process(m_data, Page(step.stamp, rows), m_stamp), step.recorded);
        // The check has to stop the test here, since the next line dereferences the stamp.
        ASSERT_TRUE(m_stamp);
        EXPECT_EQ(LocalOfInstant(*m_stamp).FormatC(QStringLiteral("%Y-%m-%d %H:%M:%S")),
            QString::fromUtf8(step.storedStamp));
    }

    // A newer page without a table stores its stamp and records nothing.
    EXPECT_EQ(
        Process(m_data, QStringLiteral("Last updated: 16:00:00 local time, 22 December 2026\n"), m_stamp), 0);
    EXPECT_EQ(LocalOfInstant(*m_stamp).Hour(), 16);
    // This page does have a table, but with heading rows alone, and it counts 0 as well.
    EXPECT_EQ(Process(m_data, Page("17:00:00 a b 22 December 2026", {}), m_stamp), 0);
}

TEST_F(Recorder, shortRows_areSkippedAndTheOthersRecorded)
{
    QString page = Page(kStamp, { { "Sandy Point", "", "", "12", "", "", "N", "", "10" } });
    // Page writes nine cells for a row, so the row of four is spliced in before the end of the
    // table.
    page.replace(
        QStringLiteral("</table>"), QStringLiteral("<tr><td>Hobart<td>Tas<td>14:30<td>11\n</table>"));
    TraceCapture trace;
    EXPECT_EQ(Process(m_data, page, m_stamp), 1);
    // The number fits a count from 0 that includes the headings: they are rows 0 and 1, Sandy
    // Point is 2 and Hobart 3.
    EXPECT_TRUE(trace.Contains(QStringLiteral("Skipped row 3: 4 cells\n")));
    // A skipped row must not register its station either, or Station would gain names without
    // readings.
    EXPECT_EQ(m_data.StationId(QStringLiteral("Hobart")), nullptr);
}

TEST_F(Recorder, samePageAfterARestart_isRefusedRowByRow)
{
    const QString page = Page(kStamp,
        { { "Sandy Point", "", "", "12", "", "", "N", "", "10" },
            { "Île de Ré", "", "", "9", "", "", "SW", "", "25" } });
    ASSERT_EQ(Process(m_data, page, m_stamp), 2);

    // A new run: new caches, and no last page known.
    CWindDatabase restarted(m_settings);
    ASSERT_TRUE(restarted.LoadCaches());
    // Without a last stamp the page can't be refused as a whole. Its rows are tried one by one,
    // and each meets an observation of the same station and instant, which gives a trace line per
    // row and a count of 0.
    std::optional<Instant> stamp;
    TraceCapture trace;
    EXPECT_EQ(Process(restarted, page, stamp), 0);
    EXPECT_TRUE(
        trace.Contains(QStringLiteral("Duplicate observation, '14:30:00 22 December 2026':Sandy Point\n")));
    EXPECT_TRUE(
        trace.Contains(QStringLiteral("Duplicate observation, '14:30:00 22 December 2026':Île de Ré\n")));
    // The count is read through the second connection, and still shows the two rows of the first
    // run.
    EXPECT_EQ(::Rows(restarted.Connection(), QStringLiteral("SELECT count(*) FROM Observations")),
        QStringList({ "2" }));
}

TEST_F(Recorder, lastPagesStampIsKeptInTheFile_andALatestReadingNeverMovesBackInTime)
{
    const std::vector<Cells> sandy = { { "Sandy Point", "", "", "12", "", "", "N", "", "10" } };
    // A file in which no page was recorded has no last page, and the answer is empty rather than a
    // time of zero.
    EXPECT_FALSE(ReadLastPageInstant(m_data.Connection()));
    // ProcessPage is called with no last stamp here and below, so the page of 1999 isn't turned
    // away for its age and reaches the rules for single rows.
    ASSERT_EQ(
        ProcessPage(m_data, Page("12:00:00 local time, Sunday 3 January 2027", sandy), std::nullopt).count,
        1);
    EXPECT_EQ(ReadLastPageInstant(m_data.Connection()), InstantOfLocal(DateTime(2027, 1, 3, 12, 0, 0)));

    // A caller that knows no stamp takes an older page: it joins the history, but neither the station's
    // latest reading nor the file's last page goes back.
    const PageOutcome older = ProcessPage(m_data,
        Page("09:00:00 local time, Friday 1 January 1999",
            { { "Sandy Point", "", "", "3", "", "", "S", "", "40" } }),
        std::nullopt);
    EXPECT_EQ(older.count, 1);
    EXPECT_EQ(Rows("SELECT ObsTime, AirTemp, WindSpeed FROM LatestReadings"),
        QStringList({ "2027-01-03 12:00:00|12.0|10.0" }));
    EXPECT_EQ(Rows("SELECT count(*) FROM Observations"), QStringList({ "2" }));
    EXPECT_EQ(ReadLastPageInstant(m_data.Connection()), InstantOfLocal(DateTime(2027, 1, 3, 12, 0, 0)));

    // A file recorded before the stamp was kept gives its latest reading's time.
    m_data.Connection().Execute(QStringLiteral("DROP TABLE LastPage"));
    // ObsTime is the local text and ObsTimeUtc its instant, so both change together; 'utc' makes
    // SQLite take the text as local time. The observations keep their times of 2027 and 1999, so
    // the 23:50 expected below can come from LatestReadings alone.
    m_data.Connection().Execute(
        QStringLiteral("UPDATE LatestReadings SET ObsTime = '2026-12-31 23:50:00', ObsTimeUtc = "
                       "unixepoch('2026-12-31 23:50:00', 'utc')"));
    EXPECT_EQ(ReadLastPageInstant(m_data.Connection()), InstantOfLocal(DateTime(2026, 12, 31, 23, 50, 0)));
}

TEST_F(Recorder, latestReadingThatFails_keepsTheAppendedObservationAndIsNotCounted)
{
    // Hobart needs a latest reading first, because the trigger below fires on an update and not on
    // a first insert.
    ASSERT_EQ(Process(m_data, Page(kStamp, { { "Hobart", "", "", "1", "", "", "N", "", "1" } }), m_stamp), 1);
    // RAISE(ABORT) undoes the failing statement but leaves the transaction open. The observation
    // appended before it therefore stays, and the page goes on to its next row.
    m_data.Connection().Execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON LatestReadings WHEN "
                       "NEW.AirTemp > 100 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    TraceCapture trace;
    EXPECT_EQ(Process(m_data,
                  Page(kLater,
                      { { "Hobart", "", "", "150", "", "", "N", "", "2" },
                          { "Sandy Point", "", "", "12", "", "", "N", "", "3" } }),
                  m_stamp),
        1);
    EXPECT_TRUE(trace.Contains(QStringLiteral("DAO Exception: 'refused'\n")));
    // Hobart's 150 is in the history although its row wasn't counted: the 1 returned above is
    // Sandy Point. In LatestReadings, Hobart keeps the 1.0 of the first page.
    EXPECT_EQ(Rows(QStringLiteral("SELECT AirTemp FROM Observations ORDER BY ObsTimeUtc, StationID")),
        QStringList({ "1.0", "150.0", "12.0" }));
    EXPECT_EQ(Rows(QStringLiteral("SELECT AirTemp FROM LatestReadings ORDER BY StationID")),
        QStringList({ "1.0", "12.0" }));
}

TEST_F(Recorder, pageThatCannotBeCommitted_leavesNothingAndForgetsItsNewStations)
{
    // A deferred foreign key that every new station breaks makes the commit fail after all the rows.
    m_data.Connection().Execute(QStringLiteral("PRAGMA foreign_keys=ON"));
    // SQLite checks foreign keys on a connection where they are switched on, as just done. Missing
    // stays empty, so the number that the trigger copies into Guard for a new station has no
    // parent. The key is deferred, so the insert passes and the violation surfaces at the commit.
    // Guard may name Missing before it exists, since SQLite doesn't look for the parent when it
    // creates a table.
    m_data.Connection().Execute(
        QStringLiteral("CREATE TABLE Guard (x INTEGER REFERENCES Missing(y) DEFERRABLE "
                       "INITIALLY DEFERRED)"));
    m_data.Connection().Execute(QStringLiteral("CREATE TABLE Missing (y INTEGER PRIMARY KEY)"));
    m_data.Connection().Execute(
        QStringLiteral("CREATE TRIGGER guard AFTER INSERT ON Station BEGIN INSERT INTO "
                       "Guard VALUES (NEW.StationID); END"));
    TraceCapture trace;
    EXPECT_EQ(Process(m_data, Page(kStamp, { { "Hobart", "", "", "1", "", "", "N", "", "1" } }), m_stamp), 0);
    EXPECT_TRUE(trace.Contains(QStringLiteral("DAO Exception: 'FOREIGN KEY constraint failed'\n")));
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM Observations")), QStringList({ "0" }));
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM Station")), QStringList({ "0" }));
    // If the caches kept Hobart after the rollback, the next page would write observations under a
    // number that Station doesn't hold.
    EXPECT_EQ(m_data.StationId(QStringLiteral("Hobart")), nullptr);
    // The first station of the file took the first number.
    EXPECT_EQ(m_data.StationName(1), nullptr);

    // The stamp is not taken, so the same page is recorded once the file takes it.
    EXPECT_FALSE(m_stamp);
    // Dropping the trigger is enough: Guard's row went with the rollback, and without the trigger
    // a new station writes nothing there.
    m_data.Connection().Execute(QStringLiteral("DROP TRIGGER guard"));
    EXPECT_EQ(Process(m_data, Page(kStamp, { { "Hobart", "", "", "1", "", "", "N", "", "1" } }), m_stamp), 1);
    EXPECT_EQ(m_stamp, InstantOfLocal(DateTime(2026, 12, 22, 14, 30, 0)));
}

TEST_F(Recorder, pageThatMeetsAnotherWriter_isNotAcceptedAndIsRecordedAtTheNextTry)
{
    const QString page = Page(kStamp, { { "Hobart", "", "", "1", "", "", "N", "", "1" } });
    // Give up waiting at once rather than after the busy timeout.
    const std::atomic<bool> giveUp { true };
    m_data.Connection().StopWaitingWhen(&giveUp);
    CDaoDatabase purge;
    purge.Open(m_settings.Database);
    {
        // This transaction holds the write lock until the end of the block. The second ProcessPage
        // comes after it and finds the file free.
        CDaoTransaction purging(purge);
        const PageOutcome outcome = ProcessPage(m_data, page, m_stamp);
        EXPECT_FALSE(outcome.accepted);
        EXPECT_EQ(outcome.count, 0);
        // writeLocked tells a file that is busy from one that refused the page for another reason,
        // such as a failed constraint.
        EXPECT_TRUE(outcome.writeLocked);
        EXPECT_EQ(outcome.notice, PageOutcome::Notice::NotWritten);
        EXPECT_TRUE(outcome.reason.contains(u"it is kept")) << qPrintable(outcome.reason);
        // Stations are reported once they are in the file. Hobart isn't listed for this attempt,
        // but for the next one, which commits it.
        EXPECT_TRUE(outcome.stationsAdded.empty());
    }
    // The call is the same as before: ProcessPage returns the new instant in its outcome and
    // m_stamp is still empty, so the page isn't taken for an old one.
    const PageOutcome outcome = ProcessPage(m_data, page, m_stamp);
    EXPECT_TRUE(outcome.accepted);
    EXPECT_EQ(outcome.count, 1);
    EXPECT_EQ(outcome.stamp, DateTime(2026, 12, 22, 14, 30, 0));
    ASSERT_EQ(outcome.stationsAdded.size(), 1u);
    EXPECT_EQ(outcome.stationsAdded[0].first, u"Hobart");
}

TEST_F(Recorder, pagesThatRecordNothing_sayWhy_andWhetherTheyBringAnythingNotRecordedAlready)
{
    const QString hobart = Page(kStamp, { { "Hobart", "", "", "1", "", "", "N", "", "1" } });
    // This sets m_stamp to the instant of kStamp, which the cases below use as the last page.
    ASSERT_EQ(Process(m_data, hobart, m_stamp), 1);
    using Notice = PageOutcome::Notice;
    struct Case {
        QString page;
        // The latest page recorded: none after a start.
        std::optional<Instant> last;
        const char* reason;
        Notice notice;
    };
    // The reason and the notice are chosen apart. The hobart page without a last stamp gets past
    // the check of the stamp, and its single row is refused as a duplicate: the reason is that no
    // row was recorded, the notice that nothing new came. The last case has the same reason, but
    // its row is too short rather than repeated, so its notice is None.
    const Case cases[] = {
        { QStringLiteral("<p>no stamp</p>"), m_stamp, "the page has no 'Last updated:' time that can be read",
            Notice::NoStamp },
        { QStringLiteral("Last updated: soon\n"), m_stamp,
            "the page has no 'Last updated:' time that can be read", Notice::NoStamp },
        { Page(kStamp, {}), m_stamp,
            "the page of 14:30 22 December 2026 is not newer than the last one recorded", Notice::NoNewPage },
        { hobart, std::nullopt, "no row of the page was recorded", Notice::NoNewPage },
        { Page(kLater, {}), m_stamp, "the page holds no observations", Notice::None },
        { Page(kLater, { { "Hobart", "", "", "1" } }), m_stamp, "no row of the page was recorded",
            Notice::None },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.page));
        // The last stamp comes from the case, not from the page before. The empty page of kLater,
        // though newer, doesn't make the next page of kLater an old one.
        const PageOutcome outcome = ProcessPage(m_data, c.page, c.last);
        EXPECT_EQ(outcome.reason, QString::fromUtf8(c.reason));
        EXPECT_EQ(outcome.notice, c.notice);
    }
}

TEST_F(Recorder, damagedFile_takesNoRowOfThePageAndSaysSoOnce)
{
    // The connection is closed before the file is damaged, so ProcessPage has to open the file
    // again and meets the damage on disk, not pages that the old connection had read.
    m_data.Connection().Close();
    DamageObservationsIndex(m_settings.Database);
    TraceCapture trace;
    const PageOutcome outcome = ProcessPage(m_data,
        Page(kStamp,
            { { "Hobart", "", "", "1", "", "", "N", "", "1" },
                { "Sandy Point", "", "", "2", "", "", "N", "", "2" } }),
        m_stamp);
    EXPECT_EQ(outcome.fileProblem, PageOutcome::FileProblem::Damaged);
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.count, 0);
    EXPECT_TRUE(outcome.stationsAdded.empty());
    // Hobart is new to the file, and its name must not outlive the rolled back page in the caches.
    EXPECT_EQ(m_data.StationId(QStringLiteral("Hobart")), nullptr);
    // The first damaged row ends the page: no trace for every row.
    EXPECT_EQ(trace.All().count(u"malformed"), 1) << trace.All().toStdString();
}

TEST_F(Recorder, stampMoreThanADayAhead_isRefusedAndLaterPagesAreStillRecorded)
{
    // With the clock at noon on 22 December the limit is noon on the 23rd. That very second is
    // still taken, and one second later is refused.
    const ScopedClock clock(DateTime(2026, 12, 22, 12, 0, 0));
    const Cells row = { "Sandy Point", "", "", "12", "", "", "N", "", "10" };
    struct Case {
        const char* stamp;
        const char* traced; // "" when the page is taken
    };
    const Case cases[] = {
        { "12:00:00 local time, Wednesday 23 December 2026", "" },
        { "12:00:01 local time, Wednesday 23 December 2026", "2026-12-23 12:00:01" },
        { "03:00:00 local time, Friday 1 January 2100", "2100-01-01 03:00:00" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        TraceCapture trace;
        // No last stamp is given, so a refusal can only come from the check against the clock, not
        // from the page accepted in the first case.
        const PageOutcome outcome = ProcessPage(m_data, Page(c.stamp, { row }), std::nullopt);
        if (!*c.traced) {
            EXPECT_TRUE(outcome.accepted);
            EXPECT_EQ(outcome.count, 1);
            EXPECT_FALSE(trace.Contains(QStringLiteral("Ignoring a stamp in the future")));
            continue;
        }
        EXPECT_FALSE(outcome.accepted);
        EXPECT_EQ(outcome.count, 0);
        EXPECT_TRUE(outcome.reason.contains(u"more than a day ahead of this computer's clock"))
            << outcome.reason.toStdString();
        EXPECT_TRUE(trace.Contains(QStringLiteral("Ignoring a stamp in the future: '%1'\n").arg(c.traced)))
            << trace.All().toStdString();
    }
    // Of the three pages the first left a row, and the refused ones left none.
    EXPECT_EQ(
        Rows(QStringLiteral("SELECT ObsTime FROM Observations")), QStringList({ "2026-12-23 12:00:00" }));

    // The page that was refused leaves the last stamp as it was, so the next page of today is recorded.
    ASSERT_EQ(Process(m_data, Page("11:00:00 local time, Tuesday 22 December 2026", { row }), m_stamp), 1);
    // Had the page of 2100 become the last one, every page until then would count as old. It
    // leaves m_stamp at 11:00, so 11:30 is later and recorded.
    EXPECT_EQ(Process(m_data, Page("03:00:00 local time, Friday 1 January 2100", { row }), m_stamp), 0);
    EXPECT_EQ(Process(m_data, Page("11:30:00 local time, Tuesday 22 December 2026", { row }), m_stamp), 1);
}

TEST_F(Recorder, stationNamesWithControlCharacters_areSkippedAndWrappedNamesKept)
{
    // Tab, line feed and carriage return are allowed in a name, since page source may wrap it; NUL
    // and ESC are not. Two of the four rows count.
    QString page = Page(kStamp,
        { { "Bad@Name", "", "", "1", "", "", "N", "", "1" },
            { "\x1B[31mRed", "", "", "2", "", "", "N", "", "2" },
            { "Sandy\n\tPoint", "", "", "3", "", "", "N", "", "3" },
            { "Cape\r\nHorn", "", "", "4", "", "", "N", "", "4" } });
    // A NUL in the literal would end the C string at "Bad", so it is put in after the page is
    // built.
    page.replace(u'@', QChar(u'\0'));
    TraceCapture trace;
    const PageOutcome outcome = ProcessPage(m_data, page, m_stamp);
    EXPECT_EQ(outcome.count, 2);
    // The trace writes such a character as \x and two hex digits, so a terminal showing the trace
    // doesn't act on the escape sequence.
    EXPECT_TRUE(
        trace.Contains(QStringLiteral("Skipping a station name with a control character: 'Bad\\x00Name'\n")))
        << trace.All().toStdString();
    EXPECT_TRUE(
        trace.Contains(QStringLiteral("Skipping a station name with a control character: '\\x1B[31mRed'\n")))
        << trace.All().toStdString();
    // The accepted names are stored with their line breaks as they came, not folded to a space.
    // The refused ones took no station number and have no reading.
    EXPECT_EQ(
        Rows(QStringLiteral("SELECT Station, AirTemp FROM LatestReadings JOIN Station USING (StationID) "
                            "ORDER BY StationID")),
        QStringList({ "Sandy\n\tPoint|3.0", "Cape\r\nHorn|4.0" }));
}

TEST_F(Recorder, characterReferencesAndTypesetMinus_areRead_andNumbersBeyondRangeGetNoValue)
{
    // This page writes the letter, the ampersand and the minus as character references; the next
    // one has the characters themselves. Both must lead to one station, which the single row in
    // Station confirms.
    ASSERT_EQ(Process(m_data,
                  Page(kStamp,
                      { { "Pointe-&agrave;-Pitre &amp; Co", "", "", "&minus;2.5", "", "", "N", "", "12" } }),
                  m_stamp),
        1);
    ASSERT_EQ(Process(m_data,
                  Page(kLater, { { "Pointe-\u00E0-Pitre & Co", "", "", "1e39", "", "", "S", "", "1e39" } }),
                  m_stamp),
        1);
    EXPECT_EQ(
        Rows(QStringLiteral("SELECT Station FROM Station")), QStringList({ "Pointe-\u00E0-Pitre & Co" }));
    // 1e39 is too large for a float and becomes NULL in the history, not infinity. To the latest
    // reading it is a value that the row can't supply, so -2.5 and 12.0 stay while the time moves
    // on.
    EXPECT_EQ(Rows(QStringLiteral("SELECT ObsTime, AirTemp, WindSpeed FROM Observations ORDER BY ObsTime")),
        QStringList({ "2026-12-22 14:30:00|-2.5|12.0", "2026-12-22 15:00:00|NULL|NULL" }));
    EXPECT_EQ(Rows(QStringLiteral("SELECT ObsTime, AirTemp, WindSpeed FROM LatestReadings")),
        QStringList({ "2026-12-22 15:00:00|-2.5|12.0" }));
}

TEST_F(Recorder, namesLongerThanTheStationTableTakes_areToldOnceEach_andTheRestOfThePageIsRecorded)
{
    // One character more than the 50 that a name may have.
    const QByteArray tooLong(51, 'x');
    // Fifty characters outside the basic plane are a hundred UTF-16 units, and fit.
    QString astral;
    for (int i = 0; i < 50; ++i)
        astral += QStringView(u"\U0001D538");
    const QByteArray fits = astral.toUtf8();
    // The rows hold pointers into tooLong and fits, so both arrays must stay alive and unchanged
    // while rows is used.
    const std::vector<Cells> rows = { { tooLong.constData(), "", "", "1", "", "", "N", "", "1" },
        { "Sandy Point", "", "", "2", "", "", "N", "", "2" },
        { tooLong.constData(), "", "", "3", "", "", "N", "", "3" },
        { fits.constData(), "", "", "4", "", "", "N", "", "4" } };
    const PageOutcome first = ProcessPage(m_data, Page(kStamp, rows), m_stamp);
    EXPECT_TRUE(first.accepted);
    EXPECT_EQ(first.count, 2);
    // The long name stands in two rows of the page but is listed once.
    EXPECT_EQ(first.longNames, std::vector<QString>({ QString::fromLatin1(tooLong) }));
    EXPECT_EQ(
        Rows(QStringLiteral("SELECT Station, AirTemp FROM LatestReadings JOIN Station USING (StationID) "
                            "ORDER BY StationID")),
        QStringList({ "Sandy Point|2.0", astral + "|4.0" }));

    // The set belongs to the caller and lives across pages. TellLongNames adds the names it
    // reports, which is why the second page with the same name yields an empty text.
    QSet<QString> told;
    EXPECT_EQ(TellLongNames(first, told),
        QStringLiteral("The station name '%1' is longer than 50 characters, so its rows are not recorded")
            .arg(QString::fromLatin1(tooLong)));
    const PageOutcome second = ProcessPage(m_data, Page(kLater, rows), first.instant);
    EXPECT_EQ(second.count, 2);
    EXPECT_EQ(TellLongNames(second, told), QString());
    PageOutcome two;
    // The middle name was told before and is left out of the message. The %2 in the first name
    // must come through as text: filling in the names one arg() after another could take it for a
    // place to fill.
    two.longNames = { QStringLiteral("%2 y"), QString::fromLatin1(tooLong), QStringLiteral("z") };
    EXPECT_EQ(TellLongNames(two, told),
        QStringLiteral("The station names '%2 y', 'z' are longer than 50 characters, so their rows are not "
                       "recorded"));
}

TEST(RecorderZones, stampsAtTheChangesOfTheClocks_becomeTheInstantsTheyName)
{
    const std::vector<Cells> row = { { "Sandy Point", "", "", "12", "", "", "N", "", "10" } };
    struct Case {
        const char* zone;
        const char* stamp;
        const char* last; // the last page accepted, UTC; "" when none is known
        const char* now; // this computer's clock, local
        const char* instant; // the row's instant, UTC; "" when the page is refused
        const char* obsTime; // the row's local time
        const char* traced; // a line the trace holds; "" for none
    };
    // In the repeated hour a local time names two instants, and the first one later than the last
    // page is taken. London goes back at 01:00 UTC on 25 October: 01:05 means 00:05 or 01:05 UTC,
    // and after a page of 00:55 UTC it is 01:05. After a page of 01:05 UTC neither is later, so
    // the page is refused. Sydney's 02:00 on 5 April means 15:00 or 16:00 UTC of the day before,
    // and resolves to 16:00 after a page of 15:50.
    const Case cases[] = {
        { "Europe/London", "12:00:00 local time, Saturday 24 October 2026", "", "2026-10-24 12:05:00",
            "2026-10-24T11:00:00Z", "2026-10-24 12:00:00", "" },
        // The repeated hour: first occurrence, then a page an hour and ten minutes later at the second.
        { "Europe/London", "01:55:00 local time, Sunday 25 October 2026", "2026-10-25T00:45:00Z",
            "2026-10-25 01:56:00", "2026-10-25T00:55:00Z", "2026-10-25 01:55:00", "" },
        { "Europe/London", "01:05:00 local time, Sunday 25 October 2026", "2026-10-25T00:55:00Z",
            "2026-10-25 01:06:00", "2026-10-25T01:05:00Z", "2026-10-25 01:05:00", "" },
        // The same page again after a restart, the last page read back from the file.
        { "Europe/London", "01:05:00 local time, Sunday 25 October 2026", "2026-10-25T01:05:00Z",
            "2026-10-25 01:16:00", "", "", "" },
        // The skipped hour: read with the offset before the change.
        { "Europe/London", "01:30:00 local time, Sunday 29 March 2026", "2026-03-29T00:55:00Z",
            "2026-03-29 03:00:00", "2026-03-29T01:30:00Z", "2026-03-29 02:30:00",
            "The page's time '2026-03-29 01:30:00' falls in the hour that the clocks skip; it is read with "
            "the "
            "offset before the change, as 2026-03-29T01:30:00Z" },
        // More than a day ahead of the clock by instants, though 23 hours by the wall clock.
        { "Europe/London", "11:01:00 local time, Sunday 25 October 2026", "", "2026-10-24 12:00:00", "", "",
            "Ignoring a stamp in the future: '2026-10-25 11:01:00'" },
        { "Europe/London", "11:00:00 local time, Sunday 25 October 2026", "", "2026-10-24 12:00:00",
            "2026-10-25T11:00:00Z", "2026-10-25 11:00:00", "" },
        { "Australia/Sydney", "12:00:00 local time, Saturday 4 April 2026", "", "2026-04-04 12:05:00",
            "2026-04-04T01:00:00Z", "2026-04-04 12:00:00", "" },
        { "Australia/Sydney", "02:50:00 local time, Sunday 5 April 2026", "2026-04-04T15:40:00Z",
            "2026-04-05 02:51:00", "2026-04-04T15:50:00Z", "2026-04-05 02:50:00", "" },
        { "Australia/Sydney", "02:00:00 local time, Sunday 5 April 2026", "2026-04-04T15:50:00Z",
            "2026-04-05 02:01:00", "2026-04-04T16:00:00Z", "2026-04-05 02:00:00", "" },
        { "Australia/Sydney", "02:00:00 local time, Sunday 5 April 2026", "2026-04-04T16:00:00Z",
            "2026-04-05 02:11:00", "", "", "" },
        { "Australia/Sydney", "02:30:00 local time, Sunday 4 October 2026", "2026-10-03T15:50:00Z",
            "2026-10-04 03:30:00", "2026-10-03T16:30:00Z", "2026-10-04 03:30:00",
            "The page's time '2026-10-04 02:30:00' falls in the hour that the clocks skip" },
    };
    const auto instantOf = [](const char* iso) {
        // The texts end in Z, so Qt reads them as UTC whatever zone the case sets.
        return Instant(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toSecsSinceEpoch());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + ": " + c.stamp);
        // The zone holds for the whole case, as c.now is a local time of it. 12:00 on 24 October
        // in London is 11:00 UTC, so 11:01 UTC the next day is a minute over a day ahead.
        const ComputerZone zone(c.zone);
        const ScopedClock clock(DateTime::Parse(QString::fromLatin1(c.now)));
        TempDatabase temp;
        AppSettings settings;
        // A new file for each case: rows or a last page left by one would change what the next
        // finds.
        settings.Database = temp.Create();
        CWindDatabase data(settings);
        ASSERT_TRUE(data.LoadCaches());
        std::optional<Instant> last;
        if (*c.last)
            last = instantOf(c.last);
        TraceCapture trace;
        const PageOutcome outcome
            = ProcessPage(data, Page(c.stamp, row), last, TimeZoneRules::Named(QString::fromLatin1(c.zone)));
        // A case without an expected line still checks that no skipped hour is reported, so a time
        // in the repeated hour can't be mistaken for one in the skipped hour.
        if (*c.traced)
            EXPECT_TRUE(trace.Contains(QString::fromUtf8(c.traced))) << trace.All().toStdString();
        else
            EXPECT_FALSE(trace.Contains(QStringLiteral("clocks skip"))) << trace.All().toStdString();
        if (!*c.instant) {
            EXPECT_FALSE(outcome.accepted);
            EXPECT_EQ(::Rows(data.Connection(), QStringLiteral("SELECT count(*) FROM Observations")),
                QStringList({ "0" }));
            continue;
        }
        EXPECT_TRUE(outcome.accepted) << outcome.reason.toStdString();
        EXPECT_EQ(outcome.instant, instantOf(c.instant));
        // ObsTime is worked out from the instant and not copied from the stamp. London's 01:30 on
        // 29 March is read as 01:30 UTC and stored as 02:30, a time that the clocks did show.
        EXPECT_EQ(::Rows(data.Connection(), QStringLiteral("SELECT ObsTime, ObsTimeUtc FROM Observations")),
            QStringList(
                { QStringLiteral("%1|%2").arg(QString::fromLatin1(c.obsTime)).arg(instantOf(c.instant)) }));
        EXPECT_EQ(ReadLastPageInstant(data.Connection()), instantOf(c.instant));
    }
}

namespace {
// A row of a per-row file at the UTC time iso ("2026-12-22T14:50:00Z").
FeedRow Report(const char* station, const char* iso, std::optional<double> knots,
    std::optional<double> gust = std::nullopt, std::optional<double> degrees = std::nullopt,
    std::optional<double> airTemp = std::nullopt)
{
    FeedRow row;
    row.station = QString::fromUtf8(station);
    // The Z makes this an instant in seconds since 1970, independent of the zone a test sets.
    row.at = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toSecsSinceEpoch();
    row.airTemp = airTemp;
    row.windSpeed = knots;
    row.windGust = gust;
    row.windDirDeg = degrees;
    return row;
}

// The table's name goes in at %1, since Observations and LatestReadings share these columns; the %
// codes of strftime have no digit after them, so arg() leaves them. The third column is 1 when the
// local text agrees with the instant. WindDirection is a LEFT JOIN, because a plain one would drop
// the rows without a direction.
const QString kFeedRows = QStringLiteral(
    "SELECT Station, strftime('%Y-%m-%dT%H:%M:%SZ', ObsTimeUtc, 'unixepoch'), ObsTime = "
    "strftime('%Y-%m-%d %H:%M:%S', ObsTimeUtc, 'unixepoch', 'localtime'), Direction, WindDirDeg, "
    "WindSpeed, WindGust, AirTemp FROM %1 JOIN Station USING (StationID) LEFT JOIN WindDirection ON "
    "DirectionID = WindDirID ORDER BY Station, ObsTimeUtc");
} // namespace

// Each (station, instant) once, whatever its age and whichever source brings it: degrees to their point and
// kept as given, a gust of 0 apart from none, speeds as the file's numbers converted, unrounded.
TEST_F(Recorder, rowsOfAPerRowFile_areRecordedOncePerStationAndInstant)
{
    // Zurich is an hour ahead of UTC in December, so the page of 15:00 below is stored as 14:00
    // UTC, fifty minutes before the file's report for the same station.
    const ComputerZone zone("Europe/Zurich");
    // A station the observations page registered: a station is its name, whatever source brings it.
    ASSERT_EQ(ProcessPage(m_data,
                  Page("15:00:00 local time, Tuesday 22 December 2026",
                      { { "Sandy Point", "", "", "12", "", "", "NNE", "", "10" } }),
                  std::nullopt)
                  .count,
        1);
    constexpr double kKnots = 9.913606911447084; // 5.1 m/s
    // Makes sure that the value changes when it passes through a float. Otherwise the exact
    // comparison further down couldn't tell whether the speed was narrowed on its way.
    ASSERT_NE(double(float(kKnots)), kKnots);
    // A compass point covers 22.5 degrees: 350 lies within 11.25 of north and becomes N, while
    // 11.25 itself is the border and goes to NNE.
    const std::vector<FeedRow> file = {
        Report("Sandy Point", "2026-12-22T14:50:00Z", kKnots, 0.0, 350.0, 21.5),
        Report("KSFO", "2026-12-22T14:56:00Z", 12.0, std::nullopt, 11.25),
        Report("Buoy 46026", "2026-12-22T14:40:00Z", std::nullopt, 18.5, std::nullopt, -1.5),
    };
    const PageOutcome first = RecordFeedRows(m_data, file);
    EXPECT_EQ(first.count, 3);
    EXPECT_EQ(first.repeated, 0);
    EXPECT_TRUE(first.accepted);
    EXPECT_TRUE(first.reason.isEmpty()) << qPrintable(first.reason);
    // The outcome's instant is the latest in the file, here that of the middle row, and not that
    // of the last row.
    EXPECT_EQ(first.instant, file[1].at);
    EXPECT_EQ(first.stationsAdded.size(), 2u);
    EXPECT_EQ(Rows("SELECT Station FROM Station ORDER BY StationID"),
        QStringList({ "Sandy Point", "KSFO", "Buoy 46026" }));
    EXPECT_EQ(Rows(kFeedRows.arg("Observations")),
        QStringList({
            "Buoy 46026|2026-12-22T14:40:00Z|1|NULL|NULL|NULL|18.5|-1.5",
            "KSFO|2026-12-22T14:56:00Z|1|NNE|11.25|12.0|NULL|NULL",
            "Sandy Point|2026-12-22T14:00:00Z|1|NNE|NULL|10.0|NULL|12.0",
            "Sandy Point|2026-12-22T14:50:00Z|1|N|350.0|9.91360691144708|0.0|21.5",
        }));
    {
        // SQLite gives 15 significant digits when it turns a real into text, so the rows above
        // can't show the last bits of the speed. Reading the column as a double can. The block
        // ends the statement before the next file is recorded.
        CDaoStatement speed = m_data.Connection().Prepare(
            QStringLiteral("SELECT WindSpeed FROM Observations WHERE ObsTimeUtc = ?"));
        speed.BindInt(1, file[0].at);
        ASSERT_TRUE(speed.Step());
        EXPECT_EQ(speed.ColumnDouble(0), kKnots);
    }
    // The page's reading was older: Sandy Point's latest is the file's report, whole.
    EXPECT_EQ(Rows(kFeedRows.arg("LatestReadings")),
        QStringList({
            "Buoy 46026|2026-12-22T14:40:00Z|1|NULL|NULL|NULL|18.5|-1.5",
            "KSFO|2026-12-22T14:56:00Z|1|NNE|11.25|12.0|NULL|NULL",
            "Sandy Point|2026-12-22T14:50:00Z|1|N|350.0|9.91360691144708|0.0|21.5",
        }));

    // The next poll brings the same file, one station with a new report and one with an older one: the old
    // rows pass without a word, the older report joins the history and the latest reading stays.
    std::vector<FeedRow> next = file;
    // KSFO's new report is later than its latest reading. Sandy Point's is ten minutes older than
    // even the page's row, yet new to the history.
    next.push_back(Report("KSFO", "2026-12-22T15:56:00Z", 14.0, 22.0, 20.0));
    next.push_back(Report("Sandy Point", "2026-12-22T13:50:00Z", 3.0, 4.0, 180.0));
    const QStringList latestBefore = Rows(kFeedRows.arg("LatestReadings"));
    TraceCapture trace;
    const PageOutcome second = RecordFeedRows(m_data, next);
    // Repeated rows of a file are counted and leave no trace line, unlike those of a page, because
    // the same file comes again at each poll with its old rows in it.
    EXPECT_EQ(trace.Texts(), QStringList());
    EXPECT_EQ(second.count, 2);
    EXPECT_EQ(second.repeated, 3);
    EXPECT_TRUE(second.stationsAdded.empty());
    // One row from the page, three from the first file and two from the second.
    EXPECT_EQ(Rows("SELECT count(*) FROM Observations"), QStringList({ "6" }));
    // The rows come in order of name, so KSFO is the middle one and the only one to change. Buoy
    // 46026 and Sandy Point are compared with their rows from before the poll.
    EXPECT_EQ(Rows(kFeedRows.arg("LatestReadings")),
        QStringList(
            { latestBefore[0], "KSFO|2026-12-22T15:56:00Z|1|NNE|20.0|14.0|22.0|NULL", latestBefore[2] }));

    const PageOutcome again = RecordFeedRows(m_data, next);
    EXPECT_EQ(trace.Texts(), QStringList());
    EXPECT_EQ(again.count, 0);
    EXPECT_EQ(again.repeated, 5);
    // A file of repeated rows is still accepted: it was read and nothing failed. The reason and
    // the notice tell that it brought nothing new.
    EXPECT_TRUE(again.accepted);
    EXPECT_EQ(again.reason, "no new observation in the file");
    EXPECT_EQ(again.notice, PageOutcome::Notice::NoNewPage);
    EXPECT_EQ(Rows("SELECT count(*) FROM Observations"), QStringList({ "6" }));
    // The page's own last stamp is not the file's.
    EXPECT_EQ(ReadLastPageInstant(m_data.Connection()), InstantOfLocal(DateTime(2026, 12, 22, 15, 0, 0)));
}

// The page writes no gust and no degrees, also over a latest reading that a per-row file gave them.
TEST_F(Recorder, pageAfterAPerRowFile_leavesNoGustNorDegreesOfTheFileInTheLatestReading)
{
    // With the computer at UTC the page's 14:30 is half an hour after the file's report, so it
    // replaces the latest reading.
    const ComputerZone zone("UTC");
    ASSERT_EQ(
        RecordFeedRows(m_data, { Report("Hobart", "2026-12-22T14:00:00Z", 8.0, 15.0, 100.0) }).count, 1);
    ASSERT_EQ(
        ProcessPage(m_data, Page(kStamp, { { "Hobart", "", "", "9", "", "", "", "", "6" } }), std::nullopt)
            .count,
        1);
    // The page's direction cell is empty, so the E that came from 100 degrees stays, as does any
    // value that a page's row can't supply. Gust and degrees are cleared instead: kept, they would
    // pass for part of the 14:30 reading.
    EXPECT_EQ(Rows(kFeedRows.arg("LatestReadings")),
        QStringList({ "Hobart|2026-12-22T14:30:00Z|1|E|NULL|6.0|NULL|9.0" }));
}

TEST_F(Recorder, rowsOfAnotherSourceRecordedFirst_leaveTheFirstSourcesPageToBeJudgedByItsOwnLastPage)
{
    // Another source's report is later than the first page the observations page gives.
    ASSERT_EQ(
        RecordFeedRows(m_data, { Report("KSFO", "2026-12-22T14:56:00Z", 12.0, std::nullopt, 11.25) }).count,
        1);
    // LatestReadings has a row of 14:56 UTC by now, but it isn't given as the last page, since no
    // page was recorded.
    EXPECT_EQ(ReadLastPageInstant(m_data.Connection()), std::nullopt);
    // If the report of 14:56 UTC counted as the last page, a page of 14:30 on a computer at UTC
    // would be refused as old and Sandy Point's row lost.
    const PageOutcome page = ProcessPage(m_data,
        Page("14:30:00 local time, Tuesday 22 December 2026",
            { { "Sandy Point", "", "", "12", "", "", "NNE", "", "10" } }),
        ReadLastPageInstant(m_data.Connection()));
    EXPECT_EQ(page.count, 1) << qPrintable(page.reason);
    EXPECT_EQ(ReadLastPageInstant(m_data.Connection()), page.instant);
}
