/*
 * Runs the built program as a separate process and judges it from outside: by exit code, standard
 * output and error, the settings it stores and its answers on D-Bus. The fixture supplies a
 * private bus, temporary settings and a place for a database, and keeps a bus connection of its
 * own to watch for the program's name and to call it. A test starts a Program, waits for that name
 * or for a line of text where timing matters, sends a signal if the program would not end by
 * itself, and collects the exit code with Finish.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "Args.h"
#include "LocalHttpServer.h"
#include "PrivateBus.h"
#include "Program.h"
#include "SavedEnvironment.h"
#include "TempDatabase.h"
#include "TempSettings.h"
#include "app/Automation.h"

namespace {
// Compared with the whole of standard error, so one more line from anywhere fails the test.
const QString kNoDisplay
    = QStringLiteral("No display to show the window on; to record without one, run zephyrix --record\n");

// The path comes from the build, as a macro holding a string literal.
const QString kZephyrix = QStringLiteral(ZEPHYRIX_EXECUTABLE);
} // namespace

class Executable : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test's body, so no program is started
        // without the private bus.
        ASSERT_FALSE(m_bus.Address().isEmpty()) << "dbus-daemon did not start";
        // The poll goes to a port that was free a moment ago: it fails at once and asks nothing.
        LocalHttpServer server([](const HttpRequest&) { return HttpResponse {}; });
        m_closedPort = server.Port();
        WriteSettings();
    }

    // Settings that say where to poll and nothing of the window.
    void WriteSettings() const
    {
        m_settings.WriteFile(
            QStringLiteral("[Options]\nObservationsURL=http://127.0.0.1:%1/observations.html\n")
                .arg(m_closedPort)
                .toUtf8());
    }

    // True once the program owns its name on the private bus: its start-up is then at its last step.
    bool WaitForTheProgramOnTheBus(const Program& program)
    {
        return program.WaitForBusName(m_watch, QString::fromLatin1(CAutomation::ServiceName));
    }

    // Asks the program for its graph in a file of the temporary folder; arg comes back.
    QDBusMessage GetWindGraph(const QString& arg)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(CAutomation::ServiceName),
            QString::fromLatin1(CAutomation::ObjectPath), QString::fromLatin1(CAutomation::InterfaceName),
            QStringLiteral("GetWindGraph"));
        call << m_database.FilePath(QStringLiteral("g.bmp")) << arg;
        // Blocks for up to ten seconds. A failed call comes back as a message too, so the caller
        // has to look at its type or arguments.
        return m_watch.call(call, QDBus::Block, 10000);
    }

    // Members are built in this order and destroyed in reverse. m_environment is there before the
    // others and outlives them, QCoreApplication needs its arguments for as long as it lives, so
    // m_args stands before m_app, and m_watch is made from m_bus.
    SavedEnvironment m_environment;
    PrivateBus m_bus;
    quint16 m_closedPort = 0;
    TempSettings m_settings;
    TempDatabase m_database;
    Args m_args { {} };
    QCoreApplication m_app { m_args.argc(), m_args.argv() };
    QDBusConnection m_watch { m_bus.Connect(QStringLiteral("watch")) };
};

TEST_F(Executable, terminationSignal_closesTheWindowStoringItsPlacementAndExitsWithZero)
{
    m_database.Create();
    for (const int number : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(number);
        // The round before left its placement in the settings. Starting again from a file without
        // it makes the key checks below count for this signal alone.
        WriteSettings();
        Program program(kZephyrix, true);
        ASSERT_TRUE(program.Start({}));
        ASSERT_TRUE(WaitForTheProgramOnTheBus(program)) << program.Err().toStdString();
        // The graph comes from the running loop, once the window is up.
        EXPECT_EQ(GetWindGraph(QStringLiteral("up")).arguments().value(0), true);
        program.Signal(number);
        EXPECT_EQ(program.Finish(), 0) << program.Err().toStdString();
        // Read after Finish, when the program has ended and written its settings.
        const auto store = m_settings.Store();
        for (const char* key :
            { "Left", "Top", "Right", "Bottom", "Split", "CompassLeft", "List1.Col1.Width" })
            EXPECT_TRUE(store->contains(QStringLiteral("Options/") + QLatin1String(key))) << key;
    }
}

TEST_F(Executable, terminationSignalWhileTheDatabaseQuestionIsOpen_exitsWithZeroCreatingNothing)
{
    // No database is created in this test, which is what makes the program ask.
    Program program(kZephyrix, true);
    ASSERT_TRUE(program.Start({}));
    ASSERT_TRUE(WaitForTheProgramOnTheBus(program)) << program.Err().toStdString();
    // The question comes right after the name; without an answer the program waits on it.
    QThread::msleep(300);
    // Still running means that it waits on the question and did not end on its own.
    ASSERT_TRUE(program.Running());
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Finish(), 0) << program.Err().toStdString();
    // An end the user chose is no failure to report.
    const QString err = program.Err();
    // Looks for the program's own prefix, so other text on standard error does not fail the test.
    EXPECT_FALSE(err.contains(u"zephyrix: ")) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_database.DataPath()));
    // The settings read are written back, without the places of windows that were never shown.
    EXPECT_TRUE(m_settings.Store()->contains(QStringLiteral("Options/Database")));
    EXPECT_FALSE(m_settings.Store()->contains(QStringLiteral("Options/Left")));
}

TEST_F(Executable, refusedCommandLine_saysWhyAndExitsWithOneWithOrWithoutADisplay)
{
    // The same answer without a display needs the arguments to be refused before the missing
    // display is.
    for (const bool display : { true, false }) {
        SCOPED_TRACE(display ? "display" : "no display");
        Program program(kZephyrix, display);
        ASSERT_TRUE(program.Start({ QStringLiteral("--bogus") }));
        EXPECT_EQ(program.Finish(), 1);
        EXPECT_EQ(program.Err(),
            u"zephyrix: unknown option '--bogus'\nTry 'zephyrix --help' for more information.\n");
    }
}

TEST_F(Executable, noDisplay_saysSoInOneLineAndExitsWithOne)
{
    struct Case {
        const char* name;
        bool setEmpty;
        QStringList arguments;
    };
    const Case cases[] = {
        { "unset", false, {} },
        { "set empty", true, {} },
        { "with a trace file", false,
            { QStringLiteral("--trace"), m_database.FilePath(QStringLiteral("t")) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program program(kZephyrix, false);
        if (c.setEmpty) {
            // An empty value must count as no display, the same as a variable that is missing.
            for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
                program.Set(QString::fromLatin1(name), QString());
        }
        ASSERT_TRUE(program.Start(c.arguments));
        EXPECT_EQ(program.Finish(), 1);
        EXPECT_EQ(program.Err(), kNoDisplay);
        // A null QString equals an empty one, so this asks for no output at all.
        EXPECT_EQ(program.Out(), QString());
    }
}

TEST_F(Executable, automationStartWithoutABus_saysWhyOnStandardErrorWhileItsBoxIsUp)
{
    Program program(kZephyrix, true);
    // An address with no socket behind it takes the place of the private bus for this program.
    program.Set(
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/zephyrix-bus"));
    ASSERT_TRUE(program.Start({ QStringLiteral("--automation") }));
    // The line comes before the box, which waits for an answer that nobody gives here.
    EXPECT_TRUE(program.WaitForErr(QStringLiteral("zephyrix: Automation Init failed: no session bus (")))
        << program.ErrSoFar().toStdString();
    EXPECT_TRUE(program.Running());
    program.Signal(SIGTERM);
    // Any exit code but -1 will do; what the program returns from under an open box is not pinned
    // down.
    EXPECT_NE(program.Finish(), -1);
}

TEST_F(Executable, automationWithoutADisplay_servesTheBusOffscreenAndEndsOnASignal)
{
    const QString trace = m_database.FilePath(QStringLiteral("automation.trace"));
    Program program(kZephyrix, false);
    ASSERT_TRUE(program.Start({ QStringLiteral("--automation"), QStringLiteral("--trace"), trace }));
    ASSERT_TRUE(WaitForTheProgramOnTheBus(program)) << program.Err().toStdString();
    const QDBusMessage reply = GetWindGraph(QStringLiteral("back"));
    // Stopping here on an error reply shows its message rather than a mismatch of arguments.
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // The call is answered though it yields no graph: false, with the argument handed back
    // unchanged.
    EXPECT_EQ(reply.arguments(), QVariantList({ false, QStringLiteral("back") }));
    EXPECT_TRUE(ReadFileBytes(trace).contains("Running on the offscreen platform\n"))
        << ReadFileBytes(trace).toStdString();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Finish(), 0);
}

TEST_F(Executable, helpVersionAndTheGraphClient_needNoDisplay)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* out;
    };
    const Case cases[] = {
        { { QStringLiteral("--help") }, 0, "Usage: zephyrix" },
        { { QStringLiteral("--version") }, 0, "Zephyrix 1.0\n" },
        // No program runs on the private bus to answer.
        { { QStringLiteral("--get-wind-graph"), QStringLiteral("g.bmp") }, 2, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        Program program(kZephyrix, false);
        ASSERT_TRUE(program.Start(c.arguments));
        EXPECT_EQ(program.Finish(), c.exitCode);
        // Compares only as many characters as the case gives, so the help may go on after its
        // first words. The empty text of the graph client matches any output.
        EXPECT_EQ(program.Out().left(qsizetype(std::strlen(c.out))), QLatin1String(c.out));
        EXPECT_FALSE(program.Err().contains(u"display")) << program.Err().toStdString();
    }
}
