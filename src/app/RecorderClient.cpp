/*
 * Relays the recorder's bus signals as Qt signals and sends it poll requests. The bus name is
 * derived from the database path, so following another database means dropping the old name's
 * connections and making them for the new one. A service watcher covers a recorder that leaves
 * without reporting the end of its poll.
 */
#include "RecorderClient.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

#include "core/Trace.h"
#include "poll/RecorderInterface.h"

CRecorderClient::CRecorderClient(QObject* parent)
    : QObject(parent)
{ }

CRecorderClient::~CRecorderClient() = default;

bool CRecorderClient::Listen(QDBusConnection bus, const QString& databasePath)
{
    if (!bus.isConnected())
        return false;
    const QString service = RecorderInterface::ServiceNameFor(databasePath);
    // The same name means the same recorder, whose connections already stand.
    if (service == m_service)
        return true;
    // This must come before m_service changes, because Hear disconnects by the name held there.
    if (!m_service.isEmpty())
        Hear(false);
    m_bus = bus;
    m_service = service;
    const bool listening = Hear(true);
    if (!listening)
        Trace("Cannot listen to the recorder on the bus\n");
    if (!m_watcher) {
        m_watcher = new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForUnregistration, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &CRecorderClient::recorderGone);
    } else {
        // The one watcher is kept and pointed at the new name, so recorderGone stays connected
        // just once.
        m_watcher->setWatchedServices({ service });
    }
    return listening;
}

bool CRecorderClient::Hear(bool hear)
{
    const QString path = QString::fromLatin1(RecorderInterface::ObjectPath);
    const QString interface = QString::fromLatin1(RecorderInterface::InterfaceName);
    // The bus delivers signals to slots named by their signatures; there is no typed form of this call.
    const auto signal = [&](const char* name, const char* slot) {
        return hear ? m_bus.connect(m_service, path, interface, QString::fromLatin1(name), this, slot)
                    : m_bus.disconnect(m_service, path, interface, QString::fromLatin1(name), this, slot);
    };
    bool done = signal("PollStarted", SLOT(OnPollStarted()));
    // The call stands before "&& done" so that a failure does not short-circuit it and the
    // remaining signals are still tried.
    done = signal("PageRecorded", SLOT(OnPageRecorded(QString, int))) && done;
    done = signal("PollEnded", SLOT(OnPollEnded(bool))) && done;
    return done;
}

void CRecorderClient::PollNow()
{
    const QDBusMessage call
        = QDBusMessage::createMethodCall(m_service, QString::fromLatin1(RecorderInterface::ObjectPath),
            QString::fromLatin1(RecorderInterface::InterfaceName), QStringLiteral("PollNow"));
    // send only queues the message: success does not mean that a recorder received it or polled.
    if (!m_bus.send(call))
        Trace("Cannot ask the recorder to poll\n");
}

void CRecorderClient::OnPollStarted()
{
    emit pollStarted();
}

void CRecorderClient::OnPageRecorded(const QString&, int)
{
    // The stamp and count are dropped; listeners learn only that a page was recorded.
    emit pageRecorded();
}

void CRecorderClient::OnPollEnded(bool)
{
    emit pollEnded();
}
