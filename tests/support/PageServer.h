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
    // How the page goes out: as it is, packed in gzip under Content-Encoding, or packed with no word of it.
    enum class Packing { None, ContentEncoding, Unlabelled };

    PageServer();

    void SetPage(const QString& stamp, int stations = 1);
    // The page's ETag and Last-Modified from now on (empty: none); a request naming them is answered 304.
    void SetValidators(const QByteArray& etag, const QByteArray& lastModified);
    void SetPacking(Packing packing);
    QString Url(const QString& path = QStringLiteral("/observations.html")) const
    {
        return m_server.Url(path);
    }
    std::vector<HttpRequest> Requests() const { return m_server.Requests(); }

private:
    std::mutex m_mutex;
    QByteArray m_page;
    QByteArray m_etag;
    QByteArray m_lastModified;
    Packing m_packing = Packing::None;
    LocalHttpServer m_server;
};
