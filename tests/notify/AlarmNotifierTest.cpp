/*
 * Drives CAlarmNotifier over a private D-Bus bus, where NotificationService takes the desktop's
 * part and records the calls it receives. Notify() is asynchronous, so a test waits for the
 * answered signal before it looks at the recorded calls or the trace. The bool in that signal
 * tells whether the notification was shown. Failures are judged by the trace lines that contain
 * kOff, whose number must not grow while the same failure repeats.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Args.h"
#include "NotificationService.h"
#include "PrivateBus.h"
#include "SavedEnvironment.h"
#include "TraceCapture.h"
#include "notify/AlarmNotifier.h"

namespace {
const QString kOff = QStringLiteral("Alarm notifications are off: ");
using Received = NotificationService::Received;
} // namespace

class AlarmNotifierTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_bus.Address().isEmpty()) << "dbus-daemon did not start"; }

    // Asks for a notification and waits until the notifier has its answer.
    static bool NotifyAndWait(CAlarmNotifier& notifier, QSignalSpy& answers)
    {
        // The count is taken before the call, so an answer that comes while Notify() still runs
        // counts too. Comparing with it, not with a fixed number, lets a test use one spy for
        // several notifications. The wait runs the event loop and gives up after 10 s.
        const qsizetype before = answers.count();
        notifier.Notify(QStringLiteral("Wind alarm: Tarifa"), QStringLiteral("18.4kts SSW at 14:30"));
        return QTest::qWaitFor([&] { return answers.count() > before; }, 10000);
    }
    // Needs at least one recorded answer, so callers assert NotifyAndWait() first.
    static bool LastShown(const QSignalSpy& answers) { return answers.last().at(0).toBool(); }
    QStringList OffLines() const { return m_trace.Texts().filter(kOff); }

    SavedEnvironment m_environment;
    PrivateBus m_bus;
    // Stands before m_app because QCoreApplication keeps referring to argc and argv for as long as
    // it lives.
    Args m_args { {} };
    QCoreApplication m_app { m_args.argc(), m_args.argv() };
    TraceCapture m_trace;
};

TEST_F(AlarmNotifierTest, showsTheAlarmAsADesktopNotificationOfZephyrix)
{
    NotificationService service(m_bus.Connect(QStringLiteral("service")));
    ASSERT_TRUE(service.Start());
    CAlarmNotifier notifier(m_bus.Connect(QStringLiteral("notifier")));
    QSignalSpy answers(&notifier, &CAlarmNotifier::answered);

    ASSERT_TRUE(NotifyAndWait(notifier, answers));
    EXPECT_TRUE(LastShown(answers));
    ASSERT_EQ(service.calls.size(), 1);
    const Received& call = service.calls.front();
    // The D-Bus types in the order of the fields checked below: s app name, u replaced id, sss
    // icon, summary and body, as actions, a{sv} hints, i timeout.
    EXPECT_EQ(call.signature, QStringLiteral("susssasa{sv}i"));
    EXPECT_EQ(call.appName, QStringLiteral("Zephyrix"));
    // An id of 0 asks for a new notification instead of replacing one on the screen.
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.appIcon, QStringLiteral("zephyrix"));
    EXPECT_EQ(call.summary, QStringLiteral("Wind alarm: Tarifa"));
    EXPECT_EQ(call.body, QStringLiteral("18.4kts SSW at 14:30"));
    EXPECT_TRUE(call.actions.isEmpty());
    EXPECT_EQ(call.hints.keys(), QStringList({ QStringLiteral("desktop-entry"), QStringLiteral("urgency") }));
    const QVariant urgency = call.hints.value(QStringLiteral("urgency"));
    // The type is checked apart from the value because toInt() would also accept an int, while the
    // notification standard wants a byte here; 1 is normal urgency.
    EXPECT_EQ(urgency.typeId(), QMetaType::UChar);
    EXPECT_EQ(urgency.toInt(), 1);
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")), QStringLiteral("org.brackenfold.Zephyrix"));
    // -1 leaves the time on the screen to the notification server.
    EXPECT_EQ(call.expireTimeout, -1);
    EXPECT_TRUE(OffLines().isEmpty()) << m_trace.All().toStdString();
}

TEST_F(AlarmNotifierTest, withoutAServiceOrABus_tracesWhyOnceAndGoesOn)
{
    QTemporaryDir nowhere;
    ASSERT_TRUE(nowhere.isValid());
    // Not started yet: the "no service" case must run before the "error reply" case starts it, so
    // the order of the cases matters.
    NotificationService refusing(m_bus.Connect(QStringLiteral("refusing")), QStringLiteral("Shutting down"));
    struct Case {
        const char* name;
        std::function<QDBusConnection()> connection;
        QString reasonHas;
    };
    const Case cases[] = {
        { "no service", [&] { return m_bus.Connect(QStringLiteral("no service")); },
            NotificationService::Name },
        { "error reply",
            [&] {
                refusing.Start();
                return m_bus.Connect(QStringLiteral("error reply"));
            },
            QStringLiteral("Shutting down") },
        { "no bus",
            [&] {
                return QDBusConnection::connectToBus(
                    QStringLiteral("unix:path=") + nowhere.filePath(QStringLiteral("bus")),
                    QStringLiteral("no bus"));
            },
            nowhere.filePath(QStringLiteral("bus")) },
    };
    // Runs on across the cases because they share m_trace: one line is expected after the first
    // case, two after the second, three after the third, although two notifications fail in each.
    qsizetype traced = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAlarmNotifier notifier(c.connection());
        QSignalSpy answers(&notifier, &CAlarmNotifier::answered);

        ASSERT_TRUE(NotifyAndWait(notifier, answers));
        ASSERT_TRUE(NotifyAndWait(notifier, answers));
        EXPECT_FALSE(LastShown(answers));
        // The second failure, for the same reason, adds no line.
        const QStringList off = OffLines();
        ASSERT_EQ(off.size(), ++traced) << m_trace.All().toStdString();
        EXPECT_TRUE(off.back().startsWith(kOff)) << off.back().toStdString();
        EXPECT_TRUE(off.back().endsWith(u'\n')) << off.back().toStdString();
        EXPECT_TRUE(off.back().contains(c.reasonHas)) << off.back().toStdString();
    }
    // connectToBus() files the connection under its name, where it stays until it is dropped by
    // that name.
    QDBusConnection::disconnectFromBus(QStringLiteral("no bus"));
    // Both notifications of the "error reply" case reached the service; those of the other two
    // cases could not.
    EXPECT_EQ(refusing.calls.size(), 2);
}

TEST_F(AlarmNotifierTest, usesAServiceThatStartsLater_andTracesAFailureAfterASuccessAgain)
{
    NotificationService service(m_bus.Connect(QStringLiteral("service")));
    CAlarmNotifier notifier(m_bus.Connect(QStringLiteral("notifier")));
    QSignalSpy answers(&notifier, &CAlarmNotifier::answered);

    ASSERT_TRUE(NotifyAndWait(notifier, answers));
    EXPECT_FALSE(LastShown(answers));
    EXPECT_EQ(OffLines().size(), 1);

    ASSERT_TRUE(service.Start());
    ASSERT_TRUE(NotifyAndWait(notifier, answers));
    EXPECT_TRUE(LastShown(answers));
    EXPECT_EQ(service.calls.size(), 1);
    EXPECT_EQ(OffLines().size(), 1);

    ASSERT_TRUE(service.Stop());
    ASSERT_TRUE(NotifyAndWait(notifier, answers));
    ASSERT_TRUE(NotifyAndWait(notifier, answers));
    EXPECT_FALSE(LastShown(answers));
    EXPECT_EQ(service.calls.size(), 1);
    const QStringList off = OffLines();
    ASSERT_EQ(off.size(), 2) << m_trace.All().toStdString();
    // The same reason is traced a second time because a success lay between; the two failures
    // after Stop() add one line together.
    EXPECT_EQ(off.front(), off.back());
}

TEST_F(AlarmNotifierTest, ofItsOwn_connectsAtTheFirstNotificationToTheBusTheEnvironmentNamesThen)
{
    CAlarmNotifier notifier;
    QSignalSpy answers(&notifier, &CAlarmNotifier::answered);
    // A bus that only comes after the notifier, as the window's own connection follows the environment.
    PrivateBus later;
    ASSERT_FALSE(later.Address().isEmpty()) << "dbus-daemon did not start";
    // The service is on this bus alone, so a notifier that had settled on m_bus when it was
    // constructed would answer false.
    NotificationService service(later.Connect(QStringLiteral("service")));
    ASSERT_TRUE(service.Start());

    ASSERT_TRUE(NotifyAndWait(notifier, answers));
    EXPECT_TRUE(LastShown(answers));
    EXPECT_EQ(service.Texts(), QStringList({ QStringLiteral("Wind alarm: Tarifa\n18.4kts SSW at 14:30") }));
    EXPECT_TRUE(OffLines().isEmpty()) << m_trace.All().toStdString();
}
