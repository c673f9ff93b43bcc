#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QStringList>

#include "widgets/ListItemMark.h"

// The rows of a report list. Each row's cells lie back to back as UTF-8 in one shared text arena, so a
// row costs a few bytes beyond its text; display text is decoded on demand.
class CListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kMaxCellLength = 255;

    explicit CListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Counts the rows of an open fill too, which the views learn of only when the fill ends.
    int ItemCount() const { return int(m_rows.size()); }
    int AppendItem();
    bool SetCellText(int item, int column, const QString& text);
    bool CellText(int item, int column, QString& text) const;
    bool SetItemImage(int item, int image);
    int ItemImage(int item) const;
    bool SetItemStateImage(int item, int stateImage);
    int ItemStateImage(int item) const;
    void SetAllStateImages(int stateImage);
    int FindItem(const QString& text) const;
    bool DeleteItem(int item);
    // Outside a fill only, announced at once: count empty items inserted at item, and count items from item
    // on removed.
    bool InsertItems(int item, int count);
    bool DeleteItems(int item, int count);
    void DeleteAllItems();

    int InsertColumn(int column, const QString& heading);
    bool DeleteColumn(int column);
    bool SetHeading(int column, const QString& heading);

    // A horizontal strip of images imageWidth wide, drawn with their transparency.
    void SetImageList(const QImage& strip, int imageWidth);
    // The picture of a row in alarm, drawn with its transparency at the start of the row's cell in column,
    // which comes after the first so that the row's images keep their places.
    void SetAlarmImage(const QImage& image, int column);
    // The state image and the small image side by side; empty without an image list.
    QSize DecorationSize() const;

    // The marks of the rows by row, in place of all those before; false, with none changed, when a row is
    // missing. Marks move with their rows as rows come and go.
    bool SetMarks(std::map<int, ListItemMark> marks);
    // An empty mark for a row without one.
    ListItemMark Mark(int item) const;
    // The text colour of a greyed row.
    void SetGreyedColour(const QColor& colour);

    // Fills nest; rows appended inside are announced in one insertion when the outermost ends, and cells
    // rewritten inside in one change.
    void BeginFill();
    void EndFill();

private:
    struct Row {
        std::size_t offset;
        std::int32_t image;
        std::int32_t stateImage;
    };

    bool HasItem(int item) const { return item >= 0 && item < ItemCount(); }
    bool HasCell(int item, int column) const;
    std::size_t CellOffset(const Row& row, int column) const;
    std::size_t RecordEnd(const Row& row) const { return CellOffset(row, int(m_headings.size())); }
    void ReplaceCell(Row& row, int column, const char* bytes, std::size_t size);
    void RepackWhenWasteful();
    void Repack(int insertedColumn, int removedColumn);
    void DecorationsChanged(int first, int last);
    const QPixmap& Decoration(int stateImage, int image) const;
    const ListItemMark* FindMark(int item) const;
    // The marks of removed rows from item on go, and those after them move by inserted - removed.
    void MoveMarks(int item, int removed, int inserted);
    // Tells the views of every marked row.
    void MarksChanged(const QList<int>& roles);
    // Tells the views of the rows given, in ascending order, as far as they are shown.
    void RowsChanged(const std::vector<int>& rows, const QList<int>& roles);

    QStringList m_headings;
    std::vector<Row> m_rows;
    std::vector<char> m_text;
    std::size_t m_waste = 0;
    int m_published = 0;
    int m_fillDepth = 0;
    // The shown rows whose cells a fill rewrote, first to last; none while first is above last.
    int m_changedFirst = INT_MAX;
    int m_changedLast = -1;

    QImage m_images;
    int m_imageWidth = 0;
    int m_imageCount = 0;
    mutable QHash<std::uint64_t, QPixmap> m_decorations;
    QPixmap m_alarmPicture;
    int m_alarmColumn = -1;

    std::map<int, ListItemMark> m_marks;
    QColor m_greyed;
};
