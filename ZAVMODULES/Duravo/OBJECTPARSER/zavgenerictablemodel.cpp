/*
 * Stores the table as one flat vector of cell pointers, in which a cell's place is row *
 * mColumnCount + column. Inserting rows or columns moves cells to new places, so each insert ends
 * by renumbering the items that moved. An item knows its model and its place, which lets it empty
 * that place when it is deleted from elsewhere. Reads leave empty cells empty; a write goes
 * through cellItem, which creates the item. The lookups by field name all rest on one scan of a
 * row.
 */
#include "zavgenerictablemodel.h"

#include <algorithm>
#include <iterator>
#include <limits>

ZAVGenericTableModel::ZAVGenericTableModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

namespace {

// The most cells one list of the table holds (Qt's containers take at most 2 GiB).
constexpr qint64 kMostCells = (qint64(std::numeric_limits<int>::max()) - 1024) / qint64(sizeof(void *));

} // namespace

ZAVGenericTableModel::~ZAVGenericTableModel()
{
    // The items that are still the model's children go with it; those that somebody else took
    // over stay and must not tell a model that is gone.
    for (ZAVGenericTableItem *item : qAsConst(mCells)) {
        // The QObject base destructor deletes the children after mCells is gone, so they too must
        // lose their holder here.
        if (item)
            item->mHolder = nullptr;
    }
}

QModelIndex ZAVGenericTableModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex ZAVGenericTableModel::parent(const QModelIndex &child) const
{
    Q_UNUSED(child)
    return QModelIndex();
}

int ZAVGenericTableModel::rowCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent)
    return mRowCount;
}

int ZAVGenericTableModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || mRowCount == 0)
        return 0;
    return mColumnCount;
}

ZAVGenericTableItem *ZAVGenericTableModel::itemAt(int row, int column) const
{
    if (row < 0 || row >= mRowCount || column < 0 || column >= mColumnCount)
        return nullptr;
    // With 3 columns, row 2 and column 1 give place 7.
    return mCells.at(row * mColumnCount + column);
}

ZAVGenericTableItem *ZAVGenericTableModel::makeItem(int place)
{
    auto *item = new ZAVGenericTableItem(this);
    item->mHolder = this;
    item->mPlace = place;
    mCells[place] = item;
    return item;
}

void ZAVGenericTableModel::forgetItem(ZAVGenericTableItem *item)
{
    const int place = item->mPlace;
    // Only a place that still holds this very item is emptied. The item is already being
    // destroyed, so it is compared by address and no more.
    if (place >= 0 && place < mCells.size() && mCells.at(place) == item)
        mCells[place] = nullptr;
}

// Without this, an item deleted later would look for itself at its old place, forgetItem would not
// find it there, and mCells would keep a dangling pointer.
void ZAVGenericTableModel::renumber(int place)
{
    for (int size = mCells.size(); place < size; ++place) {
        if (ZAVGenericTableItem *item = mCells.at(place))
            item->mPlace = place;
    }
}

QVariant ZAVGenericTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return QVariant();
    // The range check in itemAt also covers an index kept from before the table was cleared.
    const ZAVGenericTableItem *item = itemAt(index.row(), index.column());
    return item ? item->data(role) : QVariant();
}

bool ZAVGenericTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.model() != this || index.row() >= mRowCount || index.column() >= mColumnCount)
        return false;
    // The cell is created before the role is checked, so a refused role can leave a new item
    // behind, with no dataChanged.
    ZAVGenericTableItem *item = cellItem(index.row(), index.column());
    if (!item->setData(role, value))
        return false;
    emit dataChanged(index, index);
    return true;
}

bool ZAVGenericTableModel::insertRows(int row, int count, const QModelIndex &parent)
{
    Q_UNUSED(parent)
    if (count < 1)
        return false;
    int columns = columnCount();
    // The first row of an empty model goes to position 0 whatever row was asked for, and is one
    // column wide.
    if (mRowCount == 0) {
        row = 0;
        columns = 1;
    }
    // The last new row must still have an int number, and the table must hold its cells.
    if (row < 0 || row > mRowCount || count > std::numeric_limits<int>::max() - row
        || qint64(mRowCount + qint64(count)) * columns > kMostCells)
        return false;
    beginInsertRows(QModelIndex(), row, row + count - 1);
    mColumnCount = columns;
    // With 3 columns, inserting 2 rows at row 1 puts 6 null pointers at place 3; the cells that
    // followed now start at place 9, where the renumbering begins.
    mCells.insert(row * columns, count * columns, nullptr);
    mRowCount += count;
    renumber((row + count) * columns);
    endInsertRows();
    return true;
}

bool ZAVGenericTableModel::insertColumns(int column, int count, const QModelIndex &parent)
{
    Q_UNUSED(parent)
    if (count < 1)
        return false;
    if (mRowCount == 0)
        column = 0;
    // The last new column must still have an int number, and the table must hold its cells;
    // checked before an empty model gets its row.
    if (column < 0 || column > columnCount() || count > std::numeric_limits<int>::max() - column
        || qMax(mRowCount, 1) * (qint64(columnCount()) + count) > kMostCells)
        return false;
    // The first row is announced in a step of its own with no columns, so the column step that
    // follows starts from a column count of 0.
    if (mRowCount == 0) {
        beginInsertRows(QModelIndex(), 0, 0);
        mRowCount = 1;
        mColumnCount = 0;
        endInsertRows();
    }
    beginInsertColumns(QModelIndex(), column, column + count - 1);
    const int columns = mColumnCount + count;
    QVector<ZAVGenericTableItem *> cells;
    cells.reserve(mRowCount * columns);
    // Every row widens, so the vector is built anew: two rows a b c and d e f with one column
    // inserted at 1 become a - b c and d - e f. Here b moves from place 1 to 2 and d from 3 to 4,
    // so all items are renumbered.
    for (int row = 0; row < mRowCount; ++row) {
        const auto first = mCells.cbegin() + row * mColumnCount;
        std::copy(first, first + column, std::back_inserter(cells));
        cells.insert(cells.size(), count, nullptr);
        std::copy(first + column, first + mColumnCount, std::back_inserter(cells));
    }
    mCells.swap(cells);
    mColumnCount = columns;
    renumber(0);
    endInsertColumns();
    return true;
}

void ZAVGenericTableModel::clearModel()
{
    beginResetModel();
    for (int place = 0; place < mCells.size(); ++place) {
        ZAVGenericTableItem *item = mCells.at(place);
        if (!item)
            continue;
        // Empty before the item goes: whoever hears of its going finds no dangling cell.
        mCells[place] = nullptr;
        // Without a holder the item's destructor skips forgetItem, as its place is already empty.
        item->mHolder = nullptr;
        delete item;
    }
    mCells.clear();
    mRowCount = 0;
    mColumnCount = 0;
    endResetModel();
}

void ZAVGenericTableModel::addRow()
{
    // Gives a row as wide as the others, or a single column on an empty model.
    insertRows(rowCount(), 1);
}

QVariant ZAVGenericTableModel::data(int row, int column, int role) const
{
    // A position outside the table becomes an invalid index, which reads as an invalid variant.
    return data(index(row, column), role);
}

bool ZAVGenericTableModel::setData(int row, int column, const QVariant &value, int role)
{
    return setData(index(row, column), value, role);
}

QPointer<ZAVGenericTableItem> ZAVGenericTableModel::getItemByFieldName(const QString &fieldName, int row) const
{
    const int column = mapFieldNameToColumnIndex(fieldName, row);
    if (column < 0)
        return QPointer<ZAVGenericTableItem>();
    // The scan matches existing items only, so this is not null here; the QPointer turns null if
    // the cell is deleted later, for instance by clearModel.
    return itemAt(row, column);
}

bool ZAVGenericTableModel::checkFieldName(const QString &fieldName, int row) const
{
    return mapFieldNameToColumnIndex(fieldName, row) >= 0;
}

QVariant ZAVGenericTableModel::getTextValueByFieldName(const QString &fieldName, int row) const
{
    const QPointer<ZAVGenericTableItem> item = getItemByFieldName(fieldName, row);
    // Reading the raw text does not set off the formatting of a pending display text.
    return item ? item->data(ZAVGenericTableItem::RawTextRole) : QVariant();
}

int ZAVGenericTableModel::mapFieldNameToColumnIndex(const QString &fieldName, int row) const
{
    if (row < 0 || row >= mRowCount)
        return -1;
    // Names are read from the cells on each call, so a cell whose field name was just rewritten is
    // found under the new one. With duplicates the lowest column wins.
    for (int column = 0; column < mColumnCount; ++column) {
        const ZAVGenericTableItem *item = mCells.at(row * mColumnCount + column);
        if (item && item->data(ZAVGenericTableItem::FieldNameRole).toString() == fieldName)
            return column;
    }
    return -1;
}
