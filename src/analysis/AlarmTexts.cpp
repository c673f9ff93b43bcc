#include "AlarmTexts.h"

#include <algorithm>
#include <unordered_map>

#include <QRegularExpression>
#include <QStringList>

namespace {
// "18.4kts SSW", or only the speed without a direction.
QString Wind(const AlarmRaised& alarm, SpeedUnit unit)
{
    QString text = SpeedText(alarm.knots, unit) + SpeedSuffix(unit);
    if (!alarm.direction.isEmpty())
        text += u' ' + alarm.direction;
    return text;
}

QString At(const AlarmRaised& alarm)
{
    return QStringLiteral(" at ") + LocalOfInstant(alarm.time).FormatC(QStringLiteral("%H:%M"));
}

std::optional<QTime> ParseTime(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^([01][0-9]|2[0-3]):([0-5][0-9])$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return QTime(match.capturedView(1).toInt(), match.capturedView(2).toInt());
}
} // namespace

std::vector<StationAlarm> AlarmsByStation(const std::vector<AlarmRaised>& alarms)
{
    std::vector<StationAlarm> stations;
    std::unordered_map<QString, size_t> index;
    for (const AlarmRaised& alarm : alarms) {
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
    const auto named = std::min(alarm.rules.size(), size_t(NamedAlarmRules));
    for (size_t i = 0; i < named; ++i) {
        const std::optional<AlarmRule> rule = ParseAlarmRule(alarm.rules[i]);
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
    if (alarms.empty())
        return QString();
    QStringList each;
    const auto named = std::min(alarms.size(), size_t(std::max(shown, 0)));
    for (size_t i = 0; i < named; ++i)
        each << alarms[i].alarm.station + u' ' + Wind(alarms[i].alarm, unit);
    QString text = each.join(QStringLiteral(", "));
    if (const size_t more = alarms.size() - named; more > 0)
        text += QStringLiteral(" and %1 more").arg(more);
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

bool QuietHours::Contains(const QTime& time) const
{
    if (from == to)
        return false;
    if (from < to)
        return from <= time && time < to;
    return time >= from || time < to;
}

std::optional<QuietHours> ParseQuietHours(const QString& from, const QString& to)
{
    const std::optional<QTime> start = ParseTime(from);
    const std::optional<QTime> end = ParseTime(to);
    if (!start || !end)
        return std::nullopt;
    return QuietHours { *start, *end };
}
