/*
 * Checks a multi-column list widget from two sides: through its own item, column, image and mark
 * calls, and through what Qt sees of it, namely model data, model signals, header sections and
 * grabbed pixels. Each test starts a GuiApp, builds new lists and fills them through the small
 * helpers at the top, so no state passes from one test to the next. Several tests run a table of
 * cases, with a scoped trace naming the case that fails. The signal tests attach their spies after
 * the columns or first rows are in, so that counts start at zero for the step under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include <QAbstractItemModel>
#include <QApplication>
#include <QBrush>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include "GuiApp.h"
#include "widgets/ListCtrlEx.h"

namespace {
// A heading's index is its column number. AddColumns loops to a literal 5, and many tests use
// column 5 as the first missing one, so adding a heading means changing those too.
const char* const kHeadings[] = { "Station", "Time", "Speed", "Direction", "Gust" };

void AddColumns(CListCtrlEx& list)
{
    // The widths come out as 60, 70, 80, 90 and 100. Later checks rest on them: column 2 is
    // expected to be 80 wide and column 4 to be 100.
    for (int c = 0; c < 5; ++c)
        list.InsertColumn(c, QString::fromLatin1(kHeadings[c]), 60 + 10 * c);
}

// Returns the index that AppendItem gave, so that a caller can go on to fill the item's other
// cells. Column 0 has to exist already, since the label is stored there and the result of storing
// it is dropped.
int AddItem(CListCtrlEx& list, const QString& label)
{
    const int item = list.AppendItem();
    list.SetCellText(item, 0, label);
    return item;
}

QString Text(const CListCtrlEx& list, int item, int column)
{
    QString text = QStringLiteral("<none>");
    list.GetCellText(item, column, text);
    return text;
}

// Spelling the result out lets a case join several outcomes into one string, as in "falsefalse1"
// for two refusals followed by a count of 1.
QString Flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

TEST(ListCtrlEx, helpersGiveExactResults)
{
    // Qt widgets need an application object for their whole life. Declared before any list, this
    // one is also destroyed after them.
    GuiApp gui;
    struct Case {
        const char* rule;
        // Runs the steps on a list that has the five columns and no items, and returns all it
        // observed as one string, to be compared with the expected one.
        std::function<QString(CListCtrlEx&)> run;
        const char* expected;
    };
    const Case cases[] = {
        { "appending to an empty list gives 0 then 1 with empty labels",
            [](CListCtrlEx& list) {
                const int first = list.AppendItem();
                const int second = list.AppendItem();
                // Both labels go in through one arg call, which fills %3 and %4 in a single pass,
                // so a percent sign in the first text could not be taken for a place marker. The
                // brackets make empty labels visible.
                return QStringLiteral("%1 %2 [%3] [%4]")
                    .arg(first)
                    .arg(second)
                    .arg(Text(list, 0, 0), Text(list, 1, 0));
            },
            "0 1 [] []" },
        { "a set cell reads back",
            [](CListCtrlEx& list) {
                list.AppendItem();
                const bool set = list.SetCellText(0, 3, QStringLiteral("NNE"));
                return Flag(set) + u' ' + Text(list, 0, 3);
            },
            "true NNE" },
        { "setting a cell of a missing item fails",
            [](CListCtrlEx& list) {
                list.AppendItem();
                // With one item, index 1 is just past the end and -1 is below the start, so both
                // edges of the range are tried.
                return Flag(list.SetCellText(1, 0, QStringLiteral("x"))) + Flag(list.SetCellText(-1, 0, {}));
            },
            "falsefalse" },
        { "setting a missing column fails",
            [](CListCtrlEx& list) {
                list.AppendItem();
                // The five columns are 0 to 4, which makes 5 the first index past the end.
                return Flag(list.SetCellText(0, 5, QStringLiteral("x"))) + Flag(list.SetCellText(0, -1, {}));
            },
            "falsefalse" },
        { "reading a missing item or column leaves the text",
            [](CListCtrlEx& list) {
                list.AppendItem();
                return Text(list, -1, 0) + Text(list, 0, 5);
            },
            "<none><none>" },
        { "a 300-character text is cut to its first 255",
            [](CListCtrlEx& list) {
                list.AppendItem();
                // The two letters show which part survives: 255 times "a" can only be the front of
                // the text. A length check alone would also pass if the end had been kept.
                list.SetCellText(0, 1, QString(255, u'a') + QString(45, u'b'));
                const QString text = Text(list, 0, 1);
                return QString::number(text.size()) + Flag(text == QString(255, u'a'));
            },
            "255true" },
        { "finding in an empty list gives -1",
            [](CListCtrlEx& list) { return QString::number(list.FindItem(QStringLiteral("Alpha"))); }, "-1" },
        { "finding without a match gives -1",
            [](CListCtrlEx& list) {
                AddItem(list, QStringLiteral("Alpha"));
                // "Alp" is the beginning of the stored label, so this fails if the search accepts
                // a prefix instead of the whole label.
                return QString::number(list.FindItem(QStringLiteral("Alp")));
            },
            "-1" },
        { "two equal labels give the lower index",
            [](CListCtrlEx& list) {
                AddItem(list, QStringLiteral("Beta"));
                AddItem(list, QStringLiteral("Alpha"));
                AddItem(list, QStringLiteral("Alpha"));
                // The matches are at 1 and 2, with another label at 0. An answer of 1 therefore
                // rules out both a search that returns the last match and one that returns the
                // first item regardless.
                return QString::number(list.FindItem(QStringLiteral("Alpha")));
            },
            "1" },
        { "a label differing only in case does not match",
            [](CListCtrlEx& list) {
                AddItem(list, QStringLiteral("Alpha"));
                return QString::number(list.FindItem(QStringLiteral("alpha")));
            },
            "-1" },
        { "a new item has image 0 and no state image",
            [](CListCtrlEx& list) {
                list.AppendItem();
                return QStringLiteral("%1 %2").arg(list.GetItemImage(0)).arg(list.GetItemStateImage(0));
            },
            "0 0" },
        { "state image -1 clears every item",
            [](CListCtrlEx& list) {
                // The three items get the state images 1, 2 and 3, all different from 0, so that
                // the clearing below has something to change in each of them.
                for (int item = 0; item < 3; ++item)
                    list.SetItemStateImage(list.AppendItem(), item + 1);
                // As an item index, -1 stands for all items here. It is a special case of this
                // call: SetCellText and DeleteItem refuse -1, and the next case shows that -2 is
                // refused here too.
                const bool done = list.SetItemStateImage(-1, 0);
                return QStringLiteral("%1 %2%3%4")
                    .arg(Flag(done))
                    .arg(list.GetItemStateImage(0))
                    .arg(list.GetItemStateImage(1))
                    .arg(list.GetItemStateImage(2));
            },
            "true 000" },
        { "a state image on a missing item fails",
            [](CListCtrlEx& list) {
                list.AppendItem();
                return Flag(list.SetItemStateImage(1, 2)) + Flag(list.SetItemStateImage(-2, 2));
            },
            "falsefalse" },
        { "deleting an item moves the later ones up",
            [](CListCtrlEx& list) {
                for (const char* label : { "Alpha", "Beta", "Gamma" })
                    AddItem(list, QString::fromLatin1(label));
                // The text is put in the last column of "Gamma" at index 2. After index 1 is
                // deleted it must be read at index 1, which shows that the whole row moves and not
                // just its label.
                list.SetCellText(2, 4, QStringLiteral("15.0"));
                const bool deleted = list.DeleteItem(1);
                return QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(Flag(deleted))
                    .arg(list.GetItemCount())
                    .arg(Text(list, 0, 0), Text(list, 1, 0), Text(list, 1, 4));
            },
            "true 2 Alpha Gamma 15.0" },
        { "deleting a missing item fails and keeps the rest",
            [](CListCtrlEx& list) {
                AddItem(list, QStringLiteral("Alpha"));
                return Flag(list.DeleteItem(1)) + Flag(list.DeleteItem(-1))
                    + QString::number(list.GetItemCount());
            },
            "falsefalse1" },
        { "an item appended after deleting the last starts empty",
            [](CListCtrlEx& list) {
                AddItem(list, QStringLiteral("Alpha"));
                AddItem(list, QStringLiteral("Beta"));
                // The cell is filled before its item is deleted, because the next item appended
                // takes the same index 1. If the old row's text were kept, "NNE" would show up in
                // the new item.
                list.SetCellText(1, 3, QStringLiteral("NNE"));
                list.DeleteItem(1);
                const int item = list.AppendItem();
                return QStringLiteral("%1 [%2] [%3] %4")
                    .arg(item)
                    .arg(Text(list, 1, 0), Text(list, 1, 3), Text(list, 0, 0));
            },
            "1 [] [] Alpha" },
        { "an image is set on an item and not on a missing one",
            [](CListCtrlEx& list) {
                list.AppendItem();
                const bool set = list.SetItemImage(0, 2);
                // The image of the missing item is tried after the valid one, so the final read
                // also shows that the refusal left item 0 at image 2.
                const bool missing = list.SetItemImage(1, 2);
                return Flag(set) + Flag(missing) + QString::number(list.GetItemImage(0));
            },
            "truefalse2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // A new list for each case keeps the expected indices independent of the order of the
        // table.
        CListCtrlEx list;
        AddColumns(list);
        EXPECT_EQ(c.run(list), QString::fromUtf8(c.expected));
    }
}

TEST(ListCtrlEx, columnOrderIsSetAndReadBackOnlyForPermutations)
{
    GuiApp gui;
    const std::vector<int> identity { 0, 1, 2, 3, 4 };
    struct Case {
        std::vector<int> order;
        bool accepted;
    };
    // Two permutations are accepted. The refused orders are, in turn, one entry short, one too
    // many, column 0 twice, column 5 which does not exist, and a negative column.
    const Case cases[] = {
        { { 2, 0, 1, 3, 4 }, true },
        { { 4, 3, 2, 1, 0 }, true },
        { { 0, 1, 2, 3 }, false },
        { { 0, 1, 2, 3, 4, 5 }, false },
        { { 0, 0, 1, 2, 3 }, false },
        { { 0, 1, 2, 3, 5 }, false },
        { { -1, 0, 1, 2, 3 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.order));
        CListCtrlEx list;
        AddColumns(list);
        EXPECT_EQ(list.SetColumnOrderArray(c.order), c.accepted);
        // A refused order must change nothing, so the columns are still in the order in which they
        // were inserted.
        EXPECT_EQ(list.GetColumnOrderArray(), c.accepted ? c.order : identity);
    }
}

TEST(ListCtrlEx, movingAHeaderSectionShowsInTheOrder)
{
    GuiApp gui;
    CListCtrlEx list;
    AddColumns(list);
    list.header()->moveSection(0, 2);
    // Entry p of the array is the column shown at position p, and GetColumnPosition is the inverse
    // of it. Moving column 0 to position 2 gives 1, 2, 0, whereas listing the position of each
    // column would give 2, 0, 1, so the two readings cannot be confused here.
    EXPECT_EQ(list.GetColumnOrderArray(), (std::vector<int> { 1, 2, 0, 3, 4 }));
    EXPECT_EQ(list.GetColumnPosition(0), 2);
    EXPECT_EQ(list.GetColumnPosition(1), 0);
}

TEST(ListCtrlEx, columnWidthsRoundTrip)
{
    GuiApp gui;
    CListCtrlEx list;
    AddColumns(list);
    EXPECT_EQ(list.GetColumnCount(), 5);
    EXPECT_EQ(list.GetColumnWidth(2), 80);
    // Width 0 is a legal value that is stored and read back like the others.
    for (int width : { 0, 35, 240 }) {
        EXPECT_TRUE(list.SetColumnWidth(4, width));
        EXPECT_EQ(list.GetColumnWidth(4), width);
    }
    EXPECT_FALSE(list.SetColumnWidth(5, 50));
    // A missing column also reads as width 0, so the getter alone cannot tell it from a column set
    // to 0; the result of SetColumnWidth can.
    EXPECT_EQ(list.GetColumnWidth(5), 0);
}

TEST(ListCtrlEx, insertingAndDeletingColumnsKeepsTheOtherCells)
{
    GuiApp gui;
    CListCtrlEx list;
    list.InsertColumn(0, QStringLiteral("Station"), 80);
    list.InsertColumn(1, QStringLiteral("Speed"), 40);
    for (int item = 0; item < 3; ++item) {
        AddItem(list, QStringLiteral("Station %1").arg(item));
        list.SetCellText(item, 1, QString::number(item * 2.5));
    }
    // Inserting at 1 moves "Speed" and its texts from column 1 to column 2 and leaves the new
    // column's cells empty.
    EXPECT_EQ(list.InsertColumn(1, QStringLiteral("Time"), 90), 1);
    // Position 9 is past the end, so the column is added after the three present ones. The return
    // value, 3, is the index really used, and callers should go by it and not by the one they
    // asked for.
    EXPECT_EQ(list.InsertColumn(9, QStringLiteral("Gust"), 40), 3);
    EXPECT_EQ(Text(list, 2, 0), QStringLiteral("Station 2"));
    EXPECT_EQ(Text(list, 2, 1), QString());
    // Item 2 was given 2 * 2.5, which QString::number writes as "5" without a decimal point.
    EXPECT_EQ(Text(list, 2, 2), QStringLiteral("5"));
    EXPECT_TRUE(list.DeleteColumn(0));
    // With "Station" gone the columns are "Time", "Speed" and "Gust" at 0 to 2, so 3 no longer
    // exists. Item 1's "2.5" has moved from column 2 to column 1 with its heading.
    EXPECT_FALSE(list.DeleteColumn(3));
    EXPECT_EQ(list.GetColumnCount(), 3);
    EXPECT_EQ(Text(list, 1, 1), QStringLiteral("2.5"));
    EXPECT_EQ(list.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Time"));
}

TEST(ListCtrlEx, rewritingCellsOutOfOrderKeepsEveryText)
{
    GuiApp gui;
    CListCtrlEx list;
    AddColumns(list);
    const int items = 2000;
    for (int item = 0; item < items; ++item) {
        AddItem(list, QStringLiteral("Station %1").arg(item));
        // This first text is shorter than the ones written over it below, so the rewriting changes
        // the lengths as well as the contents.
        list.SetCellText(item, 2, QStringLiteral("1.0"));
    }
    // The rounds take columns 2, 3 and 4 in turn, and the number grows with the round, so that a
    // text left over from an earlier round can be recognised.
    for (int round = 0; round < 20; ++round) {
        for (int item = items - 1; item >= 0; --item)
            list.SetCellText(item, 2 + round % 3, QStringLiteral("%1 km/h").arg(round * 1000 + item));
    }
    // Round 19 is the last one, and 2 + 19 % 3 is 3, so column 3 ends with 19 * 1000 + item. Item
    // 7, for instance, must read "19007 km/h". The labels in column 0 were not rewritten and must
    // have survived the changes beside them.
    for (int item = 0; item < items; ++item) {
        EXPECT_EQ(Text(list, item, 0), QStringLiteral("Station %1").arg(item));
        EXPECT_EQ(Text(list, item, 3), QStringLiteral("%1 km/h").arg(19000 + item));
    }
    EXPECT_EQ(list.FindItem(QStringLiteral("Station 1999")), 1999);
}

TEST(ListCtrlEx, aFillInsideAGuardNotifiesOnce)
{
    GuiApp gui;
    CListCtrlEx list;
    AddColumns(list);
    QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(list.model(), &QAbstractItemModel::modelReset);
    // This is above 65535, so an index or count kept in 16 bits would wrap and fail the checks
    // below.
    const int items = 70000;
    int last = -1;
    {
        // The guard holds back the row insertions until it is destroyed, so the inner braces
        // decide when the views hear of them. The checks of the announcement have to come after
        // the closing brace.
        CListCtrlEx::FillGuard fill(list);
        for (int item = 0; item < items; ++item) {
            last = AddItem(list, QStringLiteral("Station %1").arg(item));
            list.SetCellText(last, 4, QStringLiteral("15.0"));
        }
        // The list's own count includes the new items at once, although no insertion has been
        // signalled yet.
        EXPECT_EQ(list.GetItemCount(), items);
        EXPECT_EQ(inserted.count(), 0);
    }
    EXPECT_EQ(last, items - 1);
    // This is an ASSERT because the next lines read the first recorded signal, which must exist.
    // Its arguments are the parent, the first row and the last row.
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), items - 1);
    // The fill must arrive as an insertion. A model reset would also show the new rows, but it
    // makes views drop their selection and current item.
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(list.model()->rowCount(), items);
    EXPECT_EQ(list.model()->index(items - 1, 4).data().toString(), QStringLiteral("15.0"));

    // With the guard gone, one append is announced by itself, which brings the count of insertions
    // to 2.
    EXPECT_EQ(list.AppendItem(), items);
    EXPECT_EQ(inserted.count(), 2);
}

TEST(ListCtrlEx, rewritesInsideAGuard_reachTheViewsAsOneChangeOfTheShownRows_aNewTitleAtOnce)
{
    GuiApp gui;
    CListCtrlEx list;
    AddColumns(list);
    for (int item = 0; item < 5; ++item)
        AddItem(list, QStringLiteral("Station %1").arg(item));
    QSignalSpy changed(list.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy titles(list.model(), &QAbstractItemModel::headerDataChanged);
    {
        CListCtrlEx::FillGuard fill(list);
        // The rows are rewritten in descending order, so the range reported later must come from
        // the lowest and highest row and not from the first and last call.
        for (const int item : { 3, 1 })
            list.SetCellText(item, 2, QStringLiteral("F%1").arg(item));
        const int added = AddItem(list, QStringLiteral("Later"));
        list.SetCellText(added, 2, QStringLiteral("F9"));
        EXPECT_EQ(changed.count(), 0);
    }
    ASSERT_EQ(changed.count(), 1) << "the row added in the guard comes in its insertion";
    // The two rewrites are merged into one rectangle from row 1 to row 3 over all five columns.
    // Row 2 lies inside it although it did not change. Row 5 is left out, because views learn of
    // it through its insertion.
    EXPECT_EQ(changed[0][0].toModelIndex(), list.model()->index(1, 0));
    EXPECT_EQ(changed[0][1].toModelIndex(), list.model()->index(3, 4));
    EXPECT_EQ(Text(list, 3, 2), u"F3");
    EXPECT_EQ(Text(list, 5, 2), u"F9");

    // Outside a guard each cell tells of itself.
    list.SetCellText(0, 2, QStringLiteral("F0"));
    EXPECT_EQ(changed.count(), 2);

    EXPECT_TRUE(list.SetColumnHeading(4, QStringLiteral("Gust (m/s)")));
    EXPECT_FALSE(list.SetColumnHeading(5, QStringLiteral("None")));
    // The refused heading for column 5 sends no signal, so there is one in all. Argument 1 is the
    // first section changed.
    ASSERT_EQ(titles.count(), 1);
    EXPECT_EQ(titles[0][1].toInt(), 4);
    EXPECT_EQ(list.model()->headerData(4, Qt::Horizontal).toString(), u"Gust (m/s)");
    EXPECT_EQ(list.GetColumnWidth(4), 100) << "a new title keeps the width";
}

TEST(ListCtrlEx, aRowShowsItsStateImageThenItsSmallImage)
{
    GuiApp gui;
    // The strip holds three images of 12 by 12 side by side: 0 stays white, 1 becomes blue and 2
    // becomes red.
    QImage strip(36, 12, QImage::Format_RGB32);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    painter.fillRect(12, 0, 12, 12, Qt::blue);
    painter.fillRect(24, 0, 12, 12, Qt::red);
    // Painting has to be finished before the image is turned into a pixmap.
    painter.end();

    CListCtrlEx list;
    AddColumns(list);
    list.SetImageList(QPixmap::fromImage(strip), 12);
    AddItem(list, QStringLiteral("Station 1"));
    list.SetItemImage(0, 1);
    // State images count from 1, as 0 means none, so 3 picks the red image at index 2 of the
    // strip. The item image above counts from 0, so its 1 picks the blue one.
    list.SetItemStateImage(0, 3);
    list.resize(400, 200);

    // Grabbing renders the viewport without the list having been shown. The positions from
    // visualRect then serve as pixel positions, which holds at a device pixel ratio of 1.
    const QImage shot = list.viewport()->grab().toImage();
    const QRect row = list.visualRect(list.model()->index(0, 0));
    int firstRed = -1;
    int firstBlue = -1;
    for (int x = row.left(); x <= row.right(); ++x) {
        const QColor colour = shot.pixelColor(x, row.center().y());
        if (colour == QColor(Qt::red) && firstRed < 0)
            firstRed = x;
        if (colour == QColor(Qt::blue) && firstBlue < 0)
            firstBlue = x;
    }
    EXPECT_GE(firstRed, 0);
    // If no blue was found, firstBlue is still -1 and this fails too, given that the check above
    // found red.
    EXPECT_GT(firstBlue, firstRed);
}

TEST(ListCtrlEx, markerLines_takeThePalettesTextColour_onADarkThemeAsOnALightOne)
{
    GuiApp gui;
    // A black image on the strip's white background, as the markers are drawn.
    QImage strip(12, 12, QImage::Format_RGB32);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    painter.fillRect(0, 0, 12, 12, Qt::black);
    painter.end();

    CListCtrlEx list;
    AddColumns(list);
    list.SetImageList(QPixmap::fromImage(strip), 12);
    AddItem(list, QStringLiteral("Station 1"));
    list.SetItemImage(0, 0);
    list.resize(400, 200);
    // Collects the colours in the first 20 pixels of the row at half its height, which is enough
    // to cross the 12-pixel image at the start. It grabs anew on each call, so it can be used
    // before and after the palette changes.
    const auto markerColours = [&list] {
        const QImage shot = list.viewport()->grab().toImage();
        const QRect row = list.visualRect(list.model()->index(0, 0));
        QSet<QRgb> colours;
        for (int x = row.left(); x < row.left() + 20; ++x)
            colours.insert(shot.pixel(x, row.center().y()));
        return colours;
    };
    EXPECT_TRUE(markerColours().contains(qRgb(0, 0, 0)));

    QPalette dark = list.palette();
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    // The image list is not set again after this, so the marker has to follow the palette by
    // itself.
    list.setPalette(dark);
    const QSet<QRgb> colours = markerColours();
    EXPECT_TRUE(colours.contains(qRgb(230, 230, 230)));
    // On the dark base of 30, 30, 30 a marker still drawn in black would show as pure black
    // pixels.
    EXPECT_FALSE(colours.contains(qRgb(0, 0, 0)));
}

TEST(ListCtrlEx, itemMarks_moveWithTheirItemsAsOthersComeAndGo_andGoWithTheirOwn)
{
    GuiApp gui;
    struct Case {
        const char* rule;
        std::function<void(CListCtrlEx&)> change;
        const char* expected; // each marked item as its label and the tooltip that marks it
    };
    // The items are "A" to "E" at 0 to 4, with marks on 1 and 3. After "A" is deleted, for
    // example, "B" is at 0 and "D" at 2, and both must still carry their own tooltips.
    const Case cases[] = {
        { "as set", [](CListCtrlEx&) {}, "B=B D=D" },
        { "an item before them deleted", [](CListCtrlEx& list) { list.DeleteItem(0); }, "B=B D=D" },
        { "a marked item deleted", [](CListCtrlEx& list) { list.DeleteItem(1); }, "D=D" },
        { "the last item deleted", [](CListCtrlEx& list) { list.DeleteItem(4); }, "B=B D=D" },
        { "a run of items with a mark deleted", [](CListCtrlEx& list) { list.DeleteItems(1, 2); }, "D=D" },
        { "items inserted before them", [](CListCtrlEx& list) { list.InsertItems(0, 2); }, "B=B D=D" },
        { "items inserted between them", [](CListCtrlEx& list) { list.InsertItems(2, 3); }, "B=B D=D" },
        { "every item deleted", [](CListCtrlEx& list) { list.DeleteAllItems(); }, "" },
        { "marks on a missing item refused",
            [](CListCtrlEx& list) {
                std::map<int, ListItemMark> marks;
                marks[0].toolTip = QStringLiteral("A");
                // Item 5 does not exist, and that makes the whole map fail: the valid mark for
                // item 0 is not taken either, and the marks on "B" and "D" stay.
                marks[5].toolTip = QStringLiteral("F");
                EXPECT_FALSE(list.SetItemMarks(marks));
            },
            "B=B D=D" },
        { "marks replaced",
            [](CListCtrlEx& list) {
                std::map<int, ListItemMark> marks;
                marks[4].toolTip = QStringLiteral("E");
                // An empty mark counts as no mark. The new map replaces the old one and is not
                // merged with it, so "B" and "D" lose their marks and "E" alone is left.
                marks[1] = ListItemMark();
                EXPECT_TRUE(list.SetItemMarks(marks));
            },
            "E=E" },
        { "no marks", [](CListCtrlEx& list) { EXPECT_TRUE(list.SetItemMarks({})); }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        CListCtrlEx list;
        AddColumns(list);
        std::map<int, ListItemMark> marks;
        for (const char* label : { "A", "B", "C", "D", "E" }) {
            const int item = AddItem(list, QString::fromLatin1(label));
            if (item == 1 || item == 3)
                marks[item].toolTip = QString::fromLatin1(label);
        }
        ASSERT_TRUE(list.SetItemMarks(marks));
        c.change(list);
        QStringList marked;
        for (int item = 0; item < list.GetItemCount(); ++item) {
            // Writing the label beside the tooltip exposes a mark that slid to a neighbour: it
            // would read "C=B", for instance. A plain count of the marks would miss that.
            const ListItemMark mark = list.GetItemMark(item);
            if (!mark.IsEmpty())
                marked << Text(list, item, 0) + u'=' + mark.toolTip;
        }
        EXPECT_EQ(marked.join(u' '), QString::fromLatin1(c.expected));
        // Asking for an item below or past the range gives an empty mark, including after all
        // items are gone, when 0 itself is past the end.
        EXPECT_TRUE(list.GetItemMark(-1).IsEmpty());
        EXPECT_TRUE(list.GetItemMark(list.GetItemCount()).IsEmpty());
    }
}

TEST(ListCtrlEx, alarmPicture_leadsTheCellOfItsColumn_onlyInItemsInAlarm_andLeavesTheImagesAsTheyWere)
{
    GuiApp gui;
    QImage strip(36, 12, QImage::Format_RGB32);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    painter.fillRect(12, 0, 12, 12, Qt::blue);
    painter.fillRect(24, 0, 12, 12, Qt::red);
    painter.end();
    QImage alarm(12, 12, QImage::Format_RGB32);
    alarm.fill(Qt::green);

    CListCtrlEx list;
    AddColumns(list);
    list.SetImageList(QPixmap::fromImage(strip), 12);
    list.SetAlarmImage(QPixmap::fromImage(alarm), 3);
    // Both rows get the same contents. Item 0 is marked later and item 1 stays unmarked, as the
    // one to compare with.
    for (int item = 0; item < 2; ++item) {
        AddItem(list, QStringLiteral("Station %1").arg(item));
        list.SetCellText(item, 3, QStringLiteral("SSW"));
        list.SetItemImage(item, 1);
        list.SetItemStateImage(item, 3);
    }
    list.resize(400, 200);
    // Where each colour first shows along the middle of a row's cell, from the cell's left edge.
    const auto firsts = [&list](int item, int column) {
        const QImage shot = list.viewport()->grab().toImage();
        const QRect cell = list.visualRect(list.model()->index(item, column)).intersected(shot.rect());
        std::map<QRgb, int> first;
        for (int x = cell.right(); x >= cell.left(); --x)
            first[shot.pixel(x, cell.center().y()) & 0xFFFFFF] = x - cell.left();
        return first;
    };
    // Where the cell's text begins: its first dark grey pixel.
    const auto textStart = [&list](int item, int column) {
        const QImage shot = list.viewport()->grab().toImage();
        const QRect cell = list.visualRect(list.model()->index(item, column));
        for (int x = cell.left(); x <= cell.right(); ++x)
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                if (const QColor c = shot.pixelColor(x, y); std::max({ c.red(), c.green(), c.blue() }) < 128)
                    return x - cell.left();
        return -1;
    };
    const QRgb green = 0x00FF00;
    // Taken before any mark is set, this and the text position below are the state that the later
    // checks compare with.
    const std::map<QRgb, int> images = firsts(0, 0);
    ASSERT_EQ(images.count(0xFF0000), 1u);
    ASSERT_EQ(images.count(0x0000FF), 1u);
    const int plainText = textStart(0, 3);
    ASSERT_GE(plainText, 0);
    ASSERT_EQ(firsts(0, 3).count(green), 0u);

    std::map<int, ListItemMark> marks;
    marks[0].alarm = true;
    ASSERT_TRUE(list.SetItemMarks(marks));
    std::map<QRgb, int> alarmed = firsts(0, 3);
    ASSERT_EQ(alarmed.count(green), 1u);
    EXPECT_LT(alarmed[green], 8) << "the picture leads the cell";
    // The picture is 12 pixels wide, so text that starts earlier than this would be drawn over it.
    EXPECT_GE(textStart(0, 3), alarmed[green] + 12) << "its text follows the picture";
    EXPECT_EQ(textStart(1, 3), plainText);
    EXPECT_EQ(firsts(1, 3).count(green), 0u);
    // The whole maps are compared, so every colour in the cell, text included, must begin at the
    // same offset as before the alarm.
    EXPECT_EQ(firsts(0, 0), images) << "the first column's images keep their places";
    // Two 12-pixel images fit side by side in this size, for the state image and the item image.
    // The alarm picture must not widen it, or the first column would shift.
    EXPECT_EQ(list.iconSize(), QSize(24, 12));
    for (const int column : { 0, 1, 2, 4 })
        EXPECT_EQ(firsts(0, column).count(green), 0u) << column;

    // Greyed or italic alone shows no picture.
    marks[0] = ListItemMark { false, true, true, QStringLiteral("stale") };
    ASSERT_TRUE(list.SetItemMarks(marks));
    EXPECT_EQ(firsts(0, 3).count(green), 0u);

    marks[0].alarm = true;
    ASSERT_TRUE(list.SetItemMarks(marks));
    // Item 1 moves up to index 0, so the check below looks at the same place on screen but at an
    // item that was not marked.
    list.DeleteItem(0);
    EXPECT_EQ(firsts(0, 3).count(green), 0u) << "the picture goes with its item";
}

TEST(ListCtrlEx, markedItems_showTheirTooltipOnEveryCell_greyedInTheDisabledTextColour_orInItalics)
{
    GuiApp gui;
    CListCtrlEx list;
    AddColumns(list);
    for (int item = 0; item < 3; ++item)
        AddItem(list, QStringLiteral("Station %1").arg(item));
    std::map<int, ListItemMark> marks;
    // The second value greys the item and the third puts it in italics, as the roles checked below
    // show. Item 2 gets no mark and has to answer all these roles with nothing.
    marks[0] = ListItemMark { false, true, false, QStringLiteral("No report\nsince then") };
    marks[1] = ListItemMark { false, false, true, QStringLiteral("Unchanged") };
    ASSERT_TRUE(list.SetItemMarks(marks));
    const QAbstractItemModel* model = list.model();
    const auto data
        = [model](int item, int column, int role) { return model->index(item, column).data(role); };
    for (int column = 0; column < list.GetColumnCount(); ++column) {
        EXPECT_EQ(data(0, column, Qt::ToolTipRole).toString(), u"No report\nsince then");
        EXPECT_EQ(data(1, column, Qt::ToolTipRole).toString(), u"Unchanged");
        EXPECT_FALSE(data(2, column, Qt::ToolTipRole).isValid());
        EXPECT_EQ(data(0, column, Qt::ForegroundRole).value<QBrush>().color(),
            list.palette().color(QPalette::Disabled, QPalette::Text));
        // An invalid value leaves the choice to the view, so an item that is merely in italics
        // keeps the normal text colour, and a merely greyed one keeps the normal font.
        EXPECT_FALSE(data(1, column, Qt::ForegroundRole).isValid());
        EXPECT_FALSE(data(0, column, Qt::FontRole).isValid());
        EXPECT_TRUE(data(1, column, Qt::FontRole).value<QFont>().italic());
        EXPECT_FALSE(data(2, column, Qt::FontRole).isValid());
        EXPECT_FALSE(data(2, column, Qt::ForegroundRole).isValid());
    }
    // The italics are the list's own font in italics.
    QFont own = list.font();
    own.setPointSize(17);
    list.setFont(own);
    QFont shown = list.font();
    // resolve keeps what the cell's font sets itself and takes the rest from the list's font,
    // which is also how Qt's styled delegate combines the two. The size set after the marks, 17,
    // must therefore come through together with the italics.
    shown = data(1, 0, Qt::FontRole).value<QFont>().resolve(shown);
    EXPECT_EQ(shown.pointSize(), 17);
    EXPECT_TRUE(shown.italic());

    // A theme's other disabled text colour greys the row anew; the row's pixels are no darker than it.
    QPalette dark = list.palette();
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    list.setPalette(dark);
    // The marks were not set again after the palette changed, so the colour has to come from the
    // palette in force now.
    EXPECT_EQ(data(0, 0, Qt::ForegroundRole).value<QBrush>().color(), QColor(120, 120, 120));
    list.resize(400, 200);
    const QImage shot = list.viewport()->grab().toImage();
    // On a dark base the text is the brightest part of a row, so the highest grey value tells its
    // colour. Smoothed edges lie between the base at 30 and the text, which is why the greyed row
    // may reach 120 but not exceed it, while the unmarked one at 230 passes 200.
    const auto brightest = [&](int item) {
        const QRect row = list.visualRect(model->index(item, 0));
        int most = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x)
                most = std::max(most, qGray(shot.pixel(x, y)));
        return most;
    };
    EXPECT_LE(brightest(0), 120);
    EXPECT_GT(brightest(2), 200);
}

TEST(ListCtrlEx, clickingACellSelectsItsWholeRow)
{
    GuiApp gui;
    CListCtrlEx list;
    AddColumns(list);
    for (int item = 0; item < 4; ++item)
        AddItem(list, QStringLiteral("Station %1").arg(item));
    list.resize(400, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    // The click goes to column 3, away from the label, to show that any cell will do for selecting
    // the row.
    const QRect cell = list.visualRect(list.model()->index(2, 3));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    const QModelIndexList rows = list.selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].row(), 2);
    // One index for each of the five columns: the row is selected whole, not just reported as a
    // row.
    EXPECT_EQ(list.selectionModel()->selectedIndexes().size(), 5);
}

TEST(ListCtrlEx, deletingItemsAmongRewrittenCellsKeepsEveryOtherText)
{
    GuiApp gui;
    CListCtrlEx list;
    AddColumns(list);
    const int items = 6000;
    for (int item = 0; item < items; ++item)
        AddItem(list, QStringLiteral("Station %1").arg(item));
    // Rewritten in reverse, the records leave their first places in the text store; deleting two in
    // three afterwards leaves enough unused text behind for the store to be packed again.
    for (int item = items - 1; item >= 0; --item)
        list.SetCellText(item, 3, QStringLiteral("%1 km/h").arg(item));
    // Deleting from the end keeps the indices still to be visited unchanged, so item is still the
    // original number when it is tested.
    for (int item = items - 1; item >= 0; --item) {
        if (item % 3 != 0) {
            ASSERT_TRUE(list.DeleteItem(item));
        }
    }
    ASSERT_EQ(list.GetItemCount(), items / 3);
    ASSERT_EQ(list.model()->rowCount(), items / 3);
    for (int row = 0; row < items / 3; ++row) {
        // The multiples of 3 remain, so row r holds what was item 3 * r: row 2 must read "Station
        // 6" and "6 km/h".
        EXPECT_EQ(Text(list, row, 0), QStringLiteral("Station %1").arg(3 * row));
        EXPECT_EQ(Text(list, row, 3), QStringLiteral("%1 km/h").arg(3 * row));
    }
    // 5997 is 3 * 1999 and therefore sits in the last of the 2000 rows.
    EXPECT_EQ(list.FindItem(QStringLiteral("Station 5997")), items / 3 - 1);
    // "Station 1" was deleted, while longer labels such as "Station 12" remain, and those must not
    // match.
    EXPECT_EQ(list.FindItem(QStringLiteral("Station 1")), -1);
}

TEST(ListCtrlEx, deletingAnItemTellsTheViewsOnlyOfShownItems)
{
    GuiApp gui;
    CListCtrlEx list;
    AddColumns(list);
    for (int item = 0; item < 3; ++item)
        AddItem(list, QStringLiteral("Station %1").arg(item));
    QSignalSpy removed(list.model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
    {
        CListCtrlEx::FillGuard fill(list);
        AddItem(list, QStringLiteral("Station 3"));
        AddItem(list, QStringLiteral("Station 4"));
        // Item 3 was added inside the guard and the views do not know it yet, so it must vanish
        // without a signal. Announcing the removal of a row that a view has not seen would break
        // the model's contract with it.
        EXPECT_TRUE(list.DeleteItem(3));
        // Item 1 is already shown, so its removal is announced at once and does not wait for the
        // guard to end.
        EXPECT_TRUE(list.DeleteItem(1));
        ASSERT_EQ(removed.count(), 1);
        EXPECT_EQ(removed[0][1].toInt(), 1);
        EXPECT_EQ(removed[0][2].toInt(), 1);
        // Of the three rows known to the views two are left. "Station 4" is in the list but still
        // waiting to be announced.
        EXPECT_EQ(list.model()->rowCount(), 2);
    }
    ASSERT_EQ(inserted.count(), 1);
    // One added item survived. After both deletions it stands at index 2, so the range announced
    // has to be worked out when the guard ends and not from where the item was first added.
    EXPECT_EQ(inserted[0][1].toInt(), 2);
    EXPECT_EQ(inserted[0][2].toInt(), 2);
    EXPECT_EQ(list.model()->index(2, 0).data().toString(), QStringLiteral("Station 4"));
}

TEST(ListCtrlEx, menuRequests_comeBelowTheSelectedRowFromTheKeysAndWhereTheMouseClicked)
{
    GuiApp gui;
    CListCtrlEx list;
    AddColumns(list);
    for (int i = 0; i < 40; ++i)
        AddItem(list, QStringLiteral("Station %1").arg(i));
    list.resize(400, 200);
    list.move(10, 10);
    list.show();
    QSignalSpy requests(&list, &CListCtrlEx::MenuRequested);
    // Gives the screen point just under the left end of an item's row. It depends on the scroll
    // position, so it must be called after the request, which may have scrolled the list.
    auto below = [&list](int item) {
        const QRect row = list.visualRect(list.model()->index(item, 0));
        return list.viewport()->mapToGlobal(QPoint(row.left(), row.bottom() + 1));
    };

    struct Case {
        const char* request;
        std::function<void()> ask;
    };
    const Case keys[] = {
        { "Shift+F10", [&] { QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier); } },
        { "Menu key", [&] { QTest::keyClick(&list, Qt::Key_Menu); } },
        { "a keyboard context-menu event for the Menu key",
            [&] {
                // The event carries a position near the list's corner, which must be ignored: a
                // request from the keyboard belongs to the selected row.
                QContextMenuEvent event(
                    QContextMenuEvent::Keyboard, QPoint(1, 1), list.mapToGlobal(QPoint(1, 1)));
                QApplication::sendEvent(&list, &event);
            } },
    };
    // A row out of sight is scrolled to first; the current row serves when none is selected.
    list.selectionModel()->select(
        list.model()->index(30, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The first request has to scroll row 30 into view, as 40 rows do not fit in 200 pixels. The
    // later ones find it there and must give the same answer.
    for (const Case& c : keys) {
        SCOPED_TRACE(c.request);
        requests.clear();
        c.ask();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0][0].toPoint(), below(30));
        EXPECT_TRUE(list.viewport()->rect().contains(list.visualRect(list.model()->index(30, 0))));
    }
    list.selectionModel()->clearSelection();
    // NoUpdate moves the current cell without selecting anything, which leaves the current row as
    // the one place the request can go by.
    list.selectionModel()->setCurrentIndex(list.model()->index(2, 1), QItemSelectionModel::NoUpdate);
    requests.clear();
    QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0][0].toPoint(), below(2));

    requests.clear();
    // The local and global points are deliberately unrelated, so the check shows that the global
    // one is passed on as it is and not worked out from the local one.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(40, 30), QPoint(123, 456));
    QApplication::sendEvent(list.viewport(), &click);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0][0].toPoint(), QPoint(123, 456));

    // Other keys reach the list as before.
    requests.clear();
    QTest::keyClick(&list, Qt::Key_F10);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(requests.size(), 0);
    // Down moved the current row from 2 to 3, so the key was still handled by the list and not
    // swallowed along with the menu keys.
    EXPECT_EQ(list.currentIndex().row(), 3);
}

TEST(ListCtrlEx, fittingAColumn_takesItsTitleOrItsWidestCellUpToTheLimit)
{
    GuiApp gui;
    CListCtrlEx list;
    AddColumns(list);
    AddItem(list, QStringLiteral("Cape d'Aguilar"));
    // Sixty wide letters need far more than 250 pixels, so this column tests the limit, while
    // column 0 tests a cell that fits and column 2 has nothing but its title.
    list.SetCellText(0, 1, QString(60, u'M'));
    list.show();
    const QFontMetrics metrics(list.font());
    ASSERT_TRUE(list.FitColumnWidth(0, 250));
    ASSERT_TRUE(list.FitColumnWidth(1, 250));
    ASSERT_TRUE(list.FitColumnWidth(2, 250));
    EXPECT_FALSE(list.FitColumnWidth(5, 250));
    // Strictly greater, because a cell needs some margin around its text; at exactly the text's
    // width the label could be cut short with an ellipsis.
    EXPECT_GT(list.GetColumnWidth(0), metrics.horizontalAdvance(QStringLiteral("Cape d'Aguilar")));
    EXPECT_EQ(list.GetColumnWidth(1), 250);
    // An empty column is as wide as its title needs, which is narrower than the default.
    EXPECT_GE(list.GetColumnWidth(2), metrics.horizontalAdvance(QStringLiteral("Speed")));
    EXPECT_LT(list.GetColumnWidth(2), 100);
}
