/*
 * Starts the application inside the test process, on Qt's offscreen platform, and checks what a
 * start and an exit leave behind: windows, message boxes, settings, trace and standard error.
 * Settings and database are prepared first, since the application takes them up while it starts. A
 * test then builds CWindApp and calls either InitInstance, to look at the started application, or
 * Run, where the start is expected to end with 1. Tests that need a session bus skip themselves
 * without one, and those about its absence point the bus address at a socket path that leads
 * nowhere.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QWidget>

#include "Args.h"
#include "DbRows.h"
#include "SavedEnvironment.h"
#include "ScopedClock.h"
#include "TempDatabase.h"
#include "TempSettings.h"
#include "TestPrompt.h"
#include "TraceCapture.h"
#include "core/Document.h"
#include "core/FrameWnd.h"
#include "core/SingleDocTemplate.h"
#include "core/Trace.h"
#include "app/WindApp.h"
#include "db/DaoDatabase.h"
#include "mainframe/MainFrame.h"
#include "res/Resource.h"
#include "rose/WindRoseWnd.h"

namespace {
// Tells whether an address is set, not whether a bus answers there: with a stale address the tests
// run and fail instead of being skipped.
bool HasBus()
{
    return qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
}

// Counts top-level widgets alone, so a visible child inside a hidden window adds nothing.
int VisibleWindows()
{
    int visible = 0;
    for (const QWidget* w : QApplication::topLevelWidgets())
        visible += w->isVisible() ? 1 : 0;
    return visible;
}

// A file that cannot be opened reads as empty, the same as an empty file, so a comparison with
// expected text fails instead of stopping the test.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// This process's standard error goes to a file while the capture lives.
class StandardErrorCapture {
public:
    // Works on the file descriptor and not on the stream, so that it catches whatever this process
    // writes to descriptor 2, by whichever library.
    StandardErrorCapture()
    {
        // Without a file nothing is redirected: m_saved stays -1 and the destructor leaves
        // standard error alone.
        if (!m_file.open())
            return;
        // Text still buffered from before belongs to the old standard error; unflushed, it would
        // land in the file.
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture()
    {
        if (m_saved < 0)
            return;
        // The flush has to come while descriptor 2 still leads to the file. Then the old target is
        // put back, and its duplicate closed so that repeated captures leak no descriptors.
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    // A copy would restore and close the same saved descriptor a second time.
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // The program's own lines, without Qt's warnings.
    QStringList Lines()
    {
        // Brings buffered text into the file before it is read. ReadAll opens the file anew by
        // name, so the position at which standard error goes on writing does not move, and Lines
        // may be called repeatedly.
        std::fflush(stderr);
        QStringList lines = QString::fromUtf8(ReadAll(m_file.fileName())).split(u'\n');
        // The empty piece that split leaves after the last newline goes here too, so the size is
        // the number of the program's lines.
        lines.removeIf([](const QString& line) { return !line.startsWith(u"zephyrix: "); });
        return lines;
    }

private:
    QTemporaryFile m_file;
    // The duplicate of the original standard error, owned by this object; -1 while nothing is
    // redirected.
    int m_saved = -1;
};

// Top lies 12 above the screen's upper edge, which makes the height 500 - (-12) = 512.
const QByteArray kStoredSettings = "[Options]\nPollTime=45\nSeries=\"A|Wind Speed|Dash|Blue|\"\n"
                                   "Left=10\nTop=-12\nRight=650\nBottom=500\n";
} // namespace

// The members are built in the order they are declared and destroyed in reverse, so m_environment
// exists before SetUp or a test changes a variable, and outlasts the rest.
class WindAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Qt picks its platform plugin when the application object is built, so this has to be set
        // before a test makes its CWindApp.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        m_database.Create();
    }

    SavedEnvironment m_environment;
    TempSettings m_settings;
    TempDatabase m_database;
    TestPrompt m_prompt;
};

TEST_F(WindAppTest, normalStart_showsTheMainWindowAndSavesSettingsAtExit)
{
    if (!HasBus())
        GTEST_SKIP() << "needs a session bus (make test starts one)";
    m_settings.WriteFile(kStoredSettings);
    Args args({});
    CWindApp app(args.argc(), args.argv());
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(app.HasSessionBus());
    EXPECT_EQ(app.m_settings.PollTime, 45);
    ASSERT_NE(app.DocTemplate()->Document(), nullptr);
    CFrameWnd* frame = app.DocTemplate()->Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(QGuiApplication::desktopFileName(), u"org.brackenfold.Zephyrix");
    EXPECT_EQ(frame->windowTitle(), u"Zephyrix");

    // Differs from the stored 45, so a 60 found in the file later can have come only from the save
    // at exit.
    app.m_settings.PollTime = 60;
    // The documents are closed before ExitInstance, and the file is read after both, so it shows
    // the settings as a whole run leaves them.
    app.DocTemplate()->CloseAllDocuments();
    EXPECT_EQ(app.ExitInstance(0), 0);
    auto store = m_settings.Store();
    EXPECT_EQ(store->value(QStringLiteral("Options/PollTime")).toInt(), 60);
    // A stored rectangle a little above the screen comes down onto it with its frame, keeping its size.
    const int top = store->value(QStringLiteral("Options/Top")).toInt();
    EXPECT_GE(top, 0);
    // The height of the stored rectangle, 500 - (-12): had Top alone been raised to 0, the
    // difference would be 500.
    EXPECT_EQ(store->value(QStringLiteral("Options/Bottom")).toInt() - top, 512);
    EXPECT_EQ(store->value(QStringLiteral("Options/Series")).toString(), u"A|Wind Speed|Dash|Blue|");
}

TEST_F(WindAppTest, automationStart_showsNoWindowAndCreatesNoDocument)
{
    if (!HasBus())
        GTEST_SKIP() << "needs a session bus (make test starts one)";
    // Three spellings of one option. The application is built within the loop because Qt allows
    // one application object at a time; the last one is gone before the next pass.
    for (const char* option : { "--automation", "-Embedding", "/Automation" }) {
        SCOPED_TRACE(option);
        Args args({ QString::fromLatin1(option) });
        CWindApp app(args.argc(), args.argv());
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(app.DocTemplate()->Document(), nullptr);
        EXPECT_EQ(VisibleWindows(), 0);
        EXPECT_TRUE(m_prompt.Messages().empty());
    }
}

TEST_F(WindAppTest, automationStartWithoutBus_failsAndLeavesTheStoredSettingsAsTheyWere)
{
    // Replaces whatever address the machine has, so the test needs no HasBus check and goes the
    // same way with or without a real bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zephyrix-bus");
    m_settings.WriteFile(kStoredSettings);
    Args args({ QStringLiteral("--automation") });
    CWindApp app(args.argc(), args.argv());
    EXPECT_EQ(app.Run(), 1);
    ASSERT_EQ(m_prompt.Messages().size(), 1u);
    EXPECT_EQ(m_prompt.Messages()[0].text, u"Automation Init failed");
    EXPECT_EQ(m_prompt.Messages()[0].caption, u"Zephyrix");
    EXPECT_EQ(m_prompt.Messages()[0].buttons, PromptButtons::Ok);
    // Compared byte for byte: even a rewrite with equal values in another order would fail here.
    EXPECT_EQ(ReadAll(m_settings.FilePath()), kStoredSettings);
}

// The counterpart of the automation start: the same missing bus ends that one with a box, but here
// leaves just a trace line and a visible window.
TEST_F(WindAppTest, normalStartWithoutBus_goesOnWithoutAutomation)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zephyrix-bus");
    // Made before the application, so that what is traced during its start is caught.
    TraceCapture trace;
    Args args({});
    CWindApp app(args.argc(), args.argv());
    ASSERT_TRUE(app.InitInstance());
    EXPECT_FALSE(app.HasSessionBus());
    EXPECT_TRUE(trace.Contains(QStringLiteral("No session bus")));
    EXPECT_TRUE(app.DocTemplate()->Frame()->isVisible());
    EXPECT_TRUE(m_prompt.Messages().empty());
}

TEST_F(WindAppTest, refusedCommandLine_failsStartup)
{
    Args args({ QStringLiteral("--no-such-option") });
    CWindApp app(args.argc(), args.argv());
    EXPECT_FALSE(app.InitInstance());
    // The template is there even after a refused start; it simply holds no document.
    EXPECT_EQ(app.DocTemplate()->Document(), nullptr);
}

TEST_F(WindAppTest, traceOption_appendsTheTraceToTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.trace"));
    Args args({ QStringLiteral("--trace"), path, QStringLiteral("--automation") });
    CWindApp app(args.argc(), args.argv());
    // The result is left unchecked on purpose: without a bus an automation start fails, and the
    // trace file must be written all the same.
    app.InitInstance();
    Trace("Using time '%s'\n", "22/12/2026 14:30:00");
    // The start may have traced lines of its own, so only the end of the file is compared.
    EXPECT_TRUE(ReadAll(path).endsWith("Using time '22/12/2026 14:30:00'\n"));
}

TEST_F(WindAppTest, mainWindow_rendersWithItsStations)
{
    if (!HasBus())
        GTEST_SKIP() << "needs a session bus (make test starts one)";
    {
        // The block ends this connection's life before the application opens the same file.
        CDaoDatabase db;
        db.Open(m_database.DataPath());
        // The doubled apostrophe is SQL's escape for a single one; the stored name is Cape
        // d'Aguilar, as the Series setting below spells it.
        db.Execute(
            QStringLiteral("INSERT INTO Station (Station) VALUES ('Cape d''Aguilar'), ('Pointe-à-Pitre'), "
                           "('Île de Ré')"));
        // The first value of each row is the station's number, in the order of the insert above.
        // The NULL lets the window draw a station with a value missing.
        InsertLatestReadings(db,
            QStringLiteral(
                "VALUES (1, '2026-12-22 14:30:00', 24.5, 12, 13), "
                "(2, '2026-12-22 14:30:00', 19.1, 14, 2.2), (3, '2026-12-22 14:30:00', NULL, 3, 5.4)"));
        // A day of half-hourly readings for the graph.
        InsertObservations(db,
            QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 29) "
                           "SELECT 1, datetime('2026-12-22 00:00:00', (x * 30) || ' minutes'), "
                           "15 + 8 * sin(x / 5.0), 12, 10 + 9 * cos(x / 4.0) FROM n"));
    }
    // Series holds groups of four parts, each part ended by a bar: station, quantity, line style
    // and colour. Here there are two groups for the same station.
    m_settings.WriteFile(
        "[Options]\nLeft=0\nTop=0\nRight=640\nBottom=520\nSplit=220\n"
        "List1.Col1.Width=140\nList1.Col2.Width=170\n"
        "Series=\"Cape d'Aguilar|Wind Speed|Solid|Blue|Cape d'Aguilar|Temperature|Dash|Red|\"\n");
    // Fixes the present at half an hour after the last reading, so the data does not fall out of
    // the graph's range as real time passes.
    const ScopedClock clock(DateTime(2026, 12, 22, 15, 0, 0));
    Args args({});
    CWindApp app(args.argc(), args.argv());
    ASSERT_TRUE(app.InitInstance());
    CFrameWnd* frame = app.DocTemplate()->Frame();
    // Runs the event loop for a moment, so that pending layout and painting are done before the
    // picture is taken.
    QTest::qWait(50);
    // For a person to look at; nothing compares it.
    const QString path = QDir::current().filePath(QStringLiteral("main-window.png"));
    EXPECT_TRUE(frame->grab().save(path)) << path.toStdString();
    app.DocTemplate()->CloseAllDocuments();
}

// With the clock on 22 December and GraphDays=3, the range is the 20th, 21st and 22nd. The reading
// at 23:50 on the 19th falls outside, the one at midnight on the 20th inside, which leaves a total
// of 2.
TEST_F(WindAppTest, windRoseMenuItem_countsTheGraphsRangeAtItsFirstStation)
{
    if (!HasBus())
        GTEST_SKIP() << "needs a session bus (make test starts one)";
    {
        CDaoDatabase db;
        db.Open(m_database.DataPath());
        // Rottnest is inserted second, so its name in the rose's title shows that the station
        // comes from the Series setting and not from the first row of the table.
        db.Execute(QStringLiteral("INSERT INTO Station (Station) VALUES ('Albany'), ('Rottnest')"));
        // Rottnest's observations: one before the graph's three days, two within them.
        InsertObservations(db,
            QStringLiteral("VALUES (2, '2026-12-19 23:50:00', 20, 1, 12), "
                           "(2, '2026-12-20 00:00:00', 20, 1, 12), (2, '2026-12-22 14:00:00', 20, 1, 0)"));
    }
    m_settings.WriteFile("[Options]\nSeries=\"Rottnest|Wind Speed|Solid|Blue|\"\n[Display]\nGraphDays=3\n");
    const ScopedClock clock(DateTime(2026, 12, 22, 15, 0, 0));
    Args args({});
    CWindApp app(args.argc(), args.argv());
    ASSERT_TRUE(app.InitInstance());
    auto* frame = qobject_cast<CMainFrame*>(app.DocTemplate()->Frame());
    ASSERT_NE(frame, nullptr);
    // Called directly with the menu item's command, so no menu has to be opened.
    frame->OnSysCommand(IDM_WINDROSE);
    auto* rose = frame->findChild<CWindRoseWnd*>();
    ASSERT_NE(rose, nullptr);
    EXPECT_EQ(rose->Title(), "Rottnest, 2026-12-20 to 2026-12-22");
    ASSERT_TRUE(rose->Rose().has_value());
    // The first moment of the range counts, and so does the reading whose last value is 0.
    EXPECT_EQ(rose->Rose()->Total(), 2);
    app.DocTemplate()->CloseAllDocuments();
}

TEST_F(WindAppTest, startThatCannotOpenTheDatabase_saysWhyInABoxAndOnStandardError)
{
    // A regular file where a folder would have to be made, a folder where the file should be, a file that
    // is no database, and a database without the program's tables.
    const QString blocker = m_database.FilePath(QStringLiteral("blocker"));
    WriteFileBytes(blocker, "not a folder");
    const QString folder = m_database.FilePath(QStringLiteral("folder.db"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString text = m_database.FilePath(QStringLiteral("text.db"));
    // SQLite knows its files by their header. This one exists, so no question about a missing file
    // comes up, and the failure shows when SQLite reads it.
    WriteFileBytes(text, QByteArray(4096, 'x'));
    const QString other = m_database.FilePath(QStringLiteral("other.db"));
    {
        CDaoDatabase db;
        // A sound SQLite file: opening it succeeds, and the start fails only when the program's
        // own tables are looked for.
        db.Create(other);
        db.Execute(QStringLiteral("CREATE TABLE Other (x)"));
    }
    struct Case {
        const char* rule;
        QString path;
        // The box that says why, after the question for a missing file; empty for the database layer's.
        QString said;
        // How the one line on standard error must begin; the reason that may follow is left open.
        QString line;
    };
    // The folder "sub" would have to be made inside a regular file, which no file system allows.
    const QString underFile = blocker + QStringLiteral("/sub/Data.db");
    const Case cases[] = {
        { "cannot be made", underFile, QStringLiteral("Cannot create the database %1: ").arg(underFile),
            QStringLiteral("zephyrix: Cannot create the database %1: ").arg(underFile) },
        { "cannot be opened", folder, QString(),
            QStringLiteral("zephyrix: cannot open the database %1: ").arg(folder) },
        { "is no database", text, QString(),
            QStringLiteral("zephyrix: cannot open the database %1: file is not a database").arg(text) },
        { "holds other tables", other, QString(),
            QStringLiteral("zephyrix: cannot read the database %1").arg(other) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // A prompt for each pass, so that the message counts below start from zero.
        TestPrompt prompt;
        // Agrees to the question about a missing file, so the first case gets as far as trying to
        // make it. The other three paths exist.
        prompt.SetNextAnswer(PromptAnswer::Ok);
        m_settings.WriteFile("[Options]\nDatabase=" + c.path.toUtf8() + "\n");
        // Declared outside the block that holds the application, so it also catches what is
        // written while the application is destroyed.
        StandardErrorCapture err;
        {
            Args args({});
            CWindApp app(args.argc(), args.argv());
            EXPECT_EQ(app.Run(), 1);
        }
        const QStringList written = err.Lines();
        ASSERT_EQ(written.size(), 1) << written.join(u'\n').toStdString();
        EXPECT_TRUE(written[0].startsWith(c.line)) << written[0].toStdString();
        if (c.said.isEmpty())
            continue;
        // First the question, answered with OK, then the box about the failure.
        ASSERT_EQ(prompt.Messages().size(), 2u);
        EXPECT_TRUE(prompt.Messages()[0].text.startsWith(u"Unable to find observations database"));
        const PromptMessage& box = prompt.Messages()[1];
        EXPECT_TRUE(box.text.startsWith(c.said)) << box.text.toStdString();
        // The expected text ends in a colon and a space; being longer means that a reason follows.
        EXPECT_GT(box.text.size(), c.said.size()) << box.text.toStdString();
        EXPECT_EQ(box.icon, PromptIcon::Error);
        EXPECT_EQ(written[0], QStringLiteral("zephyrix: %1").arg(box.text));
        EXPECT_FALSE(QFileInfo::exists(c.path));
    }
}

// Cancelling is the person's own choice: the start still ends with 1, but nothing is reported and
// no file is made.
TEST_F(WindAppTest, startDeclinedAtTheDatabaseQuestion_endsWithoutAWordOnStandardError)
{
    m_settings.WriteFile("[Options]\nDatabase=Missing.db\n");
    m_prompt.SetNextAnswer(PromptAnswer::Cancel);
    StandardErrorCapture err;
    {
        Args args({});
        CWindApp app(args.argc(), args.argv());
        EXPECT_EQ(app.Run(), 1);
    }
    ASSERT_EQ(m_prompt.Messages().size(), 1u);
    EXPECT_EQ(m_prompt.Messages()[0].buttons, PromptButtons::OkCancel);
    EXPECT_TRUE(err.Lines().isEmpty()) << err.Lines().join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_database.DataPath(QStringLiteral("Missing.db"))));
}
TEST_F(WindAppTest, startEndedBeforeItsWindowShowed_writesTheSettingsButNoWindowPlaces)
{
    const QStringList places { "Left", "Top", "Right", "Bottom", "Split", "CompassLeft", "CompassTop",
        "CompassRight", "CompassBottom" };
    struct Case {
        const char* rule;
        QByteArray stored;
    };
    const Case cases[] = {
        { "a first start", "" },
        { "stored places stay as they were",
            "[Options]\nLeft=10\nTop=20\nRight=650\nBottom=500\nSplit=180\nCompassLeft=700\nCompassTop=40\n"
            "CompassRight=800\nCompassBottom=140\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const QString missing = m_database.DataPath(QStringLiteral("Missing.db"));
        // The Database line goes last and needs a group above it, so the case without stored
        // places gets the bare [Options] header.
        m_settings.WriteFile((c.stored.isEmpty() ? QByteArray("[Options]\n") : c.stored)
            + "Database=" + missing.toUtf8() + "\n");
        TestPrompt prompt;
        prompt.SetNextAnswer(PromptAnswer::Cancel);
        {
            Args args({});
            CWindApp app(args.argc(), args.argv());
            EXPECT_EQ(app.Run(), 1);
        }
        ASSERT_EQ(prompt.Messages().size(), 1u);
        auto store = m_settings.Store();
        // The file written above had no PollTime, so finding 300 shows that the settings were
        // saved although the start was given up.
        EXPECT_EQ(store->value(QStringLiteral("Options/PollTime")).toInt(), 300);
        for (const QString& key : places) {
            const QString name = QStringLiteral("Options/") + key;
            // A first start must leave no places at all. Otherwise the saved key and value are
            // looked for between two newlines, so that Left does not match inside CompassLeft, nor
            // 10 inside 100.
            if (c.stored.isEmpty())
                EXPECT_FALSE(store->contains(name)) << name.toStdString();
            else
                EXPECT_TRUE(
                    c.stored.contains("\n" + key.toUtf8() + "=" + store->value(name).toByteArray() + "\n"))
                    << name.toStdString() << " = " << store->value(name).toString().toStdString();
        }
    }
}
