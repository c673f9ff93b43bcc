#pragma once

#include <vector>

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QTreeView>

class CListModel;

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
    // Also ends any promise of more rows.
    void DeleteAllItems();
    // Whether rows after the last ones are there to be read: the list asks for them with MoreRowsWanted
    // when the last screen of its rows comes into view, as the user scrolls towards the end.
    void SetMoreRowsToCome(bool more);
    bool MoreRowsToCome() const { return m_moreToCome; }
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

    // A horizontal strip of images imageWidth wide, on white, which is drawn transparent; its black lines
    // take the palette's text colour, so that they read on a dark theme too.
    void SetImageList(const QPixmap& strip, int imageWidth);

    // The column as wide as its title and its cells need, at most maximum; false for a missing column.
    bool FitColumnWidth(int column, int maximum);
    // In screen coordinates, just below the selected item's row (the current item's when none is
    // selected), which is scrolled into view; the list's top left without either.
    QPoint KeyboardMenuPosition();

signals:
    // A menu is asked for at globalPos: where the mouse clicked, or below the selected row for the keys.
    void MenuRequested(const QPoint& globalPos);
    void MoreRowsWanted();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Shift+F10 and the Menu key, for platforms that do not turn them into a menu request of their own.
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ShowImageList();
    void AskForMoreRows();

    CListModel* m_model;
    QImage m_imageStrip;
    int m_imageWidth = 0;
    bool m_moreToCome = false;
    bool m_askQueued = false;
};
