/*
 * Starts a dbus-daemon from a generated configuration, reads its address from standard output and
 * publishes it in the environment. When no address arrives, the environment stays as it was. The
 * destructor closes the connections, stops the daemon and restores the variable.
 */
#include "PrivateBus.h"

#include <QFile>

PrivateBus::PrivateBus()
    : m_previousAddress(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
    , m_hadAddress(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
{
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                       "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
            .arg(m_dir.path())
            .toUtf8());
    // Closing flushes the buffered text, which the daemon must find complete when it reads the
    // file.
    file.close();

    m_daemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
    // One read may bring only part of the line, so this goes on until a newline is there; each
    // wait lasts at most 5 seconds.
    while (m_daemon.waitForReadyRead(5000) && !m_daemon.canReadLine()) { }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (!m_address.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

PrivateBus::~PrivateBus()
{
    for (const QString& name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    m_daemon.terminate();
    m_daemon.waitForFinished(5000);
    // A variable that was set but empty goes back to empty instead of being removed.
    if (m_hadAddress)
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_previousAddress);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

QDBusConnection PrivateBus::Connect(const QString& name)
{
    // Qt hands out the connection a name already has, so the name says which bus it is on.
    const QString connection = name + u' ' + m_address;
    m_connections << connection;
    return QDBusConnection::connectToBus(m_address, connection);
}
