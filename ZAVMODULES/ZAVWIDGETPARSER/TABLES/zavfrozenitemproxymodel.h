#pragma once
// The proxy of the frozen first-row view: over the table's data model it lets through the
// table's first row alone (the main proxy hides that row while the frozen view shows it).

#include "zavwidgetparser_export.h"

#include <QSortFilterProxyModel>

class ZAVDataItem;

// The proxy of the frozen first-row view: the table's first row alone.
class ZAVWIDGETPARSER_EXPORT ZAVFrozenItemProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ZAVFrozenItemProxyModel(const QString &nodeName, QObject *parent = nullptr);
    ~ZAVFrozenItemProxyModel() override;

    ZAVDataItem *getItem(const QModelIndex &index) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};
