#pragma once

#include <atomic>
#include <functional>

#include <QByteArray>
#include <QString>

// What FetchPage decodes a body by.
#include "poll/PageCharset.h"

// Proxy credentials, kept in memory for the run only; never traced, stored or shown.
struct ProxyCredentials {
    QString user;
    QString password;
    bool IsSet() const { return !user.isEmpty(); }
};

struct FetchLimits {
    long connectTimeoutSeconds = 60;
    long lowSpeedTimeSeconds = 60; // a transfer under 1 byte/s for this long is given up
    qint64 maxBodyBytes = 64LL * 1024 * 1024;
    // The whole fetch, every request of it, gives up after this long on the network; 0: no limit. The time
    // a person takes to answer a proxy's question does not count.
    long totalTimeSeconds = 0;
};

// Asks the user for proxy credentials (the caller takes the question to the user-interface thread);
// false when the user cancels. text says which proxy asks.
using CredentialsPrompt = std::function<bool(const QString& text, ProxyCredentials& credentials)>;

struct FetchRequest {
    QString url;
    // Set by another thread to end the fetch at once.
    const std::atomic<bool>* abort = nullptr;
    CredentialsPrompt askCredentials;
    // In: credentials known from earlier in the run; out: the ones the proxy took.
    ProxyCredentials credentials;
    FetchLimits limits;
    // Out: why the fetch failed, in words for a person; empty after a success.
    QString failure;
    // Out: the status of the answer whose body is the page and its reason phrase, as "404 Not Found" (the
    // standard phrase where the server sent none); empty after a 2xx answer.
    QString errorAnswer;
    // In: the validators of the last answer, as its ETag and Last-Modified headers gave them; either one set
    // makes the request conditional (If-None-Match, If-Modified-Since); the observations page's fetch sets
    // neither and asks plainly. Out: those of this answer, after a success.
    QByteArray etag;
    QByteArray lastModified;
    // Out: a conditional request was answered 304 Not Modified: a success with nothing new and no body.
    bool notModified = false;
};

// Downloads the observations page over http or https on the calling thread and decodes it to text. True
// when a body was read to its end, or nothing new was; every reason for a failure goes to the trace.
bool FetchPage(FetchRequest& request, QString& page);

// The same fetch, the body as bytes, not decoded: what the per-row formats read. A body in gzip, whatever
// the server called it, is unpacked in both, within the same limit of bytes.
bool FetchBody(FetchRequest& request, QByteArray& body);
