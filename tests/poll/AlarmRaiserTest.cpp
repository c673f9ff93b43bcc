/*
 * Checks when CAlarmRaiser turns wind alarms into notifications and when it holds them back for
 * quiet hours. A test sets the quiet hours and the clock, passes pages of alarms to Raise(), then
 * reads what came out through Shown() and Traced(), which both report just what is new since their
 * last call. Alarms held back stay in HeldBack() until a summary tells them, sent by
 * OnQuietCheck(), by the timer or by the next page. The raiser sends through a real CAlarmNotifier
 * on a private bus.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QTest>

#include "Args.h"
#include "NotificationService.h"
#include "PrivateBus.h"
#include "SavedEnvironment.h"
#include "ScopedClock.h"
#include "TraceCapture.h"
#include "notify/AlarmNotifier.h"
#include "poll/AlarmRaiser.h"
#include "settings/AppSettings.h"

namespace {
// The alarms share one rule text, which is why the expected notifications end in the same line,
// kAnyStation or its km/h form.
AlarmRaised Alarm(const char* station, double knots, const char* direction, const DateTime& time)
{
    return { QString::fromUtf8(station), QStringLiteral("|15||||1"), InstantOfLocal(time), knots,
        QString::fromUtf8(direction), std::nullopt };
}

// Evening of the first day, night and morning of the next.
DateTime At(int hour, int minute, int second = 0)
{
    // Noon divides the days: At(23, 20) is the 22nd and At(2, 5) the 23rd, so the night runs
    // forward. An afternoon of the second day cannot be written this way.
    return DateTime(2026, 12, hour >= 12 ? 22 : 23, hour, minute, second);
}

const AlarmRaised kTarifa = Alarm("Tarifa", 18.4, "SW", At(23, 20));
const AlarmRaised kSandyPoint = Alarm("Sandy Point", 20.1, "W", At(2, 5));
const AlarmRaised kWindyBay = Alarm("Windy Bay", 16, "", At(7, 10));
// The rule of every alarm here, as the notification names it.
const QString kAnyStation = QStringLiteral("Any station: 15.0kts or more, any direction");
// 15 kts times 1.852 is 27.78, shown as 27.8.
const QString kAnyStationKmh = QStringLiteral("Any station: 27.8km/h or more, any direction");
} // namespace

class AlarmRaiserTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_bus.Address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(m_service.Start());
        m_settings.SpeedUnitName = QStringLiteral("kts");
    }

    // Tests change m_settings after this call and expect the raiser to follow, so the raiser has
    // to work on the fixture's object, not on values read once.
    std::unique_ptr<CAlarmRaiser> NewRaiser()
    {
        return std::make_unique<CAlarmRaiser>(m_settings, std::make_unique<CAlarmNotifier>(RaiserBus()));
    }
    QDBusConnection RaiserBus() { return m_bus.Connect(QStringLiteral("raiser")); }

    // The notifications shown since the last call, as "summary\nbody".
    QStringList Shown()
    {
        // Takes in what the raiser's connection has sent before reading the texts, so that an
        // empty list means nothing was sent and not that a call is still under way.
        EXPECT_TRUE(m_service.ReceiveAllFrom(RaiserBus()));
        const QStringList shown = m_service.Texts();
        m_service.calls.clear();
        return shown;
    }
    // The alarms' trace lines since the last call.
    QStringList Traced()
    {
        const QStringList texts = m_trace.Texts();
        QStringList traced;
        for (qsizetype i = m_traceSeen; i < texts.size(); ++i) {
            if (texts[i].startsWith(u"Alarm: "))
                traced << texts[i];
        }
        // Moves past the other trace lines as well, so the next call starts at the first line not
        // yet looked at.
        m_traceSeen = texts.size();
        return traced;
    }

    SavedEnvironment m_environment;
    PrivateBus m_bus;
    Args m_args { {} };
    QCoreApplication m_app { m_args.argc(), m_args.argv() };
    TraceCapture m_trace;
    qsizetype m_traceSeen = 0;
    NotificationService m_service { m_bus.Connect(QStringLiteral("service")) };
    ScopedClock m_clock { At(14, 40) };
    AppSettings m_settings;
};

TEST_F(AlarmRaiserTest, outsideQuietHours_eachAlarmIsANotificationAndATraceLineInTheShownUnit)
{
    struct Case {
        const char* name;
        QString quietFrom;
        QString quietTo;
        DateTime now;
    };
    // None of these moments is quiet. The end does not belong to the quiet hours, so 07:00:00 is
    // already outside; equal times make an empty span; and one unreadable time switches them off
    // altogether, even at 23:30, which lies after a readable 22:00.
    const Case cases[] = {
        { "no quiet hours", {}, {}, At(14, 40) },
        { "quiet hours at night", QStringLiteral("22:00"), QStringLiteral("07:00"), At(14, 40) },
        { "the first second after them", QStringLiteral("22:00"), QStringLiteral("07:00"), At(7, 0) },
        { "quiet hours of no length", QStringLiteral("14:00"), QStringLiteral("14:00"), At(14, 40) },
        { "quiet hours that cannot be read", QStringLiteral("22:00"), QStringLiteral("7"), At(23, 30) },
    };
    m_settings.SpeedUnitName = QStringLiteral("km/h");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_settings.QuietFrom = c.quietFrom;
        m_settings.QuietTo = c.quietTo;
        m_clock.Set(c.now);
        const std::unique_ptr<CAlarmRaiser> raiser = NewRaiser();

        raiser->Raise(
            { Alarm("Tarifa", 18.4, "SSW", At(14, 30)), Alarm("Sandy Point", 20.1, "", At(14, 35)) });
        // 18.4 kts times 1.852 is 34.08 and 20.1 kts gives 37.23, rounded to one decimal. An alarm
        // without a direction leaves no gap in the text.
        EXPECT_EQ(Shown(),
            QStringList({ QStringLiteral("Wind alarm: Tarifa\n34.1km/h SSW at 14:30\n") + kAnyStationKmh,
                QStringLiteral("Wind alarm: Sandy Point\n37.2km/h at 14:35\n") + kAnyStationKmh }));
        EXPECT_EQ(Traced(),
            QStringList({ QStringLiteral("Alarm: Tarifa 34.1km/h SSW\n"),
                QStringLiteral("Alarm: Sandy Point 37.2km/h\n") }));
        EXPECT_TRUE(raiser->HeldBack().empty());
    }
}

TEST_F(AlarmRaiserTest, inQuietHoursAcrossMidnight_alarmsAreTracedOnlyAndSummedUpOnceWhenTheyEnd)
{
    m_settings.QuietFrom = QStringLiteral("22:00");
    m_settings.QuietTo = QStringLiteral("07:00");
    m_clock.Set(At(23, 30));
    const std::unique_ptr<CAlarmRaiser> raiser = NewRaiser();

    raiser->Raise({ kTarifa });
    m_clock.Set(At(2, 10));
    raiser->Raise({ kSandyPoint });
    // The last quiet second: a check now must release nothing.
    m_clock.Set(At(6, 59, 59));
    raiser->OnQuietCheck();
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_EQ(Traced(),
        QStringList({ QStringLiteral("Alarm: Tarifa 18.4kts SW\n"),
            QStringLiteral("Alarm: Sandy Point 20.1kts W\n") }));
    EXPECT_EQ(raiser->HeldBack().size(), 2u);

    m_clock.Set(At(7, 0, 1));
    raiser->OnQuietCheck();
    // One notification for both alarms, in the order they were raised, each with the time of its
    // reading and without the rule line.
    EXPECT_EQ(Shown(),
        QStringList({ QStringLiteral(
            "Wind alarms while quiet\nTarifa 18.4kts SW at 23:20, Sandy Point 20.1kts W at 02:05") }));
    EXPECT_TRUE(raiser->HeldBack().empty());
    EXPECT_TRUE(Traced().isEmpty());

    // What was summed up is not told again, neither by itself nor with the next alarm.
    raiser->OnQuietCheck();
    m_clock.Set(At(7, 15));
    raiser->Raise({ kWindyBay });
    EXPECT_EQ(
        Shown(), QStringList({ QStringLiteral("Wind alarm: Windy Bay\n16.0kts at 07:10\n") + kAnyStation }));
}

TEST_F(AlarmRaiserTest, whenTheQuietHoursEnd_theSummaryComesByItself)
{
    m_settings.QuietFrom = QStringLiteral("22:00");
    m_settings.QuietTo = QStringLiteral("07:00");
    // One second before the end, so a timer set by Raise() is due well within the 10 s wait below.
    // The clock then moves past the end, so that the raiser finds the quiet hours over when the
    // timer fires.
    m_clock.Set(At(6, 59, 59));
    const std::unique_ptr<CAlarmRaiser> raiser = NewRaiser();
    raiser->Raise({ kSandyPoint });
    m_clock.Set(At(7, 0, 1));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_service.calls.isEmpty(); }, 10000));
    EXPECT_EQ(
        Shown(), QStringList({ QStringLiteral("Wind alarms while quiet\nSandy Point 20.1kts W at 02:05") }));
    EXPECT_TRUE(raiser->HeldBack().empty());
}

TEST_F(AlarmRaiserTest, alarmsHeldWhenTheQuietHoursAreOverOrGone_areSummedUpFirstByTheNextPage)
{
    struct Case {
        const char* name;
        QString quietFrom;
        QString quietTo;
        DateTime now;
        std::vector<AlarmRaised> page;
        QStringList after;
    };
    const QString tarifaQuiet = QStringLiteral("Wind alarms while quiet\nTarifa 18.4kts SW at 23:20");
    const QString windyBay = QStringLiteral("Wind alarm: Windy Bay\n16.0kts at 07:10\n") + kAnyStation;
    // At 23:40 the second case is outside 00:00 to 06:00, so the held alarm is free at once. The
    // summary comes before the page's own alarm, and an empty page is enough to release it.
    const Case cases[] = {
        { "quiet hours removed", {}, {}, At(23, 40), { kWindyBay }, { tarifaQuiet, windyBay } },
        { "quiet hours moved off now", QStringLiteral("00:00"), QStringLiteral("06:00"), At(23, 40),
            { kWindyBay }, { tarifaQuiet, windyBay } },
        // The timer's clock stops while the computer sleeps, so the page after waking sums up.
        { "over, without an alarm", QStringLiteral("22:00"), QStringLiteral("07:00"), At(7, 30), {},
            { tarifaQuiet } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_settings.QuietFrom = QStringLiteral("22:00");
        m_settings.QuietTo = QStringLiteral("07:00");
        m_clock.Set(At(23, 30));
        const std::unique_ptr<CAlarmRaiser> raiser = NewRaiser();
        raiser->Raise({ kTarifa });
        ASSERT_EQ(raiser->HeldBack().size(), 1u);

        m_settings.QuietFrom = c.quietFrom;
        m_settings.QuietTo = c.quietTo;
        m_clock.Set(c.now);
        raiser->Raise(c.page);
        EXPECT_EQ(Shown(), c.after);
        EXPECT_TRUE(raiser->HeldBack().empty());
        // A further page without alarms must not repeat the summary.
        raiser->Raise({});
        EXPECT_TRUE(Shown().isEmpty());
    }
}
