#pragma once

#include <QString>
#include <QStringList>

// The names another computer on the network reaches this one by, as a request's Host header gives them
// without the port: the addresses of every interface that is up, other than loopback (IPv4 and IPv6, bare,
// without brackets; none that needs a zone, which a browser cannot take), then this computer's host name.
// The Web page lists them; the server accepts no other name on the network.
QStringList WebHostNames();

// The address a browser opens the view at: "http://127.0.0.1:8766/", "http://[2001:db8::20]:8766/",
// with "?key=..." when a key is given.
QString WebAddress(const QString& host, int port, const QByteArray& key = {});
