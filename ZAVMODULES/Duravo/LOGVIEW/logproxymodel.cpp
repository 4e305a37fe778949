/*
 * Filters by two settings in its private part: a list of hidden message types for the rows and one
 * switch for the columns. A changed setting invalidates the filter, which makes Qt ask
 * filterAcceptsRow and filterAcceptsColumn again.
 */
#include "logproxymodel.h"

#include "logmodel.h"

class LogProxyModel::Private
{
public:
    QList<LogMessage::MsgType> mHiddenTypes;
    bool mShowDetailInformation = false;
};

LogProxyModel::LogProxyModel(QObject *parent) : QSortFilterProxyModel(parent), d(new Private) {}

LogProxyModel::~LogProxyModel() = default;

void LogProxyModel::setFilter(LogMessage::MsgType type, bool hide)
{
    if (hide) {
        if (!d->mHiddenTypes.contains(type))
            d->mHiddenTypes.append(type);
    } else {
        d->mHiddenTypes.removeAll(type);
    }
    invalidateFilter();
}

void LogProxyModel::setShowDetailInformation(bool show)
{
    if (show == d->mShowDetailInformation)
        return;
    d->mShowDetailInformation = show;
    invalidateFilter();
}

bool LogProxyModel::getShowDetailInformation() const
{
    return d->mShowDetailInformation;
}

bool LogProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (d->mHiddenTypes.isEmpty())
        return true;
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return false;
    // The type is read from the source model, so it does not matter which columns the proxy hides.
    const QModelIndex index = source->index(sourceRow, LogModel::TextColumn, sourceParent);
    if (!index.isValid())
        return false;
    const int type = index.data(LogModel::MessageTypeRole).toInt();
    return !d->mHiddenTypes.contains(static_cast<LogMessage::MsgType>(type));
}

bool LogProxyModel::filterAcceptsColumn(int sourceColumn, const QModelIndex &) const
{
    // The detail columns are the last three, so hiding them leaves columns 0 and 1 with the same
    // numbers in proxy and source.
    return d->mShowDetailInformation || sourceColumn == LogModel::TextColumn || sourceColumn == LogModel::TimeColumn;
}
