#pragma once

#include <QByteArray>

// An answer as a plain HTTP client reads it.
struct HttpGot {
    int status = 0; // 0: no answer within the bound
    QByteArray head;
    QByteArray body;
};

// GET target from 127.0.0.1:port on a connection of its own, read to its end; blocking, bounded by
// timeoutMs, so that it suits a server on another thread or in another process. host: the Host header,
// "127.0.0.1:<port>" when empty.
HttpGot HttpGet(quint16 port, const QByteArray& target, const QByteArray& host = {}, int timeoutMs = 5000);
// A free port on 127.0.0.1 at the time of asking.
quint16 FreeLoopbackPort();
