#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QTime>

#include "AlarmWatch.h"
#include "Units.h"

// What one page raised at one station: its observation, and every rule it entered with it.
struct StationAlarm {
    AlarmRaised alarm; // the first of them; the others differ only by their rule
    std::vector<QString> rules; // stored texts, in the rules' order
};
// The alarms of a page, one for each station, in the order its stations first come.
std::vector<StationAlarm> AlarmsByStation(const std::vector<AlarmRaised>& alarms);

// How many rules a notification names; the others are counted.
inline constexpr int NamedAlarmRules = 3;

// Each text names the wind as WindText shows it: "18.4 G24.0kts" where the gust is known, "18.4kts" where
// it is not.
// The desktop notification's summary and body of a station's alarm: "Wind alarm: Tarifa", then
// "18.4kts SSW at 14:30" (the observation's instant in this computer's zone; no direction word without one)
// and below it each rule entered as the alarms page shows it, NamedAlarmRules at most and "and 2 more rules".
QString AlarmSummary(const StationAlarm& alarm);
QString AlarmBody(const StationAlarm& alarm, SpeedUnit unit);
// The trace line of a station's alarm: "Alarm: Tarifa 18.4kts SSW\n", with " (3 rules)" before the line
// end when it entered more than one.
QString AlarmTraceLine(const StationAlarm& alarm, SpeedUnit unit);
// The one notification of a page whose alarms are at many stations: "Wind alarms at 7 stations", then
// "Tarifa 18.4kts SW, Sandy Point 20.1kts W, ... and 2 more at 14:30", shown stations named at most.
QString ManyAlarmsSummary(const std::vector<StationAlarm>& alarms);
QString ManyAlarmsBody(const std::vector<StationAlarm>& alarms, int shown, SpeedUnit unit);
// One notification of the alarms raised in quiet hours, in order: "Wind alarms while quiet: Tarifa 18.4kts
// SW at 06:10, Sandy Point 20.1kts W at 06:30"; empty without any.
QString QuietAlarmsText(const std::vector<AlarmRaised>& alarms, SpeedUnit unit);

// A quiet-station rule's notification: "Station quiet: Tarifa", "No new observation since 14:30 (45 min)"
// (the latest observation's instant in this computer's zone, and the rule's minutes); then "Station back:
// Tarifa", "New observation at 15:20". Its trace line: "Station quiet: Tarifa, no new observation since
// 14:30 (45 min)\n".
QString StationQuietSummary(const QuietChange& change);
QString StationQuietBody(const QuietChange& change);
QString StationQuietTraceLine(const QuietChange& change);
// The one notification of a check whose changes are at many stations: "Quiet or back at 7 stations", then
// "Tarifa quiet since 14:30, Sandy Point back at 15:20, ... and 2 more", shown changes named at most.
QString ManyQuietSummary(const std::vector<QuietChange>& changes);
QString ManyQuietBody(const std::vector<QuietChange>& changes, int shown);
// One notification of the changes held back by the quiet hours, in order: "Stations while quiet: Tarifa
// quiet since 06:10, Tarifa back at 06:50"; empty without any.
QString QuietChangesText(const std::vector<QuietChange>& changes);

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
