#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

#include "WebContent.h"
#include "settings/AppSettings.h"

// Where and how the view listens.
struct WebServeOptions {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = DefaultWebPort; // 0: any free port, for tests
    QString databasePath;
    // On an address other than loopback a key is required: the hash of it (WebKeyHash); empty on loopback.
    QByteArray keyHash;
    // The names a request's Host header may give besides the address itself: "localhost" on loopback, the
    // names the Web page lists on the network.
    QStringList hostNames;
    WebViewSettings view;
};

// "ADDR:PORT" as --listen and the settings give it ("127.0.0.1:8766", "0.0.0.0:8766", "[::1]:8766"); nothing
// for anything else.
std::optional<std::pair<QHostAddress, quint16>> ParseListenAddress(const QString& text);
// A new random key, as the Web page shows it and a visitor gives it in ?key=: 22 URL-safe characters.
QByteArray MakeWebKey();
// What the settings keep of a key: its SHA-256, in hex; never the key itself.
QByteArray WebKeyHash(const QByteArray& key);

// The view's HTTP side, on the thread that makes it: listening, the limits every request and connection
// keeps, the Host and key checks, and the live pages' event stream. Each GET that passes them goes to the
// content; nothing else changes anything. Paths it answers itself: "/events" (Server-Sent Events: an
// "event: record" each time RecordChanged is called, and a comment now and then to keep the connection).
class CWebServer : public QObject {
    Q_OBJECT
public:
    using Content = std::function<std::optional<WebAnswer>(const WebRequest&)>;

    CWebServer(Content content, QObject* parent = nullptr);
    ~CWebServer() override;

    // Listens as the options say (their address, port, key hash and host names; the rest is not its);
    // false with why in words for a person ("Cannot listen on 127.0.0.1:8766: the address is in use").
    bool Listen(const WebServeOptions& options, QString* why);
    quint16 Port() const;
    // Tells every live page that the record changed.
    void RecordChanged();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Serves the read-only web view of the record from a thread of its own, so that neither the window nor
// the recording waits on a visitor. It follows the record by the file's data version, whoever writes it,
// and tells live pages within a second of a commit.
class CWebView : public QObject {
public:
    explicit CWebView(QObject* parent = nullptr);
    ~CWebView() override;

    // Listens as the options say, replacing what it served before; false with why in words for a person
    // ("Cannot listen on 127.0.0.1:8766: the address is in use").
    bool Start(const WebServeOptions& options, QString* why);
    void Stop();
    bool IsServing() const;
    // The port listened on, once serving.
    quint16 Port() const;
    // The units, health limits and rules shown, while serving.
    void SetViewSettings(const WebViewSettings& settings);

private:
    struct Serving;
    std::unique_ptr<Serving> m_serving;
};
