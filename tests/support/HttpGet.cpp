/*
 * Makes one blocking HTTP exchange over a raw loopback socket, with no event loop, and finds ports
 * for test servers. The request asks the server to close the connection, so the reader takes
 * everything up to the end of the stream and only then splits head from body. Failures are not
 * told apart: each leaves the result with status 0.
 */
#include "HttpGet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include <QList>

namespace {
// Port and address both go in network byte order, hence htons and htonl. Port 0 asks bind to
// choose a port.
sockaddr_in Loopback(quint16 port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}
} // namespace

HttpGot HttpGet(quint16 port, const QByteArray& target, const QByteArray& host, int timeoutMs)
{
    HttpGot got;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return got;
    const sockaddr_in address = Loopback(port);
    const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: "
        + (host.isEmpty() ? "127.0.0.1:" + QByteArray::number(port) : host) + "\r\nConnection: close\r\n\r\n";
    QByteArray raw;
    // A short send counts as failure, since the server would wait for the rest of the request.
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test process.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        && ::send(fd, request.data(), size_t(request.size()), MSG_NOSIGNAL) == ssize_t(request.size())) {
        // One deadline covers the whole read: with 5000 ms allowed and 4900 gone, the next poll
        // waits at most 100, so a server that trickles bytes cannot extend it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buffer[65536];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now())
                                  .count();
            pollfd ready { fd, POLLIN, 0 };
            if (left <= 0 || ::poll(&ready, 1, int(left)) <= 0) {
                // What arrived before the timeout is dropped, so a cut-off answer is never taken
                // for a whole one.
                raw.clear();
                break;
            }
            const ssize_t read = ::recv(fd, buffer, sizeof buffer, 0);
            if (read <= 0)
                break;
            raw.append(buffer, read);
        }
    }
    ::close(fd);
    // The first blank line ends the head; a later one belongs to the body. The 4 skips its two
    // line ends.
    const qsizetype split = raw.indexOf("\r\n\r\n");
    if (split < 0)
        return got;
    got.head = raw.left(split);
    got.body = raw.mid(split + 4);
    // "HTTP/1.1 404 Not Found" splits into "HTTP/1.1", "404" and so on, giving 404; a missing or
    // non-numeric second word gives 0.
    got.status = got.head.split(' ').value(1).toInt();
    return got;
}

quint16 FreeLoopbackPort()
{
    // Binding to port 0 lets the kernel pick, and getsockname tells which port it picked. The
    // socket is closed before the return so that the caller can bind the port; 0 means that a step
    // failed.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    quint16 port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}
