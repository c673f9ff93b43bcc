/*
 * Builds the SQL for reading and writing rows of Observations and LatestReadings, one set of
 * statements for each combination of columns that a file may have. ObservationColumns::Of finds
 * out what the open file has, and a recordset made with that answer picks its set by it. The same
 * two flags decide which fields DoFieldExchange passes on, so that statements and fields agree on
 * the columns.
 */
#include "ObservationsRS.h"

#include <array>

#include <QStringList>

#include "Schema.h"
#include "core/Instant.h"

namespace {
CObservationsRS::Uses MakeUses(ObservationColumns has)
{
    // The order is that of DoFieldExchange and sets the parameter numbers: with all columns
    // present StationID is ?1 and WindDirDeg is ?8. Keep the two lists in step.
    QStringList names = { QStringLiteral("StationID"), QStringLiteral("ObsTime"), QStringLiteral("AirTemp"),
        QStringLiteral("WindDirID"), QStringLiteral("WindSpeed") };
    if (has.instant)
        names << QStringLiteral("ObsTimeUtc");
    if (has.gustAndDegrees)
        names << QStringLiteral("WindGust") << QStringLiteral("WindDirDeg");
    QStringList values;
    QStringList assignments;
    for (qsizetype n = 0; n < names.size(); ++n) {
        values << QStringLiteral("?%1").arg(n + 1);
        assignments << QStringLiteral("%1 = ?%2").arg(names[n]).arg(n + 1);
    }
    const QString columns = names.join(QStringLiteral(", "));
    const QString inserted = values.join(QStringLiteral(", "));
    // In the update the rowid's number follows the last column's: with eight columns it is ?9, as
    // it is the ninth column of the select beside it.
    return {
        { QStringLiteral("SELECT %1 FROM Observations").arg(columns),
            QStringLiteral("INSERT INTO Observations (%1) VALUES (%2)").arg(columns, inserted), QString() },
        { QStringLiteral("SELECT %1 FROM LatestReadings").arg(columns), QString(), QString() },
        { QStringLiteral("SELECT %1, rowid FROM LatestReadings WHERE StationID = ?1").arg(columns),
            QStringLiteral("INSERT INTO LatestReadings (%1) VALUES (%2)").arg(columns, inserted),
            QStringLiteral("UPDATE LatestReadings SET %1 WHERE rowid = ?%2")
                .arg(assignments.join(QStringLiteral(", ")))
                .arg(names.size() + 1) },
        { QStringLiteral(
              "SELECT %1 FROM LatestReadings WHERE StationID = (SELECT StationID FROM Station WHERE "
              "Station = ?1)")
                .arg(columns),
            QString(), QString() },
    };
}

// Indexed by whether the file has the instant, plus two when it has gusts and degrees.
const std::array<CObservationsRS::Uses, 4> kUses = {
    MakeUses({ false, false }),
    MakeUses({ true, false }),
    MakeUses({ false, true }),
    MakeUses({ true, true }),
};
} // namespace

ObservationColumns ObservationColumns::Of(CDaoDatabase& db)
{
    // One column missing from either table turns both off for both tables, as one list of names
    // serves them all.
    bool gustAndDegrees = true;
    for (const char* table : { "Observations", "LatestReadings" }) {
        for (const char* column : { "WindGust", "WindDirDeg" })
            gustAndDegrees = gustAndDegrees && HasColumn(db, QLatin1String(table), QLatin1String(column));
    }
    return { ReadObservationLayout(db) != ObservationLayout::Text, gustAndDegrees };
}

CObservationsRS::CObservationsRS(CDaoDatabase* database, ObservationColumns columns)
    : CDaoRecordset(database)
    , m_columns(columns)
{ }

const CObservationsRS::Uses& CObservationsRS::Sql() const
{
    // The instant alone gives 1, gusts and degrees alone 2, both 3: the order of kUses.
    return kUses[size_t(m_columns.instant) + (m_columns.gustAndDegrees ? 2 : 0)];
}

DateTime CObservationsRS::ShownTime() const
{
    return m_columns.instant && !m_ObsTimeUtc.IsNull() ? LocalOfInstant(m_ObsTimeUtc) : m_ObsTime.Value();
}

const CDaoRecordsetSql& CObservationsRS::GetDefaultSQL() const
{
    return Sql().observations;
}

void CObservationsRS::DoFieldExchange(CDaoFieldExchange& fx)
{
    fx.Field("[StationID]", m_StationID);
    fx.Field("[ObsTime]", m_ObsTime);
    fx.Field("[AirTemp]", m_AirTemp);
    fx.Field("[WindDirID]", m_WindDirID);
    fx.Field("[WindSpeed]", m_WindSpeed);
    if (m_columns.instant)
        fx.Field("[ObsTimeUtc]", m_ObsTimeUtc);
    if (m_columns.gustAndDegrees) {
        fx.Field("[WindGust]", m_WindGust);
        fx.Field("[WindDirDeg]", m_WindDirDeg);
    }
}
