/*
 * Runs the wind graph view against a real document and a temporary database, and checks its
 * control layout, painting, snapshot file, units, day and range choices, plot menu and loading. A
 * test typically changes a setting or works a control, which makes the document reload its series
 * beside the window. Loaded points may be checked only after WaitForGraph, since a reload returns
 * before its series change. Pictures are mostly checked by drawing the same series again with
 * DrawGraph and comparing pixels, so no reference images are kept.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "DbRows.h"
#include "GuiApp.h"
#include "HintLog.h"
#include "ListenedPipe.h"
#include "ScopedClock.h"
#include "TempDatabase.h"
#include "TempHome.h"
#include "TestPrompt.h"
#include "TraceCapture.h"
#include "settings/AppSettings.h"
#include "core/Hints.h"
#include "db/WindDatabase.h"
#include "graph/GraphDraw.h"
#include "graph/GraphSnapshot.h"
#include "graph/GraphView.h"
#include "graph/SeriesDlg.h"
#include "poll/WindDoc.h"
#include "rose/WindRoseWnd.h"

namespace {
// The plot's background. The paint and empty-graph tests compare pixels with exactly this colour,
// so a change to the drawing's background has to be made here too.
const QColor kBackground(0, 128, 128);

// Makes a solid series that has no points yet; the points come when the document reloads. Station
// and reading are given as the texts a user would choose, and the tests look for the colour's pure
// pixels in the pictures.
GraphSeries Series(const char* station, const char* reading, const char* colour)
{
    GraphSeries series;
    series.SetStation(QString::fromUtf8(station));
    series.SetReading(QString::fromUtf8(reading));
    series.SetStyle(QStringLiteral("Solid"));
    series.SetColour(QString::fromUtf8(colour));
    return series;
}

// Gives each test its own database, settings, document and clock. One station, number 1, has two
// readings on 21 December (speeds 4 and 12) and two on 22 December (20 and 25), so a test can tell
// from counts, values and times which day was loaded.
class GraphView : public testing::Test {
protected:
    void SetUp() override
    {
        // The data object was built with a reference to the settings while they had no path to
        // this database, so the path has to be set before the caches are loaded through it.
        m_settings.Database = m_temp.Create();
        ASSERT_TRUE(m_data.LoadCaches());
        m_data.Connection().Execute(QStringLiteral("INSERT INTO Station (Station) VALUES ('Sandy Point')"));
        // The values are station, time, temperature, direction and speed. Later checks rest on
        // these rows: 12 as the first wind speed loaded for 21 December, and 8 as the highest
        // temperature of 22 December.
        InsertObservations(m_data.Connection(),
            QStringLiteral(
                "VALUES (1, '2026-12-21 08:00:00', 5, 1, 4), (1, '2026-12-21 16:00:00', "
                "6, 2, 12), (1, '2026-12-22 09:00:00', 7, 3, 20), (1, '2026-12-22 09:30:00', 8, 4, 25)"));
    }

    // A day of readings every half hour on 20 December, speeds from 2 to 32 knots and temperatures from
    // -3 to 11 C, and the settings' series of the station's speed and temperature.
    void RecordWindyDay()
    {
        for (int i = 0; i < 48; ++i) {
            // Swings between 0 and 1, and the temperature falls as the speed rises. At i = 0 it is
            // 0.5, giving 17 knots and 4 C; at i = 11 it is almost 1, giving about 32 knots and -3
            // C.
            const double swing = 0.5 + 0.5 * std::sin(i / 7.0);
            // Two readings an hour: i = 17 gives hour 8 and minute 30, so 08:30. Both are padded
            // to two digits, because the times are stored and compared as text.
            InsertObservations(m_data.Connection(),
                QStringLiteral("VALUES (1, '2026-12-20 %1:%2:00', %3, 1, %4)")
                    .arg(i / 2, 2, 10, QLatin1Char('0'))
                    .arg(i % 2 * 30, 2, 10, QLatin1Char('0'))
                    .arg(-3 + 14 * (1 - swing))
                    .arg(2 + 30 * swing));
        }
        m_settings.m_series.push_back(Series("Sandy Point", "Wind Speed", "Blue"));
        m_settings.m_series.push_back(Series("Sandy Point", "Temperature", "Red"));
        // The series and the day must both be in place before the reload, which reads the database
        // for what they say at that moment.
        m_doc.m_graphDay = DateTime(2026, 12, 20);
        m_doc.ReloadGraphData();
        WaitForGraph();
    }

    // Until the series hold what the latest reload read.
    void WaitForGraph()
    {
        // Waiting runs the event loop, and gives up after five seconds. A failed assertion here
        // leaves only this helper, so the calling test still goes on to its own checks.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_doc.IsLoadingGraph(); }, 5000));
    }

    // The settings' series drawn as the snapshot draws them, in the view's font and the given units.
    QImage Drawn(const CWindGraphView& view, const GraphUnits& units) const
    {
        // A new image has undefined pixels, so equal pictures also show that the drawing covers
        // the whole rectangle.
        QImage image(SnapshotWidth, SnapshotHeight, QImage::Format_RGB32);
        QPainter painter(&image);
        // A painter on an image does not start with the view's font; without this line the labels,
        // and the layout measured from them, could differ from the view's.
        painter.setFont(view.font());
        DrawGraph(painter, image.rect(), m_settings.m_series, true, units);
        return image;
    }

    // A view as the main window has it: initial update done, shown at a size.
    std::unique_ptr<CWindGraphView> Open(int width = 500, int height = 320)
    {
        auto view = std::make_unique<CWindGraphView>(m_doc);
        view->OnInitialUpdate();
        view->resize(width, height);
        view->show();
        // An expectation rather than an assertion, because a fatal assertion cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    // The order of the members matters. The application must exist before any widget, and the
    // settings and data before the document that refers to them; destruction runs the other way,
    // so the document goes first.
    GuiApp m_gui;
    // The tests' today is 22 December 2026, early afternoon. The day picker's first date and the
    // "Follow today" test are reckoned from it.
    ScopedClock m_clock { DateTime(2026, 12, 22, 14, 35, 0) };
    TempDatabase m_temp;
    TestPrompt m_prompt;
    AppSettings m_settings;
    CWindDatabase m_data { m_settings };
    CWindDoc m_doc { m_settings, m_data };
};
} // namespace

TEST_F(GraphView, initialUpdate_putsTheDayPickerInThePlaceholdersPlaceAndTabPosition)
{
    CWindGraphView view(m_doc);
    const auto combos = view.findChildren<QComboBox*>();
    ASSERT_EQ(combos.size(), 2);
    const QComboBox* placeholderBox = combos.first() == view.RangeBox() ? combos.last() : combos.first();
    // Copied by value, because the initial update takes the placeholder away and its pointer must
    // not be used after that.
    const QRect placeholder = placeholderBox->geometry();
    EXPECT_EQ(view.DayPicker(), nullptr);

    view.OnInitialUpdate();
    QDateEdit* picker = view.DayPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->geometry(), placeholder);
    EXPECT_EQ(view.findChildren<QComboBox*>(), QList<QComboBox*>({ view.RangeBox() }));
    EXPECT_TRUE(picker->calendarPopup());
    EXPECT_EQ(picker->displayFormat(), QLocale().dateFormat(QLocale::LongFormat));
    EXPECT_EQ(picker->date(), QDate(2026, 12, 22));
    // The range choice and "Follow today" come between the picker and the button.
    const auto after = [](QWidget* widget) {
        // The focus chain also runs through a widget's own children, such as the line edit inside
        // a date edit. Skipping the descendants gives the next separate control, which is what a
        // user reaches with Tab.
        QWidget* next = widget->nextInFocusChain();
        while (widget->isAncestorOf(next))
            next = next->nextInFocusChain();
        return next;
    };
    EXPECT_EQ(after(picker), view.RangeBox());
    EXPECT_EQ(after(view.RangeBox()), static_cast<QWidget*>(view.FollowTodayBox()));
    EXPECT_EQ(after(view.FollowTodayBox()), view.SeriesButton());
    EXPECT_EQ(view.SeriesButton()->text(), u"&Series...");
}

TEST_F(GraphView, resize_keepsTheControlsSixPixelsFromTheEdges_onlyOnceThePickerExists)
{
    {
        // Without the initial update there is no picker to lay out against, so a resize must leave
        // the button where it was built.
        CWindGraphView early(m_doc);
        const QRect button = early.SeriesButton()->geometry();
        early.resize(500, 320);
        early.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&early));
        EXPECT_EQ(early.SeriesButton()->geometry(), button);
    }

    CWindGraphView view(m_doc);
    view.OnInitialUpdate();
    // The sizes and the frame's top are taken before any resize, as these must stay the same while
    // the positions follow the pane.
    const QSize buttonSize = view.SeriesButton()->size();
    const int pickerHeight = view.DayPicker()->height();
    const int frameTop = view.PlotFrame()->y();
    for (const QSize size : { QSize(500, 320), QSize(260, 150) }) {
        SCOPED_TRACE(size.width());
        view.resize(size);
        view.show();
        // Delivers waiting layout and resize events now, so that the geometry read next belongs to
        // the new size.
        QCoreApplication::sendPostedEvents();
        const QRect button = view.SeriesButton()->geometry();
        EXPECT_EQ(button.size(), buttonSize);
        // The edge is x plus width, because QRect's right() is one pixel less. At 500 pixels wide
        // the button ends at 494, and at 260 it ends at 254.
        EXPECT_EQ(button.x() + button.width(), size.width() - 6);
        EXPECT_EQ(button.y() + button.height(), size.height() - 6);
        const QRect picker = view.DayPicker()->geometry();
        EXPECT_EQ(picker.height(), pickerHeight);
        EXPECT_EQ(picker.x(), 6);
        EXPECT_EQ(picker.y() + picker.height(), size.height() - 6);
        // Picker, range, check box and button in a row, six pixels apart, bottoms aligned.
        const QRect range = view.RangeBox()->geometry();
        const QRect follow = view.FollowTodayBox()->geometry();
        EXPECT_EQ(picker.x() + picker.width(), range.x() - 6);
        EXPECT_EQ(range.x() + range.width(), follow.x() - 6);
        EXPECT_EQ(follow.x() + follow.width(), button.x() - 6);
        EXPECT_EQ(range.bottom(), picker.bottom());
        EXPECT_EQ(follow.bottom(), picker.bottom());
        const QRect frame = view.PlotFrame()->geometry();
        EXPECT_EQ(frame.y(), frameTop);
        EXPECT_EQ(frame.x(), 6);
        EXPECT_EQ(frame.x() + frame.width(), size.width() - 6);
        EXPECT_EQ(frame.y() + frame.height(), picker.y() - 6);
    }
}

TEST_F(GraphView, paint_fillsTheFrameWithTheGraphOnTheButtonFace)
{
    const auto view = Open();
    const QImage shot = view->grab().toImage();
    const QRect frame = view->PlotFrame()->geometry();
    // Three pixels in is past the one-pixel black border, whose two opposite corners are checked
    // next; (2, 2) lies in the six-pixel margin outside the frame, where the button colour shows.
    EXPECT_EQ(shot.pixelColor(frame.topLeft() + QPoint(3, 3)), kBackground);
    EXPECT_EQ(shot.pixelColor(frame.topLeft()), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(frame.bottomRight()), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(2, 2), view->palette().color(QPalette::Button));
}

TEST_F(GraphView, noSeries_saysHowToGetOneCentredAndWrappedToAPaneOfAnyWidth)
{
    // The least number of text lines tells wrapping from clipping: a pane 170 pixels wide must
    // break the note into at least three lines, while at 500 one is enough.
    struct Case {
        int width;
        bool dark;
        int leastLines;
        const char* picture;
    };
    const Case cases[] = {
        { 500, false, 1, "empty-graph-light.png" },
        { 500, true, 1, "empty-graph-dark.png" },
        { 170, false, 3, "empty-graph-narrow.png" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        auto view = Open(c.width);
        if (c.dark) {
            // Changes the window, button and base colours and their texts, yet the search below
            // still looks for black ink: the note keeps the plot's axis colour whatever the
            // palette is.
            QPalette dark = view->palette();
            for (const auto role : { QPalette::Window, QPalette::Button, QPalette::Base })
                dark.setColor(role, QColor(45, 45, 48));
            for (const auto role : { QPalette::WindowText, QPalette::ButtonText, QPalette::Text })
                dark.setColor(role, QColor(230, 230, 230));
            view->setPalette(dark);
        }
        const QImage shot = view->grab().toImage();
        // For a person to look at; nothing compares it.
        EXPECT_TRUE(shot.save(QString::fromLatin1(c.picture)));

        // The axis colour's pixels inside the frame, and the rows of text they make.
        const QRect inside = view->PlotFrame()->geometry().adjusted(1, 1, -1, -1);
        // Grows to the smallest rectangle around the black pixels. The frame's own border is black
        // as well, so the scan has to stay one pixel inside it.
        QRect ink;
        int lines = 0;
        bool inLine = false;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            bool inked = false;
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if (shot.pixelColor(x, y) == QColor(Qt::black)) {
                    ink |= QRect(x, y, 1, 1);
                    inked = true;
                }
            }
            // Counts a line where an inked row follows a blank one. Rows blank, ink, ink, blank,
            // ink make two lines, as the second inked row goes on with the first line.
            lines += inked && !inLine ? 1 : 0;
            inLine = inked;
        }
        ASSERT_FALSE(ink.isEmpty());
        const std::string where = testing::PrintToString(ink) + " in " + testing::PrintToString(inside);
        // The text must keep four pixels clear of the border on all sides, and its middle may be
        // off by up to three pixels, which leaves room for rounding and for uneven letter shapes.
        EXPECT_TRUE(inside.adjusted(4, 4, -4, -4).contains(ink)) << where;
        EXPECT_LE(std::abs(ink.center().x() - inside.center().x()), 3) << where;
        EXPECT_LE(std::abs(ink.center().y() - inside.center().y()), 3) << where;
        EXPECT_GE(lines, c.leastLines);
    }

    // Once a series is chosen the note goes, though the series has no points to draw yet.
    m_settings.m_series.push_back(Series("Nowhere", "Wind Speed", "Blue"));
    const auto view = Open();
    const QImage shot = view->grab().toImage();
    const QRect inside = view->PlotFrame()->geometry().adjusted(1, 1, -1, -1);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ASSERT_EQ(shot.pixelColor(x, y), kBackground) << x << "," << y;
    }
}

TEST_F(GraphView, dayChange_setsTheGraphDayAtMidnightAndReloads)
{
    m_settings.m_series.push_back(Series("Sandy Point", "Wind Speed", "Blue"));
    const auto view = Open();
    HintLog log;
    // The log is registered as a second view of the document, to record the hints that go out to
    // views. It must be removed before the test ends, because the document outlives this local
    // object.
    m_doc.AddView(&log);

    view->DayPicker()->setDate(QDate(2026, 12, 21));
    WaitForGraph();
    EXPECT_EQ(m_doc.m_graphDay, DateTime(2026, 12, 21));
    // Exactly one hint: a change of day may not notify the views twice.
    EXPECT_EQ(log.hints, std::vector<int>({ HINT_DATA_CHANGED }));
    const GraphSeries& loaded = m_settings.m_series.front();
    ASSERT_EQ(loaded.m_points.size(), 2u);
    // The points run from newest to oldest: the first is the 12 knots of 16:00, which is also the
    // last time, and the 4 knots of 08:00 come after it.
    EXPECT_EQ(loaded.m_points.front().value, 12.0f);
    EXPECT_EQ(loaded.m_lastTime, DateTime(2026, 12, 21, 16, 0, 0));
    m_doc.RemoveView(&log);
}

TEST_F(GraphView, seriesDialog_replacesTheListOnOkAndLeavesItOnCancel)
{
    m_settings.m_series.push_back(Series("Sandy Point", "Wind Speed", "Blue"));
    m_doc.ReloadGraphData();
    WaitForGraph();
    const auto view = Open();

    // Cancel comes first, so the size check in the second round also proves that the series added
    // in the cancelled round was dropped.
    for (const bool confirm : { false, true }) {
        SCOPED_TRACE(confirm);
        // The runner takes the place of showing the dialog, so the test can edit its list and
        // choose the answer without blocking. The cast throws if the view opens any other kind of
        // dialog.
        view->SetModalRunner([confirm](QDialog& dialog) {
            auto& series = dynamic_cast<CSeriesDlg&>(dialog);
            EXPECT_EQ(series.m_series.size(), 1u);
            // The dialog's series come without points although the document's were loaded just
            // before, so an accepted list needs the reload that is waited for below.
            EXPECT_TRUE(series.m_series.front().m_points.empty());
            series.m_series.push_back(Series("Sandy Point", "Temperature", "Red"));
            return confirm ? QDialog::Accepted : QDialog::Rejected;
        });
        view->SeriesButton()->click();
        WaitForGraph();
    }
    ASSERT_EQ(m_settings.m_series.size(), 2u);
    EXPECT_EQ(m_settings.m_series[1].m_reading, u"Temperature");
    EXPECT_EQ(m_settings.m_series[1].m_kind, ReadingTemperature);
    // Reloaded for the graph day, 22 December.
    EXPECT_EQ(m_settings.m_series[0].m_points.size(), 2u);
    // The temperatures of 22 December are 7 and 8, so a highest value of 8 shows that the added
    // series was loaded and not just stored.
    EXPECT_EQ(m_settings.m_series[1].m_maxValue, 8.0f);
}

TEST_F(GraphView, snapshot_needsAGraphViewAndWritesTheWholePicture)
{
    const QString path = m_temp.FilePath(QStringLiteral("graph.bmp"));
    // With no graph view attached to the document the call fails, and it must not leave an empty
    // or partial file behind.
    EXPECT_FALSE(GetWindGraph(m_doc, path));
    EXPECT_FALSE(QFileInfo::exists(path));

    CWindGraphView view(m_doc);
    view.OnInitialUpdate();
    ASSERT_TRUE(GetWindGraph(m_doc, path));
    const QByteArray bmp = ReadFileBytes(path);
    // 118 bytes come ahead of the pixels and 90000 bytes hold them. A pixel takes four bits, so a
    // byte of 0x66 is two neighbouring pixels of colour 6.
    ASSERT_EQ(bmp.size(), 90118);
    // No series: every pixel is the background, colour 6 of the table.
    EXPECT_EQ(bmp.mid(118), QByteArray(90000, char(0x66)));

    // With a line, the file reads back as the very picture the view draws, replacing the first file.
    m_settings.m_series.push_back(Series("Sandy Point", "Wind Speed", "Blue"));
    m_doc.ReloadGraphData();
    WaitForGraph();
    ASSERT_TRUE(GetWindGraph(m_doc, path));
    QImage drawn(SnapshotWidth, SnapshotHeight, QImage::Format_RGB32);
    {
        QPainter painter(&drawn);
        // The painter's block ends before the image is compared, because a painter has to be
        // finished before its image is read.
        view.DrawGraph(painter, true);
    }
    const QImage read(path, "BMP");
    ASSERT_EQ(read.size(), drawn.size());
    EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), drawn);
    // Two blank pictures would be equal as well; counting pure blue pixels proves that the line
    // was really drawn.
    int blue = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x)
            blue += drawn.pixelColor(x, y) == QColor(Qt::blue) ? 1 : 0;
    }
    EXPECT_GT(blue, 0);
}

TEST_F(GraphView, snapshotToAPipe_answersFalseAtOnceAndPutsNothingIntoIt)
{
    const QString path = m_temp.FilePath(QStringLiteral("graph.bmp"));
    // The pipe stands at the very path the snapshot is to be written to, with a listener, so that
    // anything written would be waiting in it.
    const ListenedPipe pipe(path);
    ASSERT_TRUE(pipe.IsReady());
    // The view is needed here: without one the snapshot would fail for that reason alone and never
    // get as far as the path.
    CWindGraphView view(m_doc);
    view.OnInitialUpdate();
    TraceCapture trace;
    EXPECT_FALSE(GetWindGraph(m_doc, path));
    EXPECT_EQ(pipe.Waiting(), 0);
    // Compares the whole trace, so any further message would fail the test as well.
    EXPECT_EQ(trace.All(),
        QStringLiteral("Cannot write the bitmap file '%1': it is not a regular file\n").arg(path));
}

TEST_F(GraphView, defaultOrUnknownUnitNames_drawTheGraphInKnotsAndCelsius)
{
    RecordWindyDay();
    struct Case {
        const char* speed;
        const char* temperature;
    };
    // The usual names, empty ones, names that are no known unit, and the usual names in the wrong
    // case must all give the same picture.
    const Case cases[] = { { "kts", "C" }, { "", "" }, { "knots", "Kelvin" }, { "KTS", "c" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.speed) + " " + c.temperature);
        m_settings.SpeedUnitName = QString::fromUtf8(c.speed);
        m_settings.TemperatureUnitName = QString::fromUtf8(c.temperature);
        // A new view in each round, made after the names are set, so that it cannot carry over
        // units from the round before.
        CWindGraphView view(m_doc);
        QImage snapshot(SnapshotWidth, SnapshotHeight, QImage::Format_RGB32);
        {
            QPainter painter(&snapshot);
            view.DrawGraph(painter, true);
        }
        // The drawing of a caller that names no units, exactly.
        QImage plain(SnapshotWidth, SnapshotHeight, QImage::Format_RGB32);
        {
            QPainter painter(&plain);
            painter.setFont(view.font());
            DrawGraph(painter, plain.rect(), m_settings.m_series, true);
        }
        EXPECT_EQ(snapshot, plain);
        // Guards the comparison above: if the units made no visible difference, equal pictures
        // would prove nothing. The day has both speeds and temperatures, so changing either unit
        // alone must show.
        EXPECT_NE(snapshot, Drawn(view, { SpeedUnit::MetresPerSecond, TemperatureUnit::Celsius }));
        EXPECT_NE(snapshot, Drawn(view, { SpeedUnit::Knots, TemperatureUnit::Fahrenheit }));
    }
}

TEST_F(GraphView, snapshotAndPane_showTheSettingsUnits)
{
    RecordWindyDay();
    struct Case {
        const char* speed;
        const char* temperature;
        GraphUnits units;
        bool dark;
        const char* picture;
    };
    const Case cases[] = {
        { "km/h", "F", { SpeedUnit::KilometresPerHour, TemperatureUnit::Fahrenheit }, false,
            "graph-kmh-f-light.png" },
        { "km/h", "F", { SpeedUnit::KilometresPerHour, TemperatureUnit::Fahrenheit }, true,
            "graph-kmh-f-dark.png" },
        { "Beaufort", "C", { SpeedUnit::Beaufort, TemperatureUnit::Celsius }, false,
            "graph-beaufort-light.png" },
        { "Beaufort", "C", { SpeedUnit::Beaufort, TemperatureUnit::Celsius }, true,
            "graph-beaufort-dark.png" },
    };
    // All rounds write to the same path, so each snapshot has to replace the one before it.
    const QString path = m_temp.FilePath(QStringLiteral("graph.bmp"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        m_settings.SpeedUnitName = QString::fromUtf8(c.speed);
        m_settings.TemperatureUnitName = QString::fromUtf8(c.temperature);
        const auto view = Open(600, 320);
        view->DayPicker()->setDate(QDate(2026, 12, 20));
        WaitForGraph();
        if (c.dark) {
            // The palette is changed before both pictures are made. The expected drawings are
            // given no palette, so the plot must look the same in a light and a dark window.
            QPalette dark = view->palette();
            for (const auto role : { QPalette::Window, QPalette::Button, QPalette::Base })
                dark.setColor(role, QColor(45, 45, 48));
            for (const auto role : { QPalette::WindowText, QPalette::ButtonText, QPalette::Text })
                dark.setColor(role, QColor(230, 230, 230));
            view->setPalette(dark);
        }

        ASSERT_TRUE(GetWindGraph(m_doc, path));
        const QImage expected = Drawn(*view, c.units);
        EXPECT_EQ(QImage(path, "BMP").convertToFormat(QImage::Format_RGB32), expected);
        // Shows that the case's units change the picture; a view that ignored the settings would
        // otherwise go unnoticed.
        EXPECT_NE(expected, Drawn(*view, {}));

        // The pane draws the same units in its frame, as a window paints: with the painter's own hints.
        const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // For a person to look at; nothing compares it.
        EXPECT_TRUE(shot.save(QString::fromLatin1(c.picture)));
        const QRect frame = view->PlotFrame()->geometry();
        // As large as the whole window, so that the graph is drawn at the frame's own position and
        // the two pictures can be cut with the same rectangle.
        QImage pane(shot.size(), QImage::Format_RGB32);
        pane.fill(view->palette().color(QPalette::Button));
        {
            QPainter painter(&pane);
            painter.setFont(view->font());
            DrawGraph(painter, frame, m_settings.m_series, false, c.units);
        }
        // The outermost pixel belongs to the frame's border, which DrawGraph does not have to
        // reproduce, so it is left out of the comparison.
        const QRect inside = frame.adjusted(1, 1, -1, -1);
        EXPECT_EQ(shot.copy(inside), pane.copy(inside));
    }
}

TEST_F(GraphView, settingsChangeHint_takesTheUnitsAgainAndRepaints)
{
    RecordWindyDay();
    const auto view = Open(600, 320);
    view->DayPicker()->setDate(QDate(2026, 12, 20));
    WaitForGraph();
    // Lets paints still pending from opening the view and changing the day happen before the
    // counter is installed; otherwise one of them could pass for the repaint under test.
    QCoreApplication::processEvents();

    // Counts the view's paint events from outside. The filter returns false, so each event still
    // reaches the view and is handled as usual.
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } count;
    view->installEventFilter(&count);
    m_settings.SpeedUnitName = QStringLiteral("mph");
    m_settings.TemperatureUnitName = QStringLiteral("F");
    // No control is touched and nothing is reloaded: the hint alone has to make the view take the
    // new unit names and paint again.
    m_doc.UpdateAllViews(nullptr, HINT_SETTINGS_CHANGED);
    EXPECT_TRUE(QTest::qWaitFor([&count] { return count.paints > 0; }, 5000));

    QImage snapshot(SnapshotWidth, SnapshotHeight, QImage::Format_RGB32);
    {
        QPainter painter(&snapshot);
        view->DrawGraph(painter, true);
    }
    EXPECT_EQ(snapshot, Drawn(*view, { SpeedUnit::MilesPerHour, TemperatureUnit::Fahrenheit }));
    view->removeEventFilter(&count);
}

TEST_F(GraphView, rangeChoice_storesTheDaysAndReloadsThemEndingOnThePickedDay)
{
    m_settings.m_series.push_back(Series("Sandy Point", "Wind Speed", "Blue"));
    const auto view = Open();
    // A reference, so the checks after the reload see the new points. Nothing may be added to the
    // list while it is used, because growing a vector can move its elements.
    const GraphSeries& loaded = m_settings.m_series.front();
    const std::size_t oneDay = loaded.m_points.size();
    view->RangeBox()->setCurrentIndex(view->RangeBox()->findText(QStringLiteral("7 days")));
    WaitForGraph();
    EXPECT_EQ(m_settings.GraphDays, 7);
    EXPECT_GT(loaded.m_points.size(), oneDay);
    // Seven days ending on 22 December begin on the 16th. The first reading in them is on the
    // 21st, so the range now takes in that day's two readings as well.
    EXPECT_GE(loaded.m_firstTime, DateTime(2026, 12, 16));
    EXPECT_LT(loaded.m_firstTime, DateTime(2026, 12, 22));

    // The axis spans the seven days ending on the picked day, which the points need not reach.
    for (const QDate day : { QDate(2026, 12, 22), QDate(2026, 12, 25) }) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        view->DayPicker()->setDate(day);
        WaitForGraph();
        QImage shown(SnapshotWidth, SnapshotHeight, QImage::Format_RGB32);
        {
            QPainter painter(&shown);
            view->DrawGraph(painter, true);
        }
        QImage expected(SnapshotWidth, SnapshotHeight, QImage::Format_RGB32);
        {
            QPainter painter(&expected);
            painter.setFont(view->font());
            DrawGraph(painter, expected.rect(), m_settings.m_series, true, {},
                { 7, DateTime(day.year(), day.month(), day.day()) });
        }
        EXPECT_EQ(shown, expected);
    }
}

TEST_F(GraphView, followToday_movesThePickedDayToTodayWhenTickedAndAtMidnightOnlyWhenOn)
{
    const auto view = Open();
    view->DayPicker()->setDate(QDate(2026, 12, 20));
    WaitForGraph();
    // Five seconds past midnight of a new day. The box is not ticked yet, so the tick must leave
    // the picked day alone.
    m_clock.Set(DateTime(2026, 12, 23, 0, 0, 5));
    view->OnClockTick();
    EXPECT_EQ(view->DayPicker()->date(), QDate(2026, 12, 20));

    HintLog log;
    m_doc.AddView(&log);
    // Ticking the box moves to today at once, without waiting for a clock tick. The hint is
    // checked without waiting for the load, so it must have gone out by the time the click
    // returns.
    QTest::mouseClick(view->FollowTodayBox(), Qt::LeftButton);
    EXPECT_TRUE(m_settings.GraphFollowsToday);
    EXPECT_EQ(view->DayPicker()->date(), QDate(2026, 12, 23));
    EXPECT_EQ(m_doc.m_graphDay, DateTime(2026, 12, 23));
    EXPECT_EQ(log.hints, std::vector<int>({ HINT_DATA_CHANGED }));
    m_doc.RemoveView(&log);
    // A day picked by hand while following stays: a tick moves the picker only when the date has
    // changed since the last look, here with the 24th.
    view->DayPicker()->setDate(QDate(2026, 12, 20));
    WaitForGraph();
    view->OnClockTick();
    EXPECT_EQ(view->DayPicker()->date(), QDate(2026, 12, 20)); // the same day as at the last look
    m_clock.Set(DateTime(2026, 12, 24, 0, 0, 1));
    view->OnClockTick();
    EXPECT_EQ(view->DayPicker()->date(), QDate(2026, 12, 24));
    EXPECT_EQ(m_doc.m_graphDay, DateTime(2026, 12, 24));
}

TEST_F(GraphView, narrowPane_keepsTheDayWhole_andTheFollowBoxGivesItsTextToItsTooltip)
{
    // One width on each side of the point where the row gets too tight. The narrow pane takes the
    // room from the check box and never from the date, and the box keeps its accessible name
    // without its text.
    for (const int width : { 700, 430 }) {
        SCOPED_TRACE(width);
        const auto view = Open(width, 320);
        QCheckBox* follow = view->FollowTodayBox();
        EXPECT_GE(view->DayPicker()->width(), view->DayPicker()->sizeHint().width());
        EXPECT_EQ(follow->text().isEmpty(), width == 430);
        EXPECT_EQ(follow->toolTip().isEmpty(), width == 700);
        EXPECT_EQ(follow->accessibleName(), u"Follow today");
    }
}

TEST_F(GraphView, plotMenu_opensTheWindRoseOverTheGraphsRangeAtTheFirstSeriesStation)
{
    RecordWindyDay();
    m_settings.GraphDays = 7;
    const auto view = Open();
    view->DayPicker()->setDate(QDate(2026, 12, 21));
    WaitForGraph();
    const std::unique_ptr<QMenu> menu = view->CreatePlotMenu();
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    // The empty text is the separator, which counts as an action too. The tests therefore trigger
    // by position: 0 for the rose, 2 for saving and 3 for copying.
    EXPECT_EQ(texts, QStringList({ "Wind &Rose...", "", "&Save Picture...", "&Copy" }));

    menu->actions().at(0)->trigger();
    // The rose window is looked up among the children of the view's top-level window, so it must
    // be made with that window as its parent.
    auto* rose = view->window()->findChild<CWindRoseWnd*>();
    ASSERT_NE(rose, nullptr);
    EXPECT_TRUE(rose->isVisible());
    EXPECT_EQ(rose->Title(), "Sandy Point, 2026-12-15 to 2026-12-21");
    ASSERT_TRUE(rose->Rose().has_value());
    // The range of 15 to 21 December holds the 48 readings of the 20th and the two of the 21st.
    // The two of the 22nd lie after the picked day and must not be counted.
    EXPECT_EQ(rose->Rose()->Total(), 50);
    rose->close();
}

TEST_F(GraphView, plotPicture_isThePlotAsShown_savedAsPngOrSvgOrCopied)
{
    RecordWindyDay();
    const auto view = Open(520, 340);
    const QImage picture = view->PlotPicture();
    const QRect plot = view->PlotFrame()->geometry();
    ASSERT_EQ(picture.size(), plot.size());
    // Inside the frame's border the pane shows exactly the picture.
    const QRect inner = QRect(QPoint(), plot.size()).adjusted(1, 1, -1, -1);
    EXPECT_EQ(view->grab(plot).toImage().convertToFormat(QImage::Format_RGB32).copy(inner),
        picture.convertToFormat(QImage::Format_RGB32).copy(inner));

    // The first dialog starts in the documents folder, where a bare name goes; the next ones in the
    // folder of the picture last saved.
    const TempHome home;
    const QString bare = home.Documents() + QStringLiteral("/bare.png");
    const QString png = m_temp.FilePath(QStringLiteral("graph.png"));
    const QString svg = m_temp.FilePath(QStringLiteral("graph.svg"));
    // The answers are used in order, one for each of the three saves below: a bare name, a full
    // path ending in png and one ending in svg.
    m_prompt.SetNextFileName(QStringLiteral("bare.png"));
    m_prompt.SetNextFileName(png);
    m_prompt.SetNextFileName(svg);
    const std::unique_ptr<QMenu> menu = view->CreatePlotMenu();
    for (int i = 0; i < 3; ++i)
        menu->actions().at(2)->trigger();
    ASSERT_EQ(m_prompt.FileRequests().size(), 3u);
    EXPECT_EQ(m_prompt.FileRequests()[0].initialPath, home.Documents() + QStringLiteral("/Graph.png"));
    // Still the documents folder, because the bare name was saved there. The third request starts
    // in the temporary folder, where the second picture went.
    EXPECT_EQ(m_prompt.FileRequests()[1].initialPath, home.Documents() + QStringLiteral("/Graph.png"));
    EXPECT_EQ(m_prompt.FileRequests()[2].initialPath, m_temp.FilePath(QStringLiteral("Graph.png")));
    // A bare name taken as a relative path would end up in the working folder, so that folder must
    // stay empty.
    EXPECT_TRUE(QDir(home.WorkingFolder()).isEmpty());
    for (const QString& written : { bare, png }) {
        EXPECT_EQ(QImage(written).convertToFormat(QImage::Format_RGB32),
            picture.convertToFormat(QImage::Format_RGB32))
            << written.toStdString();
    }
    EXPECT_TRUE(ReadFileBytes(svg).contains("<svg"));
    EXPECT_TRUE(m_prompt.Messages().empty());

    menu->actions().at(3)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
        picture.convertToFormat(QImage::Format_RGB32));
}

// The reload runs beside the window: until its series come, the view draws those it had, whole, over
// their own days; a newer reload replaces one under way, and a document that closes takes nothing more.
TEST_F(GraphView, reloadRunsBesideTheWindow_whoseSeriesChangeWholeOnceTheNewestLoadIsOver)
{
    m_settings.m_series.push_back(Series("Sandy Point", "Wind Speed", "Blue"));
    m_doc.m_graphDay = DateTime(2026, 12, 22);
    m_doc.ReloadGraphData();
    WaitForGraph();
    const auto view = Open();
    const QImage before = view->PlotPicture();
    // Counts finished loads. Two reloads are started below but one signal is expected, since the
    // second replaces the first.
    int loaded = 0;
    QObject::connect(&m_doc, &CWindDoc::graphLoaded, [&] { ++loaded; });

    for (const DateTime& day : { DateTime(2026, 12, 20), DateTime(2026, 12, 21) }) {
        m_doc.m_graphDay = day;
        m_doc.ReloadGraphData();
    }
    const GraphSeries& series = m_settings.m_series.front();
    // No events are processed between the reloads and these checks, so the window is seen in the
    // middle of a load. The 21st and the 22nd both have two points, so it is the last time that
    // tells the old series from the new.
    EXPECT_TRUE(m_doc.IsLoadingGraph());
    EXPECT_EQ(series.m_points.size(), 2u);
    EXPECT_EQ(series.m_lastTime, DateTime(2026, 12, 22, 9, 30, 0));
    EXPECT_EQ(m_doc.GraphDayLoaded(), DateTime(2026, 12, 22));
    EXPECT_EQ(view->PlotPicture(), before);

    WaitForGraph();
    EXPECT_EQ(loaded, 1);
    ASSERT_EQ(series.m_points.size(), 2u);
    EXPECT_EQ(series.m_lastTime, DateTime(2026, 12, 21, 16, 0, 0));
    EXPECT_EQ(m_doc.GraphDayLoaded(), DateTime(2026, 12, 21));
    EXPECT_NE(view->PlotPicture(), before);

    // Closed while a load runs: it returns at once and leaves the series as they were.
    m_doc.m_graphDay = DateTime(2026, 12, 22);
    // Starts a load that would succeed if it were let through: 22 December has readings, and its
    // last time differs from the one the series hold now.
    m_doc.ReloadGraphData();
    m_doc.OnCloseDocument();
    EXPECT_FALSE(m_doc.IsLoadingGraph());
    // Gives a late result time to arrive; checking straight after the close would pass even if the
    // load still changed the series afterwards.
    QTest::qWait(200);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(series.m_lastTime, DateTime(2026, 12, 21, 16, 0, 0));
    {
        // A second document over the same settings and data, destroyed while its load may still be
        // running. The wait after it lets anything left over be delivered, which must not touch
        // the destroyed document.
        CWindDoc gone(m_settings, m_data);
        gone.ReloadGraphData();
    }
    QTest::qWait(100);
}

// Another program shortens the file under the window (truncate), then copies a backup over it: each
// reload reads the file as it is then; the window goes on, and says what it could not read.
TEST_F(GraphView, fileShortenedOrCopiedOverUnderTheWindow_failsItsLoadWithATrace_andIsReadAfreshAfterwards)
{
    QString rows;
    for (int i = 0; i < 3000; ++i)
        rows += QStringLiteral("%1(1, '2026-12-21 %2:%3:%4', 5, 1, %5)")
                    .arg(i == 0 ? QString() : QStringLiteral(","))
                    .arg(i / 180 + 1, 2, 10, QLatin1Char('0'))
                    .arg(i / 3 % 60, 2, 10, QLatin1Char('0'))
                    .arg(i % 3 * 20 + 1, 2, 10, QLatin1Char('0'))
                    .arg(i % 40);
    InsertObservations(m_data.Connection(), QStringLiteral("VALUES ") + rows);
    // Moves what is still in the write-ahead log into the database file, so that a copy of that
    // one file holds all the rows.
    m_data.Connection().Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const QString backup = m_temp.FilePath(QStringLiteral("backup.db"));
    ASSERT_TRUE(QFile::copy(m_settings.Database, backup));
    m_settings.m_series.push_back(Series("Sandy Point", "Wind Speed", "Blue"));
    m_doc.m_graphDay = DateTime(2026, 12, 21);
    m_doc.ReloadGraphData();
    WaitForGraph();
    const auto view = Open();
    ASSERT_EQ(m_settings.m_series.front().m_points.size(), 3002u);

    // Starts after the good load, so the exception it finds must come from a reload of the
    // shortened file.
    TraceCapture trace;
    QFile other(m_settings.Database);
    // Cuts the file far below the size of its 3000 rows while the document's own connection is
    // still open.
    ASSERT_TRUE(other.resize(8192));
    m_doc.ReloadGraphData();
    WaitForGraph();
    EXPECT_TRUE(trace.Contains(QStringLiteral("DAO Exception")));
    EXPECT_TRUE(view->isVisible());

    // The backup's bytes go back to the same path, and the next reload must find all 3002 points
    // without a new document or view.
    WriteFileBytes(m_settings.Database, ReadFileBytes(backup));
    m_doc.ReloadGraphData();
    WaitForGraph();
    EXPECT_EQ(m_settings.m_series.front().m_points.size(), 3002u);
}

TEST_F(GraphView, gustsAndDirectionsFromTheRecord_showInTheSnapshot_andGustsInTheDialogOnceRecorded)
{
    // 20 December every half hour: speeds of 10, gusts of 20 but none from 10:00 to 12:00, from the east
    // by the recorded degrees.
    for (int i = 0; i < 48; ++i)
        InsertObservations(m_data.Connection(),
            QStringLiteral("VALUES (1, '2026-12-20 %1:%2:00', 5, 3, 10)")
                .arg(i / 2, 2, 10, QLatin1Char('0'))
                .arg(i % 2 * 30, 2, 10, QLatin1Char('0')));
    // BETWEEN includes both ends, so the five readings from 10:00 to 12:00 keep no gust and no
    // degrees.
    m_data.Connection().Execute(QStringLiteral(
        "UPDATE Observations SET WindGust = 20, WindDirDeg = 90 WHERE ObsTime LIKE '2026-12-20%' "
        "AND NOT ObsTime BETWEEN '2026-12-20 10:00:00' AND '2026-12-20 12:00:00'"));
    m_settings.m_series.push_back(Series("Sandy Point", "Wind Speed", "Blue"));
    m_settings.m_series.push_back(Series("Sandy Point", "Wind Gust", "Green"));
    m_settings.m_series.push_back(Series("Sandy Point", "Wind Direction", "Red"));
    m_doc.m_graphDay = DateTime(2026, 12, 20);
    m_doc.ReloadGraphData();
    WaitForGraph();
    const auto view = Open(700, 360);

    const QString path = m_temp.FilePath(QStringLiteral("graph.bmp"));
    ASSERT_TRUE(GetWindGraph(m_doc, path));
    const QImage read = QImage(path, "BMP").convertToFormat(QImage::Format_RGB32);
    // Repeats the snapshot's layout with the view's font measured on an image of the same size, so
    // that the rows and columns computed from it match the file's pixels.
    const GraphLayout layout = LayoutGraph(m_settings.m_series, read.rect(),
        FontTextMeasure(QFontMetrics(view->font(), &read)), {}, { 1, m_doc.m_graphDay });
    ASSERT_TRUE(layout.direction.shown);
    // The gust line at 20 knots, broken over the missing gusts; the dots a quarter of the way up, at east.
    const int gustRow = SeriesPixels(layout, m_settings.m_series[1]).front().y();
    EXPECT_EQ(
        read.pixelColor(TimeColumn(layout, DateTime(2026, 12, 20, 8, 15, 0)), gustRow), QColor(Qt::green));
    EXPECT_NE(
        read.pixelColor(TimeColumn(layout, DateTime(2026, 12, 20, 11, 0, 0)), gustRow), QColor(Qt::green));
    // East is 90 of 360 degrees, a quarter of the scale, so its dot lies a quarter of the plot's
    // height above the bottom.
    EXPECT_EQ(read.pixelColor(
                  TimeColumn(layout, DateTime(2026, 12, 20, 8, 0, 0)), layout.bottom - layout.height / 4),
        QColor(Qt::red));

    // "Wind Gust" is offered once the record holds a gust.
    for (const bool recorded : { false, true }) {
        SCOPED_TRACE(recorded);
        // The list is cut back to a speed series alone. The observations above already hold gusts,
        // yet the first round expects no offer: it is the row added to LatestReadings in the
        // second round that brings it.
        std::vector<GraphSeries> plain;
        plain.push_back(Series("Sandy Point", "Wind Speed", "Blue"));
        m_settings.m_series = std::move(plain);
        if (recorded)
            m_data.Connection().Execute(QStringLiteral(
                "INSERT INTO LatestReadings (StationID, ObsTime, WindSpeed, WindGust) VALUES (1, '2026-12-20 "
                "23:30:00', 10, 20)"));
        QStringList readings;
        // Reads the choices out of the dialog's combo box, found by its object name, and then
        // rejects the dialog, so that the settings stay as they are for the next round.
        view->SetModalRunner([&readings](QDialog& dialog) {
            auto* reading = dialog.findChild<QComboBox*>(QStringLiteral("reading"));
            for (int i = 0; i < reading->count(); ++i)
                readings << reading->itemText(i);
            return QDialog::Rejected;
        });
        view->SeriesButton()->click();
        EXPECT_EQ(readings.contains(u"Wind Gust"_qs), recorded) << readings.join(u',').toStdString();
    }
}
