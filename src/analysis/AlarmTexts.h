#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QTime>

#include "AlarmWatch.h"
#include "Units.h"

// The desktop notification's summary and body of an alarm: "Wind alarm: Tarifa", "18.4kts SSW at 14:30"
// (the observation's local time; no direction word without one).
QString AlarmSummary(const AlarmRaised& alarm);
QString AlarmBody(const AlarmRaised& alarm, SpeedUnit unit);
// The trace line of an alarm: "Alarm: Tarifa 18.4kts SSW\n".
QString AlarmTraceLine(const AlarmRaised& alarm, SpeedUnit unit);
// One notification of the alarms raised in quiet hours, in order: "Wind alarms while quiet: Tarifa 18.4kts
// SW at 06:10, Sandy Point 20.1kts W at 06:30"; empty without any.
QString QuietAlarmsText(const std::vector<AlarmRaised>& alarms, SpeedUnit unit);

// An optional local-time window in which alarms are not shown: [Alarms] QuietFrom and QuietTo as "HH:MM".
// The window includes from and excludes to, and wraps midnight when to is not after from; from equal to to
// is no window.
struct QuietHours {
    QTime from;
    QTime to;

    bool Contains(const QTime& time) const;
};
// Both times as "HH:MM" (00:00 to 23:59); nothing when either is empty or not of that form.
std::optional<QuietHours> ParseQuietHours(const QString& from, const QString& to);
