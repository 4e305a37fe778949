// Editing attribute rows: what setData writes into the item and the element for plain values,
// composite keys and conditional variants; partners that change together; assignments found and
// lost with their signals; refused edits that leave everything as it was; loading from elements.

#include "duravo.h"
#include "objectfixtures.h"
#include "zavitemroles.h"
#include "zavtreevaluetypes.h"
#include "zavxml.h"

#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

using A = ZAVTreeAttributeItem;

namespace {

// The object types differ in the rows they offer, and the tests lean on those differences. Label
// has "ref" beside "fmt" and "fld" while Button has "fmt" without "ref"; Field has "layout" beside
// "rows" while Label has "rows" alone. A defaultValue is the value at which an edit removes the
// attribute, so FC disappears from the element at black. The row with compositeKey "DEU" is looked
// up as "T-DEU", not as "T".
const QByteArray kCatalogue = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
 <ObjectAttributes>
  <Label>
   <Groups>
    <General>
     <Attribute name="Name" type="string"/>
     <Attribute name="Text" type="string"/>
     <Attribute name="FC" type="color" defaultValue="black"/>
     <Attribute name="h" type="int" defaultValue="1"/>
     <Attribute name="w" type="int" defaultValue="1"/>
     <Attribute name="rows" type="int"/>
     <Attribute name="col" type="int"/>
     <Attribute name="ref" type="string"/>
     <Attribute name="fmt" type="string"/>
     <Attribute name="fld" type="string"/>
     <Attribute name="T" type="string" compositeKey="DEU"/>
    </General>
   </Groups>
  </Label>
  <Field>
   <Groups>
    <General>
     <Attribute name="Name" type="string"/>
     <Attribute name="h" type="int" defaultValue="1"/>
     <Attribute name="rows" type="int"/>
     <Attribute name="layout" type="string"/>
    </General>
   </Groups>
  </Field>
  <Table>
   <Groups>
    <General>
     <Attribute name="Name" type="string"/>
     <Attribute name="rows" type="string"/>
     <Attribute name="sflfmt" type="string"/>
     <Attribute name="incRows" type="string"/>
    </General>
   </Groups>
  </Table>
  <Button>
   <Groups><General><Attribute name="Name" type="string"/><Attribute name="fmt" type="string"/></General></Groups>
  </Button>
  <UnknownObject>
   <Groups><General><Attribute name="Name" type="string"/></General></Groups>
  </UnknownObject>
 </ObjectAttributes>
</ROOT>
)";

// A conditional variant of the attribute below the object, bound to a fresh "xsl:when".
A *addVariant(ZAVTreeObjectModel &model, ZAVTreeObjectItem *object, const QString &name, QDomElement *when)
{
    // The object needs a catalogue row of the given name, because the variant is appended below
    // that row. The caller receives the "xsl:when" through the pointer and can check the XML apart
    // from what the row reports.
    QDomElement choose = ZAVXml::createElement(object->getDomElement(), QStringLiteral("xsl:choose"));
    *when = ZAVXml::createElement(choose, QStringLiteral("xsl:when"));
    // "0" is also the text that clearing a condition writes, so a fresh variant starts without a
    // condition.
    when->setAttribute(QStringLiteral("test"), QStringLiteral("0"));
    A *source = A::findAttributeByName(object, name);
    auto *variant = new A(name, name, QString(), A::StringType);
    model.appendItem(variant, source);
    // The flag is set before the element is read, so that initFromElement meets a conditional row
    // and takes the element as its branch and not as a plain object element.
    variant->setAttributeType(A::AttributeCondition);
    variant->initFromElement(*when);
    return variant;
}

} // namespace

// Edits attribute rows and checks after each kind of edit that the row, its DOM element and, where
// they matter, the signals, the model's assignment list and the undo stack agree. initTestCase
// loads the catalogue first, since the rows of later objects come from it. Tests on whole objects
// build their own document and model, so no assignment or value carries over between them. Edits
// go in through setData on a row or through the static setAttributeValue on an object. Tests on a
// single row create the item on the stack without a model.
class TstAttributeEditing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void plainValues();
    void assignmentFoundAndLost();
    void compositeKeyEntries();
    void conditionalShapes();
    void conditionTexts_data();
    void conditionTexts();
    void refusedConditionalValues_data();
    void refusedConditionalValues();
    void partners();
    void tableRows();
    void referenceSetsFormatAndField();
    void directFormatAndFieldEdits_data();
    void directFormatAndFieldEdits();
    void editValueRoleResets();
    void textOfTheElement();
    void initFromElement();
    void differsFromData();

private:
    // A member and not a local, because QTemporaryDir deletes its directory when destroyed; this
    // way it lasts for the whole run.
    QTemporaryDir mDir;
};

void TstAttributeEditing::initTestCase()
{
    // Qt Test runs this slot before the others and skips them all if it fails, so a broken
    // catalogue shows up once and not as a failure in every test.
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, kCatalogue));
}

void TstAttributeEditing::plainValues()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}, {"FC", "red"}});
    A *colour = A::findAttributeByName(label, "FC");
    // Both spies report assignments only. They are watched here to show that plain edits,
    // including the one that removes the attribute, emit neither signal.
    QSignalSpy added(colour, &A::signalNewAssignmentAttribute);
    QSignalSpy removed(colour, &A::signalRemoveAssignmentAttribute);
    // The same colour again changes nothing.
    QVERIFY(!colour->setData(1, QColor(Qt::red), Qt::EditRole));
    // A text is compared after conversion to the row's type, so "red" equals the stored colour
    // just as QColor(Qt::red) does. setData returns false when nothing changed.
    QVERIFY(!colour->setData(1, QStringLiteral("red"), Qt::EditRole));
    QVERIFY(colour->setData(1, QColor(Qt::blue), Qt::EditRole));
    QCOMPARE(label->getDomElement().attribute("FC"), QStringLiteral("blue"));
    // The default removes the attribute.
    QVERIFY(colour->setData(1, QColor(Qt::black), Qt::EditRole));
    // Black is the catalogue default of FC, so the edit takes the attribute away and does not
    // write FC="black".
    QVERIFY(!label->getDomElement().hasAttribute("FC"));
    QCOMPARE(added.count() + removed.count(), 0);
}

void TstAttributeEditing::assignmentFoundAndLost()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}});
    A *text = A::findAttributeByName(label, "Text");
    QSignalSpy added(text, &A::signalNewAssignmentAttribute);
    QSignalSpy removed(text, &A::signalRemoveAssignmentAttribute);

    // The whole text is one reference: format FMT01, field NAME. It is stored in the element as
    // written, and the row gains the assignment flag.
    QVERIFY(text->setData(1, QStringLiteral("{$FMT01-NAME}"), Qt::EditRole));
    QCOMPARE(label->getDomElement().attribute("Text"), QStringLiteral("{$FMT01-NAME}"));
    QVERIFY(text->getAttributeType().testFlag(A::AttributeAssignment));
    // The assignment is a flag beside the value type, which stays StringType. The row therefore
    // still knows its own type once the assignment ends.
    QCOMPARE(text->getValueType(), int(A::StringType));
    QCOMPARE(added.count(), 1);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(model.getAssignmentItems(), QList<A *>{text});

    // Another field: the old assignment ends, the new one starts; the model still lists the item.
    QVERIFY(text->setData(1, QStringLiteral("OTHER (FMT02)"), Qt::EditRole));
    // The spies are not cleared, so the counts add up over the test. Replacing one assignment by
    // another emits one removal and one addition: added goes from 1 to 2, removed from 0 to 1.
    QCOMPARE(added.count(), 2);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(model.getAssignmentItems(), QList<A *>{text});

    QVERIFY(text->setData(1, QStringLiteral("Hello"), Qt::EditRole));
    // Plain text ends the assignment without starting another, so only the removal count rises.
    QCOMPARE(removed.count(), 2);
    QCOMPARE(added.count(), 2);
    QVERIFY(!text->getAttributeType().testFlag(A::AttributeAssignment));
    QVERIFY(model.getAssignmentItems().isEmpty());

    // Texts around an assignment or a field reference inside text make no assignment.
    QVERIFY(text->setData(1, QStringLiteral("x{$FMT01-NAME}"), Qt::EditRole));
    // The reference has to fill the whole value. With the leading "x" the text still goes into the
    // element unchanged, but the row counts as plain text. Conditional rows are stricter and
    // refuse the same text, see refusedConditionalValues.
    QVERIFY(!text->getAttributeType().testFlag(A::AttributeAssignment));
    QCOMPARE(label->getDomElement().attribute("Text"), QStringLiteral("x{$FMT01-NAME}"));
    QCOMPARE(added.count(), 2);
}

void TstAttributeEditing::compositeKeyEntries()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}, {"T", "ENG#=#Hi"}});
    A *text = A::findAttributeByName(label, "T-DEU");
    QVERIFY(text);
    // The attribute holds several languages in one text, as key#=#value entries. Only ENG is
    // present at the start, so the DEU row reads as empty although "T" exists.
    QCOMPARE(text->data(1, Qt::EditRole).toString(), QString());
    QVERIFY(text->setData(1, QStringLiteral("Hallo"), Qt::EditRole));
    // The entries are compared as a hash because their order within the attribute is not part of
    // the rule. What counts is that editing DEU keeps the ENG entry.
    QHash<QString, QString> table = GetDuravo()->convertToHash(label->getDomElement().attribute("T"));
    QCOMPARE(table, (QHash<QString, QString>{{"ENG", "Hi"}, {"DEU", "Hallo"}}));
    // Back to the default drops the entry only.
    QVERIFY(text->setData(1, QString(), Qt::EditRole));
    table = GetDuravo()->convertToHash(label->getDomElement().attribute("T"));
    QCOMPARE(table, (QHash<QString, QString>{{"ENG", "Hi"}}));
}

void TstAttributeEditing::conditionalShapes()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}});
    QDomElement when;
    A *variant = addVariant(model, label, "Text", &when);
    // The row's element moves with the shape of its value: the "xsl:when" while there is no value,
    // the "xsl:attribute" for plain text, the "xsl:value-of" for an assignment. Code that keeps
    // the result of getDomElement across an edit may hold the wrong node.
    QCOMPARE(variant->getDomElement(), when);

    QVERIFY(variant->setData(1, QStringLiteral("5"), Qt::EditRole));
    QDomElement attribute = when.firstChildElement();
    QCOMPARE(attribute.nodeName(), QStringLiteral("xsl:attribute"));
    QCOMPARE(attribute.attribute("name"), QStringLiteral("Text"));
    QCOMPARE(attribute.text(), QStringLiteral("5"));
    QCOMPARE(variant->getDomElement(), attribute);

    QVERIFY(variant->setData(1, QStringLiteral("{$FMT01-NAME}"), Qt::EditRole));
    QDomElement valueOf = attribute.firstChildElement();
    QCOMPARE(valueOf.nodeName(), QStringLiteral("xsl:value-of"));
    // The select holds the expression without the braces of the attribute form: "{$FMT01-NAME}"
    // becomes "$FMT01-NAME".
    QCOMPARE(valueOf.attribute("select"), QStringLiteral("$FMT01-NAME"));
    QCOMPARE(attribute.childNodes().count(), 2); // the emptied text and the value-of
    QCOMPARE(attribute.text(), QString());

    // The display form of an assignment writes the same select.
    QVERIFY(variant->setData(1, QStringLiteral("FIELD (FMT02)"), Qt::EditRole));
    // The display form names the field first and the format in brackets, the select the other way
    // round: "FIELD (FMT02)" gives "$FMT02-FIELD".
    QCOMPARE(variant->getDomElement().attribute("select"), QStringLiteral("$FMT02-FIELD"));

    QVERIFY(variant->setData(1, QStringLiteral("5"), Qt::EditRole));
    // Going back to plain text has to take the "xsl:value-of" out, or the output would hold the
    // field's value as well as "5". The handle taken earlier still sees this, because QDomElement
    // copies share one node.
    QVERIFY(attribute.firstChildElement().isNull());
    QCOMPARE(attribute.text(), QStringLiteral("5"));
    QCOMPARE(variant->getDomElement(), attribute);

    // The variant reads back from its element.
    A reread(QStringLiteral("Text"), QStringLiteral("Text"), QString(), A::StringType);
    // As in addVariant, the flag comes before the reading. This item has no model, so everything
    // it reports comes from the XML.
    reread.setAttributeType(A::AttributeCondition);
    when.setAttribute(QStringLiteral("test"), QStringLiteral("($FMT01-IN03 = '1')"));
    reread.initFromElement(attribute);
    QCOMPARE(reread.data(1, Qt::EditRole).toString(), QStringLiteral("5"));
    // The item was given the "xsl:attribute", yet column 0 shows the condition, which stands in
    // the "test" of the enclosing "xsl:when". The indicator IN03 compared with 1 in format FMT01
    // is shown as "IN03=1 (FMT01)".
    QCOMPARE(reread.data(0, Qt::DisplayRole).toString(), QStringLiteral("IN03=1 (FMT01)"));
}

void TstAttributeEditing::conditionTexts_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("taken");
    // The text expected in "xsl:when" afterwards. For refused rows it is the condition that
    // conditionTexts sets first, so the two places must change together.
    QTest::addColumn<QString>("test");
    QTest::newRow("an indicator condition") << "($FMT01-IN03 = '1')" << true << "($FMT01-IN03 = '1')";
    QTest::newRow("a negated one") << "not($FMT01-IN03 = '0')" << true << "not($FMT01-IN03 = '0')";
    QTest::newRow("clearing writes 0") << "" << true << "0";
    QTest::newRow("free text is refused") << "visible" << false << "($FMT09-IN01 = '1')";
    // The text begins with a valid condition, but it has to be one condition as a whole. Taking
    // just the part that matches would silently lose "or true()" and change when the branch
    // applies.
    QTest::newRow("a condition inside an expression is refused") << "($FMT01-IN03 = '1') or true()" << false
                                                                  << "($FMT09-IN01 = '1')";
}

void TstAttributeEditing::conditionTexts()
{
    QFETCH(QString, condition);
    QFETCH(bool, taken);
    QFETCH(QString, test);
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}});
    QDomElement when;
    A *variant = addVariant(model, label, "Text", &when);
    // This starting condition differs from every condition in the data, so a refused edit can be
    // told from one that was written.
    QVERIFY(variant->setData(0, QStringLiteral("($FMT09-IN01 = '1')"), Qt::EditRole));
    // The value creates the "xsl:attribute" from which the condition is read back below.
    QVERIFY(variant->setData(1, QStringLiteral("5"), Qt::EditRole));
    QCOMPARE(variant->setData(0, condition, Qt::EditRole), taken);
    QCOMPARE(when.attribute("test"), test);
    // "0" reads back as no condition.
    if (test == QLatin1String("0")) {
        A reread(QStringLiteral("Text"), QStringLiteral("Text"), QString(), A::StringType);
        reread.setAttributeType(A::AttributeCondition);
        reread.initFromElement(variant->getDomElement());
        QCOMPARE(reread.data(0, Qt::EditRole).value<ConditionString>().getKind(), int(ConditionString::EmptyCondition));
    }
}

void TstAttributeEditing::refusedConditionalValues_data()
{
    // Each value contains a reference to a field but has more around it, so it is neither plain
    // text nor an assignment, the two shapes a conditional row can write.
    QTest::addColumn<QString>("value");
    QTest::newRow("text around an assignment") << "x{$FMT01-NAME}";
    QTest::newRow("an expression naming a field") << "{concat($FMT01-NAME, 'x')}";
    QTest::newRow("a display form inside text") << "see NAME (FMT01) here";
}

void TstAttributeEditing::refusedConditionalValues()
{
    QFETCH(QString, value);
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}});
    QDomElement when;
    A *variant = addVariant(model, label, "Text", &when);
    QVERIFY(variant->setData(1, QStringLiteral("5"), Qt::EditRole));
    // The whole document is kept as text, so a changed attribute or a stray element left by a
    // half-done edit would show, not just a changed value.
    const QString before = doc.toString();
    QVERIFY(!variant->setData(1, value, Qt::EditRole));
    QCOMPARE(doc.toString(), before);
    QCOMPARE(variant->data(1, Qt::EditRole).toString(), QStringLiteral("5"));
}

void TstAttributeEditing::partners()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}});
    QVERIFY(A::setAttributeValue(label, "h", 4, false));
    // The partner is written by the same call: "h" sets "rows" and, further down, "w" sets "col".
    QCOMPARE(label->getDomElement().attribute("rows"), QStringLiteral("4"));
    // "rows" of an object without "layout" leaves the height alone.
    QVERIFY(A::setAttributeValue(label, "rows", 6, false));
    // The pair works in one direction here. Label has no "layout", so "rows" becomes 6 while "h"
    // keeps the 4 from before. "w" and "col" follow each other both ways.
    QCOMPARE(label->getDomElement().attribute("h"), QStringLiteral("4"));
    QVERIFY(A::setAttributeValue(label, "w", 20, false));
    QCOMPARE(label->getDomElement().attribute("col"), QStringLiteral("20"));
    QVERIFY(A::setAttributeValue(label, "col", 30, false));
    QCOMPARE(label->getDomElement().attribute("w"), QStringLiteral("30"));
    int width = 0;
    // Reading through the row shows that the partner row was updated too, not only the XML
    // attribute.
    QVERIFY(A::getAttributeInt(label, "w", width));
    QCOMPARE(width, 30);

    ZAVTreeObjectItem *field = ObjectFixtures::addObject(model, doc, "Field", {{"Name", "F1"}, {"layout", "grid"}});
    QVERIFY(A::setAttributeValue(field, "rows", 3, false));
    // Field carries "layout", and with it "rows" drives the height: 3 rows give h="3".
    QCOMPARE(field->getDomElement().attribute("h"), QStringLiteral("3"));
}

void TstAttributeEditing::tableRows()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    QUndoStack stack;
    model.setUndoStack(&stack);
    ZAVTreeObjectItem *table = ObjectFixtures::addObject(model, doc, "Table", {{"Name", "T1"}});
    // The row is found by its flag and not by its name. "rows" exists on Label and Field as well,
    // but there it is a plain number.
    A *rows = A::findAttributeByFlags(table, A::AttributeRows);
    QVERIFY(rows->setData(1, QVariant::fromValue(AssignmentString("FMT02", QString())), Qt::EditRole));
    // The handle shares its node with the table's element, so later edits are visible through it.
    const QDomElement element = table->getDomElement();
    // A format without a field is enough. From FMT02 the row builds an expression that reads the
    // "rows" attribute of that format, while "sflfmt" takes the bare name and "incRows" its own
    // expression of the same form.
    QCOMPARE(element.attribute("rows"), QStringLiteral("{FMT02/@rows}"));
    QCOMPARE(element.attribute("sflfmt"), QStringLiteral("FMT02"));
    QCOMPARE(element.attribute("incRows"), QStringLiteral("{FMT02/@incRows}"));
    QCOMPARE(rows->data(1, Qt::EditRole).value<AssignmentString>().getFormat(), QStringLiteral("FMT02"));
    // The partners went through the model: one undo command each.
    QCOMPARE(stack.count(), 2);

    // A format that is no name never reaches the expression.
    QVERIFY(!rows->setData(1, QVariant::fromValue(AssignmentString("A]/x|y", QString())), Qt::EditRole));
    QCOMPARE(element.attribute("rows"), QStringLiteral("{FMT02/@rows}"));
}

void TstAttributeEditing::referenceSetsFormatAndField()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}});
    A *ref = A::findAttributeByName(label, "ref");
    QVERIFY(ref->setData(1, QStringLiteral("NAME (FMT01)"), Qt::EditRole));
    // One edit of "ref" fills two other attributes: "NAME (FMT01)" is split into the format for
    // "fmt" and the field for "fld".
    QCOMPARE(label->getDomElement().attribute("fmt"), QStringLiteral("FMT01"));
    QCOMPARE(label->getDomElement().attribute("fld"), QStringLiteral("NAME"));
    // "ref" itself is never written here; the pair holds the information, and the row puts its
    // display text together again from it.
    QVERIFY(!label->getDomElement().hasAttribute("ref"));
    QString text;
    QVERIFY(A::getAttributeString(label, "fmt", text));
    QCOMPARE(text, QStringLiteral("FMT01"));
    QVERIFY(ref->getAttributeType().testFlag(A::AttributeAssignment));
    QCOMPARE(ref->data(1, Qt::DisplayRole).toString(), QStringLiteral("NAME (FMT01)"));
}

void TstAttributeEditing::directFormatAndFieldEdits_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<bool>("taken");
    // On a Label these two attributes are written through "ref", as the test before shows, and an
    // edit of one alone could leave the pair out of step. Button has no "ref" row, and its "fmt"
    // can be edited directly.
    QTest::newRow("fld of a label") << "Label" << "fld" << false;
    QTest::newRow("fmt of a label") << "Label" << "fmt" << false;
    QTest::newRow("fmt of a button") << "Button" << "fmt" << true;
}

void TstAttributeEditing::directFormatAndFieldEdits()
{
    QFETCH(QString, type);
    QFETCH(QString, attribute);
    QFETCH(bool, taken);
    QDomDocument doc;
    ZAVTreeObjectModel model;
    QUndoStack stack;
    model.setUndoStack(&stack);
    ZAVTreeObjectItem *object = ObjectFixtures::addObject(model, doc, type, {{"Name", "O1"}, {attribute, "OLD"}});
    A *item = A::findAttributeByName(object, attribute);
    // The spy starts after the object was added, so signals from building the rows do not count.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QCOMPARE(A::setAttributeValue(object, attribute, QStringLiteral("NEW"), true), taken);
    // A refused edit has to leave no trace: no undo command, no dataChanged, and the old text in
    // both the element and the row.
    QCOMPARE(stack.count(), taken ? 1 : 0);
    QCOMPARE(changed.isEmpty(), !taken);
    QCOMPARE(object->getDomElement().attribute(attribute), taken ? QStringLiteral("NEW") : QStringLiteral("OLD"));
    QCOMPARE(item->data(1, Qt::EditRole).toString(), taken ? QStringLiteral("NEW") : QStringLiteral("OLD"));
    // Directly on the item as well.
    QCOMPARE(item->setData(1, QStringLiteral("OTHER"), Qt::EditRole), taken);
    QCOMPARE(object->getDomElement().attribute(attribute), taken ? QStringLiteral("OTHER") : QStringLiteral("OLD"));
}

void TstAttributeEditing::editValueRoleResets()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}, {"FC", "{$FMT01-COLOR}"}});
    A *colour = A::findAttributeByName(label, "FC");
    QVERIFY(colour->getAttributeType().testFlag(A::AttributeAssignment));
    QSignalSpy removed(colour, &A::signalRemoveAssignmentAttribute);
    // An invalid value under this role resets the row: the assignment ends with its signal, the
    // colour returns to the catalogue default, and the attribute leaves the element.
    QVERIFY(colour->setData(1, QVariant(), ZAVTreeRoles::EditValueRole));
    QCOMPARE(removed.count(), 1);
    QVERIFY(!colour->getAttributeType().testFlag(A::AttributeAssignment));
    // The row is a colour again, so the editor chosen by value type fits the restored value.
    QCOMPARE(colour->getValueType(), int(A::ColorType));
    QCOMPARE(colour->data(1, Qt::EditRole).value<QColor>(), QColor(Qt::black));
    QVERIFY(!label->getDomElement().hasAttribute("FC"));
}

void TstAttributeEditing::textOfTheElement()
{
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("Label"));
    A text(QStringLiteral("content"), QStringLiteral("Content"), QString(), A::StringType);
    // With this flag the value is the text inside the element, and no attribute called "content"
    // is involved.
    text.setAttributeType(A::AttributeText);
    text.setDomElement(element);
    QVERIFY(text.setData(1, QStringLiteral("first"), Qt::EditRole));
    QCOMPARE(element.text(), QStringLiteral("first"));
    QVERIFY(text.setData(1, QStringLiteral("second"), Qt::EditRole));
    QCOMPARE(element.text(), QStringLiteral("second"));
    QCOMPARE(text.data(1, Qt::DisplayRole).toString(), QStringLiteral("second"));
    // The second edit replaces the text. Appending another text node would make the count 2 and
    // the text "firstsecond".
    QCOMPARE(element.childNodes().count(), 1);
}

void TstAttributeEditing::initFromElement()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label =
        ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}, {"fmt", "FMT01"}, {"fld", "NAME"}, {"h", "7"}});
    A *ref = A::findAttributeByName(label, "ref");
    // Loading runs the split of referenceSetsFormatAndField backwards: "fmt" and "fld" in the
    // element make "ref" an assignment although "ref" is absent. The model lists it once, not once
    // per attribute.
    QVERIFY(ref->getAttributeType().testFlag(A::AttributeAssignment));
    QCOMPARE(model.getAssignmentItems().count(), 1);
    QCOMPARE(A::findAttributeByName(label, "h")->data(1, Qt::EditRole), QVariant(7));
    QCOMPARE(A::findAttributeByName(label, "h")->data(0, Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));

    // An initial value goes through editing into the element and is used once.
    A item(QStringLiteral("w"), QStringLiteral("Width"), QStringLiteral("1"), A::IntType);
    // The property must be set before initFromElement, which uses it. The element has no "w", and
    // 12 differs from the default 1, so the attribute is written.
    item.setItemProperty(QStringLiteral("initValue"), 12);
    item.setAttributeType(A::AttributeExpert);
    QDomElement element = doc.createElement(QStringLiteral("Label"));
    item.initFromElement(element);
    QCOMPARE(element.attribute("w"), QStringLiteral("12"));
    // The property is gone after its use, so a later initFromElement cannot put 12 over a value
    // edited since.
    QVERIFY(!item.getItemProperty(QStringLiteral("initValue")).isValid());
    // The expert flag shows in the text colour: dark grey here, black for the ordinary row "h"
    // above.
    QCOMPARE(item.data(0, Qt::ForegroundRole).value<QColor>(), QColor("#4C4C4C"));
}

void TstAttributeEditing::differsFromData()
{
    A colour(QStringLiteral("FC"), QStringLiteral("Colour"), QStringLiteral("red"), A::ColorType);
    // Without an element the row holds its default, red, and that is what the comparison uses.
    QVERIFY(!colour.differsFromData(1, QColor(Qt::red), Qt::EditRole));
    QVERIFY(colour.differsFromData(1, QColor(Qt::blue), Qt::EditRole));
    QVERIFY(colour.differsFromData(1, QFont(), Qt::FontRole));
    // Column 5 holds no data, so no value counts as a difference there and a caller would make no
    // edit for it.
    QVERIFY(!colour.differsFromData(5, QColor(Qt::blue), Qt::EditRole));
    A name(QStringLiteral("Name"), QStringLiteral("Name"), QString(), A::StringType);
    name.setAttributeType(A::AttributeName);
    QVERIFY(!name.differsFromData(1, QString(), Qt::EditRole));
    A variant(QStringLiteral("T"), QStringLiteral("T"), QString(), A::StringType);
    variant.setAttributeType(A::AttributeCondition);
    QVERIFY(variant.setData(0, QStringLiteral("($FMT01-IN03 = '1')"), Qt::EditRole));
    // A condition can be compared as a ConditionString or as text. The same condition is no
    // difference; IN04 in place of IN03 is one.
    QVERIFY(!variant.differsFromData(0, QVariant::fromValue(variant.data(0, Qt::EditRole).value<ConditionString>()),
                                     Qt::EditRole));
    QVERIFY(variant.differsFromData(0, QStringLiteral("($FMT01-IN04 = '1')"), Qt::EditRole));
}

QTEST_MAIN(TstAttributeEditing)
#include "tst_attributeediting.moc"
