#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Shows an alarm as a desktop notification through org.freedesktop.Notifications. The call never waits
// for its answer; without a bus or a service it traces why once per change of the reason, and tries the
// service again at the next alarm, so one that starts later is used.
class CAlarmNotifier : public QObject {
    Q_OBJECT
public:
    explicit CAlarmNotifier(
        const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    void Notify(const QString& summary, const QString& body);

signals:
    // A notification was answered, or found impossible: shown tells which.
    void answered(bool shown);

private:
    // An empty reason: notifications work again.
    void Settle(const QString& reason);

    QDBusConnection m_bus;
    QString m_reason;
};
