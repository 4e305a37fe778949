#pragma once
// What a table profile reads of the table's proxy when it is written: the user's sort columns
// (none while the proxy stands unsorted), the sort-group order and empty values last. One per
// proxy, its child.

#include "zavwidgetparser_export.h"

#include "tableprofile.h"

#include <QObject>

class ZAVProxyModel;

class ZAVWIDGETPARSER_EXPORT ZAVProxySortSource : public QObject, public TableSortSource
{
    Q_OBJECT

public:
    // The proxy's source, made on first use.
    static ZAVProxySortSource *of(ZAVProxyModel *proxy);

    QList<QPair<int, Qt::SortOrder>> getSortColumns() const override;
    bool isSortGroupActive() const override;
    int getSortGroupOrder() const override;
    bool isEmptyAsLast() const override;

private:
    explicit ZAVProxySortSource(ZAVProxyModel *proxy);

    ZAVProxyModel *mProxy;
};
