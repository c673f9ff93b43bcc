#include "WebServer.h"

#include <QTimer>

#include "core/Trace.h"
#include "core/Worker.h"
#include "db/DaoDatabase.h"
#include "db/DaoException.h"
#include "db/Schema.h"

namespace {
// How often the serving thread looks at the file's data version: live pages hear of a commit within it.
constexpr int kFollowMs = 250;

WebAnswer Unreadable()
{
    return { 503, QByteArrayLiteral("text/plain; charset=utf-8"),
        QByteArrayLiteral("The record cannot be read now; try again in a moment.\n"), {} };
}
} // namespace

// What lives on the serving thread: the read-only connection, the content, the server, and the look at
// the file's data version that tells the content and the live pages of every commit, whoever made it.
class CWebServing : public QObject {
public:
    CWebServing(const WebServeOptions& options, QObject* parent)
        : QObject(parent)
        , m_options(options)
        , m_content(m_db, options.view)
        , m_server([this](const WebRequest& request) { return Answer(request); })
    {
        connect(&m_follow, &QTimer::timeout, this, [this] { Follow(); });
    }

    bool Listen(QString* why)
    {
        if (!m_server.Listen(m_options, why))
            return false;
        Follow();
        m_follow.start(kFollowMs);
        return true;
    }

    quint16 Port() const { return m_server.Port(); }
    void SetViewSettings(const WebViewSettings& settings) { m_content.SetSettings(settings); }

private:
    std::optional<WebAnswer> Answer(const WebRequest& request)
    {
        if (!Follow())
            return Unreadable();
        try {
            return m_content.Answer(request);
        } catch (const CDaoException& e) {
            Trace("Web view: cannot read the record: %s\n", qUtf8Printable(e.m_strDescription));
            m_db.Close();
            return Unreadable();
        }
    }

    // Opens the record where it is not open yet (the window may not have made it), and tells of a commit
    // since the last look; false while the record cannot be read.
    bool Follow()
    {
        try {
            if (!m_db.IsOpen()) {
                if (!OpenObservationsReadOnly(m_db, m_options.databasePath, nullptr))
                    return false;
                m_version.reset();
            }
            CDaoStatement version = m_db.Prepare(QStringLiteral("PRAGMA data_version"));
            version.Step();
            const qint64 now = version.ColumnInt(0);
            if (m_version != now) {
                m_content.RecordChanged();
                if (m_version)
                    m_server.RecordChanged();
                m_version = now;
            }
            return true;
        } catch (const CDaoException& e) {
            Trace("Web view: cannot read the record: %s\n", qUtf8Printable(e.m_strDescription));
            m_db.Close();
            return false;
        }
    }

    WebServeOptions m_options;
    CDaoDatabase m_db;
    CWebContent m_content;
    CWebServer m_server;
    QTimer m_follow;
    std::optional<qint64> m_version;
};

struct CWebView::Serving {
    CWorker worker { QStringLiteral("web view") };
    // Made, used and destroyed on the worker's thread, a child of its home.
    CWebServing* serving = nullptr;
    quint16 port = 0;
};

CWebView::CWebView(QObject* parent)
    : QObject(parent)
{ }

CWebView::~CWebView()
{
    Stop();
}

bool CWebView::Start(const WebServeOptions& options, QString* why)
{
    Stop();
    auto serving = std::make_unique<Serving>();
    Serving* made = serving.get();
    bool listening = false;
    QString reason;
    made->worker.Post([made, options, &listening, &reason] {
        auto* object = new CWebServing(options, made->worker.Home());
        listening = object->Listen(&reason);
        if (!listening) {
            delete object;
            return;
        }
        made->serving = object;
        made->port = object->Port();
    });
    made->worker.Wait();
    if (!listening) {
        if (why)
            *why = reason;
        return false;
    }
    m_serving = std::move(serving);
    return true;
}

void CWebView::Stop()
{
    // The worker destroys the server, its connections and the content on its own thread.
    m_serving.reset();
}

bool CWebView::IsServing() const
{
    return m_serving != nullptr;
}

quint16 CWebView::Port() const
{
    return m_serving ? m_serving->port : 0;
}

void CWebView::SetViewSettings(const WebViewSettings& settings)
{
    if (!m_serving)
        return;
    Serving* serving = m_serving.get();
    serving->worker.Post([serving, settings] { serving->serving->SetViewSettings(settings); });
}
