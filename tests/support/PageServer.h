#pragma once

#include <mutex>

#include <QByteArray>
#include <QString>

#include "LocalHttpServer.h"

// An observations page in the page's layout: the stamp line, two heading rows and one row for each of
// "Station 1" to "Station <stations>".
QByteArray ObservationsPage(const QString& stamp, int stations);

// A server on 127.0.0.1 that answers every request with the page set last.
class PageServer {
public:
    PageServer();

    void SetPage(const QString& stamp, int stations = 1);
    QString Url(const QString& path = QStringLiteral("/observations.html")) const
    {
        return m_server.Url(path);
    }
    std::vector<HttpRequest> Requests() const { return m_server.Requests(); }

private:
    std::mutex m_mutex;
    QByteArray m_page;
    LocalHttpServer m_server;
};
