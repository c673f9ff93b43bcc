#include "WindListView.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <utility>

#include <QComboBox>
#include <QHeaderView>
#include <QHash>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>
#include <QTimerEvent>

#include "widgets/ListCtrlEx.h"
#include "analysis/AlarmRule.h"
#include "analysis/StationHealth.h"
#include "analysis/StationOrder.h"
#include "compass/CompassWnd.h"
#include "core/DialogUnits.h"
#include "core/Hints.h"
#include "core/ThemedBitmap.h"
#include "core/Trace.h"
#include "db/DaoException.h"
#include "db/ObservationsRS.h"
#include "db/Schema.h"
#include "db/WindDatabase.h"
#include "list/HistoryCounter.h"
#include "poll/WindDoc.h"
#include "res/DialogTemplates.h"
#include "res/Strings.h"
#include "settings/AppSettings.h"
#include "settings/SettingsFile.h"

namespace {
constexpr int kMargin = 6;
constexpr int kStationColumn = 0;
constexpr int kTimeColumn = 1;
constexpr int kDirectionColumn = 3;
constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();

template <class T> float Stored(const CDaoField<T>& field)
{
    return field.IsNull() ? kMissing : float(field.Value());
}

// A file of earlier versions leaves the field NULL.
std::optional<double> Gust(const CObservationsRS& rs)
{
    return rs.m_WindGust.IsNull() ? std::nullopt : std::optional(rs.m_WindGust.Value());
}

QString SpeedCell(float knots, SpeedUnit unit)
{
    return std::isnan(knots) ? QString() : SpeedText(knots, unit);
}

QString TemperatureCell(float celsius, TemperatureUnit unit)
{
    return std::isnan(celsius) ? QString() : TemperatureText(celsius, unit);
}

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

CWindListView::CWindListView(CWindDoc& document, QWidget* parent)
    : QWidget(parent)
    , m_doc(document)
    , m_list(new CListCtrlEx(this))
    , m_poll(new QPushButton(this))
    , m_caption(new QLabel(this))
    , m_time(new QLabel(this))
    , m_picture(new QLabel(this))
    , m_choice(new QComboBox(this))
{
    setObjectName(QStringLiteral("WindListView"));
    const DialogTemplate& form = WindListFormTemplate();
    setFont(DialogFont(form));
    const DialogUnits units(font());
    for (const DialogItem& item : form.items) {
        QRect rect = units.Rect(item);
        switch (item.id) {
        case IDC_READINGS:
            m_list->setObjectName(QStringLiteral("readings"));
            m_list->setGeometry(rect);
            break;
        case IDC_POLL:
            m_poll->setObjectName(QStringLiteral("poll"));
            m_poll->setText(QString::fromUtf8(item.text));
            m_poll->setGeometry(rect);
            break;
        case IDC_LAST_POLL_CAPTION:
            m_caption->setText(QString::fromUtf8(item.text));
            m_caption->setGeometry(rect);
            break;
        case IDC_POLL_TIME:
            m_time->setObjectName(QStringLiteral("pollTime"));
            m_time->setGeometry(rect);
            break;
        case IDC_POLL_PICTURE:
            m_picture->setObjectName(QStringLiteral("pollPicture"));
            // The picture sizes itself to its bitmap, as a static bitmap control does.
            m_picture->setGeometry(QRect(rect.topLeft(), QSize(18, 22)));
            break;
        case IDC_STATION_CHOICE:
            m_choice->setObjectName(QStringLiteral("choice"));
            m_choice->setGeometry(rect.x(), rect.y(), rect.width(), m_choice->sizeHint().height());
            m_choice->setMaxVisibleItems(
                std::max(1, rect.height() / std::max(1, m_choice->sizeHint().height())));
            break;
        }
    }
    ThemePollPictures();
    m_picture->setPixmap(m_idle);

    connect(m_poll, &QPushButton::clicked, this, [this] { m_doc.StartPoll(); });
    connect(m_choice, &QComboBox::currentIndexChanged, this, &CWindListView::OnChoiceChanged);
    connect(m_choice, &QComboBox::activated, this, &CWindListView::OnChoiceActivated);
    m_slideTimer.setSingleShot(true);
    m_slideTimer.setInterval(0);
    connect(&m_slideTimer, &QTimer::timeout, this, [this] { OnWindowScrolled(m_list->WindowTop()); });
    connect(m_list, &CListCtrlEx::WindowScrolled, this, &CWindListView::OnWindowScrolled);
    connect(m_list, &CListCtrlEx::SortRequested, this, &CWindListView::OnSortRequested);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &CWindListView::KeepHistoryKeys);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
        &CWindListView::KeepHistoryKeys);
    m_list->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list->header(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (const std::unique_ptr<QMenu> menu = ColumnMenu())
            menu->exec(m_list->header()->mapToGlobal(at));
    });
    connect(m_list, &CListCtrlEx::MenuRequested, this, [this](const QPoint& at) {
        if (const std::unique_ptr<QMenu> menu = ContextMenu())
            menu->exec(at);
    });
    // A hint that comes before the initial update may already show the caption and the compass.
    TakeUnits();
    document.AddView(this);
}

CWindListView::~CWindListView()
{
    SaveColumnLayout(m_doc.Settings().ListType);
    StoreSettingsNow();
    m_counter.reset();
    m_compass.reset();
}

void CWindListView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    m_attached = true;
    m_list->SetImageList(QPixmap(QString::fromLatin1(BitmapPath(IDB_MARKERS))), 12);
    // Beside the speed, so that the first column keeps its width and its pictures.
    m_list->SetAlarmImage(QPixmap(QString::fromLatin1(BitmapPath(IDB_ALARM))), SpeedColumn);
    TakeUnits();
    if (m_doc.Data().OpenDatabase()) {
        FillChoiceList();
        FillList();
    }
    if (!m_doc.Settings().TitleBarStation.isEmpty())
        UpdateTitleText();
    if (!m_doc.Settings().CompassStation.isEmpty())
        UpdateCompass();
}

void CWindListView::FillChoiceList()
{
    QStringList names;
    m_doc.Data().ForEachStation([&names](const QString& name, std::int32_t) { names << name; });
    names = SortStationNames(names);
    QStringList entries(LoadString(IDS_ALL_STATIONS));
    entries << names;
    QStringList shown;
    for (int i = 0; i < m_choice->count(); ++i)
        shown << m_choice->itemText(i);
    if (entries == shown)
        return;

    AppSettings& settings = m_doc.Settings();
    int index = 0;
    if (shown.isEmpty()) {
        // The stored name wins, since a station that joined since the last run moves the ones after it.
        const qsizetype named = settings.ListStation.isEmpty() ? -1 : names.indexOf(settings.ListStation);
        if (named >= 0)
            index = int(named) + 1;
        // A stored choice beyond the list falls back to every station.
        else if (settings.ListType >= 0 && settings.ListType < entries.size())
            index = settings.ListType;
        settings.ListType = index;
    } else {
        const int current = m_choice->currentIndex();
        index = current > 0 ? int(names.indexOf(m_choice->itemText(current))) + 1 : 0;
        // The same station in its new place is no new choice; one that went leaves every station shown.
        if (index > 0 && current == settings.ListType)
            settings.ListType = index;
    }
    const QSignalBlocker quiet(m_choice);
    m_choice->clear();
    m_choice->addItems(entries);
    m_choice->setCurrentIndex(index);
}

void CWindListView::OnChoiceChanged()
{
    FillList();
    // The activation that follows within the same call, when the user made the change, refills no more.
    m_choiceJustChanged = true;
    QMetaObject::invokeMethod(
        this, [this] { m_choiceJustChanged = false; }, Qt::QueuedConnection);
}

void CWindListView::OnChoiceActivated()
{
    // Choosing the entry already chosen asks for fresh rows.
    if (!std::exchange(m_choiceJustChanged, false))
        FillList();
}

void CWindListView::OnSortRequested(int column, Qt::SortOrder order)
{
    AppSettings& settings = m_doc.Settings();
    settings.SortColumn = column;
    settings.SortDescending = column >= 0 && order == Qt::DescendingOrder;
    FillList();
}

int CWindListView::SortedColumn() const
{
    const int column = m_doc.Settings().SortColumn;
    return column >= 0 && (column < ColumnCount || (column == GustColumn && m_gustColumn)) ? column : -1;
}

void CWindListView::OnUpdate(CView*, int hint)
{
    switch (hint) {
    case HINT_POLL_STARTED:
        if (!m_doc.IsPolling())
            break;
        m_frame = 0;
        if (m_animationTimer)
            killTimer(m_animationTimer);
        m_animationTimer = startTimer(AnimationMs, Qt::PreciseTimer);
        m_poll->setEnabled(false);
        m_time->setText(m_doc.LastPollTime().Format(QStringLiteral("%H:%M:%S")));
        break;
    case HINT_DATA_CHANGED:
        // Stations that a poll added join the choice list at once.
        if (m_attached && m_doc.Data().CachesLoaded())
            FillChoiceList();
        FillList();
        if (!m_doc.Settings().CompassStation.isEmpty())
            UpdateCompass();
        if (!m_doc.Settings().TitleBarStation.isEmpty())
            UpdateTitleText();
        break;
    case HINT_SETTINGS_CHANGED: {
        // Other units alone need no new rows: those shown keep their places, and the selection, the scroll
        // position and the marks stay. Any other change rebuilds the columns and reads the rows again.
        const bool unitsChanged = TakeUnits();
        if (unitsChanged && ColumnsAsSet()) {
            ShowUnits();
        } else {
            m_columnsBuilt = false;
            SaveColumnLayout(m_choice->currentIndex());
            FillList();
        }
        // Repaints the compass in the type the options may have changed.
        if (!m_doc.Settings().CompassStation.isEmpty())
            UpdateCompass();
        if (unitsChanged && !m_doc.Settings().TitleBarStation.isEmpty())
            UpdateTitleText();
        break;
    }
    case HINT_MARKS_CHANGED:
        // The rows stay as they are read; only their marks change.
        ShowMarks();
        ShowCompassAlarm();
        break;
    default:
        break;
    }
}

void CWindListView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_animationTimer || m_animationTimer == 0) {
        QWidget::timerEvent(event);
        return;
    }
    if (m_doc.IsPolling()) {
        m_frame = (m_frame + 1) % 2;
        m_picture->setPixmap(m_flying[m_frame == 1 ? 1 : 0]);
        return;
    }
    killTimer(m_animationTimer);
    m_animationTimer = 0;
    m_picture->setPixmap(m_idle);
    m_poll->setEnabled(true);
}

void CWindListView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    ThemePollPictures();
    m_picture->setPixmap(m_animationTimer != 0 ? m_flying[m_frame == 1 ? 1 : 0] : m_idle);
}

void CWindListView::ThemePollPictures()
{
    const auto themed = [this](int bitmap) {
        const QImage picture(QString::fromLatin1(BitmapPath(bitmap)));
        return QPixmap::fromImage(
            ThemedBitmap(picture, qRgb(192, 192, 192), palette().color(QPalette::WindowText)));
    };
    m_idle = themed(IDB_POLL_IDLE);
    m_flying[0] = themed(IDB_POLL_FLY1);
    m_flying[1] = themed(IDB_POLL_FLY2);
}

void CWindListView::FillList()
{
    if (!m_attached)
        return;
    AppSettings& settings = m_doc.Settings();
    // Without a current entry (an empty choice list) the list shows every station, reading no entry's text.
    const int choice = std::max(0, m_choice->currentIndex());
    // The gust column comes by itself once the record holds a gust.
    if (m_columnsBuilt && choice == settings.ListType && m_gustColumn == m_doc.Data().HoldsGusts()) {
        if (choice == 0) {
            KeepRows();
            m_list->DeleteAllItems();
            m_values.clear();
        }
    } else {
        m_keeping = false;
        m_kept = KeptRows();
        if (m_columnsBuilt)
            SaveColumnLayout(settings.ListType);
        BuildColumns(choice);
    }
    settings.ListType = choice;
    // Without entries (no database yet) the stored station stays for a later start.
    if (m_choice->count() > 0)
        settings.ListStation = choice == 0 ? QString() : m_choice->itemText(choice);

    m_pending.reset();
    m_sorted.clear();
    m_sortedNext = 0;
    m_slideTimer.stop();
    if (choice != 0) {
        FillHistory(m_choice->itemText(choice));
        return;
    }
    m_window.reset();
    m_list->EndWindow();
    if (CDaoDatabase* db = m_doc.Data().OpenDatabase()) {
        try {
            auto rs = std::make_unique<CObservationsRS>(db, ObservationColumns::Of(*db));
            rs->Open(CDaoRecordset::dbOpenSnapshot, rs->Sql().latestReadings);
            if (SortedColumn() < 0) {
                m_pending = std::move(rs);
            } else {
                // A sorted list needs every row before it shows the first.
                for (; !rs->IsBOF() && !rs->IsEOF(); rs->MoveNext())
                    m_sorted.push_back(ReadLatestRow(*rs));
            }
        } catch (const CDaoException& e) {
            // The rows already read stay.
            Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
        }
        SortRows(m_sorted);
    }
    AddRows(FirstRows);
}

void CWindListView::FillHistory(const QString& station)
{
    CDaoDatabase* db = m_doc.Data().OpenDatabase();
    const QString path = m_doc.Data().DatabasePath();
    const bool kept = m_window && db && station == m_windowStation && path == m_windowPath;
    // A window scrolled down stays where it is; one at the top shows the rows recorded since above.
    const std::int64_t top = kept ? m_list->WindowTop() : 0;
    const bool atTop = top <= 0;
    int topItem = kept ? int(std::max<std::int64_t>(0, top - m_window->First())) : 0;
    m_sliding = true;
    try {
        if (!kept) {
            m_window.reset();
            m_selectedKey.reset();
            m_currentKey.reset();
            m_list->DeleteAllItems();
            m_values.clear();
            m_list->EndWindow();
            if (db) {
                m_window = std::make_unique<CHistoryWindow>(*db, station, PageRows, WindowPages);
                m_window->Start();
            }
        } else {
            topItem += m_window->Refresh().addedFront;
        }
    } catch (const CDaoException& e) {
        Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
        m_window.reset();
    }
    m_windowStation = station;
    m_windowPath = path;
    if (m_window) {
        // The whole window again: the columns or their time format may be new.
        CHistoryWindow::Change all;
        all.replaced = true;
        ShowWindowChange(all);
        FitColumns();
        m_list->ScrollItemToTop(atTop ? 0 : topItem);
        RestoreHistoryKeys();
        CountHistory();
    } else {
        m_list->DeleteAllItems();
        m_values.clear();
        m_list->EndWindow();
    }
    m_sliding = false;
    EndFill();
}

void CWindListView::OnWindowScrolled(std::int64_t top)
{
    if (!m_window || m_sliding)
        return;
    m_sliding = true;
    CHistoryWindow::Change change;
    try {
        change = m_window->Show(top, m_list->ShownRows());
    } catch (const CDaoException& e) {
        // The rows held stay, and the list with them.
        Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
    }
    if (change.Any()) {
        ShowWindowChange(change);
        const auto held = std::int64_t(m_window->Rows().size());
        m_list->ScrollItemToTop(int(std::clamp<std::int64_t>(top - m_window->First(), 0, std::max<std::int64_t>(0, held - 1))));
        RestoreHistoryKeys();
        // One page a turn, so that no turn of the event loop waits long.
        m_slideTimer.start();
    }
    m_sliding = false;
}

void CWindListView::ShowWindowChange(const CHistoryWindow::Change& change)
{
    const std::deque<HistoryRow>& rows = m_window->Rows();
    const ColumnSet& columns = m_doc.Settings().m_columns[1];
    const QString& station = m_windowStation;
    const auto values = [](const HistoryRow& row) {
        return RowValues { row.airTemp, row.windSpeed, row.windGust };
    };
    if (change.replaced) {
        m_list->DeleteAllItems();
        m_values.clear();
        const CListCtrlEx::FillGuard fill(*m_list);
        for (const HistoryRow& row : rows)
            AppendRow(station, row.obsTime, row.airTemp, row.windDirId, row.windSpeed, row.windGust, columns);
    } else {
        if (change.droppedFront > 0) {
            m_list->DeleteItems(0, change.droppedFront);
            m_values.erase(m_values.begin(), m_values.begin() + change.droppedFront);
        }
        if (change.droppedBack > 0) {
            m_list->DeleteItems(m_list->GetItemCount() - change.droppedBack, change.droppedBack);
            m_values.resize(m_values.size() - std::size_t(change.droppedBack));
        }
        if (change.addedFront > 0) {
            m_list->InsertItems(0, change.addedFront);
            std::vector<RowValues> added;
            const CListCtrlEx::FillGuard fill(*m_list);
            for (int item = 0; item < change.addedFront; ++item) {
                const HistoryRow& row = rows[std::size_t(item)];
                WriteRow(item, station, row.obsTime, row.airTemp, row.windDirId, row.windSpeed, row.windGust,
                    columns);
                added.push_back(values(row));
            }
            m_values.insert(m_values.begin(), added.begin(), added.end());
        }
        if (change.addedBack > 0) {
            const CListCtrlEx::FillGuard fill(*m_list);
            for (std::size_t item = rows.size() - std::size_t(change.addedBack); item < rows.size(); ++item) {
                const HistoryRow& row = rows[item];
                AppendRow(
                    station, row.obsTime, row.airTemp, row.windDirId, row.windSpeed, row.windGust, columns);
            }
        }
    }
    m_list->ShowWindow(m_window->First(), m_window->Extent());
}

void CWindListView::KeepHistoryKeys()
{
    if (!m_window || m_sliding)
        return;
    const std::deque<HistoryRow>& rows = m_window->Rows();
    const auto key = [&rows](int item) {
        return item >= 0 && std::size_t(item) < rows.size() ? std::optional(rows[std::size_t(item)].key)
                                                           : std::nullopt;
    };
    QString label;
    m_selectedKey = key(ChosenItem(label));
    const QModelIndex current = m_list->currentIndex();
    m_currentKey = key(current.isValid() ? current.row() : -1);
    m_currentColumn = current.isValid() ? current.column() : 0;
}

void CWindListView::RestoreHistoryKeys()
{
    QItemSelectionModel* selection = m_list->selectionModel();
    const QAbstractItemModel* model = m_list->model();
    if (m_currentKey) {
        const int item = m_window->Find(*m_currentKey);
        if (item >= 0 && m_list->currentIndex().row() != item)
            selection->setCurrentIndex(model->index(item, m_currentColumn), QItemSelectionModel::NoUpdate);
    }
    if (m_selectedKey) {
        const int item = m_window->Find(*m_selectedKey);
        if (item >= 0 && !selection->isRowSelected(item))
            selection->select(
                model->index(item, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void CWindListView::CountHistory()
{
    if (!m_counter)
        m_counter = std::make_unique<CHistoryCounter>(
            this, [this](std::uint64_t ticket, std::int64_t count) { OnCounted(ticket, count); });
    m_countTicket = m_counter->Request(m_windowPath, m_windowStation);
}

void CWindListView::OnCounted(std::uint64_t ticket, std::int64_t count)
{
    if (ticket != m_countTicket || !m_window)
        return;
    if (count < 0) {
        Trace("DAO Exception: '%s'\n", "the station's readings could not be counted");
        return;
    }
    m_window->SetCount(count);
    m_list->ShowWindow(m_window->First(), m_window->Extent());
}

void CWindListView::AppendRow(const QString& station, const DateTime& time, float airTemp, int windDirId,
    float windSpeed, float windGust, const ColumnSet& columns)
{
    m_values.push_back({ airTemp, windSpeed, windGust });
    WriteRow(m_list->AppendItem(), station, time, airTemp, windDirId, windSpeed, windGust, columns);
}

void CWindListView::WriteRow(int item, const QString& station, const DateTime& time, float airTemp,
    int windDirId, float windSpeed, float windGust, const ColumnSet& columns)
{
    const CWindDatabase& data = m_doc.Data();
    m_list->SetCellText(item, 0, station);
    QString timeText = time.Format(QStringLiteral("%H:%M %d %B %Y"));
    if (!columns[1].Format.isEmpty()) {
        const QString own = time.Format(columns[1].Format);
        if (!own.isEmpty())
            timeText = own;
    }
    m_list->SetCellText(item, 1, timeText);
    m_list->SetCellText(item, TemperatureColumn, TemperatureCell(airTemp, m_temperatureUnit));
    const QString* direction = windDirId < 0 ? nullptr : data.DirectionName(std::int16_t(windDirId));
    m_list->SetCellText(item, 3, direction ? *direction : QString());
    m_list->SetCellText(item, SpeedColumn, SpeedCell(windSpeed, m_speedUnit));
    if (m_gustColumn)
        m_list->SetCellText(item, GustColumn, SpeedCell(windGust, m_speedUnit));
}

CWindListView::LatestRow CWindListView::ReadLatestRow(const CObservationsRS& rs) const
{
    const QString* station = m_doc.Data().StationName(rs.m_StationID);
    return { station ? *station : QStringLiteral("Station"), rs.ShownTime(), Stored(rs.m_AirTemp),
        rs.m_WindDirID.IsNull() ? -1 : rs.m_WindDirID.Value(), Stored(rs.m_WindSpeed),
        Stored(rs.m_WindGust) };
}

void CWindListView::SortRows(std::vector<LatestRow>& rows) const
{
    const int column = SortedColumn();
    if (column < 0 || rows.size() < 2)
        return;
    QStringList names;
    for (const LatestRow& row : rows)
        names << row.station;
    names.removeDuplicates();
    names = SortStationNames(names);
    QHash<QString, int> stationRank;
    for (int rank = 0; rank < names.size(); ++rank)
        stationRank.insert(names[rank], rank);

    struct Key {
        bool missing;
        double value;
        int station;
        std::size_t row;
    };
    const CWindDatabase& data = m_doc.Data();
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const LatestRow& row = rows[n];
        Key key { false, 0.0, stationRank.value(row.station), n };
        switch (column) {
        case kStationColumn:
            key.value = key.station;
            break;
        case kTimeColumn:
            key.missing = !row.time.IsValid();
            key.value = key.missing ? 0.0 : row.time.DaysSince(DateTime());
            break;
        case TemperatureColumn:
            key.missing = std::isnan(row.airTemp);
            key.value = row.airTemp;
            break;
        case kDirectionColumn: {
            // Stored counter-clockwise from east; a person reads a compass clockwise from north.
            const float* angle
                = row.windDirId < 0 ? nullptr : data.DirectionAngle(std::int16_t(row.windDirId));
            key.missing = !angle;
            key.value = angle ? std::fmod(std::fmod(450.0 - *angle, 360.0) + 360.0, 360.0) : 0.0;
            break;
        }
        case SpeedColumn:
            key.missing = std::isnan(row.windSpeed);
            key.value = row.windSpeed;
            break;
        case GustColumn:
            key.missing = std::isnan(row.windGust);
            key.value = key.missing ? 0.0 : row.windGust;
            break;
        }
        keys.push_back(key);
    }
    const bool descending = m_doc.Settings().SortDescending;
    std::stable_sort(keys.begin(), keys.end(), [descending](const Key& a, const Key& b) {
        if (a.missing != b.missing)
            return b.missing;
        if (a.value != b.value)
            return descending ? a.value > b.value : a.value < b.value;
        return a.station < b.station;
    });
    std::vector<LatestRow> sorted;
    sorted.reserve(rows.size());
    for (const Key& key : keys)
        sorted.push_back(std::move(rows[key.row]));
    rows = std::move(sorted);
}

void CWindListView::AddRows(int count)
{
    if (m_pending || m_sortedNext < m_sorted.size()) {
        const ColumnSet& columns = m_doc.Settings().m_columns[0];
        const auto append = [this, &columns](const LatestRow& row) {
            AppendRow(
                row.station, row.time, row.airTemp, row.windDirId, row.windSpeed, row.windGust, columns);
        };
        const int first = m_list->GetItemCount();
        bool more = false;
        try {
            const CListCtrlEx::FillGuard fill(*m_list);
            if (m_pending) {
                CObservationsRS& rs = *m_pending;
                for (int n = 0; n < count && !rs.IsBOF() && !rs.IsEOF(); ++n, rs.MoveNext())
                    append(ReadLatestRow(rs));
                more = !rs.IsBOF() && !rs.IsEOF();
            } else {
                const std::size_t end = std::min(m_sorted.size(), m_sortedNext + std::size_t(count));
                for (; m_sortedNext < end; ++m_sortedNext)
                    append(m_sorted[m_sortedNext]);
                more = m_sortedNext < m_sorted.size();
            }
        } catch (const CDaoException& e) {
            // The rows already added stay.
            Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
        }
        FitColumns();
        RestoreRows(first);
        if (more) {
            // Thousands of stations: the first show at once, the rest follow between events.
            QTimer::singleShot(0, this, [this] { AddRows(RowsPerTurn); });
            return;
        }
        m_pending.reset();
        m_sorted.clear();
        m_sortedNext = 0;
    }
    EndFill();
}

void CWindListView::EndFill()
{
    // A current row whose key did not come back keeps its place, as far as the rows reach.
    const int rows = m_list->GetItemCount();
    if (m_keeping && !m_kept.currentFound && m_kept.currentRow >= 0 && rows > 0)
        m_list->selectionModel()->setCurrentIndex(
            m_list->model()->index(std::min(m_kept.currentRow, rows - 1), m_kept.currentColumn),
            QItemSelectionModel::NoUpdate);
    m_keeping = false;
    m_kept = KeptRows();
    MarkStations();
    ShowMarks();
}

void CWindListView::KeepRows()
{
    // Rows kept from an earlier refill that has not brought them back yet are still the ones to keep.
    if (m_keeping)
        return;
    KeptRows kept;
    const int selected = ChosenItem(kept.selected);
    kept.selectedFound = selected < 0;
    const QModelIndex current = m_list->currentIndex();
    if (current.isValid()) {
        kept.currentRow = current.row();
        kept.currentColumn = current.column();
        m_list->GetCellText(current.row(), 0, kept.current);
    }
    kept.currentFound = !current.isValid();
    m_kept = kept;
    m_keeping = !kept.selectedFound || !kept.currentFound;
}

void CWindListView::RestoreRows(int first)
{
    if (!m_keeping)
        return;
    QItemSelectionModel* selection = m_list->selectionModel();
    const QAbstractItemModel* model = m_list->model();
    for (int item = first;
         item < m_list->GetItemCount() && !(m_kept.selectedFound && m_kept.currentFound); ++item) {
        QString key;
        m_list->GetCellText(item, 0, key);
        if (!m_kept.currentFound && key == m_kept.current) {
            selection->setCurrentIndex(
                model->index(item, m_kept.currentColumn), QItemSelectionModel::NoUpdate);
            m_kept.currentFound = true;
        }
        if (!m_kept.selectedFound && key == m_kept.selected) {
            selection->select(
                model->index(item, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            m_kept.selectedFound = true;
        }
    }
    if (m_kept.selectedFound && m_kept.currentFound)
        m_keeping = false;
}

void CWindListView::FitColumns()
{
    // A column that the settings held no width for is the program's: while the list has no rows it fits its
    // title, at the run's first fill with rows its title and its cells. Later widths are the user's, who may
    // have dragged them. A column still as wide as the program made it stays the program's: it fits the rows
    // when they come, and again the texts of new units.
    const AppSettings& settings = m_doc.Settings();
    const int set = settings.ListType == 0 ? 0 : 1;
    ColumnFit& fit = m_fits[size_t(set)];
    const auto refit = [&](int c) {
        m_list->FitColumnWidth(c, FittedWidthLimit);
        fit.widths[size_t(c)] = m_list->GetColumnWidth(c);
    };
    const auto untouched = [&](int c) { return fit.widths[size_t(c)] == m_list->GetColumnWidth(c); };
    if (!fit.done) {
        for (int c = 0; c < m_list->GetColumnCount(); ++c) {
            if (!ColumnOf(set, c).HasStoredWidth && !m_list->isColumnHidden(c)
                && (!fit.started || untouched(c)))
                refit(c);
            else
                fit.widths[size_t(c)] = -1;
        }
        fit.started = true;
        fit.done = m_list->GetItemCount() > 0;
    } else {
        if (fit.temperatureUnit != m_temperatureUnit && untouched(TemperatureColumn))
            refit(TemperatureColumn);
        if (fit.speedUnit != m_speedUnit && untouched(SpeedColumn))
            refit(SpeedColumn);
        if (fit.speedUnit != m_speedUnit && m_gustColumn && !m_list->isColumnHidden(GustColumn)
            && untouched(GustColumn))
            refit(GustColumn);
    }
    fit.speedUnit = m_speedUnit;
    fit.temperatureUnit = m_temperatureUnit;
}

bool CWindListView::TakeUnits()
{
    const AppSettings& settings = m_doc.Settings();
    const SpeedUnit speed = SpeedUnitNamed(settings.SpeedUnitName).value_or(SpeedUnit::Knots);
    const TemperatureUnit temperature
        = TemperatureUnitNamed(settings.TemperatureUnitName).value_or(TemperatureUnit::Celsius);
    const bool changed = speed != m_speedUnit || temperature != m_temperatureUnit;
    m_speedUnit = speed;
    m_temperatureUnit = temperature;
    return changed;
}

bool CWindListView::ColumnsAsSet() const
{
    const AppSettings& settings = m_doc.Settings();
    if (!m_columnsBuilt || std::max(0, m_choice->currentIndex()) != settings.ListType
        || m_gustColumn != m_doc.Data().HoldsGusts())
        return false;
    const int set = settings.ListType == 0 ? 0 : 1;
    const ColumnSet& columns = settings.m_columns[set];
    if (m_gustColumn && settings.m_gustColumns[set].Name != m_builtGust.Name)
        return false;
    return std::equal(columns.begin(), columns.end(), m_builtColumns.begin(),
        [](const ListColumn& a, const ListColumn& b) { return a.Name == b.Name && a.Format == b.Format; });
}

const ListColumn& CWindListView::ColumnOf(int choice, int c) const
{
    const int set = choice == 0 ? 0 : 1;
    const AppSettings& settings = m_doc.Settings();
    return c == GustColumn ? settings.m_gustColumns[size_t(set)] : settings.m_columns[size_t(set)][size_t(c)];
}

QString CWindListView::ColumnTitle(const ListColumn& column, int index) const
{
    const char* fixed = index == GustColumn ? DefaultGustColumnName : DefaultColumnNames[size_t(index)];
    if (column.Name != QString::fromUtf8(fixed))
        return column.Name;
    if (index == TemperatureColumn && m_temperatureUnit != TemperatureUnit::Celsius)
        return column.Name + QStringLiteral(" (") + UnitName(m_temperatureUnit) + u')';
    if (index == SpeedColumn || index == GustColumn) {
        const QString shown = u'(' + UnitName(m_speedUnit) + u')';
        return QString(column.Name).replace(u'(' + UnitName(SpeedUnit::Knots) + u')', shown);
    }
    return column.Name;
}

void CWindListView::ShowUnits()
{
    for (const int c : { TemperatureColumn, SpeedColumn })
        m_list->SetColumnHeading(c, ColumnTitle(m_builtColumns[size_t(c)], c));
    if (m_gustColumn)
        m_list->SetColumnHeading(GustColumn, ColumnTitle(m_builtGust, GustColumn));
    {
        // One change for the views rather than two for every row.
        const CListCtrlEx::FillGuard fill(*m_list);
        const int rows = std::min(m_list->GetItemCount(), int(m_values.size()));
        for (int item = 0; item < rows; ++item) {
            const RowValues& values = m_values[size_t(item)];
            m_list->SetCellText(item, TemperatureColumn, TemperatureCell(values.airTemp, m_temperatureUnit));
            m_list->SetCellText(item, SpeedColumn, SpeedCell(values.windSpeed, m_speedUnit));
            if (m_gustColumn)
                m_list->SetCellText(item, GustColumn, SpeedCell(values.windGust, m_speedUnit));
        }
    }
    FitColumns();
    // The rules in the tooltips name speeds too.
    ShowMarks();
}

void CWindListView::BuildColumns(int choice)
{
    m_list->DeleteAllItems();
    m_values.clear();
    while (m_list->GetColumnCount() > 0)
        m_list->DeleteColumn(0);
    const AppSettings& settings = m_doc.Settings();
    const int set = choice == 0 ? 0 : 1;
    const ColumnSet& columns = settings.m_columns[set];
    m_builtColumns = columns;
    m_builtGust = settings.m_gustColumns[set];
    m_gustColumn = m_doc.Data().HoldsGusts();
    for (int c = 0; c < ColumnCount; ++c)
        m_list->InsertColumn(c, ColumnTitle(columns[c], c), columns[c].Width);
    if (m_gustColumn)
        m_list->InsertColumn(GustColumn, ColumnTitle(m_builtGust, GustColumn), m_builtGust.Width);
    // Column c shows at position Order of column c; anything but the five distinct positions keeps the
    // natural order. The list takes the column of each position.
    std::vector<int> order(ColumnCount, -1);
    bool valid = true;
    for (int c = 0; c < ColumnCount && valid; ++c) {
        const int position = columns[c].Order;
        valid = position >= 0 && position < ColumnCount && order[size_t(position)] < 0;
        if (valid)
            order[size_t(position)] = c;
    }
    if (!valid)
        std::iota(order.begin(), order.end(), 0);
    if (m_gustColumn) {
        // Its own place among the six, else just after Wind Speed wherever that shows.
        const int stored = m_builtGust.Order;
        const auto speed = std::find(order.begin(), order.end(), SpeedColumn);
        const auto at = stored >= 0 && stored <= ColumnCount ? order.begin() + stored : speed + 1;
        order.insert(at, GustColumn);
        m_list->setColumnHidden(GustColumn, !settings.m_gustShown[size_t(set)]);
    }
    m_list->SetColumnOrderArray(order);
    // Only the all-stations list sorts: a station's history stays newest first.
    m_list->SetSortable(choice == 0);
    if (choice == 0)
        m_list->SetSortOrder(
            SortedColumn(), m_doc.Settings().SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    m_columnsBuilt = true;
}

void CWindListView::SaveColumnLayout(int choice)
{
    if (choice < 0 || !m_attached)
        return;
    AppSettings& settings = m_doc.Settings();
    const int set = choice == 0 ? 0 : 1;
    ColumnSet& columns = settings.m_columns[set];
    // The five keep their places among themselves, as earlier versions read them, wherever the gust shows.
    int place = 0;
    for (const int c : m_list->GetColumnOrderArray()) {
        if (c < ColumnCount) {
            columns[c].Order = place++;
            columns[c].Width = m_list->GetColumnWidth(c);
        }
    }
    if (m_list->GetColumnCount() > GustColumn) {
        ListColumn& gust = settings.m_gustColumns[set];
        gust.Order = m_list->GetColumnPosition(GustColumn);
        const bool shown = !m_list->isColumnHidden(GustColumn);
        settings.m_gustShown[set] = shown;
        // A hidden column has no width of its own; the one it had comes back with it.
        if (shown) {
            gust.Width = m_list->GetColumnWidth(GustColumn);
            gust.HasStoredWidth = true;
        }
    }
}

void CWindListView::MarkStations()
{
    const AppSettings& settings = m_doc.Settings();
    if (settings.ListType != 0)
        return;
    if (!settings.TitleBarStation.isEmpty()) {
        const int item = m_list->FindItem(settings.TitleBarStation);
        if (item >= 0)
            m_list->SetItemImage(item, 1);
    }
    if (!settings.CompassStation.isEmpty()) {
        const int item = m_list->FindItem(settings.CompassStation);
        if (item >= 0)
            m_list->SetItemStateImage(item, 3);
    }
}

void CWindListView::ShowMarks()
{
    std::map<int, ListItemMark> marks;
    const StationMarks& stations = m_doc.Marks();
    if (m_doc.Settings().ListType == 0 && !stations.empty()) {
        // One pass over the rows' labels, however many stations have a mark.
        QString station;
        for (int item = 0; item < m_list->GetItemCount(); ++item) {
            m_list->GetCellText(item, 0, station);
            const auto found = stations.find(station);
            if (found != stations.end() && !found->second.IsEmpty())
                marks.emplace_hint(marks.end(), item, RowMark(found->second, m_speedUnit));
        }
    }
    m_list->SetItemMarks(std::move(marks));
}

void CWindListView::ShowCompassAlarm()
{
    if (!m_compass)
        return;
    const StationMarks& stations = m_doc.Marks();
    const auto found = stations.find(m_compass->Reading().station);
    m_compass->ShowAlarm(found != stations.end() && !found->second.alarms.empty());
}

void CWindListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int cx = event->size().width();
    const int cy = event->size().height();
    QRect choice = m_choice->geometry();
    choice = QRect(kMargin, cy - kMargin - choice.height(), std::max(1, cx - 2 * kMargin), choice.height());
    m_choice->setGeometry(choice);
    const int top = m_list->geometry().top();
    m_list->setGeometry(
        kMargin, top, std::max(1, cx - 2 * kMargin), std::max(1, choice.top() - kMargin - top));
    QRect picture = m_picture->geometry();
    picture.moveRight(cx - kMargin - 1);
    m_picture->setGeometry(picture);
}

int CWindListView::ChosenItem(QString& text) const
{
    text.clear();
    const QModelIndexList rows
        = m_list->selectionModel() ? m_list->selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty())
        return -1;
    const int item
        = std::min_element(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) {
              return a.row() < b.row();
          })->row();
    m_list->GetCellText(item, 0, text);
    return item;
}

std::unique_ptr<QMenu> CWindListView::ContextMenu()
{
    const AppSettings& settings = m_doc.Settings();
    if (settings.ListType != 0)
        return nullptr;
    QString chosen;
    ChosenItem(chosen);
    auto menu = std::make_unique<QMenu>(this);
    QAction* titleBar = menu->addAction(
        QStringLiteral("Show in Title Bar"), this, [this, chosen] { OnShowInTitleBar(chosen); });
    titleBar->setCheckable(true);
    titleBar->setChecked(chosen == settings.TitleBarStation);
    titleBar->setData(ID_SHOW_IN_TITLE_BAR);
    QAction* compass = menu->addAction(
        QStringLiteral("Show in Compass Window"), this, [this, chosen] { OnShowInCompass(chosen); });
    compass->setCheckable(true);
    compass->setChecked(chosen == settings.CompassStation && (chosen.isEmpty() || CompassShown()));
    compass->setData(ID_SHOW_IN_COMPASS);
    return menu;
}

std::unique_ptr<QMenu> CWindListView::ColumnMenu()
{
    if (!m_gustColumn)
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    QAction* gust = menu->addAction(QStringLiteral("Wind Gust"), this, [this](bool shown) {
        // The width it has while it shows is the one it comes back with.
        SaveColumnLayout(m_doc.Settings().ListType);
        m_list->setColumnHidden(GustColumn, !shown);
        if (shown && m_list->GetColumnWidth(GustColumn) <= 0)
            m_list->SetColumnWidth(GustColumn, ColumnOf(m_doc.Settings().ListType, GustColumn).Width);
        SaveColumnLayout(m_doc.Settings().ListType);
        StoreSettingsNow();
    });
    gust->setCheckable(true);
    gust->setChecked(!m_list->isColumnHidden(GustColumn));
    return menu;
}

void CWindListView::OnShowInTitleBar(const QString& chosen)
{
    QString& marked = m_doc.Settings().TitleBarStation;
    const int item = chosen.isEmpty() ? -1 : m_list->FindItem(chosen);
    if (chosen == marked) {
        marked.clear();
        if (item >= 0)
            m_list->SetItemImage(item, 0);
    } else {
        const int old = m_list->FindItem(marked);
        if (old >= 0)
            m_list->SetItemImage(old, 0);
        marked = chosen;
        if (item >= 0)
            m_list->SetItemImage(item, 1);
    }
    StoreSettingsNow();
    UpdateTitleText();
}

void CWindListView::OnShowInCompass(const QString& chosen)
{
    QString& marked = m_doc.Settings().CompassStation;
    const int item = chosen.isEmpty() ? -1 : m_list->FindItem(chosen);
    // The marked station of a compass that was closed shows it again rather than unmarking it.
    if (chosen == marked && (chosen.isEmpty() || CompassShown())) {
        marked.clear();
        if (item >= 0)
            m_list->SetItemStateImage(item, 0);
    } else {
        // An old station that is not in the list leaves no item with the compass picture.
        m_list->SetItemStateImage(std::max(-1, m_list->FindItem(marked)), 0);
        marked = chosen;
        if (item >= 0)
            m_list->SetItemStateImage(item, 3);
    }
    StoreSettingsNow();
    UpdateCompass();
    // A compass that the window manager closed comes back for the station chosen.
    if (!marked.isEmpty() && m_compass)
        m_compass->show();
}

bool CWindListView::CompassShown() const
{
    return m_compass && m_compass->isVisible();
}

std::unique_ptr<CObservationsRS> CWindListView::LatestReading(const QString& station)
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

void CWindListView::UpdateTitleText()
{
    const CWindDatabase& data = m_doc.Data();
    QString text;
    try {
        if (const std::unique_ptr<CObservationsRS> rs = LatestReading(m_doc.Settings().TitleBarStation)) {
            const QString* station = data.StationName(rs->m_StationID);
            text = (station ? *station : QString()) + u' ';
            if (!rs->m_WindSpeed.IsNull())
                text += WindText(rs->m_WindSpeed.Value(), Gust(*rs), m_speedUnit) + u' ';
            if (!rs->m_WindDirID.IsNull()) {
                if (const QString* direction = data.DirectionName(rs->m_WindDirID))
                    text += *direction + u' ';
            }
            if (!rs->m_AirTemp.IsNull())
                text += TemperatureText(rs->m_AirTemp.Value(), m_temperatureUnit)
                    + TemperatureSuffix(m_temperatureUnit) + u' ';
            text += rs->ShownTime().Format(QStringLiteral("%I:%M%p"));
        }
    } catch (const CDaoException& e) {
        Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
    }
    m_doc.SetTitle(text);
}

void CWindListView::UpdateCompass()
{
    if (!m_compass) {
        m_compass = std::make_unique<CCompassWnd>(m_doc.Settings());
        m_compass->Create(window()->frameGeometry());
    }
    const CWindDatabase& data = m_doc.Data();
    try {
        if (const std::unique_ptr<CObservationsRS> rs = LatestReading(m_doc.Settings().CompassStation)) {
            const QString* station = data.StationName(rs->m_StationID);
            const bool hasDirection = !rs->m_WindDirID.IsNull();
            const float* angle = hasDirection ? data.DirectionAngle(rs->m_WindDirID) : nullptr;
            const QString* direction = hasDirection ? data.DirectionName(rs->m_WindDirID) : nullptr;
            const bool hasSpeed = !rs->m_WindSpeed.IsNull();
            m_compass->ShowReading(station ? *station : QString(), angle ? *angle : 0.0f,
                direction ? *direction : QString(), hasSpeed ? rs->m_WindSpeed.Value() : 0.0f,
                // The arrow takes the mean in knots, whose 15 turn it red whatever the unit of the text.
                hasSpeed ? WindText(rs->m_WindSpeed.Value(), Gust(*rs), m_speedUnit) : QString(),
                rs->ShownTime(), hasSpeed && Gust(*rs));
        }
    } catch (const CDaoException& e) {
        Trace("DAO Exception: '%s'\n", qUtf8Printable(e.m_strDescription));
    }
    ShowCompassAlarm();
}
