/*
 * Runs the CMake install step into temporary folders and judges what comes out: which files land
 * where, what the service files say, whether the validators and groff accept the texts, and
 * whether the installed program starts and stops. The tests get a staged prefix from InstallUnder
 * and look at the files below it directly, through ValuesOf or through a tool run by RunTool. A
 * tool that fails comes back as a ToolRun with its code and output, so the caller decides whether
 * the test goes on. InstalledProgram adds a private bus, settings and a database, which SetUp has
 * to finish before a program is started.
 */
#include <gtest/gtest.h>

#include <csignal>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "Args.h"
#include "LocalHttpServer.h"
#include "PrivateBus.h"
#include "Program.h"
#include "SavedEnvironment.h"
#include "TempDatabase.h"
#include "TempSettings.h"
#include "app/Automation.h"
#include "core/CommandLine.h"

namespace {
const QString kPrefix = QStringLiteral("/opt/zephyrix");

// What one run of a tool left behind. The code starts at -1 so that a check for 0 also fails when
// the tool is missing, crashes or hangs.
struct ToolRun {
    int code = -1; // -1: did not start, or did not end within the bound
    QString out;
    QString err;
};

// Blocks until the tool ends, for at most 5 seconds to start and 45 seconds to finish. The output
// is read in either case, so a failed run still has something to print.
ToolRun RunTool(const QString& name, const QStringList& arguments, const QProcessEnvironment& environment)
{
    ToolRun run;
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) {
        run.err = name + QStringLiteral(" is missing: tools/install-deps installs it");
        return run;
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // exitCode() means something only after a normal exit; after a crash the code stays at -1.
    if (process.waitForStarted(5000) && process.waitForFinished(45000)
        && process.exitStatus() == QProcess::NormalExit)
        run.code = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err += QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The same run with the environment of the test process itself, for tools that need no variable of
// their own.
ToolRun RunTool(const QString& name, const QStringList& arguments)
{
    return RunTool(name, arguments, QProcessEnvironment::systemEnvironment());
}

// The lines of a text file that start with key=, without it.
QStringList ValuesOf(const QString& path, const QString& key)
{
    QStringList values;
    // The key has to be followed directly by the equals sign, so asking for Exec does not return
    // an ExecStart line. For "Exec=/a b" the key has 4 characters and the value starts at index 5.
    // A key that is absent gives an empty list and a repeated one gives several values, so
    // comparing with a list of one also proves that the key occurs once.
    for (const QString& line : QString::fromUtf8(ReadFileBytes(path)).split(u'\n')) {
        if (line.startsWith(key + u'='))
            values << line.mid(key.size() + 1);
    }
    return values;
}
} // namespace

// Installs this build tree as a package or a person would: DESTDIR a temporary folder, the prefix another
// than the one the build was configured with.
class Install : public testing::Test {
protected:
    // Installs under prefix into a DESTDIR of its own; the staged prefix.
    QString InstallUnder(const QString& prefix)
    {
        // With the configured prefix, a path fixed at configure time would look right by accident;
        // a different one makes it show.
        EXPECT_NE(prefix, QStringLiteral(ZEPHYRIX_CONFIGURED_PREFIX));
        // Each call takes the next number as its folder, 0, then 1, so a test can install several
        // times without mixing the files.
        const QString destDir = m_root.filePath(QString::number(m_installs++));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // CMake puts DESTDIR in front of the places it writes to, while the prefix alone is what
        // the installed files should mention.
        environment.insert(QStringLiteral("DESTDIR"), destDir);
        const ToolRun run = RunTool(QStringLiteral(ZEPHYRIX_CMAKE),
            { QStringLiteral("--install"), QStringLiteral(ZEPHYRIX_BUILD_DIR), QStringLiteral("--prefix"),
                prefix, QStringLiteral("--component"), QStringLiteral("zephyrix") },
            environment);
        EXPECT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
        // The prefix starts with a slash, so joining is enough: folder 0 and /opt/zephyrix give
        // <root>/0/opt/zephyrix.
        return destDir + prefix;
    }

    QTemporaryDir m_root;
    int m_installs = 0;
};

TEST_F(Install, eachFileGoesUnderTheGivenPrefix_andNothingElse)
{
    struct File {
        const char* path;
        QSize picture; // for an icon, its size; otherwise empty
    };
    // The full list of what may be installed, relative to the prefix. A newly installed file has
    // to be added here, or it is reported as a stray.
    const File files[] = {
        { "bin/zephyrix", {} },
        { "share/applications/org.brackenfold.Zephyrix.desktop", {} },
        { "share/metainfo/org.brackenfold.Zephyrix.metainfo.xml", {} },
        { "share/icons/hicolor/48x48/apps/zephyrix.png", { 48, 48 } },
        { "share/icons/hicolor/128x128/apps/zephyrix.png", { 128, 128 } },
        { "share/icons/hicolor/256x256/apps/zephyrix.png", { 256, 256 } },
        { "share/icons/hicolor/scalable/apps/zephyrix.svg", {} },
        { "share/dbus-1/services/Zephyrix.Zephyrix.service", {} },
        { "lib/systemd/user/zephyrix-recorder.service", {} },
        { "share/man/man1/zephyrix.1", {} },
    };
    const QString staged = InstallUnder(kPrefix);
    QSet<QString> expected;
    for (const File& file : files) {
        SCOPED_TRACE(file.path);
        const QString path = staged + u'/' + QLatin1String(file.path);
        expected << path;
        ASSERT_TRUE(QFileInfo(path).isFile());
        // An image that cannot be loaded has the size 0 x 0, so this also fails for a damaged
        // icon.
        if (!file.picture.isEmpty()) {
            EXPECT_EQ(QImage(path).size(), file.picture);
        }
    }
    EXPECT_TRUE(QFileInfo(staged + QStringLiteral("/bin/zephyrix")).isExecutable());

    QStringList strays;
    // The walk starts at the temporary root and not at the staged prefix, so a file written beside
    // the prefix is found too. Hidden files count; folders do not.
    QDirIterator it(m_root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!expected.contains(path))
            strays << path;
    }
    // Comparing with an empty list makes a failure print the paths of the strays.
    EXPECT_EQ(strays, QStringList());
}

TEST_F(Install, serviceFiles_startTheExecutableUnderThePrefix_quotedWhereThePathNeedsIt)
{
    struct Case {
        QString prefix;
        QString busExec;
        QString unitExec;
    };
    // The plain prefix must stay unquoted. The second holds a space, an apostrophe, a percent sign
    // and a dollar sign, which the two formats treat differently. The bus file uses single quotes,
    // where an apostrophe is written by closing the quotes, escaping it and opening them again.
    // The unit file uses double quotes and doubles % and $, because systemd would otherwise expand
    // them as specifiers and variables.
    const Case cases[] = {
        { kPrefix, QStringLiteral("/opt/zephyrix/bin/zephyrix --automation"),
            QStringLiteral("/opt/zephyrix/bin/zephyrix --record") },
        { QStringLiteral("/opt/wind vane's 100% $HOME"),
            QStringLiteral("'/opt/wind vane'\\''s 100% $HOME/bin/zephyrix' --automation"),
            QStringLiteral("\"/opt/wind vane's 100%% $$HOME/bin/zephyrix\" --record") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix.toStdString());
        const QString staged = InstallUnder(c.prefix);
        const QString bus = staged + QStringLiteral("/share/dbus-1/services/Zephyrix.Zephyrix.service");
        EXPECT_EQ(ValuesOf(bus, QStringLiteral("Name")),
            QStringList { QString::fromLatin1(CAutomation::ServiceName) });
        EXPECT_EQ(ValuesOf(bus, QStringLiteral("Exec")), QStringList { c.busExec });

        const QString unit = staged + QStringLiteral("/lib/systemd/user/zephyrix-recorder.service");
        EXPECT_EQ(ValuesOf(unit, QStringLiteral("ExecStart")), QStringList { c.unitExec });
        // With on-failure, systemd starts the recorder again after a failure, here 60 seconds
        // later, but not after a clean exit.
        EXPECT_EQ(ValuesOf(unit, QStringLiteral("Restart")), QStringList { QStringLiteral("on-failure") });
        EXPECT_EQ(ValuesOf(unit, QStringLiteral("RestartSec")), QStringList { QStringLiteral("60") });
        EXPECT_EQ(ValuesOf(unit, QStringLiteral("KillSignal")), QStringList { QStringLiteral("SIGTERM") });
        EXPECT_EQ(
            ValuesOf(unit, QStringLiteral("WantedBy")), QStringList { QStringLiteral("default.target") });
    }
}

TEST_F(Install, desktopEntryAndMetainfo_passTheirValidatorsWithoutARemark)
{
    const QString staged = InstallUnder(kPrefix);
    const ToolRun desktop = RunTool(QStringLiteral("desktop-file-validate"),
        { staged + QStringLiteral("/share/applications/org.brackenfold.Zephyrix.desktop") });
    EXPECT_EQ(desktop.code, 0) << desktop.err.toStdString();
    // The validator can print warnings and still exit with 0, so silence is checked as well as the
    // code.
    EXPECT_EQ(desktop.out + desktop.err, QString());

    // Errors, warnings and infos alike; only the pedantic remark on the upper-case id is left, as the id
    // is the project's.
    const ToolRun metainfo = RunTool(QStringLiteral("appstreamcli"),
        { QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--explain"),
            staged + QStringLiteral("/share/metainfo/org.brackenfold.Zephyrix.metainfo.xml") });
    EXPECT_EQ(metainfo.code, 0) << metainfo.out.toStdString() << metainfo.err.toStdString();
    // The multiline option lets ^ match at the start of each line and not only at the start of the
    // whole output.
    EXPECT_FALSE(metainfo.out.contains(
        QRegularExpression(QStringLiteral("^[EWI]: "), QRegularExpression::MultilineOption)))
        << metainfo.out.toStdString();
}

TEST_F(Install, manPage_rendersWithoutWarningsAndNamesEveryOptionOfTheHelp)
{
    const QString staged = InstallUnder(kPrefix);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    // The option -ww turns on all of groff's warnings. They go to the error output without
    // changing the exit code, hence the separate check that it is empty.
    const ToolRun man = RunTool(QStringLiteral("groff"),
        { QStringLiteral("-man"), QStringLiteral("-Tascii"), QStringLiteral("-ww"),
            staged + QStringLiteral("/share/man/man1/zephyrix.1") },
        environment);
    ASSERT_EQ(man.code, 0) << man.err.toStdString();
    EXPECT_EQ(man.err, QString());
    // Bold and underlined text comes as overstrikes.
    const QString text = QString(man.out).remove(QRegularExpression(QStringLiteral(".\b")));

    QStringList expected = { QStringLiteral("EXIT STATUS"), QStringLiteral("[Options]"),
        QStringLiteral("[Display]"), QStringLiteral("Zephyrix.conf"), QStringLiteral("database.lock"),
        QStringLiteral("ZEPHYRIX_TRACE") };
    // An option is one or two hyphens and a letter. The lookbehind refuses a hyphen inside a word
    // or a path, and keeps the second hyphen of --record from starting a match of its own.
    QRegularExpressionMatchIterator options
        = QRegularExpression(QStringLiteral("(?<![\\w/-])--?[A-Za-z][\\w-]*")).globalMatch(CommandLineHelp());
    while (options.hasNext())
        expected << options.next().captured();
    // Six entries are fixed above, so at least five options must have been found; a pattern that
    // matched nothing would fail here instead of passing unnoticed.
    ASSERT_GT(expected.size(), 10);
    for (const QString& word : expected)
        EXPECT_TRUE(text.contains(word)) << word.toStdString();
}

// The installed program, started as a launcher starts it, on a private bus, with its folders in temporary
// ones and its page at a closed port.
class InstalledProgram : public Install {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no program is started
        // without the private bus.
        ASSERT_FALSE(m_bus.Address().isEmpty()) << "dbus-daemon did not start";
        // The server is here only for its port number. It is destroyed when SetUp returns, before
        // a program starts, so the address written to the settings has nobody answering.
        LocalHttpServer server([](const HttpRequest&) { return HttpResponse {}; });
        m_settings.WriteFile(
            QStringLiteral("[Options]\nObservationsURL=http://127.0.0.1:%1/observations.html\n")
                .arg(server.Port())
                .toUtf8());
        m_database.Create();
    }

    // Waits on the private bus until the program has taken its service name, the sign that it can
    // be called.
    bool WaitForTheProgramOnTheBus(const Program& program)
    {
        return program.WaitForBusName(m_watch, QString::fromLatin1(CAutomation::ServiceName));
    }

    // Members are built from top to bottom and destroyed in reverse, so the order matters.
    // QCoreApplication keeps a reference to argc and needs m_args to outlive it, and m_watch is
    // made from m_bus and goes before both the bus and the application.
    SavedEnvironment m_environment;
    PrivateBus m_bus;
    TempSettings m_settings;
    TempDatabase m_database;
    QTemporaryDir m_home;
    Args m_args { {} };
    QCoreApplication m_app { m_args.argc(), m_args.argv() };
    QDBusConnection m_watch { m_bus.Connect(QStringLiteral("watch")) };
};

TEST_F(InstalledProgram, startsFromItsDesktopEntry_showsItsWindowAndWritesNoActivationFile)
{
    const QString staged = InstallUnder(kPrefix);
    const QStringList exec
        = ValuesOf(staged + QStringLiteral("/share/applications/org.brackenfold.Zephyrix.desktop"),
            QStringLiteral("Exec"));
    ASSERT_EQ(exec.size(), 1);
    // Splitting follows the quoting of the line, so an argument with spaces stays in one piece.
    QStringList command = QProcess::splitCommand(exec.front());
    ASSERT_FALSE(command.isEmpty());
    // A launcher finds the program in the path, where the prefix's bin folder is.
    const QString bin = staged + QStringLiteral("/bin");
    const QString executable = QStandardPaths::findExecutable(command.takeFirst(), { bin });
    ASSERT_EQ(executable, bin + QStringLiteral("/zephyrix"));
    // Arguments such as %U are field codes that a launcher replaces with files or addresses. None
    // are opened here, so they are dropped.
    command.removeIf([](const QString& arg) { return arg.startsWith(u'%'); });

    Program program(executable, true);
    program.Set(QStringLiteral("HOME"), m_home.path());
    program.Set(QStringLiteral("PATH"), bin + u':' + qEnvironmentVariable("PATH"));
    ASSERT_TRUE(program.Start(command));
    ASSERT_TRUE(WaitForTheProgramOnTheBus(program)) << program.Err().toStdString();
    // The graph comes from the document of the window that is up.
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(CAutomation::ServiceName),
        QString::fromLatin1(CAutomation::ObjectPath), QString::fromLatin1(CAutomation::InterfaceName),
        QStringLiteral("GetWindGraph"));
    call << m_database.FilePath(QStringLiteral("g.bmp")) << QString();
    // The call blocks for up to 10 seconds. A reply without arguments gives an invalid value from
    // value(0), which is not true, so that fails as well.
    EXPECT_EQ(m_watch.call(call, QDBus::Block, 10000).arguments().value(0), true);
    EXPECT_TRUE(program.Running());

    // SIGTERM is also the KillSignal that the unit file is checked for; it has to lead to an
    // orderly end with code 0.
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Finish(), 0) << program.Err().toStdString();
    // Looked at only after the program has ended, so that a file written while closing down would
    // be seen too.
    EXPECT_FALSE(QFileInfo::exists(m_database.FilePath(QStringLiteral("dbus-1"))));
    EXPECT_FALSE(QFileInfo::exists(m_home.filePath(QStringLiteral(".local/share/dbus-1"))));
}
