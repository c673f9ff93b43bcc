#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A notification server of the test's own on a bus connection it is given: it records each Notify call
// and answers an id, or the error it is told to. It owns org.freedesktop.Notifications only between
// Start() and Stop().
class NotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One Notify call as the service received it.
    struct Received {
        QString signature;
        QString appName;
        uint replacesId;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout;
    };

    static const QString Name;

    // A refusal makes every call answer org.freedesktop.DBus.Error.Failed with it.
    explicit NotificationService(QDBusConnection bus, QString refusal = QString());
    ~NotificationService() override;
    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    bool Start() { return m_bus.registerService(Name); }
    bool Stop() { return m_bus.unregisterService(Name); }

    // Waits until every notification the sender asked for so far has arrived: a call it sends after them
    // arrives after all of them, and is not kept. False when that call did not come in time.
    bool ReceiveAllFrom(const QDBusConnection& sender, int timeoutMs = 10000);
    // The summaries and bodies received, in order, as "summary\nbody".
    QStringList Texts() const;

    QList<Received> calls;

public slots:
    Q_SCRIPTABLE uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
        const QString& summary, const QString& body, const QStringList& actions, const QVariantMap& hints,
        int expireTimeout);

private:
    QDBusConnection m_bus;
    QString m_refusal;
};
