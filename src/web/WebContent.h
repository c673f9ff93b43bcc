#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QUrlQuery>

#include "analysis/StationHealth.h"
#include "analysis/Units.h"

class CDaoDatabase;

// A request as the view's content reads it, once the server has let it through: the path percent-decoded
// ("/station/Île de Ré"), the query's items decoded.
struct WebRequest {
    QString path;
    QUrlQuery query;
};

// What the content answers: a status, the body and its type, and any further headers (Link, Cache-Control).
struct WebAnswer {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
};

// What the view shows the record in, taken from the settings of whoever serves.
struct WebViewSettings {
    SpeedUnit speedUnit = SpeedUnit::Knots;
    TemperatureUnit temperatureUnit = TemperatureUnit::Celsius;
    HealthLimits limits;
    std::vector<QString> alarmRules; // [Alarms] RuleN as stored, the watched ones

    friend bool operator==(const WebViewSettings&, const WebViewSettings&) = default;
};

// The view's pages, graphs, roses and JSON interface, read from the record on a read-only connection of
// the serving thread. Every answer is read-only and bounded; a station name goes into each answer escaped
// for where it stands. Nothing of the settings, the file's path or the key appears in an answer.
class CWebContent {
public:
    CWebContent(CDaoDatabase& db, const WebViewSettings& settings);
    ~CWebContent();

    void SetSettings(const WebViewSettings& settings);
    // The answer to a GET of the request's path; nothing when the path is none of the view's, which the
    // server answers with 404.
    std::optional<WebAnswer> Answer(const WebRequest& request);
    // Another connection committed to the record: what was read of it is read again at the next answer.
    void RecordChanged();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
