#pragma once

#include <memory>
#include <vector>

#include <QObject>

#include "analysis/AlarmWatch.h"

struct AppSettings;
class CAlarmNotifier;
class QTimer;

// Tells a person of the alarms the recording raised, one station at a time whatever the number of rules
// it entered: each station's alarms of a page go to the trace in one line and, outside the quiet hours, to
// one desktop notification that names the rules; a page with alarms at more than NotifiedApart stations
// gives one notification that sums them up. Alarms raised in quiet hours are only traced, then summed up
// in one notification and one trace line when the quiet hours end. Stations that go quiet or come back go
// the same way, each a trace line and a notification of its own, many of them summed up in one, held back
// by the quiet hours and summed up in one more when they end.
class CAlarmRaiser : public QObject {
    Q_OBJECT
public:
    static constexpr int NotifiedApart = 5;

    CAlarmRaiser(
        const AppSettings& settings, std::unique_ptr<CAlarmNotifier> notifier, QObject* parent = nullptr);
    ~CAlarmRaiser() override;

    // The alarms a page raised, and the stations that went quiet or came back; any page, with alarms or
    // without, first sums up the alarms held back when the quiet hours are over.
    void Raise(const std::vector<AlarmRaised>& alarms, const std::vector<QuietChange>& changes = {});
    // The alarms held back by the quiet hours, not yet summed up: one for each station of a page.
    const std::vector<AlarmRaised>& HeldBack() const { return m_held; }
    const std::vector<QuietChange>& HeldChanges() const { return m_heldChanges; }
    // Sums up the alarms held back once the quiet hours are over; a timer calls it when they end.
    void OnQuietCheck();

signals:
    // Each line that goes to the trace, without its line end: an alarm, or the summing-up after quiet hours.
    void traced(const QString& line);

private:
    void TraceLine(const QString& line);
    // The quiet hours hold the local time now.
    bool IsQuiet() const;
    void ArmQuietEnd();
    void RaiseChanges(const std::vector<QuietChange>& changes, bool quiet);

    const AppSettings& m_settings;
    std::unique_ptr<CAlarmNotifier> m_notifier;
    std::vector<AlarmRaised> m_held;
    std::vector<QuietChange> m_heldChanges;
    QTimer* m_quietEnd;
};
