#include "StationMarksView.h"

#include <map>

#include <QStringList>

#include "analysis/AlarmRule.h"
#include "analysis/StationHealth.h"
#include "list/ListColumns.h"
#include "poll/WindDoc.h"
#include "widgets/ListCtrlEx.h"

namespace {
// A station's alarms and health as its row shows them: the tooltip's lines are the rules in the unit shown,
// then the staleness, then the frozen wind.
ListItemMark RowMark(const StationMark& station, SpeedUnit unit)
{
    ListItemMark row;
    QStringList lines;
    for (const QString& text : station.alarms) {
        // A text that cannot be read shows as it is stored rather than not at all.
        const std::optional<AlarmRule> rule = ParseAlarmRule(text);
        lines << (rule ? AlarmRuleDescription(*rule, unit) : text);
    }
    row.alarm = !station.alarms.empty();
    if (station.staleSince) {
        row.greyed = true;
        lines << StaleText(*station.staleSince);
    }
    if (station.frozenSince) {
        row.italic = true;
        lines << FrozenText(*station.frozenSince);
    }
    row.toolTip = lines.join(u'\n');
    return row;
}
} // namespace

CStationMarksView::CStationMarksView(CWindDoc& document, CListCtrlEx& list, const CListColumns& columns)
    : m_doc(document)
    , m_list(list)
    , m_columns(columns)
{ }

void CStationMarksView::MarkStations()
{
    const AppSettings& settings = m_doc.Settings();
    if (settings.ListType != 0)
        return;
    if (!settings.TitleBarStation.isEmpty()) {
        const int item = m_list.FindItem(settings.TitleBarStation);
        if (item >= 0)
            m_list.SetItemImage(item, 1);
    }
    if (!settings.CompassStation.isEmpty()) {
        const int item = m_list.FindItem(settings.CompassStation);
        if (item >= 0)
            m_list.SetItemStateImage(item, 3);
    }
}

void CStationMarksView::ShowMarks()
{
    std::map<int, ListItemMark> marks;
    const StationMarks& stations = m_doc.Marks();
    if (m_doc.Settings().ListType == 0 && !stations.empty()) {
        // One pass over the rows' labels, however many stations have a mark.
        QString station;
        for (int item = 0; item < m_list.GetItemCount(); ++item) {
            m_list.GetCellText(item, 0, station);
            const auto found = stations.find(station);
            if (found != stations.end() && !found->second.IsEmpty())
                marks.emplace_hint(marks.end(), item, RowMark(found->second, m_columns.Speed()));
        }
    }
    m_list.SetItemMarks(std::move(marks));
}
