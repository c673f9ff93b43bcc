/*
 * Runs the real server on a loopback port and talks to it through sockets, checking status codes,
 * headers, access by key, limits and the event stream. Server and clients share one thread, so
 * waiting has to keep the event loop turning, or the server could not answer. The fixture's
 * handler records each request that gets past the server's own checks in m_asked, which lets a
 * test show that a refused one did not reach the content. Expected requests are written out as
 * bytes, so that malformed ones can be sent too.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

#include "Args.h"
#include "web/WebServer.h"

namespace {

// An answer as the client read it.
struct Reply {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray raw;

    // Header names are compared without regard to case and the first match wins. An absent header
    // and an empty one both give an empty value; Has tells them apart.
    QByteArray Header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    bool Has(const QByteArray& name) const
    {
        return std::any_of(headers.begin(), headers.end(),
            [&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
    }
};

// Reads the status, headers and, when the answer is whole, its body; nothing while the head is not.
bool ParseReply(const QByteArray& raw, Reply* reply)
{
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed removes from
    // the headers. The status is the second word of the first line, or 0 if there is none.
    const QList<QByteArray> lines = raw.left(end).split('\n');
    Reply parsed;
    parsed.status = lines[0].split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Cuts at the first colon only, so a value such as a host with its port stays whole.
        const qsizetype colon = lines[i].indexOf(':');
        parsed.headers.append({ lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed() });
    }
    // May be only part of the body. A true result means that the head is complete; callers compare
    // the size with Content-Length themselves.
    parsed.body = raw.mid(end + 4);
    parsed.raw = raw;
    *reply = parsed;
    return true;
}

// Milliseconds a wait may take before it counts as failed.
constexpr int Bound = 5000;

class WebServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Listen({})); }

    // Replaces the server of SetUp when a test needs other options. Port 0 lets the system pick a
    // free one, so m_host changes with each call and requests have to be built afterwards.
    bool Listen(const WebServeOptions& given)
    {
        WebServeOptions options = given;
        options.address = QHostAddress(QHostAddress::LocalHost);
        options.port = 0;
        m_server
            = std::make_unique<CWebServer>([this](const WebRequest& request) -> std::optional<WebAnswer> {
                  // Recorded before the path is looked at, so a request that ends as a 404 counts
                  // as asked too.
                  m_asked.push_back(request);
                  if (request.path == QStringLiteral("/nowhere"))
                      return std::nullopt;
                  return WebAnswer { 200, "text/plain", "page " + request.path.toUtf8(), {} };
              });
        QString why;
        const bool listening = m_server->Listen(options, &why);
        EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        m_host = "127.0.0.1:" + QByteArray::number(m_server->Port());
        return listening;
    }

    // Each extra header has to bring its own line end, since the last one written here is the
    // empty line that closes the head.
    QByteArray Request(
        const QByteArray& target, const QByteArray& headers = {}, const QByteArray& method = "GET")
    {
        return method + ' ' + target + " HTTP/1.1\r\nHost: " + m_host + "\r\n" + headers + "\r\n";
    }

    // Sends the bytes on a new connection and reads until the answer is whole or the server closes.
    Reply Exchange(const QByteArray& bytes, bool head = false)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server->Port());
        // The socket is not connected yet. Qt keeps the bytes and sends them once it is.
        socket.write(bytes);
        QByteArray raw;
        Reply reply;
        // Polled by qWaitFor, which runs the event loop in between. If the server closes before a
        // full head arrived, the wait ends and the reply keeps status 0.
        const auto whole = [&] {
            raw += socket.readAll();
            if (!ParseReply(raw, &reply))
                return socket.state() == QAbstractSocket::UnconnectedState;
            // An answer to HEAD announces a length but carries no body, so waiting for those bytes
            // would run into the time limit.
            return head || reply.body.size() >= reply.Header("Content-Length").toLongLong();
        };
        EXPECT_TRUE(QTest::qWaitFor(whole, Bound)) << bytes.left(80).toStdString();
        return reply;
    }

    // The headers that page answers and refusals alike have to carry. The length is compared with
    // the body received, so it does not suit a HEAD answer or the event stream.
    static void ExpectGuarded(const Reply& reply)
    {
        EXPECT_EQ(reply.Header("X-Content-Type-Options"), "nosniff") << reply.status;
        EXPECT_EQ(reply.Header("Referrer-Policy"), "no-referrer") << reply.status;
        EXPECT_EQ(reply.Header("X-Frame-Options"), "DENY") << reply.status;
        EXPECT_EQ(reply.Header("Content-Security-Policy"),
            "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self'")
            << reply.status;
        EXPECT_EQ(reply.Header("Cache-Control"), "no-store") << reply.status;
        EXPECT_EQ(reply.Header("Content-Length").toLongLong(), reply.body.size()) << reply.status;
    }

    // The application keeps a reference to argc, so m_args has to outlive it. The server is
    // declared after the application and after m_asked, which its handler writes to, and is
    // therefore destroyed before both.
    Args m_args { {} };
    QCoreApplication m_app { m_args.argc(), m_args.argv() };
    std::vector<WebRequest> m_asked;
    std::unique_ptr<CWebServer> m_server;
    QByteArray m_host;
};

TEST_F(WebServerTest, getAndHead_reachTheContentWithThePathDecodedOnce)
{
    // %25 stands for a percent sign, so %2541 becomes "%41". Decoding a second time would turn
    // that into "A".
    const Reply get = Exchange(Request("/station/%C3%8Ele%20de%20R%C3%A9%2541?from=2024-01-01T00%3A00Z&x=1"));
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.body, "page /station/Île de Ré%41");
    ExpectGuarded(get);
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_EQ(m_asked[0].query.queryItemValue("from", QUrl::FullyDecoded), "2024-01-01T00:00Z");

    const Reply head = Exchange(Request("/", "Connection: close\r\n", "HEAD"), true);
    EXPECT_EQ(head.status, 200);
    // The length of "page /", the body that a GET would have had.
    EXPECT_EQ(head.Header("Content-Length"), "6");
    EXPECT_TRUE(head.body.isEmpty()) << head.raw.toStdString();
}

TEST_F(WebServerTest, keptAliveConnection_answersOneRequestAfterAnother)
{
    // One socket serves both requests, and raw starts empty each time, so the second answer has to
    // begin right where the first ended.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->Port());
    for (const QByteArray path : { "/one", "/two" }) {
        socket.write(Request(path));
        QByteArray raw;
        Reply reply;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                raw += socket.readAll();
                return ParseReply(raw, &reply) && reply.body.size() >= 4;
            },
            Bound));
        EXPECT_EQ(reply.body, "page " + path);
    }
}

// Every refusal is an answer of its own, with the same guards, and asks nothing of the content.
TEST_F(WebServerTest, refusedRequests_getTheirStatusAndNeverReachTheContent)
{
    // The 70 short headers come to 1110 bytes, far less than the 9000 of the X-Big case, so it is
    // their number that is refused.
    QByteArray manyHeaders;
    for (int i = 0; i < 70; ++i)
        manyHeaders += "X-Header-" + QByteArray::number(i) + ": x\r\n";
    // A request with a body gets 413 whatever its method, so a POST with content gets that and not
    // 405. Paths that are not UTF-8 or hold a zero byte get 400. A Host that is absent, foreign,
    // on the wrong port or given twice gets 421, even if both copies are right.
    const struct {
        QByteArray request;
        int status;
    } cases[] = {
        { Request("/", {}, "POST"), 405 },
        { Request("/", {}, "DELETE"), 405 },
        { Request("/", "Content-Length: 5\r\n", "POST") + "hello", 413 },
        { Request("/", "Content-Length: 100000000\r\n", "GET"), 413 },
        { Request("/", "Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n0\r\n\r\n", 413 },
        { Request("/", "X-Big: " + QByteArray(9000, 'a') + "\r\n"), 431 },
        { Request("/", manyHeaders), 431 },
        { Request("/%FF%FE"), 400 },
        { Request("/a%00b"), 400 },
        { "GET / HTTP/1.1\r\n\r\n", 421 },
        { "GET / HTTP/1.1\r\nHost: attacker.example:" + QByteArray::number(m_server->Port()) + "\r\n\r\n",
            421 },
        { "GET / HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n", 421 },
        { "GET / HTTP/1.1\r\nHost: " + m_host + "\r\nHost: " + m_host + "\r\n\r\n", 421 },
    };
    for (const auto& c : cases) {
        const Reply reply = Exchange(c.request);
        EXPECT_EQ(reply.status, c.status) << c.request.left(60).toStdString();
        ExpectGuarded(reply);
        // HTTP asks for the allowed methods to be listed with a 405.
        if (c.status == 405) {
            EXPECT_EQ(reply.Header("Allow"), "GET, HEAD");
        }
    }
    // Checked before the next request, which does reach the content and would fill the list.
    EXPECT_TRUE(m_asked.empty());

    // Here the handler itself gives no answer, and the server turns that into a guarded 404.
    const Reply missing = Exchange(Request("/nowhere"));
    EXPECT_EQ(missing.status, 404);
    ExpectGuarded(missing);
}

TEST_F(WebServerTest, host_acceptsTheAddressLocalhostOnLoopbackAndTheListedNames)
{
    WebServeOptions options;
    options.hostNames = { QStringLiteral("club.example") };
    ASSERT_TRUE(Listen(options));
    // Read after Listen, because the new server has a port of its own.
    const QByteArray port = QByteArray::number(m_server->Port());
    // Names match without regard to case, but the port has to be there and be the server's.
    // Putting a 1 before it, so that 40000 becomes 140000, shows that the whole number is compared
    // and not just its end.
    const struct {
        QByteArray host;
        int status;
    } cases[] = {
        { "127.0.0.1:" + port, 200 },
        { "localhost:" + port, 200 },
        { "LOCALHOST:" + port, 200 },
        { "club.example:" + port, 200 },
        { "club.example", 421 },
        { "club.example:1" + port, 421 },
        { "other.example:" + port, 421 },
    };
    for (const auto& c : cases) {
        const Reply reply = Exchange("GET / HTTP/1.1\r\nHost: " + c.host + "\r\n\r\n");
        EXPECT_EQ(reply.status, c.status) << c.host.toStdString();
    }
}

TEST_F(WebServerTest, key_isNeededInTheAddressOrTheCookieThatTheAddressSets)
{
    const QByteArray key = "Zq3xT9-_kP0aLmW2eRt7yB";
    WebServeOptions options;
    // The server is given only the hash; the key itself stays with the client.
    options.keyHash = WebKeyHash(key);
    ASSERT_TRUE(Listen(options));

    // The event stream needs the key as much as a page does. Sending the hash in place of the key
    // fails, because the server hashes what it receives and the hash of the hash is another value.
    for (const QByteArray& refused :
        { Request("/"), Request("/?key=wrong"), Request("/", "Cookie: zephyrix_key=wrong\r\n"),
            Request("/events"), Request("/?key=" + options.keyHash) }) {
        const Reply reply = Exchange(refused);
        EXPECT_EQ(reply.status, 403) << refused.toStdString();
        ExpectGuarded(reply);
        // A refusal must not give away the key or its hash, nor set a cookie that would let the
        // next request in.
        EXPECT_FALSE(reply.raw.contains(key) || reply.raw.contains(options.keyHash));
        EXPECT_FALSE(reply.Has("Set-Cookie"));
    }
    EXPECT_TRUE(m_asked.empty());

    const Reply first = Exchange(Request("/?key=" + key + "&x=1"));
    EXPECT_EQ(first.status, 200);
    // The cookie lasts 31536000 seconds, which is 365 days. HttpOnly hides it from scripts, and
    // SameSite=Strict keeps it from requests that other sites start.
    EXPECT_EQ(first.Header("Set-Cookie"),
        "zephyrix_key=" + key + "; Path=/; Max-Age=31536000; HttpOnly; SameSite=Strict");
    ASSERT_EQ(m_asked.size(), 1u);
    // The key is taken out of the query before the content sees it, while the other items stay.
    EXPECT_FALSE(m_asked[0].query.hasQueryItem("key"));
    EXPECT_EQ(m_asked[0].query.queryItemValue("x"), "1");

    // The key's cookie is found among others. A client that already has it is not sent it again.
    const Reply later = Exchange(Request("/station/a", "Cookie: theme=dark; zephyrix_key=" + key + "\r\n"));
    EXPECT_EQ(later.status, 200);
    EXPECT_FALSE(later.Has("Set-Cookie"));
}

TEST_F(WebServerTest, stalledClient_isDroppedWithinTheIdleTimeWhileOthersAreAnswered)
{
    QTcpSocket stalled;
    stalled.connectToHost(QHostAddress::LocalHost, m_server->Port());
    // Without the empty line the head is unfinished, so the server has nothing to answer yet.
    stalled.write("GET / HTTP/1.1\r\nHost: " + m_host + "\r\n");
    ASSERT_TRUE(stalled.waitForConnected(Bound));

    // Answered while the first connection is still open, so one waiting client does not hold up
    // another.
    EXPECT_EQ(Exchange(Request("/")).status, 200);
    EXPECT_EQ(stalled.state(), QAbstractSocket::ConnectedState);
    // Waits longer than Bound, as it is the server's idle time that has to run out here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stalled.state() == QAbstractSocket::UnconnectedState; }, 15000));
    EXPECT_TRUE(stalled.readAll().isEmpty());
}

TEST_F(WebServerTest, thousandConnectionsAtOnce_theServerAnswersThoseItTakesAndRefusesTheRestAtOnce)
{
    constexpr int Clients = 1000;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    // Sized before the first connection, since the handlers below refer to their elements by index
    // while the sockets come and go.
    std::vector<QByteArray> received(Clients);
    std::vector<bool> ended(Clients, false);
    const QByteArray request = Request("/");
    for (int i = 0; i < Clients; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket* raw = socket.get();
        // The socket is also the context object, so its handlers go with it.
        QObject::connect(raw, &QTcpSocket::connected, raw, [raw, request] { raw->write(request); });
        // An answer may come in pieces, so each piece is added and the whole parsed again. A
        // client is done when its answer is complete, when it is disconnected or when an error
        // occurs.
        QObject::connect(raw, &QTcpSocket::readyRead, raw, [&, raw, i] {
            received[i] += raw->readAll();
            Reply reply;
            if (ParseReply(received[i], &reply)
                && reply.body.size() >= reply.Header("Content-Length").toInt())
                ended[i] = true;
        });
        QObject::connect(raw, &QTcpSocket::disconnected, raw, [&, i] { ended[i] = true; });
        QObject::connect(raw, &QTcpSocket::errorOccurred, raw, [&, i] { ended[i] = true; });
        raw->connectToHost(QHostAddress::LocalHost, m_server->Port());
        clients.push_back(std::move(socket));
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::all_of(ended.begin(), ended.end(), [](bool e) { return e; }); }, 30000));
    int answered = 0;
    int refused = 0;
    // A client that was closed without a readable answer leaves status 0 and counts as refused,
    // just as one that got a 503. Only the 503 has headers to check.
    for (const QByteArray& bytes : received) {
        Reply reply;
        if (ParseReply(bytes, &reply) && reply.status == 200)
            ++answered;
        else
            ++refused;
        if (reply.status == 503) {
            ExpectGuarded(reply);
        }
    }
    EXPECT_GE(answered, 1);
    // At most 256 clients may get a page, which leaves at least 744 of the 1000 refused.
    EXPECT_LE(answered, 256);
    EXPECT_GE(refused, Clients - 256);

    clients.clear();
    // The server learns of the closed connections only as its event loop runs, so the request is
    // repeated until there is room again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Exchange(Request("/")).status == 200; }, Bound));
}

TEST_F(WebServerTest, eventStream_tellsOfEachRecordAndDropsAClientThatDoesNotRead)
{
    QTcpSocket reader;
    reader.connectToHost(QHostAddress::LocalHost, m_server->Port());
    reader.write(Request("/events"));
    QByteArray stream;
    // Waits for the opening lines first: a record announced before the server has taken the client
    // on would not reach it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            stream += reader.readAll();
            return stream.contains("retry: 2000\n\n");
        },
        Bound));
    Reply head;
    ASSERT_TRUE(ParseReply(stream, &head));
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.Header("Content-Type"), "text/event-stream");
    EXPECT_EQ(head.Header("X-Frame-Options"), "DENY");
    m_server->RecordChanged();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            stream += reader.readAll();
            return stream.contains("event: record\ndata: 1\n\n");
        },
        Bound));

    // A client with a small window that never reads what it is sent.
    const int idle = ::socket(AF_INET, SOCK_STREAM, 0);
    // Set before connecting, since the window is agreed on then. A plain socket is used because a
    // QTcpSocket would read into its own buffer whenever the event loop runs, and so would not
    // look stalled.
    const int window = 4096;
    ::setsockopt(idle, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_server->Port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A blocking connect works in the server's own thread, because the system completes it for a
    // listening port before the server accepts.
    ASSERT_EQ(::connect(idle, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const QByteArray request = Request("/events");
    ASSERT_EQ(::send(idle, request.constData(), request.size(), 0), request.size());
    // Gives the event loop time to accept the client and read its request, so that it receives the
    // events that follow.
    QTest::qWait(100);

    // Asks only for the closing of the other side. Data that arrives does not end the poll, while
    // hang-up and error are reported without being asked for.
    pollfd watched { idle, POLLRDHUP, 0 };
    QElapsedTimer elapsed;
    elapsed.start();
    // Starts at 1 for the record already announced, and has to count every later one, since the
    // number in the stream is compared at the end.
    int events = 1;
    while (elapsed.elapsed() < 20000 && ::poll(&watched, 1, 0) == 0) {
        // Announces many records per round to fill the buffers between server and client until the
        // server gives the client up.
        for (int i = 0; i < 1000; ++i, ++events)
            m_server->RecordChanged();
        QCoreApplication::processEvents();
        // The first client goes on reading, so that it is not dropped as well. Only a short tail
        // is kept, because the stream grows large.
        stream = reader.readAll().right(64);
    }
    // Tells a dropped client from a loop that merely ran out of its 20 seconds.
    EXPECT_NE(watched.revents & (POLLHUP | POLLERR | POLLRDHUP), 0);
    ::close(idle);

    m_server->RecordChanged();
    // After one round of 1000 records events is 1001, and the one just announced is number 1002.
    // Its arrival shows that the reading client was kept.
    const QByteArray next = "data: " + QByteArray::number(events + 1) + "\n\n";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            stream += reader.readAll();
            return stream.contains(next);
        },
        Bound));
}

TEST(ParseListenAddress, takesAnAddressAndItsPortAndRefusesTheRest)
{
    // An IPv6 address needs its brackets, which are not part of the parsed address.
    const struct {
        QString text;
        QString address;
        quint16 port;
    } good[] = {
        { "127.0.0.1:8766", "127.0.0.1", 8766 },
        { "0.0.0.0:8766", "0.0.0.0", 8766 },
        { "[::1]:8766", "::1", 8766 },
        { "[::]:65535", "::", 65535 },
    };
    for (const auto& c : good) {
        const auto parsed = ParseListenAddress(c.text);
        ASSERT_TRUE(parsed) << c.text.toStdString();
        EXPECT_EQ(parsed->first, QHostAddress(c.address));
        EXPECT_EQ(parsed->second, c.port);
    }
    // Ports 0 and 65536 lie just outside the range, and signs and spaces are not skipped. Host
    // names, the short form 127.1, brackets around IPv4 and IPv6 without them are refused as well.
    for (const QString bad : { "", " ", "127.0.0.1", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:65536",
             "127.0.0.1:+80", " 127.0.0.1:8766", "127.0.0.1:8766 ", "localhost:8766", "::1:8766",
             "[127.0.0.1]:8766", "[::1]", "127.1:8766", ":8766" }) {
        EXPECT_FALSE(ParseListenAddress(bad)) << bad.toStdString();
    }
}

TEST(WebServerListen, refusesAnAddressInUseInWordsForAPerson)
{
    // A plain test without the fixture, so it needs an application object of its own, created
    // before the servers.
    Args args { {} };
    QCoreApplication app { args.argc(), args.argv() };
    CWebServer first([](const WebRequest&) { return std::nullopt; });
    WebServeOptions options;
    options.port = 0;
    ASSERT_TRUE(first.Listen(options, nullptr));
    CWebServer second([](const WebRequest&) { return std::nullopt; });
    // The second server asks for the very port that the system gave the first.
    options.port = first.Port();
    QString why;
    EXPECT_FALSE(second.Listen(options, &why));
    // The words after the address are Qt's own error text, so this also depends on Qt's wording.
    EXPECT_EQ(why,
        "Cannot listen on 127.0.0.1:" + QString::number(options.port)
            + ": The bound address is already in use");
}

} // namespace
