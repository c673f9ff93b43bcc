/*
 * Stands in for a desktop notification server on D-Bus. The object is exported at construction,
 * while the bus name is claimed separately, and each incoming call is appended to a public list
 * that tests inspect. Calls arrive through the event loop, so a test has to let it run, as
 * ReceiveAllFrom does, before it reads the list.
 */
#include "NotificationService.h"

#include <utility>

#include <QDBusMessage>
#include <QTest>

namespace {
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kMarker = QStringLiteral("NotificationService marker");
} // namespace

const QString NotificationService::Name = QStringLiteral("org.freedesktop.Notifications");

NotificationService::NotificationService(QDBusConnection bus, QString refusal)
    : m_bus(std::move(bus))
    , m_refusal(std::move(refusal))
{
    m_bus.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots);
}

NotificationService::~NotificationService()
{
    m_bus.unregisterObject(kPath);
}

bool NotificationService::ReceiveAllFrom(const QDBusConnection& sender, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(Name, kPath, Name, QStringLiteral("Notify"));
    // The types must match Notify's parameters exactly, or the call would not reach the slot: 0u
    // goes out as an unsigned integer, a plain 0 would not.
    call << kMarker << 0u << QString() << QString() << QString() << QStringList() << QVariantMap() << -1;
    if (!sender.send(call))
        return false;
    // D-Bus keeps the order of one sender's messages, so once the marker is last in the list, the
    // sender's earlier calls are in it too. qWaitFor runs the event loop that delivers them.
    if (!QTest::qWaitFor([&] { return !calls.isEmpty() && calls.back().appName == kMarker; }, timeoutMs))
        return false;
    calls.removeLast();
    return true;
}

QStringList NotificationService::Texts() const
{
    QStringList texts;
    for (const Received& call : calls)
        texts << call.summary + u'\n' + call.body;
    return texts;
}

uint NotificationService::Notify(const QString& appName, uint replacesId, const QString& appIcon,
    const QString& summary, const QString& body, const QStringList& actions, const QVariantMap& hints,
    int expireTimeout)
{
    // Recorded before any refusal, so refused calls show up in the list as well.
    calls << Received { message().signature(), appName, replacesId, appIcon, summary, body, actions, hints,
        expireTimeout };
    // The error reply takes the place of the normal one, so the id returned below is then not
    // sent.
    if (!m_refusal.isEmpty())
        sendErrorReply(QDBusError::Failed, m_refusal);
    // The call is already in the list, so the first id is 1; 0 is no valid notification id.
    return uint(calls.size());
}
