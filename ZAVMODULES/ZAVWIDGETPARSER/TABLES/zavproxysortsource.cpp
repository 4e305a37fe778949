/*
 * Answers a table profile's questions from the live proxy. Nothing is cached here, so each call
 * reads the proxy's sort state of that moment, and of() looks for a source already hanging under
 * the proxy before it makes one.
 */
#include "zavproxysortsource.h"

#include "zavproxymodel.h"

ZAVProxySortSource::ZAVProxySortSource(ZAVProxyModel *proxy)
    : QObject(proxy)
    , mProxy(proxy)
{
    setObjectName(QStringLiteral("ProxySortSource"));
}

ZAVProxySortSource *ZAVProxySortSource::of(ZAVProxyModel *proxy)
{
    if (!proxy)
        return nullptr;
    // Direct children only, so a source that belongs to some deeper object is not taken for this
    // proxy's.
    auto *source = proxy->findChild<ZAVProxySortSource *>(QString(), Qt::FindDirectChildrenOnly);
    return source ? source : new ZAVProxySortSource(proxy);
}

QList<QPair<int, Qt::SortOrder>> ZAVProxySortSource::getSortColumns() const
{
    QList<QPair<int, Qt::SortOrder>> columns;
    for (const auto &column : mProxy->getSortColumns()) {
        // The unsorted state is kept as column -1; it is no sort column of the user's.
        if (column.first >= 0)
            columns << column;
    }
    return columns;
}

bool ZAVProxySortSource::isSortGroupActive() const
{
    return mProxy->isSortGroupActive();
}

int ZAVProxySortSource::getSortGroupOrder() const
{
    return mProxy->getSortGroupOrder() == Qt::AscendingOrder ? 0 : 1;
}

bool ZAVProxySortSource::isEmptyAsLast() const
{
    return mProxy->isEmptyAsLast();
}
