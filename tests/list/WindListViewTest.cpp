/*
 * Drives the station list window through its widgets, on a temporary database and temporary
 * settings. The fixture fills the tables and caches, and Open builds a view on the shared
 * document. A test then changes settings, rows or marks, tells the view through the document's
 * hints or SetMarks, and reads back cells, header, title and compass. Settings that a view takes
 * up at its start must be set before Open. Tests that imitate a restart destroy the view first, so
 * that what it leaves in the settings is what the next one finds. The later tests cover units,
 * alarm and health marks, and the gust column.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "DbRows.h"
#include "GuiApp.h"
#include "LocalHttpServer.h"
#include "TempDatabase.h"
#include "TempSettings.h"
#include "TestPrompt.h"
#include "settings/AppSettings.h"
#include "core/Hints.h"
#include "compass/CompassRender.h"
#include "compass/CompassWnd.h"
#include "db/WindDatabase.h"
#include "widgets/ListCtrlEx.h"
#include "list/WindListView.h"
#include "poll/StationMarks.h"
#include "poll/WindDoc.h"

namespace {
// Positions of the two commands in the context menu, as
// contextMenu_onlyInTheAllStationsListWithItsChecks finds them by their texts. Command and the
// menu tests index the actions with these, so a command put in front of them would shift both.
constexpr int TitleBarCommand = 0;
constexpr int CompassCommand = 1;

// Holds the small world that the tests share: three stations, of which two have latest readings,
// and a latest reading of station 77, which has no row in Station. The expected row numbers
// throughout rest on this: banksia is row 0, Albany row 1 and the unknown station row 2 of the
// all-stations list.
class ListView : public testing::Test {
protected:
    void SetUp() override
    {
        // Settings are loaded before the database path is set, so that loading cannot put another
        // path in its place. The path must stand before LoadCaches, the first use of the database
        // here.
        LoadSettings(m_settings, *m_store.Store());
        m_settings.Database = m_temp.Create();
        ASSERT_TRUE(m_data.LoadCaches());
        CDaoDatabase& db = m_data.Connection();
        // The names are neither in alphabetical order nor in one case, so a list that merely kept
        // the table's order or compared raw letters would fail. The tests count on the identifiers
        // that follow from this order: banksia 1, Albany 2, aardvark 3.
        for (const char* name : { "banksia", "Albany", "aardvark" })
            db.Execute(
                QStringLiteral("INSERT INTO Station (Station) VALUES (?)"), { QString::fromUtf8(name) });
        // Covers the odd cells in three rows: Albany lacks temperature and direction, station 77
        // is unknown and has direction 99, which is unknown too. The unknown station is listed
        // under the name "Station" and the unknown direction as an empty cell. The station
        // aardvark gets no row, which leaves it free for tests that need a new one to appear.
        InsertLatestReadings(db,
            QStringLiteral(
                "VALUES (1, '2026-12-22 14:30:00', 12.25, 9, 15), "
                "(2, '2026-12-22 14:30:00', NULL, NULL, 3.5), (77, '2026-12-22 14:30:00', 1, 99, 2)"));
        // Albany's older reading goes in first, so a history that shows the newest on top must
        // have been ordered and not just read in the order of insertion.
        InsertObservations(db,
            QStringLiteral(
                "VALUES (2, '2026-12-21 09:05:00', 8, 1, 2), "
                "(2, '2026-12-22 14:30:00', NULL, NULL, 3.5), (1, '2026-12-22 14:30:00', 12.25, 9, 15)"));
        // The caches know the three stations, as after a start.
        ASSERT_TRUE(m_data.LoadStations());
    }

    void Open()
    {
        // Assigning builds the new view before an old one is destroyed. Tests that open more than
        // once therefore call m_view.reset() first, so that two views never work on the same
        // settings and document.
        m_view = std::make_unique<CWindListView>(m_doc);
        m_view->resize(600, 400);
        m_view->OnInitialUpdate();
        m_view->show();
    }

    QStringList Rows() const
    {
        QStringList rows;
        CListCtrlEx* list = m_view->ReadingsList();
        // Cells are read by the column's own number, not by its place on the screen, so the text
        // of a row stays the same after a header is dragged. Empty cells leave two bars side by
        // side, as in "Albany|14:30 22 December 2026|||3.5".
        for (int item = 0; item < list->GetItemCount(); ++item) {
            QStringList cells;
            for (int column = 0; column < list->GetColumnCount(); ++column) {
                QString text;
                list->GetCellText(item, column, text);
                cells << text;
            }
            rows << cells.join(u'|');
        }
        return rows;
    }

    void Choose(int item)
    {
        CListCtrlEx* list = m_view->ReadingsList();
        // Only the selection changes here; the current cell stays where it was, and tests that
        // need it set it themselves. An item of -1 leaves nothing selected.
        list->selectionModel()->clearSelection();
        if (item >= 0)
            list->selectionModel()->select(
                list->model()->index(item, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // count readings of aardvark a minute apart from the first of 2026, whose temperature is their number.
    void AddHistory(int count)
    {
        // Reading x is x minutes after the start of 2026 and has temperature x, so with the newest
        // on top the row with t rows above it shows count - t. With 5000 readings the last is at
        // 11:20 on 4 January, well before the December rows that tests add as newer ones. Station
        // 3 is aardvark, entry 1 of the choice list.
        InsertObservations(m_data.Connection(),
            QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                           "SELECT 3, datetime('2026-01-01', '+' || x || ' minutes'), x, 1, 20 FROM n"),
            { qint64(count) });
    }

    static QStringList Temperatures(int first, int last)
    {
        QStringList texts;
        for (int t = first; t >= last; --t)
            texts << QStringLiteral("%1.0").arg(t);
        return texts;
    }

    QStringList Column(int column) const
    {
        QStringList texts;
        CListCtrlEx* list = m_view->ReadingsList();
        for (int item = 0; item < list->GetItemCount(); ++item) {
            QString text;
            list->GetCellText(item, column, text);
            texts << text;
        }
        return texts;
    }

    // Moves a station history's scroll bar as a person drags it, and lets the window follow.
    void ScrollHistoryTo(int top)
    {
        CListCtrlEx* list = m_view->ReadingsList();
        // Events that wait, such as those of showing and resizing, run before the bar is moved, so
        // that they cannot change its range or value afterwards.
        QCoreApplication::processEvents();
        list->WindowScrollBar()->setValue(top);
        // Work that one event queues may run only in a later turn, so a single pass could end
        // before the rows around the new position are in place.
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
    }

    // The temperature of the top row shown, which AddHistory makes its place from the oldest.
    int TopTemperature() const
    {
        // Reads the text shown in the cell at the top left, so it gives the reading's number only
        // while temperatures show in Celsius. In Fahrenheit, reading 5000 would come out as 9032.
        CListCtrlEx* list = m_view->ReadingsList();
        QString text;
        list->GetCellText(list->indexAt(QPoint(1, 1)).row(), 2, text);
        return int(text.toDouble());
    }

    // count stations "Gauge 000", "Gauge 001", ... with their latest readings, after the three rows.
    void AddStations(int count)
    {
        CDaoDatabase& db = m_data.Connection();
        for (int n = 0; n < count; ++n) {
            const QString name = QStringLiteral("Gauge %1").arg(n, 3, 10, QLatin1Char('0'));
            // Identifiers 1 to 3 belong to the stations of SetUp. "Gauge 000" is therefore station
            // 4 and, as the readings go in at the end, row 3 of the unsorted list; "Gauge n" is
            // row 3 + n.
            const int id = 4 + n;
            db.Execute(
                QStringLiteral("INSERT INTO Station (StationID, Station) VALUES (?, ?)"), { id, name });
            InsertLatestReadings(db, QStringLiteral("VALUES (?, '2026-12-22 14:30:00', 10, 5, 8)"), { id });
        }
        // The names come from a cache in the database object. Without loading it again the new
        // rows would have readings but no station the cache knows.
        ASSERT_TRUE(m_data.LoadStations());
    }

    // Two more stations beside the three, so that every column has values to order, ties and gaps.
    void AddSortableStations()
    {
        CDaoDatabase& db = m_data.Connection();
        db.Execute(
            QStringLiteral("INSERT INTO Station (StationID, Station) VALUES (4, 'cape'), (5, 'Dune')"));
        // Chosen for the sorting tests: cape ties with Albany at 3.5 knots, Dune has no speed, and
        // the two times lie on either side of the 14:30 that the three other rows share.
        InsertLatestReadings(db,
            QStringLiteral("VALUES (4, '2026-12-22 13:00:00', -3.5, 4, 3.5), "
                           "(5, '2026-12-22 15:10:00', 20, 7, NULL)"));
        ASSERT_TRUE(m_data.LoadStations());
    }

    // A person's click on the title of column, wherever it is shown.
    void ClickTitle(int column)
    {
        // The position is taken from the header at the moment of the click, so a column that was
        // dragged elsewhere is still hit. The click goes to the viewport, the widget that gets the
        // mouse events of a header.
        QHeaderView* header = m_view->ReadingsList()->header();
        const QPoint middle(
            header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
    }

    // The tooltip that a person resting the pointer on the cell sees.
    QString ToolTipAt(int item, int column) const
    {
        CListCtrlEx* list = m_view->ReadingsList();
        const QRect cell = list->visualRect(list->model()->index(item, column));
        // Sends the event that Qt itself sends after the pointer has rested, which spares the
        // wait. The result is empty when no tooltip is visible after it.
        QHelpEvent help(QEvent::ToolTip, cell.center(), list->viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    // Which of the row's cells show the alarm picture's red, as their columns.
    QList<int> AlarmPictureColumns(int item) const
    {
        CListCtrlEx* list = m_view->ReadingsList();
        // Works on a picture of the rows as painted, so it also proves that the mark reaches the
        // screen and in which column. Cells are cut to the picture, since a column may reach
        // beyond the visible part.
        const QImage shot = list->viewport()->grab().toImage();
        QList<int> columns;
        for (int column = 0; column < list->GetColumnCount(); ++column) {
            const QRect cell = list->visualRect(list->model()->index(item, column)).intersected(shot.rect());
            bool shown = false;
            for (int y = cell.top(); y <= cell.bottom() && !shown; ++y)
                for (int x = cell.left(); x <= cell.right() && !shown; ++x)
                    shown = (shot.pixel(x, y) & 0xFFFFFF) == 0xDC2020;
            if (shown)
                columns << column;
        }
        return columns;
    }

    // Opens the right-click menu on the chosen row and takes one of its commands.
    void Command(int action)
    {
        // The menu is built anew for each command, from the selection of that moment, and lives
        // until the command has run. In a station's history there is no menu, and the assertion
        // stops before it is used.
        const std::unique_ptr<QMenu> menu = m_view->ContextMenu();
        ASSERT_NE(menu, nullptr);
        menu->actions().at(action)->trigger();
    }

    // The order of the members matters: the database object takes the settings, the document takes
    // both, and the view takes the document. Members are destroyed in the reverse order, so a view
    // that a test leaves open goes before what it refers to.
    GuiApp m_gui;
    TempSettings m_store;
    TempDatabase m_temp;
    TestPrompt m_prompt;
    AppSettings m_settings;
    CWindDatabase m_data { m_settings };
    CWindDoc m_doc { m_settings, m_data };
    std::unique_ptr<CWindListView> m_view;
};
} // namespace

// The index in this list is also what ListType stores. Other tests choose by it: 1 is aardvark, 2
// Albany, 3 banksia.
TEST_F(ListView, choiceList_putsAllStationsFirstThenTheNamesWithoutRegardToCase)
{
    Open();
    QStringList entries;
    for (int i = 0; i < m_view->ChoiceList()->count(); ++i)
        entries << m_view->ChoiceList()->itemText(i);
    EXPECT_EQ(entries, QStringList({ "All Stations", "aardvark", "Albany", "banksia" }));
}

// The rows come in the order of the table. The temperature 12.25 shows with one decimal as 12.2,
// and a missing value shows as an empty cell and not as zero.
TEST_F(ListView, allStations_showTheLatestReadingsCellByCell)
{
    Open();
    EXPECT_EQ(Rows(),
        QStringList({ "banksia|14:30 22 December 2026|12.2|NNE|15.0", "Albany|14:30 22 December 2026|||3.5",
            "Station|14:30 22 December 2026|1.0||2.0" }));
}

TEST_F(ListView, choosingAStation_showsItsReadingsNewestFirstInTheOtherColumnSet)
{
    // The first index of m_columns picks the column set: 0 for all stations, 1 for the history of
    // one. Changing set 1 alone shows which of the two a choice uses, since the format and the
    // title appear only after Albany is chosen.
    m_settings.m_columns[1][1].Format = QStringLiteral("%d/%m %H:%M");
    m_settings.m_columns[1][0].Name = QStringLiteral("Where");
    Open();
    m_view->ChoiceList()->setCurrentIndex(2);
    EXPECT_EQ(m_settings.ListType, 2);
    EXPECT_EQ(Rows(), QStringList({ "Albany|22/12 14:30|||3.5", "Albany|21/12 09:05|8.0|N|2.0" }));
    QString heading = m_view->ReadingsList()->model()->headerData(0, Qt::Horizontal).toString();
    EXPECT_EQ(heading, u"Where");
}

TEST_F(ListView, eachColumnSet_keepsItsWidthsAndOrderAcrossChoices)
{
    // Stored widths, which no fit changes.
    for (ListColumn& column : m_settings.m_columns[1])
        column.HasStoredWidth = true;
    Open();
    CListCtrlEx* list = m_view->ReadingsList();
    // Neither change is written to the settings by the test. Choosing another entry has to save
    // them for set 0 before the columns of set 1 take their place, where column 2 has its default
    // width of 100 and column 4 its natural position.
    list->SetColumnWidth(2, 140);
    list->header()->moveSection(4, 0); // as a drag of the last header to the front
    m_view->ChoiceList()->setCurrentIndex(1);
    EXPECT_EQ(list->GetColumnWidth(2), 100);
    EXPECT_EQ(list->GetColumnPosition(4), 4);
    list->SetColumnWidth(0, 60);

    m_view->ChoiceList()->setCurrentIndex(0);
    EXPECT_EQ(list->GetColumnWidth(2), 140);
    EXPECT_EQ(list->GetColumnPosition(4), 0);
    // Column 4 went to the front, so it is stored at position 0, and the station's column, which
    // it pushed aside, at position 1.
    EXPECT_EQ(m_settings.m_columns[0][4].Order, 0);
    EXPECT_EQ(m_settings.m_columns[0][0].Order, 1);
    EXPECT_EQ(m_settings.m_columns[1][0].Width, 60);

    // The same entry again refills without rebuilding: an unsaved width stays.
    list->SetColumnWidth(1, 222);
    m_view->FillList();
    EXPECT_EQ(list->GetColumnWidth(1), 222);
    EXPECT_EQ(list->GetItemCount(), 3);
}

// The list holds only a window of the history, while the scroll bar counts all of it. The test
// goes through the history in small steps, in jumps and with the keys. It checks each time that
// the right reading is on top and that the window has not grown beyond its limit.
TEST_F(ListView, stationHistory_holdsAFewPagesAroundTheRowsShown_underABarThatSpansItAll)
{
    AddHistory(5000);
    Open();
    CListCtrlEx* list = m_view->ReadingsList();
    m_view->ChoiceList()->setCurrentIndex(1);
    // A single page is read at first, which is enough to show the newest rows before the total is
    // known.
    EXPECT_EQ(list->GetItemCount(), CWindListView::PageRows);
    EXPECT_EQ(TopTemperature(), 5000);
    // The bar counts rows: its value is the number of rows above the top one, and its maximum is
    // the total less the rows of one page. The total arrives after the first rows, hence the wait.
    QScrollBar* bar = list->WindowScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() == 5000 - bar->pageStep(); }, 5000))
        << "the count comes";

    // Step by step to the end, as with the arrow of the scroll bar held down: every row comes in its place.
    constexpr int maxRows = CWindListView::PageRows * CWindListView::WindowPages;
    // Each step checks the top row against the bar's value: at 97 the top must read 4903. A page
    // put in at the wrong place, or a row lost or doubled where pages meet, would shift this
    // number.
    for (int top = 0; top <= bar->maximum(); top += 97) {
        ScrollHistoryTo(top);
        ASSERT_EQ(TopTemperature(), 5000 - top) << top;
        ASSERT_LE(list->GetItemCount(), maxRows);
    }
    // A drag to the end, and back to the middle: the rows there, read without reading those in between.
    ScrollHistoryTo(bar->maximum());
    EXPECT_EQ(TopTemperature(), 5000 - bar->maximum());
    EXPECT_EQ(Column(2).constLast(), u"1.0");
    ScrollHistoryTo(0);
    ScrollHistoryTo(2500);
    // From the top to the middle in one move, which no earlier page can serve. One row more or
    // less is allowed here.
    EXPECT_NEAR(TopTemperature(), 2500, 1);
    EXPECT_LE(list->GetItemCount(), maxRows);

    // The keys go to the ends of the history, and the current row with them.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_End);
    QCoreApplication::processEvents();
    QString text;
    // The current row is a row of the window, not of the history, so its number says little; the
    // temperature tells which reading it is. Reading 1 is the oldest.
    list->GetCellText(list->currentIndex().row(), 2, text);
    EXPECT_EQ(text, u"1.0");
    QTest::keyClick(list, Qt::Key_Home);
    QCoreApplication::processEvents();
    list->GetCellText(list->currentIndex().row(), 2, text);
    EXPECT_EQ(text, u"5000.0");
    EXPECT_EQ(bar->value(), 0);

    // Another choice takes over, with no window left.
    m_view->ChoiceList()->setCurrentIndex(0);
    EXPECT_EQ(list->GetItemCount(), 3);
    EXPECT_FALSE(list->ShowsWindow());
}

// A new reading goes in above the rows that a person is looking at. The rows must stay still on
// the screen, so the bar's value has to grow by one while the top reading remains the same.
TEST_F(ListView, rowRecordedWhileScrolledDown_leavesTheRowsInViewAndTheSelection_andTheCountGrows)
{
    AddHistory(5000);
    Open();
    CListCtrlEx* list = m_view->ReadingsList();
    m_view->ChoiceList()->setCurrentIndex(1);
    QScrollBar* bar = list->WindowScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() == 5000 - bar->pageStep(); }, 5000));
    ScrollHistoryTo(1500);
    ScrollHistoryTo(2000);
    // The row number is only good for the window as it stands. The time of the selected reading is
    // kept as well, since the same reading may have another row number after the window has moved.
    const int top = list->indexAt(QPoint(1, 1)).row();
    Choose(top + 2);
    QString selectedTime;
    list->GetCellText(top + 2, 1, selectedTime);
    // The selected row goes out of the window and comes back in.
    ScrollHistoryTo(0);
    // Going to the top and back drops the selected row from the window and reads it again. The
    // selection can survive this only if it is tied to the reading and not to a row of the model.
    ScrollHistoryTo(2000);

    InsertObservations(m_data.Connection(), QStringLiteral("VALUES (3, '2026-12-31 23:00:00', 9999, 1, 1)"));
    m_doc.UpdateAllViews(nullptr, HINT_DATA_CHANGED);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() == 5001 - bar->pageStep(); }, 5000));
    // The top was 5000 - 2000 = 3000 and still is. With one more reading above it, the bar stands
    // at 2001 of a history of 5001.
    EXPECT_EQ(TopTemperature(), 3000);
    EXPECT_EQ(bar->value(), 2001);
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    QString shown;
    list->GetCellText(selected.at(0).row(), 1, shown);
    EXPECT_EQ(shown, selectedTime);

    ScrollHistoryTo(0);
    EXPECT_EQ(TopTemperature(), 9999);
}

// The counterpart of the test before: at the very top the bar stays at 0, so the new reading comes
// into view instead of being held back above it.
TEST_F(ListView, refillAtTheTop_showsTheNewRowThere)
{
    AddHistory(5000);
    Open();
    CListCtrlEx* list = m_view->ReadingsList();
    m_view->ChoiceList()->setCurrentIndex(1);
    InsertObservations(m_data.Connection(), QStringLiteral("VALUES (3, '2026-12-31 23:00:00', 9999, 1, 1)"));
    m_doc.UpdateAllViews(nullptr, HINT_DATA_CHANGED);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->WindowScrollBar()->value(), 0);
    EXPECT_EQ(TopTemperature(), 9999);
}

TEST_F(ListView, badOrderValues_fallBackToTheNaturalOrder)
{
    // Five columns that all claim position 2 give no usable order, so the stored positions are
    // dropped as a whole and not repaired one by one.
    for (int c = 0; c < ColumnCount; ++c)
        m_settings.m_columns[0][c].Order = 2;
    Open();
    for (int c = 0; c < ColumnCount; ++c)
        EXPECT_EQ(m_view->ReadingsList()->GetColumnPosition(c), c);
}

TEST_F(ListView, storedChoiceBeyondTheList_showsAllStations)
{
    // There are four entries, 0 to 3, so 9 points past the end. The view falls back to entry 0 and
    // also corrects the setting, so the bad number is not saved again.
    m_settings.ListType = 9;
    Open();
    EXPECT_EQ(m_view->ChoiceList()->currentIndex(), 0);
    EXPECT_EQ(m_settings.ListType, 0);
    EXPECT_EQ(m_view->ReadingsList()->GetItemCount(), 3);
}

TEST_F(ListView, hints_zeroAndAboveThreeChangeNothing_twoRefills)
{
    Open();
    // The row is in the database before the first hint. Any of the hints in the loop that read the
    // table again would therefore show four rows, and a count of three proves that nothing was
    // read.
    InsertLatestReadings(m_data.Connection(), QStringLiteral("VALUES (3, '2026-12-22 15:00:00', 4, 1, 4)"));
    for (int hint : { 0, 4, 99, -1 }) {
        m_doc.UpdateAllViews(nullptr, hint);
        EXPECT_EQ(m_view->ReadingsList()->GetItemCount(), 3) << hint;
    }
    m_doc.UpdateAllViews(nullptr, HINT_DATA_CHANGED);
    EXPECT_EQ(m_view->ReadingsList()->GetItemCount(), 4);
}

TEST_F(ListView, titleClicks_sortTheAllStationsList_ascendingDescendingThenInTheTablesOrder)
{
    AddSortableStations();
    Open();
    CListCtrlEx* list = m_view->ReadingsList();
    const QStringList tableOrder { "banksia", "Albany", "Station", "cape", "Dune" };
    ASSERT_EQ(Column(0), tableOrder);
    // Rows alike in the column follow their stations; rows without a value come last either way.
    struct Case {
        int column;
        QStringList ascending;
        QStringList descending;
    };
    // In column 1 Albany, banksia and Station share 14:30 and stand in this order in both
    // directions: only the column's values turn round, not the order among equals. In column 4
    // Albany and cape tie in the same way at 3.5, and Dune, without a speed, stays last.
    const Case cases[] = {
        { 0, { "Albany", "banksia", "cape", "Dune", "Station" },
            { "Station", "Dune", "cape", "banksia", "Albany" } },
        { 1, { "cape", "Albany", "banksia", "Station", "Dune" },
            { "Dune", "Albany", "banksia", "Station", "cape" } },
        { 2, { "cape", "Station", "banksia", "Dune", "Albany" },
            { "Dune", "banksia", "Station", "cape", "Albany" } },
        // Clockwise from north: NNE, SE, W; an unknown direction is none.
        { 3, { "banksia", "Dune", "cape", "Albany", "Station" },
            { "cape", "Dune", "banksia", "Albany", "Station" } },
        { 4, { "Station", "Albany", "cape", "banksia", "Dune" },
            { "banksia", "Albany", "cape", "Station", "Dune" } },
    };
    // The titles sort wherever the user dragged them.
    list->header()->moveSection(4, 0);
    // The first click on another title starts with ascending order, and the second turns it round.
    // Each case therefore begins with whatever the one before left, which is a descending order by
    // another column.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        ClickTitle(c.column);
        EXPECT_EQ(Column(0), c.ascending);
        EXPECT_EQ(list->header()->sortIndicatorSection(), c.column);
        EXPECT_EQ(list->header()->sortIndicatorOrder(), Qt::AscendingOrder);
        EXPECT_EQ(m_settings.SortColumn, c.column);
        EXPECT_FALSE(m_settings.SortDescending);
        ClickTitle(c.column);
        EXPECT_EQ(Column(0), c.descending);
        EXPECT_EQ(list->header()->sortIndicatorOrder(), Qt::DescendingOrder);
        EXPECT_TRUE(m_settings.SortDescending);
    }
    // The third click on the last column.
    ClickTitle(4);
    // The cycle ends without a sorting: the rows are back in the table's order, the header shows
    // no indicator, and -1 in the settings stands for no column.
    EXPECT_EQ(Column(0), tableOrder);
    EXPECT_EQ(list->header()->sortIndicatorSection(), -1);
    EXPECT_EQ(m_settings.SortColumn, -1);
}

TEST_F(ListView, sortOrder_isKeptInTheSettings_andHoldsForRefills_butAStationsHistoryStaysNewestFirst)
{
    AddSortableStations();
    Open();
    CListCtrlEx* list = m_view->ReadingsList();
    ClickTitle(CWindListView::SpeedColumn);
    ClickTitle(CWindListView::SpeedColumn);
    Choose(2);
    m_view.reset();
    SaveSettings(m_settings, *m_store.Store());

    // The next start shows the list in the order chosen, and a new page's readings take their places in it.
    m_settings.SortColumn = -1;
    // Both values are put back to no sorting, so the order that appears after the load can come
    // only from the stored settings.
    m_settings.SortDescending = false;
    LoadSettings(m_settings, *m_store.Store());
    Open();
    list = m_view->ReadingsList();
    // By speed, descending: 15, then Albany and cape with 3.5 each in the order of their names,
    // then 2, and Dune without a value at the end.
    EXPECT_EQ(Column(0), QStringList({ "banksia", "Albany", "cape", "Station", "Dune" }));
    EXPECT_EQ(list->header()->sortIndicatorSection(), CWindListView::SpeedColumn);
    EXPECT_EQ(list->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    Choose(2);
    // With 30 knots cape goes from row 2 to row 0 when the list is read again. It was the selected
    // row, so a selection kept by row number would end up on Albany.
    m_data.Connection().Execute(
        QStringLiteral("UPDATE LatestReadings SET WindSpeed = 30 WHERE StationID = 4"));
    m_doc.UpdateAllViews(nullptr, HINT_DATA_CHANGED);
    EXPECT_EQ(Column(0), QStringList({ "cape", "banksia", "Albany", "Station", "Dune" }));
    QString chosen;
    list->GetCellText(list->selectionModel()->selectedRows().value(0).row(), 0, chosen);
    EXPECT_EQ(chosen, u"cape") << "the chosen station stays chosen where it moved";

    // A station's history: no indicator, and a click changes neither the rows nor the settings.
    m_view->ChoiceList()->setCurrentIndex(2);
    ASSERT_EQ(m_view->ChoiceList()->currentText(), u"Albany");
    // Taken before the click, so the comparison shows that the click on a title changed no row.
    // The history has its own fixed order, and the stored sorting is left for the return to all
    // stations.
    const QStringList history = Rows();
    ClickTitle(2);
    EXPECT_EQ(Rows(), history);
    EXPECT_EQ(list->header()->sortIndicatorSection(), -1);
    EXPECT_EQ(m_settings.SortColumn, CWindListView::SpeedColumn);
    EXPECT_TRUE(m_settings.SortDescending);
    m_view->ChoiceList()->setCurrentIndex(0);
    EXPECT_EQ(list->header()->sortIndicatorSection(), CWindListView::SpeedColumn);
    EXPECT_EQ(Column(0).first(), u"cape");
}

TEST_F(ListView, sortedListOfThousands_showsItsFirstRowsAtOnce_andTheRestInOrderBetweenEvents)
{
    CDaoDatabase& db = m_data.Connection();
    // The new stations get the identifiers 4 to 2503. With the three readings of SetUp the list
    // has 2503 rows.
    db.Execute(
        QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2500) "
                       "INSERT INTO Station (Station) SELECT 'Gauge ' || x FROM n"));
    // Spreads the speeds so that the table's order is not already sorted. Since 7919 and 1000 have
    // no common factor, each value from 0.0 to 99.9 occurs: station 4 gives 31676, of which 676
    // remains, so 67.6.
    InsertLatestReadings(db,
        QStringLiteral("SELECT StationID, '2026-12-22 14:30:00', 10, 5, "
                       "(StationID * 7919) % 1000 / 10.0 FROM Station WHERE StationID > 3"));
    ASSERT_TRUE(m_data.LoadStations());
    m_settings.SortColumn = CWindListView::SpeedColumn;
    Open();
    CListCtrlEx* list = m_view->ReadingsList();
    // The number right after opening is the first portion alone; the rest is added from the event
    // loop, which the next line keeps running. The final check over the whole column shows that
    // the portions join in the right order.
    EXPECT_EQ(list->GetItemCount(), CWindListView::FirstRows);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->GetItemCount() == 2503; }, 5000));
    const QStringList speeds = Column(CWindListView::SpeedColumn);
    // Compares the texts as numbers. As texts, "10.0" would come before "2.0".
    const auto slower = [](const QString& a, const QString& b) { return a.toDouble() < b.toDouble(); };
    EXPECT_TRUE(std::is_sorted(speeds.begin(), speeds.end(), slower));
    EXPECT_EQ(speeds.first(), u"0.0");
    EXPECT_EQ(speeds.last(), u"99.9");
}

TEST_F(ListView, markedStations_getTheirPicturesOnlyInTheAllStationsList)
{
    m_settings.TitleBarStation = QStringLiteral("Albany");
    m_settings.CompassStation = QStringLiteral("banksia");
    Open();
    CListCtrlEx* list = m_view->ReadingsList();
    // The two marks use separate pictures, so one station can have both. The item image is 1 for
    // the title bar's station, the state image is 3 for the compass's, and 0 means no picture in
    // either.
    EXPECT_EQ(list->GetItemImage(1), 1);
    EXPECT_EQ(list->GetItemStateImage(0), 3);
    EXPECT_EQ(list->GetItemImage(0), 0);
    EXPECT_EQ(list->GetItemStateImage(1), 0);

    m_view->ChoiceList()->setCurrentIndex(2);
    // Row 0 is now Albany's own reading, the marked station, and still has no picture. The name
    // that is set next matches no row, which must not leave the old picture behind after the
    // return.
    EXPECT_EQ(list->GetItemImage(0), 0);
    m_settings.TitleBarStation = QStringLiteral("Nowhere");
    m_view->ChoiceList()->setCurrentIndex(0);
    for (int item = 0; item < list->GetItemCount(); ++item)
        EXPECT_EQ(list->GetItemImage(item), 0);
}

TEST_F(ListView, pollButton_isDisabledDuringAPollAndEnabledWithin300msAfterIt)
{
    // A server on the same machine answers at once, so the poll is short and the time until the
    // button comes back is not that of a network.
    LocalHttpServer server([](const HttpRequest&) {
        HttpResponse response;
        response.body = "no stamp";
        return response;
    });
    m_settings.ObservationsURL = server.Url(QStringLiteral("/observations.html"));
    Open();
    bool ended = false;
    // Connected before the poll starts, so its end cannot be missed, however quickly it comes.
    QObject::connect(&m_doc, &CWindDoc::pollEnded, [&] { ended = true; });
    m_doc.StartPoll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_view->PollButton()->isEnabled(); }, 5000));
    EXPECT_FALSE(m_view->TimeLabel()->text().isEmpty());
    // The fetch is over long before the first tick, which shows the limp flag without a flying frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000));
    // The limit lies a little above the 300 ms of the test's name, as room for the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_view->PollButton()->isEnabled(); }, 400));
    // The limp flag, on the window's own background: its light grey box is not drawn.
    const QImage idle = m_view->PollPicture()->pixmap().toImage();
    const QImage drawn(QStringLiteral(":/bitmaps/poll-idle.png"));
    ASSERT_EQ(idle.size(), drawn.size());
    // A value of 0 is a fully transparent pixel, so the window shows through the box. One pixel
    // inside the picture is compared with the file to show that the rest is kept, and another must
    // have taken the palette's text colour.
    EXPECT_EQ(idle.pixel(0, 0), 0u);
    EXPECT_EQ(idle.pixel(6, 3), drawn.pixel(6, 3));
    EXPECT_EQ(idle.pixelColor(3, 10), m_view->palette().color(QPalette::WindowText));
    m_doc.OnCloseDocument();
}

TEST_F(ListView, layout_followsTheViewsSize)
{
    Open();
    m_view->resize(500, 300);
    // Gives the view time to receive its resize event and to place its children before their
    // rectangles are read.
    QTest::qWait(10);
    const QRect choice = m_view->ChoiceList()->geometry();
    const QRect list = m_view->ReadingsList()->geometry();
    EXPECT_EQ(choice.left(), 6);
    // QRect::right() is the last pixel inside, not the edge after it. In a width of 500 with a
    // margin of 6 this is 493, and the same -1 appears in the other sums.
    EXPECT_EQ(choice.right(), 500 - 6 - 1);
    EXPECT_EQ(choice.bottom(), 300 - 6 - 1);
    EXPECT_EQ(list.left(), 6);
    EXPECT_EQ(list.right(), 500 - 6 - 1);
    EXPECT_EQ(list.bottom(), choice.top() - 6 - 1);
    EXPECT_EQ(m_view->PollPicture()->geometry().right(), 500 - 6 - 1);
}

TEST_F(ListView, caption_composesTheLatestReadingOfTheMarkedStation)
{
    struct Case {
        const char* values;
        const char* caption;
    };
    // A part without a value is left out with its space, so no gaps remain. A speed of 0 is a
    // value and shows as 0.0kts, while NULL shows nothing; the unknown direction 99 is treated
    // like a missing one. The time is in the 12-hour form, unlike in the list.
    const Case cases[] = {
        { "'2026-12-22 14:30:00', 14.2, 9, 12.5", "banksia 12.5kts NNE 14.2'C 02:30PM" },
        { "'2026-12-22 09:05:00', 14.2, 9, NULL", "banksia NNE 14.2'C 09:05AM" },
        { "'2026-12-22 14:30:00', 14.2, NULL, 12.5", "banksia 12.5kts 14.2'C 02:30PM" },
        { "'2026-12-22 14:30:00', 14.2, 99, 12.5", "banksia 12.5kts 14.2'C 02:30PM" },
        { "'2026-12-22 14:30:00', NULL, 9, 0", "banksia 0.0kts NNE 02:30PM" },
        { "'2026-12-22 14:30:00', NULL, NULL, NULL", "banksia 02:30PM" },
    };
    m_settings.TitleBarStation = QStringLiteral("banksia");
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        m_data.Connection().Execute(QStringLiteral("DELETE FROM LatestReadings WHERE StationID = 1"));
        InsertLatestReadings(
            m_data.Connection(), QStringLiteral("VALUES (1, %1)").arg(QLatin1String(c.values)));
        // Called directly, with no hint to read the list again, so the caption must reflect the
        // reading now in the table and not the row still shown.
        m_view->UpdateTitleText();
        EXPECT_EQ(m_doc.GetTitle(), QString::fromUtf8(c.caption));
    }
}

// The same command marks and unmarks. On another station it moves the mark, so there is never more
// than one, and on the marked station it takes the mark away. The second row stays selected for
// the third command, which is what makes it an unmarking.
TEST_F(ListView, titleBarMark_movesToASecondStationAndUnmarkingEmptiesTheCaption)
{
    Open();
    CListCtrlEx* list = m_view->ReadingsList();
    Choose(0);
    Command(TitleBarCommand);
    EXPECT_EQ(m_settings.TitleBarStation, u"banksia");
    EXPECT_EQ(list->GetItemImage(0), 1);
    EXPECT_TRUE(m_doc.GetTitle().startsWith(u"banksia 15.0kts NNE 12.2'C "));

    Choose(1);
    Command(TitleBarCommand);
    EXPECT_EQ(m_settings.TitleBarStation, u"Albany");
    EXPECT_EQ(list->GetItemImage(0), 0);
    EXPECT_EQ(list->GetItemImage(1), 1);
    EXPECT_TRUE(m_doc.GetTitle().startsWith(u"Albany 3.5kts ")) << m_doc.GetTitle().toStdString();

    Command(TitleBarCommand);
    EXPECT_TRUE(m_settings.TitleBarStation.isEmpty());
    EXPECT_EQ(list->GetItemImage(1), 0);
    EXPECT_TRUE(m_doc.GetTitle().isEmpty());
}

TEST_F(ListView, compassMark_feedsTheCompassWindowAndMovesItsPicture)
{
    Open();
    // There is no compass window until a station is marked, and the view then keeps the one it has
    // made. Code that uses CompassWindow() has to expect null before that.
    EXPECT_EQ(m_view->CompassWindow(), nullptr);
    CListCtrlEx* list = m_view->ReadingsList();
    Choose(0);
    Command(CompassCommand);
    ASSERT_NE(m_view->CompassWindow(), nullptr);
    EXPECT_EQ(list->GetItemStateImage(0), 3);
    EXPECT_EQ(m_view->CompassWindow()->Reading().station, u"banksia");
    // The angle runs counterclockwise from east, as in mathematics. NNE is 22.5 degrees clockwise
    // from north, so 90 - 22.5 = 67.5. An angle of 0 therefore means east, and also that no
    // direction is known.
    EXPECT_EQ(m_view->CompassWindow()->Reading().angle, 67.5f);
    EXPECT_EQ(m_view->CompassWindow()->Reading().speedText, u"15.0kts");

    // Albany reports no direction: the arrow points east and the name is empty.
    Choose(1);
    Command(CompassCommand);
    EXPECT_EQ(list->GetItemStateImage(0), 0);
    EXPECT_EQ(list->GetItemStateImage(1), 3);
    EXPECT_EQ(m_view->CompassWindow()->Reading().angle, 0.0f);
    EXPECT_TRUE(m_view->CompassWindow()->Reading().directionName.isEmpty());

    // Unmarking keeps the window and its last reading.
    Command(CompassCommand);
    EXPECT_TRUE(m_settings.CompassStation.isEmpty());
    EXPECT_EQ(list->GetItemStateImage(1), 0);
    EXPECT_EQ(m_view->CompassWindow()->Reading().station, u"Albany");
}

TEST_F(ListView, contextMenu_onlyInTheAllStationsListWithItsChecks)
{
    m_settings.CompassStation = QStringLiteral("Albany");
    Open();
    // Nothing is selected, so the name that the menu works with is empty. An item is checked when
    // its setting equals this name, which also holds for two empty texts.
    Choose(-1);
    std::unique_ptr<QMenu> menu = m_view->ContextMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), u"Show in Title Bar");
    EXPECT_EQ(items[1]->text(), u"Show in Compass Window");
    // Nothing chosen: the empty title-bar setting is the chosen text.
    EXPECT_TRUE(items[0]->isChecked());
    // Albany is the compass station and differs from the empty name, so this item is unchecked
    // until Albany's row is chosen below.
    EXPECT_FALSE(items[1]->isChecked());
    Choose(1);
    EXPECT_TRUE(m_view->ContextMenu()->actions()[1]->isChecked());

    // With nothing chosen the compass command empties its setting and marks no item.
    Choose(-1);
    Command(CompassCommand);
    EXPECT_TRUE(m_settings.CompassStation.isEmpty());
    for (int item = 0; item < m_view->ReadingsList()->GetItemCount(); ++item)
        EXPECT_EQ(m_view->ReadingsList()->GetItemStateImage(item), 0);

    m_view->ChoiceList()->setCurrentIndex(2);
    // The history lists one station only, so there is nothing to mark, and callers get null
    // instead of an empty menu.
    EXPECT_EQ(m_view->ContextMenu(), nullptr);
}

// The menu stays open while a poll changes the list below it. The station must be fixed when the
// menu is made: a command that looked up the selected row only when triggered would find another
// station there, or none.
TEST_F(ListView, menuCommand_actsOnTheStationOfTheMenuWhateverARefillDoesToItsRow)
{
    struct Case {
        const char* refill;
        const char* change; // what the poll did to Albany's latest reading while the menu was open
    };
    const Case cases[] = {
        { "Albany's row moves to the end",
            "DELETE FROM LatestReadings WHERE StationID = 2; "
            "INSERT INTO LatestReadings (StationID, ObsTime, AirTemp, WindDirID, WindSpeed, ObsTimeUtc) "
            "VALUES (2, '2026-12-22 15:00:00', 9, 1, 4, "
            "unixepoch('2026-12-22 15:00:00', 'utc'))" },
        { "Albany's row goes", "DELETE FROM LatestReadings WHERE StationID = 2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refill);
        Open();
        Choose(1);
        std::unique_ptr<QMenu> menu = m_view->ContextMenu();
        // Each statement is executed by itself, so the text is cut at its semicolons. None of the
        // values in it may contain one.
        for (const QString& statement : QString::fromLatin1(c.change).split(u';'))
            m_data.Connection().Execute(statement.trimmed());
        m_doc.UpdateAllViews(nullptr, HINT_DATA_CHANGED);
        menu->actions().at(CompassCommand)->trigger();
        menu->actions().at(TitleBarCommand)->trigger();
        EXPECT_EQ(m_settings.CompassStation, u"Albany");
        EXPECT_EQ(m_settings.TitleBarStation, u"Albany");
        CListCtrlEx* list = m_view->ReadingsList();
        for (int item = 0; item < list->GetItemCount(); ++item) {
            QString name;
            list->GetCellText(item, 0, name);
            // Expects the compass picture on Albany wherever its row is now and on no other. When
            // the row is gone, the loop checks that none of the remaining rows took the picture
            // over.
            EXPECT_EQ(list->GetItemStateImage(item), name == u"Albany" ? 3 : 0) << item;
        }
        // The menu goes before the view it came from. After that the rows of SetUp are put back,
        // and both settings are cleared, because the command on a station that is still marked
        // would unmark it in the next case.
        menu.reset();
        m_view.reset();
        m_data.Connection().Execute(QStringLiteral("DELETE FROM LatestReadings"));
        InsertLatestReadings(m_data.Connection(),
            QStringLiteral(
                "VALUES (1, '2026-12-22 14:30:00', 12.25, 9, 15), "
                "(2, '2026-12-22 14:30:00', NULL, NULL, 3.5), (77, '2026-12-22 14:30:00', 1, 99, 2)"));
        m_settings.CompassStation.clear();
        m_settings.TitleBarStation.clear();
    }
}

TEST_F(ListView, refill_keepsTheSelectedRowAndTheCurrentCellWhereTheirRowsMoved)
{
    Open();
    CListCtrlEx* list = m_view->ReadingsList();
    QItemSelectionModel* selection = list->selectionModel();
    // Reads the selection anew at each call, since a refill may replace the indexes that an
    // earlier call returned.
    auto selectedRows = [&] {
        QList<int> rows;
        for (const QModelIndex& index : selection->selectedRows())
            rows << index.row();
        return rows;
    };

    // All stations: Albany, chosen on row 1 with the keyboard on its speed, comes back on row 2.
    Choose(1);
    selection->setCurrentIndex(list->model()->index(1, 4), QItemSelectionModel::NoUpdate);
    // Deleting and inserting moves Albany behind the unknown station, from row 1 to row 2. The
    // current cell was set with NoUpdate, which leaves the selection alone, so the two are
    // followed separately; the column of the current cell has to survive too.
    m_data.Connection().Execute(QStringLiteral("DELETE FROM LatestReadings WHERE StationID = 2"));
    InsertLatestReadings(m_data.Connection(), QStringLiteral("VALUES (2, '2026-12-22 15:00:00', 9, 1, 4)"));
    m_doc.UpdateAllViews(nullptr, HINT_DATA_CHANGED);
    EXPECT_EQ(selectedRows(), QList<int>({ 2 }));
    EXPECT_EQ(list->currentIndex(), list->model()->index(2, 4));

    // One station: the older reading stays chosen when a newer one comes in above it.
    m_view->ChoiceList()->setCurrentIndex(2);
    Choose(1);
    selection->setCurrentIndex(list->model()->index(1, 0), QItemSelectionModel::NoUpdate);
    InsertObservations(m_data.Connection(), QStringLiteral("VALUES (2, '2026-12-22 15:00:00', 9, 1, 4)"));
    m_doc.UpdateAllViews(nullptr, HINT_DATA_CHANGED);
    // The newest reading is now on top of the two others, which pushes the reading of 09:05 from
    // row 1 to row 2.
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(selectedRows(), QList<int>({ 2 }));
    EXPECT_EQ(list->currentIndex(), list->model()->index(2, 0));
}

// A combo box reports a change of index only when the index differs, but reports an activation
// even for the same entry. The view has to listen to both, without adding the rows twice when they
// come together.
TEST_F(ListView, rechoosingTheChosenEntry_refillsTheList)
{
    Open();
    InsertLatestReadings(m_data.Connection(), QStringLiteral("VALUES (3, '2026-12-22 15:00:00', 4, 1, 4)"));
    // As the combo box tells of a person's choice of the entry already shown.
    emit m_view->ChoiceList()->activated(0);
    EXPECT_EQ(m_view->ReadingsList()->GetItemCount(), 4);

    // A choice of another entry fills its list; the activation that follows the change adds nothing.
    m_view->ChoiceList()->setCurrentIndex(2);
    emit m_view->ChoiceList()->activated(2);
    EXPECT_EQ(Rows(),
        QStringList({ "Albany|14:30 22 December 2026|||3.5", "Albany|09:05 21 December 2026|8.0|N|2.0" }));
}

// The choice is stored as a name and as an index. The index alone would point to another station
// as soon as one is added before it, so the name decides when it can be found.
TEST_F(ListView, storedStation_isShownAgainAtAStartAfterANewStationSortedBeforeIt)
{
    Open();
    m_view->ChoiceList()->setCurrentIndex(2);
    ASSERT_EQ(m_view->ChoiceList()->currentText(), u"Albany");
    m_view.reset();
    SaveSettings(m_settings, *m_store.Store());

    // The next start: a station that joined meanwhile sorts before Albany.
    m_data.Connection().Execute(QStringLiteral("INSERT INTO Station (Station) VALUES ('Aachen')"));
    ASSERT_TRUE(m_data.LoadStations());
    LoadSettings(m_settings, *m_store.Store());
    // The settings still hold index 2, which is aardvark now that Aachen stands at 1. Found by its
    // name, Albany is entry 3, and the view corrects the stored index.
    EXPECT_EQ(m_settings.ListStation, u"Albany");
    EXPECT_EQ(m_settings.ListType, 2);
    Open();
    EXPECT_EQ(m_view->ChoiceList()->currentText(), u"Albany");
    EXPECT_EQ(m_settings.ListType, 3);
    EXPECT_EQ(Rows().size(), 2);

    // A stored name that no entry shows leaves the index to decide; every station stores no name.
    m_view.reset();
    m_settings.ListStation = QStringLiteral("Nowhere");
    m_settings.ListType = 1;
    Open();
    // With no entry called "Nowhere" the index 1 is used, which is Aachen in the new order.
    EXPECT_EQ(m_view->ChoiceList()->currentText(), u"Aachen");
    m_view->ChoiceList()->setCurrentIndex(0);
    EXPECT_TRUE(m_settings.ListStation.isEmpty());
}

TEST_F(ListView, stationsThatAPollAdds_joinTheChoiceListInOrderAndTheChosenEntryStays)
{
    Open();
    m_view->ChoiceList()->setCurrentIndex(3);
    ASSERT_EQ(m_view->ChoiceList()->currentText(), u"banksia");
    CListCtrlEx* list = m_view->ReadingsList();
    // This width is known to the list only. If the new entries caused a change of choice on the
    // way, the columns would be built again, and the check of the width at the end would show it.
    list->SetColumnWidth(1, 222);
    m_data.Connection().Execute(
        QStringLiteral("INSERT INTO Station (Station) VALUES ('Île de Ré'), ('Zurich')"));
    ASSERT_TRUE(m_data.LoadStations());
    m_doc.UpdateAllViews(nullptr, HINT_DATA_CHANGED);

    QStringList entries;
    for (int i = 0; i < m_view->ChoiceList()->count(); ++i)
        entries << m_view->ChoiceList()->itemText(i);
    // "Île de Ré" stands between banksia and Zurich, so the order is that of a reader. By
    // character codes the Î would come after the Z.
    EXPECT_EQ(
        entries, QStringList({ "All Stations", "aardvark", "Albany", "banksia", "Île de Ré", "Zurich" }));
    EXPECT_EQ(m_view->ChoiceList()->currentText(), u"banksia");
    EXPECT_EQ(m_settings.ListType, 3);
    // The same list refilled, not rebuilt: a width not yet saved stays.
    EXPECT_EQ(list->GetColumnWidth(1), 222);
    EXPECT_EQ(Rows(), QStringList({ "banksia|14:30 22 December 2026|12.2|NNE|15.0" }));
}

// The width of a column has three possible sources: stored, set by the user, or fitted by the
// program. Only a column of the last kind may be fitted, once to its title while the list is empty
// and once to the first rows. The steps follow one list through these stages, and then the other
// column set.
TEST_F(ListView, columnsThatHeldNoWidth_fitTheirTitlesWhileEmpty_thenTheirRowsAtTheFirstFillUpTo250)
{
    const QString longName(50, u'W');
    m_data.Connection().Execute(
        QStringLiteral("INSERT INTO Station (Station) VALUES (?), ('Cape d''Aguilar')"), { longName });
    // The long name becomes station 4 and "Cape d'Aguilar" station 5. Neither has a reading yet,
    // as the table is emptied next, so the list starts with titles only.
    ASSERT_TRUE(m_data.LoadStations());
    m_data.Connection().Execute(QStringLiteral("DELETE FROM LatestReadings"));
    m_settings.m_columns[0][3].HasStoredWidth = true;
    m_settings.m_columns[0][3].Width = 70;
    Open();
    CListCtrlEx* list = m_view->ReadingsList();
    // The first start: no rows yet, and every title shows whole, sort indicator and all.
    const QFontMetrics titleMetrics(list->header()->font());
    for (int c = 0; c < ColumnCount; ++c) {
        if (c == 3)
            continue;
        const QString title = list->model()->headerData(c, Qt::Horizontal).toString();
        // The header's size hint is the width it needs for the whole title. The second check
        // compares with the bare text, which has to be narrower than the column.
        EXPECT_GE(list->GetColumnWidth(c), list->header()->sectionSizeHint(c)) << c;
        EXPECT_GT(list->GetColumnWidth(c), titleMetrics.horizontalAdvance(title)) << c;
    }
    EXPECT_EQ(list->GetColumnWidth(3), 70) << "a stored width stays";
    // A width the user gives the empty list is the user's.
    list->SetColumnWidth(2, 150);

    InsertLatestReadings(
        m_data.Connection(), QStringLiteral("VALUES (5, '2026-12-22 14:30:00', 12.25, 9, 15)"));
    m_doc.UpdateAllViews(nullptr, HINT_DATA_CHANGED);
    // The first fill with rows would fit this column, but the user's width from the time when the
    // list was empty takes precedence.
    EXPECT_EQ(list->GetColumnWidth(2), 150);
    const QFontMetrics metrics(list->font());
    QString name;
    list->GetCellText(0, 0, name);
    ASSERT_EQ(name, u"Cape d'Aguilar");
    // The station's column has pictures before its text, so its width must cover both.
    const int iconRoom = list->iconSize().width();
    EXPECT_GE(list->GetColumnWidth(0), iconRoom + metrics.horizontalAdvance(name)) << "the name shows whole";
    EXPECT_GE(list->GetColumnWidth(1), metrics.horizontalAdvance(QStringLiteral("14:30 22 December 2026")));
    EXPECT_GE(list->GetColumnWidth(4), metrics.horizontalAdvance(QStringLiteral("Wind Speed (kts)")))
        << "the title shows whole";
    EXPECT_EQ(list->GetColumnWidth(3), 70) << "a stored width stays";

    // Later fills leave the widths alone, even for a name that would need more.
    list->SetColumnWidth(1, 60);
    InsertLatestReadings(m_data.Connection(), QStringLiteral("VALUES (4, '2026-12-22 14:30:00', 1, 1, 1)"));
    m_doc.UpdateAllViews(nullptr, HINT_DATA_CHANGED);
    EXPECT_EQ(list->GetColumnWidth(1), 60);
    // The row with fifty W has come in by now, and the first column has not grown for it. Fitting
    // again at each fill would make the columns jump while someone reads.
    EXPECT_LT(list->GetColumnWidth(0), metrics.horizontalAdvance(longName));

    // The other column set fits at its own first fill with rows, and no wider than 250.
    InsertObservations(m_data.Connection(), QStringLiteral("VALUES (4, '2026-12-22 14:30:00', 1, 1, 1)"));
    m_view->ChoiceList()->setCurrentIndex(m_view->ChoiceList()->findText(longName));
    // This set had no rows before, so it is fitted now. The name needs more than the limit, and
    // the width stops exactly there.
    EXPECT_EQ(list->GetColumnWidth(0), CWindListView::FittedWidthLimit);
}

TEST_F(ListView, keyboardMenu_opensBelowTheSelectedRow)
{
    struct Case {
        const char* keys;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        { "Shift+F10", Qt::Key_F10, Qt::ShiftModifier },
        { "Menu", Qt::Key_Menu, Qt::NoModifier },
    };
    Open();
    // Moved away from the corner of the screen, so that a position in window coordinates and one
    // in screen coordinates cannot be equal by chance.
    m_view->move(30, 20);
    CListCtrlEx* list = m_view->ReadingsList();
    Choose(2);
    const QRect row = list->visualRect(list->model()->index(2, 0));
    const QPoint below = list->viewport()->mapToGlobal(QPoint(row.left(), row.bottom() + 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        QPoint shownAt;
        QString first;
        // The popup menu is expected to run an event loop of its own and hold up the key press
        // until it closes. The timer is therefore set before the key and fires inside that loop,
        // where it notes the menu's place and closes it. Without it the test would hang.
        QTimer::singleShot(0, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                shownAt = popup->pos();
                first = static_cast<QMenu*>(popup)->actions().at(0)->text();
                popup->close();
            }
        });
        QTest::keyClick(list, c.key, c.modifiers);
        // If no menu opened, both variables keep their initial values and these checks fail.
        EXPECT_EQ(shownAt, below);
        EXPECT_EQ(first, u"Show in Title Bar");
    }
}

// Only the size is taken from the stored rectangle here, 120 by 110, because HasCompassRect is not
// set; the place is worked out from the main window. The test then closes the compass and shows
// that the command brings it back before it ever unmarks.
TEST_F(ListView, compass_opensBesideTheMainWindowAndComesBackAfterAClose)
{
    m_settings.CompassLeft = 0;
    m_settings.CompassTop = 0;
    m_settings.CompassRight = 120;
    m_settings.CompassBottom = 110;
    m_view = std::make_unique<CWindListView>(m_doc);
    m_view->setGeometry(40, 30, 400, 300);
    m_view->OnInitialUpdate();
    m_view->show();
    Choose(0);
    Command(CompassCommand);
    CCompassWnd* compass = m_view->CompassWindow();
    ASSERT_NE(compass, nullptr);
    const QRect frame = m_view->frameGeometry();
    // QRect::right() is the last pixel of the frame, so the first one beside it is right() + 1,
    // and the gap is counted from there.
    const QRect beside(frame.right() + 1 + CCompassWnd::BesideGap, frame.top(), 120, 110);
    EXPECT_EQ(compass->frameGeometry(), beside);
    EXPECT_EQ(compass->toolTip(), u"banksia, 14:30 22 Dec");

    // The window manager's close (Alt+F4) hides the compass and keeps its rectangle.
    QCloseEvent close;
    // Sent to the native window's object, the way a close from the window system arrives, and not
    // to the widget by a direct call.
    QApplication::sendEvent(compass->windowHandle(), &close);
    EXPECT_FALSE(compass->isVisible());
    // The settings store the right and bottom edges as the first pixels outside, while a QRect
    // made of two points takes the last ones inside. Hence the two subtractions.
    EXPECT_EQ(QRect(QPoint(m_settings.CompassLeft, m_settings.CompassTop),
                  QPoint(m_settings.CompassRight - 1, m_settings.CompassBottom - 1)),
        beside);
    // Unchecked while hidden, the command on the station shows the compass again, still marked.
    EXPECT_FALSE(m_view->ContextMenu()->actions().at(CompassCommand)->isChecked());
    // While the compass is hidden, the command on its station shows it and keeps the mark. Only
    // with the window visible does the same command unmark.
    Command(CompassCommand);
    EXPECT_EQ(m_view->CompassWindow(), compass);
    EXPECT_TRUE(compass->isVisible());
    EXPECT_EQ(m_settings.CompassStation, u"banksia");
    EXPECT_EQ(compass->frameGeometry(), beside);
    // Shown again, the command unmarks as before and the window stays.
    Command(CompassCommand);
    EXPECT_TRUE(m_settings.CompassStation.isEmpty());
    EXPECT_TRUE(compass->isVisible());
}

TEST_F(ListView, units_showInTheCellsTheDefaultTitlesTheCaptionAndTheCompass_typedTitlesStay)
{
    struct Case {
        const char* speedUnit;
        const char* temperatureUnit;
        const char* row; // banksia's row in the all-stations list
        const char* temperatureTitle;
        const char* speedTitle;
        const char* caption;
        const char* compass;
    };
    // The reading is 14 degrees Celsius and 12.5 knots throughout: 14 × 1.8 + 32 = 57.2 in
    // Fahrenheit, and 12.5 × 1.852 = 23.15, shown as 23.2, in km/h. Celsius is not named in the
    // title, and Beaufort puts its F before the number instead of a unit behind it.
    const Case cases[] = {
        { "kts", "C", "banksia|14:30 22 December 2026|14.0|NNE|12.5", "Temperature", "Wind Speed (kts)",
            "banksia 12.5kts NNE 14.0'C 02:30PM", "12.5kts" },
        { "m/s", "F", "banksia|14:30 22 December 2026|57.2|NNE|6.4", "Temperature (F)", "Wind Speed (m/s)",
            "banksia 6.4m/s NNE 57.2'F 02:30PM", "6.4m/s" },
        { "km/h", "C", "banksia|14:30 22 December 2026|14.0|NNE|23.2", "Temperature", "Wind Speed (km/h)",
            "banksia 23.2km/h NNE 14.0'C 02:30PM", "23.2km/h" },
        { "mph", "F", "banksia|14:30 22 December 2026|57.2|NNE|14.4", "Temperature (F)", "Wind Speed (mph)",
            "banksia 14.4mph NNE 57.2'F 02:30PM", "14.4mph" },
        { "Beaufort", "C", "banksia|14:30 22 December 2026|14.0|NNE|F4", "Temperature",
            "Wind Speed (Beaufort)", "banksia F4 NNE 14.0'C 02:30PM", "F4" },
        // Names the program does not know read as the defaults.
        { "knots", "K", "banksia|14:30 22 December 2026|14.0|NNE|12.5", "Temperature", "Wind Speed (kts)",
            "banksia 12.5kts NNE 14.0'C 02:30PM", "12.5kts" },
    };
    // Both tables get the same reading, so the list of all stations and the history of banksia can
    // be compared with the same expected row.
    for (const char* table : { "LatestReadings", "Observations" })
        m_data.Connection().Execute(
            QStringLiteral("DELETE FROM %1 WHERE StationID = 1").arg(QLatin1String(table)));
    const QString row = QStringLiteral("VALUES (1, '2026-12-22 14:30:00', 14, 9, 12.5)");
    InsertLatestReadings(m_data.Connection(), row);
    InsertObservations(m_data.Connection(), row);
    m_settings.TitleBarStation = QStringLiteral("banksia");
    m_settings.CompassStation = QStringLiteral("banksia");
    m_settings.m_columns[1][2].Name = QStringLiteral("Air");
    // Looks much like a default title but is not one, so it must be left alone when the unit
    // changes. Only a title that the program made itself follows the unit.
    m_settings.m_columns[1][4].Name = QStringLiteral("Wind Speed (knots)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speedUnit);
        m_settings.SpeedUnitName = QString::fromUtf8(c.speedUnit);
        m_settings.TemperatureUnitName = QString::fromUtf8(c.temperatureUnit);
        // The pass before ended on the history of banksia and left this in the settings. Without
        // the two lines the next view would open there and have other titles.
        m_settings.ListType = 0;
        m_settings.ListStation.clear();
        Open();
        const QAbstractItemModel* model = m_view->ReadingsList()->model();
        EXPECT_TRUE(Rows().contains(QString::fromUtf8(c.row))) << Rows().join(u' ').toStdString();
        EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QString::fromUtf8(c.temperatureTitle));
        EXPECT_EQ(model->headerData(4, Qt::Horizontal).toString(), QString::fromUtf8(c.speedTitle));
        EXPECT_EQ(m_doc.GetTitle(), QString::fromUtf8(c.caption));
        ASSERT_NE(m_view->CompassWindow(), nullptr);
        EXPECT_EQ(m_view->CompassWindow()->Reading().speedText, QString::fromUtf8(c.compass));
        // Conversion is a matter of the text alone. The arrow's length and colour depend on this
        // value, so it must not change with the unit.
        EXPECT_EQ(m_view->CompassWindow()->Reading().speed, 12.5f) << "the arrow's speed stays in knots";

        // Titles the user typed stay as typed; the cells below them follow the units all the same.
        m_view->ChoiceList()->setCurrentIndex(3);
        EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), u"Air");
        EXPECT_EQ(model->headerData(4, Qt::Horizontal).toString(), u"Wind Speed (knots)");
        const QStringList row = Rows().at(0).split(u'|');
        const QStringList expected = QString::fromUtf8(c.row).split(u'|');
        EXPECT_EQ(row.at(2), expected.at(2));
        EXPECT_EQ(row.at(4), expected.at(4));
        m_view.reset();
    }
}

// Both 15.0 and 15.1 knots are F4, so a colour decided from the value shown in Beaufort would be
// the same for both. The limit applies to the knots, and only above 15, not at 15.
TEST_F(ListView, bullsEyeArrow_turnsRedAbove15KnotsWhateverTheUnitShown)
{
    struct Case {
        const char* speedUnit;
        const char* knots;
        QColor arrow;
    };
    const Case cases[] = {
        { "Beaufort", "15.0", Qt::black },
        { "Beaufort", "15.1", QColor(255, 0, 0) },
        { "m/s", "15.0", Qt::black },
        { "m/s", "15.1", QColor(255, 0, 0) },
    };
    m_settings.CompassStation = QStringLiteral("banksia");
    m_settings.CompassType = BullsEyeCompass;
    // Makes the view use the rectangle below, so the picture has a known size.
    m_settings.HasCompassRect = true;
    m_settings.CompassLeft = 0;
    m_settings.CompassTop = 0;
    m_settings.CompassRight = 160;
    m_settings.CompassBottom = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 kts in %2")
                         .arg(QLatin1String(c.knots), QLatin1String(c.speedUnit))
                         .toStdString());
        m_settings.SpeedUnitName = QString::fromUtf8(c.speedUnit);
        // No direction: the arrow points east, along the dial's middle row.
        m_data.Connection().Execute(QStringLiteral("DELETE FROM LatestReadings WHERE StationID = 1"));
        InsertLatestReadings(m_data.Connection(),
            QStringLiteral("VALUES (1, '2026-12-22 14:30:00', 14, NULL, %1)").arg(QLatin1String(c.knots)));
        Open();
        CCompassWnd* compass = m_view->CompassWindow();
        ASSERT_NE(compass, nullptr);
        const QImage picture = compass->grab().toImage();
        // A strip of one text line is left out above and below the dial, and the square lies in
        // what remains. The test must use the same geometry as the painting, or it would look at
        // the wrong pixel.
        const int n = QFontMetrics(compass->SmallFont()).height();
        const QRect square = CompassSquare(QRect(0, n, picture.width(), picture.height() - 2 * n));
        // Half the dial's width stands for 30 knots, so at 15 knots the arrow covers half of that
        // half. The second point of the arrow's outline is its tip, whose colour is then read from
        // the picture.
        const double length = (square.width() / 2) * QString::fromLatin1(c.knots).toDouble() / 30;
        const QPoint tip = CompassArrow(square, length, 0, BullsEyeCompass).at(1);
        EXPECT_EQ(picture.pixelColor(tip), c.arrow);
        m_view.reset();
    }
}

// A new unit changes only how the stored values are written. The rows stay, with selection,
// current cell and pictures, and the title, caption and compass are written anew.
TEST_F(ListView, unitsChange_showsTheRowsAgainWhereTheyAre_withoutReadingThemAgain)
{
    m_settings.TitleBarStation = QStringLiteral("Albany");
    m_settings.CompassStation = QStringLiteral("banksia");
    Open();
    CListCtrlEx* list = m_view->ReadingsList();
    const QStringList before = Rows();
    Choose(1);
    list->selectionModel()->setCurrentIndex(list->model()->index(1, 4), QItemSelectionModel::NoUpdate);
    // A row that only a new reading of the database would show.
    InsertLatestReadings(m_data.Connection(), QStringLiteral("VALUES (3, '2026-12-22 15:00:00', 4, 1, 4)"));

    m_settings.SpeedUnitName = QStringLiteral("Beaufort");
    m_settings.TemperatureUnitName = QStringLiteral("F");
    m_doc.UpdateAllViews(nullptr, HINT_SETTINGS_CHANGED);
    // Converted from the readings themselves: 12.25 degrees give 54.05, shown as 54.0, and 1
    // degree gives 33.8. Still three rows, so the new one was not read.
    EXPECT_EQ(Rows(),
        QStringList({ "banksia|14:30 22 December 2026|54.0|NNE|F4", "Albany|14:30 22 December 2026|||F2",
            "Station|14:30 22 December 2026|33.8||F1" }));
    EXPECT_EQ(list->model()->headerData(2, Qt::Horizontal).toString(), u"Temperature (F)");
    EXPECT_EQ(list->model()->headerData(4, Qt::Horizontal).toString(), u"Wind Speed (Beaufort)");
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list->selectionModel()->selectedRows().at(0).row(), 1);
    EXPECT_EQ(list->currentIndex(), list->model()->index(1, 4));
    EXPECT_EQ(list->GetItemImage(1), 1);
    EXPECT_EQ(list->GetItemStateImage(0), 3);
    EXPECT_TRUE(m_doc.GetTitle().startsWith(u"Albany F2 02:30PM")) << m_doc.GetTitle().toStdString();
    EXPECT_EQ(m_view->CompassWindow()->Reading().speedText, u"F4");

    m_settings.SpeedUnitName = QStringLiteral("kts");
    m_settings.TemperatureUnitName = QStringLiteral("C");
    m_doc.UpdateAllViews(nullptr, HINT_SETTINGS_CHANGED);
    // Going back gives the same texts as at first. Had the cells been converted from the rounded
    // texts, errors could add up with each change.
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(list->model()->headerData(4, Qt::Horizontal).toString(), u"Wind Speed (kts)");
    EXPECT_TRUE(m_doc.GetTitle().startsWith(u"Albany 3.5kts ")) << m_doc.GetTitle().toStdString();

    // A change of a title with the units rebuilds the columns from the settings and reads the rows again.
    m_settings.m_columns[0][0].Name = QStringLiteral("Where");
    m_settings.SpeedUnitName = QStringLiteral("m/s");
    m_doc.UpdateAllViews(nullptr, HINT_SETTINGS_CHANGED);
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), u"Where");
    EXPECT_EQ(list->model()->headerData(4, Qt::Horizontal).toString(), u"Wind Speed (m/s)");
    // This time the fourth row appears, as changed column settings need the full way through the
    // database.
    EXPECT_EQ(list->GetItemCount(), 4);
}

// Here the list holds a window of a history, so both the bar and the rows behind it have to stay.
// Reading the rows again could bring back the right place on the bar with other rows in the
// window.
TEST_F(ListView, unitsChange_keepsTheScrollPositionOfALongList)
{
    AddHistory(3000);
    Open();
    CListCtrlEx* list = m_view->ReadingsList();
    m_view->ChoiceList()->setCurrentIndex(1);
    // Until the total has come, the bar does not reach far enough for the positions used below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->WindowScrollBar()->maximum() > 2000; }, 5000));
    ScrollHistoryTo(1000);
    ScrollHistoryTo(1500);
    const int scrolled = list->WindowScrollBar()->value();
    ASSERT_EQ(scrolled, 1500);
    const QModelIndex top = list->indexAt(QPoint(1, 1));

    m_settings.SpeedUnitName = QStringLiteral("km/h");
    m_doc.UpdateAllViews(nullptr, HINT_SETTINGS_CHANGED);
    EXPECT_EQ(list->WindowScrollBar()->value(), scrolled);
    EXPECT_EQ(list->indexAt(QPoint(1, 1)), top);
    QString speed;
    list->GetCellText(top.row(), 4, speed);
    // The history has 20 knots throughout, and 20 × 1.852 = 37.04. This proves that the unit did
    // change while the position stayed.
    EXPECT_EQ(speed, u"37.0");
}

TEST_F(ListView, fittedUnitColumns_fitTheTitlesOfTheUnitsShown_aDraggedColumnStays)
{
    m_settings.SpeedUnitName = QStringLiteral("Beaufort");
    Open();
    CListCtrlEx* list = m_view->ReadingsList();
    const QFontMetrics metrics(list->header()->font());
    EXPECT_GE(list->GetColumnWidth(4), metrics.horizontalAdvance(QStringLiteral("Wind Speed (Beaufort)")))
        << "a first start fits the title of the unit";
    // Kept from the time of the shorter title "Temperature", as the measure for the growth that
    // "Temperature (F)" must bring.
    const int temperatureWidth = list->GetColumnWidth(2);

    // Stands for a drag by the user. From here on this column belongs to the user, although its
    // title gets a new unit too, while the temperature column is still the program's.
    list->SetColumnWidth(4, 60);
    m_settings.SpeedUnitName = QStringLiteral("km/h");
    m_settings.TemperatureUnitName = QStringLiteral("F");
    m_doc.UpdateAllViews(nullptr, HINT_SETTINGS_CHANGED);
    EXPECT_EQ(list->GetColumnWidth(4), 60) << "the user's width stays";
    EXPECT_GE(list->GetColumnWidth(2), metrics.horizontalAdvance(QStringLiteral("Temperature (F)")));
    EXPECT_GT(list->GetColumnWidth(2), temperatureWidth) << "the program's width fits the new title";
}

// Opens the view in each pairing of units and theme and saves pictures of the list and of both
// kinds of compass. The checks cover the column widths and the saving of the files, not the look.
TEST_F(ListView, pictures_ofTheListAndTheCompassInOtherUnits_showTheUnitColumnsWhole)
{
    struct Case {
        const char* name;
        const char* speedUnit;
        const char* temperatureUnit;
    };
    const Case cases[] = { { "ms", "m/s", "F" }, { "beaufort", "Beaufort", "C" } };
    QPalette dark = QApplication::palette();
    for (const QPalette::ColorRole role : { QPalette::Window, QPalette::Button })
        dark.setColor(role, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        dark.setColor(role, QColor(0xdd, 0xdd, 0xdd));
    const QPalette light = QApplication::palette();
    m_settings.TitleBarStation = QStringLiteral("Albany");
    m_settings.CompassStation = QStringLiteral("banksia");
    m_settings.HasCompassRect = true;
    m_settings.CompassRight = 120;
    m_settings.CompassBottom = 130;
    for (const Case& c : cases) {
        for (const bool isDark : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (isDark ? " dark" : " light"));
            // The palette belongs to the whole application and is set before the view is made, so
            // that the view starts in the right colours. It is put back at the end, because later
            // tests compare colours.
            QApplication::setPalette(isDark ? dark : light);
            m_settings.SpeedUnitName = QString::fromUtf8(c.speedUnit);
            m_settings.TemperatureUnitName = QString::fromUtf8(c.temperatureUnit);
            Open();
            Choose(1);
            CListCtrlEx* list = m_view->ReadingsList();
            for (const int column : { CWindListView::TemperatureColumn, CWindListView::SpeedColumn })
                EXPECT_GE(list->GetColumnWidth(column), list->header()->sectionSizeHint(column)) << column;
            // For a person to look at; nothing compares them.
            const QString theme = QLatin1String(isDark ? "dark" : "light");
            const QString name = QStringLiteral("%1-%2.png").arg(QLatin1String(c.name), theme);
            EXPECT_TRUE(m_view->grab().save(QDir::current().filePath(QStringLiteral("list-") + name)));
            for (const int type : { BullsEyeCompass, SimpleCompass }) {
                // No hint is needed after this: the compass takes its type from the settings when
                // it is painted, and grab() paints it.
                m_settings.CompassType = type;
                const QString kind
                    = QLatin1String(type == BullsEyeCompass ? "compass-bullseye-" : "compass-simple-");
                EXPECT_TRUE(m_view->CompassWindow()->grab().save(QDir::current().filePath(kind + name)));
            }
            m_view.reset();
        }
    }
    QApplication::setPalette(light);
}

TEST_F(ListView, pictures_ofAStationHistoryScrolledHalfWay)
{
    QPalette dark = QApplication::palette();
    for (const QPalette::ColorRole role : { QPalette::Window, QPalette::Button })
        dark.setColor(role, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        dark.setColor(role, QColor(0xdd, 0xdd, 0xdd));
    const QPalette light = QApplication::palette();
    // The history is added once, before the loop, since the database is shared by both passes; a
    // second call would double the readings.
    AddHistory(5000);
    for (const bool isDark : { false, true }) {
        QApplication::setPalette(isDark ? dark : light);
        Open();
        CListCtrlEx* list = m_view->ReadingsList();
        m_view->ChoiceList()->setCurrentIndex(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->WindowScrollBar()->maximum() > 4000; }, 5000));
        ScrollHistoryTo(2500);
        // The selected row is counted from the top one on the screen, so it is sure to be in the
        // picture.
        Choose(list->indexAt(QPoint(1, 1)).row() + 2);
        EXPECT_NEAR(TopTemperature(), 2500, 1);
        // For a person to look at; nothing compares them.
        const QString name
            = QStringLiteral("list-history-%1.png").arg(QLatin1String(isDark ? "dark" : "light"));
        EXPECT_TRUE(m_view->grab().save(QDir::current().filePath(name)));
        m_view.reset();
    }
    QApplication::setPalette(light);
}

TEST_F(ListView, alarm_showsItsPictureInTheRow_andEachRuleInTheTooltip_inTheUnitShown)
{
    // The fields of a rule are separated by bars: station, lowest and highest speed, then the two
    // directions. An empty station stands for any, an empty highest speed for "or more", and empty
    // directions for any direction. Speeds in a rule are in knots whatever unit is shown.
    StationMark banksia;
    banksia.alarms = { QStringLiteral("banksia|15|25|SW|W|1"), QStringLiteral("|30||||1"),
        QStringLiteral("Gull Rock|fast||||1") };
    // The key is the station whose row gets the mark, not the station named in a rule. All three
    // rules are therefore listed at banksia, also the one for any station.
    m_doc.SetMarks({ { QStringLiteral("banksia"), banksia } });
    Open();
    CListCtrlEx* list = m_view->ReadingsList();
    EXPECT_TRUE(list->GetItemMark(0).alarm);
    // Beside the speed: the station's column keeps its pictures and its width.
    EXPECT_EQ(AlarmPictureColumns(0), QList<int>({ CWindListView::SpeedColumn }));
    EXPECT_TRUE(AlarmPictureColumns(1).isEmpty());
    EXPECT_TRUE(list->GetItemMark(1).IsEmpty());
    EXPECT_TRUE(list->GetItemMark(2).IsEmpty());

    struct Case {
        const char* unit;
        const char* toolTip;
    };
    // A stored text that cannot be read, which the recording side skips, shows as it is stored.
    const Case cases[] = {
        { "kts",
            "banksia: 15.0 to 25.0kts from SW to W\nAny station: 30.0kts or more, any direction\n"
            "Gull Rock|fast||||1" },
        { "m/s",
            "banksia: 7.7 to 12.9m/s from SW to W\nAny station: 15.4m/s or more, any direction\n"
            "Gull Rock|fast||||1" },
        { "km/h",
            "banksia: 27.8 to 46.3km/h from SW to W\nAny station: 55.6km/h or more, any direction\n"
            "Gull Rock|fast||||1" },
        { "Beaufort",
            "banksia: F4 to F6 from SW to W\nAny station: F7 or more, any direction\nGull Rock|fast||||1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        m_settings.SpeedUnitName = QString::fromUtf8(c.unit);
        m_doc.UpdateAllViews(nullptr, HINT_SETTINGS_CHANGED);
        // The tooltip belongs to the row, so it has to be the same over each of its cells.
        for (int column = 0; column < list->GetColumnCount(); ++column)
            EXPECT_EQ(ToolTipAt(0, column), QString::fromUtf8(c.toolTip)) << column;
        EXPECT_FALSE(list->model()->index(1, 0).data(Qt::ToolTipRole).isValid());
    }
}

// A mark has three independent parts: alarms, the time since which reports are missing, and the
// time since which the wind is unchanged. Each has its own sign in the row, so they can be told
// apart when they meet: a picture, grey text and slanted text.
TEST_F(ListView, health_greysAStaleRow_slantsAFrozenOne_andTheTooltipHasEachMarkOnALineOfItsOwn)
{
    struct Case {
        const char* name;
        std::vector<QString> alarms;
        std::optional<DateTime> staleSince;
        std::optional<DateTime> frozenSince;
        const char* toolTip;
    };
    // The last case has all three parts and fixes the order of the lines in the tooltip: first the
    // rules, then the missing report, then the unchanged wind.
    const Case cases[] = {
        { "stale", {}, DateTime(2026, 12, 22, 14, 30), std::nullopt,
            "No report since 14:30 22 December 2026" },
        { "frozen", {}, std::nullopt, DateTime(2026, 12, 22, 12, 30),
            "Wind unchanged since 12:30 22 December 2026" },
        { "all three", { QStringLiteral("|30||||1") }, DateTime(2026, 12, 22, 14, 30),
            DateTime(2026, 12, 22, 12, 30),
            "Any station: 30.0kts or more, any direction\nNo report since 14:30 22 December 2026\n"
            "Wind unchanged since 12:30 22 December 2026" },
    };
    Open();
    CListCtrlEx* list = m_view->ReadingsList();
    const QAbstractItemModel* model = list->model();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Marks set on the document reach the open list without any hint. Each call replaces the
        // marks as a whole, so nothing of the case before remains.
        m_doc.SetMarks(
            { { QStringLiteral("Albany"), StationMark { c.alarms, c.staleSince, c.frozenSince } } });
        const ListItemMark mark = list->GetItemMark(1);
        EXPECT_EQ(mark.alarm, !c.alarms.empty());
        EXPECT_EQ(AlarmPictureColumns(1).size(), c.alarms.empty() ? 0 : 1);
        for (int column = 0; column < list->GetColumnCount(); ++column) {
            const QModelIndex cell = model->index(1, column);
            const QVariant colour = cell.data(Qt::ForegroundRole);
            // The colour is given only for a stale row. Any other row returns no value for this
            // role and is painted in the view's normal text colour.
            EXPECT_EQ(colour.isValid(), bool(c.staleSince)) << column;
            if (c.staleSince) {
                EXPECT_EQ(colour.value<QBrush>().color(),
                    list->palette().color(QPalette::Disabled, QPalette::Text));
            }
            // Without a mark the value is invalid and converts to a default font, which is not
            // slanted, so the comparison holds for both outcomes.
            EXPECT_EQ(cell.data(Qt::FontRole).value<QFont>().italic(), bool(c.frozenSince)) << column;
            EXPECT_EQ(ToolTipAt(1, column), QString::fromUtf8(c.toolTip)) << column;
        }
        for (const int other : { 0, 2 })
            EXPECT_TRUE(list->GetItemMark(other).IsEmpty()) << other;
    }
}

TEST_F(ListView, marks_goWhenTheDocumentNoLongerHoldsThem_andARefillKeepsThoseItHolds)
{
    Open();
    CListCtrlEx* list = m_view->ReadingsList();
    StationMark alarm;
    alarm.alarms = { QStringLiteral("|30||||1") };
    StationMark stale;
    stale.staleSince = DateTime(2026, 12, 22, 14, 30);
    m_doc.SetMarks({ { QStringLiteral("banksia"), alarm }, { QStringLiteral("Albany"), stale } });
    EXPECT_TRUE(list->GetItemMark(0).alarm);
    EXPECT_TRUE(list->GetItemMark(1).greyed);

    StationMark frozen;
    frozen.frozenSince = DateTime(2026, 12, 22, 12, 30);
    // banksia is missing from the new marks and so loses its alarm, and Albany's stale mark gives
    // way to the frozen one. A name without a row is passed over.
    m_doc.SetMarks({ { QStringLiteral("Albany"), frozen }, { QStringLiteral("Nowhere"), alarm },
        { QStringLiteral("Station"), StationMark() } });
    EXPECT_TRUE(list->GetItemMark(0).IsEmpty());
    EXPECT_TRUE(AlarmPictureColumns(0).isEmpty());
    EXPECT_EQ(list->GetItemMark(1),
        (ListItemMark { false, false, true, QStringLiteral("Wind unchanged since 12:30 22 December 2026") }));
    EXPECT_TRUE(list->GetItemMark(2).IsEmpty()) << "an empty mark marks nothing";

    // A page's refill reads the rows again, among them a new one, and marks them as the document has it.
    InsertLatestReadings(m_data.Connection(), QStringLiteral("VALUES (3, '2026-12-22 15:00:00', 4, 1, 4)"));
    // The marks for aardvark arrive before its row is in the list. They must be kept by the
    // document and applied when the refill brings the row.
    m_doc.SetMarks({ { QStringLiteral("aardvark"), alarm }, { QStringLiteral("Albany"), frozen } });
    m_doc.UpdateAllViews(nullptr, HINT_DATA_CHANGED);
    ASSERT_EQ(list->GetItemCount(), 4);
    QStringList marked;
    for (int item = 0; item < list->GetItemCount(); ++item) {
        QString station;
        list->GetCellText(item, 0, station);
        const ListItemMark mark = list->GetItemMark(item);
        // Writes each row as its name with a sign for each mark, "!" for an alarm and "/" for
        // slanted text, so that one comparison covers the rows, their order and their marks.
        marked << station + QLatin1String(mark.alarm ? "!" : "") + QLatin1String(mark.italic ? "/" : "");
    }
    EXPECT_EQ(marked, QStringList({ "banksia", "Albany/", "Station", "aardvark!" }));

    m_doc.SetMarks({});
    for (int item = 0; item < list->GetItemCount(); ++item)
        EXPECT_TRUE(list->GetItemMark(item).IsEmpty()) << item;
}

// Marks that come alone must only repaint rows. Whatever a refill would disturb is set up first: a
// position halfway down, a selected row, a current cell in another row, and a reading that is not
// yet listed.
TEST_F(ListView, marksOfTheirOwn_readNoRowsAgain_andKeepTheSelectionAndTheScrollPosition)
{
    AddStations(300);
    Open();
    CListCtrlEx* list = m_view->ReadingsList();
    // The three rows of SetUp and the 300 stations added, with "Gauge n" in row 3 + n.
    ASSERT_EQ(list->GetItemCount(), 303);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    const int scrolled = list->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    const QModelIndex top = list->indexAt(QPoint(1, 1));
    Choose(top.row() + 2);
    list->selectionModel()->setCurrentIndex(
        list->model()->index(top.row() + 3, 2), QItemSelectionModel::NoUpdate);
    QString chosen;
    list->GetCellText(top.row() + 2, 0, chosen);
    // A row the file has now, which only a refill would show.
    InsertLatestReadings(m_data.Connection(), QStringLiteral("VALUES (3, '2026-12-22 15:00:00', 4, 1, 4)"));

    StationMarks marks;
    StationMark alarm;
    alarm.alarms = { QStringLiteral("|30||||1") };
    marks[chosen] = alarm;
    for (int n = 0; n < 300; n += 10) {
        StationMark stale;
        stale.staleSince = DateTime(2026, 12, 22, 9, 0);
        // emplace does not replace an entry that is there, so the alarm of the chosen station
        // stays even if its number is one of the tens.
        marks.emplace(QStringLiteral("Gauge %1").arg(n, 3, 10, QLatin1Char('0')), stale);
    }
    m_doc.SetMarks(marks);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->GetItemCount(), 303);
    EXPECT_TRUE(list->GetItemMark(top.row() + 2).alarm);
    EXPECT_TRUE(list->GetItemMark(3).greyed);
    // The last station marked is "Gauge 290" in row 293, which is 303 - 10. It lies outside the
    // rows on the screen, so marks must not be limited to those.
    EXPECT_TRUE(list->GetItemMark(303 - 10).greyed);
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(list->indexAt(QPoint(1, 1)), top);
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].row(), top.row() + 2);
    EXPECT_EQ(list->currentIndex(), list->model()->index(top.row() + 3, 2));
}

// Marks speak about a station's present state, so the single readings of a history do not show
// them. The document holds them meanwhile, and the list of all stations has them at once when it
// comes back.
TEST_F(ListView, marks_leaveAStationsHistoryUntouched_andComeBackWithTheAllStationsList)
{
    StationMark all;
    all.alarms = { QStringLiteral("|30||||1") };
    all.staleSince = DateTime(2026, 12, 22, 14, 30);
    all.frozenSince = DateTime(2026, 12, 22, 12, 30);
    Open();
    CListCtrlEx* list = m_view->ReadingsList();
    m_view->ChoiceList()->setCurrentIndex(2);
    ASSERT_EQ(list->GetItemCount(), 2);
    m_doc.SetMarks({ { QStringLiteral("Albany"), all } });
    for (int item = 0; item < list->GetItemCount(); ++item) {
        EXPECT_TRUE(list->GetItemMark(item).IsEmpty()) << item;
        // Asks the model for the roles themselves: an invalid value means that the row adds
        // nothing of its own, neither a tooltip nor a colour or font.
        for (const int role : { Qt::ToolTipRole, Qt::ForegroundRole, Qt::FontRole })
            EXPECT_FALSE(list->model()->index(item, 0).data(role).isValid()) << item << " " << role;
    }
    m_doc.UpdateAllViews(nullptr, HINT_DATA_CHANGED);
    EXPECT_TRUE(list->GetItemMark(0).IsEmpty());

    m_view->ChoiceList()->setCurrentIndex(0);
    const ListItemMark albany = list->GetItemMark(1);
    EXPECT_TRUE(albany.alarm && albany.greyed && albany.italic);
}

TEST_F(ListView, compass_ringsWhileTheStationItShowsIsInAlarm_onTheMarksAndOnANewPage)
{
    m_settings.CompassStation = QStringLiteral("banksia");
    Open();
    CCompassWnd* compass = m_view->CompassWindow();
    ASSERT_NE(compass, nullptr);
    // Looks for one pixel of pure red anywhere in the compass as painted. This tells of a ring
    // only as long as nothing else there is red, so the reading must stay at 15 knots or below.
    const auto ringed = [compass] {
        const QImage shot = compass->grab().toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y) == QColor(255, 0, 0))
                    return true;
        return false;
    };
    // banksia's 15 knots leave the Bulls Eye arrow black, so any red is the ring's.
    EXPECT_EQ(m_settings.CompassType, BullsEyeCompass);
    EXPECT_FALSE(compass->Reading().alarm);
    EXPECT_FALSE(ringed());

    StationMark alarm;
    alarm.alarms = { QStringLiteral("|10||||1") };
    StationMark stale;
    stale.staleSince = DateTime(2026, 12, 22, 14, 30);
    m_doc.SetMarks({ { QStringLiteral("banksia"), alarm } });
    EXPECT_TRUE(compass->Reading().alarm);
    EXPECT_TRUE(ringed());
    // The refill gives the compass a new reading. The alarm has to be put into this one again, or
    // the ring would go out with each page.
    m_doc.UpdateAllViews(nullptr, HINT_DATA_CHANGED);
    EXPECT_TRUE(compass->Reading().alarm) << "a new page keeps the ring while the alarm holds";

    m_doc.SetMarks({ { QStringLiteral("banksia"), stale }, { QStringLiteral("Albany"), alarm } });
    EXPECT_FALSE(compass->Reading().alarm) << "only an alarm rings";
    EXPECT_FALSE(ringed());
    // The compass moved to Albany shows Albany's alarm.
    Choose(1);
    // The alarm for Albany was set while the compass still showed banksia. Moving the compass must
    // look up the marks of the new station at once and not wait for the next ones.
    Command(CompassCommand);
    EXPECT_EQ(compass->Reading().station, u"Albany");
    EXPECT_TRUE(compass->Reading().alarm);
    m_settings.CompassType = SimpleCompass;
    EXPECT_TRUE(ringed());
    m_doc.SetMarks({});
    EXPECT_FALSE(compass->Reading().alarm);
    EXPECT_FALSE(ringed());
}

TEST_F(ListView, pictures_ofMarkedRowsAndTheirTooltip_andOfTheRingedCompass)
{
    QPalette dark = QApplication::palette();
    for (const QPalette::ColorRole role : { QPalette::Window, QPalette::Button })
        dark.setColor(role, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        dark.setColor(role, QColor(0xdd, 0xdd, 0xdd));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    const QPalette light = QApplication::palette();
    // Four more stations after the three rows: "Gauge 000" is row 3 and "Gauge 002", which has
    // every kind of mark, row 5. The tooltip picture is taken from that row, as it has the most
    // lines.
    AddStations(4);
    StationMark alarm;
    alarm.alarms = { QStringLiteral("banksia|15|25|SW|W|1"), QStringLiteral("|30||||1") };
    StationMark stale;
    stale.staleSince = DateTime(2026, 12, 22, 9, 10);
    StationMark frozen;
    frozen.frozenSince = DateTime(2026, 12, 22, 12, 30);
    StationMark all { { QStringLiteral("|10||||1") }, stale.staleSince, frozen.frozenSince };
    m_settings.TitleBarStation = QStringLiteral("Gauge 000");
    m_settings.CompassStation = QStringLiteral("banksia");
    m_settings.HasCompassRect = true;
    m_settings.CompassRight = 120;
    m_settings.CompassBottom = 130;
    for (const bool isDark : { false, true }) {
        SCOPED_TRACE(isDark ? "dark" : "light");
        QApplication::setPalette(isDark ? dark : light);
        // Set before the view is opened, so the new view must take over marks that the document
        // already holds.
        m_doc.SetMarks({ { QStringLiteral("banksia"), alarm }, { QStringLiteral("Albany"), stale },
            { QStringLiteral("Gauge 001"), frozen }, { QStringLiteral("Gauge 002"), all } });
        Open();
        Choose(0);
        const QString theme = QLatin1String(isDark ? "dark" : "light");
        // For a person to look at; nothing compares them.
        EXPECT_TRUE(
            m_view->grab().save(QDir::current().filePath(QStringLiteral("list-marks-%1.png").arg(theme))));
        EXPECT_FALSE(ToolTipAt(5, 1).isEmpty());
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Qt's tooltip window has no public class, so it is found among the top-level widgets
            // by the name of its class.
            if (widget->inherits("QTipLabel") && widget->isVisible()) {
                EXPECT_TRUE(widget->grab().save(
                    QDir::current().filePath(QStringLiteral("list-marks-tooltip-%1.png").arg(theme))));
            }
        }
        for (const int type : { BullsEyeCompass, SimpleCompass }) {
            m_settings.CompassType = type;
            const QString kind = QLatin1String(type == BullsEyeCompass ? "bullseye" : "simple");
            EXPECT_TRUE(m_view->CompassWindow()->grab().save(
                QDir::current().filePath(QStringLiteral("compass-alarm-%1-%2.png").arg(kind, theme))));
        }
        m_view.reset();
    }
    QApplication::setPalette(light);
}

namespace {
// banksia (1) gusts 18.4 kts in its latest reading and in its history; the others report none.
void AddGusts(CDaoDatabase& db)
{
    for (const char* table : { "LatestReadings", "Observations" })
        db.Execute(
            QStringLiteral("UPDATE %1 SET WindGust = 18.4 WHERE StationID = 1").arg(QLatin1String(table)));
}
} // namespace

// The gust column appears in both lists once any station reports a gust, also in the history of
// Albany, which has none: its cells are empty, as the closing bar of the expected rows shows.
TEST_F(ListView, gusts_bringAGustColumnAfterWindSpeedInBothLists_inTheUnitShown_emptyWhereNone)
{
    struct Case {
        const char* unit;
        const char* title;
        QStringList allStations;
        QStringList history; // Albany, which has no gust, then banksia
    };
    // The gust of 18.4 knots is converted like the mean speed beside it: 9.5 m/s, or F5 where the
    // mean of 15 knots is F4.
    const Case cases[] = {
        { "kts", "Wind Gust (kts)",
            { "banksia|14:30 22 December 2026|12.2|NNE|15.0|18.4", "Albany|14:30 22 December 2026|||3.5|",
                "Station|14:30 22 December 2026|1.0||2.0|" },
            { "Albany|14:30 22 December 2026|||3.5|", "banksia|14:30 22 December 2026|12.2|NNE|15.0|18.4" } },
        { "m/s", "Wind Gust (m/s)",
            { "banksia|14:30 22 December 2026|12.2|NNE|7.7|9.5", "Albany|14:30 22 December 2026|||1.8|",
                "Station|14:30 22 December 2026|1.0||1.0|" },
            { "Albany|14:30 22 December 2026|||1.8|", "banksia|14:30 22 December 2026|12.2|NNE|7.7|9.5" } },
        { "Beaufort", "Wind Gust (Beaufort)",
            { "banksia|14:30 22 December 2026|12.2|NNE|F4|F5", "Albany|14:30 22 December 2026|||F2|",
                "Station|14:30 22 December 2026|1.0||F1|" },
            { "Albany|14:30 22 December 2026|||F2|", "banksia|14:30 22 December 2026|12.2|NNE|F4|F5" } },
    };
    // The gusts are stored before the view opens, so the column is there from the start; the next
    // test covers its later arrival.
    AddGusts(m_data.Connection());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        m_settings.SpeedUnitName = QString::fromUtf8(c.unit);
        m_settings.ListType = 0;
        // The loop ends each pass on banksia's history, so the choice is set back to all stations.
        // Both the index and the name have to go, as the name would win.
        m_settings.ListStation.clear();
        Open();
        CListCtrlEx* list = m_view->ReadingsList();
        ASSERT_EQ(list->GetColumnCount(), 6);
        EXPECT_EQ(list->model()->headerData(5, Qt::Horizontal).toString(), QString::fromUtf8(c.title));
        EXPECT_EQ(list->GetColumnOrderArray(), std::vector<int>({ 0, 1, 2, 3, 4, 5 }));
        EXPECT_EQ(Rows(), c.allStations);
        QStringList history;
        for (const int choice : { 2, 3 }) {
            m_view->ChoiceList()->setCurrentIndex(choice);
            history << Rows().at(0);
        }
        EXPECT_EQ(history, c.history);
        EXPECT_EQ(list->model()->headerData(5, Qt::Horizontal).toString(), QString::fromUtf8(c.title));
        m_view.reset();
    }

    // The unit changed while the list shows: the rows and the title follow without being read again.
    m_settings.SpeedUnitName = QStringLiteral("kts");
    m_settings.ListType = 0;
    m_settings.ListStation.clear();
    Open();
    m_settings.SpeedUnitName = QStringLiteral("m/s");
    // Calls the view itself instead of going through the document. The cells and the title must
    // follow the unit from what the list already holds.
    m_view->OnUpdate(nullptr, HINT_SETTINGS_CHANGED);
    EXPECT_EQ(Column(5), QStringList({ "9.5", "", "" }));
    EXPECT_EQ(m_view->ReadingsList()->model()->headerData(5, Qt::Horizontal).toString(), u"Wind Gust (m/s)");
}

TEST_F(ListView, gustColumn_comesByItselfWithTheFirstGust_andAFileWithoutGustColumnsListsAsEver)
{
    Open();
    // None of the readings of SetUp has a gust, so the list starts with its five columns, and
    // there is no menu for the titles.
    EXPECT_EQ(m_view->ReadingsList()->GetColumnCount(), 5);
    EXPECT_EQ(m_view->ColumnMenu(), nullptr) << "no column to show or hide";
    AddGusts(m_data.Connection());
    // An ordinary refill brings the column; no restart or change of settings is needed.
    m_view->OnUpdate(nullptr, HINT_DATA_CHANGED);
    EXPECT_EQ(m_view->ReadingsList()->GetColumnCount(), 6);
    EXPECT_EQ(Column(5), QStringList({ "18.4", "", "" }));
    m_view.reset();

    // A file of the version before gusts: neither table has the columns.
    AppSettings settings = m_settings;
    for (const char* table : { "LatestReadings", "Observations" })
        for (const char* column : { "WindGust", "WindDirDeg" })
            m_data.Connection().Execute(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                                            .arg(QLatin1String(table), QLatin1String(column)));
    // The same file is opened as at a new start, with a database object, a document and a view of
    // its own. The fixture's objects knew the file while it still had the columns, so they could
    // not show how one without them is met.
    CWindDatabase data { settings };
    ASSERT_TRUE(data.LoadCaches());
    CWindDoc doc { settings, data };
    CWindListView view(doc);
    view.resize(600, 400);
    view.OnInitialUpdate();
    EXPECT_EQ(view.ReadingsList()->GetColumnCount(), 5);
    view.ChoiceList()->setCurrentIndex(2);
    EXPECT_EQ(view.ReadingsList()->GetColumnCount(), 5);
    QString speed;
    // Row 1 is Albany's older reading, whose speed of 2 knots stands in the same column as ever.
    view.ReadingsList()->GetCellText(1, 4, speed);
    EXPECT_EQ(speed, u"2.0") << "a station's history reads as ever";
}

// The position of the gust column is stored apart from the five others. Their numbers are counted
// as if it were not there, so that they still form a complete order from 0 to 4.
TEST_F(ListView, gustColumn_movedAndHidden_isKeptInItsOwnKeys_whileTheFiveKeepTheirOrderAmongThemselves)
{
    for (ListColumn& column : m_settings.m_columns[0])
        column.HasStoredWidth = true;
    AddGusts(m_data.Connection());
    Open();
    CListCtrlEx* list = m_view->ReadingsList();
    list->SetColumnWidth(CWindListView::GustColumn, 77);
    // Dragged to the front, then hidden from the titles' menu.
    list->header()->moveSection(list->header()->visualIndex(CWindListView::GustColumn), 0);
    {
        // The menu lives only within these braces, so it is gone before the layout is saved and
        // the view is closed.
        const std::unique_ptr<QMenu> menu = m_view->ColumnMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_TRUE(menu->actions().at(0)->isChecked());
        menu->actions().at(0)->trigger();
    }
    EXPECT_TRUE(list->isColumnHidden(CWindListView::GustColumn));
    // Writes the layout of set 0 to the settings without waiting for another choice or the end of
    // the view.
    m_view->SaveColumnLayout(0);
    EXPECT_EQ(m_settings.m_gustColumns[0].Order, 0);
    EXPECT_EQ(m_settings.m_gustColumns[0].Width, 77);
    EXPECT_FALSE(m_settings.m_gustShown[0]);
    // On the screen the five stand at 1 to 5 behind the gust column, but 0 to 4 is stored: the
    // wind speed is at place 5 and is saved as 4.
    for (int c = 0; c < ColumnCount; ++c)
        EXPECT_EQ(m_settings.m_columns[0][size_t(c)].Order, c) << "the positions earlier versions read";
    m_view.reset();

    Open();
    list = m_view->ReadingsList();
    // The array gives the columns from left to right, and a hidden column still has its place in
    // it. Shown again, it must therefore come back at the front and with its width of 77.
    EXPECT_EQ(list->GetColumnOrderArray(), std::vector<int>({ 5, 0, 1, 2, 3, 4 }));
    EXPECT_TRUE(list->isColumnHidden(CWindListView::GustColumn));
    m_view->ColumnMenu()->actions().at(0)->trigger();
    EXPECT_FALSE(list->isColumnHidden(CWindListView::GustColumn));
    EXPECT_EQ(list->GetColumnWidth(CWindListView::GustColumn), 77);
    EXPECT_TRUE(m_settings.m_gustShown[0]);
}

TEST_F(ListView, gustTitleClicks_sortTheAllStationsListByGust_rowsWithoutOneLast)
{
    AddSortableStations();
    AddGusts(m_data.Connection());
    // Gives Dune a gust of 9, below banksia's 18.4, so there are two values to order. Albany, cape
    // and the unknown station have none; they follow by name and stay last when the order turns.
    m_data.Connection().Execute(QStringLiteral("UPDATE LatestReadings SET WindGust = 9 WHERE StationID = 5"));
    Open();
    ClickTitle(CWindListView::GustColumn);
    EXPECT_EQ(m_settings.SortColumn, CWindListView::GustColumn);
    EXPECT_EQ(Column(0), QStringList({ "Dune", "banksia", "Albany", "cape", "Station" }));
    ClickTitle(CWindListView::GustColumn);
    EXPECT_EQ(Column(0), QStringList({ "banksia", "Dune", "Albany", "cape", "Station" }));
    m_view.reset();
    // Kept for the next start, as the five are.
    Open();
    EXPECT_EQ(Column(0), QStringList({ "banksia", "Dune", "Albany", "cape", "Station" }));
}

// The gust is added to the texts only. It stands after the mean with a G, and the unit is written
// once behind both; in Beaufort each number has its letter instead.
TEST_F(ListView, gust_joinsTheCaptionAndTheCompassText_whileTheArrowKeepsTheMean)
{
    struct Case {
        const char* unit;
        const char* caption;
        const char* compass;
    };
    const Case cases[] = {
        { "kts", "banksia 15.0 G18.4kts NNE 12.2'C 02:30PM", "15.0 G18.4kts" },
        { "m/s", "banksia 7.7 G9.5m/s NNE 12.2'C 02:30PM", "7.7 G9.5m/s" },
        { "Beaufort", "banksia F4 G5 NNE 12.2'C 02:30PM", "F4 G5" },
    };
    AddGusts(m_data.Connection());
    m_settings.TitleBarStation = QStringLiteral("banksia");
    m_settings.CompassStation = QStringLiteral("banksia");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        m_settings.SpeedUnitName = QString::fromUtf8(c.unit);
        Open();
        EXPECT_EQ(m_doc.GetTitle(), QString::fromUtf8(c.caption));
        ASSERT_NE(m_view->CompassWindow(), nullptr);
        EXPECT_EQ(m_view->CompassWindow()->Reading().speedText, QString::fromUtf8(c.compass));
        EXPECT_TRUE(m_view->CompassWindow()->Reading().gust);
        // The arrow is drawn from the mean of 15 knots. If the gust took its place, the arrow
        // would be longer and would also turn red above the limit.
        EXPECT_EQ(m_view->CompassWindow()->Reading().speed, 15.0f);
        m_view.reset();
    }
    // Albany reports no gust: its texts are as ever.
    m_settings.SpeedUnitName = QStringLiteral("kts");
    // Both stations are changed while no view is open, so the next one starts with them and no
    // text of banksia can remain.
    m_settings.TitleBarStation = QStringLiteral("Albany");
    m_settings.CompassStation = QStringLiteral("Albany");
    Open();
    EXPECT_EQ(m_doc.GetTitle(), u"Albany 3.5kts 02:30PM");
    EXPECT_EQ(m_view->CompassWindow()->Reading().speedText, u"3.5kts");
    EXPECT_FALSE(m_view->CompassWindow()->Reading().gust);
}
