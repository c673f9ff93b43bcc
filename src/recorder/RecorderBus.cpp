/*
 * Puts the recorder on the session bus under two names, a shared one that recorders queue for and
 * one derived from the database path. Register comes first, as SetDatabase only stores the path
 * until it has succeeded. Calls from clients leave as a plain Qt signal, so this class knows
 * nothing of polling.
 */
#include "RecorderBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusReply>

#include "core/Trace.h"
#include "poll/RecorderInterface.h"

CRecorderBus::CRecorderBus(QObject* parent)
    : QObject(parent)
{ }

CRecorderBus::~CRecorderBus()
{
    // A Register that failed has already withdrawn its object, so nothing is left to undo.
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(RecorderInterface::ObjectPath));
    if (!m_databaseName.isEmpty())
        bus.unregisterService(m_databaseName);
    // Also leaves the queue, when another recorder has the name.
    bus.unregisterService(QString::fromLatin1(RecorderInterface::ServiceName));
}

bool CRecorderBus::Register()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Trace("No session bus, the recorder is not on it: %s\n", qUtf8Printable(bus.lastError().message()));
        return false;
    }
    // Published before any name is taken, so that whoever finds the name also finds the object.
    if (!bus.registerObject(QString::fromLatin1(RecorderInterface::ObjectPath), this,
            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals
                | QDBusConnection::ExportScriptableProperties)) {
        Trace("Cannot publish the recorder on the bus: %s\n", qUtf8Printable(bus.lastError().message()));
        return false;
    }
    // Whoever calls the shared name keeps reaching a recorder while one runs.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply
        = bus.interface()->registerService(QString::fromLatin1(RecorderInterface::ServiceName),
            QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        Trace("Cannot take the name %s: %s\n", RecorderInterface::ServiceName,
            qUtf8Printable(reply.error().message()));
        // Leaves nothing behind on the bus, as the destructor skips an object that is not
        // registered.
        bus.unregisterObject(QString::fromLatin1(RecorderInterface::ObjectPath));
        return false;
    }
    if (reply.value() == QDBusConnectionInterface::ServiceQueued)
        Trace("Another recorder has the name %s; this one takes it when that one goes\n",
            RecorderInterface::ServiceName);
    // Being queued counts as success: until the shared name is free, clients reach this recorder
    // by its database name.
    m_registered = true;
    return true;
}

void CRecorderBus::SetDatabase(const QString& path)
{
    m_database = path;
    if (!m_registered)
        return;
    const QString name = RecorderInterface::ServiceNameFor(path);
    // The application calls this before each poll; an unchanged name is kept rather than dropped
    // and taken again.
    if (name == m_databaseName)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!m_databaseName.isEmpty())
        bus.unregisterService(m_databaseName);
    // Stays empty if the bus refuses the new name, so the next call tries again and the destructor
    // releases no name that was not obtained.
    m_databaseName.clear();
    if (bus.registerService(name))
        m_databaseName = name;
    else
        Trace("Cannot take the name %s for %s: %s\n", qUtf8Printable(name), qUtf8Printable(path),
            qUtf8Printable(bus.lastError().message()));
}

void CRecorderBus::PollNow()
{
    emit pollNowCalled();
}
