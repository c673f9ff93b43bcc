#include "GraphData.h"

#include <algorithm>
#include <cstdint>

#include "core/Trace.h"
#include "db/DaoException.h"
#include "db/WindDatabase.h"

namespace {
// The time and the one reading that a series draws: a range reads tens of thousands of rows.
QString RangeQuery(const char* column)
{
    return QStringLiteral(
        "SELECT ObsTime, %1 FROM Observations WHERE StationID IN (SELECT StationID FROM "
        "Station WHERE Station = ?) AND ObsTime >= ? AND ObsTime <= ? ORDER BY ObsTime DESC")
        .arg(QLatin1String(column));
}

const QString& QueryOf(ReadingKind kind)
{
    static const QString direction = RangeQuery("WindDirID");
    static const QString speed = RangeQuery("WindSpeed");
    static const QString temperature = RangeQuery("AirTemp");
    switch (kind) {
    case ReadingWindDirection:
        return direction;
    case ReadingTemperature:
        return temperature;
    default: // a series without a reading reads no rows
        return speed;
    }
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
    const DateTime first = DateTime(date.year, date.month, date.day, 0, 0, 0).AddDays(1 - std::max(days, 1));
    const DateTime last(date.year, date.month, date.day, 23, 59, 59);
    SeriesLoad load;
    try {
        // Read through SQLite's own reads, never a map of the file: another program that shortens the file
        // then fails the query instead of stopping the process.
        CDaoStatement rows = db.Prepare(QueryOf(series.m_kind));
        rows.BindAll({ series.m_station, first, last });
        bool row = rows.Step();
        series.ResetPoints();
        load.reset = true;
        for (; row && series.m_kind != ReadingNone; row = rows.Step()) {
            if (rows.ColumnIsNull(1))
                continue;
            // A direction as the 16-bit number of its column, the other readings as floats.
            const float value = series.m_kind == ReadingWindDirection
                ? float(static_cast<std::int16_t>(rows.ColumnInt(1)))
                : static_cast<float>(rows.ColumnDouble(1));
            series.AddPoint(rows.ColumnDateTime(0), value);
        }
    } catch (const CDaoException& e) {
        Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
        load.failed = true;
    }
    return load;
}
