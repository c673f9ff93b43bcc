/*
 * Tests FetchPage() and FetchBody() against small HTTP servers on this machine, covering
 * redirects, proxies, time and size limits, decoding, conditional requests and gzip. A test
 * describes the server's answer, runs the fetch through FetchNow(), and compares the Outcome and
 * the requests the server recorded. FetchRequest carries state both ways: validators, credentials,
 * notModified and errorAnswer are read back from it after the call. The fixture clears the proxy
 * variables before a test and restores them afterwards, so tests may set their own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

#include "LocalHttpServer.h"
#include "PageServer.h"
#include "QtPrinters.h"
#include "TraceCapture.h"
#include "poll/FetchPage.h"

namespace {
using Headers = QList<std::pair<QByteArray, QByteArray>>;
using Clock = std::chrono::steady_clock;

// Serves both as the watchdog's patience in FetchNow() and as the longest time a network failure
// may take.
constexpr auto kFailureBound = std::chrono::seconds(10);

// Both spellings are listed because libcurl reads the lower case names and, for most of them, the
// upper case ones too.
const char* const kProxyVariables[] = { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
    "ALL_PROXY", "no_proxy", "NO_PROXY" };

// What one fetch left behind. Of page and body, just the one asked for is written by the fetch;
// the other keeps the text FetchNow() put there.
struct Outcome {
    bool ok = false;
    QString page;
    QByteArray body; // the bytes, when fetched as bytes
    QString trace;
    Clock::duration took {};
};

// The page decoded to text, as the observations page is read, or the bytes, as the per-row formats are.
enum class As { Page, Body };

// One second to connect and one second of too little data, so that the tests of silent servers end
// quickly. The remaining limits keep their defaults.
FetchLimits ShortLimits()
{
    FetchLimits limits;
    limits.connectTimeoutSeconds = 1;
    limits.lowSpeedTimeSeconds = 1;
    return limits;
}

// A fetch that fails to end by itself is aborted, so that a fault shows as a failed test, not a hung one.
Outcome FetchNow(FetchRequest& request, As as = As::Page)
{
    // Declared before the watchdog, so it is destroyed after it: the thread is joined while the
    // flag it writes still exists.
    std::atomic<bool> overdue { false };
    std::optional<std::jthread> watchdog;
    // A request that brings its own abort flag keeps it and gets no watchdog.
    if (!request.abort) {
        request.abort = &overdue;
        watchdog.emplace([&overdue](std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any woken;
            std::unique_lock lock(mutex);
            // The predicate stays false, so the wait ends by a stop request or after 10 s. The
            // jthread's destructor requests the stop, which is why a fetch that ends in time does
            // not wait out the bound.
            woken.wait_for(lock, stop, kFailureBound, [] { return false; });
            if (!stop.stop_requested())
                overdue = true;
        });
    }
    TraceCapture capture;
    Outcome outcome;
    // Old text in both results shows whether the fetch replaces or clears its output, which an
    // empty start would hide.
    outcome.page = QStringLiteral("left over from an earlier fetch");
    outcome.body = "left over from an earlier fetch";
    const auto start = Clock::now();
    outcome.ok = as == As::Page ? FetchPage(request, outcome.page) : FetchBody(request, outcome.body);
    outcome.took = Clock::now() - start;
    outcome.trace = capture.All();
    // The flag is local to this call. Without the reset, a request used for a second fetch would
    // hold a dangling pointer and would also get no watchdog.
    if (watchdog)
        request.abort = nullptr;
    return outcome;
}

// For tests that need the outcome alone: the request is gone afterwards, and with it the
// validators, credentials and errorAnswer it carried back.
Outcome FetchNow(const QString& url, const FetchLimits& limits = ShortLimits(), As as = As::Page)
{
    FetchRequest request;
    request.url = url;
    request.limits = limits;
    return FetchNow(request, as);
}

HttpResponse Answer(int status, const QByteArray& body, const Headers& headers = {})
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    response.headers = headers;
    return response;
}

// The position of the header spelled exactly so, or -1; the order of the request headers matters.
qsizetype HeaderIndex(const HttpRequest& request, const QByteArray& name, const QByteArray& value)
{
    for (qsizetype i = 0; i < request.headers.size(); ++i) {
        if (request.headers[i].first == name && request.headers[i].second == value)
            return i;
    }
    return -1;
}

// No proxy of the machine may take the traffic meant for 127.0.0.1.
class Fetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : kProxyVariables) {
            // nullopt stands for a variable that was not set, which differs from one set to an
            // empty value; TearDown() removes the first and puts the second back.
            m_saved.emplace_back(
                name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            qunsetenv(name);
        }
    }

    void TearDown() override
    {
        // Also removes proxy variables a test has set and left behind, as those that were unset
        // before are unset again.
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

private:
    // The names are pointers to the string literals of kProxyVariables, so they stay valid.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

TEST_F(Fetch, okAnswer_returnsTheBodyAndSendsTheNoCacheHeadersUnconditionally)
{
    LocalHttpServer server([](const HttpRequest&) {
        return Answer(200, "<html>Wind 12 kts</html>", { { "Content-Type", "text/html" } });
    });
    ASSERT_TRUE(server.IsListening());

    // A line read from a file keeps its CR; it is not part of the address.
    const Outcome outcome = FetchNow(server.Url(QStringLiteral("/obs.html")) + QStringLiteral(" \r\n"));

    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.page, QStringLiteral("<html>Wind 12 kts</html>"));
    EXPECT_EQ(outcome.trace, QString());
    const std::vector<HttpRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const HttpRequest& request = requests[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/obs.html");
    // The name and the version that --version prints.
    EXPECT_EQ(request.Header("User-Agent"), "Zephyrix/1.0");
    EXPECT_EQ(request.Header("Accept-Encoding"), "gzip");
    EXPECT_EQ(request.Header("If-None-Match"), QByteArray());
    EXPECT_EQ(request.Header("If-Modified-Since"), QByteArray());
    EXPECT_EQ(request.Header("Referer"), QByteArray());
    const qsizetype pragma = HeaderIndex(request, "pragma", "no-cache");
    const qsizetype cacheControl = HeaderIndex(request, "Cache-Control", "no-cache");
    EXPECT_GE(pragma, 0);
    EXPECT_GT(cacheControl, pragma);
}

TEST_F(Fetch, firstAnswerStatus_givesThePageUnlessAccessIsDenied)
{
    struct Case {
        int status;
        QByteArray body;
        bool ok;
        QString page;
        QString trace;
    };
    // An error page still counts as the page, since a station's site may send its readings with an
    // odd status. 401 is the exception: it fails and is traced.
    const Case cases[] = {
        { 200, "", true, "", "" },
        { 404, "<h1>No such station</h1>", true, "<h1>No such station</h1>", "" },
        { 500, "<h1>Server trouble</h1>", true, "<h1>Server trouble</h1>", "" },
        { 401, "<h1>Log in</h1>", false, "", "Access denied\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        LocalHttpServer server([&c](const HttpRequest&) { return Answer(c.status, c.body); });
        const Outcome outcome = FetchNow(server.Url());
        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_EQ(outcome.trace, c.trace);
        if (c.ok) {
            EXPECT_EQ(outcome.page, c.page);
        }
    }
}

TEST_F(Fetch, errorAnswerWhoseBodyIsThePage_isNamedByItsStatusAndReasonPhrase)
{
    struct Case {
        int status;
        QByteArray reason;
        QString named;
    };
    // A blank for a phrase: the server sent none.
    const Case cases[] = {
        { 200, "", "" },
        { 203, "", "" },
        { 404, "", "404 Not Found" },
        { 404, "Nicht gefunden", "404 Nicht gefunden" },
        { 503, " ", "503 Service Unavailable" },
        { 599, " ", "599" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        LocalHttpServer server([&c](const HttpRequest&) {
            HttpResponse response = Answer(c.status, "<p>Last updated: never</p>");
            response.reason = c.reason;
            return response;
        });
        FetchRequest request;
        request.url = server.Url();
        request.limits = ShortLimits();
        // Must be overwritten by a successful answer as well, or a caller would report an error of
        // an earlier fetch.
        request.errorAnswer = QStringLiteral("left over from an earlier fetch");
        const Outcome outcome = FetchNow(request);
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.page, u"<p>Last updated: never</p>");
        EXPECT_EQ(request.errorAnswer, c.named);
    }
}

TEST_F(Fetch, redirect_isFollowedOnceToAnHttpAddress)
{
    struct Case {
        const char* name;
        int status;
        Headers headers; // "{base}" stands for the server's address
        int targetStatus;
        QString trace;
        QByteArray secondTarget; // empty: no second request
    };
    // One redirect is followed, and its target has to answer 200: a 404 there is an error,
    // although a 404 to the first request gives a page. A relative address is resolved against the
    // one requested, so "target?from=start" seen from /dir/start becomes /dir/target?from=start.
    // The header name is matched in the spelling "Location".
    const Case cases[] = {
        { "302 to 200", 302, { { "Location", "{base}/dir/target" } }, 200, "", "/dir/target" },
        { "301 to 200", 301, { { "Location", "{base}/dir/target" } }, 200, "", "/dir/target" },
        { "303 to 200", 303, { { "Location", "{base}/dir/target" } }, 200, "", "/dir/target" },
        { "Location as the last header", 302,
            { { "Content-Type", "text/html" }, { "X-Station", "Sandy Point" },
                { "Location", "{base}/dir/target" } },
            200, "", "/dir/target" },
        { "relative Location", 302, { { "Location", "target?from=start" } }, 200, "",
            "/dir/target?from=start" },
        { "302 to 302", 302, { { "Location", "{base}/dir/target" } }, 302, "Error: Got status code 302\n",
            "/dir/target" },
        { "302 to 404", 302, { { "Location", "{base}/dir/target" } }, 404, "Error: Got status code 404\n",
            "/dir/target" },
        { "no Location", 302, { { "Content-Type", "text/html" } }, 200,
            "Error: Site redirects with no new location\n", "" },
        { "Location in lower case", 302, { { "location", "{base}/dir/target" } }, 200,
            "Error: Site redirects with no new location\n", "" },
        { "unparsable Location", 302, { { "Location", "http://[::1/dir/target" } }, 200,
            "Error: the redirected URL could not be parsed.\n", "" },
        { "Location to ftp", 302, { { "Location", "ftp://127.0.0.1/dir/target" } }, 200,
            "Error: the redirected URL does not reference a HTTP resource.\n", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled in after the server exists, because its port is part of the address; the handler
        // holds a reference and reads it when a request comes.
        QByteArray base;
        LocalHttpServer server([&c, &base](const HttpRequest& request) {
            // The target's answer names a further address, so a fetch that followed a second
            // redirect would show up as a third request.
            if (!request.target.startsWith("/dir/start"))
                return Answer(c.targetStatus, "target page", { { "Location", base + "/dir/elsewhere" } });
            HttpResponse redirect = Answer(c.status, "moved");
            for (const auto& [name, value] : c.headers)
                redirect.headers.append({ name, QByteArray(value).replace("{base}", base) });
            // Without a length the server's own Connection header is the only one after these.
            redirect.contentLength = false;
            return redirect;
        });
        base = server.Url(QString()).toUtf8();

        const Outcome outcome = FetchNow(server.Url(QStringLiteral("/dir/start")));

        EXPECT_EQ(outcome.trace, c.trace);
        // An empty expected trace marks the cases that succeed.
        EXPECT_EQ(outcome.ok, c.trace.isEmpty());
        if (outcome.ok) {
            EXPECT_EQ(outcome.page, QStringLiteral("target page"));
        }
        const std::vector<HttpRequest> requests = server.Requests();
        ASSERT_EQ(requests.size(), c.secondTarget.isEmpty() ? 1u : 2u);
        if (requests.size() == 2) {
            EXPECT_EQ(requests[1].target, c.secondTarget);
            const qsizetype cacheControl = HeaderIndex(requests[1], "Cache-Control", "no-cache");
            const qsizetype pragma = HeaderIndex(requests[1], "Pragma", "no-cache");
            EXPECT_GE(cacheControl, 0);
            EXPECT_GT(pragma, cacheControl);
        }
    }
}

TEST_F(Fetch, addressThatIsNotHttp_isRefusedWithoutARequest)
{
    LocalHttpServer server([](const HttpRequest&) { return Answer(200, "page"); });
    // The ftp address points at the running server, so a fetch that ignored the scheme would leave
    // a request there.
    const QString port = QString::number(server.Port());
    for (const QString& url : { QStringLiteral("ftp://127.0.0.1:%1/obs.html").arg(port),
             QStringLiteral("not an address"), QString(), QStringLiteral("http://"),
             QStringLiteral("/obs.html"), QStringLiteral("mailto:observer@127.0.0.1") }) {
        SCOPED_TRACE(url.toStdString());
        const Outcome outcome = FetchNow(url);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(
            outcome.trace, QStringLiteral("Error: can only use URLs beginning with http:// or https://\n"));
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(Fetch, addressABrowserTakes_isFetchedWithItsOddCharactersEncoded)
{
    struct Case {
        const char* typed; // after the server's address
        QByteArray sent;
    };
    // Characters that may not stand in an address are sent as their hexadecimal codes: | is 7C, a
    // blank 20. The % of "100%" starts no valid code, so it is itself encoded as %25.
    const Case cases[] = {
        { "/p?x=a|b", "/p?x=a%7Cb" },
        { "/p?x={1}", "/p?x=%7B1%7D" },
        { "/p?a=b c", "/p?a=b%20c" },
        { "/p?x=100%", "/p?x=100%25" },
        { "/Sandy Point/obs.html", "/Sandy%20Point/obs.html" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        LocalHttpServer server([](const HttpRequest&) { return Answer(200, "page"); });
        const Outcome outcome = FetchNow(server.Url(QString::fromUtf8(c.typed)));
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.trace, QString());
        const std::vector<HttpRequest> requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, c.sent);
    }
}

TEST_F(Fetch, siteAnswering407_givesItsPageWithoutAskingForProxyCredentials)
{
    // Exists to record requests: the list must still be empty after both cases.
    LocalHttpServer proxy([](const HttpRequest&) { return Answer(502, "not for the proxy"); });
    struct Case {
        const char* name;
        QList<std::pair<const char*, QByteArray>> environment;
    };
    const Case cases[] = {
        { "no proxy", {} },
        { "a proxy that no_proxy passes by",
            { { "http_proxy", proxy.Url().toUtf8() }, { "no_proxy", "127.0.0.1" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, value] : c.environment)
            qputenv(name, value);
        LocalHttpServer site([](const HttpRequest&) {
            return Answer(407, "<h1>Who are you</h1>", { { "Proxy-Authenticate", "Basic realm=\"site\"" } });
        });
        QStringList questions;
        FetchRequest request;
        request.url = site.Url(QStringLiteral("/obs.html"));
        request.limits = ShortLimits();
        // Answers with usable credentials, so a wrongly asked question would show both in the list
        // and as a second request to the site.
        request.askCredentials = [&questions](const QString& text, ProxyCredentials& credentials) {
            questions << text;
            credentials = { QStringLiteral("ann"), QStringLiteral("s3cret") };
            return true;
        };
        const Outcome outcome = FetchNow(request);
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.page, QStringLiteral("<h1>Who are you</h1>"));
        EXPECT_EQ(questions, QStringList());
        EXPECT_EQ(site.Requests().size(), 1u);
        // The next case must not inherit these; TearDown() runs just once, after the last case.
        for (const auto& [name, value] : c.environment)
            qunsetenv(name);
    }
    EXPECT_TRUE(proxy.Requests().empty());
}

TEST_F(Fetch, networkFailure_tracesLibcurlsMessageInBoundedTime)
{
    // The server takes a free port and gives it up at the end of the block, which leaves a port
    // where nothing listens.
    quint16 closedPort = 0;
    {
        LocalHttpServer gone([](const HttpRequest&) { return HttpResponse {}; });
        closedPort = gone.Port();
    }
    HttpResponse silent;
    silent.neverAnswer = true;
    HttpResponse drip = Answer(200, "0123456789");
    // The pause is longer than the one second of lowSpeedTimeSeconds, so the transfer counts as
    // stalled although data still comes.
    drip.dripDelayMs = 1500;

    struct Case {
        const char* name;
        HttpResponse response;
        QString scheme;
        bool closed;
    };
    const Case cases[] = {
        { "connection refused", {}, "http", true },
        // The scheme check lets https through; the plain server cannot complete the handshake.
        { "https to a plain server", Answer(200, "page"), "https", false },
        { "server never answers", silent, "http", false },
        { "server drips the body", drip, "http", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server([&c](const HttpRequest&) { return c.response; });
        const quint16 port = c.closed ? closedPort : server.Port();
        const Outcome outcome
            = FetchNow(QStringLiteral("%1://127.0.0.1:%2/obs.html").arg(c.scheme).arg(port));
        EXPECT_FALSE(outcome.ok);
        // Just the frame around the message is compared, because libcurl's wording differs between
        // its releases.
        EXPECT_TRUE(outcome.trace.startsWith(QStringLiteral("Internet Exception: '")))
            << outcome.trace.toStdString();
        EXPECT_TRUE(outcome.trace.endsWith(QStringLiteral("'\n"))) << outcome.trace.toStdString();
        EXPECT_LT(outcome.took, kFailureBound);
    }
}

TEST_F(Fetch, serverThatTricklesFasterThanAnySpeedLimit_isGivenUpAtTheTotalLimitAcrossARedirect)
{
    HttpResponse trickle = Answer(200, QByteArray(100, 'x'));
    trickle.dripDelayMs = 300;
    LocalHttpServer server([&](const HttpRequest& request) {
        if (request.target == "/old.html") {
            // The redirect's own slow answer counts towards the same limit.
            HttpResponse moved = Answer(302, "moved");
            moved.headers = { { "Location", "/obs.html" } };
            moved.dripDelayMs = 100;
            return moved;
        }
        return trickle;
    });
    // Starts from the default limits, not ShortLimits(), so that the total limit is what ends this
    // fetch.
    FetchLimits limits;
    limits.totalTimeSeconds = 1;
    const Outcome outcome = FetchNow(server.Url(QStringLiteral("/old.html")), limits);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.trace, QStringLiteral("Error: the server took longer than 1 s\n"));
    EXPECT_GE(outcome.took, std::chrono::milliseconds(1000));
    // Leaves half a second of slack. A limit that started anew after the redirect would add the
    // time of the redirect's own slow answer to the full second.
    EXPECT_LT(outcome.took, std::chrono::milliseconds(1500));
}

TEST_F(Fetch, abortFlag_endsAFetchTheServerNeverAnswers)
{
    HttpResponse silent;
    silent.neverAnswer = true;
    LocalHttpServer server([&silent](const HttpRequest&) { return silent; });
    std::atomic<bool> abort { false };
    FetchRequest request;
    request.url = server.Url();
    request.abort = &abort;
    // Both limits are far above the 5 s checked below, so a quick end can come from the flag
    // alone.
    request.limits.connectTimeoutSeconds = 20;
    request.limits.lowSpeedTimeSeconds = 20;

    std::thread stopper([&abort] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        abort = true;
    });
    const Outcome outcome = FetchNow(request);
    // The thread writes to the local flag, and a std::thread that is destroyed without being
    // joined ends the program.
    stopper.join();

    EXPECT_FALSE(outcome.ok);
    // An abort is the caller's wish and is not to be reported as a network error.
    EXPECT_FALSE(outcome.trace.contains(QStringLiteral("Internet Exception"))) << outcome.trace.toStdString();
    EXPECT_LT(outcome.took, std::chrono::seconds(5));
    // The request had arrived, so the abort met a fetch under way and not one that had yet to
    // start.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(Fetch, bodyOverTheLimit_failsWithOrWithoutALength)
{
    struct Case {
        qsizetype size;
        bool contentLength;
        bool ok;
    };
    // The limit is inclusive: 1000 bytes pass. With a length the excess is known from the header;
    // without one it shows while the bytes come in, so both ways are tried.
    for (const Case& c :
        { Case { 5000, true, false }, Case { 5000, false, false }, Case { 1000, false, true } }) {
        SCOPED_TRACE(testing::Message() << c.size << (c.contentLength ? " with length" : " without length"));
        LocalHttpServer server([&c](const HttpRequest&) {
            HttpResponse response = Answer(200, QByteArray(c.size, 'w'));
            response.contentLength = c.contentLength;
            return response;
        });
        FetchLimits limits = ShortLimits();
        limits.maxBodyBytes = 1000;
        const Outcome outcome = FetchNow(server.Url(), limits);
        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_EQ(
            outcome.trace, c.ok ? QString() : QStringLiteral("Error: the page is larger than 1000 bytes\n"));
        if (c.ok) {
            EXPECT_EQ(outcome.page.size(), c.size);
        }
    }
}

TEST_F(Fetch, page_isDecodedWithTheContentTypeOfTheAnswer)
{
    struct Case {
        Headers headers;
        QByteArray body;
        QString page;
    };
    // Without a charset the byte E0 is read as à. A charset in the header is obeyed even where the
    // bytes are UTF-8: C3 A9 taken as windows-1252 gives the two characters Ã©.
    const Case cases[] = {
        { {}, "Pointe-\xE0-Pitre", QStringLiteral(u"Pointe-à-Pitre") },
        { { { "Content-Type", "text/html; charset=windows-1252" } }, "caf\xC3\xA9",
            QStringLiteral(u"cafÃ©") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        LocalHttpServer server([&c](const HttpRequest&) { return Answer(200, c.body, c.headers); });
        const Outcome outcome = FetchNow(server.Url());
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.page, c.page);
    }
}

TEST_F(Fetch, proxyAskingForCredentials_getsThemFromThePromptAndTheRequestIsRedone)
{
    // Basic authentication sends user and password joined by a colon, in base64.
    const QByteArray accepted = "Basic " + QByteArray("ann:s3cret pass").toBase64();
    LocalHttpServer proxy([&accepted](const HttpRequest& request) {
        if (request.Header("Proxy-Authorization") == accepted)
            return Answer(
                200, "caf\xE9 through the proxy", { { "Content-Type", "text/html; charset=iso-8859-1" } });
        // Only the headers of the answer that counts describe the page.
        return Answer(407, "who are you",
            { { "Proxy-Authenticate", "Basic realm=\"zephyrix\"" },
                { "Content-Type", "text/html; charset=utf-16le" } });
    });
    qputenv("http_proxy", proxy.Url().toUtf8());
    // Names under .test are reserved and do not resolve, so a page can come back just through the
    // proxy.
    const QString address = QStringLiteral("http://weather.zephyrix.test/obs.html");

    // A wrong password is asked for again.
    QStringList questions;
    FetchRequest request;
    request.url = address;
    request.limits = ShortLimits();
    request.askCredentials = [&questions](const QString& text, ProxyCredentials& credentials) {
        questions << text;
        // The question has been added to the list by now, so a size of 1 means the first question,
        // which gets the wrong password.
        credentials = { QStringLiteral("ann"),
            questions.size() == 1 ? QStringLiteral("wrong") : QStringLiteral("s3cret pass") };
        return true;
    };
    const Outcome confirmed = FetchNow(request);
    EXPECT_TRUE(confirmed.ok);
    EXPECT_EQ(confirmed.page, QStringLiteral(u"café through the proxy"));
    EXPECT_EQ(confirmed.trace, QString());
    ASSERT_EQ(questions.size(), 2);
    // The question has to name the proxy, so that the user knows whose password is wanted.
    EXPECT_TRUE(questions[0].contains(QStringLiteral("127.0.0.1:%1").arg(proxy.Port())))
        << questions[0].toStdString();
    EXPECT_FALSE(questions[1].contains(QStringLiteral("s3cret")));
    // The credentials that worked are left in the request, from where the caller can take them
    // into later ones, as done below.
    EXPECT_EQ(request.credentials.user, QStringLiteral("ann"));
    EXPECT_EQ(request.credentials.password, QStringLiteral("s3cret pass"));
    const std::vector<HttpRequest> seen = proxy.Requests();
    ASSERT_FALSE(seen.empty());
    // A proxy is sent the full address as the target, where a site gets just the path.
    EXPECT_EQ(seen.back().target, address.toUtf8());
    EXPECT_EQ(seen.back().Header("Proxy-Authorization"), accepted);

    // Credentials known from earlier in the run go with the first request.
    FetchRequest known;
    known.url = address;
    known.limits = ShortLimits();
    known.credentials = request.credentials;
    known.askCredentials = [](const QString&, ProxyCredentials&) {
        ADD_FAILURE() << "asked again";
        return false;
    };
    const Outcome reused = FetchNow(known);
    EXPECT_TRUE(reused.ok);
    EXPECT_EQ(reused.page, QStringLiteral(u"café through the proxy"));

    // Cancelling the prompt and having none end alike: the fetch fails, but without a trace line.
    for (const bool withPrompt : { true, false }) {
        SCOPED_TRACE(withPrompt ? "cancelled" : "no prompt");
        FetchRequest cancelled;
        cancelled.url = address;
        cancelled.limits = ShortLimits();
        if (withPrompt)
            cancelled.askCredentials = [](const QString&, ProxyCredentials&) { return false; };
        const Outcome outcome = FetchNow(cancelled);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.trace, QString());
    }
}

TEST_F(Fetch, proxyRefusingAnHttpsTunnel_asksForCredentials)
{
    const QByteArray accepted = "Basic " + QByteArray("ann:s3cret").toBase64();
    LocalHttpServer proxy([&accepted](const HttpRequest& request) {
        // For https the proxy is asked with CONNECT to open a tunnel, and 200 says that it is
        // open.
        if (request.Header("Proxy-Authorization") == accepted)
            return Answer(200, "");
        return Answer(407, "", { { "Proxy-Authenticate", "Basic realm=\"zephyrix\"" } });
    });
    qputenv("https_proxy", proxy.Url().toUtf8());

    int questions = 0;
    FetchRequest request;
    request.url = QStringLiteral("https://weather.zephyrix.test/obs.html");
    request.limits = ShortLimits();
    request.askCredentials = [&questions](const QString&, ProxyCredentials& credentials) {
        ++questions;
        credentials = { QStringLiteral("ann"), QStringLiteral("s3cret") };
        return true;
    };
    const Outcome outcome = FetchNow(request);

    // The tunnel opens, then the proxy, being no TLS server, fails the handshake.
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(outcome.trace.startsWith(QStringLiteral("Internet Exception: '")))
        << outcome.trace.toStdString();
    EXPECT_FALSE(outcome.trace.contains(QStringLiteral("s3cret")));
    const std::vector<HttpRequest> seen = proxy.Requests();
    ASSERT_FALSE(seen.empty());
    // The repeated CONNECT is the last request seen, since the GET would have followed inside the
    // encrypted tunnel.
    EXPECT_EQ(seen.back().method, "CONNECT");
    EXPECT_EQ(seen.back().Header("Proxy-Authorization"), accepted);
}

TEST_F(Fetch, validatorsOfTheLastAnswer_makeTheRequestConditional_a304IsNothingNew)
{
    const QByteArray time = "Tue, 22 Dec 2026 14:50:00 GMT";
    // One server serves the whole table, so requests are counted from the number seen before each
    // case.
    LocalHttpServer server([&time](const HttpRequest& request) {
        return AnswerConditionally(
            request, Answer(200, "<p>new</p>", { { "ETag", "\"v2\"" }, { "Last-Modified", time } }));
    });
    struct Case {
        const char* name;
        QByteArray etag;
        QByteArray lastModified;
        bool notModified;
    };
    const Case cases[] = {
        { "no validators", "", "", false },
        { "the same tag", "\"v2\"", "", true },
        { "the same time, no tag", "", time, true },
        // The tag is the server's word when both are sent.
        { "an older tag, the same time", "\"v1\"", time, false },
        // A value that would add a header of its own is not sent.
        { "a tag of two lines", "\"v2\"\r\nX-Injected: 1", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = server.Requests().size();
        FetchRequest request;
        request.url = server.Url(QStringLiteral("/latest_obs.txt"));
        request.limits = ShortLimits();
        request.etag = c.etag;
        request.lastModified = c.lastModified;
        const Outcome outcome = FetchNow(request, As::Body);

        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.trace, QString());
        EXPECT_EQ(request.errorAnswer, QString());
        EXPECT_EQ(request.notModified, c.notModified);
        // When nothing is new the output is emptied, so a caller has to look at notModified before
        // taking an empty body for an empty page.
        EXPECT_EQ(outcome.body, c.notModified ? QByteArray() : QByteArray("<p>new</p>"));
        // The validators to send next time are the answer's.
        EXPECT_EQ(request.etag, "\"v2\"");
        EXPECT_EQ(request.lastModified, time);
        const std::vector<HttpRequest> seen = server.Requests();
        ASSERT_EQ(seen.size(), before + 1);
        // Just the tag with a line break is withheld; the request then goes out as a plain one and
        // gets the full answer.
        const bool oneLine = !c.etag.contains('\n');
        EXPECT_EQ(seen.back().Header("If-None-Match"), oneLine ? c.etag : QByteArray());
        EXPECT_EQ(seen.back().Header("If-Modified-Since"), c.lastModified);
        EXPECT_EQ(seen.back().Header("X-Injected"), QByteArray());
    }
}

TEST_F(Fetch, answer304_isNothingNewOnlyToValidatorsSent_afterARedirectToo)
{
    struct Case {
        const char* name;
        bool redirect;
        QByteArray etag; // sent
        Headers validators; // of the 304
        bool notModified;
        QString errorAnswer;
        QByteArray etagAfter;
    };
    // A 304 means nothing new when the request carried a validator; otherwise it is an error
    // answer with an empty page. A validator in the 304 replaces the one sent, "a" becoming "b",
    // and a 304 without one leaves it in place for next time.
    const Case cases[] = {
        // A 304 to a plain request is an error answer whose body is the page, as any other.
        { "plain request", false, "", {}, false, "304 Not Modified", "" },
        { "conditional request", false, "\"a\"", { { "ETag", "\"b\"" } }, true, "", "\"b\"" },
        { "a 304 that names no validator", false, "\"a\"", {}, true, "", "\"a\"" },
        { "redirected conditional request", true, "\"a\"", { { "ETag", "\"a\"" } }, true, "", "\"a\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server([&c](const HttpRequest& request) {
            if (c.redirect && request.target == "/moved")
                return Answer(302, "", { { "Location", "/here" } });
            return Answer(304, "", c.validators);
        });
        FetchRequest request;
        request.url = server.Url(c.redirect ? QStringLiteral("/moved") : QStringLiteral("/here"));
        request.limits = ShortLimits();
        request.etag = c.etag;
        const Outcome outcome = FetchNow(request);

        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.trace, QString());
        EXPECT_EQ(outcome.page, QString());
        EXPECT_EQ(request.notModified, c.notModified);
        EXPECT_EQ(request.errorAnswer, c.errorAnswer);
        EXPECT_EQ(request.etag, c.etagAfter);
        // Covers both requests of the redirected case: the tag has to go to the new address too,
        // or the server there could not be expected to compare it.
        for (const HttpRequest& seen : server.Requests())
            EXPECT_EQ(seen.Header("If-None-Match"), c.etag) << seen.target.toStdString();
    }
}

TEST_F(Fetch, gzipBody_isUnpackedWhateverTheServerCalledIt)
{
    // Bytes that are no UTF-8: the body comes as the server packed it, the page decoded from it.
    const QByteArray plain = "STN;Date\nZ\xFCrich;202612221450\n\x80\x00\xFF";
    struct Case {
        const char* name;
        const char* path;
        Headers headers;
        QByteArray sent;
    };
    // Packing is recognised from the data, as the same result is wanted with no header, a fitting
    // one or a wrong one. A gzip stream may consist of several members, so unpacking has to go on
    // after the first, here the nine bytes of the heading line.
    const Case cases[] = {
        { "unnamed", "/latest_obs.txt", {}, Gzip(plain) },
        { "by its type", "/latest_obs.txt", { { "Content-Type", "application/gzip" } }, Gzip(plain) },
        { "by its encoding", "/latest_obs.txt",
            { { "Content-Type", "text/plain" }, { "Content-Encoding", "gzip" } }, Gzip(plain) },
        { "by its address", "/metars.cache.csv.gz", { { "Content-Type", "application/octet-stream" } },
            Gzip(plain) },
        { "in two members", "/latest_obs.txt", {}, Gzip(plain.left(9)) + Gzip(plain.mid(9)) },
        // A server that says gzip and sends the bytes as they are is read as it stands.
        { "named gzip but plain", "/latest_obs.txt", { { "Content-Encoding", "gzip" } }, plain },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server([&c](const HttpRequest&) { return Answer(200, c.sent, c.headers); });
        const QString url = server.Url(QString::fromLatin1(c.path));
        const Outcome bytes = FetchNow(url, ShortLimits(), As::Body);
        EXPECT_TRUE(bytes.ok);
        EXPECT_EQ(bytes.trace, QString());
        EXPECT_EQ(bytes.body, plain);
        const Outcome text = FetchNow(url);
        EXPECT_TRUE(text.ok);
        // None of the answers names a charset, so the expected page is decoded without a content
        // type.
        EXPECT_EQ(text.page, DecodePage(plain, QByteArray()));
    }
}

TEST_F(Fetch, gzipBodyCorruptOrUnpackingBeyondTheLimit_failsWithATrace)
{
    const QByteArray plain(1000, 'w');
    const QByteArray packed = Gzip(plain);
    QByteArray badCheck = packed;
    // A gzip stream ends in a four-byte check sum and a four-byte length. The sixth byte from the
    // end lies in the check sum, so the data unpack in full and fail just at the comparison.
    badCheck[badCheck.size() - 6] = char(badCheck[badCheck.size() - 6] ^ 0x55);
    const QString corrupt = QStringLiteral("Error: the page is gzip data that cannot be unpacked\n");
    struct Case {
        const char* name;
        QByteArray sent;
        qint64 limit;
        QString trace;
    };
    // Cutting ten bytes takes the eight of the trailer and two of the packed data. The limit
    // applies to the unpacked size: 1000 pass and 1001 do not, although the packed body is far
    // smaller.
    const Case cases[] = {
        { "cut short", packed.left(packed.size() - 10), 1000, corrupt },
        { "a wrong check sum", badCheck, 1000, corrupt },
        { "trailing bytes", packed + "and more", 1000, corrupt },
        { "just the limit", packed, 1000, "" },
        { "a byte beyond the limit", Gzip(plain + 'w'), 1000,
            QStringLiteral("Error: the page unpacks to more than 1000 bytes\n") },
        // A few kilobytes on the wire that would fill the memory: the body's usual limit holds.
        { "a bomb", Gzip(QByteArray(FetchLimits().maxBodyBytes + 1, '\0')), FetchLimits().maxBodyBytes,
            QStringLiteral("Error: the page unpacks to more than 67108864 bytes\n") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server([&c](const HttpRequest&) { return Answer(200, c.sent); });
        FetchLimits limits = ShortLimits();
        limits.maxBodyBytes = c.limit;
        for (const As as : { As::Page, As::Body }) {
            const Outcome outcome = FetchNow(server.Url(), limits, as);
            EXPECT_EQ(outcome.ok, c.trace.isEmpty());
            EXPECT_EQ(outcome.trace, c.trace);
            // A failure leaves the output empty instead of half unpacked, and also clears the old
            // text put there by FetchNow(). The page has as many characters as bytes because the
            // data is plain "w".
            EXPECT_EQ(
                as == As::Page ? outcome.page.size() : outcome.body.size(), c.trace.isEmpty() ? 1000 : 0);
        }
    }
}

TEST_F(Fetch, observationsPagePackedAndValidated_isThePlainPage_thenNothingNew)
{
    const QString stamp = QStringLiteral("14:30:00 local time, Tuesday 22 December 2026");
    // The page is packed both ways, with the encoding named in the header and without any label.
    for (const PageServer::Packing packing :
        { PageServer::Packing::ContentEncoding, PageServer::Packing::Unlabelled }) {
        SCOPED_TRACE(int(packing));
        PageServer server;
        server.SetPage(stamp, 3);
        server.SetValidators("\"page-1\"", "Tue, 22 Dec 2026 14:30:00 GMT");
        server.SetPacking(packing);
        // One request serves both fetches: the first stores the validators of the answer in it,
        // and the second sends them without the test having to copy anything.
        FetchRequest request;
        request.url = server.Url();
        request.limits = ShortLimits();
        const Outcome first = FetchNow(request);
        EXPECT_TRUE(first.ok);
        EXPECT_EQ(first.page, QString::fromUtf8(ObservationsPage(stamp, 3)));
        EXPECT_FALSE(request.notModified);

        const Outcome second = FetchNow(request);
        EXPECT_TRUE(second.ok);
        EXPECT_TRUE(request.notModified);
        // The caller gets no page the second time, not the earlier one again, so it must keep what
        // it needs from the first.
        EXPECT_EQ(second.page, QString());
        EXPECT_EQ(request.etag, "\"page-1\"");
    }
}
} // namespace
