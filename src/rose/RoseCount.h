#pragma once

#include <optional>

#include <QDateTime>
#include <QString>

#include "analysis/WindRose.h"

// One station's observations over a period, local times as the database stores them; an open end reaches
// the first or the last observation.
struct WindRoseRequest {
    QString database; // opened read-only
    QString station; // the name exactly as stored
    std::optional<QDateTime> from; // inclusive
    std::optional<QDateTime> until; // exclusive
};

struct WindRoseCount {
    std::optional<CWindRose> rose; // nothing when the file could not be read
    QString error; // one line saying why there is no rose
};

// Counts the request's observations as queries on the (StationID, ObsTime) index stream them: a long period
// is split by time into parts counted at once on read-only connections of their own, each on a worker.
// Safe on any thread once the application object exists, while another connection records into the same
// database.
WindRoseCount CountWindRose(const WindRoseRequest& request);

// How a period reads in a title: "2026-12-16 to 2026-12-22" for whole days, "2026-12-22 14:00 to
// 2026-12-23 14:00" otherwise, "from ...", "to ...", or "all observations".
QString RosePeriodText(const std::optional<QDateTime>& from, const std::optional<QDateTime>& until);
