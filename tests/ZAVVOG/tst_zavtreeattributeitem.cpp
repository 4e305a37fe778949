// Attribute items: construction and copy, the flag and background rules, conditional variants
// leaving the element, the assignment signals, lookups, typed access and the text form.

#include "objectfixtures.h"
#include "zavitemroles.h"
#include "zavtreevaluetypes.h"

#include <QtTest>

using A = ZAVTreeAttributeItem;

// Exercises attribute items alone, under a bare object and inside a ZAVTreeObjectModel with XML
// elements behind them. The catalogue loaded once in initTestCase() supplies the attributes that
// ObjectFixtures::addObject() gives a label, and many tests look these up by name or flag. Removal
// and assignment tests pass different action options and then compare the XML or the model's list
// of assignments. The remaining tests cover item flags, colours, typed reading and writing, and
// the text form used to carry an item over to another one.
class TstZAVTreeAttributeItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void constructionAndCopy();
    void flagRules_data();
    void flagRules();
    void backgroundRules_data();
    void backgroundRules();
    void valueColumnFollowsDataTypes();
    void conditionalVariantLeavesItsWrappers_data();
    void conditionalVariantLeavesItsWrappers();
    void plainRemovalTakesTheXmlAttribute();
    void assignmentSignalsReachTheModel();
    void lookupsByNameAndFlags();
    void collectOrderIsBreadthFirst();
    void lookupsFollowChangedRows();
    void typeNames();
    void typedAccess();
    void geometryRoundTrip();
    void textFormRoundTrip();
    void valuesAndDefaults();

private:
    // QTemporaryDir deletes its folder when destroyed, so as a member it lasts for all tests.
    QTemporaryDir mDir;
};

void TstZAVTreeAttributeItem::initTestCase()
{
    // A failure here keeps Qt Test from running the test functions, none of which would then have
    // its catalogue.
    QVERIFY(ObjectFixtures::loadCatalogue(mDir));
}

void TstZAVTreeAttributeItem::constructionAndCopy()
{
    // With a name alone, the name also becomes the display name; the longer constructor below
    // leaves an empty display name empty.
    A named(QStringLiteral("General"));
    QCOMPARE(named.getItemKind(), int(ZAVTreeItem::AttributeItem));
    QCOMPARE(named.columnCount(), 3);
    QCOMPARE(named.data(0, Qt::EditRole).toString(), QStringLiteral("General"));
    QCOMPARE(named.getDisplayName(), QStringLiteral("General"));

    A typed(QStringLiteral("x"), QString(), QStringLiteral("12,5"), A::DoubleType);
    // Without a display name column 0 shows the (translated) name and the field stays empty.
    QCOMPARE(typed.data(0, Qt::DisplayRole).toString(), QStringLiteral("x"));
    QCOMPARE(typed.getDisplayName(), QString());
    QVERIFY(typed.flags(1).testFlag(Qt::ItemIsEditable));
    QCOMPARE(typed.getValueType(), int(A::DoubleType));

    A withDefault(QStringLiteral("w"), QStringLiteral("Width"), QStringLiteral("10"), A::IntType);
    // The default arrives as the text "10" and reads back as the number 10, which is also the
    // current value.
    QCOMPARE(withDefault.getDefaultValue(), QVariant(10));
    QCOMPARE(withDefault.data(1, Qt::EditRole), QVariant(10));
    withDefault.setAttributeType(A::AttributeWidth | A::AttributeMandatory);
    withDefault.setItemProperty(QStringLiteral("initValue"), 4);
    withDefault.setPredefinedItems(QStringLiteral("Small#=#5#SEP#Large#=#50"));
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("Label"));
    withDefault.setDomElement(e);

    A copy(withDefault);
    QCOMPARE(copy.getAttributeName(), QStringLiteral("w"));
    QCOMPARE(copy.getDisplayName(), QStringLiteral("Width"));
    QCOMPARE(copy.getAttributeType(), withDefault.getAttributeType());
    // The text given above is split at #SEP# into entries and at #=# into name and value, giving
    // Small = 5 and Large = 50.
    QCOMPARE(copy.getPredefinedItems(), (QMap<QString, QVariant>{{"Small", 5}, {"Large", 50}}));
    QCOMPARE(copy.getItemProperty(QStringLiteral("initValue")), QVariant(4));
    // QDomElement is a handle, and two of them are equal when they refer to the same node. Copy
    // and original therefore share one XML element.
    QCOMPARE(copy.getDomElement(), e);
    // With predefined items the edit value is the list with the value as its current one.
    QCOMPARE(copy.columnValue(1), QVariant(10));
    QCOMPARE(copy.data(1, Qt::EditRole).value<PredefinedItemList>().getValue(), QVariant(10));
    QCOMPARE(copy.flags(1), withDefault.flags(1));
    // The copy stands outside the tree until someone inserts it.
    QCOMPARE(copy.parentItem(), nullptr);
}

void TstZAVTreeAttributeItem::flagRules_data()
{
    QTest::addColumn<uint>("flag");
    QTest::addColumn<bool>("nameEditable");
    QTest::addColumn<bool>("valueEditable");
    QTest::addColumn<bool>("dropTargets");

    // Every attribute-type bit that a catalogue or the model sets: only a header (without
    // condition) loses editing and drops, only a condition edits its name column.
    for (int bit = 0; bit < 32; ++bit) {
        // The shift is unsigned so that bit 31 can be formed as well.
        const uint flag = 1u << bit;
        if (flag == 0x40000 || flag == 0x80000)
            continue; // no attribute carries these
        const bool header = flag == A::AttributeHeader;
        const bool condition = flag == A::AttributeCondition;
        // With the two bits left out above, the loop gives 30 rows. A plain bit expects false,
        // true, true; the header false throughout; the condition true throughout.
        QTest::newRow(qPrintable(QStringLiteral("0x%1").arg(flag, 0, 16))) << flag << condition << !header << !header;
    }
    // When both bits are set the condition prevails: the row stays editable and keeps its drops.
    QTest::newRow("header with condition") << uint(A::AttributeHeader | A::AttributeCondition) << true << true << true;
}

void TstZAVTreeAttributeItem::flagRules()
{
    QFETCH(uint, flag);
    QFETCH(bool, nameEditable);
    QFETCH(bool, valueEditable);
    QFETCH(bool, dropTargets);

    A item(QStringLiteral("a"), QStringLiteral("A"), QString(), A::StringType);
    // Both drops are switched on before the type is set, so that the header row has something to
    // take away.
    item.setNameDropEnabled(true);
    item.setValueDropEnabled(true);
    item.setAttributeType(A::AttributeType(flag));
    QCOMPARE(item.flags(0).testFlag(Qt::ItemIsEditable), nameEditable);
    QCOMPARE(item.flags(1).testFlag(Qt::ItemIsEditable), valueEditable);
    QCOMPARE(item.flags(0).testFlag(Qt::ItemIsDropEnabled), dropTargets);
    QCOMPARE(item.flags(1).testFlag(Qt::ItemIsDropEnabled), dropTargets);
}

void TstZAVTreeAttributeItem::backgroundRules_data()
{
    QTest::addColumn<uint>("flags");
    QTest::addColumn<int>("itemNumber");
    QTest::addColumn<int>("alpha");
    QTest::newRow("plain, number -1") << uint(0) << -1 << 60;
    QTest::newRow("plain, other number") << uint(0) << 3 << 50;
    QTest::newRow("condition, number -1") << uint(A::AttributeCondition) << -1 << 40;
    // The alphas fall in two steps: a condition costs 20 and an item number other than -1 costs
    // 10, so 60 - 20 - 10 = 30.
    QTest::newRow("condition, other number") << uint(A::AttributeCondition) << 0 << 30;
    QTest::newRow("header keeps the default") << uint(A::AttributeHeader) << -1 << 255;
}

void TstZAVTreeAttributeItem::backgroundRules()
{
    QFETCH(uint, flags);
    QFETCH(int, itemNumber);
    QFETCH(int, alpha);

    ZAVTreeObjectModel model;
    auto *object = new ZAVTreeObjectItem(QStringLiteral("Label"));
    model.appendItem(object, model.getRootItem());
    auto *item = new A(QStringLiteral("a"), QStringLiteral("A"), QString(), A::StringType);
    // The number has to be there before setAttributeType() runs, because that call picks the
    // colour from it.
    item->setData(0, itemNumber, ZAVTreeRoles::ItemNumberRole);
    model.appendItem(item, object);
    item->setAttributeType(A::AttributeType(flags));
    const QColor colour = item->data(0, Qt::BackgroundRole).value<QColor>();
    // rgb() leaves the alpha out, so the colour and its transparency are compared separately.
    QCOMPARE(colour.rgb(), QColor(Qt::white).rgb());
    QCOMPARE(colour.alpha(), alpha);

    // Outside a model the background is left alone.
    A loose(QStringLiteral("b"), QStringLiteral("B"), QString(), A::StringType);
    loose.setAttributeType(A::AttributeType(flags));
    QCOMPARE(loose.data(0, Qt::BackgroundRole).value<QColor>().alpha(), 255);
}

void TstZAVTreeAttributeItem::valueColumnFollowsDataTypes()
{
    A tristate(QStringLiteral("t"), QStringLiteral("T"), QString(), A::TristateType);
    tristate.setValueType(A::StringType); // an assignment makes the value a text
    tristate.setAttributeType(A::AttributeType());
    // Setting the type again, even to no flags, makes the item work out its column flags anew
    // after the change of value type.
    QVERIFY(tristate.flags(1).testFlag(Qt::ItemIsUserTristate));

    A boolean(QStringLiteral("b"), QStringLiteral("B"), QString(), A::BoolType);
    QVERIFY(boolean.flags(1).testFlag(Qt::ItemIsUserCheckable));
    // A boolean is toggled by its check box and offers no text editor.
    QVERIFY(!boolean.flags(1).testFlag(Qt::ItemIsEditable));
    boolean.setValueType(A::StringType);
    boolean.setAttributeType(A::AttributeType());
    // Once its value is a text, a boolean becomes editable, whereas the tristate item above keeps
    // its tristate flag.
    QVERIFY(boolean.flags(1).testFlag(Qt::ItemIsEditable));
}

void TstZAVTreeAttributeItem::conditionalVariantLeavesItsWrappers_data()
{
    QTest::addColumn<bool>("secondBranch");
    QTest::addColumn<QString>("expected");
    // Removing the last branch removes three levels: the xsl:attribute, its xsl:when and the then
    // empty xsl:choose.
    QTest::newRow("the only branch takes choose and when") << false << "<Label Name=\"L1\"/>";
    QTest::newRow("another branch keeps choose") << true
                                                 << "<Label Name=\"L1\"><xsl:choose><xsl:when test=\"b\">"
                                                    "<xsl:attribute name=\"T\">2</xsl:attribute></xsl:when>"
                                                    "</xsl:choose></Label>";
}

void TstZAVTreeAttributeItem::conditionalVariantLeavesItsWrappers()
{
    QFETCH(bool, secondBranch);
    QFETCH(QString, expected);

    QDomDocument doc;
    const QString branches = QStringLiteral("<xsl:when test=\"a\"><xsl:attribute name=\"T\">1</xsl:attribute></xsl:when>")
                             + (secondBranch ? QStringLiteral("<xsl:when test=\"b\"><xsl:attribute name=\"T\">2"
                                                              "</xsl:attribute></xsl:when>")
                                             : QString());
    QVERIFY(doc.setContent(QStringLiteral("<Label Name=\"L1\"><xsl:choose>%1</xsl:choose></Label>").arg(branches)));
    QDomElement label = doc.documentElement();
    // The three steps lead from Label through xsl:choose and the first xsl:when to its
    // xsl:attribute.
    QDomElement variantElement = label.firstChildElement().firstChildElement().firstChildElement();

    ZAVTreeObjectModel model;
    auto *object = new ZAVTreeObjectItem(QStringLiteral("Label"));
    object->setDomElement(label);
    model.appendItem(object, model.getRootItem());
    auto *attribute = new A(QStringLiteral("T"), QStringLiteral("Text"), QString(), A::StringType);
    // The plain attribute points at the object's own element, while its variant below points at
    // the nested xsl:attribute, which is what removal has to take out.
    attribute->setDomElement(label);
    model.appendItem(attribute, object);
    auto *variant = new A(QStringLiteral("T"), QStringLiteral("Text"), QString(), A::StringType);
    variant->setAttributeType(A::AttributeCondition);
    variant->setDomElement(variantElement);
    model.appendItem(variant, attribute);

    QVERIFY(model.removeItem(variant, ZAVTreeModelTypes::DeleteEdit));
    QString text;
    QTextStream out(&text);
    // An indent of -1 writes no line breaks or blanks of its own, so the output can be compared as
    // one string.
    label.save(out, -1);
    QCOMPARE(text, expected);
    // The removed item no longer belongs to the tree, so the test deletes it.
    delete variant;
}

void TstZAVTreeAttributeItem::plainRemovalTakesTheXmlAttribute()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}, {"T", "Hello"}});
    A *text = A::findAttributeByName(label, QStringLiteral("T"));
    QVERIFY(text);
    // With KeepDocument the row leaves the tree while the XML attribute stays; the removal with
    // DeleteEdit below takes both.
    QVERIFY(model.removeItem(text, ZAVTreeModelTypes::ActionOptions(ZAVTreeModelTypes::KeepDocument)));
    QCOMPARE(label->getDomElement().attribute("T"), QStringLiteral("Hello"));
    // A removed row has no parent item, so it goes back under the label's first child in order to
    // be removed a second time.
    model.insertItem(text->parentItem() ? text->parentItem() : label->child(0), text, 0,
                     ZAVTreeModelTypes::ActionOptions(ZAVTreeModelTypes::KeepDocument));
    QVERIFY(model.removeItem(text, ZAVTreeModelTypes::DeleteEdit));
    QVERIFY(!label->getDomElement().hasAttribute("T"));
}

void TstZAVTreeAttributeItem::assignmentSignalsReachTheModel()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}});
    QVERIFY(model.getAssignmentItems().isEmpty());
    ZAVTreeAttributeItem *group = ZAVTreeObjectModel::findOrCreateGroupItem("General", label, 1);
    ZAVTreeAttributeItem *assigned = model.createAttributeItem(
        "fld", "Field", QString(), QString(), false, true, label, label->getDomElement(), A::StringType,
        A::AttributeField, QString(), group, QString(), {}, -1, {});
    // Made without the flag: inserting it reported nothing.
    QVERIFY(model.getAssignmentItems().isEmpty());
    model.removeItem(assigned, ZAVTreeModelTypes::ActionOptions(ZAVTreeModelTypes::KeepDocument));
    // The flag is set while the item is outside the tree, so that the insert that follows is what
    // reports the assignment.
    assigned->setAttributeFlag(A::AttributeAssignment, true);
    model.insertItem(group, assigned, 0, ZAVTreeModelTypes::ActionOptions(ZAVTreeModelTypes::KeepDocument));
    QCOMPARE(model.getAssignmentItems(), QList<A *>{assigned});
    // A replay by undo or redo takes the item out of the index as well; only the variables left
    // without assignment stay as they are.
    model.removeItem(assigned, ZAVTreeModelTypes::ActionOptions(ZAVTreeModelTypes::KeepDocument | ZAVTreeModelTypes::FromUndoRedo));
    QVERIFY(model.getAssignmentItems().isEmpty());
    QVERIFY(model.getUnassignedVariables().isEmpty());
    // The flag is set again so that the insert does not depend on what the replayed removal left
    // of it.
    assigned->setAttributeFlag(A::AttributeAssignment, true);
    model.insertItem(group, assigned, 0, ZAVTreeModelTypes::ActionOptions(ZAVTreeModelTypes::KeepDocument));
    model.removeItem(assigned, ZAVTreeModelTypes::ActionOptions(ZAVTreeModelTypes::KeepDocument));
    QVERIFY(model.getAssignmentItems().isEmpty());
    // An ordinary removal clears the assignment flag on the item besides taking it out of the
    // model's list.
    QVERIFY(!assigned->getAttributeType().testFlag(A::AttributeAssignment));
    delete assigned;
}

void TstZAVTreeAttributeItem::lookupsByNameAndFlags()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}});
    A *name = A::findAttributeByFlags(label, A::AttributeName);
    QVERIFY(name);
    QCOMPARE(name->getAttributeName(), QStringLiteral("Name"));
    // Mask 0 finds the first attribute without flags ("Text"), not simply the first one.
    A *none = A::findAttributeByFlags(label, A::AttributeType());
    QVERIFY(none);
    QCOMPARE(none->getAttributeName(), QStringLiteral("Text"));
    // An empty name matches nothing, not even an attribute whose name is empty.
    QCOMPARE(A::findAttributeByName(label, QString()), nullptr);
    // Through an attribute the lookup searches its object and may find the attribute itself.
    QCOMPARE(A::findAttributeByName(name, QStringLiteral("Name")), name);
    QCOMPARE(A::findAttributeByFlags(name, A::AttributeX)->getAttributeName(), QStringLiteral("x"));
    // Both bits are needed.
    A *fc = A::findAttributeByName(label, QStringLiteral("FC"));
    fc->setAttributeFlag(A::AttributeCondition, true);
    // FC carries just one of the two bits at this point, so the combined mask must not find it
    // yet.
    QCOMPARE(A::findAttributeByFlags(label, A::AttributeCondition | A::AttributeAssignment), nullptr);
    fc->setAttributeFlag(A::AttributeAssignment, true);
    QCOMPARE(A::findAttributeByFlags(label, A::AttributeCondition | A::AttributeAssignment), fc);
    QCOMPARE(A::findAttributeByValueType(label, A::AlignmentType, false)->getAttributeName(), QStringLiteral("align"));
    // The last argument narrows the search: the same value type that finds "align" with false
    // finds nothing with true.
    QCOMPARE(A::findAttributeByValueType(label, A::AlignmentType, true), nullptr);
    QCOMPARE(A::findAttributeByName(nullptr, QStringLiteral("x")), nullptr);
    ZAVTreeItem record;
    // A plain tree item is neither an object nor an attribute, so there is nothing to collect from
    // it.
    QVERIFY(A::collectAttributeItems(&record).isEmpty());
}

void TstZAVTreeAttributeItem::collectOrderIsBreadthFirst()
{
    ZAVTreeObjectItem object(QStringLiteral("Label"));
    auto *header = new A(QStringLiteral("Head"));
    header->setAttributeType(A::AttributeHeader);
    auto *plain = new A(QStringLiteral("plain"));
    auto *row1 = new A(QStringLiteral("row1"));
    auto *row2 = new A(QStringLiteral("row2"));
    object.insertChild(0, header, ZAVTreeModelTypes::QuietAppend);
    object.insertChild(1, plain, ZAVTreeModelTypes::QuietAppend);
    header->insertChild(0, row1, ZAVTreeModelTypes::QuietAppend);
    header->insertChild(1, row2, ZAVTreeModelTypes::QuietAppend);
    // Both top rows come before the children of the first. Going depth first would put "plain"
    // last.
    QCOMPARE(A::collectAttributeItems(&object), (QList<A *>{header, plain, row1, row2}));
    // Starting from a nested row gives the same list, because the search goes to the owning object
    // first.
    QCOMPARE(A::collectAttributeItems(row2), (QList<A *>{header, plain, row1, row2}));
    QCOMPARE(row2->getOwnerObjectItem(), &object);
}

void TstZAVTreeAttributeItem::lookupsFollowChangedRows()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}});
    // The QPointer turns null with the deletion below, so the test holds no dangling pointer.
    QPointer<A> text = A::findAttributeByName(label, "T");
    QVERIFY(text);
    // A row taken away and deleted is no longer found.
    model.removeItem(text, ZAVTreeModelTypes::ActionOptions(ZAVTreeModelTypes::KeepDocument));
    QCOMPARE(A::findAttributeByName(label, "T"), nullptr);
    delete text;
    // The second lookup comes after the deletion, so a pointer remembered from an earlier search
    // would be noticed.
    QCOMPARE(A::findAttributeByName(label, "T"), nullptr);
    // A row added before the others is the first match.
    auto *early = new A(QStringLiteral("x"), QStringLiteral("X again"), QString(), A::DoubleType);
    model.insertItem(label, early, 0, ZAVTreeModelTypes::ActionOptions(ZAVTreeModelTypes::KeepDocument));
    // At row 0 of the label the new row comes before the "x" it already had, and the first match
    // wins.
    QCOMPARE(A::findAttributeByName(label, "x"), early);
    early->setAttributeType(A::AttributeX);
    // A flag set after insertion counts at once, and again the earlier row wins.
    QCOMPARE(A::findAttributeByFlags(label, A::AttributeX), early);
    // A composite key follows its key value.
    early->setAttributeType(A::AttributeCompositeKey);
    early->setItemProperty(QStringLiteral("CompositeKeyValue"), QStringLiteral("k1"));
    // The lookup name is the attribute name, a hyphen and the key value: "x" with "k1" is found as
    // "x-k1".
    QCOMPARE(A::findAttributeByName(label, "x-k1"), early);
    early->setItemProperty(QStringLiteral("CompositeKeyValue"), QStringLiteral("k2"));
    QCOMPARE(A::findAttributeByName(label, "x-k1"), nullptr);
    QCOMPARE(A::findAttributeByName(label, "x-k2"), early);
    // With a composite key the bare name no longer finds this row.
    QVERIFY(A::findAttributeByName(label, "x") != early);
    // A row made as the object child of another row is found too.
    A *general = ZAVTreeObjectModel::findOrCreateGroupItem("General", label, 1);
    QVERIFY(general);
    // The row is attached through its constructor, without an insert by the model, and the lookup
    // must still see it.
    auto *late = new A(QStringLiteral("late"), general);
    QCOMPARE(A::findAttributeByName(label, "late"), late);
}

void TstZAVTreeAttributeItem::typeNames()
{
    A parent(QStringLiteral("T"), QStringLiteral("Text"), QString(), A::StringType);
    QCOMPARE(parent.getTypeName(), QStringLiteral("Text"));
    auto *variant = new A(QStringLiteral("T"), QStringLiteral("Text"), QString(), A::StringType);
    variant->setAttributeType(A::AttributeCondition);
    QCOMPARE(variant->getTypeName(), QStringLiteral("Condition"));
    parent.insertChild(0, variant, ZAVTreeModelTypes::QuietAppend);
    // Only below another attribute does the type name gain a colon and the display name.
    QCOMPARE(variant->getTypeName(), QStringLiteral("Condition: Text"));
}

void TstZAVTreeAttributeItem::typedAccess()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label =
        ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}, {"T", "12a"}, {"visible", "0"}, {"C", "7"}});
    QString text;
    QVERIFY(A::getAttributeString(label, "T", text));
    QCOMPARE(text, QStringLiteral("12a"));
    int number = 99;
    QVERIFY(!A::getAttributeInt(label, "T", number));
    // "12a" is no whole number: the read fails and the caller's 99 stays untouched.
    QCOMPARE(number, 99);
    QVERIFY(A::getAttributeInt(label, "C", number));
    QCOMPARE(number, 7);
    QVERIFY(!A::getAttributeString(label, "missing", text));
    // Starts as true so that the false read from "0" is visible as a change.
    bool flag = true;
    QVERIFY(A::getAttributeBool(label, "visible", flag));
    QVERIFY(!flag);
    QVERIFY(A::getAttributeBoolByFlags(label, A::AttributeName, flag));
    QVERIFY(A::getAttributeStringByFlags(label, A::AttributeName, text));
    QCOMPARE(text, QStringLiteral("L1"));

    QVERIFY(A::setAttributeValue(label, "T", QStringLiteral("Hello"), false));
    QCOMPARE(label->getDomElement().attribute("T"), QStringLiteral("Hello"));
    // The spy is created after the first write, so it counts the signals of the next one alone.
    QSignalSpy changed(&model, &ZAVTreeModel::itemChanged);
    QVERIFY(A::setAttributeValueByFlags(label, A::AttributeX, 4.5, true));
    QCOMPARE(changed.count(), 1);
    // Doubles reach the XML with two decimals, so 4.5 is stored as "4.50" and still reads back as
    // 4.5.
    QCOMPARE(label->getDomElement().attribute("x"), QStringLiteral("4.50"));
    double x = 0;
    QVERIFY(A::getAttributeDoubleByFlags(label, A::AttributeX, x));
    QCOMPARE(x, 4.5);
    // Writing to an attribute the object does not have reports failure.
    QVERIFY(!A::setAttributeValue(label, "missing", 1, true));
}

void TstZAVTreeAttributeItem::geometryRoundTrip()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}, {"x", "10"}, {"y", "20"}, {"w", "100"}, {"h", "0"}});
    QRectF rect;
    QVERIFY(!A::getGeometry(label, rect));
    // A height of 0 makes the call return false, yet the rectangle is filled with the values that
    // were read.
    QCOMPARE(rect, QRectF(10, 20, 100, 0));
    QVERIFY(A::setGeometry(label, QRectF(1, 2, 30, 4)));
    QRectF back;
    QVERIFY(A::getGeometry(label, back));
    QCOMPARE(back, QRectF(1, 2, 30, 4));
    QCOMPARE(label->getDomElement().attribute("w"), QStringLiteral("30.00"));
}

void TstZAVTreeAttributeItem::textFormRoundTrip()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}, {"T", "Größe €"}});
    A *text = A::findAttributeByName(label, QStringLiteral("T"));
    QByteArray bytes;
    A::writeText(text, &bytes);
    // The bytes are UTF-8; the umlaut, the sharp s and the euro sign in the value would expose any
    // narrower encoding.
    const QString written = QString::fromUtf8(bytes);
    QVERIFY2(written.startsWith(QStringLiteral("UUID#=#") + model.getUuid().toString()), qPrintable(written));
    QVERIFY(written.contains(QStringLiteral("currentValue#=#Größe €")));
    QVERIFY(written.contains(QStringLiteral("description#=#Shown text")));

    A copy(QStringLiteral("other"));
    // The item passed in is filled and returned, so its earlier name "other" gives way to "T".
    QCOMPARE(A::readText(&copy, bytes), &copy);
    QCOMPARE(copy.getAttributeName(), QStringLiteral("T"));
    QCOMPARE(copy.getDataType(), int(A::StringType));
    QCOMPARE(copy.data(1, Qt::EditRole).toString(), QStringLiteral("Größe €"));
    QCOMPARE(copy.data(0, ZAVTreeRoles::DescriptionRole).toString(), QStringLiteral("Shown text"));
}

void TstZAVTreeAttributeItem::valuesAndDefaults()
{
    A item(QStringLiteral("w"), QStringLiteral("Width"), QStringLiteral("10"), A::IntType);
    QVERIFY(item.setData(1, 12, Qt::EditRole));
    item.deleteAttributeValue();
    // Deleting the value brings back the default, so 12 becomes 10 and not an empty cell.
    QCOMPARE(item.data(1, Qt::EditRole), QVariant(10));
    QVERIFY(item.equalsDefault(10));
    A font(QStringLiteral("font"), QStringLiteral("Font"), QStringLiteral("Arial"), A::FontType);
    // The default was given as plain text, yet it matches a FontString holding the same name.
    QVERIFY(font.equalsDefault(QVariant::fromValue(FontString(QStringLiteral("Arial")))));
    QVERIFY(!font.isFreeName(QString()));
    QVERIFY(font.isFreeName(QStringLiteral("anything")));
}

QTEST_MAIN(TstZAVTreeAttributeItem)
#include "tst_zavtreeattributeitem.moc"
