#include "GraphView.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QResizeEvent>

#include "SeriesDlg.h"
#include "analysis/Units.h"
#include "settings/AppSettings.h"
#include "core/DateTime.h"
#include "core/DialogUnits.h"
#include "core/Hints.h"
#include "poll/WindDoc.h"
#include "res/DialogTemplates.h"
#include "res/Resource.h"

namespace {
constexpr int kMargin = 6;
} // namespace

CWindGraphView::CWindGraphView(CWindDoc& document, QWidget* parent)
    : QWidget(parent)
    , m_doc(document)
    , m_runModal([](QDialog& dialog) { return dialog.exec(); })
    , m_frame(new QFrame(this))
    , m_placeholder(new QComboBox(this))
    , m_seriesButton(new QPushButton(this))
{
    setObjectName(QStringLiteral("WindGraphView"));
    const DialogTemplate& form = GraphFormTemplate();
    setFont(DialogFont(form));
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
            m_frame->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_frame->setGeometry(rect);
            break;
        }
        case IDC_GRAPH_DAY:
            m_placeholder->setGeometry(rect.x(), rect.y(), rect.width(), m_placeholder->sizeHint().height());
            break;
        case IDC_SERIES:
            m_seriesButton->setObjectName(QStringLiteral("series"));
            m_seriesButton->setText(QString::fromUtf8(item.text));
            m_seriesButton->setGeometry(rect);
            break;
        }
    }
    connect(m_seriesButton, &QPushButton::clicked, this, &CWindGraphView::OnSeries);
    TakeUnits();
    document.AddView(this);
}

void CWindGraphView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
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
    setTabOrder(m_dayPicker, m_seriesButton);
    m_dayPicker->show();
    delete m_placeholder;
    m_placeholder = nullptr;
    connect(m_dayPicker, &QDateEdit::dateChanged, this, &CWindGraphView::OnDayChanged);
}

void CWindGraphView::OnUpdate(CView*, int hint)
{
    if (hint == HINT_SETTINGS_CHANGED)
        TakeUnits();
    update();
}

void CWindGraphView::TakeUnits()
{
    const AppSettings& settings = m_doc.Settings();
    m_units.speed = SpeedUnitNamed(settings.SpeedUnitName).value_or(SpeedUnit::Knots);
    m_units.temperature
        = TemperatureUnitNamed(settings.TemperatureUnitName).value_or(TemperatureUnit::Celsius);
}

void CWindGraphView::OnDayChanged()
{
    const QDate day = m_dayPicker->date();
    m_doc.m_graphDay = DateTime(day.year(), day.month(), day.day());
    m_doc.ReloadGraphData();
}

void CWindGraphView::OnSeries()
{
    AppSettings& settings = m_doc.Settings();
    CSeriesDlg dialog(settings.m_series, m_doc.Data(), this);
    if (m_runModal(dialog) != QDialog::Accepted)
        return;
    // Copies carry the texts and kinds only; the reload brings the points back.
    settings.m_series.clear();
    for (const GraphSeries& series : dialog.m_series)
        settings.m_series.push_back(series);
    m_doc.ReloadGraphData();
}

void CWindGraphView::DrawGraph(QPainter& painter, bool snapshot) const
{
    const QRect plot
        = snapshot ? QRect(0, 0, painter.device()->width(), painter.device()->height()) : m_frame->geometry();
    painter.setFont(font());
    ::DrawGraph(painter, plot, m_doc.Settings().m_series, snapshot, m_units);
    // The snapshot of an empty graph stays the bare background that clients know.
    if (!snapshot && m_doc.Settings().m_series.empty())
        DrawNoSeriesNote(painter, plot.adjusted(1, 1, -1, -1));
}

void CWindGraphView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().button());
    DrawGraph(painter, false);
}

void CWindGraphView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_dayPicker)
        return;
    const int cx = event->size().width();
    const int cy = event->size().height();
    QRect button = m_seriesButton->geometry();
    button.moveBottomRight(QPoint(cx - kMargin - 1, cy - kMargin - 1));
    m_seriesButton->setGeometry(button);

    QRect picker = m_dayPicker->geometry();
    picker.moveBottom(cy - kMargin - 1);
    picker.setLeft(kMargin);
    picker.setRight(button.left() - kMargin - 1);
    m_dayPicker->setGeometry(picker);

    QRect frame = m_frame->geometry();
    frame.setLeft(kMargin);
    frame.setRight(cx - kMargin - 1);
    frame.setBottom(picker.top() - kMargin - 1);
    m_frame->setGeometry(frame);
    update(frame.adjusted(1, 1, -1, -1));
}
