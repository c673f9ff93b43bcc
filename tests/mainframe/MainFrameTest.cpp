#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QMenu>
#include <QSplitter>
#include <QTest>

#include "GuiApp.h"
#include "HintLog.h"
#include "settings/AppSettings.h"
#include "core/Document.h"
#include "core/Hints.h"
#include "db/WindDatabase.h"
#include "mainframe/MainFrame.h"

namespace {
AppSettings Defaults()
{
    AppSettings settings;
    settings.Left = 100;
    settings.Top = 100;
    settings.Right = 300;
    settings.Bottom = 300;
    settings.Split = 100;
    return settings;
}

struct Frame {
    explicit Frame(AppSettings& settings)
        : data(settings)
        , frame(std::make_unique<CMainFrame>(
              document, settings, data, [](QWidget* parent) { return new QWidget(parent); },
              [](QWidget* parent) { return new QWidget(parent); }, [this] { ++newDocuments; }))
    {
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }

    CDocument document;
    CWindDatabase data;
    int newDocuments = 0;
    std::unique_ptr<CMainFrame> frame;
};
} // namespace

TEST(MainFrame, opensAtTheStoredRectangleWithTheUpperPaneSplitPixelsHigh)
{
    GuiApp gui;
    AppSettings settings = Defaults();
    Frame f(settings);
    EXPECT_EQ(f.frame->geometry(), QRect(100, 100, 200, 200));
    EXPECT_EQ(f.frame->Splitter()->sizes().value(0), 100);
    EXPECT_EQ(f.frame->menuWidget(), nullptr);
}

TEST(MainFrame, placementAndSplitSurviveACloseAndAStart_alsoWhenMaximised)
{
    GuiApp gui;
    AppSettings settings = Defaults();
    {
        Frame f(settings);
        f.frame->setGeometry(40, 60, 420, 380);
        f.frame->Splitter()->setSizes({ 150, 200 });
        QTest::qWait(20);
        f.frame->showMaximized();
        QTest::qWait(20);
    }
    EXPECT_EQ(
        QRect(settings.Left, settings.Top, settings.Right - settings.Left, settings.Bottom - settings.Top),
        QRect(40, 60, 420, 380));
    EXPECT_EQ(settings.Split, 150);

    Frame again(settings);
    EXPECT_EQ(again.frame->geometry(), QRect(40, 60, 420, 380));
    EXPECT_EQ(again.frame->Splitter()->sizes().value(0), 150);
}

TEST(MainFrame, rectangleThatMeetsNoScreen_isMovedOntoThePrimaryScreen)
{
    GuiApp gui;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(CMainFrame::PlaceOnScreen(QRect(-5000, -4000, 300, 200)).size(), QSize(300, 200));
    EXPECT_TRUE(screen.contains(CMainFrame::PlaceOnScreen(QRect(-5000, -4000, 300, 200))));
    EXPECT_TRUE(screen.contains(CMainFrame::PlaceOnScreen(QRect(90000, 10, 99999, 99999))));
    // A window partly off the screen, left of it say, stays where it was.
    EXPECT_EQ(CMainFrame::PlaceOnScreen(QRect(-150, 20, 300, 200)), QRect(-150, 20, 300, 200));
}

TEST(MainFrame, statusBar_showsReadyTheLockPanesAndTheApplicationMenu)
{
    GuiApp gui;
    AppSettings settings = Defaults();
    Frame f(settings);
    const QLabel* message = f.frame->findChild<QLabel*>(QStringLiteral("messagePane"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), u"Ready");
    for (const char* pane : { "CAPPane", "NUMPane", "SCRLPane" }) {
        const QLabel* label = f.frame->findChild<QLabel*>(QLatin1String(pane));
        ASSERT_NE(label, nullptr) << pane;
        EXPECT_TRUE(label->text().isEmpty()) << pane;
    }
    const QList<QAction*> items = f.frame->ApplicationMenu()->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_TRUE(items[0]->isSeparator());
    EXPECT_EQ(items[1]->text(), u"&Options...");
    EXPECT_EQ(items[1]->statusTip(), u"Change application options");
    EXPECT_EQ(items[2]->text(), u"&Purge...");
    EXPECT_EQ(items[2]->statusTip(), u"Delete old observations from the database");
    EXPECT_EQ(items[3]->text(), u"&About...");
    EXPECT_EQ(items[3]->statusTip(), u"About box.");
}

TEST(MainFrame, ctrlN_runsTheCreationStepAgain)
{
    GuiApp gui;
    AppSettings settings = Defaults();
    Frame f(settings);
    f.frame->activateWindow();
    QTest::keyClick(f.frame.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(f.newDocuments, 1);
}

TEST(MainFrame, commandWithExtraLowBits_runsItsBaseCommand)
{
    GuiApp gui;
    AppSettings settings = Defaults();
    Frame f(settings);
    QStringList ran;
    f.frame->SetModalRunner([&ran](QDialog& dialog) {
        ran << dialog.objectName();
        return int(QDialog::Rejected);
    });
    HintLog hints;
    f.document.AddView(&hints);
    f.frame->OnSysCommand(32784 + 3);
    f.frame->OnSysCommand(32800 + 15);
    f.frame->OnSysCommand(32816 + 1);
    f.frame->OnSysCommand(32768);
    EXPECT_EQ(ran, QStringList({ "AboutDlg", "PurgeDlg", "Options" }));
    // Cancelled options still tell the views that the settings may have changed; a purge tells nothing.
    EXPECT_EQ(hints.hints, std::vector<int>({ HINT_SETTINGS_CHANGED }));
}
