#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ComputerZone.h"
#include "DbRows.h"
#include "ScopedClock.h"
#include "TempDatabase.h"
#include "TestPrompt.h"
#include "TraceCapture.h"
#include "db/WindDatabase.h"
#include "poll/Recorder.h"
#include "poll/StationWatch.h"
#include "settings/AppSettings.h"

namespace {
struct Reading {
    const char* station;
    const char* direction;
    const char* knots;
};

// A page stamped so ("01:10 Sunday 25 October 2026"), one row per reading.
QString Page(const QString& stamp, const std::vector<Reading>& readings)
{
    const qsizetype space = stamp.indexOf(u' ');
    QString page
        = QStringLiteral("<html><p>Last updated: %1:00 local time, %2\r\n"
                         "<table border=1>\n<tr><th colspan=9>Obs\n"
                         "<tr><th>Station<th>State<th>Time<th>Temp<th>Hum<th>hPa<th>Dir<th>km/h<th>kts\n")
              .arg(stamp.left(space), stamp.mid(space + 1));
    for (const Reading& r : readings)
        page += QStringLiteral("<tr><td>%1<td><td><td>20<td><td><td>%2<td><td>%3\n")
                    .arg(QString::fromUtf8(r.station), QString::fromUtf8(r.direction),
                        QString::fromUtf8(r.knots));
    return page + QStringLiteral("</table></html>");
}

// A page stamped at minutes past 00:00 on 22 December 2026.
QString Page(int minutes, const std::vector<Reading>& readings)
{
    return Page(QStringLiteral("%1:%2 Tuesday 22 December 2026")
                    .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                    .arg(minutes % 60, 2, 10, QLatin1Char('0')),
        readings);
}

class StationWatch : public testing::Test {
protected:
    void SetUp() override
    {
        m_settings.Database = m_temp.Create();
        ASSERT_TRUE(m_data.LoadCaches());
    }

    // Records the page as the recording thread does, then gives it to the watch: the alarms it raised.
    std::vector<AlarmRaised> Record(CStationWatch& watch, int minutes, const std::vector<Reading>& readings)
    {
        return Record(watch, Page(minutes, readings));
    }
    std::vector<AlarmRaised> Record(CStationWatch& watch, const QString& page)
    {
        const PageOutcome outcome = ProcessPage(m_data, page, m_last);
        EXPECT_TRUE(outcome.accepted) << outcome.reason.toStdString();
        m_last = outcome.instant;
        std::vector<AlarmRaised> raised;
        m_marks = watch.AfterPage(m_data, m_watch, outcome, raised);
        return raised;
    }

    ScopedClock m_clock { DateTime(2026, 12, 23, 12, 0, 0) };
    TempDatabase m_temp;
    TestPrompt m_prompt;
    AppSettings m_settings;
    CWindDatabase m_data { m_settings };
    std::optional<Instant> m_last;
    WatchSettings m_watch;
    StationMarks m_marks;
};

QStringList Stations(const std::vector<AlarmRaised>& raised)
{
    QStringList names;
    for (const AlarmRaised& alarm : raised)
        names << alarm.station;
    return names;
}
} // namespace

TEST_F(StationWatch, alarmsAreRaisedOnEntering_keptInTheDatabase_andNotRaisedAgainAfterARestart)
{
    const QString rule = QStringLiteral("Tarifa|15|25|SW|W|1");
    m_watch.rules = { rule };
    CStationWatch watch;
    EXPECT_TRUE(Record(watch, 0, { { "Tarifa", "S", "18" }, { "Sandy Point", "SW", "18" } }).empty());
    const std::vector<AlarmRaised> raised = Record(watch, 10, { { "Tarifa", "SW", "18.4" } });
    ASSERT_EQ(Stations(raised), QStringList({ "Tarifa" }));
    EXPECT_EQ(raised[0].direction, u"SW");
    EXPECT_FLOAT_EQ(float(raised[0].knots), 18.4f);
    EXPECT_EQ(raised[0].rule, rule);
    ASSERT_TRUE(m_marks.count(QStringLiteral("Tarifa")));
    EXPECT_EQ(m_marks.at(QStringLiteral("Tarifa")).alarms, std::vector<QString>({ rule }));
    EXPECT_FALSE(m_marks.count(QStringLiteral("Sandy Point")));
    // Staying in raises nothing more.
    EXPECT_TRUE(Record(watch, 20, { { "Tarifa", "WSW", "20" } }).empty());

    // Whoever records next goes on from the kept state: still in, so nothing is raised.
    CStationWatch restarted;
    EXPECT_TRUE(Record(restarted, 30, { { "Tarifa", "W", "22" } }).empty());
    EXPECT_EQ(m_marks.at(QStringLiteral("Tarifa")).alarms, std::vector<QString>({ rule }));
    EXPECT_EQ(::Rows(m_data.Connection(),
                  QStringLiteral("SELECT Rule, Station, InAlarm, LastRaised FROM AlarmState")),
        QStringList({ "Tarifa|15|25|SW|W|1|Tarifa|1|2026-12-22 00:10:00" }));

    // A window that does not record marks its rows from what the recorder kept.
    CStationWatch window;
    const StationMarks marks = window.Examine(m_data, m_watch);
    ASSERT_TRUE(marks.count(QStringLiteral("Tarifa")));
    EXPECT_EQ(marks.at(QStringLiteral("Tarifa")).alarms, std::vector<QString>({ rule }));
}

TEST_F(StationWatch, withoutRules_theDatabaseGetsNoAlarmTable_andUnreadableRulesAreTracedAndSkipped)
{
    CStationWatch watch;
    Record(watch, 0, { { "Tarifa", "SW", "30" } });
    EXPECT_TRUE(::Rows(
        m_data.Connection(), QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'AlarmState'"))
                    .isEmpty());

    TraceCapture trace;
    m_watch.rules = { QStringLiteral("Tarifa|fast||||1"), QStringLiteral("|30||||1") };
    EXPECT_EQ(Stations(Record(watch, 10, { { "Tarifa", "SW", "31" } })), QStringList({ "Tarifa" }));
    EXPECT_TRUE(trace.Contains(QStringLiteral("Skipping alarm rule 1, 'Tarifa|fast||||1'")))
        << trace.All().toStdString();
}

TEST_F(StationWatch, frozenStationsAreMarked_andRaiseNoAlarm_staleOnesAreMarkedFromTheNewestPage)
{
    m_watch.limits = { 60, 3 };
    CStationWatch watch;
    // Hobart's wind does not change over three observations spanning two hours: stuck, not blowing.
    Record(watch, 0, { { "Hobart", "N", "12" }, { "Perth", "E", "5" } });
    Record(watch, 60, { { "Hobart", "N", "12" }, { "Perth", "E", "6" } });
    Record(watch, 119, { { "Hobart", "N", "12" } });
    EXPECT_FALSE(m_marks.count(QStringLiteral("Hobart")));
    // Perth last reported at 01:00, 59 minutes before the newest page: not yet stale.
    EXPECT_FALSE(m_marks.count(QStringLiteral("Perth")));

    // A frozen station's reading raises nothing, even one within a rule; a trusted one does.
    m_watch.rules = { QStringLiteral("|10||||1") };
    EXPECT_EQ(Stations(Record(watch, 180, { { "Hobart", "N", "12" }, { "Sandy Point", "W", "11" } })),
        QStringList({ "Sandy Point" }));
    ASSERT_TRUE(m_marks.count(QStringLiteral("Hobart")));
    EXPECT_EQ(m_marks.at(QStringLiteral("Hobart")).frozenSince, DateTime(2026, 12, 22, 0, 0, 0));
    EXPECT_TRUE(m_marks.at(QStringLiteral("Hobart")).alarms.empty());
    const StationMark perth = m_marks.at(QStringLiteral("Perth"));
    EXPECT_EQ(perth.staleSince, DateTime(2026, 12, 22, 1, 0, 0));
    EXPECT_FALSE(perth.frozenSince);

    // Read afresh, as a window that does not record sees them.
    CStationWatch window;
    const StationMarks marks = window.Examine(m_data, m_watch);
    EXPECT_EQ(marks.at(QStringLiteral("Hobart")).frozenSince, DateTime(2026, 12, 22, 0, 0, 0));
    EXPECT_EQ(marks.at(QStringLiteral("Perth")).staleSince, DateTime(2026, 12, 22, 1, 0, 0));
    EXPECT_EQ(marks.at(QStringLiteral("Sandy Point")).alarms, m_watch.rules);

    // 0 turns each test off.
    m_watch.limits = { 0, 0 };
    m_watch.rules.clear();
    EXPECT_TRUE(window.Examine(m_data, m_watch).empty());
}

TEST_F(StationWatch, windowThatFollows_readsOnlyTheObservationsAfterThoseItKnows)
{
    m_watch.limits = { 0, 3 };
    CStationWatch recorder;
    CStationWatch window;
    Record(recorder, 0, { { "Hobart", "S", "8" } });
    for (int minutes = 60; minutes <= 180; minutes += 60)
        Record(recorder, minutes, { { "Hobart", "N", "12" } });
    EXPECT_EQ(window.Examine(m_data, m_watch).at(QStringLiteral("Hobart")).frozenSince,
        DateTime(2026, 12, 22, 1, 0, 0));

    // Rows the window has read already are not read again: had it gone back along the run at the next
    // page, this change of its oldest rows would move the time it is frozen since.
    m_data.Connection().Execute(
        QStringLiteral("UPDATE Observations SET WindSpeed = 30 WHERE ObsTime < '2026-12-22 02:30:00'"));
    Record(recorder, 240, { { "Hobart", "N", "12" } });
    EXPECT_EQ(window.Examine(m_data, m_watch).at(QStringLiteral("Hobart")).frozenSince,
        DateTime(2026, 12, 22, 1, 0, 0));

    // Pages the window did not look at in between still count, in their order.
    Record(recorder, 300, { { "Hobart", "N", "13" } });
    Record(recorder, 360, { { "Hobart", "N", "13" } });
    EXPECT_FALSE(window.Examine(m_data, m_watch).count(QStringLiteral("Hobart")));
    for (int minutes = 420; minutes <= 480; minutes += 60)
        Record(recorder, minutes, { { "Hobart", "N", "13" } });
    EXPECT_EQ(window.Examine(m_data, m_watch).at(QStringLiteral("Hobart")).frozenSince,
        DateTime(2026, 12, 22, 5, 0, 0));
}

TEST_F(StationWatch, aPageWritesOnlyTheAlarmStatesItChanged)
{
    // Each write to the table leaves a row in a log of the file's own.
    CDaoDatabase& db = m_data.Connection();
    db.Execute(QStringLiteral("CREATE TABLE AlarmState (Rule TEXT NOT NULL, Station TEXT NOT NULL, InAlarm "
                              "INTEGER NOT NULL, LastRaised DATETIME, PRIMARY KEY (Rule, Station))"));
    db.Execute(QStringLiteral("CREATE TABLE Written (Station TEXT)"));
    for (const char* event : { "INSERT", "UPDATE", "DELETE" }) {
        const QString row
            = QString::fromLatin1(event) == u"DELETE" ? QStringLiteral("old") : QStringLiteral("new");
        db.Execute(QStringLiteral("CREATE TRIGGER Log%1 AFTER %1 ON AlarmState BEGIN INSERT INTO Written "
                                  "VALUES ('%1 ' || %2.Station); END")
                       .arg(QString::fromLatin1(event), row));
    }
    const auto written = [&] {
        const QStringList rows = ::Rows(db, QStringLiteral("SELECT Station FROM Written ORDER BY rowid"));
        db.Execute(QStringLiteral("DELETE FROM Written"));
        return rows;
    };
    m_watch.rules = { QStringLiteral("|10||||1"), QStringLiteral("|12||||1"), QStringLiteral("|14||||1") };
    CStationWatch watch;

    Record(watch, 0, { { "Tarifa", "SW", "20" }, { "Sandy Point", "W", "5" }, { "Hobart", "N", "5" } });
    EXPECT_EQ(written(), QStringList({ "INSERT Tarifa", "INSERT Tarifa", "INSERT Tarifa" }));
    // Sandy Point enters for the first rule alone; Tarifa's three rows stay as they are.
    Record(watch, 10, { { "Tarifa", "SW", "20" }, { "Sandy Point", "W", "11" }, { "Hobart", "N", "5" } });
    EXPECT_EQ(written(), QStringList({ "INSERT Sandy Point" }));
    // Nothing changes: nothing is written.
    Record(watch, 20, { { "Tarifa", "SW", "21" }, { "Sandy Point", "W", "11" }, { "Hobart", "N", "5" } });
    EXPECT_TRUE(written().isEmpty());
    // Tarifa leaves all three, still within the repeat limit: its rows change, and no other.
    Record(watch, 25, { { "Tarifa", "SW", "2" }, { "Sandy Point", "W", "11" }, { "Hobart", "N", "5" } });
    EXPECT_EQ(written(), QStringList({ "INSERT Tarifa", "INSERT Tarifa", "INSERT Tarifa" }));
    // A rule taken away takes its states with it, and only them.
    m_watch.rules = { QStringLiteral("|10||||1"), QStringLiteral("|14||||1") };
    Record(watch, 28, { { "Tarifa", "SW", "2" }, { "Sandy Point", "W", "11" }, { "Hobart", "N", "5" } });
    EXPECT_EQ(written(), QStringList({ "DELETE Tarifa" }));
    EXPECT_EQ(
        ::Rows(db, QStringLiteral("SELECT Rule, Station, InAlarm FROM AlarmState ORDER BY Rule, Station")),
        QStringList({ "|10||||1|Sandy Point|1", "|10||||1|Tarifa|0", "|14||||1|Tarifa|0" }));
}

TEST_F(StationWatch, statesOfEarlierVersionsAreReadByTheirLocalTime_andGainTheInstantAtTheFirstWrite)
{
    CDaoDatabase& db = m_data.Connection();
    db.Execute(QStringLiteral("CREATE TABLE AlarmState (Rule TEXT NOT NULL, Station TEXT NOT NULL, InAlarm "
                              "INTEGER NOT NULL, LastRaised DATETIME, PRIMARY KEY (Rule, Station))"));
    db.Execute(
        QStringLiteral("INSERT INTO AlarmState VALUES ('|10||||1', 'Tarifa', 0, '2026-12-22 00:10:00')"));
    m_watch.rules = { QStringLiteral("|10||||1") };
    CStationWatch watch;
    EXPECT_TRUE(Record(watch, 30, { { "Tarifa", "SW", "20" } }).empty());
    EXPECT_EQ(Stations(Record(watch, 41, { { "Tarifa", "SW", "20" } })), QStringList({ "Tarifa" }));
    EXPECT_EQ(::Rows(db, QStringLiteral("SELECT LastRaised, LastRaisedUtc FROM AlarmState")),
        QStringList(
            { QStringLiteral("2026-12-22 00:41:00|%1").arg(InstantOfLocal(DateTime(2026, 12, 22, 0, 41))) }));
}

TEST_F(StationWatch, onlyTheFirstWatchedRulesOfTheSettingsAreWatched)
{
    AppSettings settings;
    for (size_t i = 0; i < WatchedAlarmRules; ++i)
        settings.AlarmRules.push_back(QStringLiteral("Nowhere|%1||||1").arg(i));
    settings.AlarmRules.push_back(QStringLiteral("|10||||1"));
    m_watch = WatchSettingsOf(settings);
    EXPECT_EQ(m_watch.rules.size(), WatchedAlarmRules);
    CStationWatch watch;
    EXPECT_TRUE(Record(watch, 0, { { "Tarifa", "SW", "20" } }).empty());
}

namespace {
// The day the clocks go back in London: 01:00 to 02:00 comes twice, in summer time, then in winter time.
QString October(const char* time, int day = 25)
{
    return QStringLiteral("%1 %2 %3 October 2026")
        .arg(QLatin1String(time), day == 25 ? QStringLiteral("Sunday") : QStringLiteral("Saturday"))
        .arg(day);
}

class StationWatchInLondon : public StationWatch {
protected:
    ComputerZone m_london { "Europe/London" };
};

struct RepeatStep {
    const char* time; // on the case's day in October, as the page's stamp reads
    const char* knots; // Tarifa's; 20 lies within the rule, 5 clearly outside
    bool restartBefore; // whoever records next starts from the states the file keeps
    bool raised;
};

struct RepeatCase {
    const char* what;
    int day;
    std::vector<RepeatStep> steps;
};

const RepeatCase kRepeatCases[] = {
    { "twentyMinutesLaterByInstantIsHeldBack_aHundredIsNot", 25,
        { { "01:50", "20", false, true }, { "01:55", "5", false, false }, { "01:10", "20", false, false },
            { "01:15", "5", false, false }, { "01:30", "20", false, true } } },
    { "ninetyFiveMinutesLaterIsRaised", 25,
        { { "01:50", "20", false, true }, { "01:55", "5", false, false }, { "02:25", "20", false, true } } },
    { "raisedInSummerTime_heldAcrossARestart", 25,
        { { "01:50", "20", false, true }, { "01:55", "5", false, false }, { "01:10", "20", true, false },
            { "01:25", "20", false, true } } },
    { "raisedInWinterTime_heldAcrossARestartByItsInstant", 25,
        { { "01:50", "5", false, false }, { "01:10", "20", false, true }, { "01:15", "5", false, false },
            { "01:35", "20", true, false }, { "01:45", "20", false, true } } },
    { "anOrdinaryDay", 24,
        { { "01:50", "20", false, true }, { "01:55", "5", false, false }, { "02:10", "20", true, false },
            { "02:25", "20", false, true } } },
};

void PrintTo(const RepeatCase& c, std::ostream* os)
{
    *os << c.what;
}

class AlarmRepeatInLondon : public StationWatchInLondon, public testing::WithParamInterface<RepeatCase> { };
} // namespace

TEST_P(AlarmRepeatInLondon, theHalfHourBetweenTwoAlarmsIsMeasuredBetweenInstants)
{
    m_watch.rules = { QStringLiteral("Tarifa|15|25|||1") };
    auto watch = std::make_unique<CStationWatch>();
    Instant lastRaised = 0;
    for (const RepeatStep& step : GetParam().steps) {
        SCOPED_TRACE(step.time);
        if (step.restartBefore)
            watch = std::make_unique<CStationWatch>();
        const std::vector<AlarmRaised> raised
            = Record(*watch, Page(October(step.time, GetParam().day), { { "Tarifa", "SW", step.knots } }));
        EXPECT_EQ(raised.size(), step.raised ? 1u : 0u);
        if (!raised.empty())
            lastRaised = raised[0].time;
    }
    // The file keeps the last alarm's local time, as before, and its instant.
    EXPECT_EQ(::Rows(m_data.Connection(), QStringLiteral("SELECT LastRaised, LastRaisedUtc FROM AlarmState")),
        QStringList({ LocalOfInstant(lastRaised).FormatC(QStringLiteral("%Y-%m-%d %H:%M:%S")) + u'|'
            + QString::number(lastRaised) }));
}
INSTANTIATE_TEST_SUITE_P(ClocksGoBack, AlarmRepeatInLondon, testing::ValuesIn(kRepeatCases),
    [](const testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.what); });

TEST_F(StationWatchInLondon, staleIsMeasuredBetweenInstants_acrossTheRepeatedHour)
{
    m_watch.limits = { 60, 0 };
    CStationWatch watch;
    Record(watch, Page(October("01:00"), { { "Perth", "E", "5" }, { "Hobart", "N", "12" } }));
    Record(watch, Page(October("01:55"), { { "Hobart", "N", "12" }, { "Sandy Point", "W", "8" } }));
    // 01:05 winter time: Perth's 01:00 summer time is 65 minutes old, Sandy Point's 01:55 ten.
    Record(watch, Page(October("01:05"), { { "Hobart", "N", "12" } }));
    const auto stale = [](const StationMarks& marks) {
        QStringList names;
        for (const char* station : { "Perth", "Hobart", "Sandy Point" }) {
            const auto found = marks.find(QString::fromLatin1(station));
            if (found != marks.end() && found->second.staleSince)
                names << QString::fromLatin1(station) + u' '
                        + found->second.staleSince->FormatC(QStringLiteral("%H:%M"));
        }
        return names;
    };
    EXPECT_EQ(stale(m_marks), QStringList({ "Perth 01:00" }));
    EXPECT_EQ(stale(CStationWatch().Examine(m_data, m_watch)), QStringList({ "Perth 01:00" }));
    // 02:05 winter time: Sandy Point's report is 70 minutes old.
    Record(watch, Page(October("02:05"), { { "Hobart", "N", "12" } }));
    EXPECT_EQ(stale(m_marks), QStringList({ "Perth 01:00", "Sandy Point 01:55" }));
    EXPECT_EQ(
        stale(CStationWatch().Examine(m_data, m_watch)), QStringList({ "Perth 01:00", "Sandy Point 01:55" }));
}

TEST_F(StationWatchInLondon, aFrozenRunIsCountedInTheOrderOfInstants_acrossTheRepeatedHour)
{
    m_watch.limits = { 0, 3 };
    CStationWatch recorder;
    CStationWatch window;
    // Every twenty minutes: 12 knots from 00:20 to 01:40 summer time, too short a run to be frozen...
    for (const char* time : { "00:20", "00:40", "01:00", "01:20", "01:40" })
        Record(recorder, Page(October(time), { { "Hobart", "N", "12" } }));
    EXPECT_TRUE(window.Examine(m_data, m_watch).empty());
    // ...then 15 knots from 01:00 winter time, two hours unchanged by 03:00.
    for (const char* time : { "01:00", "01:20", "01:40", "02:00", "02:20", "02:40", "03:00" })
        Record(recorder, Page(October(time), { { "Hobart", "N", "15" } }));
    const DateTime since(2026, 10, 25, 1, 0, 0);
    EXPECT_EQ(m_marks.at(QStringLiteral("Hobart")).frozenSince, since);
    // The window that followed reads the rows after the last it knew, by instant; a new one reads the run.
    EXPECT_EQ(window.Examine(m_data, m_watch).at(QStringLiteral("Hobart")).frozenSince, since);
    EXPECT_EQ(CStationWatch().Examine(m_data, m_watch).at(QStringLiteral("Hobart")).frozenSince, since);
}
