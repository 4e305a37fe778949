#include "zavgenerictablemodel.h"

#include <limits>

ZAVGenericTableModel::ZAVGenericTableModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

ZAVGenericTableModel::~ZAVGenericTableModel() = default;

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
    return mRows.size();
}

int ZAVGenericTableModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || mRows.isEmpty())
        return 0;
    return mRows.first().size();
}

ZAVGenericTableItem *ZAVGenericTableModel::itemAt(int row, int column) const
{
    if (row < 0 || row >= mRows.size())
        return nullptr;
    const auto &cells = mRows.at(row);
    if (column < 0 || column >= cells.size())
        return nullptr;
    return cells.at(column).data();
}

ZAVGenericTableItem *ZAVGenericTableModel::cellItem(int row, int column)
{
    if (row < 0 || row >= mRows.size() || column < 0 || column >= mRows.at(row).size())
        return nullptr;
    QPointer<ZAVGenericTableItem> &cell = mRows[row][column];
    if (cell.isNull())
        cell = new ZAVGenericTableItem(this);
    return cell.data();
}

QVariant ZAVGenericTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return QVariant();
    const ZAVGenericTableItem *item = itemAt(index.row(), index.column());
    return item ? item->data(role) : QVariant();
}

bool ZAVGenericTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.model() != this || index.row() >= mRows.size()
        || index.column() >= mRows.at(index.row()).size())
        return false;
    QPointer<ZAVGenericTableItem> &cell = mRows[index.row()][index.column()];
    if (cell.isNull())
        cell = new ZAVGenericTableItem(this);
    if (!cell->setData(role, value))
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
    if (mRows.isEmpty()) {
        row = 0;
        columns = 1;
    }
    // The last new row must still have an int number.
    if (row < 0 || row > mRows.size() || count > std::numeric_limits<int>::max() - row)
        return false;
    beginInsertRows(QModelIndex(), row, row + count - 1);
    const QVector<QPointer<ZAVGenericTableItem>> emptyRow(columns);
    mRows.insert(row, count, emptyRow);
    endInsertRows();
    return true;
}

bool ZAVGenericTableModel::insertColumns(int column, int count, const QModelIndex &parent)
{
    Q_UNUSED(parent)
    if (count < 1)
        return false;
    if (mRows.isEmpty())
        column = 0;
    // The last new column must still have an int number; checked before an empty model gets
    // its row.
    if (column < 0 || column > columnCount() || count > std::numeric_limits<int>::max() - column)
        return false;
    if (mRows.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, 0);
        mRows.append(QVector<QPointer<ZAVGenericTableItem>>());
        endInsertRows();
    }
    beginInsertColumns(QModelIndex(), column, column + count - 1);
    for (auto &cells : mRows) {
        cells.insert(qMin(column, cells.size()), count, QPointer<ZAVGenericTableItem>());
    }
    endInsertColumns();
    return true;
}

void ZAVGenericTableModel::clearModel()
{
    beginResetModel();
    for (const auto &cells : qAsConst(mRows)) {
        for (const auto &cell : cells)
            delete cell.data();
    }
    mRows.clear();
    endResetModel();
}

void ZAVGenericTableModel::addRow()
{
    insertRows(rowCount(), 1);
}

QVariant ZAVGenericTableModel::data(int row, int column, int role) const
{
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
    return mRows.at(row).at(column);
}

bool ZAVGenericTableModel::checkFieldName(const QString &fieldName, int row) const
{
    return mapFieldNameToColumnIndex(fieldName, row) >= 0;
}

QVariant ZAVGenericTableModel::getTextValueByFieldName(const QString &fieldName, int row) const
{
    const QPointer<ZAVGenericTableItem> item = getItemByFieldName(fieldName, row);
    return item ? item->data(ZAVGenericTableItem::RawTextRole) : QVariant();
}

int ZAVGenericTableModel::mapFieldNameToColumnIndex(const QString &fieldName, int row) const
{
    if (row < 0 || row >= mRows.size())
        return -1;
    const auto &cells = mRows.at(row);
    for (int column = 0; column < cells.size(); ++column) {
        const ZAVGenericTableItem *item = cells.at(column).data();
        if (item && item->data(ZAVGenericTableItem::FieldNameRole).toString() == fieldName)
            return column;
    }
    return -1;
}
