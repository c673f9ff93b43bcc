/*
 * Runs a window in the test process beside other holders of the same database, which are either
 * real child processes of the program or a claim taken by the test itself. The tests check who
 * polls, what the message pane says and which rows the list shows. Settings lead the window to a
 * local page server. Polls end asynchronously, so a test sets the next page first, starts a poll,
 * and then waits with the event loop running for a row count, a pane text or the pollEnded signal.
 * The order matters: a page set late could miss the poll it was meant for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <QDialog>
#include <mutex>

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "Args.h"
#include "LocalHttpServer.h"
#include "PageServer.h"
#include "PrivateBus.h"
#include "Program.h"
#include "SavedEnvironment.h"
#include "TempDatabase.h"
#include "TempSettings.h"
#include "TestPrompt.h"
#include "TextLayoutDatabase.h"
#include "DbRows.h"
#include "HttpGet.h"
#include "HintLog.h"
#include "app/WindApp.h"
#include "core/FrameWnd.h"
#include "core/Hints.h"
#include "core/SingleDocTemplate.h"
#include "mainframe/MainFrame.h"
#include "res/Resource.h"
#include "db/RecordingClaim.h"
#include "db/Schema.h"
#include "widgets/ListCtrlEx.h"
#include "poll/RecorderInterface.h"
#include "poll/WindDoc.h"

namespace {
// The program built beside the tests; the macro comes from the build. Tests start it as a separate
// process.
const QString kZephyrix = QStringLiteral(ZEPHYRIX_EXECUTABLE);

} // namespace

// A window and the other programs that may record into its database.
class WindowRecording : public testing::Test {
protected:
    // The members, m_server among them, are built before this runs, so the server's address is
    // known when the settings are written. A test that needs other settings writes the file again
    // before it builds its CWindApp.
    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        m_path = m_database.Create();
        m_settings.WriteFile("[Options]\nLeft=0\nTop=0\nRight=640\nBottom=480\nSplit=200\nObservationsURL="
            + m_server.Url().toUtf8() + "\n");
    }

    // Finds the label by its object name, so it needs a frame made by InitInstance, and a label
    // still called messagePane.
    static QString MessagePane(const CWindApp& app)
    {
        return app.DocTemplate()->Frame()->findChild<QLabel*>(QStringLiteral("messagePane"))->text();
    }

    // The options sheet run from the window's menu, its field set to text and confirmed with OK.
    static void ConfirmOption(CWindApp& app, const char* field, const QString& text)
    {
        auto& frame = static_cast<CMainFrame&>(*app.DocTemplate()->Frame());
        // Takes the place of the sheet's modal loop: the field is filled and OK clicked at once,
        // and the sheet's result handed back, so OnSysCommand returns without waiting for a
        // person.
        frame.SetModalRunner([&](QDialog& sheet) {
            sheet.show();
            sheet.findChild<QLineEdit*>(QString::fromLatin1(field))->setText(text);
            sheet.findChild<QPushButton*>(QStringLiteral("ok"))->click();
            return sheet.result();
        });
        frame.OnSysCommand(IDM_OPTIONS);
    }

    // Tests give successive pages different numbers of stations, so this count tells which page
    // has reached the list.
    static int ListRows(const CWindApp& app)
    {
        return app.DocTemplate()
            ->Frame()
            ->findChild<CListCtrlEx*>(QStringLiteral("readings"))
            ->GetItemCount();
    }

    // A bus of the test's own: the program's names are not shared with tests that run beside it.
    SavedEnvironment m_environment;
    PrivateBus m_bus;
    TempSettings m_settings;
    TempDatabase m_database;
    TestPrompt m_prompt;
    // The file the window records into. Claims and a recorder's bus name are looked up by this
    // path as well.
    QString m_path;
    PageServer m_server;
};

TEST_F(WindowRecording, windowStartedWhileARecorderRecords_leavesThePollsToItAndShowsItsPages)
{
    ASSERT_FALSE(m_bus.Address().isEmpty()) << "dbus-daemon did not start";
    Program recorder(kZephyrix, false);
    ASSERT_TRUE(recorder.Start({ QStringLiteral("--record") }));
    // Waiting for the recorder's first line makes sure that it records before the window starts;
    // otherwise the window might take the recording itself.
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Recorded 1 observation")))
        << recorder.ErrSoFar().toStdString();

    Args args({});
    CWindApp app(args.argc(), args.argv());
    ASSERT_TRUE(app.InitInstance());
    auto& doc = static_cast<CWindDoc&>(*app.DocTemplate()->Document());
    // The window learns who records after its start, not during InitInstance, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc.RecordingElsewhere() == ClaimHolder::Recorder; }, 3000));
    EXPECT_EQ(MessagePane(app), u"Recording in the background");
    EXPECT_EQ(ListRows(app), 1);

    // Poll asks the recorder, whose page reaches the list within a second of its line.
    m_server.SetPage(QStringLiteral("15:00:00 local time, Tuesday 22 December 2026"), 3);
    QTest::mouseClick(
        app.DocTemplate()->Frame()->findChild<QPushButton*>(QStringLiteral("poll")), Qt::LeftButton);
    // One request came from the recorder's own first poll, the second from this click. Had the
    // window fetched the page too, there would be a third, which the check after the list has
    // filled would find.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.Requests().size() == 2; }, 10000));
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Recorded 3 observations")))
        << recorder.ErrSoFar().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ListRows(app) == 3; }, 1000));
    EXPECT_EQ(m_server.Requests().size(), 2u);
    // For a person to look at; nothing compares it.
    const QString picture
        = QDir::current().filePath(QStringLiteral("window-recording-in-the-background.png"));
    EXPECT_TRUE(app.DocTemplate()->Frame()->grab().save(picture)) << picture.toStdString();

    // Once the recorder has gone, the window's next poll is its own.
    recorder.Signal(SIGTERM);
    // The recorder must be gone before the window polls; while it still ran, the poll would be
    // passed on to it.
    ASSERT_EQ(recorder.Finish(2000), 0);
    m_server.SetPage(QStringLiteral("15:30:00 local time, Tuesday 22 December 2026"), 4);
    doc.StartPoll();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ListRows(app) == 4; }, 5000));
    // The window takes over with its own poll, so this is looked at after the new rows have
    // arrived.
    EXPECT_EQ(doc.RecordingElsewhere(), ClaimHolder::None);
    EXPECT_EQ(MessagePane(app), u"Ready");
    app.DocTemplate()->CloseAllDocuments();
}

TEST_F(WindowRecording, secondWindowOnTheSameDatabase_bringsTheFirstForwardAndExitsWithZero)
{
    ASSERT_FALSE(m_bus.Address().isEmpty()) << "dbus-daemon did not start";
    Program first(kZephyrix, true);
    ASSERT_TRUE(first.Start({}));
    // The claim is read from this process to learn that the first window is up. Starting the
    // second earlier would leave it open which of them comes first.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return CRecordingClaim::HolderOf(m_path) == ClaimHolder::Window; }, 10000))
        << first.Err().toStdString();
    // Taken while the first window runs, to show below that the second did not touch the file.
    const QByteArray settings = ReadFileBytes(m_settings.FilePath());

    Program second(kZephyrix, true);
    ASSERT_TRUE(second.Start({}));
    // Handing over to the window already open counts as success, so the exit code is 0 and no line
    // of the program's own appears on standard error.
    EXPECT_EQ(second.Finish(), 0) << second.Err().toStdString();
    const QString err = second.Err();
    EXPECT_FALSE(err.contains(u"zephyrix: ")) << err.toStdString();
    // The second leaves the settings to the first, which writes them when it closes.
    EXPECT_EQ(ReadFileBytes(m_settings.FilePath()), settings);
    EXPECT_TRUE(first.Running());
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Finish(), 0);
}

TEST_F(WindowRecording, secondWindowWithoutABus_opensWithoutPollingAndSaysWhy)
{
    // Without a bus the second window has no way to call the first one forward, so it opens and
    // has to explain why it does not poll.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zephyrix-bus");
    // The test itself holds the claim in the place of another window; it lives to the end of the
    // test, longer than the application declared after it.
    CRecordingClaim otherWindow(CRecordingClaim::Kind::Window);
    ASSERT_TRUE(otherWindow.Take(m_path));
    Args args({});
    CWindApp app(args.argc(), args.argv());
    ASSERT_TRUE(app.InitInstance());
    auto& doc = static_cast<CWindDoc&>(*app.DocTemplate()->Document());
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc.RecordingElsewhere() == ClaimHolder::Window; }, 3000));
    EXPECT_EQ(MessagePane(app), u"Recording in another Zephyrix window");
    // That no poll comes can be shown only by giving it time to come. The server must have had no
    // request at all, not even the one a window makes at its start.
    QTest::qWait(300);
    EXPECT_TRUE(m_server.Requests().empty());
    app.DocTemplate()->CloseAllDocuments();
}

TEST_F(WindowRecording, databaseFileThatGoes_isSaidInTheMessagePaneUntilAPageIsRecordedAgain)
{
    Args args({});
    CWindApp app(args.argc(), args.argv());
    ASSERT_TRUE(app.InitInstance());
    auto& doc = static_cast<CWindDoc&>(*app.DocTemplate()->Document());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ListRows(app) == 1; }, 5000));
    // Removed after the first page is in the list, so the loss meets a window that is already
    // recording.
    ASSERT_TRUE(QFile::remove(m_path));

    m_server.SetPage(QStringLiteral("15:00:00 local time, Tuesday 22 December 2026"), 2);
    doc.StartPoll();
    const QString gone
        = QStringLiteral("The database file '%1' is gone; nothing is recorded until it is back").arg(m_path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return MessagePane(app) == gone; }, 5000))
        << MessagePane(app).toStdString();
    // Still there while the file is away, and no question about making a new one.
    int ended = 0;
    // The second failed poll leaves the same text in the pane, so the text cannot tell when it is
    // over; the signal can.
    QObject::connect(&doc, &CWindDoc::pollEnded, [&] { ++ended; });
    doc.StartPoll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 1; }, 5000));
    EXPECT_EQ(MessagePane(app), gone);
    EXPECT_TRUE(m_prompt.Messages().empty());

    // The server still offers the page with two stations that could not be recorded. Once a
    // database is back at the path, the next poll records it and clears the message.
    ASSERT_TRUE(CreateDatabase(m_path));
    doc.StartPoll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ListRows(app) == 2; }, 5000));
    EXPECT_EQ(MessagePane(app), u"Ready");
    app.DocTemplate()->CloseAllDocuments();
}

TEST_F(WindowRecording, pollPressedSoonAfterAPoll_saysWhenItComesUntilItHasCome)
{
    // Room enough for the first poll to end before the press, however busy the machine.
    qputenv("ZEPHYRIX_ASKED_POLL_GAP_MS", "3000");
    Args args({});
    CWindApp app(args.argc(), args.argv());
    ASSERT_TRUE(app.InitInstance());
    auto& doc = static_cast<CWindDoc&>(*app.DocTemplate()->Document());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ListRows(app) == 1; }, 5000));
    EXPECT_EQ(MessagePane(app), u"Ready");

    doc.StartPoll();
    // The first poll has left Ready in the pane, so any other text shows that the press was
    // noticed but the poll put off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return MessagePane(app) != u"Ready"; }, 2000));
    EXPECT_TRUE(MessagePane(app).startsWith(u"Poll at "));
    // The text speaks of 30 s although the variable above has shortened the gap to 3000 ms; the
    // wait follows the variable, the wording does not.
    EXPECT_TRUE(MessagePane(app).endsWith(u": a poll asked for comes at most every 30 s"))
        << MessagePane(app).toStdString();
    // Changed while the poll is still waiting. The two rows then show that the poll put off really
    // came, without a second press.
    m_server.SetPage(QStringLiteral("15:00:00 local time, Tuesday 22 December 2026"), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ListRows(app) == 2; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return MessagePane(app) == u"Ready"; }, 2000));
    app.DocTemplate()->CloseAllDocuments();
}

TEST_F(WindowRecording, failedFetch_isSaidInTheMessagePaneUntilAPollGetsAPage)
{
    Args args({});
    CWindApp app(args.argc(), args.argv());
    ASSERT_TRUE(app.InitInstance());
    auto& doc = static_cast<CWindDoc&>(*app.DocTemplate()->Document());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ListRows(app) == 1; }, 5000));
    EXPECT_EQ(MessagePane(app), u"Ready");

    // A port that was free a moment ago: nothing answers there.
    quint16 closedPort = 0;
    {
        // The server takes a port and gives it up at the end of the block, so a connection to it
        // is refused at once and no long timeout is needed.
        const LocalHttpServer gone([](const HttpRequest&) { return HttpResponse {}; });
        closedPort = gone.Port();
    }
    const QString closed = QStringLiteral("http://127.0.0.1:%1/observations.html").arg(closedPort);
    struct Case {
        const char* address;
        QString url;
        // The whole text of the pane or its beginning, depending on the next field.
        QString said;
        // Otherwise libcurl's words follow what is said.
        bool whole;
    };
    const Case cases[] = {
        { "nothing listens", closed, QStringLiteral("Could not fetch %1: ").arg(closed), false },
        { "not an address", QStringLiteral("observations.html"),
            QStringLiteral("Could not fetch observations.html: can only use URLs beginning with http:// or "
                           "https://"),
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Set in the running application's settings, past the options sheet and the file; the next
        // poll uses it.
        app.m_settings.ObservationsURL = c.url;
        doc.StartPoll();
        ASSERT_TRUE(QTest::qWaitFor([&] { return MessagePane(app).startsWith(c.said); }, 5000))
            << MessagePane(app).toStdString();
        // A fixed text is compared in full. For libcurl's own wording it is enough that something
        // follows the colon.
        if (c.whole)
            EXPECT_EQ(MessagePane(app), c.said);
        else
            EXPECT_GT(MessagePane(app).size(), c.said.size()) << MessagePane(app).toStdString();
        // For a person to look at; nothing compares it.
        const QString picture
            = QDir::current().filePath(QStringLiteral("window-fetch-failed-%1.png")
                                           .arg(QString::fromLatin1(c.address).replace(u' ', u'-')));
        EXPECT_TRUE(app.DocTemplate()->Frame()->grab().save(picture)) << picture.toStdString();

        // The next page takes its place, though it records nothing: it is the one already recorded.
        app.m_settings.ObservationsURL = m_server.Url();
        doc.StartPoll();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return MessagePane(app) == u"No new page since 14:30 22 December 2026"; }, 5000))
            << MessagePane(app).toStdString();
        EXPECT_EQ(ListRows(app), 1);
    }
    app.DocTemplate()->CloseAllDocuments();
}
TEST_F(WindowRecording, pollThatRecordsNothing_saysWhyInTheMessagePaneUntilAPageIsRecorded)
{
    // Guards the answer, which the server's handler reads while the test changes it. Both are
    // declared before the server and so outlive it.
    std::mutex mutex;
    HttpResponse answer;
    LocalHttpServer site([&](const HttpRequest&) {
        std::lock_guard lock(mutex);
        return answer;
    });
    const QString url = site.Url(QStringLiteral("/observations.html"));
    // Status and body change under one lock, so no request gets the status of one case with the
    // body of another.
    const auto answerWith = [&](int status, const QByteArray& body) {
        std::lock_guard lock(mutex);
        answer.status = status;
        answer.body = body;
    };
    // Set before the application is built, because the window polls as soon as it has started.
    answerWith(200, ObservationsPage(QStringLiteral("14:30:00 local time, Tuesday 22 December 2026"), 1));
    // Replaces the file from SetUp, which leads to m_server, whose status code the test could not
    // choose.
    m_settings.WriteFile(
        "[Options]\nLeft=0\nTop=0\nRight=640\nBottom=480\nSplit=200\nObservationsURL=" + url.toUtf8() + "\n");
    Args args({});
    CWindApp app(args.argc(), args.argv());
    ASSERT_TRUE(app.InitInstance());
    auto& doc = static_cast<CWindDoc&>(*app.DocTemplate()->Document());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ListRows(app) == 1; }, 5000));
    EXPECT_EQ(MessagePane(app), u"Ready");

    const QByteArray noStamp = "<html><h1>No such page</h1></html>";
    struct Case {
        const char* what;
        int status;
        QByteArray body;
        QString said;
        // The rows in the list after the poll: still 1 where nothing is recorded, 2 once the new
        // page is.
        int rows;
    };
    // The order matters. The first four cases rely on 14:30 being the last page recorded; the last
    // one records 15:00 and would change what "the same page" means. The third shows that an error
    // status is named in preference to "No new page".
    const Case cases[] = {
        { "the same page", 200,
            ObservationsPage(QStringLiteral("14:30:00 local time, Tuesday 22 December 2026"), 1),
            QStringLiteral("No new page since 14:30 22 December 2026"), 1 },
        { "a 404 without a stamp", 404, noStamp,
            QStringLiteral("The server answered 404 Not Found for %1").arg(url), 1 },
        { "a 404 of the same page", 404,
            ObservationsPage(QStringLiteral("14:30:00 local time, Tuesday 22 December 2026"), 1),
            QStringLiteral("The server answered 404 Not Found for %1").arg(url), 1 },
        { "a page without a stamp", 200, noStamp,
            QStringLiteral("The page at %1 has no 'Last updated:' time that can be read").arg(url), 1 },
        // An error answer's body is the page all the same.
        { "a 404 of a new page", 404,
            ObservationsPage(QStringLiteral("15:00:00 local time, Tuesday 22 December 2026"), 2),
            QStringLiteral("Ready"), 2 },
    };
    int ended = 0;
    QObject::connect(&doc, &CWindDoc::pollEnded, [&] { ++ended; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answerWith(c.status, c.body);
        const int before = ended;
        doc.StartPoll();
        // Waits for the signal and not for the text: the two 404 cases in the middle expect the
        // same words, so the second would pass before its poll was over.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended > before; }, 5000));
        EXPECT_EQ(MessagePane(app), c.said);
        EXPECT_EQ(ListRows(app), c.rows);
        EXPECT_FALSE(doc.IsPolling());
    }
    app.DocTemplate()->CloseAllDocuments();
}

TEST_F(WindowRecording, stationNameTooLongToRecord_isSaidInTheMessagePaneOnce_andTheRestIsShown)
{
    // One character more than the 50 that are recorded.
    const QByteArray tooLong(51, 'x');
    // The handler reads the stamp while the test changes it, so both sides take the lock.
    std::mutex mutex;
    QString stamp = QStringLiteral("14:30:00 local time, Tuesday 22 December 2026");
    LocalHttpServer site([&](const HttpRequest&) {
        std::lock_guard lock(mutex);
        HttpResponse answer;
        // Makes a page of two stations and gives the first the long name. The "<" ties the match
        // to the end of the name, so a name such as "Station 10" would be left alone. One station
        // remains that can be recorded.
        answer.body = ObservationsPage(stamp, 2).replace("Station 1<", tooLong + "<");
        return answer;
    });
    m_settings.WriteFile("[Options]\nLeft=0\nTop=0\nRight=640\nBottom=480\nSplit=200\nObservationsURL="
        + site.Url(QStringLiteral("/observations.html")).toUtf8() + "\n");
    Args args({});
    CWindApp app(args.argc(), args.argv());
    ASSERT_TRUE(app.InitInstance());
    auto& doc = static_cast<CWindDoc&>(*app.DocTemplate()->Document());
    const QString said
        = QStringLiteral("The station name '%1' is longer than 50 characters, so its rows are not recorded")
              .arg(QString::fromLatin1(tooLong));
    ASSERT_TRUE(QTest::qWaitFor([&] { return MessagePane(app) == said; }, 5000))
        << MessagePane(app).toStdString();
    EXPECT_EQ(ListRows(app), 1);

    {
        std::lock_guard lock(mutex);
        // A later stamp makes the page a new one; with the old stamp the pane would report that
        // there is no new page.
        stamp = QStringLiteral("15:00:00 local time, Tuesday 22 December 2026");
    }
    int ended = 0;
    QObject::connect(&doc, &CWindDoc::pollEnded, [&] { ++ended; });
    doc.StartPoll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended > 0; }, 5000));
    // The page still carries the long name, so Ready shows that the message is given once and not
    // with each page.
    EXPECT_EQ(MessagePane(app), u"Ready");
    EXPECT_EQ(ListRows(app), 1);
    app.DocTemplate()->CloseAllDocuments();
}

TEST_F(WindowRecording, fileUpgradedInPlaceForWantOfRoom_isSaidInTheMessagePaneOnce)
{
    const QString path = m_database.FilePath(QStringLiteral("Old.db"));
    // A database in an older layout, which the program upgrades when it opens the file.
    ASSERT_TRUE(CreateTextLayoutDatabase(path));
    m_settings.WriteFile("[Options]\nLeft=0\nTop=0\nRight=640\nBottom=480\nSplit=200\nObservationsURL="
        + m_server.Url().toUtf8() + "\nDatabase=" + path.toUtf8() + "\n");
    // Makes the upgrade see no free space, whatever the disk really has, so it takes the way that
    // needs no room for a rebuilt copy.
    qputenv("ZEPHYRIX_UPGRADE_FREE_BYTES", "0");
    Args args({});
    CWindApp app(args.argc(), args.argv());
    ASSERT_TRUE(app.InitInstance());
    auto& doc = static_cast<CWindDoc&>(*app.DocTemplate()->Document());
    int ended = 0;
    QObject::connect(&doc, &CWindDoc::pollEnded, [&] { ++ended; });
    // The first poll must be over, so that its end is not counted as the end of one started in the
    // loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 1; }, 5000));
    // Told with the poll after the upgrade found too little room.
    const QString said
        = QStringLiteral("Not enough free space to rebuild %1 by instant (0 MiB free, 64 MiB needed); "
                         "upgraded in place")
              .arg(path);
    // The upgrade may find the lack of room during either poll, so up to two are made. Each has a
    // stamp of its own; a repeated page would put "No new page" in the pane.
    for (const char* stamp : { "15:00:00 local time, Tuesday 22 December 2026",
             "15:10:00 local time, Tuesday 22 December 2026" }) {
        m_server.SetPage(QString::fromLatin1(stamp), 1);
        const int before = ended;
        doc.StartPoll();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended > before; }, 5000));
        // Stops as soon as the message is there, because the next poll would replace it.
        if (MessagePane(app) == said)
            break;
    }
    EXPECT_EQ(MessagePane(app), said);
    // One page more shows that the message does not come back: the pane returns to Ready.
    m_server.SetPage(QStringLiteral("15:20:00 local time, Tuesday 22 December 2026"), 1);
    const int before = ended;
    doc.StartPoll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended > before; }, 5000));
    EXPECT_EQ(MessagePane(app), u"Ready");
    app.DocTemplate()->CloseAllDocuments();
}

TEST_F(WindowRecording, optionsConfirmedInTheWindow_reachARunningRecorderAtItsNextPoll)
{
    ASSERT_FALSE(m_bus.Address().isEmpty()) << "dbus-daemon did not start";
    Program recorder(kZephyrix, false);
    ASSERT_TRUE(recorder.Start({ QStringLiteral("--record") }));
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Recorded 1 observation")))
        << recorder.ErrSoFar().toStdString();
    Args args({});
    CWindApp app(args.argc(), args.argv());
    ASSERT_TRUE(app.InitInstance());
    auto& doc = static_cast<CWindDoc&>(*app.DocTemplate()->Document());
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc.RecordingElsewhere() == ClaimHolder::Recorder; }, 3000));

    // A path that the recorder was not started with, so the target of its next request shows
    // whether it has read the changed settings.
    ConfirmOption(app, "url", m_server.Url(QStringLiteral("/elsewhere.html")));
    ASSERT_TRUE(app.DocTemplate()->Frame()->isVisible());
    // The file is whole at every moment: never a half-written one beside it.
    EXPECT_EQ(QDir(QFileInfo(m_settings.FilePath()).absolutePath()).entryList(QDir::Files),
        QStringList({ QStringLiteral("Zephyrix.conf") }));
    m_server.SetPage(QStringLiteral("15:00:00 local time, Tuesday 22 December 2026"), 2);
    // The window asks the recorder, which polls at the address the window stored.
    doc.StartPoll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.Requests().size() == 2; }, 10000));
    // The recorder fetched its first page before the change; the last request is the one the
    // window asked for.
    EXPECT_EQ(m_server.Requests().back().target, "/elsewhere.html");
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Recorded 2 observations")))
        << recorder.ErrSoFar().toStdString();
    app.DocTemplate()->CloseAllDocuments();
}

TEST_F(WindowRecording, databaseNamedInTheOptions_isOpenedOrOfferedAsAtStart_andWhatCannotBeHadIsSaid)
{
    const QString blocker = m_database.FilePath(QStringLiteral("blocker"));
    WriteFileBytes(blocker, "not a folder");
    struct Case {
        const char* rule;
        QString path;
        PromptAnswer answer;
        // What the message pane says at once and after the next poll; empty: the new file records.
        QString said;
    };
    const QString missing = m_database.DataPath(QStringLiteral("Missing.db"));
    // The path goes through a regular file as if it were a folder, so the database cannot be made
    // there even when the person agrees.
    const QString blocked = blocker + QStringLiteral("/Other.db");
    const Case cases[] = {
        { "made when the person agrees", m_database.DataPath(QStringLiteral("Other.db")), PromptAnswer::Ok,
            QString() },
        { "declined", missing, PromptAnswer::Cancel,
            QStringLiteral("The database %1 does not exist").arg(missing) },
        { "cannot be made", blocked, PromptAnswer::Ok,
            QStringLiteral("Cannot create the database %1: ").arg(blocked) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // SQLite keeps its log and shared memory beside the database. Left over from the pass
        // before, they would be taken as belonging to the new file made at the same path.
        for (const char* suffix : { "", "-wal", "-shm" })
            QFile::remove(m_path + QLatin1String(suffix));
        ASSERT_TRUE(CreateDatabase(m_path));
        // The pass before left the 15:00 page on the server and perhaps another database in the
        // settings, so both are put back.
        m_server.SetPage(QStringLiteral("14:30:00 local time, Tuesday 22 December 2026"), 1);
        m_settings.WriteFile("[Options]\nLeft=0\nTop=0\nRight=640\nBottom=480\nSplit=200\nObservationsURL="
            + m_server.Url().toUtf8() + "\n");
        TestPrompt prompt;
        Args args({});
        CWindApp app(args.argc(), args.argv());
        ASSERT_TRUE(app.InitInstance());
        auto& doc = static_cast<CWindDoc&>(*app.DocTemplate()->Document());
        // The first poll over, so that its end cannot be taken for the end of the poll below.
        int ended = 0;
        QObject::connect(&doc, &CWindDoc::pollEnded, [&] { ++ended; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ListRows(app) == 1 && ended == 1; }, 5000));

        // Set after the start, so the answer goes to the question that the options sheet brings
        // up.
        prompt.SetNextAnswer(c.answer);
        ConfirmOption(app, "database", c.path);
        ASSERT_FALSE(prompt.Messages().empty());
        EXPECT_EQ(prompt.Messages()[0].text,
            QStringLiteral("Unable to find observations database: '%1'\nCreate a new database?\n")
                .arg(c.path));
        // Taken once the sheet is closed. It may be more than one, since a database that cannot be
        // made can bring a further box after the question.
        const size_t asked = prompt.Messages().size();
        if (!c.said.isEmpty()) {
            EXPECT_TRUE(MessagePane(app).startsWith(c.said)) << MessagePane(app).toStdString();
        }

        m_server.SetPage(QStringLiteral("15:00:00 local time, Tuesday 22 December 2026"), 2);
        doc.StartPoll();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 2; }, 5000));
        // Asked once: the views' refills and the poll do not ask again.
        EXPECT_EQ(prompt.Messages().size(), asked);
        if (c.said.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return ListRows(app) == 2; }, 5000));
            EXPECT_EQ(MessagePane(app), u"Ready");
            CDaoDatabase db;
            db.Open(c.path);
            // Two, not three: the new file has the second page, while the single reading of the
            // first stayed in the old one.
            EXPECT_EQ(Rows(db, QStringLiteral("SELECT count(*) FROM Observations")), QStringList({ "2" }));
        } else {
            EXPECT_TRUE(MessagePane(app).startsWith(c.said)) << MessagePane(app).toStdString();
            EXPECT_FALSE(QFileInfo::exists(c.path));
        }
        CDaoDatabase old;
        old.Open(m_path);
        // In each of the three cases the old file keeps its one reading. After a refusal or a
        // failure the window does not fall back to recording there.
        EXPECT_EQ(Rows(old, QStringLiteral("SELECT count(*) FROM Observations")), QStringList({ "1" }));
        app.DocTemplate()->CloseAllDocuments();
    }
}

TEST_F(WindowRecording,
    twoRecordersOnTwoDatabases_theWindowAsksAndHearsOnlyTheOneOfItsFile_andTheSharedNameStays)
{
    ASSERT_FALSE(m_bus.Address().isEmpty()) << "dbus-daemon did not start";
    // The first recorder, on a file of its own, fed by a server of its own, takes the shared name.
    PageServer otherServer;
    const QString otherPath = m_database.Create(QStringLiteral("Other.db"));
    QTemporaryDir otherConfig;
    ASSERT_TRUE(QDir(otherConfig.path()).mkpath(QStringLiteral("Brackenfold")));
    // The name is relative, yet the recorder ends up with otherPath, as its Database property
    // shows below.
    WriteFileBytes(otherConfig.filePath(QStringLiteral("Brackenfold/Zephyrix.conf")),
        "[Options]\nDatabase=Other.db\nObservationsURL=" + otherServer.Url().toUtf8() + "\n");
    Program other(kZephyrix, false);
    // A settings folder of its own keeps this recorder apart from the window and the second
    // recorder, which share m_settings.
    other.Set(QStringLiteral("XDG_CONFIG_HOME"), otherConfig.path());
    ASSERT_TRUE(other.Start({ QStringLiteral("--record") }));
    ASSERT_TRUE(other.WaitForErr(QStringLiteral("Recorded 1 observation"))) << other.ErrSoFar().toStdString();
    QDBusConnection client = m_bus.Connect(QStringLiteral("client"));
    const QString shared = QString::fromLatin1(RecorderInterface::ServiceName);
    // The second recorder starts only after this, so it is certain which of the two holds the
    // shared name.
    ASSERT_TRUE(other.WaitForBusName(client, shared));

    // The second records into the window's file.
    Program recorder(kZephyrix, false);
    ASSERT_TRUE(recorder.Start({ QStringLiteral("--record") }));
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Recorded 1 observation")))
        << recorder.ErrSoFar().toStdString();
    // A recorder also has a name derived from its file, which is how a window can reach the right
    // one while the shared name belongs to another.
    ASSERT_TRUE(recorder.WaitForBusName(client, RecorderInterface::ServiceNameFor(m_path)));

    Args args({});
    CWindApp app(args.argc(), args.argv());
    ASSERT_TRUE(app.InitInstance());
    auto& doc = static_cast<CWindDoc&>(*app.DocTemplate()->Document());
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc.RecordingElsewhere() == ClaimHolder::Recorder; }, 3000));
    HintLog log;
    // The log is added as a view, so it receives the hints that the document sends its views.
    doc.AddView(&log);
    const auto remotePolls
        = [&] { return std::count(log.hints.begin(), log.hints.end(), HINT_POLL_STARTED); };

    // The window's Poll reaches its own file's recorder, whose page the window shows.
    m_server.SetPage(QStringLiteral("15:00:00 local time, Tuesday 22 December 2026"), 3);
    // Three stations here and five there: the number of rows tells whose page has arrived.
    otherServer.SetPage(QStringLiteral("15:00:00 local time, Tuesday 22 December 2026"), 5);
    QTest::mouseClick(
        app.DocTemplate()->Frame()->findChild<QPushButton*>(QStringLiteral("poll")), Qt::LeftButton);
    // Each server has had one request from its recorder's start, so a third in total means that
    // somebody was asked. The two checks that follow tell who it was.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return m_server.Requests().size() + otherServer.Requests().size() > 2; }, 10000));
    ASSERT_EQ(m_server.Requests().size(), 2u);
    EXPECT_EQ(otherServer.Requests().size(), 1u);
    ASSERT_TRUE(recorder.WaitForErr(QStringLiteral("Recorded 3 observations")))
        << recorder.ErrSoFar().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ListRows(app) == 3; }, 1000));
    EXPECT_EQ(remotePolls(), 1);

    // A poll of the other recorder is not this window's: the shared name reaches the first recorder, and
    // tells whose file it records into.
    const auto ask = [&](const QString& service, const QString& interface, const QString& method,
                         const QVariantList& arguments = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, QString::fromLatin1(RecorderInterface::ObjectPath), interface, method);
        call.setArguments(arguments);
        return client.call(call, QDBus::Block, 10000);
    };
    // The standard D-Bus interface for reading properties; Get takes the name of the interface and
    // of the property, and wraps the value in a variant, which is unpacked below.
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    const QVariantList database { QString::fromLatin1(RecorderInterface::InterfaceName),
        QStringLiteral("Database") };
    const QDBusMessage first = ask(shared, properties, QStringLiteral("Get"), database);
    ASSERT_EQ(first.type(), QDBusMessage::ReplyMessage) << first.errorMessage().toStdString();
    EXPECT_EQ(first.arguments().value(0).value<QDBusVariant>().variant().toString(), otherPath);
    ASSERT_EQ(
        ask(shared, QString::fromLatin1(RecorderInterface::InterfaceName), QStringLiteral("PollNow")).type(),
        QDBusMessage::ReplyMessage);
    ASSERT_TRUE(other.WaitForErr(QStringLiteral("Recorded 5 observations")))
        << other.ErrSoFar().toStdString();
    // Time for a wrongly delivered signal to arrive; without it the unchanged count would prove
    // nothing.
    QTest::qWait(300);
    EXPECT_EQ(remotePolls(), 1);
    EXPECT_EQ(ListRows(app), 3);

    // Once the first has gone, the shared name is the second's.
    other.Signal(SIGTERM);
    ASSERT_EQ(other.Finish(2000), 0);
    // Asked again until it fits: between the end of the first recorder and the takeover the call
    // may bring an error, which counts as not yet.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QDBusMessage reply = ask(shared, properties, QStringLiteral("Get"), database);
            return reply.type() == QDBusMessage::ReplyMessage
                && reply.arguments().value(0).value<QDBusVariant>().variant().toString() == m_path;
        },
        5000));
    EXPECT_TRUE(recorder.Running());
    // The log is declared after the application and destroyed before it, so the document must let
    // go of it while it still exists.
    doc.RemoveView(&log);
    app.DocTemplate()->CloseAllDocuments();
}

TEST_F(WindowRecording, webViewTurnedOn_isServedWhileTheWindowRecords_butNotWhileARecorderDoes)
{
    // Asked for once and used in the three cases, so a view that stayed open after one pass would
    // show in the next.
    const quint16 port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    struct Case {
        const char* what;
        bool enabled;
        bool recorderRecords;
        bool serves;
    };
    const Case cases[] = {
        { "turned on", true, false, true },
        { "turned on, a recorder records", true, true, false },
        { "turned off", false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew in each pass, as the Web settings must be in the file before the
        // application starts.
        m_settings.WriteFile("[Options]\nLeft=0\nTop=0\nRight=640\nBottom=480\nSplit=200\nObservationsURL="
            + m_server.Url().toUtf8() + "\n[Web]\nEnabled=" + (c.enabled ? "1" : "0")
            + "\nPort=" + QByteArray::number(port) + "\n");
        CRecordingClaim recorder(CRecordingClaim::Kind::Recorder);
        // Reads as "if the case wants a recorder, the claim must be taken"; Take is not called in
        // the other cases. The claim is declared before the application and so held as long as it
        // runs.
        ASSERT_TRUE(!c.recorderRecords || recorder.Take(m_path));
        Args args({});
        CWindApp app(args.argc(), args.argv());
        ASSERT_TRUE(app.InitInstance());
        auto& doc = static_cast<CWindDoc&>(*app.DocTemplate()->Document());
        // The window must have settled who records before the port is tried; asked too early, it
        // might give no answer merely because it is not ready. With the view turned off, the row
        // in the list shows that the window records and the silence comes from the setting.
        if (c.recorderRecords) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return doc.RecordingElsewhere() == ClaimHolder::Recorder; }, 3000));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return ListRows(app) == 1; }, 5000));
        }
        const HttpGot latest = HttpGet(port, "/api/v1/latest", {}, 2000);
        if (c.serves) {
            EXPECT_EQ(latest.status, 200) << latest.head.toStdString();
            // The station comes from the page the window has just recorded, so the answer carries
            // real data and not just a good status.
            EXPECT_TRUE(latest.body.contains("\"Station 1\"")) << latest.body.toStdString();
        } else {
            // Status 0 stands for no HTTP answer at all, unlike an error status from a server that
            // is running.
            EXPECT_EQ(latest.status, 0) << latest.head.toStdString();
        }
        app.DocTemplate()->CloseAllDocuments();
    }
}
