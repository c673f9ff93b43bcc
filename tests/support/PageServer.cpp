/*
 * Serves a generated observations table from memory. The handler runs on the server's threads, so
 * m_mutex guards m_page against a SetPage from the test.
 */
#include "PageServer.h"

QByteArray ObservationsPage(const QString& stamp, int stations)
{
    QByteArray page = "<p>Last updated: " + stamp.toUtf8()
        + "\n<table><tr><th>x<tr><th>Station<th>.<th>.<th>Temp<th>.<th>.<th>Dir<th>.<th>kts\n";
    for (int s = 1; s <= stations; ++s)
        page += "<tr><td>Station " + QByteArray::number(s) + "<td>.<td>.<td>14<td>.<td>.<td>NNE<td>.<td>12\n";
    return page + "</table>";
}

// m_server is declared last and so destroyed first, which joins its threads while the page and
// mutex still exist.
PageServer::PageServer()
    : m_page(ObservationsPage(QStringLiteral("14:30:00 local time, Tuesday 22 December 2026"), 1))
    , m_server([this](const HttpRequest&) {
        HttpResponse response;
        std::lock_guard lock(m_mutex);
        response.body = m_page;
        return response;
    })
{ }

void PageServer::SetPage(const QString& stamp, int stations)
{
    std::lock_guard lock(m_mutex);
    m_page = ObservationsPage(stamp, stations);
}
