#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QTreeView>

#include "widgets/ListItemMark.h"

class CListModel;
class QScrollBar;

// A report list: rows of text cells under a header, each row led by a state image and a small image.
// Items are rows and columns are cells, both counted from zero; column 0 holds the item's label.
class CListCtrlEx : public QTreeView {
    Q_OBJECT

public:
    // Rows appended while a guard lives reach the view in one insertion when the outermost guard ends, and
    // cells rewritten meanwhile in one change.
    class FillGuard {
    public:
        explicit FillGuard(CListCtrlEx& list);
        ~FillGuard();
        FillGuard(const FillGuard&) = delete;
        FillGuard& operator=(const FillGuard&) = delete;

    private:
        CListModel& m_model;
    };

    explicit CListCtrlEx(QWidget* parent = nullptr);

    // A column past the end is appended; a negative width takes the header's default. -1 on failure.
    int InsertColumn(int column, const QString& heading, int width);
    bool DeleteColumn(int column);
    // False for a missing column.
    bool SetColumnHeading(int column, const QString& heading);
    int GetColumnCount() const;
    // 0 for a missing column.
    int GetColumnWidth(int column) const;
    bool SetColumnWidth(int column, int width);
    // Element i is the column shown at display position i (left to right).
    std::vector<int> GetColumnOrderArray() const;
    // Takes an array in the same form; anything but a permutation of 0..count-1 is refused untouched.
    bool SetColumnOrderArray(const std::vector<int>& order);
    // The display position of a column, -1 for a missing one.
    int GetColumnPosition(int column) const;

    // Includes rows appended under a guard that is still open.
    int GetItemCount() const;
    // Appends an item with empty texts, small image 0 and no state image; its index, or -1.
    int AppendItem();
    // Later items move up one place. False for a missing item.
    bool DeleteItem(int item);
    void DeleteAllItems();
    // Bulk forms for a list that slides over a longer history: count items with empty texts, small image 0
    // and no state image at item, and count items from item on removed. False when the items are not there.
    bool InsertItems(int item, int count);
    bool DeleteItems(int item, int count);

    // The rows as a window onto a longer list: item 0 is at position first of extent rows. The scroll bar
    // that shows then spans all of them and sits where the usual one does; the list's own bar, which knows
    // only the rows held, stays underneath it.
    void ShowWindow(std::int64_t first, std::int64_t extent);
    void EndWindow();
    bool ShowsWindow() const { return m_windowed; }
    // The position in the longer list of the top row shown; the row's index outside a window.
    std::int64_t WindowTop() const;
    // How many rows the list shows at once.
    int ShownRows() const;
    // The item at the top, once rows just added or removed are laid out.
    void ScrollItemToTop(int item);
    QScrollBar* WindowScrollBar() const { return m_windowBar; }
    // Texts keep at most 255 characters.
    bool SetCellText(int item, int column, const QString& text);
    // Leaves text as it was when the cell does not exist.
    void GetCellText(int item, int column, QString& text) const;
    // An index into the image list.
    bool SetItemImage(int item, int image);
    // -1 for a missing item.
    int GetItemImage(int item) const;
    // One-based into the image list, 0 for none; item -1 sets every item.
    bool SetItemStateImage(int item, int stateImage);
    // -1 for a missing item.
    int GetItemStateImage(int item) const;
    // The first item whose label equals text exactly, or -1.
    int FindItem(const QString& text) const;
    // The marks of the items by item, in place of all those before; false, with none changed, when an item
    // is missing. A mark moves with its item as items before it come and go, and goes with its item.
    bool SetItemMarks(std::map<int, ListItemMark> marks);
    // An empty mark for an item without one.
    ListItemMark GetItemMark(int item) const;

    // A horizontal strip of images imageWidth wide, on white, which is drawn transparent; its black lines
    // take the palette's text colour, so that they read on a dark theme too.
    void SetImageList(const QPixmap& strip, int imageWidth);
    // The picture of an item in alarm, on white and themed as the image list is, at the start of the item's
    // cell in column, a column after the first: the first column's images and its width stay as they are.
    void SetAlarmImage(const QPixmap& picture, int column);

    // The column as wide as its title and its cells need, at most maximum; false for a missing column.
    bool FitColumnWidth(int column, int maximum);

    // Whether a click on a column's title asks for the rows in that column's order: the first click on a
    // column ascending, the next descending, the third the rows' own order again. The titles show the order
    // chosen; a list that is not sortable shows none and does not answer clicks on its titles.
    void SetSortable(bool sortable);
    // The order the titles show, without asking for it; column -1 (or a missing one) for none.
    void SetSortOrder(int column, Qt::SortOrder order);
    // In screen coordinates, just below the selected item's row (the current item's when none is
    // selected), which is scrolled into view; the list's top left without either.
    QPoint KeyboardMenuPosition();

signals:
    // A menu is asked for at globalPos: where the mouse clicked, or below the selected row for the keys.
    void MenuRequested(const QPoint& globalPos);
    // In a window, the user moved to top (a position in the longer list), by the scroll bar, the wheel or
    // the keys: the rows there are to be in the window, and at the top, once this returns.
    void WindowScrolled(std::int64_t top);
    // The user asked for the rows by column in order, column -1 for their own order; the titles show it.
    void SortRequested(int column, Qt::SortOrder order);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Shift+F10 and the Menu key, for platforms that do not turn them into a menu request of their own.
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The pictures and the greyed text colour of the palette.
    void ShowPalette();
    void PlaceWindowBar();
    void OnOwnBarMoved(int value);
    void OnWindowBarMoved(int value);
    void OnTitleClicked(int column);

    CListModel* m_model;
    QImage m_imageStrip;
    QImage m_alarmImage;
    int m_alarmColumn = -1;
    int m_imageWidth = 0;
    QScrollBar* m_windowBar;
    bool m_windowed = false;
    std::int64_t m_windowFirst = 0;
    std::int64_t m_windowExtent = 0;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
