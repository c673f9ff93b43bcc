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
    CDaoDatabase* db = data.OpenDatabase();
    if (!db)
        return;
    const DateTimeFields date = lastDay.Fields();
    const DateTime first = DateTime(date.year, date.month, date.day, 0, 0, 0).AddDays(1 - std::max(days, 1));
    const DateTime last(date.year, date.month, date.day, 23, 59, 59);
    try {
        // In a file of many stations each row of the range lies on a page of its own, and a page cache
        // holds few of them from one load to the next: the map takes them where the system keeps them.
        CDaoStatement rows = db->MappedReader().Prepare(QueryOf(series.m_kind));
        rows.BindAll({ series.m_station, first, last });
        bool row = rows.Step();
        series.ResetPoints();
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
    }
}
