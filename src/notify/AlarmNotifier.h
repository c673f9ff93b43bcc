#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Shows an alarm as a desktop notification through org.freedesktop.Notifications. The call never waits
// for its answer; without a bus or a service it traces why once per change of the reason, and tries the
// bus and the service again at the next alarm, so one that starts later is used.
class CAlarmNotifier : public QObject {
    Q_OBJECT
public:
    // On a connection of its own to the session bus that the environment names at the first
    // notification: nothing is connected for a program that never raises one, and no connection of
    // Qt's shared default waits for an event loop that a start cut short never runs.
    explicit CAlarmNotifier(QObject* parent = nullptr);
    // On the caller's connection.
    explicit CAlarmNotifier(const QDBusConnection& bus, QObject* parent = nullptr);
    ~CAlarmNotifier() override;

    void Notify(const QString& summary, const QString& body);

signals:
    // A notification was answered, or found impossible: shown tells which.
    void answered(bool shown);

private:
    // An empty reason: notifications work again.
    void Settle(const QString& reason);

    // Connects the connection of its own when there is none yet, or the last try failed.
    void Connect();

    QDBusConnection m_bus { QString() };
    // The name of the connection of its own; empty on the caller's.
    QString m_ownName;
    QString m_reason;
};
