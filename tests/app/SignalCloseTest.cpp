#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <QDialog>
#include <QEventLoop>
#include <QMenu>
#include <QTimer>

#include "Args.h"
#include "PrivateBus.h"
#include "SavedEnvironment.h"
#include "TempDatabase.h"
#include "TempSettings.h"
#include "app/WindApp.h"
#include "core/Prompt.h"
#include "core/SingleDocTemplate.h"
#include "mainframe/MainFrame.h"
#include "res/Resource.h"

namespace {
// A signal from the next turn of whichever loop runs then: the nested loop of what opens next.
void RaiseSoon(int signalNumber)
{
    QTimer::singleShot(0, QCoreApplication::instance(), [signalNumber] { std::raise(signalNumber); });
}
} // namespace

// The program's real message boxes and dialogs, as a person has them: no test prompt answers them.
class SignalClose : public testing::Test {
protected:
    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        ASSERT_FALSE(m_bus.Address().isEmpty()) << "dbus-daemon did not start";
        m_database.Create();
    }

    SavedEnvironment m_environment;
    PrivateBus m_bus;
    TempSettings m_settings;
    TempDatabase m_database;
};

TEST_F(SignalClose, whatIsOpenAtTheSignal_endsAsCancelledThenTheFrameCloses)
{
    struct Case {
        const char* name;
        // Opens it on the frame and raises a signal while it is open; true when it ended as a Cancel (or
        // has nothing to cancel).
        std::function<bool(CMainFrame&)> open;
    };
    const Case cases[] = {
        { "dialog",
            [](CMainFrame& frame) {
                QDialog dialog(&frame);
                RaiseSoon(SIGTERM);
                return dialog.exec() == QDialog::Rejected;
            } },
        { "question",
            [](CMainFrame& frame) {
                RaiseSoon(SIGHUP);
                return Prompt::Current().Message(QStringLiteral("Go on?"), PromptButtons::YesNo,
                           PromptIcon::Question, QString(), &frame)
                    == PromptAnswer::Cancel;
            } },
        { "application menu",
            [](CMainFrame& frame) {
                RaiseSoon(SIGINT);
                return frame.ApplicationMenu()->exec(frame.mapToGlobal(QPoint(10, 10))) == nullptr;
            } },
        { "plain nested loop",
            [](CMainFrame&) {
                QEventLoop loop;
                RaiseSoon(SIGTERM);
                QTimer::singleShot(100, &loop, &QEventLoop::quit);
                loop.exec();
                return true;
            } },
        { "message box over the options sheet",
            [](CMainFrame& frame) {
                PromptAnswer answer = PromptAnswer::Ok;
                QTimer::singleShot(0, &frame, [&] {
                    RaiseSoon(SIGTERM);
                    answer = Prompt::Current().Message(QStringLiteral("Keep it?"), PromptButtons::OkCancel,
                        PromptIcon::Question, QString(), &frame);
                });
                frame.OnSysCommand(IDM_OPTIONS);
                return answer == PromptAnswer::Cancel;
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_settings.WriteFile("[Options]\nObservationsURL=http://127.0.0.1:9/observations.html\n");
        Args args({});
        CWindApp app(args.argc(), args.argv());
        bool cancelled = false;
        bool openAfterwards = false;
        QTimer::singleShot(0, &app, [&] {
            auto& frame = static_cast<CMainFrame&>(*app.DocTemplate()->Frame());
            cancelled = c.open(frame);
            // The frame goes only once the code after the nested loop has run.
            openAfterwards = frame.isVisible();
        });
        QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(2); });
        EXPECT_EQ(app.Run(), 0);
        EXPECT_TRUE(cancelled);
        EXPECT_TRUE(openAfterwards);
        EXPECT_TRUE(m_settings.Store()->contains(QStringLiteral("Options/Left")));
    }
}

TEST_F(SignalClose, signalBeforeTheMainLoop_closesTheFrameOnceItRuns)
{
    Args args({});
    CWindApp app(args.argc(), args.argv());
    std::raise(SIGTERM);
    // A loop of the start-up's own, as a question's, takes the signal before there is a frame to close.
    QEventLoop early;
    QTimer::singleShot(100, &early, &QEventLoop::quit);
    early.exec();
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(app.Run(), 0);
    EXPECT_TRUE(m_settings.Store()->contains(QStringLiteral("Options/Left")));
}
