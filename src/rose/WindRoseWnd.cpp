/*
 * Shows one station's rose in a window and counts it again at each choice of station, speed or
 * period. The constructor builds the controls, fills them and counts once, and connects them to
 * Recount only after that. Recount turns the controls into a request, has m_counter answer it, and
 * keeps the rose and title in m_rose and m_title. The canvas, Save Picture and Copy all work from
 * those two, so they show the same count. When the stations cannot be listed, the window stays
 * open with the reason and without a rose.
 */
#include "WindRoseWnd.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "RoseCanvas.h"
#include "RoseCount.h"
#include "RoseDraw.h"
#include "RoseFile.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "db/WindDatabase.h"
#include "export/PictureFile.h"
#include "export/CsvExport.h"

namespace {
const QString Caption = QStringLiteral("Wind Rose");

// Now by the program's own Clock, in whole seconds, as the QDateTime that the period arithmetic
// here works on.
QDateTime LocalNow()
{
    const DateTimeFields now = Clock::Now().Fields();
    return QDateTime(QDate(now.year, now.month, now.day), QTime(now.hour, now.minute, now.second));
}
} // namespace

CWindRoseWnd::CWindRoseWnd(const QString& database, const QString& station, const QDateTime& graphFrom,
    const QDateTime& graphUntil, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_database(database)
    , m_graphFrom(graphFrom)
    , m_graphUntil(graphUntil)
    , m_canvas(new CRoseCanvas(this))
{
    setObjectName(QStringLiteral("WindRoseWnd"));
    setWindowTitle(Caption);
    // One invalid end replaces both, so that the graph's range is always a complete span.
    if (!m_graphFrom.isValid() || !m_graphUntil.isValid()) {
        m_graphUntil = LocalNow();
        m_graphFrom = m_graphUntil.addDays(-1);
    }

    m_save = new QPushButton(QStringLiteral("&Save Picture..."), this);
    m_save->setObjectName(QStringLiteral("savePicture"));
    m_copy = new QPushButton(QStringLiteral("&Copy"), this);
    m_copy->setObjectName(QStringLiteral("copy"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("close"));
    connect(m_save, &QPushButton::clicked, this, &CWindRoseWnd::SavePicture);
    connect(m_copy, &QPushButton::clicked, this, &CWindRoseWnd::Copy);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_copy);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    // This creates the station, speed and period controls, which the lines below use.
    layout->addWidget(CreateChoices());
    layout->addWidget(m_canvas, 1);
    layout->addLayout(buttons);

    // Without a gust in the record the rose counts mean speeds, as it always has.
    const bool gusts = FileHoldsGusts(database);
    // A hidden speed list stays at its first entry, Mean, so Recount needs no special case.
    m_speed->setVisible(gusts);
    m_speedLabel->setVisible(gusts);
    QString why;
    const QStringList stations = ExportableStations(database, &why).value_or(QStringList());
    m_station->addItems(stations);
    // findText gives -1 for a station the database does not have, which max turns into the first
    // entry.
    m_station->setCurrentIndex(std::max(0, m_station->findText(station, Qt::MatchExactly)));
    if (stations.isEmpty() && why.isEmpty())
        why = QStringLiteral("The database holds no station yet.");
    // Returning here leaves the choices unconnected, so no count is tried on a database that gave
    // no station.
    if (!why.isEmpty()) {
        m_canvas->Show(std::nullopt, QString(), why);
        m_save->setEnabled(false);
        m_copy->setEnabled(false);
        return;
    }
    Recount();
    // Connected only now, because filling the lists and selecting the station emit the same
    // signals, and each would have started a count of its own.
    connect(m_station, &QComboBox::currentIndexChanged, this, &CWindRoseWnd::Recount);
    connect(m_speed, &QComboBox::currentIndexChanged, this, &CWindRoseWnd::Recount);
    connect(m_period, &QComboBox::currentIndexChanged, this, &CWindRoseWnd::Recount);
    connect(m_from, &QDateEdit::dateChanged, this, &CWindRoseWnd::Recount);
    connect(m_to, &QDateEdit::dateChanged, this, &CWindRoseWnd::Recount);
}

CWindRoseWnd* CWindRoseWnd::Open(QWidget* parent, const QString& database, const QString& station,
    const QDateTime& graphFrom, const QDateTime& graphUntil)
{
    auto* window = new CWindRoseWnd(database, station, graphFrom, graphUntil, parent);
    // The window deletes itself when closed, so the caller's pointer is good only until then.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

QWidget* CWindRoseWnd::CreateChoices()
{
    auto* choices = new QWidget(this);
    m_station = new QComboBox(choices);
    m_station->setObjectName(QStringLiteral("station"));
    m_station->setMinimumContentsLength(16);
    m_period = new QComboBox(choices);
    m_period->setObjectName(QStringLiteral("period"));
    // The entries must stay in the order of the Period enum, because the list's index is compared
    // with its values.
    m_period->addItems({ QStringLiteral("Graph range"), QStringLiteral("Last 24 hours"),
        QStringLiteral("Last 7 days"), QStringLiteral("Last 30 days"), QStringLiteral("Last 365 days"),
        QStringLiteral("All"), QStringLiteral("Custom days") });
    m_speed = new QComboBox(choices);
    m_speed->setObjectName(QStringLiteral("speed"));
    // In the order of the Speed enum, for the same reason.
    m_speed->addItems({ QStringLiteral("Mean"), QStringLiteral("Gust") });
    const QDate today = LocalNow().date();
    // Six days back and today make seven whole days, both ends counted.
    m_from = new QDateEdit(today.addDays(-6), choices);
    m_from->setObjectName(QStringLiteral("from"));
    m_to = new QDateEdit(today, choices);
    m_to->setObjectName(QStringLiteral("to"));
    for (QDateEdit* day : { m_from, m_to }) {
        day->setCalendarPopup(true);
        day->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        day->setDateRange(FirstNamedDay(), LastNamedDay());
        // Off at first, since the list starts at the graph's range; the handler below switches the
        // boxes with the period.
        day->setEnabled(false);
    }
    connect(m_period, &QComboBox::currentIndexChanged, this, [this](int period) {
        m_from->setEnabled(period == CustomDays);
        m_to->setEnabled(period == CustomDays);
    });

    auto* row = new QHBoxLayout(choices);
    row->setContentsMargins(QMargins());
    // The buddy is the control that gets the focus when the label's underlined letter is pressed
    // with Alt.
    const auto label = [choices](const char* text, QWidget* buddy) {
        auto* name = new QLabel(QString::fromUtf8(text), choices);
        name->setBuddy(buddy);
        return name;
    };
    row->addWidget(label("S&tation:", m_station));
    row->addWidget(m_station, 1);
    row->addWidget(label("&Period:", m_period));
    row->addWidget(m_period);
    // Kept in a member, unlike the other labels, because the constructor hides it together with
    // its list.
    m_speedLabel = label("Spee&d:", m_speed);
    row->addWidget(m_speedLabel);
    row->addWidget(m_speed);
    row->addWidget(label("&From:", m_from));
    row->addWidget(m_from);
    row->addWidget(label("T&o:", m_to));
    row->addWidget(m_to);
    return choices;
}

std::pair<std::optional<QDateTime>, std::optional<QDateTime>> CWindRoseWnd::ChosenPeriod() const
{
    // Read once, so that both ends of a period count from the same moment.
    const QDateTime now = LocalNow();
    switch (m_period->currentIndex()) {
    case GraphRange:
        return { m_graphFrom, m_graphUntil };
    case Last24Hours:
        return { now.addDays(-1), now };
    case Last7Days:
        return { now.addDays(-7), now };
    case Last30Days:
        return { now.addDays(-30), now };
    case Last365Days:
        return { now.addDays(-365), now };
    case CustomDays: {
        // The two days may be given in either order. The end is exclusive, so it is the start of
        // the day after the last: 2026-12-16 to 2026-12-22 ends at the start of 2026-12-23.
        // startOfDay also copes with a day whose midnight is skipped by a clock change.
        const QDate from = std::min(m_from->date(), m_to->date());
        const QDate to = std::max(m_from->date(), m_to->date());
        return { from.startOfDay(), to.addDays(1).startOfDay() };
    }
    // All, and a list without a selection, leave both ends open.
    default:
        return { std::nullopt, std::nullopt };
    }
}

// Counts on the window's thread and returns when the new rose is shown, so the window does not
// respond in the meantime.
void CWindRoseWnd::Recount()
{
    WindRoseRequest request;
    request.database = m_database;
    request.station = m_station->currentText();
    request.gusts = m_speed->currentIndex() == GustSpeed;
    std::tie(request.from, request.until) = ChosenPeriod();
    // With custom days the boxes are the input and are left alone; with All there is no day to
    // show, so they keep their last ones.
    if (m_period->currentIndex() != CustomDays && request.from && request.until)
        ShowDays(*request.from, *request.until);
    const WindRoseCount count = m_counter.Count(request);
    // A failed count clears the earlier rose too, so that no picture of it can be saved under the
    // new title.
    m_rose = count.rose;
    m_title = RoseTitle(request);
    setWindowTitle(QStringLiteral("%1 - %2").arg(Caption, m_title));
    m_canvas->Show(m_rose, m_title, count.error);
    m_save->setEnabled(m_rose.has_value());
    m_copy->setEnabled(m_rose.has_value());
}

void CWindRoseWnd::ShowDays(const QDateTime& from, const QDateTime& until)
{
    // Whole days end at the midnight after the last one, which the title names.
    const bool wholeDays = from.time() == QTime(0, 0) && until.time() == QTime(0, 0);
    // Setting a day emits dateChanged, which is connected to Recount; unblocked, each change made
    // here would start another count inside the running one.
    const QSignalBlocker blockFrom(m_from);
    const QSignalBlocker blockTo(m_to);
    m_from->setDate(from.date());
    // A whole-day period until 2026-12-23 00:00 shows the 22nd as its last day, while one until
    // 14:00 on the 23rd shows the 23rd.
    m_to->setDate(wholeDays ? until.date().addDays(-1) : until.date());
}

void CWindRoseWnd::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel))
        close();
    else
        QWidget::keyPressEvent(event);
}

void CWindRoseWnd::SavePicture()
{
    // The button is disabled without a rose, but the method is public and can be called directly.
    if (!m_rose)
        return;
    // The picture is drawn afresh on the file palette, at its own size, instead of being taken
    // from the canvas with the desktop's colours.
    const QPalette palette = RoseFilePalette();
    const CWindRose& rose = *m_rose;
    SavePictureAs(this, Caption, QStringLiteral("Wind Rose.png"), QSize(RosePictureSide, RosePictureSide),
        m_title, palette.color(QPalette::Base), [&](QPainter& painter, const QRect& rect) {
            DrawWindRose(painter, QRectF(rect), rose, m_title, palette);
        });
}

void CWindRoseWnd::Copy()
{
    if (m_rose) {
        // The clipboard gets a pixel image of the same size and colours as a saved picture.
        QGuiApplication::clipboard()->setImage(
            WindRoseImage(*m_rose, m_title, QSize(RosePictureSide, RosePictureSide), RoseFilePalette()));
    }
}
