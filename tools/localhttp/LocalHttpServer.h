#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>

struct HttpRequest {
    QByteArray method;
    QByteArray target; // the path, or the whole address when the server is used as a proxy
    QList<std::pair<QByteArray, QByteArray>> headers;

    // The value of the first header of that name, in any letter case; empty when there is none.
    QByteArray Header(const QByteArray& name) const;
};

struct HttpResponse {
    int status = 200;
    QByteArray reason; // empty: the usual phrase for the status
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool contentLength = true; // without it the body ends when the connection closes
    bool neverAnswer = false; // read the request, then stay silent until the server stops
    int dripDelayMs = 0; // send the body one byte at a time, this long apart
};

// The answer as it stands, or 304 Not Modified with its validators and no body when the request's
// If-None-Match names the answer's ETag or its If-Modified-Since is the answer's Last-Modified, as a
// server of files answers a client that has the file already.
HttpResponse AnswerConditionally(const HttpRequest& request, HttpResponse response);

// The bytes packed in gzip, as a server sends a .gz file, or any body under Content-Encoding: gzip.
QByteArray Gzip(const QByteArray& bytes);

// A small HTTP/1.1 server on 127.0.0.1 for the tests and the sample feed. Every connection gets its own
// thread and one answer, then closes. The handler is called one request at a time.
class LocalHttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    // Port 0 takes a free port.
    explicit LocalHttpServer(Handler handler, quint16 port = 0);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool IsListening() const { return m_listener >= 0; }
    quint16 Port() const { return m_port; }
    QString Url(const QString& path = QStringLiteral("/")) const;
    std::vector<HttpRequest> Requests() const;

private:
    void AcceptLoop();
    void Serve(int socket);
    void ReapFinished();
    bool SendAll(int socket, const QByteArray& bytes);

    Handler m_handler;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop { false };
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Connection> m_connections;
    std::vector<int> m_sockets;
    std::vector<HttpRequest> m_requests;
    std::mutex m_handlerMutex;
};
