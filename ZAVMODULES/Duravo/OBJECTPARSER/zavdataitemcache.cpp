/*
 * Keeps the entries in one sorted map from item key to a pair of names. A lookup by item goes
 * through the map's ordering, while the reverse questions walk the map and test entry after entry.
 * The two ways treat the sub-item bit differently: the ordering ignores it, but the list and
 * column queries look at the kind as it was first stored.
 */
#include "zavdataitemcache.h"

namespace {

struct ItemKey
{
    int types = 0;
    int column = 0;
    int number = 0;

    // The sub-item bit is not part of the key; columns and numbers compare unsigned, so
    // negative numbers sort after all others.
    bool operator<(const ItemKey &other) const
    {
        // A cell sub-item (0x18) masks to 0x8, so with the same column and number it is neither
        // less nor greater than the plain cell key, which QMap takes as equal.
        const int left = types & ~int(ZAVDataItemCache::SubItem);
        const int right = other.types & ~int(ZAVDataItemCache::SubItem);
        if (left != right)
            return left < right;
        if (column != other.column)
            return quint32(column) < quint32(other.column);
        return quint32(number) < quint32(other.number);
    }
};

struct ItemNames
{
    QString formatName;
    QString fieldName;
};

} // namespace

class ZAVDataItemCache::Private
{
public:
    QMap<ItemKey, ItemNames> items;
};

ZAVDataItemCache::ZAVDataItemCache(QObject *parent)
    : QObject(parent)
    , d(new Private)
{
}

ZAVDataItemCache::ZAVDataItemCache(const ZAVDataItemCache &other)
    : QObject(nullptr)
    , d(new Private(*other.d))
{
}

ZAVDataItemCache::~ZAVDataItemCache()
{
    delete d;
}

void ZAVDataItemCache::setDataItemInformation(ItemTypes types, int column, int number, const QString &formatName,
                                              const QString &fieldName)
{
    const ItemKey key{int(types), column, number};
    // QMap::insert would replace the names under an equal key, so this test is what keeps the
    // first registration.
    if (!d->items.contains(key))
        d->items.insert(key, ItemNames{formatName, fieldName});
}

bool ZAVDataItemCache::getItemData(ItemTypes types, int column, int number, QString &formatName,
                                   QString &fieldName) const
{
    const auto it = d->items.constFind(ItemKey{int(types), column, number});
    // On a miss both names keep what the caller passed in.
    if (it == d->items.constEnd())
        return false;
    formatName = it->formatName;
    fieldName = it->fieldName;
    return true;
}

bool ZAVDataItemCache::getItemData(const QString &formatName, const QString &fieldName, ItemTypes &types,
                                   int &column, int &number) const
{
    for (auto it = d->items.constBegin(); it != d->items.constEnd(); ++it) {
        if (it->fieldName != fieldName)
            continue;
        if (!formatName.isEmpty() && it->formatName != formatName)
            continue;
        // The kind comes back as first registered: 0x18 if the sub-item came before its cell, 0x8
        // otherwise.
        types = ItemTypes(it.key().types);
        column = it.key().column;
        number = it.key().number;
        return true;
    }
    return false;
}

QStringList ZAVDataItemCache::getFieldNamesByItemTypes(ItemTypes types) const
{
    QStringList names;
    for (auto it = d->items.constBegin(); it != d->items.constEnd(); ++it) {
        // Compares the stored kind bit for bit: a query for 0x8 passes over an entry registered as
        // 0x18, although a lookup by item finds it.
        if (it.key().types == int(types))
            names.append(it->fieldName);
    }
    return names;
}

QStringList ZAVDataItemCache::getFieldNamesByItemTypes(ItemTypes types, int column) const
{
    QStringList names;
    for (auto it = d->items.constBegin(); it != d->items.constEnd(); ++it) {
        if (it.key().types == int(types) && it.key().column == column)
            names.append(it->fieldName);
    }
    return names;
}

QStringList ZAVDataItemCache::getFieldNamesByItemType(ItemTypes type) const
{
    QStringList names;
    for (auto it = d->items.constBegin(); it != d->items.constEnd(); ++it) {
        const int types = it.key().types;
        // Any kind contains all bits of 0, so NoItem needs a test of its own. CellItem (0x8) takes
        // in both 0x8 and 0x18.
        if (type == NoItem ? types == 0 : (types & int(type)) == int(type))
            names.append(it->fieldName);
    }
    return names;
}

QStringList ZAVDataItemCache::getFieldNamesByItemType(ItemTypes type, int column) const
{
    QStringList names;
    for (auto it = d->items.constBegin(); it != d->items.constEnd(); ++it) {
        const int types = it.key().types;
        if (it.key().column == column && (type == NoItem ? types == 0 : (types & int(type)) == int(type)))
            names.append(it->fieldName);
    }
    return names;
}

QMap<QString, int> ZAVDataItemCache::getDataItemColumnMap(ItemTypes types) const
{
    QMap<QString, int> columns;
    for (auto it = d->items.constBegin(); it != d->items.constEnd(); ++it) {
        // A field at columns 2 and 5 of one kind ends up mapped to 5, the later insert replacing
        // the earlier.
        if (types == NoItem || it.key().types == int(types))
            columns.insert(it->fieldName, it.key().column);
    }
    return columns;
}
