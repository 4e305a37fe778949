#pragma once
// An attribute value chosen from predefined items (label to value), as the attribute editors get
// it: the items and the current value. Two lists are equal when their current values are; the
// item maps are not compared.

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>

class PredefinedItemList
{
public:
    PredefinedItemList() = default;

    QMap<QString, QVariant> getItems() const { return mItems; }
    void setItems(QMap<QString, QVariant> items) { mItems = std::move(items); }
    QVariant getValue() const { return mValue; }
    void setValue(QVariant value) { mValue = std::move(value); }

    bool operator==(const PredefinedItemList &other) const { return mValue == other.mValue; }
    bool operator!=(const PredefinedItemList &other) const { return !(*this == other); }

private:
    QMap<QString, QVariant> mItems;
    QVariant mValue;
};

Q_DECLARE_METATYPE(PredefinedItemList)
