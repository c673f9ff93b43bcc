#include "WindListView.h"

#include <algorithm>
#include <utility>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QStringList>
#include <QTimerEvent>

#include "analysis/StationOrder.h"
#include "core/DialogUnits.h"
#include "core/Hints.h"
#include "core/ThemedBitmap.h"
#include "db/WindDatabase.h"
#include "poll/WindDoc.h"
#include "res/DialogTemplates.h"
#include "res/Strings.h"
#include "settings/AppSettings.h"
#include "settings/SettingsFile.h"
#include "widgets/ListCtrlEx.h"

namespace {
constexpr int kMargin = 6;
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
    , m_columns(document, *m_list)
    , m_marks(document, *m_list, m_columns)
    , m_menu(document, *m_list, m_columns, *this)
    , m_fill(document, *m_list, m_columns, *this, [this] { EndFill(); })
    , m_history(document, *m_list, m_columns, *this)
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
    connect(m_list, &CListCtrlEx::SortRequested, this, &CWindListView::OnSortRequested);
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
    m_columns.TakeUnits();
    document.AddView(this);
}

CWindListView::~CWindListView()
{
    SaveColumnLayout(m_doc.Settings().ListType);
    StoreSettingsNow();
}

void CWindListView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    m_attached = true;
    m_list->SetImageList(QPixmap(QString::fromLatin1(BitmapPath(IDB_MARKERS))), 12);
    // Beside the speed, so that the first column keeps its width and its pictures.
    m_list->SetAlarmImage(QPixmap(QString::fromLatin1(BitmapPath(IDB_ALARM))), SpeedColumn);
    m_columns.TakeUnits();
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

// Qt sends currentIndexChanged before activated when the user picks another entry. The flag set
// here tells OnChoiceActivated that this pick has already filled the list; an activation without
// the flag is a pick of the same entry.
void CWindListView::OnChoiceChanged()
{
    FillList();
    // The activation that follows within the same call, when the user made the change, refills no more.
    m_choiceJustChanged = true;
    // Runs after both signals are through. A change made without an activation therefore cannot
    // leave the flag set and swallow the user's next pick.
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
        const bool unitsChanged = m_columns.TakeUnits();
        if (unitsChanged && m_columns.AsSet(std::max(0, m_choice->currentIndex()))) {
            m_columns.ShowUnits();
            // The rules in the tooltips name speeds too.
            m_marks.ShowMarks();
        } else {
            m_columns.Discard();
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
        m_marks.ShowMarks();
        m_menu.ShowCompassAlarm();
        break;
    default:
        break;
    }
}

// Drives the animation and also notices the end of the poll: the first tick that finds the
// document no longer polling stops the timer, puts the idle picture back and enables the button.
// The button can thus stay disabled for about one interval longer than the poll.
void CWindListView::timerEvent(QTimerEvent* event)
{
    // Id 0 means that no animation runs.
    if (event->timerId() != m_animationTimer || m_animationTimer == 0) {
        QWidget::timerEvent(event);
        return;
    }
    if (m_doc.IsPolling()) {
        // m_frame starts at 0, so the first tick gives (0 + 1) % 2 = 1 and shows m_flying[1], the
        // next one m_flying[0].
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
    // The label holds its own copy of the pixmap, so the rebuilt one has to be set again. The
    // timer id tells whether a flying or the idle picture is due.
    m_picture->setPixmap(m_animationTimer != 0 ? m_flying[m_frame == 1 ? 1 : 0] : m_idle);
}

// Starts from the bitmap resources each time and not from pictures already themed, so repeated
// palette changes do not build on one another.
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

void CWindListView::SaveColumnLayout(int choice)
{
    if (choice < 0 || !m_attached)
        return;
    m_columns.SaveLayout(choice);
}

std::unique_ptr<QMenu> CWindListView::ContextMenu()
{
    return m_menu.Menu();
}

std::unique_ptr<QMenu> CWindListView::ColumnMenu()
{
    return m_columns.Menu(this);
}

void CWindListView::FillList()
{
    if (!m_attached)
        return;
    AppSettings& settings = m_doc.Settings();
    // Without a current entry (an empty choice list) the list shows every station, reading no entry's text.
    const int choice = std::max(0, m_choice->currentIndex());
    // The gust column comes by itself once the record holds a gust.
    if (m_columns.BuiltFor(choice)) {
        if (choice == 0) {
            m_fill.Keep();
            m_columns.ClearRows();
        }
    } else {
        m_fill.Forget();
        if (m_columns.Built())
            SaveColumnLayout(settings.ListType);
        m_columns.Build(choice);
    }
    settings.ListType = choice;
    // Without entries (no database yet) the stored station stays for a later start.
    if (m_choice->count() > 0)
        settings.ListStation = choice == 0 ? QString() : m_choice->itemText(choice);

    m_fill.Stop();
    m_history.Pause();
    if (choice != 0) {
        m_history.Fill(m_choice->itemText(choice));
        EndFill();
        return;
    }
    m_history.Close();
    m_fill.Start();
}

void CWindListView::EndFill()
{
    m_fill.EndKept();
    m_marks.MarkStations();
    m_marks.ShowMarks();
}

// Works from the bottom up: the choice box keeps its height at the lower edge and the list fills
// what is left. At a height of 300 a box of 24 starts at 270, and a list from 40 gets 270 - 6 - 40
// = 224. The max calls keep sizes at 1 or more in a tiny window.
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
    // The right edge of a QRect is its last pixel, hence the - 1: at a width of 200 it is 193,
    // which leaves 6 pixels free.
    picture.moveRight(cx - kMargin - 1);
    m_picture->setGeometry(picture);
}
