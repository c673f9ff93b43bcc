/*
 * Builds an observations page and serves it from a loopback server whose content a test can change
 * between requests. The setters and the request handler share the page, its validators and the
 * packing under one mutex, so a change shows from the next request on.
 */
#include "PageServer.h"

QByteArray ObservationsPage(const QString& stamp, int stations)
{
    QByteArray page = "<p>Last updated: " + stamp.toUtf8()
        + "\n<table><tr><th>x<tr><th>Station<th>.<th>.<th>Temp<th>.<th>.<th>Dir<th>.<th>kts\n";
    // Counts from 1; with 0 stations the page has only its two heading rows.
    for (int s = 1; s <= stations; ++s)
        page += "<tr><td>Station " + QByteArray::number(s) + "<td>.<td>.<td>14<td>.<td>.<td>NNE<td>.<td>12\n";
    return page + "</table>";
}

// The server is the last member, so the state its handler reads is built before it and destroyed
// after it.
PageServer::PageServer()
    : m_page(ObservationsPage(QStringLiteral("14:30:00 local time, Tuesday 22 December 2026"), 1))
    , m_server([this](const HttpRequest& request) {
        HttpResponse response;
        std::lock_guard lock(m_mutex);
        // Both packed modes send the same gzip bytes; they differ only in the header added below.
        response.body = m_packing == Packing::None ? m_page : Gzip(m_page);
        if (m_packing == Packing::ContentEncoding)
            response.headers.emplaceBack("Content-Encoding", "gzip");
        if (!m_etag.isEmpty())
            response.headers.append({ "ETag", m_etag });
        if (!m_lastModified.isEmpty())
            response.headers.append({ "Last-Modified", m_lastModified });
        return AnswerConditionally(request, response);
    })
{ }

void PageServer::SetValidators(const QByteArray& etag, const QByteArray& lastModified)
{
    // Both validators change under one lock, so no answer pairs a new ETag with an old date.
    std::lock_guard lock(m_mutex);
    m_etag = etag;
    m_lastModified = lastModified;
}

void PageServer::SetPacking(Packing packing)
{
    std::lock_guard lock(m_mutex);
    m_packing = packing;
}

void PageServer::SetPage(const QString& stamp, int stations)
{
    std::lock_guard lock(m_mutex);
    m_page = ObservationsPage(stamp, stations);
}
