/*
 * Checks a cache that maps a key of item kind, column and number to a pair of format name and
 * field name, and searches it in both directions. Most tests load the same small table through
 * fill and then compare single lookups, name lists or the column map with the order of the keys.
 * Output arguments start with marker values, so a failed lookup that wrote to them would be
 * noticed. The last test covers copying and the deferred deletion of a cache held by its interface
 * object.
 */
#include "zavdataitemcache.h"
#include "zavdataitemcacheinterface.h"

#include <QPointer>
#include <QtTest>
#include "testsupport.h"

namespace {

using Types = ZAVDataItemCache::ItemTypes;

const Types cell(ZAVDataItemCache::CellItem);
const Types subCell(ZAVDataItemCache::CellItem | ZAVDataItemCache::SubItem);
const Types header(ZAVDataItemCache::HeaderItem);
const Types footer(ZAVDataItemCache::FooterItem);

// A small table: headers of columns 0 and 1, cells of columns 0 and 2, a footer, a negative
// second number (sorts last, as numbers compare unsigned) and an entry of kind 0.
void fill(ZAVDataItemCache &cache)
{
    // The entries go in out of key order on purpose: column 2 before column 0, and number -1
    // before 3. Lists that came back in insertion order would fail the tests.
    cache.setDataItemInformation(cell, 2, 0, QStringLiteral("SFL"), QStringLiteral("QTY"));
    cache.setDataItemInformation(header, 1, 0, QStringLiteral("HDR"), QStringLiteral("H_QTY"));
    cache.setDataItemInformation(cell, 0, -1, QStringLiteral("SFL"), QStringLiteral("NOTE"));
    cache.setDataItemInformation(cell, 0, 3, QStringLiteral("SFL"), QStringLiteral("ART"));
    cache.setDataItemInformation(header, 0, 0, QStringLiteral("HDR"), QStringLiteral("H_ART"));
    cache.setDataItemInformation(footer, 2, 0, QStringLiteral("FTR"), QStringLiteral("QTY"));
    cache.setDataItemInformation(Types(), 5, 0, QString(), QStringLiteral("PLAIN"));
}

} // namespace

class TestZAVDataItemCache : public QObject
{
    Q_OBJECT

private slots:
    void firstRegistrationWins();
    void subItemBitIsNoPartOfTheKey();
    void lookupByFieldName();
    void listsInKeyOrder();
    void columnMap();
    void copiesAndOwner();
};

void TestZAVDataItemCache::firstRegistrationWins()
{
    ZAVDataItemCache cache;
    cache.setDataItemInformation(Types(ZAVDataItemCache::FooterItem), 3, 0, QStringLiteral("F1"),
                                 QStringLiteral("A"));
    // The key is the same as above, so this call must leave F1 and A in place.
    cache.setDataItemInformation(Types(ZAVDataItemCache::FooterItem), 3, 0, QStringLiteral("F2"),
                                 QStringLiteral("B"));
    QString format = QStringLiteral("x");
    QString field = QStringLiteral("y");
    QVERIFY(cache.getItemData(Types(ZAVDataItemCache::FooterItem), 3, 0, format, field));
    QCOMPARE(format, QStringLiteral("F1"));
    QCOMPARE(field, QStringLiteral("A"));

    format = QStringLiteral("x");
    // Only the number differs from the stored key, 1 instead of 0, and that is enough for a miss.
    QVERIFY(!cache.getItemData(Types(ZAVDataItemCache::FooterItem), 3, 1, format, field));
    QCOMPARE(format, QStringLiteral("x"));
}

void TestZAVDataItemCache::subItemBitIsNoPartOfTheKey()
{
    ZAVDataItemCache cache;
    cache.setDataItemInformation(Types(ZAVDataItemCache::FooterItem), 4, 2, QStringLiteral("F"),
                                 QStringLiteral("ELEMENT"));
    const Types sub(ZAVDataItemCache::FooterItem | ZAVDataItemCache::SubItem);
    // Without the SubItem bit this key equals the one above, so SUB is dropped under the rule that
    // the first entry stays.
    cache.setDataItemInformation(sub, 4, 2, QStringLiteral("F"), QStringLiteral("SUB"));

    QString format;
    QString field;
    QVERIFY(cache.getItemData(sub, 4, 2, format, field));
    QCOMPARE(field, QStringLiteral("ELEMENT"));
    // The list functions compare the kind stored with the entry, which is the plain footer. Asking
    // with the SubItem bit therefore finds nothing, although getItemData with the same kind
    // succeeds.
    QCOMPARE(cache.getFieldNamesByItemTypes(sub), QStringList());
    QCOMPARE(cache.getFieldNamesByItemTypes(Types(ZAVDataItemCache::FooterItem)), QStringList{"ELEMENT"});
}

void TestZAVDataItemCache::lookupByFieldName()
{
    ZAVDataItemCache cache;
    fill(cache);
    Types types;
    int column = -9;
    int number = -9;
    // The footer (kind 1) comes before the cell (kind 8) in key order.
    QVERIFY(cache.getItemData(QString(), QStringLiteral("QTY"), types, column, number));
    // A null format name matches entries of whatever format, here the one stored under FTR.
    QCOMPARE(types, footer);
    QCOMPARE(column, 2);
    QVERIFY(cache.getItemData(QStringLiteral("SFL"), QStringLiteral("QTY"), types, column, number));
    QCOMPARE(types, cell);
    QCOMPARE(column, 2);
    QCOMPARE(number, 0);
    QVERIFY(cache.getItemData(QStringLiteral("SFL"), QStringLiteral("NOTE"), types, column, number));
    QCOMPARE(number, -1);

    // Both names are compared with case, and a miss must leave this 7 alone.
    column = 7;
    QVERIFY(!cache.getItemData(QStringLiteral("sfl"), QStringLiteral("QTY"), types, column, number));
    QVERIFY(!cache.getItemData(QString(), QStringLiteral("qty"), types, column, number));
    QCOMPARE(column, 7);
}

void TestZAVDataItemCache::listsInKeyOrder()
{
    ZAVDataItemCache cache;
    fill(cache);
    // Number 1 keeps this key apart from QTY at column 2, number 0; with number 0 the entry would
    // be dropped.
    cache.setDataItemInformation(subCell, 2, 1, QStringLiteral("SFL"), QStringLiteral("QTY_UNIT"));

    // Column goes before number: ART is (0, 3), NOTE is (0, -1), which counts as 4294967295, and
    // QTY is (2, 0).
    QCOMPARE(cache.getFieldNamesByItemTypes(cell), QStringList({"ART", "NOTE", "QTY"}));
    QCOMPARE(cache.getFieldNamesByItemTypes(cell, 0), QStringList({"ART", "NOTE"}));
    QCOMPARE(cache.getFieldNamesByItemTypes(subCell, 2), QStringList{"QTY_UNIT"});
    // Containing every bit of the kind: cells and their sub-items.
    QCOMPARE(cache.getFieldNamesByItemType(cell), QStringList({"ART", "NOTE", "QTY", "QTY_UNIT"}));
    QCOMPARE(cache.getFieldNamesByItemType(cell, 2), QStringList({"QTY", "QTY_UNIT"}));
    // Kind 0 selects only entries without a kind, although every kind contains zero bits.
    QCOMPARE(cache.getFieldNamesByItemType(Types()), QStringList{"PLAIN"});
    QCOMPARE(cache.getFieldNamesByItemType(Types(), 5), QStringList{"PLAIN"});
    QCOMPARE(cache.getFieldNamesByItemType(header), QStringList({"H_ART", "H_QTY"}));
}

void TestZAVDataItemCache::columnMap()
{
    ZAVDataItemCache cache;
    fill(cache);
    const QMap<QString, int> all = cache.getDataItemColumnMap(Types());
    // For the column map an empty kind means no filter. The seven entries give six names, as QTY
    // occurs in the footer and in a cell, both at column 2.
    QCOMPARE(all.keys(), QStringList({"ART", "H_ART", "H_QTY", "NOTE", "PLAIN", "QTY"}));
    QCOMPARE(all.value(QStringLiteral("QTY")), 2);
    QCOMPARE(cache.getDataItemColumnMap(header),
             (QMap<QString, int>{{QStringLiteral("H_ART"), 0}, {QStringLiteral("H_QTY"), 1}}));

    // A field in two entries of the kind maps to the column of the later one.
    cache.setDataItemInformation(cell, 4, 0, QStringLiteral("SFL"), QStringLiteral("ART"));
    // Entries are visited in key order, so column 4 overwrites the 0 stored for ART before.
    QCOMPARE(cache.getDataItemColumnMap(cell).value(QStringLiteral("ART")), 4);
}

void TestZAVDataItemCache::copiesAndOwner()
{
    // The parent is declared first so that the cache is destroyed before it. The other way round,
    // the parent would delete an object on the stack.
    QObject parent;
    ZAVDataItemCache cache(&parent);
    fill(cache);
    ZAVDataItemCache copy(cache);
    QVERIFY(!copy.parent());
    QCOMPARE(copy.getFieldNamesByItemType(cell), cache.getFieldNamesByItemType(cell));
    copy.setDataItemInformation(cell, 9, 9, QString(), QStringLiteral("ONLY_COPY"));
    QVERIFY(!cache.getFieldNamesByItemType(cell).contains(QStringLiteral("ONLY_COPY")));

    // A QPointer turns null when its object is destroyed, so it can still be asked after the owner
    // is gone.
    QPointer<ZAVDataItemCache> owned;
    {
        ZAVDataItemCacheInterface owner;
        owned = owner.getDataItemCache();
        QVERIFY(owned);
        QVERIFY(!owned->parent());
    }
    // Deleted through the event loop, not at once.
    QVERIFY(owned);
    ZAV_TRY_VERIFY(owned.isNull());
}

QTEST_GUILESS_MAIN(TestZAVDataItemCache)

#include "tst_zavdataitemcache.moc"
