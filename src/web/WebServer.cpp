/*
 * Serves the view over HTTP: it accepts connections, limits them, and checks each request before
 * the content function answers it. Bytes reach Readable first, where CHeadScanner judges the head,
 * and then Qt's parser, which calls Handle for the host, key and method checks; Serve then writes
 * a whole answer or opens an event stream. A CConnection starts in Reading and may move to Stream
 * or Closing, while Impl owns the table of connections and the count of streams. Answered readies
 * a connection for its next request or lets it linger, and RecordChanged and the heartbeat write
 * to the open streams through Send.
 */
#include "WebServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <unordered_map>

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// What one request may hold, and how long and how much a connection may keep of the server.
constexpr qsizetype MaxHeadBytes = 8 * 1024;
constexpr int MaxHeaderLines = 64;
constexpr int MaxConnections = 256;
constexpr int MaxStreams = 64;
constexpr int IdleMs = 10'000;
// After a refusal the client has this long to read it before the connection goes.
constexpr int LingerMs = 2'000;
// Send drops a stream once more than this many bytes wait unwritten, so a client that stops
// reading cannot make the server hold ever more for it.
constexpr qint64 MaxStreamBacklog = 64 * 1024;
constexpr int HeartbeatMs = 15'000;
constexpr int ListenBacklog = 1024;
const QByteArray KeyCookie = "zephyrix_key";
const QByteArray EventsPath = "/events";
const QByteArray PlainText = "text/plain; charset=utf-8";

QByteArray Reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Content Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 421:
        return "Misdirected Request";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

// The status line and the headers every answer carries; the content's own Cache-Control stands.
QByteArray AnswerHead(int status, const QByteArray& contentType, const Headers& headers)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + Reason(status) + "\r\n";
    bool cacheControl = false;
    for (const auto& [name, value] : headers) {
        cacheControl = cacheControl || name.compare("Cache-Control", Qt::CaseInsensitive) == 0;
        head += name + ": " + value + "\r\n";
    }
    if (!cacheControl)
        head += "Cache-Control: no-store\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    head += "X-Content-Type-Options: nosniff\r\n"
            "Referrer-Policy: no-referrer\r\n"
            "X-Frame-Options: DENY\r\n"
            "Content-Security-Policy: default-src 'self'; img-src 'self' data:; style-src 'self' "
            "'unsafe-inline'; script-src 'self'\r\n";
    return head;
}

QByteArray WholeAnswer(int status, const QByteArray& contentType, const QByteArray& body, Headers headers,
    bool withBody, bool close)
{
    // The length is that of the body even when withBody is false, so an answer to HEAD tells the
    // size that GET would send.
    headers.emplace_back("Content-Length", QByteArray::number(body.size()));
    if (close)
        headers.emplace_back("Connection", "close");
    QByteArray answer = AnswerHead(status, contentType, headers) + "\r\n";
    if (withBody)
        answer += body;
    return answer;
}

// Sizes that differ end it at once. Equal ones are walked to the end with the differences gathered
// by OR, so the time taken does not tell where the first mismatch stands. Handle gives it hashes,
// never the key itself.
bool SameInConstantTime(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Reads a request's line and headers as they arrive, before Qt's parser takes them, so that a request
// that is too large, holds too many headers or brings a body is refused without being kept.
class CHeadScanner {
public:
    // More and Complete let Qt's parser go on. The other three are final: Readable answers them
    // with 431, 413 and 400 and closes.
    enum class Verdict { More, Complete, TooLarge, HasBody, Malformed };

    // The byte count, the line count and the unfinished line carry over between calls, so a head
    // may arrive in pieces, but each byte must be fed once only. Readable merely peeks at the
    // socket, so this relies on the parser having taken the earlier bytes before the next call.
    Verdict Feed(const QByteArray& bytes)
    {
        // The whole head, its closing blank line too, fits in the socket's read buffer: a head that fills
        // it unfinished is refused, as the parser would otherwise wait for bytes the buffer cannot take.
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            ++m_bytes;
            const char c = bytes[i];
            if (c == '\n') {
                if (m_line.endsWith('\r'))
                    m_line.chop(1);
                // Only a blank line after the request line ends the head. A blank first line goes
                // to RequestLine instead, which finds one part where it needs three and calls it
                // malformed.
                if (m_line.isEmpty() && m_lines > 0) {
                    m_complete = true;
                    m_extra = bytes.size() - i - 1;
                    return Verdict::Complete;
                }
                const Verdict verdict = m_lines == 0 ? RequestLine() : HeaderLine();
                m_line.clear();
                if (verdict != Verdict::More)
                    return verdict;
                // The request line counts too: with 64 headers m_lines is 65 and passes, and the
                // 65th header makes it 66.
                if (++m_lines > MaxHeaderLines + 1)
                    return Verdict::TooLarge;
            } else {
                m_line += c;
            }
            // Checked after the line is handled, so a head whose last newline is byte 8192 has
            // already returned Complete, while one still unfinished at that byte is refused.
            if (m_bytes >= MaxHeadBytes)
                return Verdict::TooLarge;
        }
        return Verdict::More;
    }

    bool Complete() const { return m_complete; }
    // Bytes that came after the headers in the same read: a pipelined request, which is not waited for.
    qsizetype Extra() const { return m_extra; }
    const QByteArray& Host() const { return m_host; }
    int HostCount() const { return m_hostCount; }
    const QList<QByteArray>& Cookies() const { return m_cookies; }
    bool KeepAlive() const { return m_keepAlive; }

private:
    // The line must split at single spaces into exactly three parts, so a doubled space makes it
    // malformed. HTTP/1.1 keeps the connection open by default and HTTP/1.0 does not; a Connection
    // header, read later, may change either.
    Verdict RequestLine()
    {
        const QList<QByteArray> parts = m_line.split(' ');
        if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty())
            return Verdict::Malformed;
        if (parts[2] == "HTTP/1.1")
            m_keepAlive = true;
        else if (parts[2] != "HTTP/1.0")
            return Verdict::Malformed;
        return Verdict::More;
    }

    Verdict HeaderLine()
    {
        const qsizetype colon = m_line.indexOf(':');
        // A line without a colon, or with nothing before it, is refused, and so is one that starts
        // with a space or tab, which would continue the header above it.
        if (colon <= 0 || m_line[0] == ' ' || m_line[0] == '\t')
            return Verdict::Malformed;
        const QByteArray name = m_line.left(colon).toLower();
        const QByteArray value = m_line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool number = !value.isEmpty();
            for (const char c : value)
                number = number && c >= '0' && c <= '9';
            if (!number)
                return Verdict::Malformed;
            // A length made of zeros alone means no body: "0" and "00" pass, "10" is refused.
            // Counting digits avoids converting a number that might overflow.
            if (value.count('0') != value.size())
                return Verdict::HasBody;
        } else if (name == "transfer-encoding") {
            return Verdict::HasBody;
        } else if (name == "host") {
            // A later Host replaces the earlier one, but the count tells HostAllowed that there
            // were several, and it then refuses the request.
            m_host = value;
            ++m_hostCount;
        } else if (name == "cookie") {
            m_cookies.append(value);
        } else if (name == "connection") {
            for (const QByteArray& token : value.toLower().split(',')) {
                if (token.trimmed() == "close")
                    m_keepAlive = false;
                else if (token.trimmed() == "keep-alive")
                    m_keepAlive = true;
            }
        }
        return Verdict::More;
    }

    qsizetype m_bytes = 0;
    int m_lines = 0;
    QByteArray m_line;
    bool m_complete = false;
    qsizetype m_extra = 0;
    QByteArray m_host;
    int m_hostCount = 0;
    QList<QByteArray> m_cookies;
    bool m_keepAlive = false;
};

// Hands over the bare descriptor, so that Impl::Incoming can turn a connection away before a
// socket object is made for it. Take then queues an accepted socket as a pending connection, as
// the base class would have done.
class CListener : public QTcpServer {
public:
    std::function<void(qintptr)> incoming;

    void Take(QTcpSocket* socket) { addPendingConnection(socket); }

protected:
    void incomingConnection(qintptr descriptor) override { incoming(descriptor); }
};

// Passes each parsed request on with its socket, to which Impl writes the answer directly.
// handleRequest reports every request as handled, so missingHandler has nothing to do.
class CHttp : public QAbstractHttpServer {
public:
    std::function<void(const QHttpServerRequest&, QTcpSocket*)> handle;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        handle(request, socket);
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override { }
};

// One client's connection; a child of its socket, so that both go together.
class CConnection : public QObject {
public:
    enum class State { Reading, Stream, Closing };

    explicit CConnection(QTcpSocket* socket)
        : QObject(socket)
        , socket(socket)
    {
        // This one timer first limits how long a request may take to come and later, with a
        // shorter interval set by Linger, how long a closing client may stay. Either way its
        // timeout leads to Drop.
        idle.setSingleShot(true);
        idle.setInterval(IdleMs);
    }

    QTcpSocket* socket;
    State state = State::Reading;
    CHeadScanner head;
    QTimer idle { this };
};

} // namespace

struct CWebServer::Impl {
    Content content;
    QByteArray keyHash;
    QList<QByteArray> hostsAllowed;
    quint64 recordCount = 0;
    std::unordered_map<QTcpSocket*, CConnection*> connections;
    // Counts the connections in state Stream. Stream raises it, Linger and Gone lower it when they
    // move a connection out of that state, and Close sets it to zero; a new way out of Stream must
    // lower it too.
    int streams = 0;
    QTimer heartbeat;
    std::unique_ptr<CHttp> http;
    CListener* listener = nullptr;

    void Close()
    {
        // Each socket ends while Qt's parser still follows it, so that the parser lets go of the request
        // it keeps for it; this side's own handlers are gone first.
        for (auto& [socket, connection] : connections) {
            QObject::disconnect(socket, nullptr, connection, nullptr);
            socket->abort();
        }
        connections.clear();
        streams = 0;
        heartbeat.stop();
        // Deletes the listener as well, since it is a child of http, so the plain pointer is only
        // cleared afterwards.
        http.reset();
        listener = nullptr;
    }

    void Incoming(qintptr descriptor)
    {
        if (connections.size() >= MaxConnections) {
            static const QByteArray busy
                = WholeAnswer(503, PlainText, "Too many visitors: try again soon.\n", {}, true, true);
            // A fresh socket's send buffer takes this whole; the connection is not kept a moment longer.
            [[maybe_unused]] const ssize_t sent = ::send(
                static_cast<int>(descriptor), busy.constData(), busy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            ::close(static_cast<int>(descriptor));
            return;
        }
        auto* socket = new QTcpSocket(listener);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            ::close(static_cast<int>(descriptor));
            return;
        }
        socket->setReadBufferSize(MaxHeadBytes);
        auto* connection = new CConnection(socket);
        connections.emplace(socket, connection);
        // Connected before Qt's parser, so that every byte is looked at before the parser takes it.
        QObject::connect(
            socket, &QIODevice::readyRead, connection, [this, connection] { Readable(connection); });
        QObject::connect(
            socket, &QAbstractSocket::disconnected, connection, [this, connection] { Gone(connection); });
        QObject::connect(
            &connection->idle, &QTimer::timeout, connection, [this, connection] { Drop(connection); });
        // Incoming bytes do not start the timer again, so a first request sent a little at a time
        // must still be complete within 10 seconds of connecting.
        connection->idle.start();
        listener->Take(socket);
    }

    // Runs on the socket's disconnected signal, so also from within the abort call in Drop. It
    // takes the connection out of the table, which no caller may be walking at that time. The
    // socket is deleted later because its own signal is still being delivered, and the connection,
    // its child, goes with it.
    void Gone(CConnection* connection)
    {
        if (connection->state == CConnection::State::Stream)
            --streams;
        connection->state = CConnection::State::Closing;
        connections.erase(connection->socket);
        connection->socket->deleteLater();
    }

    void TakeFromParser(CConnection* connection)
    {
        // Readable has the connection as its receiver, not http, so it stays connected and goes on
        // emptying the socket.
        QObject::disconnect(connection->socket, &QIODevice::readyRead, http.get(), nullptr);
    }

    // Resets the connection: nothing it was sent stays in the kernel's buffers either.
    void Drop(CConnection* connection)
    {
        TakeFromParser(connection);
        connection->idle.stop();
        // Linger switched on with zero seconds makes the close discard unsent data and send a
        // reset. It must be set before abort, which gives up the descriptor.
        const linger reset { 1, 0 };
        ::setsockopt(static_cast<int>(connection->socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
            sizeof reset);
        connection->socket->abort();
    }

    // Answers and closes: the client may read the answer, what it sends meanwhile is thrown away, and it
    // has a moment to go before it is dropped.
    void Linger(CConnection* connection)
    {
        TakeFromParser(connection);
        // Lowered here because the state changes on the next line, after which Gone no longer sees
        // a stream and does not count it a second time.
        if (connection->state == CConnection::State::Stream)
            --streams;
        connection->state = CConnection::State::Closing;
        QTcpSocket* socket = connection->socket;
        socket->skip(socket->bytesAvailable());
        // Only the sending side is shut, and only once everything is written: the client sees the
        // end of the answer while its late bytes can still be read. Closing fully with unread
        // input could reset the connection and lose the answer on its way.
        auto shutWhenWritten = [socket] {
            if (socket->bytesToWrite() == 0)
                ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
        };
        QObject::connect(socket, &QIODevice::bytesWritten, connection, shutWhenWritten);
        // Called once directly too, since the answer may already be written out, and then no
        // bytesWritten signal would follow.
        shutWhenWritten();
        connection->idle.setInterval(LingerMs);
        connection->idle.start();
    }

    void Readable(CConnection* connection)
    {
        QTcpSocket* socket = connection->socket;
        // A stream or a closing connection expects no further input; it is read and thrown away so
        // that it does not fill the buffer.
        if (connection->state != CConnection::State::Reading) {
            socket->skip(socket->bytesAvailable());
            return;
        }
        // Peeking leaves the bytes in the socket, where Qt's parser still has to read them.
        switch (connection->head.Feed(socket->peek(socket->bytesAvailable()))) {
        case CHeadScanner::Verdict::More:
        case CHeadScanner::Verdict::Complete:
            return;
        case CHeadScanner::Verdict::TooLarge:
            Refuse(connection, 431, "The request's headers are too large.\n");
            return;
        case CHeadScanner::Verdict::HasBody:
            Refuse(connection, 413, "Requests here have no body.\n");
            return;
        case CHeadScanner::Verdict::Malformed:
            Refuse(connection, 400, "The request cannot be read.\n");
            return;
        }
    }

    void Refuse(CConnection* connection, int status, const QByteArray& text)
    {
        TakeFromParser(connection);
        connection->socket->write(WholeAnswer(status, PlainText, text, {}, true, true));
        Linger(connection);
    }

    bool HostAllowed(const CHeadScanner& head) const
    {
        // A request with no Host, or with more than one, is refused before any name is compared.
        if (head.HostCount() != 1)
            return false;
        for (const QByteArray& host : hostsAllowed) {
            if (host.compare(head.Host(), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }

    // The key the request gives, and whether it gave it in its address.
    std::pair<QByteArray, bool> GivenKey(const QUrlQuery& query, const CHeadScanner& head) const
    {
        // A key in the address wins over a cookie, even when it is wrong or empty, so such a
        // request gets 403 although the browser also sent a good cookie.
        if (query.hasQueryItem(QStringLiteral("key")))
            return { query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded).toUtf8(), true };
        for (const QByteArray& cookies : head.Cookies()) {
            for (const QByteArray& cookie : cookies.split(';')) {
                const QByteArray item = cookie.trimmed();
                if (item.startsWith(KeyCookie + '='))
                    return { item.mid(KeyCookie.size() + 1), false };
            }
        }
        return { {}, false };
    }

    void Handle(const QHttpServerRequest& request, QTcpSocket* socket)
    {
        const auto found = connections.find(socket);
        if (found == connections.end())
            return;
        CConnection* connection = found->second;
        // The parser should deliver a request only after the scanner has passed its whole head. If
        // the two disagree, or the connection is already a stream or closing, it is dropped
        // unanswered.
        if (connection->state != CConnection::State::Reading || !connection->head.Complete()) {
            Drop(connection);
            return;
        }
        // Stopped while the request is answered. Answered or Linger starts it again; for a stream
        // it stays stopped, so a live page is not cut off for being idle.
        connection->idle.stop();
        const CHeadScanner& head = connection->head;
        const bool withBody = request.method() != QHttpServerRequest::Method::Head;
        // Bytes that followed the head in the same read belong to a request that will not be
        // answered, so the connection closes after this one.
        bool close = !head.KeepAlive() || head.Extra() > 0;
        Headers headers;
        const auto answer = [&](int status, const QByteArray& type, const QByteArray& body) {
            socket->write(WholeAnswer(status, type, body, headers, withBody, close));
        };

        const QUrl url = request.url();
        QUrlQuery query(url.query(QUrl::FullyEncoded));
        // The checks go from host to key to method, and the first that fails decides the status. A
        // wrong host or key also ends the connection, while a wrong method leaves it as the
        // request asked.
        if (!HostAllowed(head)) {
            close = true;
            answer(421, PlainText, "This view is not served under that name.\n");
        } else if (const auto [given, inAddress] = GivenKey(query, head);
                   !keyHash.isEmpty() && !SameInConstantTime(WebKeyHash(given), keyHash)) {
            close = true;
            answer(403, PlainText, "This view needs its key.\n");
        } else if (!withBody || request.method() == QHttpServerRequest::Method::Get) {
            // A right key given in the address is stored as a cookie for 31536000 seconds, 365
            // days, so that later requests such as those for the script and the event stream carry
            // it without having it in their addresses.
            if (!keyHash.isEmpty() && inAddress) {
                headers.emplace_back("Set-Cookie",
                    KeyCookie + '=' + given + "; Path=/; Max-Age=31536000; HttpOnly; SameSite=Strict");
            }
            // The key is taken out here, so the content function gets only the rest of the query.
            query.removeAllQueryItems(QStringLiteral("key"));
            Serve(connection, url, query, headers, withBody, close);
            // Serve finishes the connection itself, so falling through to Answered would do it
            // twice.
            return;
        } else {
            headers.emplace_back("Allow", "GET, HEAD");
            answer(405, PlainText, "Only GET and HEAD are answered here.\n");
        }
        Answered(connection, close);
    }

    void Serve(CConnection* connection, const QUrl& url, const QUrlQuery& query, Headers headers,
        bool withBody, bool close)
    {
        QTcpSocket* socket = connection->socket;
        const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Decoding happens as this QString is made, so hasError means something only after this
        // line. A path such as "/%FF" is not UTF-8 and gets 400, as does one with "%00" in it.
        WebRequest request { utf8.decode(path), query };
        if (utf8.hasError() || path.contains('\0') || !path.startsWith('/')) {
            socket->write(
                WholeAnswer(400, PlainText, "The address cannot be read.\n", headers, withBody, close));
        } else if (path == EventsPath) {
            // HEAD is answered at once and takes up no stream. A GET is turned away with 503 while
            // 64 streams are open, and the page's script then polls and tries again.
            if (!withBody || streams >= MaxStreams) {
                const int status = withBody ? 503 : 200;
                headers.emplace_back("Retry-After", "2");
                socket->write(WholeAnswer(status, withBody ? PlainText : QByteArray("text/event-stream"),
                    withBody ? QByteArray("Too many live pages: try again soon.\n") : "", headers, withBody,
                    close));
            } else {
                Stream(connection, headers);
                return;
            }
        } else if (const std::optional<WebAnswer> content = this->content(request)) {
            headers.insert(headers.end(), content->headers.begin(), content->headers.end());
            socket->write(
                WholeAnswer(content->status, content->contentType, content->body, headers, withBody, close));
        } else {
            socket->write(WholeAnswer(404, PlainText, "Nothing here.\n", headers, withBody, close));
        }
        Answered(connection, close);
    }

    void Answered(CConnection* connection, bool close)
    {
        if (close) {
            Linger(connection);
            return;
        }
        // A fresh scanner is needed for the next request on this connection: the old one would
        // keep its Complete mark, its cookies and its counts. The timer gives that request 10
        // seconds anew.
        connection->head = CHeadScanner();
        connection->idle.start();
    }

    // The event stream has no length: it lasts as long as the connection.
    void Stream(CConnection* connection, const Headers& headers)
    {
        TakeFromParser(connection);
        connection->state = CConnection::State::Stream;
        ++streams;
        // The blank line ends the headers, and "retry: 2000" is the stream's first field: it tells
        // the browser to wait 2 seconds before it reconnects.
        connection->socket->write(AnswerHead(200, "text/event-stream", headers) + "\r\nretry: 2000\n\n");
    }

    void Send(const QByteArray& text)
    {
        // Streams too far behind are gathered first and dropped after the loop, because Drop leads
        // to Gone, which erases from the table being walked.
        std::vector<CConnection*> behind;
        for (const auto& [socket, connection] : connections) {
            if (connection->state != CConnection::State::Stream)
                continue;
            socket->write(text);
            if (socket->bytesToWrite() > MaxStreamBacklog)
                behind.push_back(connection);
        }
        for (CConnection* connection : behind)
            Drop(connection);
    }
};

CWebServer::CWebServer(Content content, QObject* parent)
    : QObject(parent)
    , m_impl(std::make_unique<Impl>())
{
    m_impl->content = std::move(content);
    m_impl->heartbeat.setInterval(HeartbeatMs);
    // A line that starts with a colon is a comment in an event stream, so the page sees no event.
    // Writing it every 15 seconds keeps a quiet stream in use and brings out connections that have
    // died.
    connect(&m_impl->heartbeat, &QTimer::timeout, this, [this] { m_impl->Send(": still here\n\n"); });
}

CWebServer::~CWebServer()
{
    m_impl->Close();
}

bool CWebServer::Listen(const WebServeOptions& options, QString* why)
{
    // The earlier serving ends first, which also frees its port for the new one. If listening then
    // fails, nothing is served and Port gives 0.
    m_impl->Close();
    auto http = std::make_unique<CHttp>();
    auto* listener = new CListener;
    listener->setParent(http.get());
    listener->setListenBacklogSize(ListenBacklog);
    const QString where = options.address.protocol() == QAbstractSocket::IPv6Protocol
        ? QStringLiteral("[%1]:%2").arg(options.address.toString()).arg(options.port)
        : QStringLiteral("%1:%2").arg(options.address.toString()).arg(options.port);
    // On failure the local http goes out of scope and takes the listener with it; m_impl has not
    // been given either yet.
    if (!listener->listen(options.address, options.port)) {
        if (why)
            *why = QStringLiteral("Cannot listen on %1: %2").arg(where, listener->errorString());
        return false;
    }
    Impl& impl = *m_impl;
    // Setting this after listen is early enough, since connections are delivered from the event
    // loop, which runs again only after this method returns.
    listener->incoming = [&impl](qintptr descriptor) { impl.Incoming(descriptor); };
    http->handle
        = [&impl](const QHttpServerRequest& request, QTcpSocket* socket) { impl.Handle(request, socket); };
    http->bind(listener);

    // Asked of the listener rather than taken from the options, since port 0 lets the system
    // choose one.
    const QByteArray port = QByteArray::number(listener->serverPort());
    QStringList names = options.hostNames;
    names.append(options.address.protocol() == QAbstractSocket::IPv6Protocol
            ? QLatin1Char('[') + options.address.toString() + QLatin1Char(']')
            : options.address.toString());
    if (options.address.isLoopback())
        names.append(QStringLiteral("localhost"));
    impl.hostsAllowed.clear();
    // Names are matched with their port, as the Host header gives them: "localhost" on port 8766
    // is allowed as "localhost:8766". On port 80 the bare name is allowed too, because browsers
    // leave out the default port.
    for (const QString& name : names) {
        impl.hostsAllowed.append(name.toUtf8() + ':' + port);
        if (port == "80")
            impl.hostsAllowed.append(name.toUtf8());
    }
    // WebKeyHash gives lower-case hex and the comparison is exact, so a hash stored in capitals
    // must be lowered to match.
    impl.keyHash = options.keyHash.toLower();
    impl.listener = listener;
    impl.http = std::move(http);
    impl.heartbeat.start();
    return true;
}

quint16 CWebServer::Port() const
{
    return m_impl->listener ? m_impl->listener->serverPort() : 0;
}

void CWebServer::RecordChanged()
{
    // The number rises even when no stream is open. The page's script does not read it; the event
    // alone makes it fetch the latest readings.
    m_impl->Send("event: record\ndata: " + QByteArray::number(++m_impl->recordCount) + "\n\n");
}

std::optional<std::pair<QHostAddress, quint16>> ParseListenAddress(const QString& text)
{
    // The last colon splits off the port, so "[::1]:8766" gives "[::1]" and "8766".
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    const QString portText = text.mid(colon + 1);
    // Five digits at most keep the value to 99999, which toUInt can hold, so the range check below
    // sees the true number.
    if (portText.isEmpty() || portText.size() > 5)
        return std::nullopt;
    for (const QChar c : portText) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const uint port = portText.toUInt();
    if (port == 0 || port > 65535)
        return std::nullopt;
    QString host = text.left(colon);
    const bool bracketed = host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'));
    if (bracketed)
        host = host.mid(1, host.size() - 2);
    QHostAddress address;
    if (host.isEmpty() || !address.setAddress(host))
        return std::nullopt;
    // IPv6 only in brackets, IPv4 only in its plain dotted form.
    if (bracketed != (address.protocol() == QAbstractSocket::IPv6Protocol))
        return std::nullopt;
    // The address must read back exactly as it was written, so a short form such as "127.1" is
    // refused. An unbracketed "::1:8766" has already failed above, as IPv6 without brackets.
    if (!bracketed && address.toString() != host)
        return std::nullopt;
    return std::make_pair(address, static_cast<quint16>(port));
}
