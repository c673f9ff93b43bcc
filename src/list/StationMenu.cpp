/*
 * Lets the user pick a station of the all-stations list for the title bar or the compass window,
 * and keeps both showing its latest reading. The menu's handlers change the station in the
 * settings, move its picture between rows, store the settings and then call UpdateTitleText or
 * UpdateCompass. Both of these read through LatestReading and catch its database errors
 * themselves. The compass window is made at the first UpdateCompass and reused until CloseCompass.
 */
#include "StationMenu.h"

#include <algorithm>
#include <optional>

#include <QMenu>

#include "compass/CompassWnd.h"
#include "core/Trace.h"
#include "db/DaoException.h"
#include "db/ObservationsRS.h"
#include "db/WindDatabase.h"
#include "list/ListCells.h"
#include "list/ListColumns.h"
#include "poll/WindDoc.h"
#include "res/Resource.h"
#include "settings/SettingsFile.h"
#include "widgets/ListCtrlEx.h"

namespace {
// A file of earlier versions leaves the field NULL.
std::optional<double> Gust(const CObservationsRS& rs)
{
    // An empty optional keeps a missing gust apart from a stored gust of 0.
    return rs.m_WindGust.IsNull() ? std::nullopt : std::optional(rs.m_WindGust.Value());
}
} // namespace

CStationMenu::CStationMenu(CWindDoc& document, CListCtrlEx& list, const CListColumns& columns, QWidget& view)
    : m_doc(document)
    , m_list(list)
    , m_columns(columns)
    , m_view(view)
{ }

CStationMenu::~CStationMenu() = default;

void CStationMenu::CloseCompass()
{
    // Destroys the window rather than hiding it, so the next UpdateCompass creates a new one.
    m_compass.reset();
}

// Returns null for other lists, so callers must check before showing the menu. The caller owns the
// menu although the view is its parent.
std::unique_ptr<QMenu> CStationMenu::Menu()
{
    const AppSettings& settings = m_doc.Settings();
    if (settings.ListType != 0)
        return nullptr;
    QString chosen;
    ChosenItem(m_list, chosen);
    auto menu = std::make_unique<QMenu>(&m_view);
    // The handler holds its own copy of the station's name, so it acts on the row that was chosen
    // even if the list is filled again while the menu is open.
    QAction* titleBar = menu->addAction(
        QStringLiteral("Show in Title Bar"), &m_view, [this, chosen] { OnShowInTitleBar(chosen); });
    titleBar->setCheckable(true);
    titleBar->setChecked(chosen == settings.TitleBarStation);
    titleBar->setData(ID_SHOW_IN_TITLE_BAR);
    QAction* compass = menu->addAction(
        QStringLiteral("Show in Compass Window"), &m_view, [this, chosen] { OnShowInCompass(chosen); });
    compass->setCheckable(true);
    // The same test as in OnShowInCompass: a marked station whose compass is closed appears
    // unchecked, because choosing it opens the window instead of unmarking it.
    compass->setChecked(chosen == settings.CompassStation && (chosen.isEmpty() || CompassShown()));
    compass->setData(ID_SHOW_IN_COMPASS);
    return menu;
}

void CStationMenu::OnShowInTitleBar(const QString& chosen)
{
    // A reference into the settings, so clearing or assigning it below changes what
    // StoreSettingsNow stores.
    QString& marked = m_doc.Settings().TitleBarStation;
    const int item = chosen.isEmpty() ? -1 : m_list.FindItem(chosen);
    if (chosen == marked) {
        marked.clear();
        if (item >= 0)
            m_list.SetItemImage(item, 0);
    } else {
        // The old row is looked up before the assignment below overwrites its name. Going from
        // station A to B sets A's image back to 0 and B's to 1; a station not in the list is
        // skipped.
        const int old = m_list.FindItem(marked);
        if (old >= 0)
            m_list.SetItemImage(old, 0);
        marked = chosen;
        if (item >= 0)
            m_list.SetItemImage(item, 1);
    }
    StoreSettingsNow();
    UpdateTitleText();
}

void CStationMenu::OnShowInCompass(const QString& chosen)
{
    QString& marked = m_doc.Settings().CompassStation;
    const int item = chosen.isEmpty() ? -1 : m_list.FindItem(chosen);
    // The marked station of a compass that was closed shows it again rather than unmarking it.
    if (chosen == marked && (chosen.isEmpty() || CompassShown())) {
        marked.clear();
        if (item >= 0)
            m_list.SetItemStateImage(item, 0);
    } else {
        // An old station that is not in the list leaves no item with the compass picture.
        m_list.SetItemStateImage(std::max(-1, m_list.FindItem(marked)), 0);
        // The old picture is cleared before this, so a marked station chosen again for a closed
        // compass loses its picture and gets it back just below.
        marked = chosen;
        if (item >= 0)
            m_list.SetItemStateImage(item, 3);
    }
    StoreSettingsNow();
    // Has to run before the check below, since it creates the window if there is none yet.
    UpdateCompass();
    // A compass that the window manager closed comes back for the station chosen.
    if (!marked.isEmpty() && m_compass)
        m_compass->show();
}

bool CStationMenu::CompassShown() const
{
    return m_compass && m_compass->isVisible();
}

// Null when the database does not open or the station has no reading. A CDaoException passes
// through to the caller, so calls belong inside a try block.
std::unique_ptr<CObservationsRS> CStationMenu::LatestReading(const QString& station)
{
    CDaoDatabase* db = m_doc.Data().OpenDatabase();
    if (!db)
        return nullptr;
    auto rs = std::make_unique<CObservationsRS>(db, ObservationColumns::Of(*db));
    rs->Open(CDaoRecordset::dbOpenSnapshot, rs->Sql().latestReadingOfStationNamed, 0, { station });
    if (rs->IsBOF() || rs->IsEOF())
        return nullptr;
    return rs;
}

// Values the reading lacks are left out along with their trailing space, so no gaps appear between
// the others. The units are those the list shows, which keeps title and rows alike.
void CStationMenu::UpdateTitleText()
{
    const CWindDatabase& data = m_doc.Data();
    const SpeedUnit speedUnit = m_columns.Speed();
    const TemperatureUnit temperatureUnit = m_columns.Temperature();
    QString text;
    try {
        if (const std::unique_ptr<CObservationsRS> rs = LatestReading(m_doc.Settings().TitleBarStation)) {
            const QString* station = data.StationName(rs->m_StationID);
            text = (station ? *station : QString()) + u' ';
            if (!rs->m_WindSpeed.IsNull())
                text += WindText(rs->m_WindSpeed.Value(), Gust(*rs), speedUnit) + u' ';
            if (!rs->m_WindDirID.IsNull()) {
                if (const QString* direction = data.DirectionName(rs->m_WindDirID))
                    text += *direction + u' ';
            }
            if (!rs->m_AirTemp.IsNull())
                text += TemperatureText(rs->m_AirTemp.Value(), temperatureUnit)
                    + TemperatureSuffix(temperatureUnit) + u' ';
            // The hour is on the 12-hour clock, so a reading at 15:05 ends the title with 03:05PM.
            text += rs->ShownTime().Format(QStringLiteral("%I:%M%p"));
        }
    } catch (const CDaoException& e) {
        Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
    }
    // Also reached without a reading, when the text is empty and replaces the title of the station
    // shown before.
    m_doc.SetTitle(text);
}

void CStationMenu::UpdateCompass()
{
    if (!m_compass) {
        m_compass = std::make_unique<CCompassWnd>(m_doc.Settings());
        m_compass->Create(m_view.window()->frameGeometry());
    }
    const CWindDatabase& data = m_doc.Data();
    try {
        if (const std::unique_ptr<CObservationsRS> rs = LatestReading(m_doc.Settings().CompassStation)) {
            const QString* station = data.StationName(rs->m_StationID);
            const bool hasDirection = !rs->m_WindDirID.IsNull();
            // A missing direction or an unknown id gives a null pointer here, which ShowReading
            // gets as angle 0 with an empty name.
            const float* angle = hasDirection ? data.DirectionAngle(rs->m_WindDirID) : nullptr;
            const QString* direction = hasDirection ? data.DirectionName(rs->m_WindDirID) : nullptr;
            const bool hasSpeed = !rs->m_WindSpeed.IsNull();
            m_compass->ShowReading(station ? *station : QString(), angle ? *angle : 0.0f,
                direction ? *direction : QString(), hasSpeed ? rs->m_WindSpeed.Value() : 0.0f,
                // The arrow takes the mean in knots, whose 15 turn it red whatever the unit of the text.
                hasSpeed ? WindText(rs->m_WindSpeed.Value(), Gust(*rs), m_columns.Speed()) : QString(),
                rs->ShownTime(), hasSpeed && Gust(*rs));
        }
    } catch (const CDaoException& e) {
        Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
    }
    // Comes after ShowReading, because the alarm is looked up by the station the compass now
    // holds. It also runs when no reading was found or the read failed.
    ShowCompassAlarm();
}

void CStationMenu::ShowCompassAlarm()
{
    if (!m_compass)
        return;
    const StationMarks& stations = m_doc.Marks();
    // Goes by the station on the compass, not the one in the settings. A station whose mark has
    // only staleness or frozen wind has no alarms and so turns the alarm off.
    const auto found = stations.find(m_compass->Reading().station);
    m_compass->ShowAlarm(found != stations.end() && !found->second.alarms.empty());
}
