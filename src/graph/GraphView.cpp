/*
 * Keeps a graph pane in step with its document: the day goes into the document, the range and
 * series into its settings, and the document is then asked to reload. Its graphLoaded signal
 * brings the repaint. Painting, hovering and pictures all start from the settings' series, the
 * units held here and the loaded period, so the read-out fits what is drawn. The constructor
 * builds the pane around a placeholder that the initial update swaps for the day picker; handlers
 * that can run earlier test the picker for null.
 */
#include "GraphView.h"

#include <cstdint>
#include <optional>

#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QToolTip>

#include "GraphHover.h"
#include "export/PictureFile.h"
#include "SeriesDlg.h"
#include "analysis/Units.h"
#include "settings/AppSettings.h"
#include "settings/SettingsFile.h"
#include "core/DateTime.h"
#include "core/DialogUnits.h"
#include "core/Hints.h"
#include "db/WindDatabase.h"
#include "poll/WindDoc.h"
#include "res/DialogTemplates.h"
#include "res/Resource.h"
#include "rose/WindRoseWnd.h"

namespace {
// Also the tooltip and the accessible name, which keep the label when the row is too narrow for
// the check box's text.
const QString kFollowToday = QStringLiteral("Follow today");
// Pixels left free between neighbouring controls and along the view's edges.
constexpr int kMargin = 6;
// How often the view looks whether midnight has passed: a late reload by this much is not noticed.
constexpr int kClockWatchMs = 5000;
// The hover line: thin, and readable over the plot's teal whatever the series' colours.
const QColor HoverLineColour(255, 255, 255, 170);

QDate Today()
{
    const DateTimeFields today = DateTime::Now().Fields();
    return { today.year, today.month, today.day };
}

QDate DayOf(const DateTime& time)
{
    const DateTimeFields day = time.Fields();
    return { day.year, day.month, day.day };
}
} // namespace

CWindGraphView::CWindGraphView(CWindDoc& document, QWidget* parent)
    : QWidget(parent)
    , m_doc(document)
    , m_runModal([](QDialog& dialog) { return dialog.exec(); })
    , m_frame(new QFrame(this))
    , m_placeholder(new QComboBox(this))
    , m_seriesButton(new QPushButton(this))
    , m_rangeBox(new QComboBox(this))
    , m_followToday(new QCheckBox(kFollowToday, this))
    , m_clockWatch(new QTimer(this))
    , m_lastToday(Today())
{
    setObjectName(QStringLiteral("WindGraphView"));
    const DialogTemplate& form = GraphFormTemplate();
    setFont(DialogFont(form));
    // Measured from the view's font, so the template's font has to be set first.
    const DialogUnits units(font());
    for (const DialogItem& item : form.items) {
        const QRect rect = units.Rect(item);
        switch (item.id) {
        case IDC_GRAPH_FRAME: {
            // A black one-pixel border over the plot, which the view paints beneath it.
            m_frame->setObjectName(QStringLiteral("plotFrame"));
            m_frame->setFrameStyle(QFrame::Box | QFrame::Plain);
            m_frame->setLineWidth(1);
            QPalette black = m_frame->palette();
            black.setColor(QPalette::WindowText, Qt::black);
            m_frame->setPalette(black);
            // The frame covers the plot, and without this it would take the pointer moves and
            // right clicks that the view handles itself.
            m_frame->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_frame->setGeometry(rect);
            break;
        }
        case IDC_GRAPH_DAY:
            // The template's height for a drop-down is how far it drops, so the closed height
            // comes from the size hint.
            m_placeholder->setGeometry(rect.x(), rect.y(), rect.width(), m_placeholder->sizeHint().height());
            break;
        case IDC_SERIES:
            m_seriesButton->setObjectName(QStringLiteral("series"));
            m_seriesButton->setText(QString::fromUtf8(item.text));
            m_seriesButton->setGeometry(rect);
            break;
        }
    }
    m_rangeBox->setObjectName(QStringLiteral("graphRange"));
    // Each entry carries its number of days as item data; the selection below and OnRangeChanged
    // go by that number and not by the text.
    for (const int days : GraphDayChoices)
        m_rangeBox->addItem(days == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(days), days);
    m_rangeBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_followToday->setObjectName(QStringLiteral("followToday"));
    const AppSettings& settings = document.Settings();
    m_rangeBox->setCurrentIndex(m_rangeBox->findData(ShownGraphDays(settings)));
    m_followToday->setChecked(settings.GraphFollowsToday);
    PlaceRow(m_placeholder, m_placeholder->geometry().bottom());
    setTabOrder(m_placeholder, m_rangeBox);
    setTabOrder(m_rangeBox, m_followToday);
    setTabOrder(m_followToday, m_seriesButton);

    // Connected only after the controls are filled. A combo box selects its first entry as it
    // fills, so an earlier connection would have overwritten the stored range with the first
    // choice and asked for a reload.
    connect(m_seriesButton, &QPushButton::clicked, this, &CWindGraphView::OnSeries);
    connect(m_rangeBox, &QComboBox::currentIndexChanged, this, &CWindGraphView::OnRangeChanged);
    connect(m_followToday, &QCheckBox::toggled, this, &CWindGraphView::OnFollowToday);
    connect(m_clockWatch, &QTimer::timeout, this, &CWindGraphView::OnClockTick);
    // The read-out was taken from the points before the reload, so it goes before the new ones are
    // painted.
    connect(&document, &CWindDoc::graphLoaded, this, [this] {
        ClearHover();
        update();
    });
    m_clockWatch->start(kClockWatchMs);
    // Without tracking, Qt reports moves only while a button is held down, and hovering would show
    // nothing.
    setMouseTracking(true);
    TakeUnits();
    document.AddView(this);
}

// Works from right to left: the button stays put, the check box and then the range choice go
// beside it at their preferred widths, and the day control gets what is left.
void CWindGraphView::PlaceRow(QWidget* day, int bottom)
{
    const QRect button = m_seriesButton->geometry();
    const int height = day->height();
    // The day comes first: where it would not show whole, the check box gives up its text to its tooltip.
    m_followToday->setText(kFollowToday);
    // Text and tooltip start afresh at each layout, so the room is measured with the label on and
    // a row that has widened gets it back.
    m_followToday->setToolTip(QString());
    // The four margins are the one at the left edge and the three between the controls. With the
    // button at 400, a check box 100 wide and a range choice 60 wide, the day gets 400 - 100 - 60
    // - 24 = 216 pixels.
    const int room
        = button.left() - m_followToday->sizeHint().width() - m_rangeBox->sizeHint().width() - 4 * kMargin;
    if (room < day->sizeHint().width()) {
        m_followToday->setText(QString());
        m_followToday->setToolTip(kFollowToday);
    }
    m_followToday->setAccessibleName(kFollowToday);
    // The size hint is asked for again because it shrinks once the text is gone; the width saved
    // goes to the day. QRect's right edge is its last pixel, hence the extra 1 wherever a margin
    // is taken off.
    QRect follow(0, 0, m_followToday->sizeHint().width(), height);
    follow.moveBottomRight(QPoint(button.left() - kMargin - 1, bottom));
    m_followToday->setGeometry(follow);
    QRect range(0, 0, m_rangeBox->sizeHint().width(), height);
    range.moveBottomRight(QPoint(follow.left() - kMargin - 1, bottom));
    m_rangeBox->setGeometry(range);
    QRect place = day->geometry();
    place.moveBottom(bottom);
    place.setLeft(kMargin);
    place.setRight(range.left() - kMargin - 1);
    day->setGeometry(place);
}

void CWindGraphView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    // A repeated initial update keeps the picker and the day chosen in it.
    if (m_dayPicker)
        return;
    m_dayPicker = new QDateEdit(this);
    m_dayPicker->setObjectName(QStringLiteral("graphDay"));
    m_dayPicker->setGeometry(m_placeholder->geometry());
    m_dayPicker->setCalendarPopup(true);
    m_dayPicker->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    // Today, the graph day the document starts with.
    const DateTimeFields today = DateTime::Now().Fields();
    m_dayPicker->setDate(QDate(today.year, today.month, today.day));
    // The placeholder headed the tab chain and is about to be deleted, so the chain is set again
    // from the picker.
    setTabOrder(m_dayPicker, m_rangeBox);
    setTabOrder(m_rangeBox, m_followToday);
    setTabOrder(m_followToday, m_seriesButton);
    // A child created after its parent is on screen stays hidden until it is shown explicitly.
    m_dayPicker->show();
    delete m_placeholder;
    m_placeholder = nullptr;
    // Connected after the date is set, so that showing today does not itself start a reload.
    connect(m_dayPicker, &QDateEdit::dateChanged, this, &CWindGraphView::OnDayChanged);
}

void CWindGraphView::OnUpdate(CView*, int hint)
{
    if (hint == HINT_SETTINGS_CHANGED)
        TakeUnits();
    ClearHover();
    update();
}

// A settings name that matches no unit falls back to knots or Celsius, so there is a unit to draw
// with whatever the settings hold.
void CWindGraphView::TakeUnits()
{
    const AppSettings& settings = m_doc.Settings();
    m_units.speed = SpeedUnitNamed(settings.SpeedUnitName).value_or(SpeedUnit::Knots);
    m_units.temperature
        = TemperatureUnitNamed(settings.TemperatureUnitName).value_or(TemperatureUnit::Celsius);
}

// Runs for a day the user picks as well as for one set by OnFollowToday or OnClockTick. Setting
// the date already shown emits no signal and so reloads nothing.
void CWindGraphView::OnDayChanged()
{
    const QDate day = m_dayPicker->date();
    m_doc.m_graphDay = DateTime(day.year(), day.month(), day.day());
    m_doc.ReloadGraphData();
}

// Changes the settings in memory; unlike OnSeries it does not store them itself.
void CWindGraphView::OnRangeChanged()
{
    m_doc.Settings().GraphDays = m_rangeBox->currentData().toInt();
    m_doc.ReloadGraphData();
}

void CWindGraphView::OnFollowToday(bool on)
{
    m_doc.Settings().GraphFollowsToday = on;
    // Unticking leaves the picked day alone. Before the picker exists only the setting changes.
    if (!on || !m_dayPicker)
        return;
    // Marks today as seen, so the next clock tick does not take it for a new day and override a
    // day picked in the meantime.
    m_lastToday = Today();
    m_dayPicker->setDate(m_lastToday);
}

// Acts on a change of date, not on a difference from the picked day. If on 5 June the user picks 3
// June, the ticks leave it there until the first one on 6 June, which moves the picker to the 6th.
// The date is remembered even while the box is unticked.
void CWindGraphView::OnClockTick()
{
    const QDate today = Today();
    if (today == m_lastToday)
        return;
    m_lastToday = today;
    if (m_dayPicker && m_followToday->isChecked())
        m_dayPicker->setDate(today);
}

void CWindGraphView::HoverAt(const QPoint& pos)
{
    const QRect plot = m_frame->geometry();
    const std::vector<GraphSeries>& series = m_doc.Settings().m_series;
    // Laid out anew at each move from the same inputs as the painting, so there is no stored
    // layout to go stale.
    const GraphLayout layout
        = LayoutGraph(series, plot, FontTextMeasure(QFontMetrics(font(), this)), m_units, Period());
    const bool over = layout.drawn && pos.x() >= layout.left && pos.x() <= layout.right
        && pos.y() >= plot.top() && pos.y() <= plot.bottom();
    const CWindDatabase& data = m_doc.Data();
    const std::optional<GraphHover> hover = over
        ? ::HoverAt(layout, series, pos.x(),
            [&data](int id) {
                // An unknown identifier gives an empty name, which is how a DirectionNamer says
                // that it knows none.
                const QString* name = data.DirectionName(static_cast<std::int16_t>(id));
                return name ? *name : QString();
            })
        : std::nullopt;
    if (!hover) {
        ClearHover();
        return;
    }
    const QLine line(hover->x, layout.top, hover->x, layout.bottom);
    // Moving up or down within one time's column gives the same line and needs no repaint.
    if (line != m_hoverLine)
        update(plot);
    // The update only queues a paint, so the line stored here is the one it draws.
    m_hoverLine = line;
    m_hoverText = hover->text;
}

void CWindGraphView::ClearHover()
{
    // An empty text stands for no read-out; returning here spares a repaint for each move outside
    // the plot.
    if (m_hoverText.isEmpty())
        return;
    m_hoverText.clear();
    m_hoverLine = QLine();
    QToolTip::hideText();
    update(m_frame->geometry());
}

void CWindGraphView::mouseMoveEvent(QMouseEvent* event)
{
    HoverAt(event->position().toPoint());
    if (!m_hoverText.isEmpty())
        QToolTip::showText(event->globalPosition().toPoint(), m_hoverText, this);
    QWidget::mouseMoveEvent(event);
}

void CWindGraphView::leaveEvent(QEvent* event)
{
    ClearHover();
    QWidget::leaveEvent(event);
}

void CWindGraphView::OnSeries()
{
    AppSettings& settings = m_doc.Settings();
    // Asked of an open file only: the dialog never opens one, nor offers to create it.
    CWindDatabase& data = m_doc.Data();
    // The dialog edits its own copy of the list, so cancelling leaves the settings untouched.
    CSeriesDlg dialog(settings.m_series, data, data.Connection().IsOpen() && data.HoldsGusts(), this);
    if (m_runModal(dialog) != QDialog::Accepted)
        return;
    // Copies carry the texts and kinds only; the reload brings the points back.
    settings.m_series.clear();
    for (const GraphSeries& series : dialog.m_series)
        settings.m_series.push_back(series);
    StoreSettingsNow();
    m_doc.ReloadGraphData();
}

void CWindGraphView::DrawGraph(QPainter& painter, bool snapshot) const
{
    DrawPlot(painter,
        snapshot ? QRect(0, 0, painter.device()->width(), painter.device()->height()) : m_frame->geometry(),
        snapshot);
}

void CWindGraphView::DrawPlot(QPainter& painter, const QRect& plot, bool snapshot) const
{
    // HoverAt measures its layout in the view's font; a painter on a picture may start with
    // another, which would shift the plot's edges.
    painter.setFont(font());
    ::DrawGraph(painter, plot, m_doc.Settings().m_series, snapshot, m_units, Period());
    // The snapshot of an empty graph stays the bare background that clients know.
    if (!snapshot && m_doc.Settings().m_series.empty())
        DrawNoSeriesNote(painter, plot.adjusted(1, 1, -1, -1));
}

GraphPeriod CWindGraphView::Period() const
{
    // The days the points were loaded for: until a reload's series come, they are drawn as they were.
    return { m_doc.GraphDaysLoaded(), m_doc.GraphDayLoaded() };
}

// Covers whole days, from the start of the first to the start of the day after the last: with 10
// June picked and 3 days shown, from 8 June 0:00 to 11 June 0:00. With no series the station is
// left empty.
void CWindGraphView::OnWindRose()
{
    const std::vector<GraphSeries>& series = m_doc.Settings().m_series;
    const QDate last = DayOf(m_doc.m_graphDay);
    CWindRoseWnd::Open(window(), m_doc.Data().DatabasePath(),
        series.empty() ? QString() : series.front().m_station,
        last.addDays(1 - ShownGraphDays(m_doc.Settings())).startOfDay(), last.addDays(1).startOfDay());
}

// Drawn as on screen, including the note for an empty graph. The hover line stays out because
// paintEvent adds it separately.
QImage CWindGraphView::PlotPicture() const
{
    return PictureImage(m_frame->size(), Qt::transparent,
        [this](QPainter& painter, const QRect& plot) { DrawPlot(painter, plot, false); });
}

void CWindGraphView::OnSavePicture()
{
    // Hands over a drawing function instead of PlotPicture's pixels, so an SVG can be made of
    // shapes.
    SavePictureAs(this, QString(), QStringLiteral("Graph.png"), m_frame->size(), QStringLiteral("Graph"),
        Qt::transparent, [this](QPainter& painter, const QRect& plot) { DrawPlot(painter, plot, false); });
}

void CWindGraphView::OnCopyPicture()
{
    QGuiApplication::clipboard()->setImage(PlotPicture());
}

// The caller owns the menu although the view is its parent; deleting it also removes it from the
// view's children.
std::unique_ptr<QMenu> CWindGraphView::CreatePlotMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    menu->addAction(QStringLiteral("Wind &Rose..."), this, &CWindGraphView::OnWindRose);
    menu->addSeparator();
    menu->addAction(QStringLiteral("&Save Picture..."), this, &CWindGraphView::OnSavePicture);
    menu->addAction(QStringLiteral("&Copy"), this, &CWindGraphView::OnCopyPicture);
    return menu;
}

void CWindGraphView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_frame->geometry().contains(event->pos())) {
        QWidget::contextMenuEvent(event);
        return;
    }
    ClearHover();
    // exec returns once the menu closes, and the temporary pointer keeps the menu alive until
    // then.
    CreatePlotMenu()->exec(event->globalPos());
}

void CWindGraphView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().button());
    DrawGraph(painter, false);
    if (!m_hoverText.isEmpty()) {
        // Width 0 makes a cosmetic pen, one pixel wide under any scaling.
        painter.setPen(QPen(HoverLineColour, 0));
        painter.drawLine(m_hoverLine);
    }
}

// Until the picker exists the controls keep their template places. Afterwards the order matters:
// the row is measured from the button's new place, and the frame ends above the row. The frame's
// top stays as the template set it.
void CWindGraphView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_dayPicker)
        return;
    const int width = event->size().width();
    const int height = event->size().height();
    QRect button = m_seriesButton->geometry();
    // In a view 600 wide the button's last pixel column is 593, which leaves 594 to 599 as the
    // margin.
    button.moveBottomRight(QPoint(width - kMargin - 1, height - kMargin - 1));
    m_seriesButton->setGeometry(button);

    PlaceRow(m_dayPicker, height - kMargin - 1);

    QRect frame = m_frame->geometry();
    frame.setLeft(kMargin);
    frame.setRight(width - kMargin - 1);
    frame.setBottom(m_dayPicker->geometry().top() - kMargin - 1);
    m_frame->setGeometry(frame);
    update(frame.adjusted(1, 1, -1, -1));
}
