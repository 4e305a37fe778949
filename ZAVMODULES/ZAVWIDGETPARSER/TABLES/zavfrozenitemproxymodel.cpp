/*
 * Lets row 0 through, along with the children of a parent that has lines, and resolves proxy
 * indexes to the items of the data model below.
 */
#include "zavfrozenitemproxymodel.h"

#include "zavdataitem.h"
#include "zavdatamodel.h"

ZAVFrozenItemProxyModel::ZAVFrozenItemProxyModel(const QString &nodeName, QObject *parent)
    : QSortFilterProxyModel(parent)
{
    Q_UNUSED(nodeName)
    setDynamicSortFilter(false);
}

ZAVFrozenItemProxyModel::~ZAVFrozenItemProxyModel() = default;

ZAVDataItem *ZAVFrozenItemProxyModel::getItem(const QModelIndex &index) const
{
    auto *model = qobject_cast<ZAVDataModel *>(sourceModel());
    // Proxy indexes need mapping first; a source of another type gives null.
    return model ? model->itemFromIndex(mapToSource(index)) : nullptr;
}

bool ZAVFrozenItemProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (sourceModel()->data(sourceParent, ZAVDataItem::LineCountRole).toInt() != 0)
        return true;
    return sourceRow <= 0;
}
