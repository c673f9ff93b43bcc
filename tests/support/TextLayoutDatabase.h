#pragma once

#include <QString>

// A new observations database at path laid out as earlier versions made it, before the instants: tables
// Observations and LatestReadings without ObsTimeUtc, Observations a rowid table with the unique index on
// (StationID, ObsTime), and q_LatestReadings by ObsTime. False when it cannot be made.
bool CreateTextLayoutDatabase(const QString& path);
