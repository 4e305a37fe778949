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
    // A field of a cell that carries several: read from the cell's line of that field when the
    // source has no child index for it (a host table in cell mode).
    ZAVDataItem *field = nullptr;
    const QModelIndex source = dataIndex(mapToSource(index));
    if (!source.isValid()) {
        const auto it = mSectionMap.constFind(index.column());
        if (it == mSectionMap.constEnd() || it->second < 0 || !sourceModel())
            return QVariant();
        field = cellField(sourceModel()->index(index.row(), it->first), it->second);
        if (!field)
            return QVariant();
    }
    const auto read = [&source, field](int r) {
        return field ? field->itemData(field->getColumn(), r) : source.data(r);
    };
    if (role != Qt::DisplayRole)
        return read(role);
    // A numeric host text carries its decimals implied ("123450" for 1234.50 with two
    // decimals): the chart reads the number it stands for.
    const QString raw = read(kRawTextRole).toString();
    if (read(kFieldTypesRole).toInt() & ZAVDataFormater::NumericField) {
        bool ok = false;
        double number = raw.trimmed().toDouble(&ok);
        const int decimals = read(kDecimalsRole).toInt();
        if (ok && decimals > 0 && !raw.contains(QLatin1Char('.')))
            number /= std::pow(10.0, qMin(decimals, 15));
        if (ok)
            return number;
    }
    return raw;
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
    QAbstractItemModel *source = sourceModel();
    if (!source || !proxyIndex.isValid() || proxyIndex.column() == 0)
        return QModelIndex();
    const auto it = mSectionMap.constFind(proxyIndex.column());
    if (it == mSectionMap.constEnd())
        return QModelIndex();
    QModelIndex sourceIndex = source->index(proxyIndex.row(), it->first);
    if (it->second >= 0 && sourceIndex.isValid())
        sourceIndex = source->index(it->second, 0, sourceIndex);
    return sourceIndex;
}

bool ProxyForAbstractSeries::filterAcceptsRow(int, const QModelIndex &) const
{
    return true;
}
