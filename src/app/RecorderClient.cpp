/*
 * Relays between the window and a background recorder over the session bus. Listen comes first: it
 * keeps the connection that PollNow sends on and ties the recorder's bus signals to the private
 * slots, which emit them again as Qt signals without their arguments. The loss of the recorder's
 * bus name is passed on as recorderGone.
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

bool CRecorderClient::Listen(QDBusConnection bus)
{
    if (!bus.isConnected())
        return false;
    m_bus = bus;
    const QString service = QString::fromLatin1(RecorderInterface::ServiceName);
    const QString path = QString::fromLatin1(RecorderInterface::ObjectPath);
    const QString interface = QString::fromLatin1(RecorderInterface::InterfaceName);
    // The bus delivers signals to slots named by their signatures; there is no typed form of this call.
    bool listening
        = bus.connect(service, path, interface, QStringLiteral("PollStarted"), this, SLOT(OnPollStarted()));
    // The connect call stands before && so that it runs even when an earlier one failed.
    listening = bus.connect(service, path, interface, QStringLiteral("PageRecorded"), this,
                    SLOT(OnPageRecorded(QString, int)))
        && listening;
    listening
        = bus.connect(service, path, interface, QStringLiteral("PollEnded"), this, SLOT(OnPollEnded(bool)))
        && listening;
    if (!listening)
        Trace("Cannot listen to the recorder on the bus\n");
    // A recorder that dies in mid-poll sends no PollEnded, so the loss of its name has to tell
    // that the poll is over. The watch is set up even when a signal could not be connected.
    m_watcher = new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &CRecorderClient::recorderGone);
    return listening;
}

void CRecorderClient::PollNow()
{
    const QDBusMessage call
        = QDBusMessage::createMethodCall(QString::fromLatin1(RecorderInterface::ServiceName),
            QString::fromLatin1(RecorderInterface::ObjectPath),
            QString::fromLatin1(RecorderInterface::InterfaceName), QStringLiteral("PollNow"));
    // A true result means only that the message was queued, not that the recorder received it.
    if (!m_bus.send(call))
        Trace("Cannot ask the recorder to poll\n");
}

void CRecorderClient::OnPollStarted()
{
    emit pollStarted();
}

void CRecorderClient::OnPageRecorded(const QString&, int)
{
    emit pageRecorded();
}

void CRecorderClient::OnPollEnded(bool)
{
    emit pollEnded();
}
