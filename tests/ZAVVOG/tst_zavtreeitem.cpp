// The passive tree item: role answers and stores, columns, children and their elements.

#include "treefixtures.h"
#include "zavitemroles.h"

#include <QColor>
#include <QDomDocument>
#include <QFont>
#include <QGuiApplication>
#include <QtTest>

// Checks a tree item, mostly without a model: items are built, given columns, and then written and
// read by role, by property key or through a DOM element. Slots ending in _data supply rows that
// Qt Test feeds one by one to the slot of the same name, which builds a fresh item for each row.
// The slots share no members, so they can run alone. Column 0 plays a special part, as it gives
// other columns their fallback font and feeds the object name. Later tests follow columns, model
// pointers and DOM nodes through parent and child.
class TstZAVTreeItem : public QObject
{
    Q_OBJECT

private slots:
    void dataAnswersPerRole_data();
    void dataAnswersPerRole();
    void fontOfOtherColumnsFallsBackToColumnZero();
    void fontWithoutOneFollowsTheApplicationFont();
    void propertiesByKeyAndByRole_data();
    void propertiesByKeyAndByRole();
    void setDataRules_data();
    void setDataRules();
    void objectNameFollowsColumnZero();
    void columnCountsAndColumnInsertion();
    void childrenAndOwnership();
    void removeChildTakesElementUnlessKeptDocument_data();
    void removeChildTakesElementUnlessKeptDocument();
    void typeNameAndName();
    void deletingAnItemInATreeLeavesNoDanglingChild();
};

void TstZAVTreeItem::dataAnswersPerRole_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");

    // The item under test has two columns, 0 and 1, and column 1 holds the number 42; the
    // expectations below rest on that.
    QTest::newRow("a column beyond the item is invalid") << 5 << int(Qt::DisplayRole) << QVariant();
    QTest::newRow("a negative column is invalid") << -1 << int(Qt::DisplayRole) << QVariant();
    QTest::newRow("a role above the tree's roles is invalid") << 0 << int(ZAVTreeRoles::PlainNameRole) << QVariant();
    QTest::newRow("the alignment role is not answered") << 0 << int(Qt::TextAlignmentRole) << QVariant();
    QTest::newRow("background is white without a colour") << 1 << int(Qt::BackgroundRole)
                                                          << QVariant(QColor(Qt::white));
    // A variant holding an invalid QColor is itself a valid variant, so a caller must test the
    // colour and not just the variant. The tool tip row below expects an empty variant instead.
    QTest::newRow("foreground is an invalid colour without one") << 1 << int(Qt::ForegroundRole)
                                                                 << QVariant(QColor());
    QTest::newRow("the search mark is false without one") << 0 << int(ZAVTreeRoles::SearchMarkRole) << QVariant(false);
    QTest::newRow("the alias is an empty text without one") << 0 << int(ZAVTreeRoles::AliasRole)
                                                            << QVariant(QString(""));
    QTest::newRow("the default value is unset") << 0 << int(ZAVTreeRoles::DefaultValueRole) << QVariant();
    QTest::newRow("the item number starts at 0") << 0 << int(ZAVTreeRoles::ItemNumberRole) << QVariant(0);
    // The same stored 42 is expected as text through this role and as a number through the display
    // role.
    QTest::newRow("column text of a number") << 1 << int(ZAVTreeRoles::ColumnTextRole) << QVariant(QString("42"));
    QTest::newRow("display of column 1") << 1 << int(Qt::DisplayRole) << QVariant(42);
    QTest::newRow("no tool tip") << 0 << int(Qt::ToolTipRole) << QVariant();
}

void TstZAVTreeItem::dataAnswersPerRole()
{
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, expected);

    ZAVTreeItem item;
    item.setColumnCount(2);
    // Stored with the edit role and read back with the display role in one of the rows, so both
    // roles must reach the same column value.
    item.setData(1, 42, Qt::EditRole);
    QCOMPARE(item.data(column, role), expected);
}

void TstZAVTreeItem::fontOfOtherColumnsFallsBackToColumnZero()
{
    ZAVTreeItem item;
    item.setColumnCount(3);
    // With no font stored anywhere the answer equals a default constructed QFont, which is the
    // application font.
    QCOMPARE(item.data(2, Qt::FontRole).value<QFont>(), QFont());
    QFont bold;
    bold.setBold(true);
    QVERIFY(item.setData(0, bold, Qt::FontRole));
    // Column 2 has no font of its own yet and takes the bold one of column 0.
    QCOMPARE(item.data(2, Qt::FontRole).value<QFont>(), bold);
    QFont italic;
    italic.setItalic(true);
    item.setData(2, italic, Qt::FontRole);
    QCOMPARE(item.data(2, Qt::FontRole).value<QFont>(), italic);
    // Column 1 still answers bold: a font of column 2 overrides the fallback for that column
    // alone.
    QCOMPARE(item.data(1, Qt::FontRole).value<QFont>(), bold);
}

// The fallback font must be looked up at each call. The first read happens before the application
// font changes, so an answer cached there would show the old size afterwards.
void TstZAVTreeItem::fontWithoutOneFollowsTheApplicationFont()
{
    ZAVTreeItem item;
    item.setColumnCount(2);
    QCOMPARE(item.data(1, Qt::FontRole).value<QFont>(), QFont());
    const QFont before = QGuiApplication::font();
    QFont larger = before;
    // pointSize() is -1 for a font sized in pixels, hence the fixed 19 in that case. A 10 point
    // font becomes 17, so the two sizes differ either way.
    larger.setPointSize(before.pointSize() > 0 ? before.pointSize() + 7 : 19);
    QGuiApplication::setFont(larger);
    const QFont shown = item.data(1, Qt::FontRole).value<QFont>();
    // The old font is restored before the comparison because a failing QCOMPARE returns at once
    // and would leave the larger font to the tests that follow.
    QGuiApplication::setFont(before);
    QCOMPARE(shown.pointSize(), larger.pointSize());
    QCOMPARE(item.data(1, Qt::FontRole).value<QFont>(), QFont());
}

void TstZAVTreeItem::propertiesByKeyAndByRole_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("otherColumn");

    // otherColumn: a column that must not see the value (-1 where the key serves every column).
    QTest::newRow("the icon of a column") << "itemIcon_3" << 3 << int(Qt::DecorationRole) << 4;
    // A key without a column suffix is shared, so reading it through column 7 is as good as
    // through another column; -1 skips the check for a column that must not see it.
    QTest::newRow("the tool tip serves every column") << "tooltip" << 7 << int(Qt::ToolTipRole) << -1;
    QTest::newRow("the colour serves every column") << "itemColor" << 2 << int(Qt::BackgroundRole) << -1;
    // The number after the underscore is the column: the value under itemTextColor_15 must show in
    // column 15 and not in its neighbour 14.
    QTest::newRow("the text colour of the last column") << "itemTextColor_15" << 15 << int(Qt::ForegroundRole) << 14;
    QTest::newRow("the size of a far column") << "itemSize_20" << 20 << int(Qt::SizeHintRole) << 2;
    QTest::newRow("the description") << "itemDescription" << 0 << int(ZAVTreeRoles::DescriptionRole) << -1;
}

void TstZAVTreeItem::propertiesByKeyAndByRole()
{
    QFETCH(QString, key);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(int, otherColumn);

    ZAVTreeItem item;
    // The highest column in the rows is 20, so 21 columns make the indexes 0 to 20 valid.
    item.setColumnCount(21);
    // Other properties first, so that the one asked for is not simply the first.
    item.setItemProperty(QStringLiteral("defaultvalue"), 1);
    // The filler must not touch the role under test. It normally goes to the tool tip, but in the
    // tool tip row it moves to the size hint of column 1.
    item.setData(1, QStringLiteral("one"), Qt::ToolTipRole == role ? int(Qt::SizeHintRole) : int(Qt::ToolTipRole));
    item.setItemProperty(QStringLiteral("custom"), 2);

    // A plain text is used even for icon, colour and size roles, so the item has to hand back the
    // stored variant without converting it.
    const QVariant byKey(QStringLiteral("set by key"));
    item.setItemProperty(key, byKey);
    QCOMPARE(item.data(column, role), byKey);
    // Inequality is enough here, since a column without a value may still answer a default, such
    // as an invalid colour for the foreground.
    if (otherColumn >= 0)
        QVERIFY(item.data(otherColumn, role) != byKey);

    const QVariant byRole(QStringLiteral("set by role"));
    // Now the other way round: a value written through the role has to replace the one under the
    // same key, so that key and role remain two ways to one entry.
    QVERIFY(item.setData(column, byRole, role));
    QCOMPARE(item.getItemProperty(key), byRole);
    QCOMPARE(item.data(column, role), byRole);
}

void TstZAVTreeItem::setDataRules_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("expected");

    // Column 1 already holds 7, written through the edit role, so the same 7 through the display
    // role counts as no change.
    QTest::newRow("an unchanged display value is refused") << 1 << int(Qt::DisplayRole) << QVariant(7) << false;
    QTest::newRow("a changed edit value is stored") << 1 << int(Qt::EditRole) << QVariant(8) << true;
    // The tool tip was never set, and even an empty variant is accepted: these roles do not
    // compare with the old value as the display and edit roles do.
    QTest::newRow("property roles store also an unchanged value") << 1 << int(Qt::ToolTipRole) << QVariant() << true;
    // Accepted here although dataAnswersPerRole expects no answer when the same role is read, so a
    // true result does not promise that data() returns the value.
    QTest::newRow("the alignment role is stored") << 0 << int(Qt::TextAlignmentRole) << QVariant(int(Qt::AlignLeft))
                                                  << true;
    QTest::newRow("the default value cannot be set through a role") << 0 << int(ZAVTreeRoles::DefaultValueRole)
                                                                     << QVariant(1) << false;
    QTest::newRow("roles above the item number are refused") << 0 << int(ZAVTreeRoles::ColumnTextRole)
                                                             << QVariant("x") << false;
    // Two columns mean indexes 0 and 1; 2 is the first one outside.
    QTest::newRow("a column outside the item is refused") << 2 << int(Qt::EditRole) << QVariant(1) << false;
}

void TstZAVTreeItem::setDataRules()
{
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, value);
    QFETCH(bool, expected);

    ZAVTreeItem item;
    item.setColumnCount(2);
    item.setData(1, 7, Qt::EditRole);
    QCOMPARE(item.setData(column, value, role), expected);
}

void TstZAVTreeItem::objectNameFollowsColumnZero()
{
    ZAVTreeItem item;
    item.setColumnCount(1);
    item.setData(0, QStringLiteral("Label1"), Qt::EditRole);
    // The name is moved away from the column text first, so that a rewrite by setData becomes
    // visible.
    item.setObjectName(QStringLiteral("other"));
    // Display: the name is set even when the value does not change.
    QVERIFY(!item.setData(0, QStringLiteral("Label1"), Qt::DisplayRole));
    QCOMPARE(item.objectName(), QStringLiteral("Label1"));
    // Edit: an unchanged value leaves the name alone.
    item.setObjectName(QStringLiteral("other"));
    // Both refused calls return false, so the result does not tell a caller whether the object
    // name was rewritten.
    QVERIFY(!item.setData(0, QStringLiteral("Label1"), Qt::EditRole));
    QCOMPARE(item.objectName(), QStringLiteral("other"));
    // The item number changes nothing else.
    QFont bold;
    bold.setBold(true);
    item.setData(0, bold, Qt::FontRole);
    // The bold font stored just before serves as a witness that writing the number leaves other
    // properties in place.
    QVERIFY(item.setData(0, 12, ZAVTreeRoles::ItemNumberRole));
    QCOMPARE(item.getItemNumber(), 12);
    QCOMPARE(item.data(0, Qt::FontRole).value<QFont>(), bold);
}

void TstZAVTreeItem::columnCountsAndColumnInsertion()
{
    ZAVTreeItem parent;
    QVERIFY(parent.setColumnCount(4));
    // The count can grow or stay through this call but not shrink; dropping columns is left to
    // removeColumns.
    QVERIFY(!parent.setColumnCount(3));
    QCOMPARE(parent.columnCount(), 4);
    QVERIFY(parent.setColumnCount(4));

    ZAVTreeItem *child = TestTreeModel::makeItem(QStringLiteral("c"), 4);
    ZAVTreeItem *grandChild = TestTreeModel::makeItem(QStringLiteral("g"), 4);
    parent.insertChild(0, child, ZAVTreeModelTypes::QuietAppend);
    child->insertChild(0, grandChild, ZAVTreeModelTypes::QuietAppend);

    // A position may equal the count, which appends, but not exceed it: with four columns 4 is
    // accepted and 5 refused.
    QVERIFY(!parent.insertColumns(5, 1));
    QVERIFY(parent.insertColumns(4, 1));
    QCOMPARE(parent.columnCount(), 5);
    // Inserting at the top reaches every level below, so the grandchild also goes from 4 to 5
    // columns.
    QCOMPARE(grandChild->columnCount(), 5);
    // Values move with the insertion.
    QVERIFY(child->insertColumns(0, 1));
    // The text sat in column 0 and has been pushed to 1. The insertion started at the child, so
    // child and grandchild now have 6 columns while the parent keeps 5.
    QCOMPARE(child->data(1, Qt::DisplayRole).toString(), QStringLiteral("c"));
    // Columns 3 to 5 would be needed but the parent ends at 4, so the whole request is refused
    // instead of being cut short.
    QVERIFY(!parent.removeColumns(3, 3));
    QVERIFY(parent.removeColumns(0, 2));
    QCOMPARE(parent.columnCount(), 3);
    // The child had one column more of its own; the removal takes the same two everywhere.
    QCOMPARE(child->columnCount(), 4);
    // Removing two from the top takes the parent from 5 to 3 and the two items below from 6 to 4.
    QCOMPARE(grandChild->columnCount(), 4);
}

void TstZAVTreeItem::childrenAndOwnership()
{
    TestTreeModel model;
    ZAVTreeItem *root = model.getRootItem();
    // An item without a parent item has no position, which row() reports as -1.
    QCOMPARE(root->row(), -1);
    ZAVTreeItem *x = TestTreeModel::makeItem(QStringLiteral("x"));
    ZAVTreeItem *y = TestTreeModel::makeItem(QStringLiteral("y"));
    root->insertChild(0, x, ZAVTreeModelTypes::QuietAppend);
    x->insertChild(0, y, ZAVTreeModelTypes::QuietAppend);
    // y was added to x and not to the root, so it gets its model through its parent.
    QCOMPARE(y->getModel(), &model);
    QCOMPARE(y->parent(), x);
    QCOMPARE(x->child(-1), nullptr);
    QCOMPARE(x->child(1), nullptr);
    QCOMPARE(x->child(0), y);
    QCOMPARE(root->findChildItems(false, QStringLiteral("y")), QList<ZAVTreeItem *>{y});
    // The first argument set to true limits the search to direct children; y is a grandchild of
    // the root and is not found.
    QCOMPARE(root->findChildItems(true, QStringLiteral("y")), QList<ZAVTreeItem *>());
    // Without a name the search returns the descendants, a parent ahead of its own child.
    QCOMPARE(root->findChildItems(false), (QList<ZAVTreeItem *>{x, y}));

    root->removeChild(x, ZAVTreeModelTypes::QuietAppend);
    // Removal does not delete: x becomes a QObject child of the model, which therefore still
    // destroys it, while it no longer has a parent item.
    QCOMPARE(x->parent(), &model);
    QCOMPARE(x->parentItem(), nullptr);
    QCOMPARE(x->getModel(), nullptr);
    // The model pointer is cleared through the whole removed branch, not just on its top item.
    QCOMPARE(y->getModel(), nullptr);
    QCOMPARE(root->childCount(), 0);
}

void TstZAVTreeItem::removeChildTakesElementUnlessKeptDocument_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("elementStays");
    QTest::newRow("0x20 keeps the element") << 0x20 << true;
    // 0x1E has the bits 0x02 to 0x10 set and 0x20 clear, and without 0x20 the element leaves its
    // parent node.
    QTest::newRow("0x1E removes it") << 0x1E << false;
}

void TstZAVTreeItem::removeChildTakesElementUnlessKeptDocument()
{
    QFETCH(int, options);
    QFETCH(bool, elementStays);

    QDomDocument doc;
    QDomElement p = doc.createElement(QStringLiteral("Panel"));
    doc.appendChild(p);
    QDomElement c = doc.createElement(QStringLiteral("Label"));
    p.appendChild(c);

    ZAVTreeItem parent;
    parent.setDomElement(p);
    ZAVTreeItem *child = TestTreeModel::makeItem(QStringLiteral("c"));
    child->setDomElement(c);
    parent.insertChild(0, child, ZAVTreeModelTypes::QuietAppend);
    parent.removeChild(child, ZAVTreeModelTypes::ActionOptions(options));
    // A QDomElement is a handle to a shared node, so c sees what the item did to it; once
    // detached, its parent node is null and no longer equals p.
    QCOMPARE(c.parentNode() == p, elementStays);
    // removeChild leaves the child alive, so the test has to delete it.
    delete child;
}

void TstZAVTreeItem::typeNameAndName()
{
    ZAVTreeItem item;
    item.setColumnCount(1);
    item.setData(0, QStringLiteral("shown"), Qt::DisplayRole);
    // Without an element the class name serves as the type name; once an element is set, its tag
    // name takes over.
    QCOMPARE(item.getTypeName(), QStringLiteral("ZAVTreeItem"));
    QCOMPARE(item.getName(), QStringLiteral("shown"));
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("Label"));
    item.setDomElement(e);
    QCOMPARE(item.getTypeName(), QStringLiteral("Label"));
    // The attribute is set after the element was handed over, yet the item sees it because both
    // handles share one node. It then wins over the text in column 0.
    e.setAttribute(QStringLiteral("Name"), QStringLiteral("Label7"));
    QCOMPARE(item.getName(), QStringLiteral("Label7"));
}

void TstZAVTreeItem::deletingAnItemInATreeLeavesNoDanglingChild()
{
    ZAVTreeItem parent;
    ZAVTreeItem *a = TestTreeModel::makeItem(QStringLiteral("a"));
    ZAVTreeItem *b = TestTreeModel::makeItem(QStringLiteral("b"));
    parent.insertChild(0, a, ZAVTreeModelTypes::QuietAppend);
    parent.insertChild(1, b, ZAVTreeModelTypes::QuietAppend);
    // Deleted without removeChild, so the destructor has to take the item off its parent's list;
    // otherwise the list would keep a dead pointer and b would stay at row 1.
    delete a;
    QCOMPARE(parent.getChildItems(), QList<ZAVTreeItem *>{b});
    QCOMPARE(b->row(), 0);
}

// Fonts need a GUI application object, which this main creates before the slots run.
QTEST_MAIN(TstZAVTreeItem)
#include "tst_zavtreeitem.moc"
