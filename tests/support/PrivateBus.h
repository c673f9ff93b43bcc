#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A session bus of the test's own: a dbus-daemon in a temporary folder whose address is the process's
// DBUS_SESSION_BUS_ADDRESS while it lives. Create it before anything connects to the session bus.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon did not start.
    const QString& Address() const { return m_address; }
    // A connection of the test's own to this bus, as another program's would be; it ends with the bus.
    QDBusConnection Connect(const QString& name);

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
    QByteArray m_previousAddress;
    bool m_hadAddress;
};
