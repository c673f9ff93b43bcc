#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "analysis/WindRose.h"

class CWorker;

// One station's observations over a period, from and until local times on this computer, each read as its
// instant (a day's midnight as the day's first instant); an open end reaches the first or the last
// observation.
struct WindRoseRequest {
    QString database; // opened read-only
    QString station; // the name exactly as stored
    std::optional<QDateTime> from; // inclusive
    std::optional<QDateTime> until; // exclusive
    // Counts each observation's gust instead of its mean speed: one without a gust, as in a file of
    // earlier versions that keeps none, counts as missing.
    bool gusts = false;
};

struct WindRoseCount {
    std::optional<CWindRose> rose; // nothing when the file could not be read
    QString error; // one line saying why there is no rose
};

// Counts roses as queries on the file's key, (StationID, time column), that stream the observations: a long
// period is split by time into parts counted at once on read-only connections of their own, the first on the
// calling thread and the others as jobs of the counter's workers. The workers stay from one count to the
// next, so that a count waits for no thread to start, which a short period's count would feel; they end with
// the counter. One count at a time, on any thread once the application object exists, while another
// connection records into the same database.
class CRoseCounter {
public:
    CRoseCounter();
    ~CRoseCounter();
    CRoseCounter(const CRoseCounter&) = delete;
    CRoseCounter& operator=(const CRoseCounter&) = delete;

    WindRoseCount Count(const WindRoseRequest& request);

private:
    std::vector<std::unique_ptr<CWorker>> m_workers;
};

// One count on a counter of its own, for a caller that counts once.
WindRoseCount CountWindRose(const WindRoseRequest& request);

// The rose's title: "Tarifa, 2026-12-16 to 2026-12-22", or with gusts "Tarifa gusts, 2026-12-16 to
// 2026-12-22".
QString RoseTitle(const WindRoseRequest& request);

// How a period reads in a title: "2026-12-16 to 2026-12-22" for whole days, "2026-12-22 14:00 to
// 2026-12-23 14:00" otherwise, "from ...", "to ...", or "all observations".
QString RosePeriodText(const std::optional<QDateTime>& from, const std::optional<QDateTime>& until);
