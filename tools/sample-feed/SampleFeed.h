#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimeZone>
#include <QString>

#include "LocalHttpServer.h"
#include "feeds/FeedRow.h"

struct SampleFeedOptions {
    int stations = 20;
    int intervalSeconds = 60;
    quint32 seed = 1;
    // The tz database name of the zone the stamps are written in; empty: this computer's.
    QString zone;
    // Where the feed's clock starts, when it is not now: it runs on from there as the real one does.
    std::optional<QDateTime> start;
};

// An observations page of made-up readings that wander from step to step, and the same stations' readings in
// each public multi-station format, every file at a path of its own. A step is one interval of wall-clock
// time counted from the Unix epoch; each file is a function of the options and the step alone.
class SampleFeed {
public:
    static constexpr int MaxStations = 60;
    static constexpr quint16 DefaultPort = 8765;
    static constexpr const char* PagePath = "/observations.html";
    // Where each format's file is served; the metar file also gzip-compressed, at its path with ".gz".
    static QByteArray PathOf(FeedFormat format);

    // Values out of range are brought into it; Problem() is what tells the user about them.
    explicit SampleFeed(const SampleFeedOptions& options = {});

    // Empty when the options can make a feed; otherwise what is wrong, in the command line's terms.
    static QString Problem(const SampleFeedOptions& options);

    const SampleFeedOptions& Options() const { return m_options; }
    qint64 Step(const QDateTime& now) const;
    // The first second of the step, in the stamps' zone: the page's stamp.
    QDateTime StepStart(qint64 step) const;
    // Now by the feed's clock.
    QDateTime Now() const;

    // The page for the step that contains now.
    QByteArray Page(const QDateTime& now) const;
    // The file of the format for the step that contains now; for Table, the page. In the per-row formats each
    // station has its own time, in UTC to the minute, and some stations' latest report is the step before's.
    QByteArray File(FeedFormat format, const QDateTime& now) const;
    HttpResponse Respond(const HttpRequest& request) const;

private:
    QString Row(int station, qint64 step) const;

    SampleFeedOptions m_options;
    QTimeZone m_zone;
    QElapsedTimer m_sinceStart;
};
