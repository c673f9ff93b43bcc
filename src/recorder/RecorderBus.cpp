/*
 * Exports the recorder on the D-Bus session bus and passes a client's PollNow on as the local
 * signal pollNowCalled. Register must succeed before clients can reach the object, and the
 * destructor takes back only what a successful Register published.
 */
#include "RecorderBus.h"

#include <QDBusConnection>
#include <QDBusError>

#include "core/Trace.h"
#include "poll/RecorderInterface.h"

CRecorderBus::CRecorderBus(QObject* parent)
    : QObject(parent)
{ }

CRecorderBus::~CRecorderBus()
{
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(RecorderInterface::ObjectPath));
    bus.unregisterService(QString::fromLatin1(RecorderInterface::ServiceName));
}

bool CRecorderBus::Register()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Trace("No session bus, the recorder is not on it: %s\n", qUtf8Printable(bus.lastError().message()));
        return false;
    }
    // Published before the name is taken, so a client that sees the name finds the object there.
    // Only scriptable members are exported, which keeps pollNowCalled inside the process.
    if (!bus.registerObject(QString::fromLatin1(RecorderInterface::ObjectPath), this,
            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals)) {
        Trace("Cannot publish the recorder on the bus: %s\n", qUtf8Printable(bus.lastError().message()));
        return false;
    }
    if (!bus.registerService(QString::fromLatin1(RecorderInterface::ServiceName))) {
        Trace("Cannot take the name %s: %s\n", RecorderInterface::ServiceName,
            qUtf8Printable(bus.lastError().message()));
        // Undone here because the destructor does nothing while m_registered is false.
        bus.unregisterObject(QString::fromLatin1(RecorderInterface::ObjectPath));
        return false;
    }
    m_registered = true;
    return true;
}

void CRecorderBus::PollNow()
{
    emit pollNowCalled();
}
