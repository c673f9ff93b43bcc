/*
 * Drives a CSeriesDlg through its widgets and compares what its list shows with the elements in
 * its m_series. Series are written as four texts and compared as strings joined with bars, so that
 * rows, elements and expected lines all have the same form. The fixture fills a temporary database
 * with stations and loads the caches before a dialog opens. Opening again replaces the dialog but
 * keeps the database, which lets table-driven tests start each case afresh. Rows and elements are
 * checked separately because some lists make them differ.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTest>

#include "GuiApp.h"
#include "TempDatabase.h"
#include "TestPrompt.h"
#include "settings/AppSettings.h"
#include "db/WindDatabase.h"
#include "graph/SeriesDlg.h"
#include "widgets/ListCtrlEx.h"

namespace {
// The four texts in the order the list shows them.
struct Texts {
    // The order of these fields is the order in which the tests write their braces. All four have
    // the same type, so swapping two would send texts to the wrong setters without a compile
    // error.
    const char* station;
    const char* reading;
    const char* colour;
    const char* style;
};

// Expects all four texts to be set. A null pointer means "leave alone" only to Choose; here it
// would become an empty text in the series.
GraphSeries Series(const Texts& texts)
{
    GraphSeries series;
    series.SetStation(QString::fromUtf8(texts.station));
    series.SetReading(QString::fromUtf8(texts.reading));
    series.SetStyle(QString::fromUtf8(texts.style));
    series.SetColour(QString::fromUtf8(texts.colour));
    return series;
}

// Keeps the order given and any duplicates, which the test of a pair listed twice depends on.
std::vector<GraphSeries> SeriesList(std::initializer_list<Texts> list)
{
    std::vector<GraphSeries> series;
    for (const Texts& texts : list)
        series.push_back(Series(texts));
    return series;
}

// Gives the expected side of a comparison as one list, so that a single EXPECT_EQ checks the
// texts, their number and their order.
QStringList Lines(std::initializer_list<const char*> lines)
{
    QStringList list;
    for (const char* line : lines)
        list << QString::fromUtf8(line);
    return list;
}

// Each element as "station|reading|colour|style".
QStringList Elements(const std::vector<GraphSeries>& series)
{
    // The order of the joined members has to match the list's columns, since tests compare the
    // result directly with Rows().
    QStringList elements;
    for (const GraphSeries& s : series)
        elements << QStringList { s.m_station, s.m_reading, s.m_colour, s.m_style }.join(u'|');
    return elements;
}

// Reads the entries by index, so the result also shows the order in which the selector offers
// them.
QStringList Entries(const QComboBox& selector)
{
    QStringList entries;
    for (int i = 0; i < selector.count(); ++i)
        entries << selector.itemText(i);
    return entries;
}

class SeriesDlg : public testing::Test {
protected:
    // The stations go in unsorted, so a sorted selector can't owe its order to the inserts.
    // "Albany" is also the beginning of "Albany Airport", and "Buoy 10" precedes "Buoy 9" in plain
    // text order; the tests of prefixes and of station order need these pairs.
    void SetUp() override
    {
        // m_data was constructed with m_settings before this path was known, so the path has to be
        // set before the database is opened.
        m_settings.Database = m_temp.Create();
        CDaoDatabase* db = m_data.OpenDatabase();
        ASSERT_NE(db, nullptr);
        for (const char* name :
            { "Rottnest", "Albany", "Esperance", "Albany Airport", "Cape Leeuwin", "Buoy 10", "Buoy 9" })
            db->Execute(
                QStringLiteral("INSERT INTO Station (Station) VALUES (?)"), { QString::fromUtf8(name) });
        // Has to follow the inserts: the dialog takes its stations from the cache, not from the
        // table.
        ASSERT_TRUE(m_data.LoadCaches());
    }

    void Open(const std::vector<GraphSeries>& series = {}) { Open(series, m_data); }

    // The new dialog is built before the assignment destroys the old one, so references from
    // Selector, Button or List don't outlive the next call. Uses show() rather than exec(), which
    // would block until the dialog closed. A failed ASSERT leaves only this helper, not the test
    // that called it.
    void Open(const std::vector<GraphSeries>& series, const CWindDatabase& data, bool holdsGusts = false)
    {
        m_dialog = std::make_unique<CSeriesDlg>(series, data, holdsGusts, nullptr);
        m_dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get()));
    }

    // The name has to be the object name of a combo box in the open dialog, because the result of
    // findChild is dereferenced as it comes.
    QComboBox& Selector(const char* name) const
    {
        return *m_dialog->findChild<QComboBox*>(QString::fromLatin1(name));
    }
    QPushButton& Button(const char* name) const
    {
        return *m_dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    CListCtrlEx& List() const { return *m_dialog->findChild<CListCtrlEx*>(QStringLiteral("series")); }

    // Sends a mouse event to the button. A disabled button doesn't act on it, so tests can click
    // Add or Delete while it is disabled and check that nothing changed.
    void Click(const char* button) const { QTest::mouseClick(&Button(button), Qt::LeftButton); }

    // As the user picks each entry; a null text leaves that selector alone.
    void Choose(const Texts& texts) const
    {
        // Pairs each text with the object name of its selector; the picks are made in this order.
        const std::pair<const char*, const char*> picks[] = {
            { "station", texts.station },
            { "reading", texts.reading },
            { "colour", texts.colour },
            { "style", texts.style },
        };
        for (const auto& [name, text] : picks) {
            if (text) {
                QComboBox& selector = Selector(name);
                // findText compares the whole text with its case and gives -1 if there is no such
                // entry, which would clear the selection instead of failing here. Setting the
                // index that is already current signals no change, so a test that needs the dialog
                // to react has to pick a different entry.
                selector.setCurrentIndex(selector.findText(QString::fromUtf8(text)));
            }
        }
    }

    // Replaces any earlier selection and widens the cell in column 0 to its whole row. It changes
    // the selection alone and not the current index, unlike a mouse click, which is why one delete
    // test clicks the row instead.
    void SelectRow(int item) const
    {
        List().selectionModel()->select(
            List().model()->index(item, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // The selectors' current texts, "" for one without a selection.
    QString Chosen() const
    {
        QStringList texts;
        for (const char* name : { "station", "reading", "colour", "style" })
            texts << Selector(name).currentText();
        return texts.join(u'|');
    }

    // Takes the text from the cells, in the form that Elements gives. A cell can hold less than
    // its element's text, so the two may differ for a very long reading.
    QStringList Rows() const
    {
        QStringList rows;
        for (int item = 0; item < List().GetItemCount(); ++item) {
            QStringList cells;
            for (int column = 0; column < List().GetColumnCount(); ++column) {
                QString text;
                List().GetCellText(item, column, text);
                cells << text;
            }
            rows << cells.join(u'|');
        }
        return rows;
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. m_settings therefore exists before m_data takes it, and the dialog goes before the
    // data it was opened with and before m_gui.
    GuiApp m_gui;
    TempDatabase m_temp;
    TestPrompt m_prompt;
    AppSettings m_settings;
    CWindDatabase m_data { m_settings };
    std::unique_ptr<CSeriesDlg> m_dialog;
};
} // namespace

TEST_F(SeriesDlg, start_fillsTheSelectorsInTableOrderAndTheStationsInTheListsOrder)
{
    Open();
    EXPECT_EQ(m_dialog->windowTitle(), u"Graph Series");
    // "Buoy 9" before "Buoy 10" shows that the digits are compared as a number; character by
    // character, "10" would come first.
    EXPECT_EQ(Entries(Selector("station")),
        Lines({ "Albany", "Albany Airport", "Buoy 9", "Buoy 10", "Cape Leeuwin", "Esperance", "Rottnest" }));
    EXPECT_EQ(Entries(Selector("reading")), Lines({ "Wind Direction", "Wind Speed", "Temperature" }));
    EXPECT_EQ(Entries(Selector("colour")), Lines({ "Black", "White", "Red", "Green", "Blue" }));
    EXPECT_EQ(Entries(Selector("style")), Lines({ "Solid", "Dash", "Dot", "DashDot", "DashDotDot" }));
    for (const char* name : { "station", "reading", "colour", "style" }) {
        SCOPED_TRACE(name);
        // An index of -1 means nothing is chosen, which is also why Add starts out disabled below.
        EXPECT_EQ(Selector(name).currentIndex(), -1);
        EXPECT_FALSE(Selector(name).isEditable());
    }
    EXPECT_FALSE(Button("add").isEnabled());
    EXPECT_FALSE(Button("delete").isEnabled());
}

TEST_F(SeriesDlg, start_showsEverySelectorsLongestEntryWholeInTheTemplatesRow)
{
    struct Case {
        bool dark;
        // Names the file that the picture is saved to, relative to the working directory, and
        // labels the case in a failure.
        const char* picture;
    };
    for (const Case& c : { Case { false, "series-light.png" }, Case { true, "series-dark.png" } }) {
        SCOPED_TRACE(c.picture);
        Open(SeriesList({ { "Albany Airport", "Wind Direction", "Green", "DashDotDot" } }));
        if (c.dark) {
            QPalette dark = m_dialog->palette();
            // Backgrounds go dark and texts light together, since changing one group alone would
            // leave the picture hard to read.
            for (const auto role : { QPalette::Window, QPalette::Button, QPalette::Base })
                dark.setColor(role, QColor(45, 45, 48));
            for (const auto role : { QPalette::WindowText, QPalette::ButtonText, QPalette::Text })
                dark.setColor(role, QColor(230, 230, 230));
            m_dialog->setPalette(dark);
        }
        // Selecting the row copies its texts into the four selectors, so the picture shows a long
        // entry in each.
        SelectRow(0);
        ASSERT_EQ(Chosen(), u"Albany Airport|Wind Direction|Green|DashDotDot");
        // For a person to look at; nothing compares it.
        EXPECT_TRUE(m_dialog->grab().save(QString::fromLatin1(c.picture)));

        const char* const row[] = { "station", "reading", "colour", "style" };
        const QStringList headings = Lines({ "Station", "Reading", "Colour", "Style" });
        const QRect list = List().geometry();
        // Starts one pixel left of the list, so that a first selector flush with the list's left
        // edge passes the "greater than" check. After that it holds the right edge of the previous
        // selector, which keeps the boxes in order and apart.
        int right = list.left() - 1;
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(row[i]);
            const QComboBox& selector = Selector(row[i]);
            // A box as wide as its size hint shows its longest entry whole.
            EXPECT_GE(selector.width(), selector.sizeHint().width());
            EXPECT_GT(selector.x(), right);
            right = selector.geometry().right();
            // The label is found by its whole text, as the loop looks at no object name. Without a
            // match it stays null, and the ASSERT stops before it is used.
            QLabel* label = nullptr;
            for (QLabel* candidate : m_dialog->findChildren<QLabel*>())
                label = candidate->text() == headings[i] ? candidate : label;
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->x(), selector.x());
        }
        // The row spans the list, as the template has it.
        EXPECT_EQ(Selector("station").x(), list.x());
        // QRect::right() is left plus width minus one on both sides, so the two edges compare like
        // with like.
        EXPECT_EQ(right, list.right());
    }
}

TEST_F(SeriesDlg, start_listsEverySeriesInOrderUnderFourColumns)
{
    // The second reading differs in case from the selector's entry, and the third series has a
    // station, colour and style that no selector offers. All of them have to be listed exactly as
    // given.
    const std::vector<GraphSeries> series = SeriesList({
        { "Rottnest", "Wind Speed", "Blue", "Dash" },
        { "Albany", "wind speed", "Green", "Dot" },
        { "Gone", "Temperature", "Purple", "Wavy" },
    });
    Open(series);
    EXPECT_EQ(Rows(),
        Lines({ "Rottnest|Wind Speed|Blue|Dash", "Albany|wind speed|Green|Dot",
            "Gone|Temperature|Purple|Wavy" }));
    // Equal here because no text is too long for its cell and nothing has been deleted yet.
    EXPECT_EQ(Elements(m_dialog->m_series), Rows());
    QStringList headings;
    for (int column = 0; column < List().GetColumnCount(); ++column)
        headings << List().model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headings, Lines({ "Station", "Reading", "Colour", "Style" }));
    // The columns span the list but for a margin of five to nine pixels.
    int spanned = 0;
    for (int column = 0; column < 4; ++column)
        spanned += List().GetColumnWidth(column);
    // Holds exactly, not just roughly, because the first width is twice an already rounded fifth.
    EXPECT_EQ(List().GetColumnWidth(0), 2 * List().GetColumnWidth(1));
    // Five pixels come off the list's width and the rest is divided by five, dropping a remainder
    // of 0 to 4. The columns thus span between the width less 9 and the width less 5.
    EXPECT_LE(spanned, List().width() - 5);
    EXPECT_GT(spanned, List().width() - 10);
}

TEST(SeriesDlgColumns, widthsAreFifthsOfTheListLessFivePixels)
{
    struct Case {
        int listWidth;
        std::array<int, 4> widths;
    };
    // The fifth is rounded down before it is doubled: for 309, 304 / 5 gives 60 and the first
    // column 120, whereas doubling first would give 121. At 310 the fifth becomes 61. At 9 only 4
    // pixels remain, so every column is 0.
    const Case cases[] = {
        { 305, { 120, 60, 60, 60 } },
        { 309, { 120, 60, 60, 60 } },
        { 310, { 122, 61, 61, 61 } },
        { 10, { 2, 1, 1, 1 } },
        { 9, { 0, 0, 0, 0 } },
        { 5, { 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listWidth);
        EXPECT_EQ(SeriesColumnWidths(c.listWidth), c.widths);
    }
}

TEST_F(SeriesDlg, add_isEnabledExactlyWhenAllFourSelectorsHaveASelection)
{
    // Each of the four bits stands for one selector, so 0 to 15 covers every combination; 5, for
    // example, chooses the station and the colour. Opening a new dialog each time keeps choices
    // from carrying over.
    for (unsigned chosen = 0; chosen < 16; ++chosen) {
        SCOPED_TRACE(chosen);
        Open();
        Choose({ chosen & 1 ? "Albany" : nullptr, chosen & 2 ? "Wind Speed" : nullptr,
            chosen & 4 ? "Red" : nullptr, chosen & 8 ? "Dot" : nullptr });
        EXPECT_EQ(Button("add").isEnabled(), chosen == 15);
    }
    // The dialog of the last round, with all four chosen, is still open. Taking one choice back
    // has to disable Add again.
    Selector("colour").setCurrentIndex(-1);
    EXPECT_FALSE(Button("add").isEnabled());
}

TEST_F(SeriesDlg, add_changesAListedPairOrAppendsANewSeries)
{
    struct Case {
        const char* rule;
        std::vector<GraphSeries> listed;
        Texts chosen;
        QStringList expected;
        int added; // the row of the added or changed series
        ReadingKind kind;
    };
    // Station and reading together, compared with their case, decide whether Add changes a series
    // or appends one. Colour and style play no part in the match.
    const Case cases[] = {
        { "a first series", {}, { "Albany", "Wind Speed", "Red", "Solid" },
            Lines({ "Albany|Wind Speed|Red|Solid" }), 0, ReadingWindSpeed },
        { "a listed pair takes the new colour and style in its place",
            SeriesList({ { "Albany", "Wind Speed", "Red", "Solid" },
                { "Rottnest", "Temperature", "Black", "Dash" } }),
            { "Albany", "Wind Speed", "Blue", "Dot" },
            Lines({ "Albany|Wind Speed|Blue|Dot", "Rottnest|Temperature|Black|Dash" }), 0, ReadingWindSpeed },
        { "the same station with another reading is a second series",
            SeriesList({ { "Albany", "Wind Speed", "Red", "Solid" } }),
            { "Albany", "Temperature", "Green", "DashDot" },
            Lines({ "Albany|Wind Speed|Red|Solid", "Albany|Temperature|Green|DashDot" }), 1,
            ReadingTemperature },
        { "a pair differing only in the station's case is another series",
            SeriesList({ { "albany", "Wind Direction", "Red", "Solid" } }),
            { "Albany", "Wind Direction", "White", "DashDotDot" },
            Lines({ "albany|Wind Direction|Red|Solid", "Albany|Wind Direction|White|DashDotDot" }), 1,
            ReadingWindDirection },
        { "a pair differing only in the reading's case is another series",
            SeriesList({ { "Albany", "wind speed", "Red", "Solid" } }),
            { "Albany", "Wind Speed", "Red", "Solid" },
            Lines({ "Albany|wind speed|Red|Solid", "Albany|Wind Speed|Red|Solid" }), 1, ReadingWindSpeed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        Open(c.listed);
        Choose(c.chosen);
        Click("add");
        EXPECT_EQ(Rows(), c.expected);
        EXPECT_EQ(Elements(m_dialog->m_series), c.expected);
        // Has to stop the test on a wrong size, because the next line indexes the elements with
        // the expected row.
        ASSERT_EQ(m_dialog->m_series.size(), std::size_t(c.expected.size()));
        EXPECT_EQ(m_dialog->m_series[std::size_t(c.added)].m_kind, c.kind);
    }
}

TEST_F(SeriesDlg, addTwiceOnOnePair_keepsOneRowWithTheLastColourAndStyle)
{
    Open();
    Choose({ "Esperance", "Temperature", "Black", "Solid" });
    Click("add");
    // Add leaves the selectors as they were, so the station and reading chosen above still apply
    // and the second click means the same pair.
    Choose({ nullptr, nullptr, "Green", "DashDot" });
    Click("add");
    EXPECT_EQ(Rows(), Lines({ "Esperance|Temperature|Green|DashDot" }));
    EXPECT_EQ(Elements(m_dialog->m_series), Rows());
}

TEST_F(SeriesDlg, delete_removesTheSelectedSeriesAndKeepsTheRestInOrder)
{
    // Two series share the station "Albany" with different readings, so deleting by station alone
    // would remove the wrong one.
    const std::vector<GraphSeries> listed = SeriesList({
        { "Rottnest", "Wind Speed", "Blue", "Dash" },
        { "Albany", "Temperature", "Red", "Solid" },
        { "Esperance", "Wind Direction", "Black", "Dot" },
        { "Albany", "wind speed", "Green", "Solid" },
    });
    struct Case {
        const char* rule;
        std::vector<GraphSeries> listed;
        int selected;
        QStringList expected;
    };
    const Case cases[] = {
        { "the first", listed, 0,
            Lines({ "Albany|Temperature|Red|Solid", "Esperance|Wind Direction|Black|Dot",
                "Albany|wind speed|Green|Solid" }) },
        { "one in the middle", listed, 2,
            Lines({ "Rottnest|Wind Speed|Blue|Dash", "Albany|Temperature|Red|Solid",
                "Albany|wind speed|Green|Solid" }) },
        { "one whose reading names no kind", listed, 3,
            Lines({ "Rottnest|Wind Speed|Blue|Dash", "Albany|Temperature|Red|Solid",
                "Esperance|Wind Direction|Black|Dot" }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        Open(c.listed);
        SelectRow(c.selected);
        // Without this check, a click on a disabled button would do nothing and the failure would
        // show only later, as a list that didn't change.
        ASSERT_TRUE(Button("delete").isEnabled());
        Click("delete");
        EXPECT_EQ(Rows(), c.expected);
        EXPECT_EQ(Elements(m_dialog->m_series), c.expected);
    }
}

TEST_F(SeriesDlg, deleteOfAPairListedTwice_removesThePairsFirstElementAndTheSelectedRow)
{
    // A hand-edited list; the rows and the elements part ways, and Add then finds the pair's row by its
    // texts.
    Open(SeriesList({ { "Albany", "Temperature", "Red", "Solid" },
        { "Rottnest", "Wind Speed", "Blue", "Dash" }, { "Albany", "Temperature", "Green", "Dot" } }));
    // Row 2 is the green one and goes from the list, while the element removed is the pair's
    // first, the red one. That leaves red and Rottnest as rows, but Rottnest and green as
    // elements.
    SelectRow(2);
    Click("delete");
    EXPECT_EQ(Rows(), Lines({ "Albany|Temperature|Red|Solid", "Rottnest|Wind Speed|Blue|Dash" }));
    EXPECT_EQ(Elements(m_dialog->m_series),
        Lines({ "Rottnest|Wind Speed|Blue|Dash", "Albany|Temperature|Green|Dot" }));

    // The pair is now row 0 but element 1. Add looks it up in each separately, so both take black
    // and DashDot in their own places and no series is appended.
    Choose({ "Albany", "Temperature", "Black", "DashDot" });
    Click("add");
    EXPECT_EQ(Rows(), Lines({ "Albany|Temperature|Black|DashDot", "Rottnest|Wind Speed|Blue|Dash" }));
    EXPECT_EQ(Elements(m_dialog->m_series),
        Lines({ "Rottnest|Wind Speed|Blue|Dash", "Albany|Temperature|Black|DashDot" }));
}

TEST_F(SeriesDlg, deleteOfARowThatMatchesNoElement_changesNothing)
{
    // A restored reading longer than a cell holds shows cut short, so its row names no element.
    std::vector<GraphSeries> listed = SeriesList({ { "Albany", "Temperature", "Red", "Solid" } });
    // The reading is only a placeholder; the next line replaces it with 300 characters.
    listed.push_back(Series({ "Rottnest", "", "Blue", "Dash" }));
    listed.back().SetReading(QString(300, u'r'));
    Open(listed);
    // Taken from the open dialog and not from the elements, because the long reading appears
    // shortened in its cell.
    const QStringList rows = Rows();
    SelectRow(1);
    Click("delete");
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(Elements(m_dialog->m_series), Elements(listed));
}

TEST_F(SeriesDlg, delete_isEnabledExactlyWhileARowIsSelected)
{
    Open(SeriesList(
        { { "Albany", "Temperature", "Red", "Solid" }, { "Rottnest", "Wind Speed", "Blue", "Dash" } }));
    SelectRow(1);
    EXPECT_TRUE(Button("delete").isEnabled());
    // Clears the selection without deleting anything, so the button has to follow the selection
    // itself.
    List().selectionModel()->clearSelection();
    EXPECT_FALSE(Button("delete").isEnabled());
    SelectRow(0);
    // One row remains after this. The selection must not pass on to it, or Delete would stay
    // enabled.
    Click("delete");
    EXPECT_FALSE(List().selectionModel()->hasSelection());
    EXPECT_FALSE(Button("delete").isEnabled());
}

TEST_F(SeriesDlg, deleteTwiceAfterClickingARow_removesOnlyTheClickedOne)
{
    const std::vector<GraphSeries> listed = SeriesList({
        { "Rottnest", "Wind Speed", "Blue", "Dash" },
        { "Albany", "Temperature", "Red", "Solid" },
        { "Esperance", "Wind Speed", "Black", "Dot" },
    });
    // A click makes the row current as well as selected: the list then has a neighbour to move to.
    for (const int clicked : { 0, 1, 2 }) {
        SCOPED_TRACE(clicked);
        Open(listed);
        const QModelIndex cell = List().model()->index(clicked, 0);
        // An item view receives its mouse events in the viewport, and visualRect gives its
        // rectangle in the viewport's coordinates.
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, List().visualRect(cell).center());
        ASSERT_TRUE(List().selectionModel()->isRowSelected(clicked));
        Click("delete");
        EXPECT_FALSE(List().selectionModel()->hasSelection());
        EXPECT_FALSE(Button("delete").isEnabled());
        // The second click has to find Delete disabled. If a neighbour had become selected in
        // place of the removed row, this click would delete it too.
        Click("delete");
        QStringList expected = Elements(listed);
        expected.removeAt(clicked);
        EXPECT_EQ(Rows(), expected);
        EXPECT_EQ(Elements(m_dialog->m_series), expected);
    }
}

TEST_F(SeriesDlg, selectingARow_choosesTheFirstEntryEachCellBeginsWithRegardlessOfCase)
{
    struct Case {
        const char* rule;
        Texts before; // null: no choice
        Texts row;
        const char* chosen;
    };
    // An entry matches if it begins with the cell's text, and the first such entry in the
    // selector's order wins: "b" gives Black, which stands before Blue, and "W" gives Wind
    // Direction, which stands before Wind Speed. The reverse doesn't count, so "Redder" doesn't
    // choose Red. A cell without a match leaves its selector alone.
    const Case cases[] = {
        { "lower-case texts and a reading that names no kind", {}, { "albany", "wind speed", "b", "dashdot" },
            "Albany|Wind Speed|Black|DashDot" },
        { "prefixes pick their first entry", {}, { "ALBANY A", "W", "GR", "dash" },
            "Albany Airport|Wind Direction|Green|Dash" },
        { "a station gone from the cache leaves the station as it was",
            { "Rottnest", "Temperature", "Red", "Solid" }, { "Gone", "Wind Speed", "Blue", "Dot" },
            "Rottnest|Wind Speed|Blue|Dot" },
        { "a station gone from the cache leaves no station chosen", {},
            { "Gone", "Wind Speed", "Blue", "Dot" }, "|Wind Speed|Blue|Dot" },
        { "unknown colour and style leave theirs", { "Rottnest", "Temperature", "Red", "Solid" },
            { "Cape Leeuwin", "Wind Direction", "Purple", "Wavy" }, "Cape Leeuwin|Wind Direction|Red|Solid" },
        { "a longer text than any entry matches none", { "Albany", "Temperature", "Red", "Solid" },
            { "Albany Airport East", "Temperatures", "Redder", "Solid line" },
            "Albany|Temperature|Red|Solid" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // The case's row comes second, behind a different series, so reading the first row by
        // mistake would show up in the result.
        Open(SeriesList({ { "Esperance", "Temperature", "White", "Dot" }, c.row }));
        // Has to come before the row is selected, as it sets the choices that unmatched cells must
        // leave in place.
        Choose(c.before);
        SelectRow(1);
        EXPECT_EQ(Chosen(), QString::fromUtf8(c.chosen));
    }
}

TEST_F(SeriesDlg, selectingARow_leavesAddAsItWasUntilTheUserChoosesAgain)
{
    Open(SeriesList({ { "Albany", "Temperature", "Red", "Solid" } }));
    SelectRow(0);
    EXPECT_EQ(Chosen(), u"Albany|Temperature|Red|Solid");
    // All four selectors now have a selection, yet Add stays disabled: filling them from a row
    // doesn't count as a choice by the user.
    EXPECT_FALSE(Button("add").isEnabled());
    Click("add");
    EXPECT_EQ(List().GetItemCount(), 1);

    // One change is enough to enable Add, since the other three selectors still hold the row's
    // texts. The pair is the same, so the click below recolours the row instead of adding one.
    Choose({ nullptr, nullptr, "Blue", nullptr });
    ASSERT_TRUE(Button("add").isEnabled());
    Click("add");
    EXPECT_EQ(Rows(), Lines({ "Albany|Temperature|Blue|Solid" }));
}

TEST_F(SeriesDlg, cancel_afterAddAndDeleteLeavesTheCallersListAsItWas)
{
    const std::vector<GraphSeries> callers = SeriesList({
        { "Albany", "Temperature", "Red", "Solid" },
        { "Rottnest", "Wind Speed", "Blue", "Dash" },
    });
    const QStringList before = Elements(callers);
    Open(callers);
    Choose({ "Esperance", "Wind Direction", "Black", "Dot" });
    Click("add");
    // The pair is already listed, so this changes row 0. Row 1 is still Rottnest, and deleting it
    // below means the dialog has appended, changed and removed a series before it is cancelled.
    Choose({ "Albany", "Temperature", "Green", "DashDot" });
    Click("add");
    SelectRow(1);
    Click("delete");
    Click("cancel");
    // The fixture still owns the dialog after it closes, so its result can be read here.
    EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(Elements(callers), before);
}

TEST_F(SeriesDlg, ok_closesWithTheEditedList)
{
    Open(SeriesList({ { "Albany", "Temperature", "Red", "Solid" } }));
    Choose({ "Esperance", "Wind Direction", "Black", "Dot" });
    Click("add");
    Click("ok");
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(m_dialog->isVisible());
    // After OK the edited list is read from the dialog's m_series, with the added series behind
    // the restored one.
    EXPECT_EQ(Elements(m_dialog->m_series),
        Lines({ "Albany|Temperature|Red|Solid", "Esperance|Wind Direction|Black|Dot" }));
}

TEST_F(SeriesDlg, withoutADatabase_noStationCanBeChosenAndAddStaysDisabled)
{
    AppSettings settings;
    settings.Database = QStringLiteral("Missing.db");
    const CWindDatabase data(settings);
    Open(SeriesList({ { "Albany", "Temperature", "Red", "Solid" } }), data);
    EXPECT_EQ(Selector("station").count(), 0);
    // Everything but the station is chosen, so the missing station alone keeps Add disabled.
    Choose({ nullptr, "Wind Speed", "Red", "Dot" });
    EXPECT_FALSE(Button("add").isEnabled());
    Click("add");
    EXPECT_EQ(Rows(), Lines({ "Albany|Temperature|Red|Solid" }));
    // The dialog reads the cache only: it neither opens the database nor offers to create one.
    EXPECT_TRUE(m_prompt.Messages().empty());
    EXPECT_FALSE(data.Connection().IsOpen());
}

TEST_F(SeriesDlg, windGust_isOfferedAfterTheOtherReadingsOnlyWithGustsOrASeriesOfThem_andAddedAsOne)
{
    struct Case {
        bool holdsGusts;
        std::vector<GraphSeries> listed;
        bool offered;
    };
    // Either condition is enough by itself: the second case has gusts and no series, the third a
    // listed gust series and no gusts.
    const Case cases[] = {
        { false, SeriesList({ { "Albany", "Wind Speed", "Red", "Solid" } }), false },
        { true, {}, true },
        { false, SeriesList({ { "Albany", "Wind Gust", "Red", "Solid" } }), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holdsGusts);
        Open(c.listed, m_data, c.holdsGusts);
        QStringList readings = Lines({ "Wind Direction", "Wind Speed", "Temperature" });
        if (c.offered)
            readings << QStringLiteral("Wind Gust");
        EXPECT_EQ(Entries(Selector("reading")), readings);
    }
    // The dialog of the last case is still open, listing one gust series for Albany. A different
    // station makes a new pair, so Add appends a second series.
    Choose({ "Esperance", "Wind Gust", "Green", "Dash" });
    Click("add");
    ASSERT_EQ(m_dialog->m_series.size(), 2u);
    EXPECT_EQ(m_dialog->m_series.back().m_reading, u"Wind Gust");
    EXPECT_EQ(m_dialog->m_series.back().m_kind, ReadingWindGust);
    // A row of it shows in the selectors again.
    SelectRow(0);
    EXPECT_EQ(Chosen(), u"Albany|Wind Gust|Red|Solid");
}
