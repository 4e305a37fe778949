/*
 * Answers for a row that stands for several attribute items by asking them at each call; nothing
 * is cached, so a change in one item shows at the next query.
 */
#include "zavtreemultiattributeitem.h"

#include <QBrush>

ZAVTreeMultiAttributeItem::ZAVTreeMultiAttributeItem(const QString &name, QObject *parent)
    : ZAVTreeAttributeItem(name, parent)
{
}

ZAVTreeMultiAttributeItem::ZAVTreeMultiAttributeItem(const ZAVTreeAttributeItem &source)
    : ZAVTreeAttributeItem(source)
{
}

ZAVTreeMultiAttributeItem::ZAVTreeMultiAttributeItem(const ZAVTreeMultiAttributeItem &source)
    : ZAVTreeAttributeItem(source)
{
}

ZAVTreeMultiAttributeItem::~ZAVTreeMultiAttributeItem() = default;

void ZAVTreeMultiAttributeItem::addAttributeItem(ZAVTreeAttributeItem *item)
{
    mItems.append(item);
}

QList<ZAVTreeAttributeItem *> ZAVTreeMultiAttributeItem::getAttributeItems() const
{
    return mItems;
}

QVariant ZAVTreeMultiAttributeItem::data(int column, int role) const
{
    // With an empty list the row falls back to its own attribute data.
    if (mItems.isEmpty())
        return ZAVTreeAttributeItem::data(column, role);
    const ZAVTreeAttributeItem *first = mItems.first();
    const bool shownValue = role == Qt::DisplayRole && column == 1;
    if (!first || (role != Qt::BackgroundRole && !shownValue))
        return first ? first->data(column, role) : QVariant();
    // Display values are compared, so "10" and "12" give "Not Equal" and the dotted background. A
    // null entry after the first counts as a difference, while a null first entry has already
    // ended the call.
    const QVariant value = first->data(1, Qt::DisplayRole);
    bool equal = true;
    for (const ZAVTreeAttributeItem *item : mItems)
        equal = equal && item && item->data(1, Qt::DisplayRole) == value;
    if (!equal)
        return shownValue ? QVariant(QStringLiteral("Not Equal")) : QVariant(QBrush(QColor(Qt::black), Qt::Dense7Pattern));
    return first->data(column, role);
}
