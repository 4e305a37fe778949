/*
 * Serves a tree of data items to Qt views in two modes. In cell mode the model is flat: the root's
 * children are rows, their children are cells, and headers and footers live in separate lists. In
 * the other mode items nest as real rows and the root itself carries the header data. An index
 * holds a raw item pointer, which data, setData and flags turn back into the item. Removed rows
 * are therefore parked and deleted later from the event loop. In cell mode setupCells has to fix
 * the column count before insertRows can give new rows their cells.
 */
#include "zavdatamodel.h"

#include "logmodule.h"
#include "zavdataitem.h"

#include <QMetaObject>

#include <algorithm>
#include <vector>

class ZAVDataModelPrivate
{
public:
    // Hands out the list itself and not a copy, because setHeaderData appends to it.
    QList<ZAVDataItem *> &headerList(Qt::Orientation orientation)
    {
        return orientation == Qt::Horizontal ? horizontalHeaders : verticalHeaders;
    }
    const QList<ZAVDataItem *> &footerList(Qt::Orientation orientation) const
    {
        return orientation == Qt::Horizontal ? horizontalFooters : verticalFooters;
    }
    // A new cell of a row in cell mode; it answers for its own column.
    static void addCells(ZAVDataItem *row, int columns)
    {
        // The constructor with a parent appends the new item to the row, so a fresh row has cell c
        // at child position c. Readers of the cells count on that match.
        for (int c = 0; c < columns; ++c)
            (new ZAVDataItem(row))->setColumn(c);
    }

    // Cell mode: the cells of the rows by column and row, cells[column][row], beside the items'
    // own lists. A sort asks for the cell of one column of each row some log2(rows) times; read
    // here, that is one array per column instead of the row item and its cell list each time.
    // An entry is the cell the item lists hold there, or null where a row had no cell of that
    // column when it was listed (the items answer then). Kept in step by every change of rows
    // and columns the model makes; the items change their lists through nothing else.
    std::vector<std::vector<ZAVDataItem *>> cells;
    // The number of rows listed, which is also the length of each array in cells. Comparing it
    // with the root's child count shows whether the arrays are still in step.
    int cellRows = 0;
    void appendCellRow(QTreeWidgetItem *row)
    {
        const size_t count = size_t(row->childCount());
        // A row wider than those before it adds columns that are null for the earlier rows. After
        // 3 rows of 2 cells, a row of 4 adds two arrays with 3 nulls each, and then all four
        // arrays grow by one entry.
        if (count > cells.size())
            cells.resize(count, std::vector<ZAVDataItem *>(size_t(cellRows), nullptr));
        for (size_t c = 0; c < cells.size(); ++c)
            cells[c].push_back(c < count ? static_cast<ZAVDataItem *>(row->child(int(c))) : nullptr);
        ++cellRows;
    }
    // Room for more rows of the given width, without giving up the doubling that keeps many
    // small additions cheap.
    void reserveCellRows(int more, int width)
    {
        if (width > 0 && size_t(width) > cells.size())
            cells.resize(size_t(width), std::vector<ZAVDataItem *>(size_t(cellRows), nullptr));
        const size_t wanted = size_t(cellRows) + size_t(more);
        for (std::vector<ZAVDataItem *> &column : cells) {
            if (column.capacity() < wanted)
                column.reserve(std::max(wanted, 2 * column.capacity()));
        }
    }
    void removeCellRows(int first, int count)
    {
        // Expects the rows to be gone from the root already: with 10 rows listed and 2 removed,
        // the root must have 8. If the numbers disagree, the arrays are built anew from the items.
        if (first + count > cellRows || cellRows - count != root->childCount()) {
            rebuildCells();
            return;
        }
        for (std::vector<ZAVDataItem *> &column : cells)
            column.erase(column.begin() + first, column.begin() + first + count);
        cellRows -= count;
    }
    void rebuildCells()
    {
        cells.clear();
        cellRows = 0;
        const int rows = root->childCount();
        for (int r = 0; r < rows; ++r)
            appendCellRow(root->child(r));
    }
    // The listed cell, or null where the items must answer.
    ZAVDataItem *listedCell(int row, int column) const
    {
        // A row count that differs from the root's means the arrays are out of step, for instance
        // in the middle of an insertion, and the caller then falls back to the items. The row must
        // not be negative, which index() checks beforehand.
        if (row >= cellRows || size_t(column) >= cells.size() || cellRows != root->childCount())
            return nullptr;
        return cells[size_t(column)][size_t(row)];
    }

    // In cell mode the length of this list is the model's column count.
    QList<ZAVDataItem *> horizontalHeaders;
    QList<ZAVDataItem *> verticalHeaders;
    QList<ZAVDataItem *> horizontalFooters;
    QList<ZAVDataItem *> verticalFooters;
    // Items already taken out of the tree. They belong to this list until cleanupRemoveList
    // deletes them.
    QList<ZAVDataItem *> removedItems;
    QString name;
    ZAVDataItem *root = nullptr;
    int mode = ZAVDataModel::CellMode;
    // The number of cells a new row gets in cell mode. At -1, before setupCells has run,
    // insertRows creates rows without cells and insertColumns refuses every position.
    int columnCount = -1;
    // Tree mode: the columns of the root item (its header columns).
    int treeColumns = 0;
    bool inputRow = false;
    // Set while a cleanup call is waiting in the event loop, so that many removals share one call.
    bool cleanupQueued = false;
};

ZAVDataModel::ZAVDataModel(int mode, const QString &name, QObject *parent)
    : QAbstractItemModel(parent), d(new ZAVDataModelPrivate)
{
    d->name = name;
    d->mode = mode;
    d->root = new ZAVDataItem(nullptr);
}

ZAVDataModel::~ZAVDataModel()
{
    // Header and footer items are created without a parent, so nothing else deletes them. The rows
    // and cells go with the root.
    qDeleteAll(d->horizontalHeaders);
    qDeleteAll(d->verticalHeaders);
    qDeleteAll(d->horizontalFooters);
    qDeleteAll(d->verticalFooters);
    delete d->root;
    // Called directly, because a queued call is no longer delivered once the object is destroyed.
    cleanupRemoveList();
}

int ZAVDataModel::getMode() const
{
    return d->mode;
}

QModelIndex ZAVDataModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0)
        return QModelIndex();
    if (d->mode != CellMode) {
        ZAVDataItem *parentItem = parent.isValid() ? itemFromIndex(parent) : d->root;
        if (!parentItem || column >= columnCount(parent))
            return QModelIndex();
        QTreeWidgetItem *child = parentItem->child(row);
        return child ? createIndex(row, column, child) : QModelIndex();
    }
    // Cell mode is flat: the lines of a cell are the cell's own business, not rows of the model.
    if (parent.isValid() || column >= d->horizontalHeaders.size())
        return QModelIndex();
    // The fast path for sorting and painting. A null answer says nothing about whether the cell
    // exists, so the items are asked next.
    if (ZAVDataItem *cell = d->listedCell(row, column))
        return createIndex(row, column, cell);
    auto *rowItem = static_cast<ZAVDataItem *>(d->root->child(row));
    if (!rowItem)
        return QModelIndex();
    if (rowItem->childCount() > 0) {
        QTreeWidgetItem *cell = rowItem->child(column);
        return cell ? createIndex(row, column, cell) : QModelIndex();
    }
    // A row without cells stands for all its columns itself, so the row item goes into the index.
    return createIndex(row, column, rowItem);
}

QModelIndex ZAVDataModel::parent(const QModelIndex &index) const
{
    if (!index.isValid() || d->mode == CellMode)
        return QModelIndex();
    ZAVDataItem *item = itemFromIndex(index);
    auto *parentItem = item ? static_cast<ZAVDataItem *>(item->parent()) : nullptr;
    // The root is not exposed as an index. Its children are the top-level rows and report an
    // invalid parent.
    if (!parentItem || parentItem == d->root)
        return QModelIndex();
    // Parents are given with column 0, following Qt's convention that children hang on the first
    // column. rowCount matches this by reporting no children for other columns.
    return createIndex(parentItem->indexInParent(), 0, parentItem);
}

int ZAVDataModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return d->root->childCount();
    if (d->mode == CellMode || parent.column() > 0)
        return 0;
    ZAVDataItem *item = itemFromIndex(parent);
    return item ? item->childCount() : 0;
}

int ZAVDataModel::columnCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent)
    if (d->mode == CellMode)
        return d->horizontalHeaders.size();
    return d->treeColumns;
}

QVariant ZAVDataModel::data(const QModelIndex &index, int role) const
{
    ZAVDataItem *item = itemFromIndex(index);
    if (!item)
        return QVariant();
    // A cell files its data under its own column number, so that number is used and not the one in
    // the index. This is why the cells must be renumbered when columns are inserted.
    if (d->mode == CellMode)
        return item->itemData(item->getColumn(), role);
    return item->itemData(index.column(), role);
}

bool ZAVDataModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    ZAVDataItem *item = itemFromIndex(index);
    if (!item)
        return false;
    if (d->mode == CellMode)
        item->setCellData(role, value);
    else
        item->setData(index.column(), role, value);
    // Sent without a role list, which tells views that any role may have changed.
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags ZAVDataModel::flags(const QModelIndex &index) const
{
    ZAVDataItem *item = itemFromIndex(index);
    // Column 0 carries the flags for the whole item, so in tree mode all columns of a row share
    // them.
    return item ? item->itemFlags(0) : Qt::ItemFlags();
}

QVariant ZAVDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section < 0)
        return QVariant();
    if (d->mode == CellMode) {
        const QList<ZAVDataItem *> &list = d->headerList(orientation);
        // In cell mode each section has an item of its own that keeps its data at column 0. In
        // tree mode the root holds all sections, one per column.
        return section < list.size() ? list.at(section)->itemData(0, role) : QVariant();
    }
    if (orientation != Qt::Horizontal)
        return QVariant();
    return d->root->itemData(section, role);
}

bool ZAVDataModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (section < 0)
        return false;
    if (d->mode != CellMode) {
        // The section determines the column count below, so the limit keeps a stray number from
        // producing a huge model.
        if (!d->root || section > 4000000)
            return false;
        d->root->setData(section, role, value);
        d->treeColumns = qMax(d->treeColumns, section + 1);
        return true;
    }
    QList<ZAVDataItem *> &list = d->headerList(orientation);
    // The list may grow by one entry at a time, which rules out gaps. With 3 entries, sections 0
    // to 3 are accepted and 4 is refused.
    if (section > list.size()) {
        if (LogModule::mCurrentLevel >= WARNING) {
            ZAVLOG(WARNING, d->name) << "Cannot set header data while section index is out of range.";
            ZAVLOG(WARNING, d->name) << "A valid range would be from 0 to " << QString::number(list.size());
        }
        return false;
    }
    if (section == list.size())
        list.append(new ZAVDataItem(nullptr));
    list.at(section)->setData(0, role, value);
    return true;
}

QVariant ZAVDataModel::footerData(int section, Qt::Orientation orientation, int role) const
{
    ZAVDataItem *item = getFooterItem(section, orientation);
    // Read at the section and not at 0 as for headers, because setupCells and insertColumns give a
    // footer item the number of its column.
    return item ? item->itemData(section, role) : QVariant();
}

bool ZAVDataModel::insertRows(int row, int count, const QModelIndex &parent)
{
    Q_UNUSED(row)
    if (count <= 0)
        return false;
    if (d->mode != CellMode) {
        ZAVDataItem *parentItem = parent.isValid() ? itemFromIndex(parent) : d->root;
        if (!parentItem)
            return false;
        // New rows go to the end whatever row was asked for, and the announced range has to say
        // so. With 4 rows present and a count of 2, rows 4 to 5 are announced.
        const int first = parentItem->childCount();
        beginInsertRows(parent, first, first + count - 1);
        for (int i = 0; i < count; ++i)
            new ZAVDataItem(parentItem);
        endInsertRows();
        return true;
    }
    const int first = d->root->childCount();
    beginInsertRows(QModelIndex(), first, first + count - 1);
    d->reserveCellRows(count, d->columnCount);
    for (int i = 0; i < count; ++i) {
        auto *rowItem = new ZAVDataItem(d->root);
        // The cells must exist before appendCellRow, which lists what it finds in the row at that
        // moment.
        ZAVDataModelPrivate::addCells(rowItem, d->columnCount);
        d->appendCellRow(rowItem);
    }
    endInsertRows();
    return true;
}

bool ZAVDataModel::insertColumns(int column, int count, const QModelIndex &parent)
{
    Q_UNUSED(parent)
    const int columns = d->mode == CellMode ? d->columnCount : d->treeColumns;
    // A position equal to the column count is valid and appends.
    if (column < 0 || column > columns || count <= 0)
        return false;
    beginInsertColumns(QModelIndex(), column, column + count - 1);
    const bool ok = d->root->insertCellColumns(column, count);
    if (d->mode == CellMode) {
        d->columnCount += count;
        // Every row gets its new cells and every column its header entry, so that the model's
        // column count and its rows agree.
        for (int r = 0; r < d->root->childCount(); ++r) {
            QTreeWidgetItem *rowItem = d->root->child(r);
            for (int i = 0; i < count; ++i) {
                auto *cell = new ZAVDataItem(nullptr);
                rowItem->insertChild(column + i, cell);
            }
            // The cells behind the gap have moved and need their new numbers. Inserting one column
            // at 1 into three gives the new cell number 1, while the former cells 1 and 2 become 2
            // and 3.
            for (int c = column; c < rowItem->childCount(); ++c)
                static_cast<ZAVDataItem *>(rowItem->child(c))->setColumn(c);
        }
        // Whole arrays shift here, so they are rebuilt from the items after all rows have changed.
        d->rebuildCells();
        for (int i = 0; i < count; ++i)
            d->horizontalHeaders.insert(column + i, new ZAVDataItem(nullptr));
        if (!d->horizontalFooters.isEmpty()) {
            // The qMin appends when the footer list is shorter than the insert position, where
            // QList::insert would go out of range.
            for (int i = 0; i < count; ++i)
                d->horizontalFooters.insert(qMin(column + i, d->horizontalFooters.size()), new ZAVDataItem(nullptr));
            for (int c = column; c < d->horizontalFooters.size(); ++c)
                d->horizontalFooters.at(c)->setColumn(c);
        }
    } else {
        d->treeColumns += count;
    }
    endInsertColumns();
    return ok;
}

bool ZAVDataModel::removeRows(int row, int count, const QModelIndex &parent)
{
    ZAVDataItem *parentItem = parent.isValid() ? itemFromIndex(parent) : d->root;
    // A range that does not fit completely is refused as a whole, so nothing is removed in part.
    if (!parentItem || row < 0 || count <= 0 || row + count > parentItem->childCount())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        // The same row is taken each time because the following ones move up. The items are parked
        // and not deleted, as indexes created earlier may still hold their pointers during the
        // removal signals.
        if (QTreeWidgetItem *child = parentItem->takeChild(row))
            d->removedItems.append(static_cast<ZAVDataItem *>(child));
    }
    // Has to follow the loop, since removeCellRows compares its count with what is left under the
    // root.
    if (d->mode == CellMode && parentItem == d->root)
        d->removeCellRows(row, count);
    endRemoveRows();
    if (!d->cleanupQueued) {
        d->cleanupQueued = true;
        QMetaObject::invokeMethod(this, &ZAVDataModel::cleanupRemoveList, Qt::QueuedConnection);
    }
    return true;
}

// Columns can't be removed from this model, and false tells the caller that nothing changed.
bool ZAVDataModel::removeColumns(int column, int count, const QModelIndex &parent)
{
    Q_UNUSED(column)
    Q_UNUSED(count)
    Q_UNUSED(parent)
    return false;
}

void ZAVDataModel::setupCells(int rows, int columns, bool withFooter, bool withVerticalHeader)
{
    if (rows > 0) {
        const int first = d->root->childCount();
        // Rows are added behind existing ones. They are announced before the columns, so on the
        // first call views learn of the rows while the model still has no columns.
        beginInsertRows(QModelIndex(), first, first + rows - 1);
        d->reserveCellRows(rows, columns);
        for (int r = 0; r < rows; ++r) {
            auto *rowItem = new ZAVDataItem(d->root);
            ZAVDataModelPrivate::addCells(rowItem, columns);
            d->appendCellRow(rowItem);
        }
        endInsertRows();
    }
    d->columnCount = columns;
    // Creates just the missing headers: with 3 present and 5 wanted, columns 3 to 4 are announced.
    // A smaller number leaves the existing headers, and with them the model's column count, as
    // they are.
    const int oldLength = d->horizontalHeaders.size();
    if (columns > oldLength) {
        beginInsertColumns(QModelIndex(), oldLength, columns - 1);
        while (d->horizontalHeaders.size() < columns) {
            d->horizontalHeaders.append(new ZAVDataItem(nullptr));
            if (withFooter) {
                // A footer item answers for the column it stands under, as a cell does.
                auto *footer = new ZAVDataItem(nullptr);
                footer->setColumn(d->horizontalFooters.size());
                d->horizontalFooters.append(footer);
            }
        }
        endInsertColumns();
    }
    if (withVerticalHeader) {
        while (d->verticalHeaders.size() < rows)
            d->verticalHeaders.append(new ZAVDataItem(nullptr));
    }
}

void ZAVDataModel::insertVerticalHeaderItems(int row, int count)
{
    // A position outside the list is moved to its nearest end, so with 3 entries row 9 becomes 3
    // and appends.
    row = qBound(0, row, d->verticalHeaders.size());
    for (int i = 0; i < count; ++i)
        d->verticalHeaders.insert(row + i, new ZAVDataItem(nullptr));
}

ZAVDataItem *ZAVDataModel::getRootItem() const
{
    return d->root;
}

ZAVDataItem *ZAVDataModel::itemFromIndex(const QModelIndex &index) const
{
    // An index of another model, such as a proxy, carries a pointer of a different kind, and
    // casting it would give a broken item. Callers therefore get null and have to check for it.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<ZAVDataItem *>(index.internalPointer());
}

ZAVDataItem *ZAVDataModel::getItem(int row, int column, const QModelIndex &parent) const
{
    return itemFromIndex(index(row, column, parent));
}

ZAVDataItem *ZAVDataModel::getHeaderItem(int section, Qt::Orientation orientation) const
{
    if (d->mode != CellMode)
        return d->root;
    const QList<ZAVDataItem *> &list = d->headerList(orientation);
    return section >= 0 && section < list.size() ? list.at(section) : nullptr;
}

ZAVDataItem *ZAVDataModel::getFooterItem(int section, Qt::Orientation orientation) const
{
    const QList<ZAVDataItem *> &list = d->footerList(orientation);
    return section >= 0 && section < list.size() ? list.at(section) : nullptr;
}

bool ZAVDataModel::hasInputRow() const
{
    return d->inputRow;
}

void ZAVDataModel::setInputRow(bool inputRow)
{
    d->inputRow = inputRow;
}

int ZAVDataModel::removedItemCount() const
{
    return d->removedItems.size();
}

void ZAVDataModel::cleanupRemoveList()
{
    // Reset first, so that the next removal queues a new call.
    d->cleanupQueued = false;
    qDeleteAll(d->removedItems);
    d->removedItems.clear();
}
