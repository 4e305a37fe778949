#include "proxyforabstractseries.h"

#include "zavdataitem.h"
#include "zavdataitemcache.h"
#include "zavdataformater.h"
#include "zavdatamodel.h"
#include "zavitemroles.h"
#include "zavproxymodel.h"

#include <QAbstractProxyModel>

#include <cmath>

namespace {

const int kRawTextRole = ZAVDataItemRoleNames::JoinedTextRole;
const int kFieldTypesRole = ZAVDataItemRoleNames::FieldTypesRole;
const int kDecimalsRole = ZAVDataItemRoleNames::DecimalsRole;

// The entry of field number field in the cell at index: a host table in cell mode keeps the
// fields of a cell as the cell item's lines, not as rows of its model.
ZAVDataItem *cellField(QModelIndex index, int field)
{
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(index.model()))
        index = proxy->mapToSource(index);
    const auto *model = qobject_cast<const ZAVDataModel *>(index.model());
    ZAVDataItem *cell = model ? model->itemFromIndex(index) : nullptr;
    if (!cell || field < 0 || field >= cell->childCount())
        return nullptr;
    return dynamic_cast<ZAVDataItem *>(cell->child(field));
}

// The index of the table data behind the table view's own proxy, which hands every role on
// unchanged: reading several roles of a cell there maps the cell once instead of once per role.
// Any other model in between is read as it is.
QModelIndex dataIndex(QModelIndex index)
{
    while (index.isValid() && index.model()->metaObject() == &ZAVProxyModel::staticMetaObject)
        index = static_cast<const ZAVProxyModel *>(index.model())->mapToSource(index);
    return index;
}

} // namespace

// Where the roles of one cell are read: the table's item itself, at the column the table model
// reads it at, or the index of any other model.
struct ProxyForAbstractSeries::CellSource
{
    ZAVDataItem *item = nullptr;
    int column = 0;
    QModelIndex index;

    QVariant read(int role) const { return item ? item->itemData(column, role) : index.data(role); }
};

namespace {

using CellSource = ProxyForAbstractSeries::CellSource;

CellSource cellSource(const QModelIndex &index)
{
    CellSource cell;
    cell.index = index;
    if (index.isValid() && index.model()->metaObject() == &ZAVDataModel::staticMetaObject) {
        const auto *model = static_cast<const ZAVDataModel *>(index.model());
        if ((cell.item = model->itemFromIndex(index)))
            cell.column = model->getMode() == ZAVDataModel::CellMode ? cell.item->getColumn() : index.column();
    }
    return cell;
}

CellSource cellSource(ZAVDataItem *field)
{
    CellSource cell;
    cell.item = field;
    cell.column = field->getColumn();
    return cell;
}

// The display value of a cell: the raw text, or for a numeric field the number it stands for.
// A numeric host text carries its decimals implied ("123450" for 1234.50 with two decimals).
// Gives the number through number and returns true, or gives the text through raw and returns
// false.
bool displayNumber(const CellSource &cell, QString *raw, double *number)
{
    *raw = cell.read(kRawTextRole).toString();
    if (!(cell.read(kFieldTypesRole).toInt() & ZAVDataFormater::NumericField))
        return false;
    bool ok = false;
    *number = raw->trimmed().toDouble(&ok);
    if (!ok)
        return false;
    if (!raw->contains(QLatin1Char('.'))) {
        const int decimals = cell.read(kDecimalsRole).toInt();
        if (decimals > 0)
            *number /= std::pow(10.0, qMin(decimals, 15));
    }
    return true;
}

} // namespace

ProxyForAbstractSeries::ProxyForAbstractSeries(QObject *parent) : QSortFilterProxyModel(parent)
{
    // Nothing is sorted or filtered: a changed cell must not move rows around.
    setDynamicSortFilter(false);
}

ProxyForAbstractSeries::~ProxyForAbstractSeries() = default;

void ProxyForAbstractSeries::buildSectionMap(ZAVDataItemCache *cache)
{
    mSectionMap.clear();
    mSectionNames.clear();
    mSectionMap.insert(0, qMakePair(0, -1));
    mSectionNames << QStringLiteral("#NUMERIC#");
    int section = 1;
    QAbstractItemModel *source = sourceModel();
    if (!cache || !source)
        return;
    // Column 0 of a host table never carries a chart value.
    for (int column = 1; column < source->columnCount(); ++column) {
        const QStringList names = cache->getFieldNamesByItemType(ZAVDataItemCache::CellItem, column);
        if (names.isEmpty())
            continue;
        if (names.size() == 1) {
            mSectionMap.insert(section++, qMakePair(column, -1));
            mSectionNames << names.first();
            continue;
        }
        mSectionMap.insert(section++, qMakePair(column, -1));
        mSectionNames << QString(QLatin1String(""));
        for (int field = 0; field < names.size(); ++field) {
            mSectionMap.insert(section++, qMakePair(column, field));
            mSectionNames << names.at(field);
        }
    }
}

QMap<int, QPair<int, int>> ProxyForAbstractSeries::getSectionMap() const
{
    return mSectionMap;
}

QStringList ProxyForAbstractSeries::getSectionNames() const
{
    return mSectionNames;
}

QModelIndex ProxyForAbstractSeries::index(int row, int column, const QModelIndex &parent) const
{
    QAbstractItemModel *source = sourceModel();
    if (!source || parent.isValid() || row < 0 || column < 0 || row >= source->rowCount())
        return QModelIndex();
    if (column == 0)
        return createIndex(row, 0);
    const auto it = mSectionMap.constFind(column);
    if (it == mSectionMap.constEnd())
        return QModelIndex();
    QModelIndex sourceIndex = source->index(row, it->first);
    if (it->second >= 0)
        sourceIndex = source->index(it->second, 0, sourceIndex);
    return createIndex(row, column, sourceIndex.internalPointer());
}

QModelIndex ProxyForAbstractSeries::parent(const QModelIndex &) const
{
    return QModelIndex();
}

QModelIndex ProxyForAbstractSeries::sibling(int row, int column, const QModelIndex &) const
{
    return index(row, column);
}

int ProxyForAbstractSeries::rowCount(const QModelIndex &parent) const
{
    QAbstractItemModel *source = sourceModel();
    if (!source || parent.isValid())
        return 0;
    // The base lays the rows out on the way; without that layout it passes on no change of
    // the table.
    return QSortFilterProxyModel::rowCount(parent);
}

int ProxyForAbstractSeries::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return mSectionMap.size();
}

bool ProxyForAbstractSeries::hasChildren(const QModelIndex &parent) const
{
    return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

QVariant ProxyForAbstractSeries::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return QVariant();
    if (index.column() == 0) {
        if (role == kFieldTypesRole)
            return int(ZAVDataFormater::NumericField);
        return index.row() + 1;
    }
    CellSource cell;
    if (!findCell(index.row(), index.column(), &cell))
        return QVariant();
    if (role != Qt::DisplayRole)
        return cell.read(role);
    QString raw;
    double number = 0;
    if (displayNumber(cell, &raw, &number))
        return number;
    return raw;
}

QVector<double> ProxyForAbstractSeries::plottedValues(Qt::Orientation orientation, int section, int first,
                                                      int count) const
{
    QVector<double> values;
    QAbstractItemModel *source = sourceModel();
    if (!source || section < 0 || first < 0)
        return values;
    // The cells that index() hands out: rows of the table, section 0 and the sections of the map.
    const int rows = source->rowCount();
    const int columns = mSectionMap.isEmpty() ? 1 : qMax(1, mSectionMap.lastKey() + 1);
    const auto exists = [this, rows](int row, int column) {
        return row >= 0 && row < rows && (column == 0 || mSectionMap.contains(column));
    };
    int end = orientation == Qt::Vertical ? rows : columns;
    if (count >= 0)
        end = int(qMin(qint64(end), qint64(first) + count));
    values.reserve(qMax(0, end - first));
    for (int i = first; i < end; ++i) {
        const int row = orientation == Qt::Vertical ? i : section;
        const int column = orientation == Qt::Vertical ? section : i;
        if (!exists(row, column))
            break;
        if (column == 0) {
            values.append(row + 1);
            continue;
        }
        // As the chart kit reads data(): a number as it is, a text as the number it spells (0
        // when it spells none), no value as 0.
        CellSource cell;
        QString raw;
        double number = 0;
        if (!findCell(row, column, &cell))
            values.append(0);
        else if (displayNumber(cell, &raw, &number))
            values.append(number);
        else
            values.append(raw.toDouble());
    }
    return values;
}

bool ProxyForAbstractSeries::findCell(int row, int column, CellSource *cell) const
{
    const QModelIndex source = dataIndex(sourceIndex(row, column));
    if (source.isValid()) {
        *cell = cellSource(source);
        return true;
    }
    // A field of a cell that carries several: read from the cell's line of that field when the
    // source has no child index for it (a host table in cell mode).
    const auto it = mSectionMap.constFind(column);
    if (it == mSectionMap.constEnd() || it->second < 0 || !sourceModel())
        return false;
    ZAVDataItem *field = cellField(sourceModel()->index(row, it->first), it->second);
    if (!field)
        return false;
    *cell = cellSource(field);
    return true;
}

QVariant ProxyForAbstractSeries::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && (role == Qt::DisplayRole || role == kRawTextRole))
        return orientation == Qt::Horizontal ? tr("PGM4176") : tr("PGM4177");
    QAbstractItemModel *source = sourceModel();
    if (!source)
        return QVariant();
    const int column = mSectionMap.value(section, qMakePair(0, -1)).first;
    return source->headerData(column, orientation, role);
}

QModelIndex ProxyForAbstractSeries::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid())
        return QModelIndex();
    return sourceIndex(proxyIndex.row(), proxyIndex.column());
}

QModelIndex ProxyForAbstractSeries::sourceIndex(int row, int column) const
{
    QAbstractItemModel *source = sourceModel();
    if (!source || column == 0)
        return QModelIndex();
    const auto it = mSectionMap.constFind(column);
    if (it == mSectionMap.constEnd())
        return QModelIndex();
    QModelIndex sourceIndex = source->index(row, it->first);
    if (it->second >= 0 && sourceIndex.isValid())
        sourceIndex = source->index(it->second, 0, sourceIndex);
    return sourceIndex;
}

bool ProxyForAbstractSeries::filterAcceptsRow(int, const QModelIndex &) const
{
    return true;
}
