/*
 * Gathers the names this computer can be reached by and builds the address to open the view at.
 * WebHostNames reads the interfaces afresh at each call and keeps them in the order found, with
 * the host name last.
 */
#include "WebHosts.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QUrl>
#include <QUrlQuery>

QStringList WebHostNames()
{
    QStringList names;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            const bool ip = address.protocol() == QAbstractSocket::IPv4Protocol
                || address.protocol() == QAbstractSocket::IPv6Protocol;
            if (!ip || address.isLoopback() || !address.scopeId().isEmpty())
                continue;
            const QString name = address.toString();
            // The same address may stand on two interfaces; it is listed once.
            if (!names.contains(name))
                names.append(name);
        }
    }
    const QString host = QHostInfo::localHostName();
    // Host names ignore case, so one already listed in other letters is not added again.
    if (!host.isEmpty() && !names.contains(host, Qt::CaseInsensitive))
        names.append(host);
    return names;
}

QString WebAddress(const QString& host, int port, const QByteArray& key)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // A bare IPv6 host gets its brackets from QUrl.
    url.setHost(host);
    url.setPort(port);
    url.setPath(QStringLiteral("/"));
    if (!key.isEmpty()) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("key"), QString::fromLatin1(key));
        url.setQuery(query);
    }
    return url.toString();
}
