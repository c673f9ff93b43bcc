#include "GraphData.h"

#include <algorithm>

#include "core/Trace.h"
#include "db/DaoException.h"
#include "db/ObservationsRS.h"
#include "db/WindDatabase.h"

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
        CObservationsRS rs(&db->MappedReader());
        rs.Open(CDaoRecordset::dbOpenSnapshot,
            QStringLiteral(
                "SELECT * FROM Observations WHERE StationID IN (SELECT StationID FROM Station WHERE "
                "Station = ?) AND ObsTime >= ? AND ObsTime <= ? ORDER BY ObsTime DESC"),
            0, { series.m_station, first, last });
        series.ResetPoints();
        for (; !rs.IsBOF() && !rs.IsEOF(); rs.MoveNext()) {
            const CDaoFieldBase* field = nullptr;
            float value = 0;
            switch (series.m_kind) {
            case ReadingWindDirection:
                field = &rs.m_WindDirID;
                value = float(rs.m_WindDirID.Value());
                break;
            case ReadingWindSpeed:
                field = &rs.m_WindSpeed;
                value = rs.m_WindSpeed;
                break;
            case ReadingTemperature:
                field = &rs.m_AirTemp;
                value = rs.m_AirTemp;
                break;
            case ReadingNone:
                break;
            }
            if (!field || rs.IsFieldNull(*field))
                continue;
            series.AddPoint(rs.m_ObsTime, value);
        }
        rs.Close();
    } catch (const CDaoException& e) {
        Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
    }
}
