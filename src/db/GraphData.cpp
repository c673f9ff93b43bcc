#include "GraphData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "core/Trace.h"
#include "db/DaoException.h"
#include "db/Schema.h"
#include "db/TimeKey.h"
#include "db/WindDatabase.h"

namespace {
// The time and the one reading that a series draws, from the first instant up to the end: a range reads
// tens of thousands of rows. A direction also reads its recorded degrees; a file without the columns of
// gusts and degrees reads them as NULL.
QString RangeQuery(const QString& time, ReadingKind kind, bool gustAndDegrees)
{
    const QString column = kind == ReadingWindDirection
        ? (gustAndDegrees ? QStringLiteral("WindDirID, WindDirDeg") : QStringLiteral("WindDirID, NULL"))
        : kind == ReadingTemperature ? QStringLiteral("AirTemp")
        : kind == ReadingWindGust    ? (gustAndDegrees ? QStringLiteral("WindGust") : QStringLiteral("NULL"))
                                  : QStringLiteral("WindSpeed"); // a series without a reading reads no rows
    return QStringLiteral("SELECT %1, %2 FROM Observations WHERE StationID IN (SELECT StationID FROM "
                          "Station WHERE Station = ?) AND %1 >= ? AND %1 < ? ORDER BY %1 DESC")
        .arg(time, column);
}

// Angles in the file count anticlockwise from east.
float CompassOfAngle(double angle)
{
    const double degrees = std::fmod(450.0 - angle, 360.0);
    return static_cast<float>(degrees < 0 ? degrees + 360.0 : degrees);
}

// The compass degrees of each direction of the file, by its number.
std::map<int, float> DirectionDegrees(CDaoDatabase& db)
{
    std::map<int, float> degrees;
    CDaoStatement directions
        = db.Prepare(QStringLiteral("SELECT DirectionID, Angle FROM WindDirection WHERE Angle IS NOT NULL"));
    while (directions.Step())
        degrees[directions.ColumnInt(0)] = CompassOfAngle(directions.ColumnDouble(1));
    return degrees;
}
} // namespace

void LoadSeriesDay(CWindDatabase& data, GraphSeries& series, const DateTime& day)
{
    LoadSeriesDays(data, series, day, 1);
}

void LoadSeriesDays(CWindDatabase& data, GraphSeries& series, const DateTime& lastDay, int days)
{
    if (CDaoDatabase* db = data.OpenDatabase())
        LoadSeriesDays(*db, series, lastDay, days);
}

SeriesLoad LoadSeriesDays(CDaoDatabase& db, GraphSeries& series, const DateTime& lastDay, int days)
{
    const DateTimeFields date = lastDay.Fields();
    const QDate last(date.year, date.month, date.day);
    SeriesLoad load;
    try {
        // From the local midnight that begins the first day to the one after the last, whatever their
        // hours.
        const CTimeKey time(db);
        // Read through SQLite's own reads, never a map of the file: another program that shortens the file
        // then fails the query instead of stopping the process.
        const bool gustAndDegrees
            = (series.m_kind != ReadingWindDirection && series.m_kind != ReadingWindGust)
            || HasColumn(db, QStringLiteral("Observations"), QStringLiteral("WindGust"));
        CDaoStatement rows = db.Prepare(RangeQuery(time.Column(), series.m_kind, gustAndDegrees));
        rows.BindText(1, series.m_station);
        time.Bind(rows, 2, StartOfLocalDay(last.addDays(1 - std::max(days, 1))));
        time.Bind(rows, 3, StartOfLocalDay(last.addDays(1)));
        bool row = rows.Step();
        series.ResetPoints();
        load.reset = true;
        const std::map<int, float> named
            = series.m_kind == ReadingWindDirection ? DirectionDegrees(db) : std::map<int, float>();
        for (; row && series.m_kind != ReadingNone; row = rows.Step()) {
            if (!time.Holds(rows, 0))
                continue;
            if (rows.ColumnIsNull(1)) {
                // An observation without a gust between two with one: no line joins across it.
                if (series.m_kind == ReadingWindGust)
                    series.BreakLine();
                continue;
            }
            // A direction as the 16-bit number of its column, the other readings as floats.
            const float value = series.m_kind == ReadingWindDirection
                ? float(static_cast<std::int16_t>(rows.ColumnInt(1)))
                : static_cast<float>(rows.ColumnDouble(1));
            const Instant at = time.Read(rows, 0);
            series.AddPoint(time.ByInstant() ? LocalOfInstant(at) : rows.ColumnDateTime(0), at, value);
            if (series.m_kind != ReadingWindDirection)
                continue;
            GraphPoint& point = series.m_points.back();
            point.degreesRecorded = !rows.ColumnIsNull(2);
            if (point.degreesRecorded)
                point.degrees = static_cast<float>(rows.ColumnDouble(2));
            else if (const auto direction = named.find(static_cast<int>(value)); direction != named.end())
                point.degrees = direction->second;
        }
    } catch (const CDaoException& e) {
        Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
        load.failed = true;
    }
    return load;
}
