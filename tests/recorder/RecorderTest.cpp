/*
 * Runs the program itself with --record and checks it from outside: by its stderr lines, its exit
 * code, the bus and the rows in its database. The fixture's SetUp writes a settings file that
 * points at a local page server, and the recorder makes its first poll by itself soon after it
 * starts. Later polls are asked for over the private bus with PollNow, which needs the recorder's
 * name to be registered first. A reply to PollNow says nothing of the outcome, so the tests wait
 * for a stderr line, a signal or a request before they check results. A page is recorded only when
 * its stamp is newer than the last one in that database.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include <sys/resource.h>
#include <mutex>
#include <vector>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QTime>

#include "Args.h"
#include "LocalHttpServer.h"
#include "DbRows.h"
#include "HttpGet.h"
#include "PageServer.h"
#include "PrivateBus.h"
#include "Program.h"
#include "SavedEnvironment.h"
#include "TempDatabase.h"
#include "TempSettings.h"
#include "TextLayoutDatabase.h"
#include "db/DaoDatabase.h"
#include "db/ObservationsUpgrade.h"
#include "db/RecordingClaim.h"
#include "db/Schema.h"
#include "poll/RecorderInterface.h"

namespace {
// The path comes from the build as a macro, so the tests run the executable of the same build
// tree's choosing and not one found through PATH.
const QString kZephyrix = QStringLiteral(ZEPHYRIX_EXECUTABLE);

// What the recorder says on the bus, in the order it says it.
class BusEar : public QObject {
    Q_OBJECT
public:
    // The slots are connected by their text signatures, which are matched at run time: a changed
    // slot name or parameter type still compiles but then nothing is heard. The signals arrive
    // through this thread's event loop, so a test must wait with QTest::qWaitFor, not with a plain
    // sleep, for heard to grow.
    explicit BusEar(QDBusConnection bus)
    {
        const QString service = QString::fromLatin1(RecorderInterface::ServiceName);
        const QString path = QString::fromLatin1(RecorderInterface::ObjectPath);
        const QString interface = QString::fromLatin1(RecorderInterface::InterfaceName);
        bus.connect(service, path, interface, QStringLiteral("PollStarted"), this, SLOT(OnPollStarted()));
        bus.connect(service, path, interface, QStringLiteral("PageRecorded"), this,
            SLOT(OnPageRecorded(QString, int)));
        bus.connect(service, path, interface, QStringLiteral("PollEnded"), this, SLOT(OnPollEnded(bool)));
    }
    // One entry for each signal in order of arrival, with its arguments in the text, so one list
    // comparison checks the order, the stamp and the count together.
    QStringList heard;

private slots:
    void OnPollStarted() { heard << QStringLiteral("PollStarted"); }
    void OnPageRecorded(const QString& stamp, int count)
    {
        // The stamp goes in as the bus carries it, in ISO form: a page of three stations at 15:00
        // gives "PageRecorded 2026-12-22T15:00:00 3".
        heard << QStringLiteral("PageRecorded %1 %2").arg(stamp).arg(count);
    }
    void OnPollEnded(bool recorded) { heard << (recorded ? "PollEnded true" : "PollEnded false"); }
};
} // namespace

// The order of the members matters, as they are built from top to bottom and destroyed in reverse.
// The bus is up before the client connects to it, and the application object exists before that
// connection is made.
class BackgroundRecorder : public testing::Test {
protected:
    void SetUp() override
    {
        // Without a bus the tests that ask for polls could only time out, so the fixture stops
        // here with the reason. A fatal failure in SetUp also keeps the test body from running.
        ASSERT_FALSE(m_bus.Address().isEmpty()) << "dbus-daemon did not start";
        WriteSettings(m_server.Url());
    }

    // Replaces the whole settings file, so whatever an earlier call wrote is gone. With an empty
    // database name the Database key is left out, and the recorder uses the path that
    // m_database.DataPath() gives. Calling it while a recorder runs is how a test changes the
    // settings under it.
    void WriteSettings(const QString& url, const QString& database = QString()) const
    {
        QByteArray text = "[Options]\nObservationsURL=" + url.toUtf8() + "\n";
        if (!database.isEmpty())
            text += "Database=" + database.toUtf8() + "\n";
        m_settings.WriteFile(text);
    }

    // Waits up to 20 seconds for the recorder's name on the bus. The wait also ends when the
    // recorder exits, so a crash fails at once and not after the full time; the second Running()
    // then turns that early end into false.
    bool WaitForTheRecorderOnTheBus(const Program& recorder)
    {
        return QTest::qWaitFor(
                   [&] {
                       return !recorder.Running()
                           || m_client.interface()->isServiceRegistered(
                               QString::fromLatin1(RecorderInterface::ServiceName));
                   },
                   20000)
            && recorder.Running();
    }

    // Asks for a poll and blocks for the answer for at most 10 seconds. On a timeout or when
    // nobody owns the name, the message that comes back is an error, which is why callers compare
    // its type with ReplyMessage. The reply can come before the page is fetched, and also when no
    // fetch follows, as while a window holds the database.
    QDBusMessage PollNow()
    {
        const QDBusMessage call
            = QDBusMessage::createMethodCall(QString::fromLatin1(RecorderInterface::ServiceName),
                QString::fromLatin1(RecorderInterface::ObjectPath),
                QString::fromLatin1(RecorderInterface::InterfaceName), QStringLiteral("PollNow"));
        return m_client.call(call, QDBus::Block, 10000);
    }

    SavedEnvironment m_environment;
    PrivateBus m_bus;
    TempSettings m_settings;
    TempDatabase m_database;
    // QCoreApplication keeps a reference to argc and the argv pointer, so the arguments have to be
    // declared before it and outlive it.
    Args m_args { {} };
    QCoreApplication m_app { m_args.argc(), m_args.argv() };
    QDBusConnection m_client { m_bus.Connect(QStringLiteral("client")) };
    PageServer m_server;
};

TEST_F(BackgroundRecorder, createsTheDatabaseRecordsAndSaysEachPollOnStderr_andASignalEndsItWithZero)
{
    // Taken before any recorder has run, to be compared byte for byte at the end of the test.
    const QByteArray settingsBefore = ReadFileBytes(m_settings.FilePath());
    const QString notNewer = QStringLiteral(
        "Nothing recorded: the page of 14:30 22 December 2026 is not newer than the last one recorded");
    // The cases build on each other and cannot be reordered: all three use one database, and only
    // the first run finds none and creates it.
    struct Case {
        int signal;
        QStringList firstPoll;
    };
    const Case cases[] = {
        { SIGTERM,
            { QStringLiteral("Created the database ") + m_database.DataPath(),
                QStringLiteral("Recorded 1 observation of 14:30 22 December 2026") } },
        // The file keeps the last page's stamp: after a restart the same page is not newer.
        { SIGINT, { notNewer } },
        { SIGHUP, { notNewer } },
    };
    // Date, space, time and space make 10 + 1 + 8 + 1 = 20 characters, the number cut from each
    // line below before the texts are compared.
    static const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        Program recorder(kZephyrix, false);
        ASSERT_TRUE(recorder.Start({ QStringLiteral("--record") }));
        // The last line of the first poll has to be out before another is asked for, otherwise the
        // two polls' lines could not be told apart.
        ASSERT_TRUE(recorder.WaitForErr(c.firstPoll.back())) << recorder.ErrSoFar().toStdString();
        ASSERT_TRUE(WaitForTheRecorderOnTheBus(recorder));
        ASSERT_EQ(PollNow().type(), QDBusMessage::ReplyMessage);
        // The asked poll's line, after any the first poll said.
        const qsizetype said = c.firstPoll.count(notNewer);
        // After a restart the first poll has already said the same sentence, so finding it is not
        // enough and its occurrences are counted. In the SIGTERM case said is 0 and one line will
        // do; in the SIGINT and SIGHUP cases it is 1 and a second must come. The result of
        // WaitForErr is ignored: the call only gives new output up to 100 ms to arrive.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                recorder.WaitForErr(notNewer + u'\n', 100);
                return recorder.ErrSoFar().count(notNewer) > said;
            },
            20000))
            << recorder.ErrSoFar().toStdString();
        recorder.Signal(c.signal);
        EXPECT_EQ(recorder.Finish(2000), 0);

        // Everything said from start to exit is compared, so an extra line, such as one about the
        // signal, would fail the test as well as a missing one.
        QStringList lines = (recorder.ErrSoFar() + recorder.Err()).split(u'\n', Qt::SkipEmptyParts);
        for (QString& line : lines) {
            EXPECT_TRUE(time.match(line).hasMatch()) << line.toStdString();
            line.remove(0, 20);
        }
        EXPECT_EQ(lines, c.firstPoll + QStringList({ notNewer }));
    }
    CDaoDatabase db;
    db.Open(m_database.DataPath());
    // Three runs with two polls each saw the same page, and it was stored once.
    EXPECT_EQ(Rows(db, QStringLiteral("SELECT count(*) FROM Observations")), QStringList({ "1" }));
    // No command-line verb writes the settings.
    EXPECT_EQ(ReadFileBytes(m_settings.FilePath()), settingsBefore);
}

// The first recorder must have recorded before the second starts, for only then is it certain
// which of the two holds the database. The second is to give up by itself with exit code 1, while
// the first goes on undisturbed.
TEST_F(BackgroundRecorder, secondRecorderOnTheSameDatabase_refusesWithOne)
{
    Program first(kZephyrix, false);
    ASSERT_TRUE(first.Start({ QStringLiteral("--record") }));
    ASSERT_TRUE(first.WaitForErr(QStringLiteral("Recorded 1 observation"))) << first.ErrSoFar().toStdString();
    Program second(kZephyrix, false);
    ASSERT_TRUE(second.Start({ QStringLiteral("--record") }));
    EXPECT_EQ(second.Finish(), 1);
    EXPECT_TRUE(second.Err().endsWith(
        QStringLiteral(" Another Zephyrix is already recording into %1\n").arg(m_database.DataPath())));
    EXPECT_TRUE(first.Running());
}

TEST_F(BackgroundRecorder, withoutABus_stillRecords)
{
    Program recorder(kZephyrix, false);
    // Set for the recorder alone. The test's own client stays connected to the private bus, so it
    // can confirm below that the recorder did not appear there.
    recorder.Set(
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/zephyrix-bus"));
    ASSERT_TRUE(recorder.Start({ QStringLiteral("--record") }));
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Recorded 1 observation")))
        << recorder.ErrSoFar().toStdString();
    EXPECT_FALSE(
        m_client.interface()->isServiceRegistered(QString::fromLatin1(RecorderInterface::ServiceName)));
    recorder.Signal(SIGTERM);
    EXPECT_EQ(recorder.Finish(2000), 0);
}

// The test process plays the window by holding a claim of that kind on the database, so no window
// has to be opened.
TEST_F(BackgroundRecorder, windowThatRecords_makesItWaitWithoutPolling_andItTakesOverWhenTheWindowGoes)
{
    // The file is made here because the claim is taken before any recorder has had the chance to
    // create it.
    m_database.Create();
    auto window = std::make_unique<CRecordingClaim>(CRecordingClaim::Kind::Window);
    ASSERT_TRUE(window->Take(m_database.DataPath()));
    Program recorder(kZephyrix, false);
    ASSERT_TRUE(recorder.Start({ QStringLiteral("--record") }));
    ASSERT_TRUE(recorder.WaitForErr(
        QStringLiteral("Waiting: the Zephyrix window is recording into %1\n").arg(m_database.DataPath())))
        << recorder.ErrSoFar().toStdString();
    ASSERT_TRUE(WaitForTheRecorderOnTheBus(recorder));
    ASSERT_EQ(PollNow().type(), QDBusMessage::ReplyMessage);
    // A request that should not happen can only be shown by giving it time. The 300 ms cover the
    // poll just asked for, which is answered on the bus but must not reach the page server.
    QTest::qWait(300);
    EXPECT_TRUE(m_server.Requests().empty());

    // Destroying the claim gives the database up. The poll asked for next makes the recorder try
    // again now, so the test need not wait for its regular schedule.
    window.reset();
    ASSERT_EQ(PollNow().type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Recorded 1 observation")))
        << recorder.ErrSoFar().toStdString();
    EXPECT_TRUE(
        recorder.ErrSoFar().contains(QStringLiteral("Recording into %1\n").arg(m_database.DataPath())));
    // The recorder found the window in its way at the start and was asked for a poll while it
    // waited, yet it says so once.
    EXPECT_EQ(recorder.ErrSoFar().count(u"Waiting"), 1);
}

TEST_F(BackgroundRecorder, busTellsEachPoll_andChangedSettingsApplyAtTheNextPoll)
{
    Program recorder(kZephyrix, false);
    ASSERT_TRUE(recorder.Start({ QStringLiteral("--record") }));
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Recorded 1 observation")))
        << recorder.ErrSoFar().toStdString();
    ASSERT_TRUE(WaitForTheRecorderOnTheBus(recorder));
    // Connected only after the first poll's line and the bus name have been seen, as the lists
    // below are to hold the signals of the asked polls.
    BusEar ear(m_client);

    m_server.SetPage(QStringLiteral("15:00:00 local time, Tuesday 22 December 2026"), 3);
    // A settings file that changed is read again before the poll.
    WriteSettings(m_server.Url(QStringLiteral("/elsewhere.html")));
    ASSERT_EQ(PollNow().type(), QDBusMessage::ReplyMessage);
    // A poll that records sends three signals: start, page and end. Waiting for the count first
    // lets the comparison below show the whole list when it differs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ear.heard.size() == 3; }, 10000))
        << ear.heard.join(u',').toStdString();
    EXPECT_EQ(
        ear.heard, QStringList({ "PollStarted", "PageRecorded 2026-12-22T15:00:00 3", "PollEnded true" }));
    // The page server answers at this path too, so only the target of the last request shows that
    // the changed address was used.
    EXPECT_EQ(m_server.Requests().back().target, "/elsewhere.html");

    // The page is unchanged and so not newer. This poll adds a start and an end with false but no
    // PageRecorded, which brings the list from 3 entries to 5.
    ASSERT_EQ(PollNow().type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ear.heard.size() == 5; }, 10000))
        << ear.heard.join(u',').toStdString();
    EXPECT_EQ(ear.heard.mid(3), QStringList({ "PollStarted", "PollEnded false" }));
}

// The same body is served with two statuses. With 404 the reason given is the status and not the
// unreadable page; with 200 the page is read, and the missing time becomes the reason.
TEST_F(BackgroundRecorder, pageThatRecordsNothing_saysWhyOnStderr_anErrorAnswerByItsStatus)
{
    // The handler reads the answer while the test may be changing it, so both sides take the lock.
    std::mutex mutex;
    HttpResponse answer;
    answer.status = 404;
    answer.body = "<html><h1>No such page</h1></html>";
    LocalHttpServer site([&](const HttpRequest&) {
        std::lock_guard lock(mutex);
        return answer;
    });
    // The messages quote the whole address, so it is kept to build the expected lines from.
    const QString url = site.Url(QStringLiteral("/observations.html"));
    WriteSettings(url);
    Program recorder(kZephyrix, false);
    ASSERT_TRUE(recorder.Start({ QStringLiteral("--record") }));
    ASSERT_TRUE(recorder.WaitForErr(
        QStringLiteral(" Nothing recorded: the server answered 404 Not Found for %1\n").arg(url)))
        << recorder.ErrSoFar().toStdString();
    ASSERT_TRUE(WaitForTheRecorderOnTheBus(recorder));
    {
        std::lock_guard lock(mutex);
        answer.status = 200;
    }
    ASSERT_EQ(PollNow().type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(recorder.WaitForErr(
        QStringLiteral(" Nothing recorded: the page at %1 has no 'Last updated:' time that can be read\n")
            .arg(url)))
        << recorder.ErrSoFar().toStdString();
}

TEST_F(BackgroundRecorder, stationNameTooLongToRecord_isSaidOnStderrOnce_andTheRestOfEachPageIsRecorded)
{
    // One character over the limit of 50 that the message names, so this is the shortest name that
    // is refused.
    const QByteArray tooLong(51, 'x');
    std::mutex mutex;
    QString stamp = QStringLiteral("14:30:00 local time, Tuesday 22 December 2026");
    LocalHttpServer site([&](const HttpRequest&) {
        std::lock_guard lock(mutex);
        HttpResponse answer;
        // The page has two stations and the first one's name is replaced, which leaves one row to
        // record from each page. The "<" in the pattern ties the match to the end of the name.
        answer.body = ObservationsPage(stamp, 2).replace("Station 1<", tooLong + "<");
        return answer;
    });
    WriteSettings(site.Url(QStringLiteral("/observations.html")));
    const QString said
        = QStringLiteral(" The station name '%1' is longer than 50 characters, so its rows are not "
                         "recorded\n")
              .arg(QString::fromLatin1(tooLong));
    Program recorder(kZephyrix, false);
    ASSERT_TRUE(recorder.Start({ QStringLiteral("--record") }));
    ASSERT_TRUE(recorder.WaitForErr(said)) << recorder.ErrSoFar().toStdString();
    EXPECT_TRUE(
        recorder.ErrSoFar().contains(QStringLiteral(" Recorded 1 observation of 14:30 22 December 2026")))
        << recorder.ErrSoFar().toStdString();
    ASSERT_TRUE(WaitForTheRecorderOnTheBus(recorder));
    {
        std::lock_guard lock(mutex);
        // A newer stamp, so that the second poll records again and meets the long name a second
        // time.
        stamp = QStringLiteral("15:00:00 local time, Tuesday 22 December 2026");
    }
    ASSERT_EQ(PollNow().type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral(" Recorded 1 observation of 15:00 22 December 2026\n")))
        << recorder.ErrSoFar().toStdString();
    // Counted after the second page's own line has come, when a repeated message would already be
    // in the output.
    EXPECT_EQ(recorder.ErrSoFar().count(said), 1) << recorder.ErrSoFar().toStdString();
}

TEST_F(BackgroundRecorder, alarm_isSaidOnStderrAsTraced_andSoIsTheSummingUpAfterQuietHours)
{
    // The quiet hours are laid around the present time, from an hour before to an hour after, so
    // the test works whenever it is run. QTime wraps at midnight: at 00:30 the range becomes 23:30
    // to 01:30, so the recorder has to cope with a range that crosses it.
    const QTime now = QTime::currentTime();
    // Everything but the quiet hours, kept apart so that the file can be written again without
    // them.
    const QByteArray options = "[Options]\nObservationsURL=" + m_server.Url().toUtf8()
        + "\n[Display]\nSpeedUnit=kts\n[Alarms]\nRule1=|10||||1\n";
    m_settings.WriteFile(options + "QuietFrom=" + now.addSecs(-3600).toString(u"HH:mm").toUtf8()
        + "\nQuietTo=" + now.addSecs(3600).toString(u"HH:mm").toUtf8() + "\n");
    const QString traceFile = m_database.FilePath(QStringLiteral("trace.log"));
    Program recorder(kZephyrix, false);
    ASSERT_TRUE(recorder.Start({ QStringLiteral("--record"), QStringLiteral("--trace"), traceFile }));
    const QString alarm = QStringLiteral("Alarm: Station 1 12.0kts NNE");
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Recorded 1 observation")))
        << recorder.ErrSoFar().toStdString();
    // The quiet hours hold back the notice but not this line: the alarm appears on stderr during
    // them.
    EXPECT_TRUE(recorder.ErrSoFar().contains(QStringLiteral(" %1\n").arg(alarm)))
        << recorder.ErrSoFar().toStdString();
    ASSERT_TRUE(WaitForTheRecorderOnTheBus(recorder));

    // The quiet hours end with the settings that held them; the next page sums up what they held back.
    m_settings.WriteFile(options);
    ASSERT_EQ(PollNow().type(), QDBusMessage::ReplyMessage);
    // The server still gives the page of 14:30, and the summary names that time, the page's own,
    // rather than the hour at which the test runs.
    const QString summary = QStringLiteral("Wind alarms while quiet: Station 1 12.0kts NNE at 14:30");
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral(" %1\n").arg(summary)))
        << recorder.ErrSoFar().toStdString();
    // The recorder is ended before the trace is read, so that the file is complete.
    recorder.Signal(SIGTERM);
    EXPECT_EQ(recorder.Finish(2000), 0);
    const QString traced = QString::fromUtf8(ReadFileBytes(traceFile));
    EXPECT_TRUE(traced.contains(alarm + u'\n')) << traced.toStdString();
    EXPECT_TRUE(traced.contains(summary + u'\n')) << traced.toStdString();
}

// A plain file stands where the database's folder should be, so neither the folder nor anything in
// it can be made, whatever rights the test runs with.
TEST_F(BackgroundRecorder, databaseFolderThatCannotHoldIt_isSaidOnce_andRecordingStartsWhenItCan)
{
    const QString blocked = m_database.FilePath(QStringLiteral("blocked"));
    WriteFileBytes(blocked, "a file where the folder should be");
    const QString path = blocked + QStringLiteral("/Data.db");
    WriteSettings(m_server.Url(), path);
    Program recorder(kZephyrix, false);
    ASSERT_TRUE(recorder.Start({ QStringLiteral("--record") }));
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Cannot create the database %1").arg(path)))
        << recorder.ErrSoFar().toStdString();
    ASSERT_TRUE(WaitForTheRecorderOnTheBus(recorder));
    // With the first poll this makes three polls against the same obstacle, and the count at the
    // end allows a single message for all of them.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(PollNow().type(), QDBusMessage::ReplyMessage);
    QTest::qWait(300);

    // Once the file is gone nothing exists at that path, so the recorder has to make the folder as
    // well as the database before it can record.
    ASSERT_TRUE(QFile::remove(blocked));
    ASSERT_EQ(PollNow().type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Recorded 1 observation")))
        << recorder.ErrSoFar().toStdString();
    EXPECT_EQ(recorder.ErrSoFar().count(QStringLiteral("Cannot create")), 1);
    EXPECT_TRUE(recorder.ErrSoFar().contains(QStringLiteral("Created the database %1\n").arg(path)));
}

TEST_F(BackgroundRecorder, databaseThatVanishes_isSaidAndWaitedFor_andRecordedIntoWhenItIsBack)
{
    Program recorder(kZephyrix, false);
    ASSERT_TRUE(recorder.Start({ QStringLiteral("--record") }));
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Recorded 1 observation")))
        << recorder.ErrSoFar().toStdString();
    ASSERT_TRUE(WaitForTheRecorderOnTheBus(recorder));
    // SQLite may keep recent writes in the -wal file with its index in -shm, so all three go, as
    // if the whole database had been moved away. The recorder is still running: an open file stays
    // usable after its name is removed, so it has to notice the loss itself.
    for (const char* suffix : { "", "-wal", "-shm" })
        QFile::remove(m_database.DataPath() + QLatin1String(suffix));

    // The page has to be newer than the last one, or the poll would end with "not newer" before
    // anything had to be written.
    m_server.SetPage(QStringLiteral("15:00:00 local time, Tuesday 22 December 2026"), 2);
    ASSERT_EQ(PollNow().type(), QDBusMessage::ReplyMessage);
    // The first poll after the loss reports that the file is gone. The next one, asked for below,
    // finds no file to open and says that it does not exist.
    ASSERT_TRUE(
        recorder.WaitForErr(QStringLiteral("Nothing recorded: The database file '%1' is gone; nothing is "
                                           "recorded until it is back\n")
                                .arg(m_database.DataPath())))
        << recorder.ErrSoFar().toStdString();
    // Not made again behind the person's back: a backup may be on its way.
    ASSERT_EQ(PollNow().type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("does not exist\n"))) << recorder.ErrSoFar().toStdString();
    EXPECT_FALSE(QFile::exists(m_database.DataPath()));

    // The test puts an empty database back itself, in the place of a person restoring one.
    ASSERT_TRUE(CreateDatabase(m_database.DataPath()));
    ASSERT_EQ(PollNow().type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Recorded 2 observations")))
        << recorder.ErrSoFar().toStdString();
    // The one message is from the recorder's first start. A second would mean that it had made the
    // missing file itself.
    EXPECT_EQ(recorder.ErrSoFar().count(QStringLiteral("Created the database")), 1);
    CDaoDatabase db;
    db.Open(m_database.DataPath());
    // Only the two rows of the 15:00 page are here; the 14:30 row went with the removed file.
    EXPECT_EQ(Rows(db, QStringLiteral("SELECT count(*) FROM Observations")), QStringList({ "2" }));
}

TEST_F(BackgroundRecorder, killedWhileWriting_leavesAWholeFileAndNoHalfPage)
{
    // A large page makes its write take longer, which gives the kill a better chance of landing
    // inside it.
    constexpr int kStations = 3000;
    m_server.SetPage(QStringLiteral("14:30:00 local time, Tuesday 22 December 2026"), kStations);
    // Made beforehand, so that the kill meets the writing of a page and not the creation of the
    // file.
    m_database.Create();
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        // The hour rises from 10:00 to 14:00 over the five attempts. The database is kept between
        // them, and a page with an old stamp would not be written at all.
        m_server.SetPage(
            QStringLiteral("%1:00:00 local time, Tuesday 22 December 2026").arg(10 + attempt), kStations);
        Program recorder(kZephyrix, false);
        ASSERT_TRUE(recorder.Start({ QStringLiteral("--record") }));
        // The first poll comes half a second after the start; the kill falls before, in or after its write.
        QTest::qWait(400 + 60 * attempt);
        // SIGKILL cannot be caught, so the recorder has no chance to finish or undo its write.
        // Finish then waits for the process to be gone before the file is opened; its exit code is
        // of no interest here.
        recorder.Signal(SIGKILL);
        recorder.Finish(5000);
        CDaoDatabase db;
        db.Open(m_database.DataPath());
        EXPECT_EQ(Rows(db, QStringLiteral("PRAGMA integrity_check")), QStringList({ "ok" }));
        // An attempt may add a page or nothing, depending on where the kill fell, so any multiple
        // of 3000 is right, from 0 to 15000. Another number would mean that part of a page had
        // been kept.
        const int rows = Rows(db, QStringLiteral("SELECT count(*) FROM Observations")).value(0).toInt();
        EXPECT_EQ(rows % kStations, 0) << rows;
    }
}

TEST_F(BackgroundRecorder, pollsAskedForOnTheBusSoonAfterAFetch_makeOneFetchOnceTheGapIsOver)
{
    using SteadyClock = std::chrono::steady_clock;
    // Long enough for a whole second of asking to fit inside it with time to spare.
    constexpr std::chrono::milliseconds kGap(3000);
    std::mutex mutex;
    // Filled by the server's handler and read by the test, so each access is made under the mutex.
    // A steady clock keeps a change of the system time out of the measured gap.
    std::vector<SteadyClock::time_point> fetches;
    const QByteArray page
        = ObservationsPage(QStringLiteral("14:30:00 local time, Tuesday 22 December 2026"), 1);
    LocalHttpServer site([&](const HttpRequest&) {
        std::lock_guard lock(mutex);
        fetches.push_back(SteadyClock::now());
        HttpResponse answer;
        answer.body = page;
        return answer;
    });
    const auto fetchCount = [&] {
        std::lock_guard lock(mutex);
        return fetches.size();
    };
    WriteSettings(site.Url(QStringLiteral("/observations.html")));
    Program recorder(kZephyrix, false);
    // Sets the gap the recorder keeps between a fetch and one asked for on the bus, in
    // milliseconds, so the test knows the length it measures against.
    recorder.Set(QStringLiteral("ZEPHYRIX_ASKED_POLL_GAP_MS"), QString::number(kGap.count()));
    ASSERT_TRUE(recorder.Start({ QStringLiteral("--record") }));
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Recorded 1 observation")))
        << recorder.ErrSoFar().toStdString();
    ASSERT_TRUE(WaitForTheRecorderOnTheBus(recorder));

    // Another program on the bus asks for a poll over and over, for a second.
    QElapsedTimer asking;
    asking.start();
    int asks = 0;
    while (asking.elapsed() < 1000) {
        // Each ask has to be answered even though no fetch follows yet: asks inside the gap are
        // put off, not refused.
        ASSERT_EQ(PollNow().type(), QDBusMessage::ReplyMessage);
        ++asks;
        QTest::qWait(10);
    }
    // Shows that the recorder really was pressed. With a 10 ms pause after each ask, about a
    // hundred would fit into the second, and more than 20 are required so that a slow machine
    // passes too.
    ASSERT_GT(asks, 20);
    EXPECT_EQ(fetchCount(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetchCount() == 2; }, 10000)) << fetchCount();
    // One second more, in which a third fetch would show if the asks had been queued one by one
    // rather than merged.
    QTest::qWait(1000);
    // Held to the end of the test. fetchCount takes the same mutex, which is not recursive, so it
    // must not be called from here on.
    std::lock_guard lock(mutex);
    ASSERT_EQ(fetches.size(), 2u);
    // The fetch starts a little before its request reaches the server.
    EXPECT_GE(fetches[1] - fetches[0], kGap - std::chrono::milliseconds(200));
}

// Each page has its own number of stations, from 3 to 7, so each "Recorded N observations" line
// belongs to one poll and cannot be mistaken for an earlier one.
TEST_F(BackgroundRecorder, webViewTurnedOn_servesWhatItRecords_stopsWhenTurnedOff_andAPortInUseIsSaidOnce)
{
    // The port is chosen by the test because it goes into the settings file, the expected message
    // and the requests. A 0 means that none was found.
    const quint16 port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    const auto writeSettings = [&](bool enabled) {
        m_settings.WriteFile("[Options]\nObservationsURL=" + m_server.Url().toUtf8()
            + "\n[Web]\nEnabled=" + (enabled ? "1" : "0") + "\nPort=" + QByteArray::number(port) + "\n");
    };
    writeSettings(true);
    m_server.SetPage(QStringLiteral("14:30:00 local time, Tuesday 22 December 2026"), 3);
    Program recorder(kZephyrix, false);
    ASSERT_TRUE(recorder.Start({ QStringLiteral("--record") }));
    const QString serving = QStringLiteral("Serving the web view at http://127.0.0.1:%1/").arg(port);
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Recorded 3 observations")))
        << recorder.ErrSoFar().toStdString();
    ASSERT_TRUE(recorder.WaitForErr(serving)) << recorder.ErrSoFar().toStdString();
    HttpGot latest = HttpGet(port, "/api/v1/latest");
    ASSERT_EQ(latest.status, 200) << latest.head.toStdString();
    // The names are looked for with their quotes, so that "Station 1" could not be satisfied by a
    // longer name that begins with it.
    for (const char* station : { "\"Station 1\"", "\"Station 2\"", "\"Station 3\"" })
        EXPECT_TRUE(latest.body.contains(station)) << station << latest.body.toStdString();

    // Further polls keep it serving and say nothing more of it; the page they record shows.
    ASSERT_TRUE(WaitForTheRecorderOnTheBus(recorder));
    m_server.SetPage(QStringLiteral("15:00:00 local time, Tuesday 22 December 2026"), 4);
    ASSERT_EQ(PollNow().type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Recorded 4 observations")))
        << recorder.ErrSoFar().toStdString();
    // This station is first on the second page, so its presence shows that the answer follows the
    // recording and was not kept from before.
    EXPECT_TRUE(HttpGet(port, "/api/v1/latest").body.contains("\"Station 4\""));
    EXPECT_EQ(recorder.ErrSoFar().count(serving), 1) << recorder.ErrSoFar().toStdString();

    // Turned off in the settings file: the next poll stops it, and recording goes on.
    writeSettings(false);
    m_server.SetPage(QStringLiteral("15:30:00 local time, Tuesday 22 December 2026"), 5);
    ASSERT_EQ(PollNow().type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Stopped serving the web view")))
        << recorder.ErrSoFar().toStdString();
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Recorded 5 observations")))
        << recorder.ErrSoFar().toStdString();
    // A status of 0 means that no answer came within the second allowed.
    EXPECT_EQ(HttpGet(port, "/api/v1/latest", {}, 1000).status, 0);

    // On again while something else holds the port: said once, over two polls, and each page recorded.
    QTcpServer holder;
    // Can only succeed because the recorder has let the port go, which confirms that it stopped.
    // The port then stays taken until the end of the test.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, port)) << holder.errorString().toStdString();
    writeSettings(true);
    for (int stations : { 6, 7 }) {
        SCOPED_TRACE(stations);
        // The stamps become 16:00 and 17:00, both newer than the 15:30 page recorded last.
        m_server.SetPage(
            QStringLiteral("%1:00:00 local time, Tuesday 22 December 2026").arg(10 + stations), stations);
        ASSERT_EQ(PollNow().type(), QDBusMessage::ReplyMessage);
        ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Recorded %1 observations").arg(stations)))
            << recorder.ErrSoFar().toStdString();
    }
    EXPECT_EQ(recorder.ErrSoFar().count(QStringLiteral("Cannot serve the web view: ")), 1)
        << recorder.ErrSoFar().toStdString();
    // Still the one message from the first time: the second turning on never got as far as
    // serving.
    EXPECT_EQ(recorder.ErrSoFar().count(serving), 1) << recorder.ErrSoFar().toStdString();
    recorder.Signal(SIGTERM);
    EXPECT_EQ(recorder.Finish(), 0);
}

#include "RecorderTest.moc"

TEST_F(BackgroundRecorder, databaseNamedAnewInTheSettings_isMadeAndTakesThePage_orIsSaidWhenItCannotBe)
{
    Program recorder(kZephyrix, false);
    ASSERT_TRUE(recorder.Start({ QStringLiteral("--record") }));
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Recorded 1 observation")))
        << recorder.ErrSoFar().toStdString();
    ASSERT_TRUE(WaitForTheRecorderOnTheBus(recorder));

    // The same page again: the new file has not taken it yet.
    const QString other = m_database.DataPath(QStringLiteral("Other.db"));
    WriteSettings(m_server.Url(), other);
    ASSERT_EQ(PollNow().type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Created the database %1\n").arg(other)))
        << recorder.ErrSoFar().toStdString();
    // The text was already there once from the first database, so the second occurrence has to be
    // counted. WaitForErr serves here only to let output arrive for up to 50 ms at a time, and its
    // result is not used.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            recorder.WaitForErr(QStringLiteral("\n\n"), 50);
            return recorder.ErrSoFar().count(QStringLiteral("Recorded 1 observation")) == 2;
        },
        10000))
        << recorder.ErrSoFar().toStdString();
    CDaoDatabase db;
    db.Open(other);
    // "Not newer" is judged against the database being recorded into, so the page that the first
    // file already holds is new to this one.
    EXPECT_EQ(Rows(db, QStringLiteral("SELECT count(*) FROM Observations")), QStringList({ "1" }));

    const QString blocker = m_database.FilePath(QStringLiteral("blocker"));
    WriteFileBytes(blocker, "not a folder");
    const QString blocked = blocker + QStringLiteral("/Data.db");
    WriteSettings(m_server.Url(), blocked);
    ASSERT_EQ(PollNow().type(), QDBusMessage::ReplyMessage);
    // Two lines are expected from one poll: why the file could not be made, then that the page was
    // therefore not recorded.
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Cannot create the database %1: ").arg(blocked)))
        << recorder.ErrSoFar().toStdString();
    ASSERT_TRUE(recorder.WaitForErr(
        QStringLiteral("Nothing recorded: the database %1 does not exist\n").arg(blocked)))
        << recorder.ErrSoFar().toStdString();
}

TEST_F(BackgroundRecorder, fileSizeLimit_givesThePageUpAsAFullDiskDoes_andTheRecorderGoesOn)
{
    // Made before the recorder starts, so that the limit bears on the writing of the page and not
    // on the creation of the file.
    m_database.Create();
    m_server.SetPage(QStringLiteral("14:30:00 local time, Tuesday 22 December 2026"), 5000);
    Program recorder(kZephyrix, false);
    // Room for the file as it is and the log's first pages, not for the page's rows.
    recorder.SetChildSetup([] {
        // The limit is set in the recorder's process alone and holds for each file it writes,
        // leaving the test's own writes free. Going over it also raises SIGXFSZ, which ends a
        // process by default, so the clean exit checked below shows that the recorder outlives
        // that signal too.
        const rlimit limit { 64 * 1024, 64 * 1024 };
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    ASSERT_TRUE(recorder.Start({ QStringLiteral("--record") }));
    ASSERT_TRUE(recorder.WaitForErr(
        QStringLiteral(" Nothing recorded: the page of 14:30 22 December 2026 could not be written (disk I/O "
                       "error) and is given up\n"),
        10000))
        << recorder.ErrSoFar().toStdString();
    recorder.Signal(SIGTERM);
    EXPECT_EQ(recorder.Finish(2000), 0);
    CDaoDatabase db;
    db.Open(m_database.DataPath());
    // A page is stored as a whole or not at all: none of the rows written before the limit was
    // reached may remain.
    EXPECT_EQ(Rows(db, QStringLiteral("SELECT count(*) FROM Observations")), QStringList({ "0" }));
}

// A file of earlier versions is upgraded while pages go on being recorded into it: with room it ends
// clustered, else in place, which is said once; every row, old and new, is there at its instant.
TEST_F(BackgroundRecorder, fileOfEarlierVersions_isUpgradedBetweenThePages_andWithoutRoomSaysSoOnce)
{
    struct Case {
        const char* freeBytes; // none: the filesystem's own
        ObservationLayout layout;
    };
    for (const Case c :
        { Case { nullptr, ObservationLayout::Clustered }, Case { "0", ObservationLayout::Indexed } }) {
        SCOPED_TRACE(c.freeBytes ? "without room" : "with room");
        // Each case has a file of its own, Old2.db with room and Old1.db without, so the second
        // does not start from an upgraded file.
        const QString path = m_database.FilePath(QStringLiteral("Old%1.db").arg(c.freeBytes ? 1 : 2));
        ASSERT_TRUE(CreateTextLayoutDatabase(path));
        {
            CDaoDatabase db;
            db.Open(path);
            db.Execute(QStringLiteral(
                "INSERT INTO Station (StationID, Station) VALUES (1, 'Station 1'), (2, 'Station 2')"));
            // Ten minutes apart from 1 December.
            db.Execute(QStringLiteral(
                "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 5999) "
                "INSERT INTO Observations SELECT x % 2 + 1, datetime('2026-12-01', '+' || (x / 2 "
                "* 600) || ' seconds'), 14, 2, 12 FROM n"));
        }
        WriteSettings(m_server.Url(), path);
        // Must be later than every old row. The 6000 rows give two stations 3000 times each, the
        // last 2999 * 600 = 1799400 seconds after 1 December, which is 21 December 19:50.
        m_server.SetPage(QStringLiteral("00:00:00 local time, Tuesday 22 December 2026"), 2);
        Program recorder(kZephyrix, false);
        // With only two rows in a batch the upgrade of 6000 rows lasts over many polls, so that
        // pages really are recorded in the middle of it.
        recorder.Set(QStringLiteral("ZEPHYRIX_UPGRADE_BATCH_ROWS"), QStringLiteral("2"));
        if (c.freeBytes)
            recorder.Set(QStringLiteral("ZEPHYRIX_UPGRADE_FREE_BYTES"), QString::fromLatin1(c.freeBytes));
        ASSERT_TRUE(recorder.Start({ QStringLiteral("--record") }));
        ASSERT_TRUE(
            recorder.WaitForErr(QStringLiteral(" Recorded 2 observations of 00:00 22 December 2026\n")))
            << recorder.ErrSoFar().toStdString();
        ASSERT_TRUE(WaitForTheRecorderOnTheBus(recorder));
        CDaoDatabase watch;
        // A second, read-only connection follows the upgrade from outside while the recorder
        // writes to the same file.
        watch.OpenReadOnly(path);
        // Starts at 1 for the page of 00:00 already recorded and goes up once after each page, so
        // after the loop it is the number of pages recorded. Three turns of the loop leave 4,
        // which makes 6000 + 2 * 4 = 6008 rows.
        int pages = 1;
        int duringTheUpgrade = 0;
        // The bound of 300 keeps an upgrade that never ends from holding the test forever. The
        // stamps go up by a minute, 00:01 for the first turn, so each page is newer than the one
        // before.
        for (bool underWay = true; underWay && pages < 300; ++pages) {
            const QTime at = QTime(0, 0).addSecs(pages * 60);
            m_server.SetPage(
                QStringLiteral("%1:00 local time, Tuesday 22 December 2026").arg(at.toString(u"HH:mm")), 2);
            ASSERT_EQ(PollNow().type(), QDBusMessage::ReplyMessage);
            ASSERT_TRUE(
                recorder.WaitForErr(QStringLiteral(" Recorded 2 observations of %1 22 December 2026\n")
                                        .arg(at.toString(u"HH:mm"))))
                << recorder.ErrSoFar().toStdString();
            // Both conditions are needed: the file must have the expected layout and the upgrade
            // must no longer call itself under way.
            underWay = ReadObservationLayout(watch) != c.layout || CObservationsUpgrade::UnderWay(watch);
            duringTheUpgrade += underWay ? 1 : 0;
        }
        // Without this the test could pass with an upgrade that was over before the first page
        // came, and would prove nothing about the two running side by side.
        EXPECT_GE(duringTheUpgrade, 2);
        const QString notice
            = QStringLiteral(" Not enough free space to rebuild %1 by instant (0 MiB free, 64 MiB "
                             "needed); upgraded in place\n")
                  .arg(path);
        EXPECT_EQ(recorder.ErrSoFar().count(notice), c.freeBytes ? 1 : 0)
            << recorder.ErrSoFar().toStdString();
        recorder.Signal(SIGTERM);
        EXPECT_EQ(recorder.Finish(5000), 0);
        watch.Close();
        CDaoDatabase db;
        db.Open(path);
        EXPECT_EQ(ReadObservationLayout(db), c.layout);
        EXPECT_EQ(Scalar(db, QStringLiteral("SELECT count(*) FROM Observations")),
            QString::number(6000 + 2 * pages));
        // SQLite's 'utc' modifier takes ObsTime as local time and turns it into UTC, so each row's
        // stored instant is checked against its own local text. The count has to equal the total
        // above, which covers the converted rows and the new ones alike.
        EXPECT_EQ(Scalar(db,
                      QStringLiteral(
                          "SELECT count(*) FROM Observations WHERE ObsTimeUtc = unixepoch(ObsTime, 'utc')")),
            QString::number(6000 + 2 * pages));
        // No row may have been put aside instead of converted.
        EXPECT_EQ(Scalar(db, QStringLiteral("SELECT count(*) FROM ObservationsSetAside")), u"0");
        EXPECT_EQ(Scalar(db, QStringLiteral("PRAGMA integrity_check")), u"ok");
    }
}
