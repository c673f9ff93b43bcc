#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QTest>

#include "Args.h"
#include "LocalHttpServer.h"
#include "NotificationService.h"
#include "PrivateBus.h"
#include "SavedEnvironment.h"
#include "TempDatabase.h"
#include "TraceCapture.h"
#include "db/WindDatabase.h"
#include "notify/AlarmNotifier.h"
#include "poll/WindDoc.h"
#include "settings/AppSettings.h"

namespace {
const QString kRule = QStringLiteral("|15||||1");
const QString kStation = QStringLiteral("Sandy Point");

QByteArray ObservationsPage(const char* stamp, double speed)
{
    return QStringLiteral(
        "<p>Last updated: %1\n<table><tr><th>x<tr><th>Station<th>.<th>.<th>Temp<th>.<th>.<th>Dir"
        "<th>.<th>kts<tr><td>%2<td>.<td>.<td>14<td>.<td>.<td>SSW<td>.<td>%3</table>")
        .arg(QString::fromUtf8(stamp), kStation)
        .arg(speed)
        .toUtf8();
}
} // namespace

// The document records pages from a server on 127.0.0.1 and shows its alarms on a private bus.
class WindDocAlarmTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_bus.Address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(m_service.Start());
        for (const char* name :
            { "http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY" })
            qunsetenv(name);
        m_settings.Database = m_temp.Create();
        m_settings.PollTime = 300;
        m_settings.ObservationsURL = m_server.Url(QStringLiteral("/observations.html"));
        m_settings.SpeedUnitName = QStringLiteral("kts");
        m_settings.AlarmRules = { kRule };
        m_doc.SetAlarmNotifier(std::make_unique<CAlarmNotifier>(DocumentBus()));
        QObject::connect(
            &m_doc, &CWindDoc::pollEnded, [this](const PageOutcome& o) { m_ended.push_back(o); });
    }

    void TearDown() override { m_doc.OnCloseDocument(); }

    QDBusConnection DocumentBus() { return m_bus.Connect(QStringLiteral("document")); }

    // Polls once and waits until the page is recorded.
    bool PollPage(const char* stamp, double speed)
    {
        m_page = ObservationsPage(stamp, speed);
        const size_t before = m_ended.size();
        m_doc.StartPoll();
        return QTest::qWaitFor([&] { return m_ended.size() > before; }, 10000) && m_ended.back().count == 1;
    }
    // The notifications shown so far, as "summary\nbody".
    QStringList Shown()
    {
        EXPECT_TRUE(m_service.ReceiveAllFrom(DocumentBus()));
        return m_service.Texts();
    }
    QStringList AlarmLines() const
    {
        QStringList lines;
        for (const QString& text : m_trace.Texts()) {
            if (text.startsWith(u"Alarm: "))
                lines << text;
        }
        return lines;
    }

    SavedEnvironment m_environment;
    PrivateBus m_bus;
    Args m_args { {} };
    QCoreApplication m_app { m_args.argc(), m_args.argv() };
    TraceCapture m_trace;
    NotificationService m_service { m_bus.Connect(QStringLiteral("service")) };
    TempDatabase m_temp;
    QByteArray m_page;
    LocalHttpServer m_server { [this](const HttpRequest&) {
        HttpResponse response;
        response.body = m_page;
        return response;
    } };
    AppSettings m_settings;
    CWindDatabase m_data { m_settings };
    CWindDoc m_doc { m_settings, m_data };
    std::vector<PageOutcome> m_ended;
};

TEST_F(WindDocAlarmTest, stationThatBlowsIntoARule_raisesOneNotificationAndIsMarkedWhileItStaysIn)
{
    ASSERT_TRUE(m_doc.OnNewDocument());
    ASSERT_TRUE(PollPage("14:30:00 local time, Tuesday 22 December 2026", 18));
    const QStringList shown { QStringLiteral("Wind alarm: Sandy Point\n18.0kts SSW at 14:30") };
    const QStringList traced { QStringLiteral("Alarm: Sandy Point 18.0kts SSW\n") };
    EXPECT_EQ(Shown(), shown);
    EXPECT_EQ(AlarmLines(), traced);
    ASSERT_TRUE(m_doc.Marks().contains(kStation));
    EXPECT_EQ(m_doc.Marks().at(kStation).alarms, std::vector<QString>({ kRule }));

    // Still within the rule: nothing new to tell, and the mark stays.
    ASSERT_TRUE(PollPage("14:40:00 local time, Tuesday 22 December 2026", 16));
    EXPECT_EQ(Shown(), shown);
    EXPECT_EQ(AlarmLines(), traced);
    ASSERT_TRUE(m_doc.Marks().contains(kStation));
    EXPECT_EQ(m_doc.Marks().at(kStation).alarms, std::vector<QString>({ kRule }));
}
