/*
 * Checks the wording for wind alarms and for stations that fall silent: notification titles and
 * bodies, trace lines and the summary sent for quiet hours. Raised alarms first go through
 * AlarmsByStation, and its groups feed both the one-station and the many-station texts;
 * QuietAlarmsText takes the ungrouped alarms instead. The expectations are whole strings, so a
 * change in rounding, punctuation or line breaks fails here. The reading of quiet hours and the
 * range they cover are tested too. The tests share no state.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/AlarmTexts.h"

namespace {
// The time is built from local clock values, so the expected "14:30" holds in whatever time zone
// the tests run. The station is read as UTF-8 because one name has an accent. The rule has an
// empty station and an empty upper bound, which the texts render as "Any station" and "or more".
AlarmRaised Raised(const char* station, double knots, const char* direction, int hour, int minute)
{
    return { QString::fromUtf8(station), QStringLiteral("|15||||1"),
        InstantOfLocal(DateTime(2026, 12, 22, hour, minute)), knots, QString::fromLatin1(direction),
        std::nullopt };
}
} // namespace

TEST(AlarmTexts, theNotificationAndTraceGiveStationSpeedDirectionTheObservationsTimeAndTheRules)
{
    // The unit converts the observed speed and the rule's bound alike: 10.0 kts becomes 18.5 km/h
    // and the bound of 15.0 kts becomes 27.8 km/h. On the Beaufort scale 18.4 kts is force 5 and
    // 15.0 kts is force 4. An empty direction must leave no double space behind.
    const struct {
        AlarmRaised alarm;
        SpeedUnit unit;
        const char* body;
        const char* trace;
    } cases[] = {
        { Raised("Tarifa", 18.4, "SSW", 14, 30), SpeedUnit::Knots,
            "18.4kts SSW at 14:30\nAny station: 15.0kts or more, any direction",
            "Alarm: Tarifa 18.4kts SSW\n" },
        { Raised("Tarifa", 18.4, "SSW", 14, 30), SpeedUnit::Beaufort,
            "F5 SSW at 14:30\nAny station: F4 or more, any direction", "Alarm: Tarifa F5 SSW\n" },
        { Raised("Tarifa", 10.0, "W", 6, 5), SpeedUnit::KilometresPerHour,
            "18.5km/h W at 06:05\nAny station: 27.8km/h or more, any direction",
            "Alarm: Tarifa 18.5km/h W\n" },
        { Raised("Île d'Yeu", 30.0, "", 0, 0), SpeedUnit::Knots,
            "30.0kts at 00:00\nAny station: 15.0kts or more, any direction", "Alarm: Île d'Yeu 30.0kts\n" },
    };
    for (const auto& c : cases) {
        // The text functions take grouped alarms, so even a single alarm passes through the
        // grouping; the size check guards the stations[0] below.
        const std::vector<StationAlarm> stations = AlarmsByStation({ c.alarm });
        ASSERT_EQ(stations.size(), 1u);
        EXPECT_EQ(AlarmSummary(stations[0]), QStringLiteral("Wind alarm: ") + c.alarm.station);
        EXPECT_EQ(AlarmBody(stations[0], c.unit), QString::fromUtf8(c.body));
        EXPECT_EQ(AlarmTraceLine(stations[0], c.unit), QString::fromUtf8(c.trace));
    }
}

TEST(AlarmTexts, aPagesAlarmsGoByStation_eachNamingItsRules_andManyStationsAreSummedUp)
{
    const auto raised = [](const char* station, const char* rule) {
        AlarmRaised alarm = Raised(station, 20.0, "W", 14, 30);
        alarm.rule = QString::fromUtf8(rule);
        return alarm;
    };
    // Tarifa's alarms are split by one for Sandy Point, yet they must end up in one group. Groups
    // stand in the order in which their stations first appear, and the rules inside a group keep
    // the order of the page.
    const std::vector<StationAlarm> stations = AlarmsByStation({ raised("Tarifa", "|10||||1"),
        raised("Tarifa", "Tarifa|15|25|SW|W|1"), raised("Sandy Point", "|10||||1"),
        raised("Tarifa", "not a rule"), raised("Tarifa", "|12||||1"), raised("Tarifa", "|14||||1") });
    ASSERT_EQ(stations.size(), 2u);
    EXPECT_EQ(stations[0].alarm.station, u"Tarifa");
    EXPECT_EQ(stations[0].rules.size(), 5u);
    EXPECT_EQ(stations[1].rules, std::vector<QString>({ QStringLiteral("|10||||1") }));
    // Three rules named, in their order, one that cannot be read as it stands; the rest counted.
    EXPECT_EQ(AlarmBody(stations[0], SpeedUnit::Knots),
        QStringLiteral("20.0kts W at 14:30\nAny station: 10.0kts or more, any direction\n"
                       "Tarifa: 15.0 to 25.0kts from SW to W\nnot a rule\nand 2 more rules"));
    // The trace line counts the rules instead of naming them; with a single rule, as in the test
    // above, the count is left out.
    EXPECT_EQ(
        AlarmTraceLine(stations[0], SpeedUnit::Knots), QStringLiteral("Alarm: Tarifa 20.0kts W (5 rules)\n"));

    std::vector<AlarmRaised> page;
    for (const char* station : { "A", "B", "C", "D", "E", "F", "G" })
        page.push_back(raised(station, "|10||||1"));
    const std::vector<StationAlarm> many = AlarmsByStation(page);
    EXPECT_EQ(ManyAlarmsSummary(many), QStringLiteral("Wind alarms at 7 stations"));
    // The second argument limits how many stations are named: 7 stations with a limit of 5 leave
    // "and 2 more". The time is written once, at the end.
    EXPECT_EQ(ManyAlarmsBody(many, 5, SpeedUnit::Knots),
        QStringLiteral(
            "A 20.0kts W, B 20.0kts W, C 20.0kts W, D 20.0kts W, E 20.0kts W and 2 more at 14:30"));
    EXPECT_EQ(ManyAlarmsBody({ many[0], many[1] }, 5, SpeedUnit::Knots),
        QStringLiteral("A 20.0kts W, B 20.0kts W at 14:30"));
}

TEST(AlarmTexts, theQuietHoursSumUpEveryAlarmInOrder)
{
    // Tarifa comes twice on purpose: this text does not group by station, so both alarms stay,
    // each with its own time.
    const std::vector<AlarmRaised> alarms { Raised("Tarifa", 18.4, "SW", 6, 10),
        Raised("Sandy Point", 20.1, "W", 6, 30), Raised("Tarifa", 12.0, "", 6, 50) };
    EXPECT_EQ(QuietAlarmsText(alarms, SpeedUnit::Knots),
        QStringLiteral("Wind alarms while quiet: Tarifa 18.4kts SW at 06:10, Sandy Point 20.1kts W at 06:30, "
                       "Tarifa 12.0kts at 06:50"));
    EXPECT_EQ(QuietAlarmsText({ alarms[1] }, SpeedUnit::Beaufort),
        QStringLiteral("Wind alarms while quiet: Sandy Point F5 W at 06:30"));
    // With no alarms the text is empty, without even the opening words.
    EXPECT_EQ(QuietAlarmsText({}, SpeedUnit::Knots), QString());
}

TEST(AlarmTexts, quietHoursIncludeTheirStartExcludeTheirEndAndWrapMidnight)
{
    // The range is half open: 22:00:00 is quiet and 07:00:00 is not. A start later than the end
    // wraps midnight, so 22:00 to 07:00 covers 23:59:59 and 00:00. Equal ends cover nothing rather
    // than the whole day.
    const struct {
        const char* from;
        const char* to;
        QTime time;
        bool quiet;
    } cases[] = {
        { "22:00", "07:00", QTime(22, 0), true },
        { "22:00", "07:00", QTime(21, 59, 59), false },
        { "22:00", "07:00", QTime(23, 59, 59), true },
        { "22:00", "07:00", QTime(0, 0), true },
        { "22:00", "07:00", QTime(6, 59, 59), true },
        { "22:00", "07:00", QTime(7, 0), false },
        { "22:00", "07:00", QTime(12, 0), false },
        { "13:00", "14:30", QTime(13, 0), true },
        { "13:00", "14:30", QTime(14, 29), true },
        { "13:00", "14:30", QTime(14, 30), false },
        { "13:00", "14:30", QTime(12, 59), false },
        { "13:00", "14:30", QTime(23, 0), false },
        { "00:00", "00:00", QTime(0, 0), false },
        { "08:15", "08:15", QTime(8, 15), false },
        { "08:15", "08:15", QTime(20, 0), false },
        { "23:59", "00:00", QTime(23, 59, 30), true },
        { "23:59", "00:00", QTime(0, 0), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + "-" + c.to + " " + c.time.toString().toStdString());
        const std::optional<QuietHours> hours
            = ParseQuietHours(QString::fromLatin1(c.from), QString::fromLatin1(c.to));
        ASSERT_TRUE(hours);
        EXPECT_EQ(hours->Contains(c.time), c.quiet);
    }
}

TEST(AlarmTexts, quietHoursReadOnlyTwoDigitHoursAndMinutes)
{
    const std::optional<QuietHours> hours = ParseQuietHours(QStringLiteral("23:05"), QStringLiteral("00:59"));
    ASSERT_TRUE(hours);
    EXPECT_EQ(hours->from, QTime(23, 5));
    EXPECT_EQ(hours->to, QTime(0, 59));
    // Each bad text is tried at both ends beside a valid one, so a rejection can only come from
    // the bad end. One unreadable end is enough to yield no quiet hours at all.
    for (const char* bad : { "", "7:00", "24:00", "12:60", "12:5", "12.30", "12:30:00", " 12:30", "ab:cd" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseQuietHours(QString::fromLatin1(bad), QStringLiteral("07:00")));
        EXPECT_FALSE(ParseQuietHours(QStringLiteral("22:00"), QString::fromLatin1(bad)));
    }
}

TEST(AlarmTexts, theGustIsNamedWhereKnown_andAStationThatGoesQuietOrComesBackIsToldByItsInstants)
{
    // With a gust the unit is still written once, after the gust: "18.4 G24.0kts". In Beaufort the
    // gust is converted on its own, 24.0 kts to force 6.
    AlarmRaised gusty = Raised("Tarifa", 18.4, "SSW", 14, 30);
    gusty.gust = 24.0;
    const std::vector<StationAlarm> stations
        = AlarmsByStation({ gusty, Raised("Sandy Point", 20.1, "W", 14, 30) });
    EXPECT_EQ(AlarmBody(stations[0], SpeedUnit::Knots),
        QStringLiteral("18.4 G24.0kts SSW at 14:30\nAny station: 15.0kts or more, any direction"));
    EXPECT_EQ(AlarmTraceLine(stations[0], SpeedUnit::Beaufort), QStringLiteral("Alarm: Tarifa F5 G6 SSW\n"));
    EXPECT_EQ(ManyAlarmsBody(stations, 5, SpeedUnit::Knots),
        QStringLiteral("Tarifa 18.4 G24.0kts SSW, Sandy Point 20.1kts W at 14:30"));
    EXPECT_EQ(QuietAlarmsText({ gusty }, SpeedUnit::Knots),
        QStringLiteral("Wind alarms while quiet: Tarifa 18.4 G24.0kts SSW at 14:30"));

    // The 45 is the rule's limit in minutes. The body prints it as it stands, while the last field
    // supplies the "since" time.
    const QuietChange quiet { QStringLiteral("Tarifa"), QStringLiteral("Tarifa|0||||1|||||||45"), 45, false,
        InstantOfLocal(DateTime(2026, 12, 22, 14, 30)) };
    QuietChange back = quiet;
    // For a station that is back, the same field holds the instant of the new observation, so the
    // text says "at 15:20" and omits the limit.
    back.back = true;
    back.latest = InstantOfLocal(DateTime(2026, 12, 22, 15, 20));
    EXPECT_EQ(StationQuietSummary(quiet), QStringLiteral("Station quiet: Tarifa"));
    EXPECT_EQ(StationQuietBody(quiet), QStringLiteral("No new observation since 14:30 (45 min)"));
    EXPECT_EQ(StationQuietTraceLine(quiet),
        QStringLiteral("Station quiet: Tarifa, no new observation since 14:30 (45 min)\n"));
    EXPECT_EQ(StationQuietSummary(back), QStringLiteral("Station back: Tarifa"));
    EXPECT_EQ(StationQuietBody(back), QStringLiteral("New observation at 15:20"));
    // The count is of the changes passed in, not of distinct names: all three here are for Tarifa.
    EXPECT_EQ(ManyQuietSummary({ quiet, back, quiet }), QStringLiteral("Quiet or back at 3 stations"));
    EXPECT_EQ(ManyQuietBody({ quiet, back, quiet }, 2),
        QStringLiteral("Tarifa quiet since 14:30, Tarifa back at 15:20 and 1 more"));
    EXPECT_EQ(QuietChangesText({ quiet, back }),
        QStringLiteral("Stations while quiet: Tarifa quiet since 14:30, Tarifa back at 15:20"));
}
