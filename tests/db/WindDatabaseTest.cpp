/*
 * Tests the object that the program uses to reach its observations database: finding the file,
 * asking before it creates one, opening it and keeping stations and directions in memory. Tests
 * change the settings, call LoadCaches or OpenDatabase, and then look at three outcomes: what the
 * user was asked, what was traced and what the file holds. An opened connection is kept until it
 * is closed or the file is forgotten, so a test that moves to another file does one of these
 * first. The last tests cover the repairs made to older files at open.
 */
#include <atomic>

#include <gtest/gtest.h>

#include <QFileInfo>

#include "DbRows.h"
#include "TempDatabase.h"
#include "TextLayoutDatabase.h"
#include "TestPrompt.h"
#include "TraceCapture.h"
#include "settings/AppSettings.h"
#include "db/WindDatabase.h"

namespace {
// The settings name a relative file, which is resolved in the data folder. m_data sees later
// changes to m_settings, as the tests rely on, so m_settings is declared before it and outlives
// it; the temporary folder is declared first and so goes last.
class WindDatabase : public testing::Test {
protected:
    WindDatabase() { m_settings.Database = QStringLiteral("Data.db"); }

    TempDatabase m_temp;
    TestPrompt m_prompt;
    AppSettings m_settings;
    CWindDatabase m_data { m_settings };
};

QStringList StationsInOrder(const CWindDatabase& data)
{
    QStringList names;
    data.ForEachStation([&](const QString& name, std::int32_t) { names << name; });
    return names;
}

bool HasStationNameIndex(CDaoDatabase& db)
{
    // The table is checked along with the name, so an index of this name on another table does not
    // count.
    return Scalar(db,
               QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name = "
                              "'Station_Name' AND tbl_name = 'Station'"))
        == u"1";
}

// A database as earlier versions made it, without the index on station names.
QString CreateWithoutStationNameIndex(
    const TempDatabase& temp, const QString& name = QStringLiteral("Data.db"))
{
    const QString path = temp.Create(name);
    CDaoDatabase db;
    db.Open(path);
    db.Execute(QStringLiteral("DROP INDEX IF EXISTS Station_Name"));
    return path;
}
} // namespace

TEST_F(WindDatabase, missingFileAndOk_createsItInTheDataFolderAndLoadsTheDirections)
{
    // The answer must be set beforehand, because the question is asked and answered inside
    // LoadCaches.
    m_prompt.SetNextAnswer(PromptAnswer::Ok);
    ASSERT_TRUE(m_data.LoadCaches());

    const QString path = m_temp.DataPath();
    // A fatal check, since the next line takes a reference to the first message.
    ASSERT_EQ(m_prompt.Messages().size(), 1u);
    const PromptMessage& question = m_prompt.Messages()[0];
    EXPECT_EQ(question.text,
        QStringLiteral("Unable to find observations database: '%1'\nCreate a new database?\n").arg(path));
    EXPECT_EQ(question.caption, u"Zephyrix");
    EXPECT_EQ(question.buttons, PromptButtons::OkCancel);
    EXPECT_EQ(question.owner, nullptr);
    EXPECT_TRUE(QFileInfo(path).isFile());

    // The sixteen directions, each by its name and its number.
    for (std::int16_t id = 1; id <= 17; ++id) {
        SCOPED_TRACE(id);
        const QString* name = m_data.DirectionName(id);
        // Fatal, so that a wrong null ends the test before the dereference below.
        ASSERT_EQ(name != nullptr, id <= 16);
        ASSERT_EQ(m_data.DirectionAngle(id) != nullptr, id <= 16);
        if (name) {
            // The way back from name to number must agree with the way there, for example 9 to NNE
            // to 9.
            EXPECT_EQ(*m_data.DirectionId(*name), id);
        }
    }
    EXPECT_EQ(*m_data.DirectionId(QStringLiteral("NNE")), 9);
    EXPECT_EQ(*m_data.DirectionName(12), u"WSW");
    EXPECT_EQ(*m_data.DirectionAngle(1), 90.0f);
    EXPECT_EQ(m_data.StationCount(), 0u);

    // The connection stays open: no second question, no second open.
    EXPECT_EQ(m_data.OpenDatabase(), &m_data.Connection());
    EXPECT_EQ(m_prompt.Messages().size(), 1u);
}

TEST_F(WindDatabase, missingFileAndCancel_givesNoDatabaseAndAsksAgainAtTheNextUse)
{
    // No answer was set, and the prompt then counts as not confirmed. LoadCaches asks once and
    // OpenDatabase once more, which makes the two messages: a refusal is not remembered.
    EXPECT_FALSE(m_data.LoadCaches());
    EXPECT_EQ(m_data.OpenDatabase(), nullptr);
    EXPECT_EQ(m_prompt.Messages().size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(m_temp.DataPath()));
    EXPECT_FALSE(m_data.CachesLoaded());
}

TEST_F(WindDatabase, fileThatIsNotADatabase_showsTheFailureEachTimeAndStaysUntouched)
{
    // An absolute path is used as it stands, so the file and the message below name the same
    // place.
    m_settings.Database = m_temp.FilePath(QStringLiteral("Data.db"));
    WriteFileBytes(m_settings.Database, "not a database\n");
    TraceCapture trace;
    EXPECT_FALSE(m_data.LoadCaches());
    EXPECT_EQ(m_data.OpenDatabase(), nullptr);

    const QString message = QStringLiteral("Failed to open observations database: '%1'\nDAO Exception: "
                                           "'file is not a database'\n")
                                .arg(m_settings.Database);
    // LoadCaches and OpenDatabase each tried the file and each reported it, to the user and to the
    // trace in the same words.
    ASSERT_EQ(m_prompt.Messages().size(), 2u);
    EXPECT_EQ(m_prompt.Messages()[1].text, message);
    EXPECT_EQ(m_prompt.Messages()[1].buttons, PromptButtons::Ok);
    EXPECT_EQ(trace.Texts(), QStringList({ message, message }));
    // A file that SQLite turns down is never overwritten with a new database, since it may be
    // something the user wants.
    EXPECT_EQ(ReadFileBytes(m_settings.Database), QByteArray("not a database\n"));
}

TEST_F(WindDatabase, stationNames_areCachedTrimmedAndTheLastOfTwoNamesWins)
{
    {
        CDaoDatabase db;
        db.Open(m_temp.Create());
        // The ids follow the order of insertion: 1 with spaces around it, 2 and 3. Trimmed, 1 and
        // 3 have the same name.
        for (const char* name : { "  Sandy Point ", "Cape Town", "Sandy Point" })
            db.Execute(
                QStringLiteral("INSERT INTO Station (Station) VALUES (?)"), { QString::fromUtf8(name) });
    }
    ASSERT_TRUE(m_data.LoadCaches());
    // The lookup by name can hold one id only, and the later station took the place of 1. Both ids
    // still lead to the name, so old readings of station 1 keep theirs.
    EXPECT_EQ(*m_data.StationId(QStringLiteral("Sandy Point")), 3);
    EXPECT_EQ(*m_data.StationName(1), u"Sandy Point");
    EXPECT_EQ(*m_data.StationName(3), u"Sandy Point");
    EXPECT_EQ(*m_data.StationName(2), u"Cape Town");
    EXPECT_EQ(m_data.StationName(4), nullptr);
    // The count is that of distinct names, not of rows: three rows give 2.
    EXPECT_EQ(m_data.StationCount(), 2u);
}

TEST_F(WindDatabase, addStation_storesAndFindsAwkwardNamesExactly)
{
    m_temp.Create();
    ASSERT_TRUE(m_data.LoadCaches());
    // Quotes and SQL fragments must reach the table as plain text. The last name is 50 characters
    // but 100 bytes in UTF-8, so it passes only if the limit of 50 counts characters.
    const QStringList names = {
        QStringLiteral("O'Brien's Point"),
        QStringLiteral("Robert'); DROP TABLE Station; --"),
        QStringLiteral("\"Quoted\"; SELECT * FROM Observations"),
        QStringLiteral("Pointe-à-Pitre"),
        QStringLiteral("x' OR '1'='1"),
        QString(50, u'é'),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const int id = m_data.AddStation(name);
        ASSERT_GT(id, 0);
        EXPECT_EQ(*m_data.StationId(name), id);
        EXPECT_EQ(*m_data.StationName(id), name);
        // Read from the table as well as from the cache, because the two are kept separately and
        // could differ.
        EXPECT_EQ(Scalar(m_data.Connection(),
                      QStringLiteral("SELECT Station FROM Station WHERE StationID = ?"), { qint64(id) }),
            name);
    }
    // One row for each name also shows that none of the SQL inside the names was executed.
    EXPECT_EQ(Scalar(m_data.Connection(), QStringLiteral("SELECT count(*) FROM Station")),
        QString::number(names.size()));
    EXPECT_EQ(StationsInOrder(m_data).size(), names.size());
}

TEST_F(WindDatabase, addStation_refusesWhatTheFieldRulesRefuse)
{
    m_temp.Create();
    ASSERT_TRUE(m_data.LoadCaches());
    TraceCapture trace;
    // An empty name and one of 51 characters are just outside the permitted lengths. The table's
    // own CHECK refuses them, and the caller gets -1.
    EXPECT_EQ(m_data.AddStation(QString()), -1);
    EXPECT_EQ(m_data.AddStation(QString(51, u'x')), -1);
    EXPECT_EQ(trace.Texts().size(), 2);
    EXPECT_TRUE(trace.All().startsWith(u"DAO Exception: 'CHECK constraint failed"))
        << trace.All().toStdString();
    EXPECT_EQ(Scalar(m_data.Connection(), QStringLiteral("SELECT count(*) FROM Station")), u"0");
    // The cache must not learn a name that the table refused, or later readings would be filed
    // under a station that does not exist.
    EXPECT_EQ(m_data.StationCount(), 0u);
}

TEST_F(WindDatabase, addStationBeforeTheCachesAreLoaded_touchesNothing)
{
    // Adding a station does not open the database by itself: without loaded caches it gives -1,
    // with no question and no file.
    EXPECT_EQ(m_data.AddStation(QStringLiteral("Sandy Point")), -1);
    EXPECT_TRUE(m_prompt.Messages().empty());
    EXPECT_FALSE(QFileInfo::exists(m_temp.DataPath()));
}

TEST_F(WindDatabase, databasePath_takesRelativeNamesInTheDataFolder)
{
    m_settings.Database = QStringLiteral("archive/Obs.db");
    // Only the path is worked out; neither the folder nor the file has to exist.
    EXPECT_EQ(m_data.DatabasePath(), m_temp.DataPath(QStringLiteral("archive/Obs.db")));
    m_settings.Database = m_temp.FilePath(QStringLiteral("elsewhere.db"));
    EXPECT_EQ(m_data.DatabasePath(), m_settings.Database);
}

TEST_F(WindDatabase, holdsGusts_onceALatestReadingHasOne_andStaysSoUntilTheFileIsForgotten)
{
    m_prompt.SetNextAnswer(PromptAnswer::Ok);
    ASSERT_NE(m_data.OpenDatabase(), nullptr);
    CDaoDatabase& db = m_data.Connection();
    InsertLatestReadings(db, QStringLiteral("VALUES (1, '2026-07-01 12:00:00', 14.0, 5, 12.4)"));
    // The row just inserted has no gust, so the column being there is not enough.
    EXPECT_FALSE(m_data.HoldsGusts());

    db.Execute(QStringLiteral("UPDATE LatestReadings SET WindGust = 18.2"));
    EXPECT_TRUE(m_data.HoldsGusts());
    // A calm hour takes the gust away again; what shows gusts stays.
    db.Execute(QStringLiteral("UPDATE LatestReadings SET WindGust = NULL"));
    EXPECT_TRUE(m_data.HoldsGusts());
    // Forgetting the file clears the remembered answer. The gust is NULL again by now, so the
    // fresh look finds none.
    m_data.ForgetFile();
    EXPECT_FALSE(m_data.HoldsGusts());

    // A file of earlier versions has no gust column at all.
    m_settings.Database = QStringLiteral("Text.db");
    ASSERT_TRUE(CreateTextLayoutDatabase(m_temp.DataPath(m_settings.Database)));
    // Without this the object would go on with the file it has open, whatever the settings say.
    m_data.ForgetFile();
    TraceCapture trace;
    EXPECT_FALSE(m_data.HoldsGusts());
    // The missing column must be noticed beforehand and not found out by a failing query, which
    // would leave a trace.
    EXPECT_TRUE(trace.Texts().isEmpty()) << trace.All().toStdString();
}

TEST_F(WindDatabase, stationNameIndex_isInANewFileAndAddedToAnOldOneAtOpen)
{
    m_prompt.SetNextAnswer(PromptAnswer::Ok);
    ASSERT_NE(m_data.OpenDatabase(), nullptr);
    EXPECT_TRUE(HasStationNameIndex(m_data.Connection()));
    // Closed so that the next OpenDatabase opens a file again and picks up the changed setting.
    m_data.Connection().Close();

    m_settings.Database = QStringLiteral("Old.db");
    CreateWithoutStationNameIndex(m_temp, m_settings.Database);
    TraceCapture trace;
    ASSERT_NE(m_data.OpenDatabase(), nullptr);
    EXPECT_TRUE(HasStationNameIndex(m_data.Connection()));
    EXPECT_TRUE(trace.Texts().isEmpty()) << trace.All().toStdString();
    // The lookup by name that each new station makes goes through it.
    const QString plan = Scalar(m_data.Connection(),
        QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM Station WHERE Station = ?"),
        { QStringLiteral("Hobart") });
    // SQLite's plan names the index and the column it searches by; a scan of the whole table would
    // read differently.
    EXPECT_TRUE(plan.contains(u"INDEX Station_Name (Station=?)")) << plan.toStdString();
}

TEST_F(WindDatabase, stationNameIndexThatCannotBeAddedNow_isTracedOnceAndAddedAtTheNextOpen)
{
    const QString path = CreateWithoutStationNameIndex(m_temp);
    // Give up waiting for the other writer at once rather than after the busy timeout.
    const std::atomic<bool> giveUp { true };
    // Set before the first open, because the attempt to add the index happens within it.
    m_data.Connection().StopWaitingWhen(&giveUp);
    {
        CDaoDatabase other;
        other.Open(path);
        // Holds the write lock until the end of the block. It is never committed, so it leaves
        // nothing in the file.
        CDaoTransaction writing(other);
        TraceCapture trace;
        ASSERT_NE(m_data.OpenDatabase(), nullptr);
        // The index is only an aid to speed: the open succeeds without it, and reading the caches
        // works beside the other writer.
        ASSERT_TRUE(m_data.LoadCaches());
        EXPECT_FALSE(HasStationNameIndex(m_data.Connection()));
        // LoadCaches uses the connection that is already open, so the failure is traced once and
        // not once for each call.
        EXPECT_EQ(trace.Texts(),
            QStringList({ QStringLiteral("The index on station names cannot be added now: 'database is "
                                         "locked'; it is tried again at the next open\n") }));
    }
    // The lock is gone, but the index is still not there: only another open tries again, which the
    // Close below brings about.
    EXPECT_FALSE(HasStationNameIndex(m_data.Connection()));

    m_data.Connection().Close();
    TraceCapture trace;
    ASSERT_NE(m_data.OpenDatabase(), nullptr);
    EXPECT_TRUE(HasStationNameIndex(m_data.Connection()));
    EXPECT_TRUE(trace.Texts().isEmpty()) << trace.All().toStdString();
}

TEST_F(WindDatabase, latestReadingsViewOfEarlierVersions_isReplacedAtOpenByOneWithTheSameRowsFromTheIndex)
{
    const QString slow = QStringLiteral(
        "CREATE VIEW q_LatestReadings AS SELECT o1.* FROM observations AS o1, station AS s1 WHERE "
        "o1.stationid = s1.stationid and o1.obstime = (  select max(o2.obstime) from observations "
        "o2 where o2.stationid = s1.stationid )");
    // Stands for a view that a user wrote under the same name; it must survive the open unchanged.
    const QString own = QStringLiteral("CREATE VIEW q_LatestReadings AS SELECT * FROM Observations");
    const QString rowsSql = QStringLiteral("SELECT * FROM q_LatestReadings ORDER BY StationID");
    for (const QString& earlier : { slow, own }) {
        SCOPED_TRACE(earlier.toStdString());
        // The connection of the previous round has to go before the setting points to the next
        // file.
        m_data.Connection().Close();
        m_settings.Database = earlier == slow ? QStringLiteral("Slow.db") : QStringLiteral("Own.db");
        QStringList before;
        {
            // A file of earlier versions, which had these views.
            const QString path = m_temp.DataPath(m_settings.Database);
            ASSERT_TRUE(CreateTextLayoutDatabase(path));
            CDaoDatabase db;
            db.Open(path);
            db.Execute(QStringLiteral("DROP VIEW q_LatestReadings"));
            db.Execute(earlier);
            // Two stations with readings, one without, and a reading of a station that is not in Station.
            db.Execute(
                QStringLiteral("INSERT INTO Station (Station) VALUES ('Hobart'), ('Cairns'), ('Silent')"));
            // Station 9 has the newest reading of all but no row in Station. The slow view leaves
            // it out through its join, while the user's view shows it.
            db.Execute(QStringLiteral(
                "INSERT INTO Observations VALUES (1, '2026-12-22 10:00:00', 20, 1, 5), "
                "(1, '2026-12-22 11:00:00', 21, NULL, NULL), (2, '2026-12-21 09:00:00', 30, 2, 12.5), "
                "(9, '2026-12-23 00:00:00', 1, 1, 1)"));
            // Taken before the object under test opens the file, so it records what the old view
            // gave.
            before = Rows(db, rowsSql);
        }
        ASSERT_NE(m_data.OpenDatabase(), nullptr);
        const QString now = Scalar(m_data.Connection(),
            QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = 'q_LatestReadings'"));
        EXPECT_EQ(Rows(m_data.Connection(), rowsSql), before);
        if (earlier == slow) {
            EXPECT_EQ(before,
                QStringList({ "1|2026-12-22 11:00:00|21.0|NULL|NULL", "2|2026-12-21 09:00:00|30.0|2|12.5" }));
            // In SQLite a CROSS JOIN fixes the order of the loops: stations outside, observations
            // inside. Each station then needs only a search in the index.
            EXPECT_TRUE(now.contains(u"CROSS JOIN")) << now.toStdString();
            // No scan of Observations: each station's reading comes from the index.
            const QString plan = Rows(
                m_data.Connection(), QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM q_LatestReadings"))
                                     .join(u'\n');
            // o1 is the alias of Observations in the view, and a plan shows a table by its alias.
            EXPECT_FALSE(plan.contains(u"SCAN o1")) << plan.toStdString();
            EXPECT_TRUE(plan.contains(u"Observations_Station_Time")) << plan.toStdString();
        } else {
            EXPECT_EQ(now, own);
        }
    }
}
