// The attribute name sets of table and tree items: which names pass the filter for each element
// name, case-sensitively, with later attributes replacing earlier ones.

#include "zavdataitem.h"

#include "screentestsupport.h"

#include <QTreeWidget>
#include <QtTest>

using Hash = QHash<QString, QString>;
using Pairs = QList<QPair<QString, QString>>;

// Checks how item attributes are filtered by element name before they reach a table or tree item.
// The first test pins the static name sets themselves, and the data-driven one feeds attribute
// lists through filterItemAttributes and compares the resulting hash. That function adds to a hash
// the caller owns, so the tests start from a filled hash and check that its entries survive. The
// last test covers the item as a member of a tree widget.
class TestZAVDataItemNameSets : public QObject
{
    Q_OBJECT

private slots:
    void sets();
    void filter_data();
    void filter();
    void emptyAttributesLeaveTheTargetAlone();
    void itemIsACellOfItsViews();
};

void TestZAVDataItemNameSets::sets()
{
    // The exact size catches a name added or dropped by accident; a deliberate change to the set
    // has to change this number too.
    QCOMPARE(ZAVDataItem::staticAttributeSets.size(), 72);
    QCOMPARE(ZAVDataItem::staticActionAttributeSet, (QSet<QString>{"trigger", "op"}));
    QCOMPARE(ZAVDataItem::staticArgAttributeSet, (QSet<QString>{"value", "Name"}));
    QCOMPARE(ZAVDataItem::staticValueEntryAttributeSet, QSet<QString>{"value"});
    // Every form of the attributes with several names.
    for (const char *name : {"sz", "size", "ft", "type", "d", "decs", "l", "lc", "a", "al", "align", "BC-FL", "BC-FS",
                             "bgFillState", "BC-FO", "bgFillOrientation", "Values", "Range", "CO", "expand"})
        QVERIFY2(ZAVDataItem::staticAttributeSets.contains(QLatin1String(name)), name);
    // Comparing addresses shows that the shared set itself is returned, not a copy. Lower-case
    // "action" gets the general item set, because element names are matched case-sensitively as
    // well.
    QCOMPARE(&ZAVDataItem::attributeSetFor(QStringLiteral("ITEMS")), &ZAVDataItem::staticAttributeSets);
    QCOMPARE(&ZAVDataItem::attributeSetFor(QStringLiteral("action")), &ZAVDataItem::staticAttributeSets);
}

void TestZAVDataItemNameSets::filter_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<Pairs>("attributes");
    QTest::addColumn<Hash>("expected");

    QTest::newRow("ITEMS keeps sz and drops width")
        << "ITEMS" << Pairs{{"sz", "10"}, {"width", "5"}} << Hash{{"sz", "10"}};
    QTest::newRow("names are case-sensitive")
        << "ITEMS" << Pairs{{"Size", "1"}, {"VALUES", "a"}, {"Values", "a#SEP#b"}} << Hash{{"Values", "a#SEP#b"}};
    QTest::newRow("long and short forms both pass")
        << "ITEMS" << Pairs{{"size", "4"}, {"sz", "5"}, {"al", "r"}, {"align", "l"}}
        << Hash{{"size", "4"}, {"sz", "5"}, {"al", "r"}, {"align", "l"}};
    // Both names reduce to the local name T, so "first" is stored and then overwritten by
    // "second".
    QTest::newRow("a later attribute of the same local name wins")
        << "ITEMS" << Pairs{{"x:T", "first"}, {"T", "second"}} << Hash{{"T", "second"}};
    QTest::newRow("Action: trigger and op only")
        << "Action" << Pairs{{"trigger", "F3"}, {"op", "call"}, {"value", "1"}, {"sz", "2"}}
        << Hash{{"trigger", "F3"}, {"op", "call"}};
    QTest::newRow("Arg: value and Name only")
        << "Arg" << Pairs{{"value", "7"}, {"Name", "N"}, {"name", "n"}, {"op", "x"}} << Hash{{"value", "7"}, {"Name", "N"}};
    QTest::newRow("VE: value only") << "VE" << Pairs{{"value", "A"}, {"T", "text"}} << Hash{{"value", "A"}};
    QTest::newRow("any other element uses the item set")
        << "Row" << Pairs{{"trigger", "F3"}, {"fd", "1"}} << Hash{{"fd", "1"}};
}

void TestZAVDataItemNameSets::filter()
{
    QFETCH(QString, element);
    QFETCH(Pairs, attributes);
    QFETCH(Hash, expected);
    // This entry is in no attribute list, so it shows that filtering merges into the target
    // instead of replacing it.
    Hash target{{"kept", "before"}};
    expected.insert(QStringLiteral("kept"), QStringLiteral("before"));
    ZAVDataItem::filterItemAttributes(ScreenTest::attributes(attributes), target, element);
    QCOMPARE(target, expected);
}

void TestZAVDataItemNameSets::emptyAttributesLeaveTheTargetAlone()
{
    Hash target{{"sz", "3"}};
    ZAVDataItem::filterItemAttributes(ScreenTest::attributes({}), target, QStringLiteral("ITEMS"));
    QCOMPARE(target, (Hash{{"sz", "3"}}));
}

void TestZAVDataItemNameSets::itemIsACellOfItsViews()
{
    QTreeWidget view;
    auto *item = new ZAVDataItem;
    // The view takes ownership of the item and deletes it, so the test must not.
    view.addTopLevelItem(item);
    QCOMPARE(item->type(), ZAVDataItemRoles::ZAVDataItemType);
    QCOMPARE(view.topLevelItem(0), item);
}

QTEST_MAIN(TestZAVDataItemNameSets)
#include "tst_zavdataitemnamesets.moc"
