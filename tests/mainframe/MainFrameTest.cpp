/*
 * Checks the main window as a user meets it: where it opens and how it stores its place, its
 * status bar, caption and menu commands, and what a close does while a purge runs. Each test
 * starts a GuiApp, or a ScreensApp where the size of the screens matters, before it makes any
 * widget. Stored or Defaults builds the settings, and Frame then shows a CMainFrame on them with
 * plain widgets as its panes. The window works on the test's own settings object, so a test reads
 * back from it what the window wrote. Where a command opens a dialog, the test supplies a modal
 * runner in its place, and HintLog or TraceCapture records what was told.
 */
#include <algorithm>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMargins>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "DbRows.h"
#include "GuiApp.h"
#include "HintLog.h"
#include "SavedEnvironment.h"
#include "ScopedClock.h"
#include "TempDatabase.h"
#include "TestPrompt.h"
#include "TraceCapture.h"
#include "settings/AppSettings.h"
#include "core/Document.h"
#include "core/Hints.h"
#include "db/DaoDatabase.h"
#include "db/WindDatabase.h"
#include "graph/GraphView.h"
#include "mainframe/LockKeys.h"
#include "mainframe/MainFrame.h"
#include "mainframe/PurgeRunner.h"
#include "poll/WindDoc.h"
#include "rose/WindRoseWnd.h"

namespace {
// Right and Bottom lie one past the last pixel, so they come from the width and height and not
// from QRect::right(), which is one less. The rectangle (100, 100, 200, 200) gives Left 100, Right
// 300, Top 100 and Bottom 300.
AppSettings Stored(const QRect& rect, int split)
{
    AppSettings settings;
    settings.Left = rect.left();
    settings.Top = rect.top();
    settings.Right = rect.left() + rect.width();
    settings.Bottom = rect.top() + rect.height();
    settings.Split = split;
    settings.HasWindowRect = true;
    return settings;
}

// A window of 200 x 200 with an upper pane of 100 px, for tests to which the place does not matter
// or which resize the window themselves.
AppSettings Defaults()
{
    return Stored(QRect(100, 100, 200, 200), 100);
}

// The rectangle a first start should give: the size is cut to the area before it is centred, so
// that it cannot stick out. 800 x 560 in an area of 1024 x 700 at the origin gives (112, 70, 800,
// 560).
QRect Centred(const QSize& size, const QRect& area)
{
    QRect rect(area.topLeft(), size.boundedTo(area.size()));
    rect.moveCenter(area.center());
    return rect;
}

// A widget application on offscreen screens of these geometries, the first one primary. Its windows have
// no frame unless asked for, a frame that the platform tells once a window is shown.
class ScreensApp {
public:
    explicit ScreensApp(const QList<QRect>& screens, bool frames = false)
        : m_configured(Configure(m_dir, screens, frames))
    { }

    // False when the screen file could not be written. Tests assert it first, as without the file
    // their expected rectangles would be measured against other screens.
    bool Configured() const { return m_configured; }

private:
    // Static because it runs while the members are still being initialised. It touches only the
    // directory, which is constructed by then, and the process environment.
    static bool Configure(const QTemporaryDir& dir, const QList<QRect>& screens, bool frames)
    {
        QJsonArray list;
        for (const QRect& screen : screens) {
            // The name takes the size of the list before the append, so the screens are called
            // screen0, screen1 and so on.
            list.append(
                QJsonObject { { "name", QStringLiteral("screen%1").arg(list.size()) }, { "x", screen.x() },
                    { "y", screen.y() }, { "width", screen.width() }, { "height", screen.height() } });
        }
        const QString path = dir.filePath(QStringLiteral("screens.json"));
        QFile file(path);
        if (!dir.isValid() || !file.open(QIODevice::WriteOnly))
            return false;
        file.write(
            QJsonDocument(QJsonObject { { "screens", list }, { "windowFrameMargins", frames } }).toJson());
        file.close();
        // The offscreen platform reads its screens from the file named after configfile=. The
        // variable counts only for an application created later, so it has to be set before m_gui
        // is constructed.
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + path.toLocal8Bit());
        return true;
    }

    // The platform variable is the caller's again when the application has gone.
    SavedEnvironment m_environment;
    // The order of these members matters, as they are constructed from top to bottom: the
    // environment is saved before Configure changes it, the directory exists before a file is
    // written into it, and the application starts last. Destruction runs the other way, so the
    // application goes before its screen file and before the variable is restored.
    QTemporaryDir m_dir;
    bool m_configured;
    GuiApp m_gui;
};

// Needs a file that already holds the Station table; the callers have TempDatabase create it
// first. The path is opened as given and not looked up in the settings.
void CreateDatabaseWithStation(const QString& path, const QString& station)
{
    CDaoDatabase db;
    db.Open(path);
    db.Execute(QStringLiteral("INSERT INTO Station (Station) VALUES (?)"), { station });
}

// A shown main window with the document and database it works on. The settings stay the caller's
// and must outlive it. The window's callback for a new document captures this object to count its
// calls, so a Frame must stay where it was constructed.
struct Frame {
    explicit Frame(AppSettings& settings)
        : data(settings)
        , frame(std::make_unique<CMainFrame>(
              document, settings, data, [](QWidget* parent) { return new QWidget(parent); },
              [](QWidget* parent) { return new QWidget(parent); }, [this] { ++newDocuments; }))
    {
        frame->show();
        // Sizes, pane heights and frame margins are settled only when the window is on the screen,
        // so the wait spares each test its own. It is an EXPECT because the fatal assertions of
        // GoogleTest cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }

    CDocument document;
    CWindDatabase data;
    int newDocuments = 0;
    // Declared last, so that it is constructed from a finished document and database and destroyed
    // while both, and the counter, still exist.
    std::unique_ptr<CMainFrame> frame;
};
} // namespace

TEST(MainFrame, opensAtTheStoredRectangleWithTheUpperPaneSplitPixelsHigh)
{
    GuiApp gui;
    AppSettings settings = Defaults();
    Frame f(settings);
    // geometry() is the client area without any window frame, and the stored rectangle means that
    // same area.
    EXPECT_EQ(f.frame->geometry(), QRect(100, 100, 200, 200));
    EXPECT_EQ(f.frame->Splitter()->sizes().value(0), 100);
    EXPECT_EQ(f.frame->menuWidget(), nullptr);
}

TEST(MainFrame, placementAndSplitSurviveACloseAndAStart_alsoWhenMaximised)
{
    GuiApp gui;
    AppSettings settings = Defaults();
    {
        // The block ends the first window, and no close() is called: the settings read below must
        // have been written by the time the window is destroyed.
        Frame f(settings);
        f.frame->setGeometry(40, 60, 420, 380);
        f.frame->Splitter()->setSizes({ 150, 200 });
        QTest::qWait(20);
        // Maximising after the move separates the two geometries. Storing the maximised one would
        // lose (40, 60, 420, 380), to which the window should come back.
        f.frame->showMaximized();
        QTest::qWait(20);
    }
    // The width and height are the plain differences of the stored edges, the reverse of what
    // Stored does: 460 - 40 = 420 and 440 - 60 = 380.
    EXPECT_EQ(
        QRect(settings.Left, settings.Top, settings.Right - settings.Left, settings.Bottom - settings.Top),
        QRect(40, 60, 420, 380));
    EXPECT_EQ(settings.Split, 150);

    // A second window on the same settings object closes the circle: what was written must also be
    // read back to the same place and split.
    Frame again(settings);
    EXPECT_EQ(again.frame->geometry(), QRect(40, 60, 420, 380));
    EXPECT_EQ(again.frame->Splitter()->sizes().value(0), 150);
}

TEST(MainFrame, firstStart_opensCentredOnThePrimaryScreenWithTheUpperPaneAtTwoFifths)
{
    struct Case {
        QRect screen;
        QSize window;
    };
    // The window takes 60 % of each side of the screen, at least 800 x 560 and at most the screen.
    // 2800 x 1800 gives 1680 x 1080. 900 x 500 would give 540 x 300, is raised to 800 x 560 and
    // then loses 60 px of height to the screen.
    const Case cases[] = {
        // 60 % of the screen falls short of 800 x 560.
        { QRect(0, 0, 1024, 700), QSize(800, 560) },
        { QRect(0, 0, 2800, 1800), QSize(1680, 1080) },
        // A screen smaller than 800 x 560 takes the window whole.
        { QRect(0, 0, 720, 500), QSize(720, 500) },
        { QRect(0, 0, 900, 500), QSize(800, 500) },
    };
    for (const Case& c : cases) {
        // The screens are fixed when the application starts, so each case needs an application of
        // its own. The second screen begins right beside the first and is larger than it, so a
        // window sized or centred on the wrong one would not pass.
        ScreensApp app({ c.screen, QRect(c.screen.right() + 1, 0, 3000, 2000) });
        ASSERT_TRUE(app.Configured());
        // The expected sizes are fractions of the whole screen, so nothing may be taken off it for
        // a panel.
        ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), c.screen);
        AppSettings settings = Stored(QRect(100, 100, 200, 200), 100);
        // The rectangle and the split stay filled with usable values, which shows that the flag
        // alone turns both of them off.
        settings.HasWindowRect = false;
        Frame f(settings);
        EXPECT_EQ(f.frame->geometry(), Centred(c.window, c.screen)) << testing::PrintToString(c.screen);
        // Two fifths in whole pixels: 560 gives 224, 1080 gives 432 and 500 gives 200.
        EXPECT_EQ(f.frame->Splitter()->sizes().value(0), c.window.height() * 2 / 5)
            << testing::PrintToString(c.screen);
    }
}

TEST(MainFrame, storedRectangleThatDoesNotFit_opensAsAtAFirstStartAndSaysSo)
{
    struct Case {
        int left, top, right, bottom;
        const char* told;
    };
    // Rectangles without an area: no width, no height, then the left and right edges swapped, then
    // the top and bottom ones. The text is how the trace must name the four edges.
    const Case cases[] = {
        { 100, 100, 100, 300, "100,100,100,300" },
        { 100, 100, 300, 100, "100,100,300,100" },
        { 300, 100, 100, 300, "300,100,100,300" },
        { 100, 300, 300, 100, "100,300,300,100" },
    };
    const QRect screen(0, 0, 1024, 700);
    ScreensApp app({ screen });
    ASSERT_TRUE(app.Configured());
    for (const Case& c : cases) {
        // The edges are set one by one below because they are the subject here; going through a
        // QRect would turn them into a position and a size first.
        AppSettings settings = Stored(QRect(), 100);
        settings.Left = c.left;
        settings.Top = c.top;
        settings.Right = c.right;
        settings.Bottom = c.bottom;
        // Starts to listen before the window is made, since the stored place is judged while it
        // opens.
        TraceCapture trace;
        Frame f(settings);
        // 60 % of 1024 x 700 is 614 x 420, below the least size on both sides, so the window opens
        // at 800 x 560.
        EXPECT_EQ(f.frame->geometry(), Centred(QSize(800, 560), screen)) << c.told;
        EXPECT_EQ(f.frame->Splitter()->sizes().value(0), 224) << c.told;
        EXPECT_TRUE(trace.Contains(QString::fromUtf8(c.told))) << trace.All().toStdString();
    }
}

TEST(MainFrame, storedSplitThatLeavesEitherPaneTooLowToUse_isTakenAsAtAFirstStart_inTheWindowAsPlaced)
{
    ScreensApp app({ QRect(0, 0, 1024, 700) });
    ASSERT_TRUE(app.Configured());
    const QRect window(100, 100, 400, 500);
    const int firstStart = window.height() * 2 / 5;
    // The height that both panes share is measured on a real window, because the status bar and
    // the splitter handle take an amount that depends on style and font.
    int room = 0;
    {
        AppSettings settings = Stored(window, firstStart);
        Frame f(settings);
        room = f.frame->Splitter()->height() - f.frame->Splitter()->handleWidth();
    }
    // Both panes need 48 px. With less than twice that, the smallest and the largest accepted
    // split would cross and the cases below would contradict each other.
    ASSERT_GT(room, 2 * 48);
    struct Case {
        QRect stored;
        int split;
        int expected;
    };
    // Both limits are tried from either side. A split of 48 is kept and 47 is not; room - 48
    // leaves the lower pane exactly 48 and is kept, while room - 47 leaves it 47 and is not. A
    // refused split becomes 500 * 2 / 5 = 200.
    const Case cases[] = {
        { window, 10, firstStart },
        { window, 47, firstStart },
        { window, 48, 48 },
        { window, room - 48, room - 48 },
        { window, room - 47, firstStart },
        { window, room, firstStart },
        { window, window.height(), firstStart },
        { window, -40, firstStart },
        // Stored on a taller screen: the window is shrunk to 700 px, where the stored split leaves the
        // lower pane nothing.
        { QRect(100, 0, 400, 900), 690, 700 * 2 / 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.split << " in " << testing::PrintToString(c.stored));
        AppSettings settings = Stored(c.stored, c.split);
        TraceCapture trace;
        Frame f(settings);
        EXPECT_EQ(f.frame->Splitter()->sizes().value(0), c.expected);
        // The trace must speak of the split exactly when another one was used. The space after the
        // number keeps a split of 10 from being found in a message about 100.
        EXPECT_EQ(trace.Contains(QStringLiteral("A Split of %1 ").arg(c.split)), c.expected != c.split)
            << trace.All().toStdString();
    }
}

TEST(MainFrame, storedRectangle_comesWhollyOntoTheScreenItLiesOnMost_shrunkWhereLarger_elseStaysAsStored)
{
    const QRect primary(0, 0, 1024, 700);
    const QRect second(1024, 0, 1920, 1080);
    struct Case {
        QList<QRect> screens;
        QRect stored;
        QRect expected;
    };
    // A window that fits is left alone; others move by the least that brings them in. In the
    // fourth case 1152 px are cut to 1024, and the top goes to 700 - 648 = 52. The rectangle at
    // 800 has 224 of its 400 px on the primary screen, so it moves to 1024 - 400 = 624. The last
    // two touch no screen and come to the primary one, although the second screen is nearer to
    // 90000.
    const Case cases[] = {
        { { primary, second }, QRect(100, 100, 400, 300), QRect(100, 100, 400, 300) },
        { { primary, second }, primary, primary },
        { { primary, second }, QRect(1408, 216, 1152, 648), QRect(1408, 216, 1152, 648) },
        // Saved centred on 1920 x 1080 and started on 1024 x 700 alone.
        { { primary }, QRect(384, 216, 1152, 648), QRect(0, 52, 1024, 648) },
        // Only a 20 px corner shows.
        { { primary }, QRect(-780, -540, 800, 560), QRect(0, 0, 800, 560) },
        { { primary, second }, QRect(1004, 1060, 400, 300), QRect(1024, 780, 400, 300) },
        // Across both screens, most of it on the primary one.
        { { primary, second }, QRect(800, 100, 400, 300), QRect(624, 100, 400, 300) },
        { { primary, second }, QRect(-5000, -4000, 300, 200), QRect(0, 0, 300, 200) },
        { { primary, second }, QRect(90000, 10, 99999, 99999), primary },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.stored));
        ScreensApp app(c.screens);
        ASSERT_TRUE(app.Configured());
        AppSettings settings = Stored(c.stored, 100);
        Frame f(settings);
        EXPECT_EQ(f.frame->geometry(), c.expected);
    }
}

TEST(MainFrame, theWholeFrameComesOntoTheScreen_whereItsMarginsAreKnown)
{
    ScreensApp app({ QRect(0, 0, 1024, 700) });
    ASSERT_TRUE(app.Configured());
    // Left, top, right and bottom: a frame with a title bar of 30 px and edges of 4 px.
    const QMargins titleBar(4, 30, 4, 4);
    struct Case {
        QRect client;
        QMargins frame;
        QRect expected;
    };
    // Client areas go in and come out, but it is the frame around them that has to fit. A top of
    // 29 would put the title bar at -1, so it becomes 30. In the fourth case the left edge needs 4
    // px, and the bottom gives 700 - 4 - 300 = 396. The full screen shrinks to 1024 - 8 = 1016 by
    // 700 - 34 = 666.
    const Case cases[] = {
        { QRect(100, 30, 400, 300), titleBar, QRect(100, 30, 400, 300) },
        { QRect(100, 29, 400, 300), titleBar, QRect(100, 30, 400, 300) },
        { QRect(100, 0, 400, 300), QMargins(), QRect(100, 0, 400, 300) },
        { QRect(3, 500, 400, 300), titleBar, QRect(4, 396, 400, 300) },
        // The client area of a window that filled the screen without a frame.
        { QRect(0, 0, 1024, 700), titleBar, QRect(4, 30, 1016, 666) },
    };
    // KeepOnScreen works on plain rectangles, so no window is needed. It is given no screen either
    // and has to find one among those of the application.
    for (const Case& c : cases)
        EXPECT_EQ(CMainFrame::KeepOnScreen(c.client, c.frame), c.expected)
            << testing::PrintToString(c.client);
}

TEST(MainFrame, theWholeFrameComesOntoTheScreen_onceShownWithTheMarginsThePlatformTells)
{
    const QRect screen(0, 0, 1024, 700);
    ScreensApp app({ screen }, true);
    ASSERT_TRUE(app.Configured());
    // The margins are the platform's choice, so the expected results are relations between the
    // frame, the client area and the stored rectangle, not fixed numbers.
    const auto unchanged = [](const QRect& frame, const QRect& client, const QRect& stored) {
        return client == stored && frame.contains(client);
    };
    const auto intoTopLeft = [&screen](const QRect& frame, const QRect& client, const QRect& stored) {
        return frame.topLeft() == screen.topLeft() && client.size() == stored.size();
    };
    const auto intoBottomRight = [&screen](const QRect& frame, const QRect& client, const QRect& stored) {
        return frame.bottomRight() == screen.bottomRight() && client.size() == stored.size();
    };
    const auto fillsTheScreen
        = [&screen](const QRect& frame, const QRect&, const QRect&) { return frame == screen; };
    struct Case {
        QRect stored;
        std::function<bool(const QRect&, const QRect&, const QRect&)> expected;
    };
    // The third rectangle ends exactly at the corner of the screen, as 700 + 324 = 1024 and 500 +
    // 200 = 700. It would fit without a frame, so only the margins can push the window back.
    const Case cases[] = {
        { QRect(100, 100, 400, 300), unchanged },
        { QRect(0, 0, 400, 300), intoTopLeft },
        { QRect(700, 500, 324, 200), intoBottomRight },
        { screen, fillsTheScreen },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.stored));
        AppSettings settings = Stored(c.stored, 100);
        Frame f(settings);
        const QRect frame = f.frame->frameGeometry();
        const QRect client = f.frame->geometry();
        // Without margins the frame and the client area are equal, and the checks below would say
        // nothing about frames.
        ASSERT_NE(frame, client) << "the platform tells no frame";
        EXPECT_TRUE(screen.contains(frame)) << testing::PrintToString(frame);
        EXPECT_TRUE(c.expected(frame, client, c.stored))
            << testing::PrintToString(frame) << " around " << testing::PrintToString(client);
    }
}

TEST(MainFrame, statusBar_showsReadyAndTheApplicationMenu_withoutLockPanesWhereThePlatformTellsNoStates)
{
    GuiApp gui;
    ASSERT_EQ(QGuiApplication::platformName(), u"offscreen");
    // Where the lock states cannot be told there is no LockKeys object, and the window then leaves
    // the three panes out instead of showing them empty.
    EXPECT_EQ(LockKeys::ForApplication(), nullptr);
    AppSettings settings = Defaults();
    Frame f(settings);
    const QLabel* message = f.frame->findChild<QLabel*>(QStringLiteral("messagePane"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), u"Ready");
    for (const char* pane : { "CAPPane", "NUMPane", "SCRLPane" })
        EXPECT_EQ(f.frame->findChild<QLabel*>(QLatin1String(pane)), nullptr) << pane;

    // A narrow window keeps the message and the whole Menu button in its status bar.
    const QToolButton* menu = f.frame->findChild<QToolButton*>(QStringLiteral("menuButton"));
    ASSERT_NE(menu, nullptr);
    // Gives the layout time to place the button and the message before they are measured.
    QTest::qWait(20);
    EXPECT_TRUE(f.frame->statusBar()->rect().contains(menu->geometry()))
        << testing::PrintToString(menu->geometry());
    // The label must be at least as wide as its text, or Ready would be shown cut.
    EXPECT_GE(message->width(), message->fontMetrics().horizontalAdvance(message->text()));
    const QList<QAction*> items = f.frame->ApplicationMenu()->actions();
    // Fatal, because the lines below index the list. The positions count elsewhere too: other
    // tests trigger Export as item 3 and Wind Rose as item 4.
    ASSERT_EQ(items.size(), 6);
    EXPECT_TRUE(items[0]->isSeparator());
    EXPECT_EQ(items[1]->text(), u"&Options...");
    EXPECT_EQ(items[1]->statusTip(), u"Change application options");
    EXPECT_EQ(items[2]->text(), u"&Purge...");
    EXPECT_EQ(items[2]->statusTip(), u"Delete old observations from the database");
    EXPECT_EQ(items[3]->text(), u"&Export...");
    EXPECT_EQ(items[3]->statusTip(), u"Export observations to a CSV file");
    EXPECT_EQ(items[4]->text(), u"Wind &Rose...");
    EXPECT_EQ(items[4]->statusTip(), u"Show from where and how strong the wind blew at a station");
    EXPECT_EQ(items[5]->text(), u"&About...");
    EXPECT_EQ(items[5]->statusTip(), u"About box.");
}

TEST(MainFrame, longMessage_endsInDotsWithoutWideningTheWindow_andShowsWholeInItsTooltip)
{
    GuiApp gui;
    AppSettings settings = Defaults();
    Frame f(settings);
    f.frame->resize(400, 300);
    QTest::qWait(20);
    QLabel* message = f.frame->findChild<QLabel*>(QStringLiteral("messagePane"));
    ASSERT_NE(message, nullptr);
    const QString reason
        = QStringLiteral("Could not fetch http://127.0.0.1:9/observations.html: Failed to "
                         "connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server");
    f.frame->SetIdleMessage(reason);
    QTest::qWait(20);
    // A plain QLabel asks for the full width of its text and would push the window wider, so the
    // message pane must not pass that demand on.
    EXPECT_EQ(f.frame->width(), 400);
    // The label keeps the whole message; only what is painted is shortened. Code that reads the
    // text never sees the dots.
    EXPECT_EQ(message->text(), reason);
    EXPECT_EQ(message->toolTip(), reason);
    // The picture shows the start of the message and its dots, inside the pane.
    const QImage picture = message->grab().toImage();
    EXPECT_EQ(picture.width(), message->width());

    // A message that fits needs no tooltip.
    f.frame->SetIdleMessage(QString());
    EXPECT_EQ(message->text(), u"Ready");
    EXPECT_TRUE(message->toolTip().isEmpty());
}

TEST(MainFrame, caption_isTheProgramAloneWhileNoStationIsShown)
{
    GuiApp gui;
    AppSettings settings = Defaults();
    Frame f(settings);
    ASSERT_TRUE(f.document.OnNewDocument());
    EXPECT_EQ(f.frame->windowTitle(), u"Zephyrix");
    // The frame is not called here: the caption has to follow from the change in the document
    // alone, with the program name added after a dash.
    f.document.SetTitle(QStringLiteral("banksia 15.0kts NNE 12.2'C 02:05PM"));
    EXPECT_EQ(f.frame->windowTitle(), u"banksia 15.0kts NNE 12.2'C 02:05PM - Zephyrix");
    // The station un-marked for the title bar.
    f.document.SetTitle(QString());
    EXPECT_EQ(f.frame->windowTitle(), u"Zephyrix");
}

TEST(MainFrame, ctrlN_runsTheCreationStepAgain)
{
    GuiApp gui;
    AppSettings settings = Defaults();
    Frame f(settings);
    // Shortcuts reach only the active window, so the key press would be lost without this.
    f.frame->activateWindow();
    QTest::keyClick(f.frame.get(), Qt::Key_N, Qt::ControlModifier);
    // Exactly one also shows that opening the window does not run the step by itself.
    EXPECT_EQ(f.newDocuments, 1);
}

TEST(MainFrame, commandWithExtraLowBits_runsItsBaseCommand)
{
    GuiApp gui;
    const TempDatabase data;
    AppSettings settings = Defaults();
    settings.Database = data.Create();
    Frame f(settings);
    QStringList ran;
    // Stands in for running the dialog modally, which would wait for a user. It notes which dialog
    // was asked for and answers as if it had been cancelled.
    f.frame->SetModalRunner([&ran](QDialog& dialog) {
        ran << dialog.objectName();
        return int(QDialog::Rejected);
    });
    HintLog hints;
    f.document.AddView(&hints);
    // The low four bits of a command are ignored, as Windows does with system commands: 32784 + 3
    // is 0x8013 and runs 0x8010, and 32800 + 15 is 0x802F and runs 0x8020. 32768 is a base without
    // a command here and opens nothing, so four dialogs come from five calls.
    f.frame->OnSysCommand(32784 + 3);
    f.frame->OnSysCommand(32800 + 15);
    f.frame->OnSysCommand(32816 + 1);
    f.frame->OnSysCommand(32832 + 7);
    f.frame->OnSysCommand(32768);
    EXPECT_EQ(ran, QStringList({ "AboutDlg", "PurgeDlg", "Options", "ExportDlg" }));
    // Cancelled options still tell the views that the settings may have changed; a purge or an export
    // tells nothing.
    EXPECT_EQ(hints.hints, std::vector<int>({ HINT_SETTINGS_CHANGED }));
}

TEST(MainFrame, optionsApply_tellsTheViewsAtOnce_andOkOrCancelTellsThemAgainAfterTheSheet)
{
    GuiApp gui;
    AppSettings settings = Defaults();
    settings.SpeedUnitName = QStringLiteral("kts");
    // The General page lets the sheet move on to another page only with a poll interval it takes.
    settings.PollTime = 300;
    Frame f(settings);
    HintLog hints;
    f.document.AddView(&hints);
    std::vector<int> whileOpen;
    QString unitWhenTold;
    // Works the real sheet while it is open. Copies of the hints and the unit are taken between
    // Apply and Cancel, since afterwards it could no longer be told which of the two caused what.
    f.frame->SetModalRunner([&](QDialog& sheet) {
        sheet.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&sheet));
        QTabBar* tabs = sheet.findChild<QTabWidget*>(QStringLiteral("tabs"))->tabBar();
        // The tab at index 3 is the Units page.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(3).center());
        auto* speed = sheet.findChild<QComboBox*>(QStringLiteral("speedUnit"));
        speed->setFocus();
        // One step down from the stored kts is m/s, the name expected in the settings below.
        QTest::keyClick(speed, Qt::Key_Down);
        QTest::mouseClick(sheet.findChild<QPushButton*>(QStringLiteral("apply")), Qt::LeftButton);
        whileOpen = hints.hints;
        unitWhenTold = settings.SpeedUnitName;
        QTest::mouseClick(sheet.findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
        return sheet.result();
    });
    f.frame->OnSysCommand(32816);
    EXPECT_EQ(whileOpen, std::vector<int>({ HINT_SETTINGS_CHANGED }));
    EXPECT_EQ(unitWhenTold, QStringLiteral("m/s"));
    // The second hint comes after the sheet has closed, even though it was closed with Cancel.
    EXPECT_EQ(hints.hints, std::vector<int>({ HINT_SETTINGS_CHANGED, HINT_SETTINGS_CHANGED }));
}

TEST(MainFrame, exportItem_opensTheExportDialogOnTheDatabaseOfTheSettings)
{
    GuiApp gui;
    const TempDatabase data;
    CreateDatabaseWithStation(data.Create(QStringLiteral("Winds.db")), QStringLiteral("Rottnest"));
    AppSettings settings = Defaults();
    // Only a file name is stored, so the dialog finds the station only if it looks the name up in
    // the folder where TempDatabase created the file.
    settings.Database = QStringLiteral("Winds.db");
    Frame f(settings);
    QStringList listed;
    f.frame->SetModalRunner([&listed](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), u"Export Observations");
        const auto* list = dialog.findChild<QListWidget*>(QStringLiteral("stationList"));
        // Without a list the loop is skipped and listed stays empty, so the comparison at the end
        // fails instead of the test crashing here.
        for (int row = 0; list && row < list->count(); ++row)
            listed << list->item(row)->text();
        return int(QDialog::Rejected);
    });
    f.frame->ApplicationMenu()->actions().at(3)->trigger();
    EXPECT_EQ(listed, QStringList({ "Rottnest" }));
}

TEST(MainFrame, windRoseItem_opensTheWindowOnTheSettingsDatabaseAtTheGraphsFirstStation)
{
    GuiApp gui;
    const TempDatabase data;
    const QString path = data.Create(QStringLiteral("Winds.db"));
    CreateDatabaseWithStation(path, QStringLiteral("Rottnest"));
    {
        CDaoDatabase db;
        db.Open(path);
        // Albany comes before Rottnest in the alphabet, so a window that simply took the first
        // name in that order would show the wrong station.
        db.Execute(QStringLiteral("INSERT INTO Station (Station) VALUES ('Albany')"));
    }
    AppSettings settings = Defaults();
    settings.Database = QStringLiteral("Winds.db");
    GraphSeries series;
    series.SetStation(QStringLiteral("Rottnest"));
    settings.m_series.push_back(series);
    Frame f(settings);
    f.frame->ApplicationMenu()->actions().at(4)->trigger();
    // The window is looked up among the children of the frame, so it must have been created with
    // the frame as its parent.
    auto* window = f.frame->findChild<CWindRoseWnd*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->findChild<QComboBox*>(QStringLiteral("station"))->currentText(), u"Rottnest");
    window->close();
}

TEST(MainFrame, closeDuringAPurge_asksWhetherToStopIt_andClosesOnceThePurgeHasToldItsCount)
{
    GuiApp gui;
    const TempDatabase data;
    const QString path = data.Create();
    CreateDatabaseWithStation(path, QStringLiteral("Rottnest"));
    struct Case {
        const char* name;
        std::optional<PromptAnswer> answer; // none: an unattended close
        const char* count;
    } const cases[] = {
        { "stop", PromptAnswer::Yes, "0 Records deleted!" },
        { "finish", PromptAnswer::No, "1 Records deleted!" },
        { "unattended", std::nullopt, "0 Records deleted!" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Each round needs one row older than the purge date. After the stop case the row is
            // still there, and OR IGNORE passes over it; after the finish case it was deleted and
            // is inserted anew.
            CDaoDatabase db;
            db.Open(path);
            InsertObservations(db, QStringLiteral("VALUES (1, '2026-12-01 10:00:00', 1, 1, 1)"), {},
                QStringLiteral("INSERT OR IGNORE"));
        }
        TestPrompt prompt;
        AppSettings settings = Defaults();
        settings.Database = path;
        Frame f(settings);
        HintLog hints;
        f.document.AddView(&hints);
        // Another writer holds the file, so that the purge is still waiting when the window closes.
        CDaoDatabase writer;
        writer.Open(path);
        // Held by pointer so that the lock can be released in the middle of the test, after the
        // close has been tried.
        auto lock = std::make_unique<CDaoTransaction>(writer);
        CPurgeRunner& purge = *f.frame->PurgeRunner();
        ASSERT_TRUE(purge.Start(path, DateTime(2026, 12, 10)));

        if (c.answer)
            prompt.SetNextAnswer(*c.answer);
        // The first close is refused in all three cases, whatever the answer was. The window stays
        // until the purge has ended and then closes by itself.
        const bool closed = c.answer ? f.frame->close() : f.frame->CloseUnattended();
        EXPECT_FALSE(closed);
        EXPECT_TRUE(f.frame->isVisible());
        ASSERT_EQ(prompt.Messages().size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(prompt.Messages()[0].text, u"A purge is running. Stop it?");
        }

        // Lets the waiting purge go on, either to its end or to the point where it notices that it
        // should stop.
        lock.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f.frame->isVisible(); }, 10000));
        ASSERT_FALSE(prompt.Messages().empty());
        EXPECT_EQ(prompt.Messages().back().text, QString::fromUtf8(c.count));
        // The views are told once that the data changed, even where the purge was stopped and
        // deleted nothing.
        EXPECT_EQ(hints.hints, std::vector<int>({ HINT_DATA_CHANGED }));
        f.document.RemoveView(&hints);
    }
}

TEST(MainFrame, purgeEnd_reloadsTheGraphsSeries_whichNoLongerHoldThePurgedRows)
{
    GuiApp gui;
    // Holds the present at the afternoon of 22 December, so that the two graph days and the rows
    // below fit together whenever the test runs.
    const ScopedClock clock(DateTime(2026, 12, 22, 14, 35, 0));
    const TempDatabase temp;
    TestPrompt prompt;
    AppSettings settings = Defaults();
    settings.Database = temp.Create();
    CreateDatabaseWithStation(settings.Database, QStringLiteral("Sandy Point"));
    {
        CDaoDatabase db;
        db.Open(settings.Database);
        InsertObservations(db,
            QStringLiteral("VALUES (1, '2026-12-21 08:00:00', 5, 1, 4), "
                           "(1, '2026-12-21 16:00:00', 6, 2, 12), (1, '2026-12-22 09:00:00', 7, 3, 20)"));
    }
    settings.GraphDays = 2;
    GraphSeries speed;
    speed.SetStation(QStringLiteral("Sandy Point"));
    speed.SetReading(QStringLiteral("Wind Speed"));
    settings.m_series.push_back(speed);

    CWindDatabase data(settings);
    ASSERT_TRUE(data.LoadCaches());
    CWindDoc document(settings, data);
    document.m_graphDay = DateTime(2026, 12, 22);
    document.ReloadGraphData();
    // The series are loaded in the background and may be read only when loading has ended. Two
    // days up to the 22nd take in all three rows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !document.IsLoadingGraph(); }, 5000));
    ASSERT_EQ(settings.m_series.front().m_points.size(), 3u);
    {
        CMainFrame frame(
            document, settings, data, [](QWidget* parent) { return new QWidget(parent); },
            [&document](QWidget* parent) { return new CWindGraphView(document, parent); }, [] {});
        HintLog hints;
        document.AddView(&hints);
        // Made before the purge starts, so that a quick finish cannot slip by unseen.
        QSignalSpy finished(frame.PurgeRunner(), &CPurgeRunner::finished);
        // Purges what lies before 22 December: the two rows of the 21st go, and the one of 09:00
        // on the 22nd stays with its speed of 20.
        ASSERT_TRUE(frame.PurgeRunner()->Start(settings.Database, DateTime(2026, 12, 22)));
        ASSERT_TRUE(finished.wait(10000));
        // The end of the purge only starts the reload, so the points are read after a second wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !document.IsLoadingGraph(); }, 5000));

        const GraphSeries& loaded = settings.m_series.front();
        ASSERT_EQ(loaded.m_points.size(), 1u);
        EXPECT_EQ(loaded.m_points.front().value, 20.0f);
        EXPECT_EQ(loaded.m_firstTime, DateTime(2026, 12, 22, 9, 0, 0));
        // The reload tells the views of its data, so that the list refills as after a poll.
        EXPECT_EQ(std::count(hints.hints.begin(), hints.hints.end(), HINT_DATA_CHANGED), 1);
        document.RemoveView(&hints);
    }
}
