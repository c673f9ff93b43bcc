#include "AlarmNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "core/Trace.h"

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// The recorder has no QGuiApplication to ask, so both processes name the desktop file here, as the
// window gives it to the platform.
const QString kDesktopEntry = QStringLiteral("org.brackenfold.Zephyrix");
const QString kIcon = QStringLiteral("zephyrix");
constexpr uchar kUrgencyNormal = 1;
// The server's own default.
constexpr int kExpireDefault = -1;

QString Reason(const QDBusError& error)
{
    if (!error.message().isEmpty())
        return error.message();
    if (error.isValid())
        return QDBusError::errorString(error.type());
    return QStringLiteral("not connected to a bus");
}
} // namespace

CAlarmNotifier::CAlarmNotifier(QObject* parent)
    : QObject(parent)
    , m_ownName(QStringLiteral("zephyrix-notifier-%1").arg(quintptr(this), 0, 16))
{ }

CAlarmNotifier::CAlarmNotifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{ }

CAlarmNotifier::~CAlarmNotifier()
{
    if (!m_ownName.isEmpty())
        QDBusConnection::disconnectFromBus(m_ownName);
}

void CAlarmNotifier::Connect()
{
    if (m_ownName.isEmpty() || m_bus.isConnected())
        return;
    QDBusConnection::disconnectFromBus(m_ownName);
    // Qt and libdbus keep the session bus's address as they first read it; the environment's own is the
    // bus of now, as the window's own connection reads it.
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    m_bus = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_ownName)
                              : QDBusConnection::connectToBus(address, m_ownName);
}

void CAlarmNotifier::Notify(const QString& summary, const QString& body)
{
    Connect();
    if (!m_bus.isConnected()) {
        Settle(Reason(m_bus.lastError()));
        emit answered(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    const QVariantMap hints { { QStringLiteral("urgency"), QVariant::fromValue(kUrgencyNormal) },
        { QStringLiteral("desktop-entry"), kDesktopEntry } };
    call << QStringLiteral("Zephyrix") << 0u << kIcon << summary << body << QStringList() << hints
         << kExpireDefault;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        const QDBusPendingReply<uint> reply = *done;
        done->deleteLater();
        Settle(reply.isError() ? Reason(reply.error()) : QString());
        emit answered(!reply.isError());
    });
}

void CAlarmNotifier::Settle(const QString& reason)
{
    if (reason == m_reason)
        return;
    m_reason = reason;
    if (!reason.isEmpty())
        Trace("Alarm notifications are off: %s\n", qUtf8Printable(reason));
}
