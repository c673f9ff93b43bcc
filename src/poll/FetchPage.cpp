#include "FetchPage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include <curl/curl.h>

#include <QElapsedTimer>
#include <QList>
#include <QUrl>

#include "core/CommandLine.h"
#include "core/Trace.h"
#include "feeds/Unpack.h"

namespace {
constexpr int kPollMs = 50;
// libcurl's port for a proxy address that names none.
constexpr int kProxyDefaultPort = 1080;
constexpr char kInternetPrefix[] = "Internet Exception: '";
constexpr char kInternetSuffix[] = "'\n";

class EasyHandle {
public:
    EasyHandle()
        : m_handle(curl_easy_init())
    { }
    ~EasyHandle() { curl_easy_cleanup(m_handle); }
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;

    CURL* Get() const { return m_handle; }

private:
    CURL* m_handle;
};

class MultiHandle {
public:
    MultiHandle()
        : m_handle(curl_multi_init())
    { }
    ~MultiHandle() { curl_multi_cleanup(m_handle); }
    MultiHandle(const MultiHandle&) = delete;
    MultiHandle& operator=(const MultiHandle&) = delete;

    CURLM* Get() const { return m_handle; }

private:
    CURLM* m_handle;
};

// The easy handle is part of the multi handle's transfers only while this exists.
class MultiAttachment {
public:
    MultiAttachment(CURLM* multi, CURL* easy)
        : m_multi(multi)
        , m_easy(easy)
        , m_result(curl_multi_add_handle(multi, easy))
    { }
    ~MultiAttachment()
    {
        if (m_result == CURLM_OK)
            curl_multi_remove_handle(m_multi, m_easy);
    }
    MultiAttachment(const MultiAttachment&) = delete;
    MultiAttachment& operator=(const MultiAttachment&) = delete;

    CURLMcode Result() const { return m_result; }

private:
    CURLM* m_multi;
    CURL* m_easy;
    CURLMcode m_result;
};

class HeaderList {
public:
    HeaderList() = default;
    explicit HeaderList(const QList<QByteArray>& lines)
    {
        for (const QByteArray& line : lines) {
            if (curl_slist* longer = curl_slist_append(m_list, line.constData()))
                m_list = longer;
        }
    }
    ~HeaderList() { curl_slist_free_all(m_list); }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    HeaderList& operator=(HeaderList&& other) noexcept
    {
        std::swap(m_list, other.m_list);
        return *this;
    }

    curl_slist* Get() const { return m_list; }

private:
    curl_slist* m_list = nullptr;
};

// What the write and header callbacks collect for one request.
struct Exchange {
    QByteArray headers; // the raw lines of the final response only
    QByteArray body;
    qint64 maxBody = 0;
    bool tooLarge = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const size_t bytes = size * count;
    // Checked here rather than from Content-Length: a chunked answer announces no length.
    if (exchange->body.size() + qint64(bytes) > exchange->maxBody) {
        exchange->tooLarge = true;
        return 0;
    }
    exchange->body.append(data, qsizetype(bytes));
    return bytes;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const size_t bytes = size * count;
    const QByteArray line(data, qsizetype(bytes));
    // A proxy's CONNECT answer or an authentication round comes before the response that counts.
    if (line.startsWith("HTTP/"))
        exchange->headers.clear();
    exchange->headers += line;
    return bytes;
}

// Traces a failure as it stands and keeps it as the fetch's reason, for a person: without the trace's
// "Error: " and line end.
void Fail(FetchRequest& request, const char* text)
{
    Trace("%s", text);
    QString reason = QString::fromUtf8(text).trimmed();
    if (reason.startsWith(u"Error: "))
        reason.remove(0, 7);
    request.failure = reason;
}

void TraceInternetException(FetchRequest& request, const char* message)
{
    constexpr int room
        = TraceSink::BufferSize - int(sizeof kInternetPrefix - 1) - int(sizeof kInternetSuffix - 1);
    const int length = int(std::min(std::strlen(message), size_t(room)));
    Trace("%s%.*s%s", kInternetPrefix, length, message, kInternetSuffix);
    request.failure = QString::fromUtf8(message, length);
}

// The reason phrases of RFC 9110 for the statuses whose body may be read as the page.
const char* StandardPhrase(long status)
{
    static constexpr std::pair<long, const char*> phrases[] = { { 300, "Multiple Choices" },
        { 304, "Not Modified" }, { 305, "Use Proxy" }, { 307, "Temporary Redirect" },
        { 308, "Permanent Redirect" }, { 400, "Bad Request" }, { 402, "Payment Required" },
        { 403, "Forbidden" }, { 404, "Not Found" }, { 405, "Method Not Allowed" }, { 406, "Not Acceptable" },
        { 407, "Proxy Authentication Required" }, { 408, "Request Timeout" }, { 409, "Conflict" },
        { 410, "Gone" }, { 411, "Length Required" }, { 412, "Precondition Failed" },
        { 413, "Content Too Large" }, { 414, "URI Too Long" }, { 415, "Unsupported Media Type" },
        { 416, "Range Not Satisfiable" }, { 417, "Expectation Failed" }, { 421, "Misdirected Request" },
        { 422, "Unprocessable Content" }, { 426, "Upgrade Required" }, { 500, "Internal Server Error" },
        { 501, "Not Implemented" }, { 502, "Bad Gateway" }, { 503, "Service Unavailable" },
        { 504, "Gateway Timeout" }, { 505, "HTTP Version Not Supported" } };
    for (const auto& [code, phrase] : phrases) {
        if (code == status)
            return phrase;
    }
    return "";
}

// "404 Not Found": the status and the reason phrase of the answer's status line.
QString ErrorAnswer(long status, const QByteArray& headers)
{
    // "HTTP/1.1 404 Not Found": the phrase follows the second blank.
    const QByteArray statusLine = headers.left(headers.indexOf('\n')).trimmed();
    const qsizetype codeAt = statusLine.indexOf(' ');
    const qsizetype phraseAt = codeAt < 0 ? -1 : statusLine.indexOf(' ', codeAt + 1);
    QString phrase = phraseAt < 0 ? QString() : QString::fromLatin1(statusLine.mid(phraseAt + 1)).trimmed();
    if (phrase.isEmpty())
        phrase = QString::fromLatin1(StandardPhrase(status));
    return phrase.isEmpty() ? QString::number(status) : QStringLiteral("%1 %2").arg(status).arg(phrase);
}

bool IsHttpScheme(const QString& scheme)
{
    return scheme == u"http" || scheme == u"https";
}

// Invalid unless the text is an absolute http or https address with a host. Read as a browser reads an
// address typed in: a space, a lone "%" or a "|" in it is sent encoded rather than refused.
QUrl HttpUrl(const QString& text)
{
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || !IsHttpScheme(url.scheme()) || url.host().isEmpty())
        return {};
    return url;
}

QByteArray HeaderValue(const QByteArray& headers, const QByteArray& name)
{
    for (const QByteArray& line : headers.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// The proxy named in the environment, the way libcurl picks it for the scheme; invalid when none is.
QUrl ProxyFromEnvironment(const QString& scheme)
{
    // libcurl ignores HTTP_PROXY in capitals: under CGI it is a request header.
    const char* const httpNames[] = { "http_proxy", "all_proxy", "ALL_PROXY" };
    const char* const httpsNames[] = { "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" };
    const bool https = scheme == u"https";
    const auto begin = https ? std::begin(httpsNames) : std::begin(httpNames);
    const auto end = https ? std::end(httpsNames) : std::end(httpNames);
    for (auto name = begin; name != end; ++name) {
        QString proxy = qEnvironmentVariable(*name).trimmed();
        if (proxy.isEmpty())
            continue;
        if (!proxy.contains(u"://"))
            proxy.prepend(u"http://");
        return QUrl(proxy);
    }
    return {};
}

const QByteArray& UserAgent()
{
    static const QByteArray agent = "Zephyrix/" + ProgramVersion().toLatin1();
    return agent;
}

// A validator goes back to the server only as a header of one line.
bool IsOneLine(const QByteArray& value)
{
    return !value.isEmpty() && !value.contains('\r') && !value.contains('\n');
}

// The request headers: the no-cache pair as given, then the validators of the last answer, if any.
QList<QByteArray> RequestHeaders(const FetchRequest& request, QList<QByteArray> noCache)
{
    if (IsOneLine(request.etag))
        noCache.append("If-None-Match: " + request.etag);
    if (IsOneLine(request.lastModified))
        noCache.append("If-Modified-Since: " + request.lastModified);
    return noCache;
}

bool IsConditional(const FetchRequest& request)
{
    return IsOneLine(request.etag) || IsOneLine(request.lastModified);
}

class Fetcher {
public:
    explicit Fetcher(FetchRequest& request);
    Fetcher(const Fetcher&) = delete;
    Fetcher& operator=(const Fetcher&) = delete;

    bool IsReady() const { return m_easy.Get() && m_multi.Get(); }
    // One GET with these request headers. False after a failure, traced, or an abort.
    bool Get(const QUrl& url, const QList<QByteArray>& headers, long& status);
    const QByteArray& Headers() const { return m_exchange.headers; }
    const QByteArray& Body() const { return m_exchange.body; }
    // Whether the 407 of the last request came from a proxy rather than from the site itself, which
    // credentials for a proxy could never satisfy.
    bool ProxyAsked() const { return m_proxyAsked; }
    // The question for the user when the proxy of the last request wants credentials.
    QString ProxyQuestion(const QUrl& url) const;

private:
    enum class Outcome { Done, Aborted, TimedOut };
    Outcome Perform(CURLcode& code);
    bool WentThroughProxy(const QUrl& url) const;
    bool IsAborted() const { return m_request.abort && m_request.abort->load(); }

    FetchRequest& m_request;
    EasyHandle m_easy;
    MultiHandle m_multi;
    HeaderList m_headerList;
    Exchange m_exchange;
    bool m_proxyAsked = false;
    // The time the requests so far spent on the network.
    qint64 m_spentMs = 0;
    char m_error[CURL_ERROR_SIZE] = {};
};

Fetcher::Fetcher(FetchRequest& request)
    : m_request(request)
{
    if (!IsReady())
        return;
    CURL* easy = m_easy.Get();
    curl_easy_setopt(easy, CURLOPT_USERAGENT, UserAgent().constData());
    // gzip is offered, and a body in it unpacked here whatever the server called it, within the body's
    // limit; libcurl's own decoding would fail a body mislabelled gzip, which is read as it stands.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // libcurl's signal-based timeouts are not safe off the main thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // HTTP/2 lowercases header names; the Location header is looked for as the server spells it.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, request.limits.connectTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, request.limits.lowSpeedTimeSeconds);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &m_exchange);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &m_exchange);
}

bool Fetcher::Get(const QUrl& url, const QList<QByteArray>& headers, long& status)
{
    CURL* easy = m_easy.Get();
    m_exchange = Exchange {};
    m_exchange.maxBody = m_request.limits.maxBodyBytes;
    m_headerList = HeaderList(headers);
    m_proxyAsked = false;
    m_error[0] = '\0';
    const QByteArray address = url.toEncoded();
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headerList.Get());
    if (m_request.credentials.IsSet()) {
        curl_easy_setopt(easy, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, m_request.credentials.user.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, m_request.credentials.password.toUtf8().constData());
    }

    CURLcode code = CURLE_OK;
    switch (Perform(code)) {
    case Outcome::Aborted:
        Fail(m_request, "Fetch abandoned\n");
        return false;
    case Outcome::TimedOut:
        Fail(m_request,
            qPrintable(QStringLiteral("Error: the server took longer than %1 s\n")
                           .arg(m_request.limits.totalTimeSeconds)));
        return false;
    case Outcome::Done:
        break;
    }
    if (code != CURLE_OK) {
        // Through a proxy, an https address fails at the CONNECT the proxy refused.
        long connectCode = 0;
        curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        if (connectCode == 407) {
            status = 407;
            m_proxyAsked = true;
            return true;
        }
        if (m_exchange.tooLarge)
            Fail(m_request,
                qPrintable(
                    QStringLiteral("Error: the page is larger than %1 bytes\n").arg(m_exchange.maxBody)));
        else
            TraceInternetException(m_request, m_error[0] ? m_error : curl_easy_strerror(code));
        return false;
    }
    status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status == 407)
        m_proxyAsked = WentThroughProxy(url);
    return true;
}

// An https answer comes through the tunnel from the site, whose 407 is its own. An http request goes to
// the environment's proxy unless no_proxy names the host, in which case the connection is not to the
// proxy's port.
bool Fetcher::WentThroughProxy(const QUrl& url) const
{
    if (url.scheme() != u"http")
        return false;
    const QUrl proxy = ProxyFromEnvironment(url.scheme());
    if (!proxy.isValid() || proxy.host().isEmpty())
        return false;
    long port = 0;
    curl_easy_getinfo(m_easy.Get(), CURLINFO_PRIMARY_PORT, &port);
    return port == proxy.port(kProxyDefaultPort);
}

// Runs the transfer in short turns so that the abort flag and the time limit are seen even while nothing
// arrives, or while a server sends a byte now and then, which no speed limit catches.
Fetcher::Outcome Fetcher::Perform(CURLcode& code)
{
    const MultiAttachment attachment(m_multi.Get(), m_easy.Get());
    CURLMcode multiCode = attachment.Result();
    const qint64 limitMs = m_request.limits.totalTimeSeconds * 1000;
    QElapsedTimer transfer;
    transfer.start();
    // Whatever way the transfer ends, its time counts towards the next request's.
    const struct Spent {
        qint64& total;
        const QElapsedTimer& timer;
        ~Spent() { total += timer.elapsed(); }
    } spent { m_spentMs, transfer };
    int running = 1;
    while (multiCode == CURLM_OK && running) {
        if (IsAborted())
            return Outcome::Aborted;
        if (limitMs > 0 && m_spentMs + transfer.elapsed() >= limitMs)
            return Outcome::TimedOut;
        multiCode = curl_multi_perform(m_multi.Get(), &running);
        if (multiCode == CURLM_OK && running)
            multiCode = curl_multi_poll(m_multi.Get(), nullptr, 0, kPollMs, nullptr);
    }
    if (multiCode != CURLM_OK) {
        std::snprintf(m_error, sizeof m_error, "%s", curl_multi_strerror(multiCode));
        code = CURLE_FAILED_INIT;
        return Outcome::Done;
    }
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(m_multi.Get(), &queued)) {
        if (message->msg == CURLMSG_DONE)
            code = message->data.result;
    }
    return Outcome::Done;
}

QString Fetcher::ProxyQuestion(const QUrl& url) const
{
    long port = 0;
    curl_easy_getinfo(m_easy.Get(), CURLINFO_PRIMARY_PORT, &port);
    QString host = ProxyFromEnvironment(url.scheme()).host();
    if (host.isEmpty()) {
        const char* ip = nullptr;
        curl_easy_getinfo(m_easy.Get(), CURLINFO_PRIMARY_IP, &ip);
        host = QString::fromLatin1(ip ? ip : "");
    }
    return QStringLiteral("The proxy %1:%2 asks for a user name and password.")
        .arg(host, QString::number(port));
}

// The address a 301, 302 or 303 answer points to, resolved against the address requested; invalid after
// a traced failure.
QUrl RedirectTarget(FetchRequest& request, const QByteArray& headers, const QUrl& requested)
{
    constexpr QByteArrayView marker = "Location: ";
    const qsizetype at = headers.indexOf(marker);
    if (at < 0) {
        Fail(request, "Error: Site redirects with no new location\n");
        return {};
    }
    QByteArray location = headers.mid(at + marker.size());
    const qsizetype lineEnd = location.indexOf('\n');
    if (lineEnd > 0)
        location.truncate(lineEnd);
    location = location.trimmed();
    const QUrl reference(QString::fromUtf8(location), QUrl::StrictMode);
    if (location.isEmpty() || !reference.isValid()) {
        Fail(request, "Error: the redirected URL could not be parsed.\n");
        return {};
    }
    const QUrl target = requested.resolved(reference);
    if (!IsHttpScheme(target.scheme())) {
        Fail(request, "Error: the redirected URL does not reference a HTTP resource.\n");
        return {};
    }
    if (target.host().isEmpty()) {
        Fail(request, "Error: the redirected URL could not be parsed.\n");
        return {};
    }
    return target;
}

} // namespace

namespace {
// Keeps the validators of the answer the fetch ends with, for the next request to send.
void KeepValidators(FetchRequest& request, const QByteArray& headers)
{
    request.etag = HeaderValue(headers, "ETag");
    request.lastModified = HeaderValue(headers, "Last-Modified");
}

// A 304 may leave out the validators, which then stand as they were.
void KeepNotModified(FetchRequest& request, const QByteArray& headers)
{
    request.notModified = true;
    if (const QByteArray etag = HeaderValue(headers, "ETag"); !etag.isEmpty())
        request.etag = etag;
    if (const QByteArray lastModified = HeaderValue(headers, "Last-Modified"); !lastModified.isEmpty())
        request.lastModified = lastModified;
}

// The fetch of both forms: the body unpacked, not decoded, and the answer's Content-Type.
bool Fetch(FetchRequest& request, QByteArray& body, QByteArray& contentType)
{
    body.clear();
    contentType.clear();
    request.failure.clear();
    request.errorAnswer.clear();
    request.notModified = false;
    const QUrl address = HttpUrl(request.url.trimmed());
    if (!address.isValid()) {
        Fail(request, "Error: can only use URLs beginning with http:// or https://\n");
        return false;
    }
    Fetcher fetcher(request);
    if (!fetcher.IsReady()) {
        TraceInternetException(request, "libcurl could not be started");
        return false;
    }

    // Only an answer to validators sent is nothing new; any other 304 is read as the page, as before.
    const bool conditional = IsConditional(request);
    long status = 0;
    for (;;) {
        if (!fetcher.Get(
                address, RequestHeaders(request, { "pragma: no-cache", "Cache-Control: no-cache" }), status))
            return false;
        if (status != 407 || !fetcher.ProxyAsked())
            break;
        if (!request.askCredentials
            || !request.askCredentials(fetcher.ProxyQuestion(address), request.credentials)) {
            request.failure = QStringLiteral("the proxy asks for a user name and password");
            return false;
        }
    }
    if (status == 401) {
        Fail(request, "Access denied\n");
        return false;
    }
    if (status == 301 || status == 302 || status == 303) {
        const QUrl target = RedirectTarget(request, fetcher.Headers(), address);
        if (!target.isValid())
            return false;
        if (!fetcher.Get(
                target, RequestHeaders(request, { "Cache-Control: no-cache", "Pragma: no-cache" }), status))
            return false;
        if (status != 200 && !(status == 304 && conditional)) {
            Fail(request, qPrintable(QStringLiteral("Error: Got status code %1\n").arg(status)));
            return false;
        }
    }
    if (status == 304 && conditional) {
        KeepNotModified(request, fetcher.Headers());
        return true;
    }
    // The body of an error answer is the page all the same.
    if (status < 200 || status > 299)
        request.errorAnswer = ErrorAnswer(status, fetcher.Headers());
    body = fetcher.Body();
    if (IsGzip(body)) {
        const qint64 limit = request.limits.maxBodyBytes;
        Gunzipped unpacked = Gunzip(body, limit);
        body.clear();
        if (unpacked.tooLarge) {
            Fail(request,
                qPrintable(QStringLiteral("Error: the page unpacks to more than %1 bytes\n").arg(limit)));
            return false;
        }
        if (!unpacked.bytes) {
            Fail(request, "Error: the page is gzip data that cannot be unpacked\n");
            return false;
        }
        body = std::move(*unpacked.bytes);
    }
    contentType = HeaderValue(fetcher.Headers(), "Content-Type");
    KeepValidators(request, fetcher.Headers());
    return true;
}
} // namespace

bool FetchPage(FetchRequest& request, QString& page)
{
    page.clear();
    QByteArray body;
    QByteArray contentType;
    if (!Fetch(request, body, contentType))
        return false;
    page = DecodePage(body, contentType);
    return true;
}

bool FetchBody(FetchRequest& request, QByteArray& body)
{
    QByteArray contentType;
    return Fetch(request, body, contentType);
}
