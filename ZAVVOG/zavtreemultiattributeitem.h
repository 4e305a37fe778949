#pragma once
// One attribute row standing for the same attribute of several selected objects: it shows their
// common value, or that the values differ, and the tree model sends an edit of the row to each
// attribute item it stands for. The row does not own those items.

#include "zavtreeattributeitem.h"

#include <QList>

class ZAVVOG_EXPORT ZAVTreeMultiAttributeItem : public ZAVTreeAttributeItem
{
    Q_OBJECT

public:
    explicit ZAVTreeMultiAttributeItem(const QString &name, QObject *parent = nullptr);
    // A copy of the attribute item with an empty list (a copied row does not pass on its list).
    explicit ZAVTreeMultiAttributeItem(const ZAVTreeAttributeItem &source);
    ZAVTreeMultiAttributeItem(const ZAVTreeMultiAttributeItem &source);
    ~ZAVTreeMultiAttributeItem() override;

    void addAttributeItem(ZAVTreeAttributeItem *item);
    QList<ZAVTreeAttributeItem *> getAttributeItems() const;

    // The first represented item's data; the value column shows "Not Equal" and the background a
    // dotted brush while the represented values differ.
    QVariant data(int column, int role) const override;

private:
    QList<ZAVTreeAttributeItem *> mItems;
};
