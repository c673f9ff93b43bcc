/*
 * Feeds a flat table of text cells, images and row marks to Qt's views. A row record holds an
 * offset into one shared byte store, where its cells follow one another, each led by its length,
 * so a cell is found by walking over those before it. ReplaceCell may move a record to the end of
 * the store, and Repack later squeezes out the bytes left behind. The rows announced to the views
 * are counted apart from the rows held: they differ during a fill, and EndFill closes the gap.
 * Marks sit in a map keyed by row, which MoveMarks shifts as rows come and go.
 */
#include "ListModel.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include <QBrush>
#include <QFont>
#include <QPainter>
#include <QStringEncoder>

namespace {
// A cell is its UTF-8 byte count, in one byte below 0x80 or else two, followed by the bytes.
constexpr std::size_t kLongLength = 0x80;
// 255 UTF-16 units take at most three UTF-8 bytes each, plus the two-byte count.
constexpr std::size_t kMaxCellSize = 2 + 3 * CListModel::kMaxCellLength;
// Moved records leave their old bytes behind; repacking waits until they outweigh the live text.
constexpr std::size_t kMinWaste = 64 * 1024;

// The size of a cell's count and of its text, kept apart because the text starts after a header of
// one or two bytes.
struct CellSpan {
    std::size_t header;
    std::size_t length;
    std::size_t Size() const { return header + length; }
};

// The top bit of the first byte tells the two forms apart. A text of 300 bytes (0x12C) is stored
// as 0x81 0x2C and read back as (1 << 8) | 0x2C; an empty cell is a single zero byte.
CellSpan ReadCell(const char* at)
{
    const auto first = static_cast<unsigned char>(at[0]);
    if (first < kLongLength)
        return { 1, first };
    return { 2, (std::size_t(first & 0x7F) << 8) | static_cast<unsigned char>(at[1]) };
}

// Encodes text, already cut to the cell limit, into out; returns the encoded size.
std::size_t EncodeCell(QStringView text, char* out)
{
    // The text is encoded aside first, because the size of the count in front of it is known only
    // once the bytes are counted. The caller's buffer must hold kMaxCellSize bytes.
    std::array<char, kMaxCellSize> bytes;
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const auto length = std::size_t(encoder.appendToBuffer(bytes.data(), text) - bytes.data());
    std::size_t header = 1;
    if (length < kLongLength) {
        out[0] = char(length);
    } else {
        out[0] = char(kLongLength | (length >> 8));
        out[1] = char(length & 0xFF);
        header = 2;
    }
    std::memcpy(out + header, bytes.data(), length);
    return header + length;
}

// A cut that falls between the two halves of a surrogate pair drops the first half too, leaving
// 254 units, so that no lone half is encoded. The last unit may be read because a text that was
// cut still has 255 of them.
QStringView CutToCell(const QString& text)
{
    QStringView cut = QStringView(text).left(CListModel::kMaxCellLength);
    if (cut.size() < text.size() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}
} // namespace

CListModel::CListModel(QObject* parent)
    : QAbstractTableModel(parent)
{ }

int CListModel::rowCount(const QModelIndex& parent) const
{
    // Rows appended in an open fill are left out, since a view must not see rows before their
    // insertion is announced. Cells have no children, hence 0 below a valid parent.
    return parent.isValid() ? 0 : m_published;
}

int CListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headings.size());
}

QVariant CListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_published)
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    if (role == Qt::DisplayRole) {
        const char* at = m_text.data() + CellOffset(row, index.column());
        const CellSpan cell = ReadCell(at);
        return QString::fromUtf8(at + cell.header, qsizetype(cell.length));
    }
    // The first column's picture depends on the row's images and not on its mark, so it is settled
    // before the marks are looked up. The remaining roles come from the mark alone, and a row
    // without one answers them with nothing.
    if (role == Qt::DecorationRole && index.column() == 0)
        return m_imageCount > 0 ? QVariant(Decoration(row.stateImage, row.image)) : QVariant();
    const ListItemMark* mark = FindMark(index.row());
    if (!mark)
        return {};
    switch (role) {
    case Qt::DecorationRole:
        return mark->alarm && index.column() == m_alarmColumn && !m_alarmPicture.isNull()
            ? QVariant(m_alarmPicture)
            : QVariant();
    case Qt::ToolTipRole:
        return mark->toolTip.isEmpty() ? QVariant() : QVariant(mark->toolTip);
    case Qt::ForegroundRole:
        return mark->greyed && m_greyed.isValid() ? QVariant(QBrush(m_greyed)) : QVariant();
    case Qt::FontRole: {
        if (!mark->italic)
            return {};
        // Only the style is set, so that the view's own font gives the rest.
        QFont italic;
        italic.setItalic(true);
        return italic;
    }
    default:
        return {};
    }
}

QVariant CListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < m_headings.size())
        return m_headings[section];
    return {};
}

Qt::ItemFlags CListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// Outside a fill the row is announced at once; inside one it is only stored, and EndFill announces
// it. The new record is one zero byte per column, so with three columns it is three empty cells in
// three bytes. The limit keeps row numbers within an int.
int CListModel::AppendItem()
{
    if (m_rows.size() >= std::size_t(INT_MAX))
        return -1;
    const int item = ItemCount();
    const bool announce = m_fillDepth == 0;
    if (announce)
        beginInsertRows(QModelIndex(), item, item);
    m_rows.push_back({ m_text.size(), 0, 0 });
    m_text.insert(m_text.end(), std::size_t(m_headings.size()), '\0');
    if (announce) {
        m_published = ItemCount();
        endInsertRows();
    }
    return item;
}

bool CListModel::SetCellText(int item, int column, const QString& text)
{
    if (!HasCell(item, column))
        return false;
    std::array<char, kMaxCellSize> cell;
    const std::size_t size = EncodeCell(CutToCell(text), cell.data());
    // This may repack the whole store and so change the offset of any row, but it leaves m_rows
    // itself in place, so the reference passed in stays valid.
    ReplaceCell(m_rows[std::size_t(item)], column, cell.data(), size);
    // The views do not know this row yet and will read its text when EndFill announces it.
    if (item >= m_published)
        return true;
    // Rewrites within a fill widen one range that EndFill reports. Changing rows 3 and 90 gives 3
    // to 90, with the untouched rows between them included.
    if (m_fillDepth > 0) {
        m_changedFirst = std::min(m_changedFirst, item);
        m_changedLast = std::max(m_changedLast, item);
    } else {
        emit dataChanged(index(item, column), index(item, column), { Qt::DisplayRole });
    }
    return true;
}

bool CListModel::CellText(int item, int column, QString& text) const
{
    if (!HasCell(item, column))
        return false;
    const char* at = m_text.data() + CellOffset(m_rows[std::size_t(item)], column);
    const CellSpan cell = ReadCell(at);
    text = QString::fromUtf8(at + cell.header, qsizetype(cell.length));
    return true;
}

bool CListModel::SetItemImage(int item, int image)
{
    if (!HasItem(item))
        return false;
    m_rows[std::size_t(item)].image = image;
    DecorationsChanged(item, item);
    return true;
}

int CListModel::ItemImage(int item) const
{
    return HasItem(item) ? m_rows[std::size_t(item)].image : -1;
}

bool CListModel::SetItemStateImage(int item, int stateImage)
{
    if (!HasItem(item))
        return false;
    m_rows[std::size_t(item)].stateImage = stateImage;
    DecorationsChanged(item, item);
    return true;
}

int CListModel::ItemStateImage(int item) const
{
    return HasItem(item) ? m_rows[std::size_t(item)].stateImage : -1;
}

void CListModel::SetAllStateImages(int stateImage)
{
    for (Row& row : m_rows)
        row.stateImage = stateImage;
    DecorationsChanged(0, m_published - 1);
}

// Compares the stored UTF-8 of the first column without decoding it, which works because a row's
// offset is also that of its first cell. Rows of an open fill are searched too. A text over the
// cell limit cannot equal a stored one, and without columns there is no cell to read.
int CListModel::FindItem(const QString& text) const
{
    if (m_headings.isEmpty() || text.size() > kMaxCellLength)
        return -1;
    const QByteArray wanted = text.toUtf8();
    const auto length = std::size_t(wanted.size());
    const char* base = m_text.data();
    for (std::size_t item = 0; item < m_rows.size(); ++item) {
        const char* at = base + m_rows[item].offset;
        const CellSpan cell = ReadCell(at);
        if (cell.length == length && std::memcmp(at + cell.header, wanted.constData(), length) == 0)
            return int(item);
    }
    return -1;
}

bool CListModel::DeleteItem(int item)
{
    if (!HasItem(item))
        return false;
    // A row appended in the fill still open was never announced, so its removal must not be
    // either, and the published count stays as it is.
    const bool announce = item < m_published;
    if (announce)
        beginRemoveRows(QModelIndex(), item, item);
    const auto row = m_rows.begin() + std::ptrdiff_t(item);
    // Both ends are taken before the row is erased, since the record's extent is found through it.
    const std::size_t begin = row->offset;
    const std::size_t end = RecordEnd(*row);
    m_rows.erase(row);
    // A record at the end of the store is cut off; any other leaves its bytes behind until a repack.
    if (end == m_text.size())
        m_text.resize(begin);
    else
        m_waste += end - begin;
    if (announce) {
        --m_published;
        endRemoveRows();
    }
    // Rows after the removed one are now numbered one lower, and their marks must follow.
    MoveMarks(item, 1, 0);
    RepackWhenWasteful();
    return true;
}

bool CListModel::InsertItems(int item, int count)
{
    // Refused during a fill, because the published rows must stay the leading part of m_rows with
    // the unannounced ones behind them. The last test keeps the total within an int without
    // computing a sum that could overflow.
    if (m_fillDepth > 0 || count <= 0 || item < 0 || item > ItemCount()
        || std::size_t(count) > std::size_t(INT_MAX) - m_rows.size())
        return false;
    beginInsertRows(QModelIndex(), item, item + count - 1);
    std::vector<Row> fresh;
    fresh.reserve(std::size_t(count));
    for (int n = 0; n < count; ++n) {
        // The records go to the end of the store although their rows may go in the middle: the
        // order of the store need not be that of the rows. Gathering the rows first moves the
        // later ones once instead of count times.
        fresh.push_back({ m_text.size(), 0, 0 });
        m_text.insert(m_text.end(), std::size_t(m_headings.size()), '\0');
    }
    m_rows.insert(m_rows.begin() + std::ptrdiff_t(item), fresh.begin(), fresh.end());
    m_published = ItemCount();
    endInsertRows();
    MoveMarks(item, 0, count);
    return true;
}

bool CListModel::DeleteItems(int item, int count)
{
    // Comparing count with what is left after item avoids the overflow that item + count could
    // have, and also refuses an item past the end.
    if (m_fillDepth > 0 || count <= 0 || item < 0 || count > ItemCount() - item)
        return false;
    beginRemoveRows(QModelIndex(), item, item + count - 1);
    const auto first = m_rows.begin() + std::ptrdiff_t(item);
    const auto last = first + std::ptrdiff_t(count);
    for (auto row = first; row != last; ++row)
        m_waste += RecordEnd(*row) - row->offset;
    m_rows.erase(first, last);
    m_published = ItemCount();
    endRemoveRows();
    MoveMarks(item, count, 0);
    RepackWhenWasteful();
    return true;
}

void CListModel::DeleteAllItems()
{
    // A reset tells the views to forget all they know, which is why it is allowed within a fill
    // too. The fill depth stays, so that open guards still end in balance, but the range of
    // rewritten rows goes with its rows. Swapping with empty vectors gives the memory back, which
    // clear() would not.
    beginResetModel();
    std::vector<Row>().swap(m_rows);
    std::vector<char>().swap(m_text);
    m_waste = 0;
    m_published = 0;
    m_changedFirst = INT_MAX;
    m_changedLast = -1;
    m_marks.clear();
    endResetModel();
}

int CListModel::InsertColumn(int column, const QString& heading)
{
    if (column < 0)
        return -1;
    column = std::min(column, int(m_headings.size()));
    beginInsertColumns(QModelIndex(), column, column);
    // The store is rewritten before the heading goes in, because Repack walks the old records by
    // the old number of columns. DeleteColumn keeps the same order for the same reason.
    Repack(column, -1);
    m_headings.insert(column, heading);
    endInsertColumns();
    return column;
}

bool CListModel::DeleteColumn(int column)
{
    if (column < 0 || column >= m_headings.size())
        return false;
    beginRemoveColumns(QModelIndex(), column, column);
    Repack(-1, column);
    m_headings.removeAt(column);
    endRemoveColumns();
    return true;
}

bool CListModel::SetHeading(int column, const QString& heading)
{
    if (column < 0 || column >= m_headings.size())
        return false;
    m_headings[column] = heading;
    emit headerDataChanged(Qt::Horizontal, column, column);
    return true;
}

void CListModel::SetImageList(const QImage& strip, int imageWidth)
{
    // The pictures are kept by image numbers alone, so those made from the old strip would
    // otherwise be shown for the new one.
    m_decorations.clear();
    m_imageCount = 0;
    m_images = QImage();
    if (!strip.isNull() && imageWidth > 0) {
        m_images = strip.convertToFormat(QImage::Format_ARGB32);
        m_imageWidth = imageWidth;
        // A remainder at the right end counts for no image: a strip 100 pixels wide with images of
        // 16 holds six.
        m_imageCount = m_images.width() / imageWidth;
    }
    DecorationsChanged(0, m_published - 1);
}

void CListModel::SetAlarmImage(const QImage& image, int column)
{
    m_alarmPicture = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
    // The first column already shows the row's own images, so 0 turns into -1, which matches no
    // column and shows no alarm picture.
    m_alarmColumn = column > 0 ? column : -1;
    MarksChanged({ Qt::DecorationRole });
}

QSize CListModel::DecorationSize() const
{
    // Room for both images whether or not a row has them, so that the labels of all rows start at
    // the same place.
    return m_imageCount > 0 ? QSize(2 * m_imageWidth, m_images.height()) : QSize();
}

bool CListModel::SetMarks(std::map<int, ListItemMark> marks)
{
    // Every row is checked before m_marks is touched, so a refusal changes nothing. Empty marks
    // are dropped here, so that a row without a mark and one given an empty mark are the same to
    // the comparison below.
    for (auto mark = marks.begin(); mark != marks.end();) {
        if (!HasItem(mark->first))
            return false;
        mark = mark->second.IsEmpty() ? marks.erase(mark) : std::next(mark);
    }
    // Both in row order: a row whose mark came, went or differs is in one of them alone or in both.
    std::vector<int> changed;
    auto old = m_marks.cbegin();
    auto fresh = marks.cbegin();
    while (old != m_marks.cend() || fresh != marks.cend()) {
        // Walks both maps together like a merge. With old marks on rows 2 and 5 and new ones on 5
        // and 7, rows 2 and 7 are noted, and row 5 only if its mark differs.
        if (fresh == marks.cend() || (old != m_marks.cend() && old->first < fresh->first)) {
            changed.push_back((old++)->first);
        } else if (old == m_marks.cend() || fresh->first < old->first) {
            changed.push_back((fresh++)->first);
        } else {
            if (!(old->second == fresh->second))
                changed.push_back(fresh->first);
            ++old;
            ++fresh;
        }
    }
    // The new marks are in place before the views are told, since a view may ask for the data
    // while it handles the signal.
    m_marks = std::move(marks);
    RowsChanged(changed, { Qt::DecorationRole, Qt::ToolTipRole, Qt::ForegroundRole, Qt::FontRole });
    return true;
}

ListItemMark CListModel::Mark(int item) const
{
    const ListItemMark* mark = FindMark(item);
    return mark ? *mark : ListItemMark();
}

void CListModel::SetGreyedColour(const QColor& colour)
{
    if (colour == m_greyed)
        return;
    m_greyed = colour;
    MarksChanged({ Qt::ForegroundRole });
}

void CListModel::MarksChanged(const QList<int>& roles)
{
    std::vector<int> rows;
    rows.reserve(m_marks.size());
    for (const auto& mark : m_marks)
        rows.push_back(mark.first);
    RowsChanged(rows, roles);
}

void CListModel::RowsChanged(const std::vector<int>& rows, const QList<int>& roles)
{
    if (m_headings.isEmpty())
        return;
    // One change for each run of neighbouring rows: a view works out what to repaint from every cell
    // between the corners of a change, which for rows far apart would be most of the list.
    for (std::size_t begin = 0; begin < rows.size();) {
        // Rows 3, 4, 5 and 9 make two changes, 3 to 5 and 9 alone. This relies on the rows being
        // in ascending order without duplicates, as the keys of a map are.
        std::size_t end = begin + 1;
        while (end < rows.size() && rows[end] == rows[end - 1] + 1)
            ++end;
        // A run that reaches into the unannounced rows of a fill is cut at the last published one,
        // and a run wholly among them is not reported.
        const int last = std::min(rows[end - 1], m_published - 1);
        if (rows[begin] <= last)
            emit dataChanged(index(rows[begin], 0), index(last, columnCount() - 1), roles);
        begin = end;
    }
}

const ListItemMark* CListModel::FindMark(int item) const
{
    if (m_marks.empty())
        return nullptr;
    const auto found = m_marks.find(item);
    return found == m_marks.end() ? nullptr : &found->second;
}

// The map is rebuilt with new keys. With item 4 and two rows removed, the mark of row 3 stays,
// those of 4 and 5 go, and that of 7 moves to 5. Keys come out in ascending order, so each goes in
// at the end without a search. Nothing is done when no mark lies at or after item.
void CListModel::MoveMarks(int item, int removed, int inserted)
{
    if (m_marks.empty() || m_marks.rbegin()->first < item)
        return;
    std::map<int, ListItemMark> moved;
    for (auto& [row, mark] : m_marks) {
        if (row < item)
            moved.emplace_hint(moved.end(), row, std::move(mark));
        else if (row >= item + removed)
            moved.emplace_hint(moved.end(), row - removed + inserted, std::move(mark));
    }
    m_marks = std::move(moved);
}

void CListModel::BeginFill()
{
    ++m_fillDepth;
}

void CListModel::EndFill()
{
    if (--m_fillDepth > 0)
        return;
    // Rows deleted during the fill may have taken some of the rewritten ones with them.
    const int changedLast = std::min(m_changedLast, m_published - 1);
    if (m_changedFirst <= changedLast)
        emit dataChanged(
            index(m_changedFirst, 0), index(changedLast, columnCount() - 1), { Qt::DisplayRole });
    m_changedFirst = INT_MAX;
    m_changedLast = -1;
    if (m_published == ItemCount())
        return;
    // The rewritten rows were reported before this, while the published count still matched what
    // the views knew. With 100 rows published and 50 appended, the insertion announced is 100 to
    // 149.
    beginInsertRows(QModelIndex(), m_published, ItemCount() - 1);
    m_published = ItemCount();
    endInsertRows();
}

bool CListModel::HasCell(int item, int column) const
{
    return HasItem(item) && column >= 0 && column < m_headings.size();
}

std::size_t CListModel::CellOffset(const Row& row, int column) const
{
    // No offsets of cells are kept, so the cost grows with the column. Passing the number of
    // columns walks over all cells and gives the end of the record, which is what RecordEnd does.
    std::size_t at = row.offset;
    for (int c = 0; c < column; ++c)
        at += ReadCell(m_text.data() + at).Size();
    return at;
}

// A cell of the same size is overwritten, and the record at the end of the store grows or shrinks
// in place. Any other record is written anew at the end with the cell exchanged; its old bytes
// count as waste, and further changes to that row then resize in place until another record
// follows it.
void CListModel::ReplaceCell(Row& row, int column, const char* bytes, std::size_t size)
{
    const std::size_t cellAt = CellOffset(row, column);
    const std::size_t oldSize = ReadCell(m_text.data() + cellAt).Size();
    const auto cell = m_text.begin() + std::ptrdiff_t(cellAt);
    if (size == oldSize) {
        std::copy(bytes, bytes + size, cell);
        return;
    }
    const std::size_t end = RecordEnd(row);
    if (end == m_text.size()) {
        // The last record resizes in place: this is how a fill writes its new rows.
        m_text.insert(m_text.erase(cell, cell + std::ptrdiff_t(oldSize)), bytes, bytes + size);
        return;
    }
    // The record is put together in a vector of its own, because a vector cannot insert a range of
    // itself: growing would move the bytes being copied.
    std::vector<char> record(m_text.begin() + std::ptrdiff_t(row.offset), cell);
    record.insert(record.end(), bytes, bytes + size);
    record.insert(record.end(), cell + std::ptrdiff_t(oldSize), m_text.begin() + std::ptrdiff_t(end));
    m_waste += end - row.offset;
    row.offset = m_text.size();
    m_text.insert(m_text.end(), record.begin(), record.end());
    RepackWhenWasteful();
}

// Both limits must be passed: 70000 wasted bytes lead to a repack in a store of 130000 but not in
// one of 200000. The cost of copying the live text is thus spread over many changes.
void CListModel::RepackWhenWasteful()
{
    if (m_waste > kMinWaste && 2 * m_waste > m_text.size())
        Repack(-1, -1);
}

// Copies the live records in row order into a new store and points the rows at them, with an empty
// cell put in or a cell left out on the way; -1 means neither. m_headings must still describe the
// old records.
void CListModel::Repack(int insertedColumn, int removedColumn)
{
    const int columns = int(m_headings.size());
    std::vector<char> packed;
    packed.reserve(m_text.size() - m_waste + (insertedColumn >= 0 ? m_rows.size() : 0));
    for (Row& row : m_rows) {
        const char* at = m_text.data() + row.offset;
        row.offset = packed.size();
        // One step past the last column, so that a column appended at the end gets its empty cell
        // too.
        for (int c = 0; c <= columns; ++c) {
            if (c == insertedColumn)
                packed.push_back('\0');
            if (c == columns)
                break;
            const std::size_t size = ReadCell(at).Size();
            if (c != removedColumn)
                packed.insert(packed.end(), at, at + size);
            at += size;
        }
    }
    m_text = std::move(packed);
    m_waste = 0;
}

void CListModel::DecorationsChanged(int first, int last)
{
    // Rows of an open fill are passed over, as the views will ask for their pictures once they are
    // announced; an empty list gives a last row of -1 and no signal.
    if (first <= last && last < m_published && !m_headings.isEmpty())
        emit dataChanged(index(first, 0), index(last, 0), { Qt::DecorationRole });
}

const QPixmap& CListModel::Decoration(int stateImage, int image) const
{
    // The casts to 32 bits come first, since a negative image number widened directly would fill
    // the upper half and wipe out the state image.
    const std::uint64_t key = (std::uint64_t(std::uint32_t(stateImage)) << 32) | std::uint32_t(image);
    auto found = m_decorations.find(key);
    if (found != m_decorations.end())
        return *found;
    const int height = m_images.height();
    QImage composed(DecorationSize(), QImage::Format_ARGB32_Premultiplied);
    composed.fill(Qt::transparent);
    QPainter painter(&composed);
    // State images count from one and small images from zero: with images 16 wide, state image 3
    // and small image 2 are both cut from x = 32. A number out of range leaves its half
    // transparent.
    if (stateImage > 0 && stateImage <= m_imageCount)
        painter.drawImage(
            QPoint(0, 0), m_images, QRect((stateImage - 1) * m_imageWidth, 0, m_imageWidth, height));
    if (image >= 0 && image < m_imageCount)
        painter.drawImage(
            QPoint(m_imageWidth, 0), m_images, QRect(image * m_imageWidth, 0, m_imageWidth, height));
    painter.end();
    return *m_decorations.insert(key, QPixmap::fromImage(composed));
}
