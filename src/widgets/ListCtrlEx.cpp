#include "ListCtrlEx.h"

#include <algorithm>
#include <climits>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QScrollBar>

#include "core/ThemedBitmap.h"
#include "widgets/ListModel.h"

CListCtrlEx::FillGuard::FillGuard(CListCtrlEx& list)
    : m_model(*list.m_model)
{
    m_model.BeginFill();
}

CListCtrlEx::FillGuard::~FillGuard()
{
    m_model.EndFill();
}

CListCtrlEx::CListCtrlEx(QWidget* parent)
    : QTreeView(parent)
    , m_model(new CListModel(this))
    , m_windowBar(new QScrollBar(Qt::Vertical, this))
{
    setModel(m_model);
    m_windowBar->setObjectName(QStringLiteral("windowScrollBar"));
    m_windowBar->hide();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CListCtrlEx::OnOwnBarMoved);
    connect(m_windowBar, &QScrollBar::valueChanged, this, &CListCtrlEx::OnWindowBarMoved);
    // The window's bar covers the list's own one wherever the scroll area lays that out.
    verticalScrollBar()->installEventFilter(this);
    if (QWidget* box = verticalScrollBar()->parentWidget(); box && box != this)
        box->installEventFilter(this);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);

    QHeaderView* columns = header();
    columns->setSectionsMovable(true);
    columns->setFirstSectionMovable(true);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(false);
    columns->setSortIndicatorShown(false);
    connect(columns, &QHeaderView::sectionClicked, this, &CListCtrlEx::OnTitleClicked);

    // The selection looks the same whether or not the list has focus.
    QPalette colours = palette();
    for (QPalette::ColorRole role : { QPalette::Highlight, QPalette::HighlightedText })
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    setPalette(colours);
    ShowPalette();
}

int CListCtrlEx::InsertColumn(int column, const QString& heading, int width)
{
    const int inserted = m_model->InsertColumn(column, heading);
    if (inserted >= 0)
        header()->resizeSection(inserted, width >= 0 ? width : header()->defaultSectionSize());
    return inserted;
}

bool CListCtrlEx::DeleteColumn(int column)
{
    return m_model->DeleteColumn(column);
}

bool CListCtrlEx::SetColumnHeading(int column, const QString& heading)
{
    return m_model->SetHeading(column, heading);
}

int CListCtrlEx::GetColumnCount() const
{
    return m_model->columnCount();
}

int CListCtrlEx::GetColumnWidth(int column) const
{
    if (column < 0 || column >= GetColumnCount())
        return 0;
    return header()->sectionSize(column);
}

bool CListCtrlEx::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= GetColumnCount() || width < 0)
        return false;
    header()->resizeSection(column, width);
    return true;
}

std::vector<int> CListCtrlEx::GetColumnOrderArray() const
{
    std::vector<int> order(static_cast<std::size_t>(GetColumnCount()));
    for (std::size_t position = 0; position < order.size(); ++position)
        order[position] = header()->logicalIndex(int(position));
    return order;
}

bool CListCtrlEx::SetColumnOrderArray(const std::vector<int>& order)
{
    if (int(order.size()) != GetColumnCount())
        return false;
    std::vector<bool> seen(order.size());
    for (int column : order) {
        if (column < 0 || column >= int(order.size()) || seen[std::size_t(column)])
            return false;
        seen[std::size_t(column)] = true;
    }
    for (std::size_t position = 0; position < order.size(); ++position)
        header()->moveSection(header()->visualIndex(order[position]), int(position));
    return true;
}

int CListCtrlEx::GetColumnPosition(int column) const
{
    return header()->visualIndex(column);
}

int CListCtrlEx::GetItemCount() const
{
    return m_model->ItemCount();
}

int CListCtrlEx::AppendItem()
{
    return m_model->AppendItem();
}

bool CListCtrlEx::DeleteItem(int item)
{
    return m_model->DeleteItem(item);
}

void CListCtrlEx::DeleteAllItems()
{
    m_model->DeleteAllItems();
}

bool CListCtrlEx::InsertItems(int item, int count)
{
    return m_model->InsertItems(item, count);
}

bool CListCtrlEx::DeleteItems(int item, int count)
{
    return m_model->DeleteItems(item, count);
}

void CListCtrlEx::ShowWindow(std::int64_t first, std::int64_t extent)
{
    if (!m_windowed) {
        m_windowed = true;
        // The own bar's value is then the top item, which the window's bar adds its first position to.
        setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    }
    m_windowFirst = first;
    m_windowExtent = extent;
    executeDelayedItemsLayout();
    const QScrollBar* own = verticalScrollBar();
    const QSignalBlocker quiet(m_windowBar);
    m_windowBar->setSingleStep(own->singleStep());
    m_windowBar->setPageStep(own->pageStep());
    const auto last = std::max<std::int64_t>(0, extent - own->pageStep());
    m_windowBar->setRange(0, int(std::min<std::int64_t>(last, INT_MAX)));
    m_windowBar->setValue(int(std::min<std::int64_t>(first + own->value(), INT_MAX)));
    PlaceWindowBar();
}

void CListCtrlEx::EndWindow()
{
    m_windowed = false;
    m_windowFirst = 0;
    m_windowExtent = 0;
    m_windowBar->hide();
}

std::int64_t CListCtrlEx::WindowTop() const
{
    return m_windowed ? m_windowFirst + verticalScrollBar()->value() : indexAt(QPoint(1, 1)).row();
}

int CListCtrlEx::ShownRows() const
{
    const int height = GetItemCount() > 0 ? rowHeight(m_model->index(0, 0)) : 0;
    return height > 0 ? std::max(1, viewport()->height() / height) : 1;
}

void CListCtrlEx::ScrollItemToTop(int item)
{
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(item);
}

void CListCtrlEx::PlaceWindowBar()
{
    const QScrollBar* own = verticalScrollBar();
    const QWidget* box = own->parentWidget();
    const bool shown = m_windowed && own->isVisibleTo(this) && box && box->isVisibleTo(this);
    if (shown) {
        m_windowBar->setGeometry(QRect(own->mapTo(this, QPoint(0, 0)), own->size()));
        m_windowBar->raise();
    }
    m_windowBar->setVisible(shown);
}

void CListCtrlEx::OnOwnBarMoved(int value)
{
    if (!m_windowed)
        return;
    {
        const QSignalBlocker quiet(m_windowBar);
        m_windowBar->setValue(int(std::min<std::int64_t>(m_windowFirst + value, INT_MAX)));
    }
    emit WindowScrolled(m_windowFirst + value);
}

void CListCtrlEx::OnWindowBarMoved(int value)
{
    if (!m_windowed)
        return;
    // Within the rows held the list scrolls over them; further away the window has to move first.
    QScrollBar* own = verticalScrollBar();
    const std::int64_t item = value - m_windowFirst;
    if (item >= 0 && item <= own->maximum() && item != own->value())
        own->setValue(int(item));
    else
        emit WindowScrolled(value);
}

bool CListCtrlEx::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        PlaceWindowBar();
        break;
    default:
        break;
    }
    return QTreeView::eventFilter(watched, event);
}

bool CListCtrlEx::SetCellText(int item, int column, const QString& text)
{
    return m_model->SetCellText(item, column, text);
}

void CListCtrlEx::GetCellText(int item, int column, QString& text) const
{
    m_model->CellText(item, column, text);
}

bool CListCtrlEx::SetItemImage(int item, int image)
{
    return m_model->SetItemImage(item, image);
}

int CListCtrlEx::GetItemImage(int item) const
{
    return m_model->ItemImage(item);
}

bool CListCtrlEx::SetItemStateImage(int item, int stateImage)
{
    if (item != -1)
        return m_model->SetItemStateImage(item, stateImage);
    m_model->SetAllStateImages(stateImage);
    viewport()->update();
    return true;
}

int CListCtrlEx::GetItemStateImage(int item) const
{
    return m_model->ItemStateImage(item);
}

int CListCtrlEx::FindItem(const QString& text) const
{
    return m_model->FindItem(text);
}

bool CListCtrlEx::SetItemMarks(std::map<int, ListItemMark> marks)
{
    return m_model->SetMarks(std::move(marks));
}

ListItemMark CListCtrlEx::GetItemMark(int item) const
{
    return m_model->Mark(item);
}

void CListCtrlEx::SetImageList(const QPixmap& strip, int imageWidth)
{
    m_imageStrip = strip.toImage();
    m_imageWidth = imageWidth;
    ShowPalette();
}

void CListCtrlEx::SetAlarmImage(const QPixmap& picture, int column)
{
    m_alarmImage = picture.toImage();
    m_alarmColumn = column;
    ShowPalette();
}

void CListCtrlEx::ShowPalette()
{
    const QColor ink = palette().color(QPalette::Text);
    m_model->SetGreyedColour(palette().color(QPalette::Disabled, QPalette::Text));
    m_model->SetAlarmImage(
        m_alarmImage.isNull() ? QImage() : ThemedBitmap(m_alarmImage, qRgb(255, 255, 255), ink),
        m_alarmColumn);
    if (m_imageStrip.isNull())
        return;
    m_model->SetImageList(ThemedBitmap(m_imageStrip, qRgb(255, 255, 255), ink), m_imageWidth);
    setIconSize(m_model->DecorationSize());
    viewport()->update();
}

bool CListCtrlEx::FitColumnWidth(int column, int maximum)
{
    if (column < 0 || column >= GetColumnCount())
        return false;
    const int wanted = std::max(sizeHintForColumn(column), header()->sectionSizeHint(column));
    header()->resizeSection(column, std::min(wanted, maximum));
    return true;
}

void CListCtrlEx::SetSortable(bool sortable)
{
    header()->setSectionsClickable(sortable);
    header()->setSortIndicatorShown(sortable);
    if (!sortable)
        SetSortOrder(-1, Qt::AscendingOrder);
}

void CListCtrlEx::SetSortOrder(int column, Qt::SortOrder order)
{
    m_sortColumn = column >= 0 && column < GetColumnCount() ? column : -1;
    m_sortOrder = m_sortColumn >= 0 ? order : Qt::AscendingOrder;
    header()->setSortIndicator(m_sortColumn, m_sortOrder);
}

void CListCtrlEx::OnTitleClicked(int column)
{
    // The header has turned its indicator its own way already; the cycle here is the same on every style.
    if (column != m_sortColumn)
        SetSortOrder(column, Qt::AscendingOrder);
    else if (m_sortOrder == Qt::AscendingOrder)
        SetSortOrder(column, Qt::DescendingOrder);
    else
        SetSortOrder(-1, Qt::AscendingOrder);
    emit SortRequested(m_sortColumn, m_sortOrder);
}

QPoint CListCtrlEx::KeyboardMenuPosition()
{
    const QModelIndexList selected = selectionModel()->selectedRows();
    int row = currentIndex().row();
    if (!selected.isEmpty())
        row = std::min_element(
            selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) {
                return a.row() < b.row();
            })->row();
    if (row < 0 || GetColumnCount() == 0)
        return viewport()->mapToGlobal(QPoint(0, 0));
    // The column shown first, wherever the user dragged column 0.
    const QModelIndex index = m_model->index(row, header()->logicalIndex(0));
    scrollTo(index);
    const QRect cell = visualRect(index);
    return viewport()->mapToGlobal(QPoint(std::max(0, cell.left()), cell.bottom() + 1));
}

void CListCtrlEx::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    emit MenuRequested(
        event->reason() == QContextMenuEvent::Keyboard ? KeyboardMenuPosition() : event->globalPos());
}

void CListCtrlEx::changeEvent(QEvent* event)
{
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        ShowPalette();
}

void CListCtrlEx::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool menuKey = event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier;
    const bool shiftF10 = event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
    if (!menuKey && !shiftF10) {
        // The first and the last row of a window's longer list come into the window before the keys go there.
        const bool bare = modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier;
        if (m_windowed && bare && (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
            emit WindowScrolled(event->key() == Qt::Key_Home ? 0 : m_windowExtent);
            // Rows read afresh have no current one, from which the keys would go to the first row.
            if (!currentIndex().isValid() && GetItemCount() > 0)
                selectionModel()->setCurrentIndex(
                    m_model->index(0, header()->logicalIndex(0)), QItemSelectionModel::NoUpdate);
        }
        QTreeView::keyPressEvent(event);
        return;
    }
    event->accept();
    emit MenuRequested(KeyboardMenuPosition());
}
