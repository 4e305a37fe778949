// Changing the type of an object in a display (one undo step, same row and element place) and
// the intersection of several selected objects.

#include "objectfixtures.h"
#include "zavitemroles.h"
#include "zavtreemultiattributeitem.h"

#include <QUndoStack>
#include <QtTest>
#include "testsupport.h"

using A = ZAVTreeAttributeItem;

namespace {

// Name and w are common to Label, ComboBox and CheckBox; T belongs to the label alone, fld, fmt
// and sz to the combo box, cd, ud and D to the check box. The tests rely on these differences, and
// on there being no definition for a type called Gauge.
const QByteArray kCatalogue = R"(<ROOT><ObjectAttributes>
 <Display><Groups><General><Attribute name="Name" type="string"/></General></Groups></Display>
 <Label><Groups><General><Attribute name="Name" type="string"/><Attribute name="T" type="string"/>
  <Attribute name="w" type="int"/></General></Groups></Label>
 <ComboBox><Groups><General><Attribute name="Name" type="string"/><Attribute name="fld" type="string"/>
  <Attribute name="fmt" type="string"/><Attribute name="sz" type="int"/><Attribute name="w" type="int"/>
  </General></Groups></ComboBox>
 <CheckBox><Groups><General><Attribute name="Name" type="string"/><Attribute name="cd" type="string"/>
  <Attribute name="ud" type="string"/><Attribute name="D" type="string"/><Attribute name="w" type="int"/>
  </General></Groups></CheckBox>
</ObjectAttributes></ROOT>)";

// The combo box stands between two labels, so an object put back at the wrong place shows up in
// the order. L1 has no w of its own, and the two VE values are what the check box later takes as
// cd and ud.
const char *kDisplay = R"(<Display Name="D"><Label Name="L1" T="one"/><ComboBox Name="C1" fld="F" fmt="H" sz="3" w="9"><VE value="Y"/><VE value="N"/></ComboBox><Label Name="L2" T="two" w="4"/></Display>)";

// A fresh document, model and undo stack for one test. Members are destroyed in reverse order, so
// the stack and its commands go first, then the model, then the document they refer to.
struct Display
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    QUndoStack stack;
    ZAVTreeObjectItem *display = nullptr;
    Display()
    {
        doc.setContent(QByteArray(kDisplay));
        // The stack is attached before the tree is built, yet the tests expect a count of 0 or 1
        // afterwards: building from the document must not record undo steps.
        model.setUndoStack(&stack);
        model.getRootItem()->setDomElement(doc.documentElement());
        model.buildFromElement(model.getRootItem(), doc.documentElement());
        display = model.findObjectItem("D");
    }
    // Reads the order from the tree, in the same "Type:Name" form that elements() reads from the
    // document, so one expected list can check both sides.
    QStringList children() const
    {
        QStringList names;
        for (ZAVTreeObjectItem *child : ZAVTreeObjectItem::collectChildObjects(display, true))
            names << child->getTypeName() + QLatin1Char(':') + child->objectName();
        return names;
    }
    QStringList elements() const
    {
        QStringList tags;
        // Walks the direct child elements of the display only, so the VE entries inside the combo
        // box do not appear in the list.
        for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            tags << e.tagName() + QLatin1Char(':') + e.attribute("Name");
        return tags;
    }
};

} // namespace

class TstObjectTypeChange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void comboBoxBecomesCheckBox();
    void typeWithoutDefinitionChangesNothing();
    void textsTheNewTypeNoLongerUsesGo();
    void intersectionOfTwoLabels();
    void intersectionOfDifferentTypes();
    void intersectionIsReplaced();

private:
    QTemporaryDir mDir;
};

void TstObjectTypeChange::initTestCase()
{
    // Qt Test runs this slot before the tests, so the catalogue is in place when the first Display
    // builds its tree.
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, kCatalogue));
}

void TstObjectTypeChange::comboBoxBecomesCheckBox()
{
    Display d;
    // An indent of -1 adds no whitespace, so the texts taken before and after can be compared as
    // they are.
    const QString before = d.doc.toString(-1);
    ZAVTreeObjectItem *combo = d.model.findObjectItem("C1");
    QVERIFY(d.model.changeObjectType(combo, "CheckBox"));
    // Replacing the element, moving the values and swapping the tree item must together make a
    // single command, or one undo would leave the object half changed.
    QCOMPARE(d.stack.count(), 1);
    QCOMPARE(d.children(), (QStringList{"Label:L1", "CheckBox:C1", "Label:L2"}));
    QCOMPARE(d.elements(), (QStringList{"Label:L1", "CheckBox:C1", "Label:L2"}));
    ZAVTreeObjectItem *check = d.model.findObjectItem("C1");
    // The change puts a new item in the tree instead of retyping the old one; a caller has to look
    // the object up again afterwards.
    QVERIFY(check && check != combo);
    const QDomElement element = check->getDomElement();
    QCOMPARE(element.parentNode(), QDomNode(d.doc.documentElement()));
    // The first VE value Y becomes cd and the second, N, becomes ud. Format H and field F are
    // joined into D as {$H-F}, while w="9" is carried over because both types define it.
    QCOMPARE(element.attribute("cd"), QStringLiteral("Y"));
    QCOMPARE(element.attribute("ud"), QStringLiteral("N"));
    QCOMPARE(element.attribute("D"), QStringLiteral("{$H-F}"));
    QCOMPARE(element.attribute("w"), QStringLiteral("9"));
    for (const char *gone : {"fld", "fmt", "sz"})
        QVERIFY2(!element.hasAttribute(gone), gone);
    QVERIFY(!A::findAttributeByName(check, "sz"));
    QCOMPARE(A::findAttributeByName(check, "cd")->data(1, Qt::EditRole).toString(), QStringLiteral("Y"));

    // One undo brings the combo box back as it was; redo changes it again.
    d.stack.undo();
    QCOMPARE(d.doc.toString(-1), before);
    QCOMPARE(d.children(), (QStringList{"Label:L1", "ComboBox:C1", "Label:L2"}));
    // Undo brings back the very same item, not a copy, so the replaced item has to stay alive for
    // as long as the command may be undone.
    QCOMPARE(d.model.findObjectItem("C1"), combo);
    d.stack.redo();
    QCOMPARE(d.elements(), (QStringList{"Label:L1", "CheckBox:C1", "Label:L2"}));
    QCOMPARE(d.children(), (QStringList{"Label:L1", "CheckBox:C1", "Label:L2"}));
}

void TstObjectTypeChange::typeWithoutDefinitionChangesNothing()
{
    Display d;
    const QString before = d.doc.toString(-1);
    ZAVTreeObjectItem *label = d.model.findObjectItem("L1");
    // Three refusals: a type the catalogue does not define, an empty type, and the root item,
    // which is no object of the display. Each must return before anything is touched, so not even
    // an empty undo step may appear.
    QVERIFY(!d.model.changeObjectType(label, "Gauge"));
    QVERIFY(!d.model.changeObjectType(label, QString()));
    QVERIFY(!d.model.changeObjectType(d.model.getRootItem(), "Label"));
    QCOMPARE(d.doc.toString(-1), before);
    QCOMPARE(d.stack.count(), 0);
    QCOMPARE(d.model.findObjectItem("L1"), label);
    QCOMPARE(d.children(), (QStringList{"Label:L1", "ComboBox:C1", "Label:L2"}));
}

void TstObjectTypeChange::textsTheNewTypeNoLongerUsesGo()
{
    Display d;
    ZAVTreeObjectItem *label = d.model.findObjectItem("L1");
    QDomElement element = label->getDomElement();
    // T now refers to the TR entry with id 1 through the text #tr#1. Both are written straight
    // into the document, so reloadAttributes() is needed to bring the tree rows in line.
    element.setAttribute("T", "#tr#1");
    QDomElement text = d.doc.createElement("TR");
    text.setAttribute("id", "1");
    element.appendChild(text);
    label->reloadAttributes();
    QVERIFY(d.model.changeObjectType(label, "CheckBox"));
    const QDomElement changed = d.model.findObjectItem("L1")->getDomElement();
    QCOMPARE(changed.tagName(), QStringLiteral("CheckBox"));
    QVERIFY(!changed.hasAttribute("T"));
    // The text entry no attribute refers to any more went with the change.
    QVERIFY(changed.firstChildElement("TR").isNull());
    // The TR entry was removed as part of the same command, so this one undo has to restore it
    // together with T.
    d.stack.undo();
    QCOMPARE(d.model.findObjectItem("L1")->getDomElement().firstChildElement("TR").attribute("id"), QStringLiteral("1"));
}

void TstObjectTypeChange::intersectionOfTwoLabels()
{
    Display d;
    const QString before = d.doc.toString(-1);
    ZAVTreeObjectItem *one = d.model.findObjectItem("L1");
    ZAVTreeObjectItem *two = d.model.findObjectItem("L2");
    const QModelIndex shown = d.model.createIntersectionItem({d.model.index(one, 0), d.model.index(two, 0)});
    QVERIFY(shown.isValid());
    auto *intersection = qobject_cast<ZAVTreeObjectItem *>(d.model.getItem(shown));
    QCOMPARE(intersection, d.model.getIntersectionItem());
    // The intersection is the last child of the root, beside the display and not inside it, and it
    // adds nothing to the document.
    QCOMPARE(intersection->parentItem(), d.model.getRootItem());
    QCOMPARE(intersection->row(), d.model.getRootItem()->childCount() - 1);
    QCOMPARE(intersection->objectName(), QStringLiteral("Intersection"));
    QCOMPARE(intersection->data(0, ZAVTreeRoles::TypeNameRole).toString(), QStringLiteral("Intersection"));
    QCOMPARE(d.doc.toString(-1), before);

    auto *name = qobject_cast<ZAVTreeMultiAttributeItem *>(intersection->attributeByKey("Name"));
    auto *text = qobject_cast<ZAVTreeMultiAttributeItem *>(intersection->attributeByKey("T"));
    auto *width = qobject_cast<ZAVTreeMultiAttributeItem *>(intersection->attributeByKey("w"));
    QVERIFY(name && text && width);
    // Every object has its own name, so the Name row is hidden and lists no attributes; an edit
    // there has nothing to reach.
    QVERIFY(name->getAttributeType().testFlag(A::AttributeHidden));
    QVERIFY(name->getAttributeItems().isEmpty());
    QVERIFY(!text->getAttributeType().testFlag(A::AttributeHidden));
    // The row lists the attributes in the order of the selection. Their values "one" and "two"
    // differ, which is why the row shows "Not Equal" instead of a value.
    QCOMPARE(text->getAttributeItems(), (QList<A *>{A::findAttributeByName(one, "T"), A::findAttributeByName(two, "T")}));
    QCOMPARE(text->data(1, Qt::DisplayRole).toString(), QStringLiteral("Not Equal"));

    // One edit of the row reaches both objects, one undo step each.
    QVERIFY(d.model.setData(text, 1, QStringLiteral("same"), Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(one->getDomElement().attribute("T"), QStringLiteral("same"));
    QCOMPARE(two->getDomElement().attribute("T"), QStringLiteral("same"));
    QCOMPARE(text->data(1, Qt::DisplayRole).toString(), QStringLiteral("same"));
    // Undoing the shared edit completely therefore takes two undo calls, one per label.
    QCOMPARE(d.stack.count(), 2);
}

void TstObjectTypeChange::intersectionOfDifferentTypes()
{
    Display d;
    const QString before = d.doc.toString(-1);
    ZAVTreeObjectItem *label = d.model.findObjectItem("L2");
    ZAVTreeObjectItem *combo = d.model.findObjectItem("C1");
    const QModelIndex shown = d.model.createIntersectionItem({d.model.index(label, 0), d.model.index(combo, 0)});
    QVERIFY(shown.isValid());
    ZAVTreeObjectItem *intersection = d.model.getIntersectionItem();
    auto *text = qobject_cast<ZAVTreeMultiAttributeItem *>(intersection->attributeByKey("T"));
    auto *width = qobject_cast<ZAVTreeMultiAttributeItem *>(intersection->attributeByKey("w"));
    // The combo box has no text: the row is marked and lists the label's only.
    QVERIFY(text->getAttributeType().testFlag(A::AttributeHidden));
    QCOMPARE(text->getAttributeItems(), QList<A *>{A::findAttributeByName(label, "T")});
    QVERIFY(!width->getAttributeType().testFlag(A::AttributeHidden));
    // Both types define w, so the row covers both objects although their values, 4 and 9, differ.
    QCOMPARE(width->getAttributeItems().size(), 2);
    QCOMPARE(d.doc.toString(-1), before);

    // Fewer than two, or an entry that is no object, give no intersection.
    QVERIFY(!d.model.createIntersectionItem({d.model.index(label, 0)}).isValid());
    // Two entries are enough in number, but the first is an attribute row; one such entry rejects
    // the whole selection.
    QVERIFY(!d.model.createIntersectionItem({d.model.index(A::findAttributeByName(label, "T"), 0),
                                             d.model.index(label, 0)})
                 .isValid());
}

void TstObjectTypeChange::intersectionIsReplaced()
{
    Display d;
    const QString before = d.doc.toString(-1);
    const QModelIndexList three{d.model.indexOfObjectItem("L1"), d.model.indexOfObjectItem("C1"),
                                d.model.indexOfObjectItem("L2")};
    QVERIFY(d.model.createIntersectionItem(three).isValid());
    // A QPointer becomes null when its object is deleted, which lets the test follow the old
    // intersection without touching freed memory.
    QPointer<ZAVTreeObjectItem> first = d.model.getIntersectionItem();
    QVERIFY(d.model.createIntersectionItem(three).isValid());
    QVERIFY(d.model.getIntersectionItem() != first.data());
    // Counting below the root shows that the old intersection was taken out of the tree, not just
    // forgotten by getIntersectionItem().
    int intersections = 0;
    for (ZAVTreeItem *child : d.model.getRootItem()->getChildItems())
        intersections += child->objectName() == QLatin1String("Intersection") ? 1 : 0;
    QCOMPARE(intersections, 1);
    ZAV_TRY_VERIFY(!first);
    QCOMPARE(d.doc.toString(-1), before);
}

// The slots of a test class run in the order of their declaration, each with a Display of its own,
// so none depends on what another left behind.
QTEST_MAIN(TstObjectTypeChange)
#include "tst_objecttypechange.moc"
