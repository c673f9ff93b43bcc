/*
 * Turns raised alarms and quiet-station changes into the English text of notifications and trace
 * lines, and reads and tests daily time windows. A page's alarms go through AlarmsByStation first,
 * which folds them into one entry per station; the single-station and many-station texts are then
 * built from those entries. Texts about quiet hours take the unfolded lists instead, since their
 * entries each carry their own time. Wind, At and Change are the shared pieces that keep a wind or
 * a time worded alike, and nothing is remembered from one call to the next.
 */
#include "AlarmTexts.h"

#include <algorithm>
#include <unordered_map>

#include <QRegularExpression>
#include <QStringList>

namespace {
// "18.4 G24.0kts SSW", without the gust when none is known, and without a direction when none is.
QString Wind(const AlarmRaised& alarm, SpeedUnit unit)
{
    QString text = WindText(alarm.knots, alarm.gust, unit);
    if (!alarm.direction.isEmpty())
        text += u' ' + alarm.direction;
    return text;
}

QString HourMinute(Instant time)
{
    // The instant becomes local wall-clock time only here, so the times in the texts below all
    // follow this computer's zone.
    return LocalOfInstant(time).FormatC(QStringLiteral("%H:%M"));
}

QString At(const AlarmRaised& alarm)
{
    return QStringLiteral(" at ") + HourMinute(alarm.time);
}

// "Tarifa quiet since 14:30", "Tarifa back at 15:20".
QString Change(const QuietChange& change)
{
    return change.station + (change.back ? QStringLiteral(" back at ") : QStringLiteral(" quiet since "))
        + HourMinute(change.latest);
}

std::optional<QTime> ParseTime(const QString& text)
{
    // Built on the first call and reused afterwards. Both parts need two digits, so "07:30" passes
    // while "7:30" and "24:00" do not.
    static const QRegularExpression form(QStringLiteral("^([01][0-9]|2[0-3]):([0-5][0-9])$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern has already limited the hour to 0-23 and the minute to 0-59, so neither
    // conversion can fail and the time is valid.
    return QTime(match.capturedView(1).toInt(), match.capturedView(2).toInt());
}
} // namespace

std::vector<StationAlarm> AlarmsByStation(const std::vector<AlarmRaised>& alarms)
{
    std::vector<StationAlarm> stations;
    // Holds positions rather than pointers, because stations may move its elements as it grows.
    std::unordered_map<QString, size_t> index;
    for (const AlarmRaised& alarm : alarms) {
        // The current size is the position a new station will get; for a known one try_emplace
        // keeps the old position. Tarifa, Sandy Point, Tarifa gives places 0, 1, 0.
        const auto [place, added] = index.try_emplace(alarm.station, stations.size());
        if (added)
            stations.push_back({ alarm, {} });
        stations[place->second].rules.push_back(alarm.rule);
    }
    return stations;
}

QString AlarmSummary(const StationAlarm& alarm)
{
    return QStringLiteral("Wind alarm: ") + alarm.alarm.station;
}

QString AlarmBody(const StationAlarm& alarm, SpeedUnit unit)
{
    QStringList lines { Wind(alarm.alarm, unit) + At(alarm.alarm) };
    // Never above the number of rules, so the unsigned subtraction below cannot wrap. Five rules
    // name 3 and leave "and 2 more rules".
    const auto named = std::min(alarm.rules.size(), size_t(NamedAlarmRules));
    for (size_t i = 0; i < named; ++i) {
        const std::optional<AlarmRule> rule = ParseAlarmRule(alarm.rules[i]);
        // A stored text that cannot be read as a rule is shown as it is, so the line count still
        // agrees with the rules.
        lines << (rule ? AlarmRuleDescription(*rule, unit) : alarm.rules[i]);
    }
    if (const size_t more = alarm.rules.size() - named; more > 0)
        lines << (more == 1 ? QStringLiteral("and 1 more rule")
                            : QStringLiteral("and %1 more rules").arg(more));
    return lines.join(u'\n');
}

QString AlarmTraceLine(const StationAlarm& alarm, SpeedUnit unit)
{
    QString line = QStringLiteral("Alarm: ") + alarm.alarm.station + u' ' + Wind(alarm.alarm, unit);
    if (alarm.rules.size() > 1)
        line += QStringLiteral(" (%1 rules)").arg(alarm.rules.size());
    return line + u'\n';
}

QString ManyAlarmsSummary(const std::vector<StationAlarm>& alarms)
{
    return QStringLiteral("Wind alarms at %1 stations").arg(alarms.size());
}

QString ManyAlarmsBody(const std::vector<StationAlarm>& alarms, int shown, SpeedUnit unit)
{
    // The time at the end comes from the first alarm, so an empty list has to return before
    // front() is reached.
    if (alarms.empty())
        return QString();
    QStringList each;
    // A negative shown is raised to 0 before the conversion; as a size_t it would become huge and
    // name all the stations.
    const auto named = std::min(alarms.size(), size_t(std::max(shown, 0)));
    for (size_t i = 0; i < named; ++i)
        each << alarms[i].alarm.station + u' ' + Wind(alarms[i].alarm, unit);
    QString text = each.join(QStringLiteral(", "));
    if (const size_t more = alarms.size() - named; more > 0)
        text += QStringLiteral(" and %1 more").arg(more);
    // One time stands for the whole list: that of the first station's observation.
    return text + At(alarms.front().alarm);
}

QString QuietAlarmsText(const std::vector<AlarmRaised>& alarms, SpeedUnit unit)
{
    if (alarms.empty())
        return QString();
    QStringList each;
    for (const AlarmRaised& alarm : alarms)
        each << alarm.station + u' ' + Wind(alarm, unit) + At(alarm);
    return QStringLiteral("Wind alarms while quiet: ") + each.join(QStringLiteral(", "));
}

QString StationQuietSummary(const QuietChange& change)
{
    return (change.back ? QStringLiteral("Station back: ") : QStringLiteral("Station quiet: "))
        + change.station;
}

QString StationQuietBody(const QuietChange& change)
{
    if (change.back)
        return QStringLiteral("New observation at ") + HourMinute(change.latest);
    return QStringLiteral("No new observation since %1 (%2 min)")
        .arg(HourMinute(change.latest))
        .arg(change.minutes);
}

QString StationQuietTraceLine(const QuietChange& change)
{
    QString body = StationQuietBody(change);
    // Both bodies begin with a fixed word, so there is always a first character to lower for use
    // in mid-sentence.
    body[0] = body[0].toLower();
    return StationQuietSummary(change) + QStringLiteral(", ") + body + u'\n';
}

QString ManyQuietSummary(const std::vector<QuietChange>& changes)
{
    return QStringLiteral("Quiet or back at %1 stations").arg(changes.size());
}

QString ManyQuietBody(const std::vector<QuietChange>& changes, int shown)
{
    QStringList each;
    const auto named = std::min(changes.size(), size_t(std::max(shown, 0)));
    for (size_t i = 0; i < named; ++i)
        each << Change(changes[i]);
    QString text = each.join(QStringLiteral(", "));
    if (const size_t more = changes.size() - named; more > 0)
        text += QStringLiteral(" and %1 more").arg(more);
    return text;
}

QString QuietChangesText(const std::vector<QuietChange>& changes)
{
    if (changes.empty())
        return QString();
    QStringList each;
    for (const QuietChange& change : changes)
        each << Change(change);
    return QStringLiteral("Stations while quiet: ") + each.join(QStringLiteral(", "));
}

bool QuietHours::Contains(const QTime& time) const
{
    // Without this, equal ends would reach the wrapping case below and contain the whole day.
    if (from == to)
        return false;
    if (from < to)
        return from <= time && time < to;
    // The window crosses midnight, so either side of it will do: 22:00 to 07:00 contains 23:30 by
    // the first test and 06:59 by the second, but not 07:00.
    return time >= from || time < to;
}

std::optional<QuietHours> ParseQuietHours(const QString& from, const QString& to)
{
    const std::optional<QTime> start = ParseTime(from);
    const std::optional<QTime> end = ParseTime(to);
    // One readable end is not enough for a window. Equal ends are accepted here and give one that
    // contains no time.
    if (!start || !end)
        return std::nullopt;
    return QuietHours { *start, *end };
}
