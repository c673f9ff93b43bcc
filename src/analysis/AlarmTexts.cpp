#include "AlarmTexts.h"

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
    return QStringLiteral(" at ") + alarm.time.FormatC(QStringLiteral("%H:%M"));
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

QString AlarmSummary(const AlarmRaised& alarm)
{
    return QStringLiteral("Wind alarm: ") + alarm.station;
}

QString AlarmBody(const AlarmRaised& alarm, SpeedUnit unit)
{
    return Wind(alarm, unit) + At(alarm);
}

QString AlarmTraceLine(const AlarmRaised& alarm, SpeedUnit unit)
{
    return QStringLiteral("Alarm: ") + alarm.station + u' ' + Wind(alarm, unit) + u'\n';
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
