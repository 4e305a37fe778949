// Generated record names, the lookups by name and case, the choice of the sub-display shown,
// and a format's new name carried into the conditions of the screen objects of its sub-display.

#include "conditionstring.h"
#include "objectfixtures.h"
#include "recordfixtures.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"
#include "zavxml.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using R = ZAVTreeRecordItem;
using A = ZAVTreeAttributeItem;
// Runs the record tree model on small trees built in memory and compares the names it proposes,
// the items it finds and the sub-display it shows with fixed results. Trees come from addParent or
// from the fixture description, and each test makes its own model, so the tests share no state and
// may run in any order. The renaming test also builds an object tree, because the conditions live
// there and are reached through the link set on a sub-display. The metatype lets QTest data
// columns carry the record kind.
Q_DECLARE_METATYPE(ZAVTreeRecordItem::RecordType)

class TestRecordNames : public QObject
{
    Q_OBJECT

private slots:
    void newRecordName_data();
    void newRecordName();
    void manyNamesTaken();
    void lookupsByCase();
    void currentSubDisplay();
    void formatRenamedInConditions();
};

namespace {

// Children of the given names below a new item of the kind, inserted into the model.
R *addParent(ZAVTreeRecordModel &model, ZAVTreeItem *under, R::RecordType kind, const QString &name,
             const QStringList &children, R::RecordType childKind)
{
    auto *parent = new R;
    parent->setRecordType(kind);
    parent->setData(0, name, Qt::EditRole);
    // Kind and name are set before the insertion, and the child count as row appends the item, so
    // siblings keep the order of the calls.
    model.insertItem(under, parent, under->childCount(), ZAVTreeModelTypes::KeepDocument);
    for (const QString &child : children) {
        auto *item = new R;
        item->setRecordType(childKind);
        // The qualified call runs the ZAVTreeItem version whatever the record item overrides,
        // unlike the parent's name above, which goes through normal dispatch.
        item->ZAVTreeItem::setData(0, child, Qt::EditRole);
        model.insertItem(parent, item, parent->childCount(), ZAVTreeModelTypes::KeepDocument);
    }
    return parent;
}

} // namespace

// QTest pairs this with newRecordName by the _data suffix and runs that slot once per row. A row
// gives the kind wanted, the names already in the tree, further names known only to the caller,
// the base to start from and the name expected. An empty base leaves the prefix to the kind.
void TestRecordNames::newRecordName_data()
{
    QTest::addColumn<R::RecordType>("kind");
    QTest::addColumn<QStringList>("inUse");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("expected");

    // QTest checks the type of each streamed value against its column, so a bare enumerator would
    // not do for a RecordType column.
    const R::RecordType format(R::Format);
    const R::RecordType indicator(R::Indicator);
    // The two names end up in different sub-displays, and fmt02 blocks FMT02 although its case
    // differs, so 03 is the first free number.
    QTest::newRow("format names compare ignoring case") << format << QStringList{"FMT01", "fmt02"} << QStringList{}
                                                        << "" << "FMT03";
    // The blank is dropped, and since the base has no digits a two-digit number is added even
    // though nothing is in use.
    QTest::newRow("a base of two words") << format << QStringList{} << QStringList{} << "My Format" << "MyFormat01";
    QTest::newRow("a base of two words in use") << format << QStringList{"MYFORMAT01"} << QStringList{} << "My Format"
                                                << "MyFormat02";
    // The expected number goes from 00 straight to 02, passing over ORD01 although nothing uses
    // it.
    QTest::newRow("a base ending in 00 in use counts from 1") << format << QStringList{"ORD00"} << QStringList{}
                                                              << "ORD00" << "ORD02";
    // ORD5 and ORD01 are different names, so the base comes back untouched and is not padded to
    // two digits.
    QTest::newRow("a free base is kept") << format << QStringList{"ORD01"} << QStringList{} << "ORD5" << "ORD5";
    // One counter feeds both runs: A1B1 is taken, so each 1 becomes 2.
    QTest::newRow("both runs of digits are replaced") << format << QStringList{"A1B1"} << QStringList{} << "A1B1"
                                                      << "A2B2";
    // FMT01 is taken in the tree and fmt02 only in the caller's list; both count, again ignoring
    // case.
    QTest::newRow("extra names count") << format << QStringList{"FMT01"} << QStringList{"fmt02"} << "" << "FMT03";
    QTest::newRow("the tenth indicator") << indicator
                                         << QStringList{"IN01", "IN02", "IN03", "IN04", "IN05", "IN06", "IN07", "IN08",
                                                        "IN09"}
                                         << QStringList{} << "" << "IN10";
    QTest::newRow("fields") << R::RecordType(R::Variable) << QStringList{"VARIABLE01"} << QStringList{} << ""
                            << "Variable02";
    QTest::newRow("display attributes") << R::RecordType(R::DspAttr) << QStringList{} << QStringList{} << ""
                                        << "DSPATR01";
    QTest::newRow("functions") << R::RecordType(R::Function) << QStringList{"Var01"} << QStringList{} << "" << "Var02";
    // The number keeps three digits here, where the other kinds use two.
    QTest::newRow("sub-displays in three digits") << R::RecordType(R::SubDisplay) << QStringList{"SubDSP001"}
                                                  << QStringList{} << "" << "SubDSP002";
}

// The tree depends on the kind, because names in use sit at different levels: sub-displays below
// the root, formats below sub-displays, and the other kinds inside one format, which is then
// passed as parent. For the first two kinds parent stays null.
void TestRecordNames::newRecordName()
{
    QFETCH(R::RecordType, kind);
    QFETCH(QStringList, inUse);
    QFETCH(QStringList, extra);
    QFETCH(QString, base);
    QFETCH(QString, expected);
    ZAVTreeRecordModel model;
    ZAVTreeItem *root = model.getRootItem();
    R *parent = nullptr;
    if (kind & R::SubDisplay) {
        for (const QString &name : inUse)
            addParent(model, root, R::SubDisplay, name, {}, R::RecordType());
    } else if (kind & R::Format) {
        // Formats of two sub-displays.
        addParent(model, root, R::SubDisplay, "A", inUse.mid(0, 1), R::Format);
        // With a single name in use mid(1) is empty and B gets no format. With two, the second
        // name lies in another sub-display than the first, so a search through only one of them
        // would miss it.
        addParent(model, root, R::SubDisplay, "B", inUse.mid(1), R::Format);
    } else {
        R *subDisplay = addParent(model, root, R::SubDisplay, "A", {}, R::RecordType());
        parent = addParent(model, subDisplay, R::Format, "FMT01", inUse, kind);
    }
    QCOMPARE(model.getNewRecordName(kind, extra, base, parent), expected);
}

// Uses up every number that fits two or three digits, so the counter has to grow to four digits
// instead of stopping or wrapping.
void TestRecordNames::manyNamesTaken()
{
    ZAVTreeRecordModel model;
    R *subDisplay = addParent(model, model.getRootItem(), R::SubDisplay, "A", {}, R::RecordType());
    QStringList names;
    // The width of 2 is a minimum: 1 gives IN01, 10 gives IN10 and 999 gives IN999.
    for (int i = 1; i <= 999; ++i)
        names << QStringLiteral("IN%1").arg(i, 2, 10, QLatin1Char('0'));
    R *format = addParent(model, subDisplay, R::Format, "FMT01", names, R::Indicator);
    QCOMPARE(model.getNewRecordName(R::Indicator, {}, QString(), format), QStringLiteral("IN1000"));
    // IN1000 is taken only through the extra list, so that list must still be consulted past 999.
    QCOMPARE(model.getNewRecordName(R::Indicator, {"IN1000"}, QString(), format), QStringLiteral("IN1001"));
    // 999 formats counted in their own names.
    QStringList formats;
    for (int i = 1; i <= 999; ++i)
        formats << QStringLiteral("FMT%1").arg(i, 2, 10, QLatin1Char('0'));
    // FMT01 now exists in A and in B; the duplicate does not disturb the count.
    addParent(model, model.getRootItem(), R::SubDisplay, "B", formats, R::Format);
    QCOMPARE(model.getNewRecordName(R::Format, {}, QString(), nullptr), QStringLiteral("FMT1000"));
    // The shortcut for formats must agree with the general call.
    QCOMPARE(model.getNewFormatName({}), QStringLiteral("FMT1000"));
}

// Pins where case matters: the value's name is matched ignoring case, the format's name exactly.
void TestRecordNames::lookupsByCase()
{
    QDomDocument document = RecordFixtures::description();
    ZAVTreeRecordModel model;
    RecordFixtures::buildTree(&model, document.documentElement().firstChildElement("Records"));
    QCOMPARE(model.findRecordValue("custno", "SFL01")->getName(), QStringLiteral("CUSTNO"));
    // The item comes back with its stored spelling, not with the one asked for.
    QCOMPARE(model.findRecordValue("FIELD2", "FMT02")->getName(), QStringLiteral("field2"));
    QVERIFY(!model.findRecordValue("CUSTNO", "sfl01"));
    // MAIN names a sub-display, and the second argument is matched against formats only.
    QVERIFY(!model.findRecordValue("CUSTNO", "MAIN"));
    QCOMPARE(model.findFormatItem("FMT01", "MAIN")->getName(), QStringLiteral("FMT01"));
    QVERIFY(!model.findFormatItem("fmt01", "MAIN"));
    // POPUP exists but does not hold this format, while NONE names no sub-display; both give null.
    QVERIFY(!model.findFormatItem("FMT01", "POPUP"));
    QVERIFY(!model.findFormatItem("FMT01", "NONE"));
    QCOMPARE(model.getSubDisplayControlFormatName("MAIN"), QStringLiteral("CTL01"));
    // A known sub-display without a control format gives an empty name, not the one of the
    // sub-display shown.
    QVERIFY(model.getSubDisplayControlFormatName("POPUP").isEmpty());
    // An unknown sub-display: the one shown.
    model.showSubDisplay("MAIN");
    QCOMPARE(model.getSubDisplayControlFormatName("NONE"), QStringLiteral("CTL01"));
}

void TestRecordNames::currentSubDisplay()
{
    ZAVTreeRecordModel empty;
    QSignalSpy none(&empty, &ZAVTreeModel::rootItemReplaced);
    // With no sub-display to fall back on, null changes nothing and sends no signal.
    empty.setCurrentSubDisplay(nullptr);
    QCOMPARE(none.count(), 0);
    QVERIFY(!empty.getDisplayRootItem());

    QDomDocument document = RecordFixtures::description();
    ZAVTreeRecordModel model;
    RecordFixtures::buildTree(&model, document.documentElement().firstChildElement("Records"));
    // Attached after the tree is built, so only the two calls below are counted.
    QSignalSpy replaced(&model, &ZAVTreeModel::rootItemReplaced);
    // Null makes the model choose for itself, which gives MAIN for this description.
    model.setCurrentSubDisplay(nullptr);
    QCOMPARE(model.getDisplayRootItem(), model.findSubDisplayItem("MAIN"));
    model.setCurrentSubDisplay(model.findSubDisplayItem("POPUP"));
    QCOMPARE(model.getDisplayRootItem(), model.findSubDisplayItem("POPUP"));
    QCOMPARE(replaced.count(), 2);
}

void TestRecordNames::formatRenamedInConditions()
{
    QTemporaryDir dir;
    QVERIFY(ObjectFixtures::loadCatalogue(dir));
    ZAVTreeObjectModel objects;
    QDomDocument display;
    // The labels nest as SCREEN, L1, L2, so the conditions lie at two depths below the item that
    // is linked later.
    ZAVTreeObjectItem *screen = ObjectFixtures::addObject(objects, display, "Label", {{"Name", "SCREEN"}});
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(objects, display, "Label", {{"Name", "L1"}}, screen);
    ZAVTreeObjectItem *inner = ObjectFixtures::addObject(objects, display, "Label", {{"Name", "L2"}}, label);
    QVERIFY(screen && label && inner);

    // Conditional variants of "T" on the labels, each bound to an xsl:when of its own.
    const auto addCondition = [&](ZAVTreeObjectItem *object, const QString &expression) {
        QDomElement choose = ZAVXml::createElement(object->getDomElement(), QStringLiteral("xsl:choose"));
        QDomElement when = ZAVXml::createElement(choose, QStringLiteral("xsl:when"));
        when.setAttribute(QStringLiteral("test"), QStringLiteral("0"));
        auto *variant = new A(QStringLiteral("T"), QStringLiteral("T"), QString(), A::StringType);
        objects.appendItem(variant, A::findAttributeByName(object, QStringLiteral("T")));
        // The expression comes last, when the item already has its place, its type and its
        // element.
        variant->setAttributeType(A::AttributeCondition);
        variant->initFromElement(when);
        variant->setData(0, expression, Qt::EditRole);
        return variant;
    };
    A *onFormat = addCondition(label, "($FMT01-IN03 = '1')");
    A *negated = addCondition(inner, "not($FMT01-IN04 = '0')");
    // FMT011 begins with FMT01, so a rename working on plain text would damage this condition.
    A *otherFormat = addCondition(inner, "($FMT011-IN03 = '1')");
    QCOMPARE(onFormat->data(0, Qt::DisplayRole).toString(), QStringLiteral("IN03=1 (FMT01)"));

    QDomDocument document = RecordFixtures::description();
    ZAVTreeRecordModel records;
    RecordFixtures::buildTree(&records, document.documentElement().firstChildElement("Records"));
    ZAVTreeItem *fmt01 = records.findRecordItem("FMT01");

    // Not linked yet: nothing happens.
    records.renameFormatInConditions(fmt01, "FMT01", "fmt05");
    QCOMPARE(onFormat->data(0, Qt::DisplayRole).toString(), QStringLiteral("IN03=1 (FMT01)"));

    // This link is what leads from the format's sub-display to the objects whose conditions are to
    // change.
    records.findSubDisplayItem("MAIN")->setLinkedObjectItem(screen);
    // The old name compares exactly: another case names no condition.
    records.renameFormatInConditions(fmt01, "fmt01", "FMT05");
    QCOMPARE(onFormat->data(0, Qt::DisplayRole).toString(), QStringLiteral("IN03=1 (FMT01)"));

    records.renameFormatInConditions(fmt01, "FMT01", "fmt05");
    // The new name was given as fmt05 but appears in upper case.
    QCOMPARE(onFormat->data(0, Qt::DisplayRole).toString(), QStringLiteral("IN03=1 (FMT05)"));
    QCOMPARE(negated->data(0, Qt::DisplayRole).toString(), QStringLiteral("not IN04=0 (FMT05)"));
    // Only a whole format name matches, so FMT011 stays as it was.
    QCOMPARE(otherFormat->data(0, Qt::DisplayRole).toString(), QStringLiteral("IN03=1 (FMT011)"));
    // The edit role holds the full expression, which shows that the condition itself changed and
    // not just its display text.
    QCOMPARE(qvariant_cast<ConditionString>(onFormat->data(0, Qt::EditRole)).getConditionString(),
             QStringLiteral("($FMT05-IN03 = '1')"));
}

// The moc include below is needed because a class with Q_OBJECT is declared in a source file.
QTEST_MAIN(TestRecordNames)
#include "tst_recordnames.moc"
