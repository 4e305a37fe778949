#pragma once
// Which host field each data item of a table shows: for an item, known by its kind, its column
// and a second number, the host format name and field name; and the reverse questions (where is
// this field, which fields belong to this kind of item, which column holds which field). The
// table view with its header and footer views keeps one per table; the chart plug-in and the
// test manager query it.
//
// The sub-item bit (SubItem) does not tell items apart: a sub-item and its element item share
// one entry, and the entry registered first stays.

#include "duravo_export.h"

#include <QFlags>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class DURAVO_EXPORT ZAVDataItemCache : public QObject
{
    Q_OBJECT

public:
    // The table's item kinds; a sub-item also carries the bits of the item it belongs to.
    enum ItemType {
        NoItem = 0x0,
        FooterItem = 0x1,
        HeaderItem = 0x2,
        VerticalHeaderItem = 0x4,
        CellItem = 0x8,
        SubItem = 0x10,
        InputRowItem = 0x80
    };
    Q_DECLARE_FLAGS(ItemTypes, ItemType)

    explicit ZAVDataItemCache(QObject *parent = nullptr);
    // A cache without parent holding the same entries.
    ZAVDataItemCache(const ZAVDataItemCache &other);
    ~ZAVDataItemCache() override;

    // Keeps an existing entry of the same key unchanged.
    void setDataItemInformation(ItemTypes types, int column, int number, const QString &formatName,
                                const QString &fieldName);
    bool getItemData(ItemTypes types, int column, int number, QString &formatName, QString &fieldName) const;
    // The first entry in key order with that field name (and that format name, unless it is
    // empty).
    bool getItemData(const QString &formatName, const QString &fieldName, ItemTypes &types, int &column,
                     int &number) const;
    // Entries whose kind equals types exactly.
    QStringList getFieldNamesByItemTypes(ItemTypes types) const;
    QStringList getFieldNamesByItemTypes(ItemTypes types, int column) const;
    // Entries whose kind contains every bit of type; 0 selects the entries of kind 0.
    QStringList getFieldNamesByItemType(ItemTypes type) const;
    QStringList getFieldNamesByItemType(ItemTypes type, int column) const;
    // Field name to column of the entries of kind types (all entries for 0); the entry last in
    // key order wins.
    QMap<QString, int> getDataItemColumnMap(ItemTypes types) const;

    ZAVDataItemCache &operator=(const ZAVDataItemCache &) = delete;

private:
    class Private;
    Private *const d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVDataItemCache::ItemTypes)
