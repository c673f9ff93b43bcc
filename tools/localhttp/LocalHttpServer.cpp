/*
 * Answers HTTP requests on the loopback address with whatever a handler returns. One thread
 * accepts connections and starts another for each, which reads a request head, records it, calls
 * the handler and writes the answer. Open sockets, connections and the request log share one
 * mutex, the handler runs under a second, and an atomic stop flag ends the loops. Two free helpers
 * stand apart: one turns an answer into a 304 when the client's copy is current, the other packs
 * bytes in gzip.
 */
#include "LocalHttpServer.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#define ZLIB_CONST
#include <zlib.h>

namespace {
constexpr int kPollMs = 20;
constexpr qsizetype kMaxHead = 64 * 1024;

QByteArray Reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 407:
        return "Proxy Authentication Required";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

bool ParseHead(const QByteArray& head, HttpRequest& request)
{
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return false;
    const QList<QByteArray> first = lines[0].trimmed().split(' ');
    if (first.size() < 2)
        return false;
    request.method = first[0];
    request.target = first[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Trimming takes off the '\r' that splitting at '\n' leaves. A line with no colon, or with
        // nothing before it, is skipped without failing the request.
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
    }
    return true;
}
} // namespace

QByteArray HttpRequest::Header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpResponse AnswerConditionally(const HttpRequest& request, HttpResponse response)
{
    QByteArray etag;
    QByteArray lastModified;
    for (const auto& [name, value] : response.headers) {
        if (name.compare("ETag", Qt::CaseInsensitive) == 0)
            etag = value;
        else if (name.compare("Last-Modified", Qt::CaseInsensitive) == 0)
            lastModified = value;
    }
    // If-None-Match lists tags separated by commas, or is "*" for any.
    bool unchanged = false;
    // When this header is present it decides alone, and If-Modified-Since is not looked at. Even
    // "*" matches only if the answer has an ETag.
    const QByteArray noneMatch = request.Header("If-None-Match");
    if (!noneMatch.isEmpty()) {
        for (const QByteArray& tag : noneMatch.split(','))
            unchanged = unchanged || (!etag.isEmpty() && (tag.trimmed() == etag || tag.trimmed() == "*"));
    } else {
        const QByteArray since = request.Header("If-Modified-Since");
        // Compared as text, not as a date: a time later than Last-Modified does not count as
        // unchanged.
        unchanged = !since.isEmpty() && since == lastModified;
    }
    if (!unchanged)
        return response;
    HttpResponse notModified;
    notModified.status = 304;
    if (!etag.isEmpty())
        notModified.headers.append({ "ETag", etag });
    if (!lastModified.isEmpty())
        notModified.headers.append({ "Last-Modified", lastModified });
    return notModified;
}

QByteArray Gzip(const QByteArray& bytes)
{
    z_stream stream {};
    // 15 bits of window, and 16 more for a gzip header and trailer.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the most the packed data can take, so the single deflate call below has
    // room to finish. total_out then tells how much was used.
    QByteArray packed(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<const Bytef*>(bytes.constData());
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = uInt(packed.size());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    packed.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return done ? packed : QByteArray();
}

LocalHttpServer::LocalHttpServer(Handler handler, quint16 port)
    : m_handler(std::move(handler))
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return;
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // getsockname reads back the port, which matters when port is 0 and the system picks one. On a
    // failure the socket is closed and m_listener stays -1, so IsListening() is false and no
    // thread starts.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 64) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return;
    }
    m_listener = listener;
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

LocalHttpServer::~LocalHttpServer()
{
    // The order matters. Once the acceptor is joined no new connection can appear; shutting the
    // sockets down then wakes threads blocked in send; the joins come after the lock is released,
    // since Serve takes m_mutex on its way out.
    m_stop = true;
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::vector<Connection> connections;
    {
        std::lock_guard lock(m_mutex);
        for (int socket : m_sockets)
            ::shutdown(socket, SHUT_RDWR);
        connections.swap(m_connections);
    }
    for (Connection& connection : connections)
        connection.thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

QString LocalHttpServer::Url(const QString& path) const
{
    // The path goes in last, so an escape such as %20 in it is not taken for a place marker.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

std::vector<HttpRequest> LocalHttpServer::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void LocalHttpServer::AcceptLoop()
{
    while (!m_stop) {
        pollfd waiting { m_listener, POLLIN, 0 };
        if (::poll(&waiting, 1, kPollMs) <= 0)
            continue;
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        ReapFinished();
        // Shared, because the flag has to keep its place while the vector moves its Connection
        // elements about.
        auto done = std::make_shared<std::atomic<bool>>(false);
        // Held until the socket and its thread are both listed: a Serve that ends at once has to
        // wait for it before taking its socket off the list.
        std::lock_guard lock(m_mutex);
        m_sockets.push_back(socket);
        m_connections.push_back({ std::thread([this, socket, done] {
                                     Serve(socket);
                                     *done = true;
                                 }),
            done });
    }
}

// A feed that runs for days must not keep a thread for every poll it answered.
void LocalHttpServer::ReapFinished()
{
    std::vector<Connection> finished;
    {
        std::lock_guard lock(m_mutex);
        const auto split = std::partition(
            m_connections.begin(), m_connections.end(), [](const Connection& c) { return !*c.done; });
        std::move(split, m_connections.end(), std::back_inserter(finished));
        m_connections.erase(split, m_connections.end());
    }
    for (Connection& connection : finished)
        connection.thread.join();
}

bool LocalHttpServer::SendAll(int socket, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size() && !m_stop) {
        // send may take only part of the bytes, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL makes a closed peer an error here rather than a SIGPIPE that ends the
        // process.
        const ssize_t n = ::send(socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return sent == bytes.size();
}

void LocalHttpServer::Serve(int socket)
{
    QByteArray head;
    while (!m_stop && !head.contains("\r\n\r\n") && head.size() < kMaxHead) {
        pollfd waiting { socket, POLLIN, 0 };
        if (::poll(&waiting, 1, kPollMs) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        head.append(buffer, n);
    }

    HttpRequest request;
    // If the head never got its blank line, indexOf gives -1 and left an empty array, which
    // ParseHead refuses: the connection closes with no answer.
    if (!m_stop && ParseHead(head.left(head.indexOf("\r\n\r\n")), request)) {
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        HttpResponse response;
        {
            // A mutex of its own, so that a slow handler does not hold up accepting, and the
            // handler itself may call Requests().
            std::lock_guard lock(m_handlerMutex);
            response = m_handler(request);
        }
        if (response.neverAnswer) {
            while (!m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        } else {
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                + (response.reason.isEmpty() ? Reason(response.status) : response.reason) + "\r\n";
            for (const auto& [name, value] : response.headers)
                out += name + ": " + value + "\r\n";
            if (response.contentLength)
                out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            out += "Connection: close\r\n\r\n";
            if (response.dripDelayMs <= 0) {
                SendAll(socket, out + response.body);
            } else if (SendAll(socket, out)) {
                for (qsizetype i = 0; i < response.body.size() && !m_stop; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(response.dripDelayMs));
                    if (!SendAll(socket, response.body.mid(i, 1)))
                        break;
                }
            }
        }
    }

    std::lock_guard lock(m_mutex);
    // Taken off the list before it is closed, under one lock: the destructor shuts down the
    // sockets listed, and a closed number may already belong to another file.
    m_sockets.erase(std::remove(m_sockets.begin(), m_sockets.end(), socket), m_sockets.end());
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
}
