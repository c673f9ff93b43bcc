#pragma once

#include <QString>

#include "DaoStatement.h"
#include "Schema.h"
#include "core/Instant.h"

class CDaoDatabase;

// The column that orders and bounds a file's observations, in Observations and LatestReadings alike:
// ObsTimeUtc once the file orders by instant, ObsTime, read in this computer's zone, while it does not
// (a file of earlier versions read as they read it, or one whose upgrade is still filling in instants).
// Readers write their queries with Column() and bind and read times through it, so one query serves both.
class CTimeKey {
public:
    // The key of the file as it is laid out now.
    explicit CTimeKey(CDaoDatabase& db);
    explicit CTimeKey(ObservationLayout layout);

    ObservationLayout Layout() const { return m_layout; }
    bool ByInstant() const { return OrdersByInstant(m_layout); }
    // "ObsTimeUtc" or "ObsTime".
    QString Column() const;
    // The instant as the column holds it: the integer, or its local time's text.
    SqlValue Value(Instant at) const;
    // Binds the instant as the column holds it.
    void Bind(CDaoStatement& statement, int index, Instant at) const;
    // The instant of a column read by Column(); a local time that names two is its first. The column must
    // not be NULL.
    Instant Read(const CDaoStatement& statement, int column) const;
    // Whether the column holds a time that Read can take: not NULL, and in a text file a local time.
    bool Holds(const CDaoStatement& statement, int column) const;

private:
    ObservationLayout m_layout;
};
