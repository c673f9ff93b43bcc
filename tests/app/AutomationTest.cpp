/*
 * Runs the application inside the test process on a private D-Bus and talks to it as other
 * programs would, either through a bus connection of its own or by starting the command-line
 * client. Each test builds the application, calls InitInstance or Run, and then makes its calls
 * while the event loop keeps turning, because the same thread has to answer them. The tests cover
 * the graph call, the activation file that lets the bus start the program, bringing the window to
 * the front, and what happens when the service name is already taken.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "Args.h"
#include "PrivateBus.h"
#include "SavedEnvironment.h"
#include "TempDatabase.h"
#include "TempSettings.h"
#include "TestPrompt.h"
#include "TraceCapture.h"
#include "app/Automation.h"
#include "core/FrameWnd.h"
#include "core/SingleDocTemplate.h"
#include "app/WindApp.h"

namespace {
// A client of its own on the private bus, as another program would be.
struct Client {
    // Qt keeps its bus connections by name, so clients open at the same time need different names.
    explicit Client(const PrivateBus& bus, const QString& name)
        : connection(QDBusConnection::connectToBus(bus.Address(), name))
    { }
    // Takes the name out of Qt's table, so that a later client can use it for a new connection.
    ~Client() { QDBusConnection::disconnectFromBus(connection.name()); }

    // Calls while the event loop runs, so that the program in this process can answer.
    QDBusMessage Call(const QString& method, const QString& interface, const QVariantList& args)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(CAutomation::ServiceName),
            QString::fromLatin1(CAutomation::ObjectPath), interface, method);
        call.setArguments(args);
        // The call gives up after 10 seconds and the wait only after 15, so a program that does
        // not answer yields an error reply here and not a call still pending.
        QDBusPendingCall pending = connection.asyncCall(call, 10000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 15000));
        return pending.reply();
    }
    QDBusMessage GetWindGraph(const QString& path, const QString& arg)
    {
        return Call(
            QStringLiteral("GetWindGraph"), QString::fromLatin1(CAutomation::InterfaceName), { path, arg });
    }

    QDBusConnection connection;
};

// Runs the command-line client in folder; its exit code. The event loop of a program in this process goes
// on meanwhile, so that it can answer.
int RunClient(const QString& file, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(ZEPHYRIX_EXECUTABLE), { QStringLiteral("--get-wind-graph"), file });
    EXPECT_TRUE(process.waitForStarted(5000));
    // Without an application object there is no event loop to turn, and no program in this process
    // to answer, so a plain blocking wait will do.
    if (QCoreApplication::instance())
        EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000));
    else
        EXPECT_TRUE(process.waitForFinished(30000));
    // A crash gives -1, which no test expects, so it cannot pass for one of the client's own exit
    // codes 0, 1 and 2.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
} // namespace

class Automation : public testing::Test {
protected:
    void SetUp() override
    {
        // Qt reads this when the application object is made, so it has to be set before a test
        // builds its CWindApp.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its bus.
        ASSERT_FALSE(m_bus.Address().isEmpty()) << "dbus-daemon did not start";
        m_database.Create();
    }

    // Members are destroyed in reverse order, so this one outlives the bus, the settings and the
    // database.
    SavedEnvironment m_environment;
    PrivateBus m_bus;
    TempSettings m_settings;
    TempDatabase m_database;
    TestPrompt m_prompt;
};

TEST_F(Automation, twoClients_reachTheOneDocumentAndGetItsGraph)
{
    Args args({});
    CWindApp app(args.argc(), args.argv());
    ASSERT_TRUE(app.InitInstance());
    ASSERT_TRUE(app.ServesAutomation());

    Client first(m_bus, QStringLiteral("first"));
    Client second(m_bus, QStringLiteral("second"));
    // The introspection text is what a foreign client sees of the object, so the interface and its
    // methods have to appear there under their exact names.
    const QString introspection
        = first.Call(QStringLiteral("Introspect"), QStringLiteral("org.freedesktop.DBus.Introspectable"), {})
              .arguments()
              .value(0)
              .toString();
    EXPECT_TRUE(introspection.contains(u"<interface name=\"Zephyrix.Zephyrix\">"))
        << introspection.toStdString();
    EXPECT_TRUE(introspection.contains(u"<method name=\"GetWindGraph\">"));
    EXPECT_TRUE(introspection.contains(u"<method name=\"Activate\">")) << introspection.toStdString();

    const QString one = m_database.FilePath(QStringLiteral("one.bmp"));
    const QString two = m_database.FilePath(QStringLiteral("two.bmp"));
    const QDBusMessage a = first.GetWindGraph(one, QStringLiteral("kept as it is"));
    const QDBusMessage b = second.GetWindGraph(two, QString());
    ASSERT_EQ(a.type(), QDBusMessage::ReplyMessage) << a.errorMessage().toStdString();
    // A boolean for success, then a string: the argument of the call, handed back unchanged.
    EXPECT_EQ(a.signature(), u"bs");
    EXPECT_EQ(a.arguments(), QVariantList({ true, QStringLiteral("kept as it is") }));
    EXPECT_EQ(b.arguments().value(0), true);
    EXPECT_EQ(ReadFileBytes(one).size(), 90118);
    // Two clients asking the same document get the same picture, byte for byte.
    EXPECT_EQ(ReadFileBytes(one), ReadFileBytes(two));

    const QString missing = m_database.FilePath(QStringLiteral("no/such/folder/graph.bmp"));
    // A file that cannot be written is reported as false in an ordinary reply, not as a D-Bus
    // error, and the argument still comes back.
    EXPECT_EQ(first.GetWindGraph(missing, QStringLiteral("x")).arguments(),
        QVariantList({ false, QStringLiteral("x") }));
    EXPECT_FALSE(QFileInfo::exists(missing));
    app.DocTemplate()->CloseAllDocuments();
}

TEST_F(Automation, normalStart_writesTheActivationFileNamingThisProgram)
{
    Args args({});
    CWindApp app(args.argc(), args.argv());
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(ActivationFilePath().startsWith(m_database.Dir() + QStringLiteral("/dbus-1/services/")));
    // The text is compared whole, so any change to the file's layout, its quotes or the
    // --automation option shows up here.
    EXPECT_EQ(QString::fromUtf8(ReadFileBytes(ActivationFilePath())),
        QStringLiteral("[D-BUS Service]\nName=Zephyrix.Zephyrix\nExec='%1' --automation\n")
            .arg(QCoreApplication::applicationFilePath()));
    app.DocTemplate()->CloseAllDocuments();
}

TEST_F(Automation, activationFileThatCannotBeWritten_tracesTheReason)
{
    struct Case {
        const char* name;
        const char* inTheWay; // made a file, or a folder when it ends in "/"
        QString reason;
    };
    // In the first case dbus-1 itself is a file, so the folders below it cannot be made. In the
    // second the folders are there, but the file's own name is taken by a folder.
    const Case cases[] = {
        { "a file where its folder goes", "dbus-1", QString::fromStdString(std::strerror(ENOTDIR)) },
        { "a folder where it goes", "dbus-1/services/Zephyrix.Zephyrix.service/",
            QStringLiteral("Filename refers to a directory") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString inTheWay = m_database.FilePath(QString::fromLatin1(c.inTheWay));
        if (inTheWay.endsWith(u'/'))
            ASSERT_TRUE(QDir().mkpath(inTheWay));
        else
            WriteFileBytes(inTheWay, "in the way");
        // Set up after the obstacle is in place, so that the trace holds the one line of the
        // failed write.
        TraceCapture trace;
        EXPECT_FALSE(WriteActivationFile(QStringLiteral(ZEPHYRIX_EXECUTABLE)));
        EXPECT_EQ(trace.All(),
            QStringLiteral("Cannot write the activation file '%1': %2\n")
                .arg(ActivationFilePath(), c.reason));
        // The second case leaves a folder tree and the first a plain file; each of these two calls
        // clears one of them, so that the next case finds the name free.
        QDir(m_database.FilePath(QStringLiteral("dbus-1"))).removeRecursively();
        QFile::remove(m_database.FilePath(QStringLiteral("dbus-1")));
    }
}

TEST_F(Automation, onlyAnExecutableOfTheBuildTree_countsAsRunFromIt)
{
    const QString tree = QFileInfo(QStringLiteral(ZEPHYRIX_EXECUTABLE)).absolutePath();
    const QString linkToTree = m_database.FilePath(QStringLiteral("tree"));
    ASSERT_TRUE(QFile::link(tree, linkToTree));
    struct Case {
        QString executable;
        bool fromBuildTree;
    };
    // Comparing the paths as plain text would not do: "-installed" begins with the tree's path
    // without lying in it, "/../installed" leaves it again, and the link lies in it without
    // beginning with its path.
    const Case cases[] = {
        { QStringLiteral(ZEPHYRIX_EXECUTABLE), true },
        { tree + QStringLiteral("/tests/app/app_tests"), true },
        { linkToTree + QStringLiteral("/zephyrix"), true },
        { QStringLiteral("/usr/bin/zephyrix"), false },
        { tree + QStringLiteral("-installed/bin/zephyrix"), false },
        { tree + QStringLiteral("/../installed/bin/zephyrix"), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunsFromBuildTree(c.executable), c.fromBuildTree) << c.executable.toStdString();
}

TEST_F(Automation, installedExecutable_writesNoActivationFileAndLeavesTheBuildTreesOneAsItIs)
{
    // True although nothing is written: an installed program has nothing to do here, which is no
    // failure.
    EXPECT_TRUE(WriteActivationFile(QStringLiteral("/usr/bin/zephyrix")));
    EXPECT_FALSE(QFileInfo::exists(m_database.FilePath(QStringLiteral("dbus-1"))));

    ASSERT_TRUE(WriteActivationFile(QStringLiteral(ZEPHYRIX_EXECUTABLE)));
    const QByteArray written = ReadFileBytes(ActivationFilePath());
    EXPECT_TRUE(written.contains(ZEPHYRIX_EXECUTABLE)) << written.toStdString();
    // With the build tree's file already there, the installed program must neither replace nor
    // remove it.
    EXPECT_TRUE(WriteActivationFile(QStringLiteral("/usr/bin/zephyrix")));
    EXPECT_EQ(ReadFileBytes(ActivationFilePath()), written);
}

TEST_F(Automation, automationStart_answersFalseWithoutADocumentAndEndsWhenIdle)
{
    m_settings.WriteFile("[Options]\nPollTime=45\n");
    Args args({ QStringLiteral("--automation") });
    CWindApp app(args.argc(), args.argv());
    // Run returns once the program has been idle this long, which is what ends the test.
    app.SetAutomationIdleMs(300);
    Client client(m_bus, QStringLiteral("client"));
    QDBusMessage reply;
    // Queued before Run, because the program can answer only once its loop turns, and Run does not
    // return until the program is done.
    QTimer::singleShot(
        0, &app, [&] { reply = client.GetWindGraph(m_database.FilePath(QStringLiteral("g.bmp")), {}); });
    EXPECT_EQ(app.Run(), 0);
    // An automation start has opened no document, so there is no graph to write and the answer is
    // false.
    EXPECT_EQ(reply.arguments(), QVariantList({ false, QString() }));
    EXPECT_FALSE(QFileInfo::exists(m_database.FilePath(QStringLiteral("g.bmp"))));
    // A normal instance may have stored other settings meanwhile; these stay as they are.
    EXPECT_EQ(ReadFileBytes(m_settings.FilePath()), "[Options]\nPollTime=45\n");
}

TEST_F(Automation, activate_bringsTheMainWindowBackToTheFront)
{
    Args args({});
    CWindApp app(args.argc(), args.argv());
    ASSERT_TRUE(app.InitInstance());
    CFrameWnd* frame = app.DocTemplate()->Frame();
    // Another window is in front meanwhile.
    QWidget other;
    // Declared after app, the widget is destroyed before it, as Qt requires of widgets.
    other.show();
    Client client(m_bus, QStringLiteral("second start"));
    // A hidden window and a minimized one need different steps to come back, so Activate is tried
    // on both.
    const std::function<void()> putAways[]
        = { [frame] { frame->hide(); }, [frame] { frame->showMinimized(); } };
    for (const auto& putAway : putAways) {
        putAway();
        other.activateWindow();
        // Waits until the main window has really lost its place; otherwise the last check of the
        // round could pass on the state from before the call.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }, 5000));
        const QDBusMessage reply
            = client.Call(QStringLiteral("Activate"), QString::fromLatin1(CAutomation::InterfaceName), {});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_TRUE(frame->isVisible());
        EXPECT_FALSE(frame->isMinimized());
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == frame; }, 5000));
    }
    app.DocTemplate()->CloseAllDocuments();
}

TEST_F(Automation, activateInAnAutomationStart_showsNothing)
{
    Args args({ QStringLiteral("--automation") });
    CWindApp app(args.argc(), args.argv());
    // Run is not needed here: the wait inside the client's call turns the event loop.
    ASSERT_TRUE(app.InitInstance());
    Client client(m_bus, QStringLiteral("client"));
    const QDBusMessage reply
        = client.Call(QStringLiteral("Activate"), QString::fromLatin1(CAutomation::InterfaceName), {});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // Goes through every top-level window, so a box or a dialog shown by mistake fails as well as
    // the main window.
    for (const QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className();
}

TEST_F(Automation, secondInstance_goesOnWithoutAutomationAndSaysWhy)
{
    Client other(m_bus, QStringLiteral("other"));
    // The name has to be taken before InitInstance, which then finds it owned and carries on
    // without automation.
    ASSERT_TRUE(other.connection.registerService(QString::fromLatin1(CAutomation::ServiceName)));
    TraceCapture trace;
    Args args({});
    CWindApp app(args.argc(), args.argv());
    ASSERT_TRUE(app.InitInstance());
    EXPECT_FALSE(app.ServesAutomation());
    EXPECT_TRUE(trace.Contains(QStringLiteral("Zephyrix.Zephyrix belongs to another running instance")))
        << trace.All().toStdString();
    EXPECT_TRUE(app.DocTemplate()->Frame()->isVisible());
    app.DocTemplate()->CloseAllDocuments();
}

TEST_F(Automation, commandLineClient_exitsWithWhatTheProgramAnswered)
{
    const QString folder = m_database.Dir();
    // No application exists yet, so nobody owns the service name and the client exits with 2.
    EXPECT_EQ(RunClient(QStringLiteral("g.bmp"), folder), 2);

    Args args({});
    CWindApp app(args.argc(), args.argv());
    ASSERT_TRUE(app.InitInstance());
    // The file name is relative and the client runs in folder, so the graph has to land there,
    // although the process that writes it is this one.
    EXPECT_EQ(RunClient(QStringLiteral("g.bmp"), folder), 0);
    EXPECT_EQ(ReadFileBytes(m_database.FilePath(QStringLiteral("g.bmp"))).size(), 90118);
    // The program did answer, but with false; that is exit code 1, apart from the 2 for no answer.
    EXPECT_EQ(RunClient(QStringLiteral("no/such/folder/g.bmp"), folder), 1);
    app.DocTemplate()->CloseAllDocuments();
}
