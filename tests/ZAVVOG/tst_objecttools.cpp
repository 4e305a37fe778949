// Editing tools of the object tree: record variables dropped on an object, the model's insertion
// hook for conditional attributes and modes, combo box and check box conversion, and the sizes
// of choices, spin boxes and fields.

#include "objectfixtures.h"
#include "zavtreecatalogmodel.h"
#include "zavtreemultiattributeitem.h"
#include "dataformaterfieldtypes.h"
#include "zavitemroles.h"
#include "zavtreevaluetypes.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QFont>
#include "duravo.h"
#include <QUndoStack>
#include <QtTest>

using A = ZAVTreeAttributeItem;
using Variable = QHash<QString, QString>;

namespace {

// Tests pick an object type for what its catalogue entry has or lacks. "Small" has Variable and sz
// but no da, ref, fmt or prefix, so it serves the rows where a dropped variable finds no place.
// "ComboBox" has no h, so its expected sizes end in an empty height. Adding an attribute to one of
// these types can turn a refusal row into a success.
const QByteArray kCatalogue = R"(<ROOT><ObjectAttributes>
 <Field><Groups><General>
  <Attribute name="Name" type="string"/><Attribute name="Variable" type="string"/>
  <Attribute name="ref" type="string"/><Attribute name="fmt" type="string"/><Attribute name="fld" type="string"/>
  <Attribute name="sz" type="int"/><Attribute name="d" type="int"/>
  <Attribute name="ft" type="fieldType"/><Attribute name="da" type="string"/>
  <Attribute name="w" type="double"/><Attribute name="h" type="int"/>
  <Attribute name="ec" type="string"/><Attribute name="ast" type="bool"/><Attribute name="qm" type="bool"/>
  <Attribute name="prefix" type="string"/><Attribute name="suffix" type="string"/>
  <Attribute name="prefixSpace" type="bool"/><Attribute name="suffixSpace" type="bool"/>
  <Attribute name="fs" type="fontsizestring"/><Attribute name="b" type="bool"/>
 </General></Groups></Field>
 <Small><Groups><General>
  <Attribute name="Name" type="string"/><Attribute name="Variable" type="string"/><Attribute name="sz" type="int"/>
 </General></Groups></Small>
 <ComboBox><Groups><General>
  <Attribute name="Name" type="string"/><Attribute name="sz" type="int"/><Attribute name="w" type="int"/>
 </General></Groups></ComboBox>
 <RadioGroup><Groups><General>
  <Attribute name="Name" type="string"/><Attribute name="w" type="int"/><Attribute name="h" type="int"/>
  <Attribute name="layout" type="string"/>
 </General></Groups></RadioGroup>
 <ColorComboBox><Groups><General>
  <Attribute name="Name" type="string"/><Attribute name="sz" type="int"/><Attribute name="w" type="int"/>
  <Attribute name="h" type="int"/>
 </General></Groups></ColorComboBox>
 <UnknownObject><Groups><General><Attribute name="Name" type="string"/></General></Groups></UnknownObject>
</ObjectAttributes></ROOT>)";

// Builds the hash in the form a drop delivers it. A key given twice keeps its last value, since
// QHash::insert replaces.
QHash<QString, QString> variable(const QList<QPair<QString, QString>> &entries)
{
    QHash<QString, QString> hash;
    for (const auto &e : entries)
        hash.insert(e.first, e.second);
    return hash;
}

// Reads an attribute through its item rather than from the DOM, so the tests see what the tree
// holds in column 1.
QString value(ZAVTreeItem *object, const QString &name)
{
    A *a = A::findAttributeByName(object, name);
    // An attribute the type does not have answers with a marker, which keeps it apart from an
    // attribute that is there but empty.
    if (!a)
        return QStringLiteral("<none>");
    // String attributes can hold an AssignmentString, a custom type that QVariant::toString cannot
    // turn into text without a registered converter, so it is unpacked by hand. Plain numbers and
    // strings take the last return.
    const QVariant v = a->data(1, Qt::EditRole);
    if (v.userType() == qMetaTypeId<AssignmentString>())
        return v.value<AssignmentString>().getAssignmentString();
    return v.toString();
}

} // namespace

// Runs each tool of the object tree against small documents built in the test itself. Qt Test
// calls initTestCase first, which loads the catalogue the object types come from, then the other
// slots in the order declared here; a slot with a "_data" partner runs once per row of that table.
// Every test makes its own model, so the slots share nothing but the loaded catalogue and the
// directory used to load it. A slot that loads another catalogue therefore has to put this one
// back.
class TstObjectTools : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recordVariables_data();
    void recordVariables();
    void fieldVariableIsOneUndoStep();
    void insertionHookPutsConditionsBack_data();
    void insertionHookPutsConditionsBack();
    void insertionHookThroughUndo();
    void insertionHookForObjects();
    void renamingASubDisplay();
    void addingAndRemovingAMode();
    void choiceConversion_data();
    void choiceConversion();
    void choiceConversionRoundTrip();
    void choiceSizes_data();
    void choiceSizes();
    void fieldSizes_data();
    void fieldSizes();
    void fieldWidthFollowsItsFont();
    void multiAttributeRows();
    void multiAttributeEditsEachObjectOnce();
    void catalogueModel();

private:
    // Lives as long as the test object and is handed to each catalogue load. QTemporaryDir deletes
    // its folder when it is destroyed.
    QTemporaryDir mDir;
};

void TstObjectTools::initTestCase()
{
    // Without the catalogue the object types have no attributes to find, so a failure here makes
    // Qt Test skip the remaining test functions.
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, kCatalogue));
}

void TstObjectTools::recordVariables_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<Variable>("dropped");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("expected"); // name=value after the drop
    // The reference has the form {$format-field}. Where a type has fmt and fld, the indicator row
    // expects it split: "{$FMT01-CUSTNO}" gives fmt=FMT01 and fld=CUSTNO.
    const QString f = QStringLiteral("{$FMT01-CUSTNO}");
    // Variable and sz were never set here, so this row also fixes what an untouched attribute
    // reads as: empty for a string and 0 for an int. The later rows that expect "Variable=" and
    // "sz=0" mean untouched in the same sense.
    QTest::newRow("an empty hash changes nothing") << "Field" << Variable() << false
                                                   << QStringList{"Variable=", "sz=0"};
    // The reference lands in da and nowhere else. The Size of 5 is ignored for this variable type,
    // so the length of the object stays as it was.
    QTest::newRow("a display attribute variable")
        << "Field" << variable({{"VariableType", "DspAttr"}, {"VariableString", f}, {"Size", "5"}}) << true
        << QStringList{"da=" + f, "Variable=", "sz=0"};
    // There is no fallback to Variable when da is missing: the call answers false and writes
    // nothing, although "Small" could take both the variable and its length.
    QTest::newRow("a display attribute without its attribute")
        << "Small" << variable({{"VariableType", "DspAttr"}, {"VariableString", f}, {"Size", "5"}}) << false
        << QStringList{"Variable=", "sz=0"};
    QTest::newRow("an indicator goes to the reference only")
        << "Field" << variable({{"VariableType", "Indicator"}, {"VariableString", f}}) << true
        << QStringList{"ref=" + f, "fmt=FMT01", "fld=CUSTNO", "Variable="};
    QTest::newRow("an indicator without a reference attribute")
        << "Small" << variable({{"VariableType", "Indicator"}, {"VariableString", f}}) << false
        << QStringList{"Variable="};
    // Decimals has no attribute to go to on "Small", yet the call still succeeds. The reference
    // goes into Variable whole, braces included, and only the parts the type can hold are written.
    QTest::newRow("a field on an object with variable and length only")
        << "Small" << variable({{"VariableString", f}, {"Size", "12"}, {"Decimals", "2"}}) << true
        << QStringList{"Variable=" + f, "sz=12"};
    QTest::newRow("a length that is no number reads 0")
        << "Small" << variable({{"VariableString", f}, {"Size", "abc"}}) << true << QStringList{"Variable=" + f, "sz=0"};
    // A named destination is binding. If the object lacks it, the call fails rather than using
    // Variable instead.
    QTest::newRow("a destination the object lacks")
        << "Small" << variable({{"VariableString", f}, {"AttributeDestination", "missing"}}) << false
        << QStringList{"Variable="};
    // With a destination that exists the reference goes there and Variable stays empty, so one
    // drop fills one or the other.
    QTest::newRow("a destination the object has")
        << "Field" << variable({{"VariableString", f}, {"AttributeDestination", "prefix"}}) << true
        << QStringList{"prefix=" + f, "Variable="};
    // The refusal comes before the first write: sz stays 0 although a Size of 3 came along. The
    // next row expects the same for a reference whose closing brace is missing.
    QTest::newRow("a variable that is no field reference is refused")
        << "Small" << variable({{"VariableString", "CUSTNO"}, {"Size", "3"}}) << false
        << QStringList{"Variable=", "sz=0"};
    QTest::newRow("a variable with a broken reference is refused")
        << "Small" << variable({{"VariableString", "{$FMT01-CUSTNO"}, {"Size", "3"}}) << false
        << QStringList{"Variable=", "sz=0"};
}

void TstObjectTools::recordVariables()
{
    QFETCH(QString, type);
    QFETCH(Variable, dropped);
    QFETCH(bool, result);
    QFETCH(QStringList, expected);
    QDomDocument doc;
    ZAVTreeObjectModel model;
    // Each row starts from a fresh document and model, so an attribute written by one row cannot
    // satisfy the next.
    ZAVTreeObjectItem *object = ObjectFixtures::addObject(model, doc, type, {{"Name", "O1"}});
    QCOMPARE(object->assignRecordVariable(dropped), result);
    // Each entry is cut at its first "=", and the name is put back in front of the value for the
    // comparison. A failure then shows which attribute differs, for example "sz=0" against
    // "sz=12". qAsConst keeps the loop from detaching the list.
    for (const QString &entry : qAsConst(expected)) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        QCOMPARE(name + QLatin1Char('=') + value(object, name), entry);
    }
}

void TstObjectTools::fieldVariableIsOneUndoStep()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    QUndoStack stack;
    model.setUndoStack(&stack);
    // The model already has its undo stack when the object is added. The count of 1 checked below
    // therefore also relies on the fixture pushing no step of its own.
    ZAVTreeObjectItem *object = ObjectFixtures::addObject(model, doc, "Field", {{"Name", "O1"}, {"sz", "1"}});
    QSignalSpy simulation(&model, &ZAVTreeModel::triggerSimulation);
    QVERIFY(object->assignRecordVariable(variable({{"VariableString", "{$FMT01-AMOUNT}"},
                                                   {"Size", "9"},
                                                   {"Decimals", "2"},
                                                   {"FieldType", "16"},
                                                   {"FieldTypeSetting", "3"}})));
    // One drop writes the variable, length, decimals and field type, but the user takes it back
    // with a single undo. If each attribute pushed its own command, the count would be higher and
    // one undo would leave the field half changed.
    QCOMPARE(stack.count(), 1);
    // Only a lower bound is checked, as more than one of the written attributes may ask for the
    // simulation.
    QVERIFY(simulation.count() >= 1);
    // QDomElement is a handle to a shared node, so this one copy shows the state after the drop,
    // after the undo and after the redo without being fetched again.
    const QDomElement element = object->getDomElement();
    QCOMPARE(element.attribute("Variable"), QStringLiteral("{$FMT01-AMOUNT}"));
    QCOMPARE(element.attribute("sz"), QStringLiteral("9"));
    QCOMPARE(element.attribute("d"), QStringLiteral("2"));
    const QVariant fieldType = A::findAttributeByName(object, "ft")->data(1, Qt::EditRole);
    QCOMPARE(fieldType.value<DataFormaterFieldTypes>(), DataFormaterFieldTypes(16, 3));
    stack.undo();
    QCOMPARE(element.attribute("sz"), QStringLiteral("1"));
    // Undo has to remove attributes that were not there before, not just empty them. sz had a
    // value and returns to 1, while Variable and d disappear from the element.
    QVERIFY(!element.hasAttribute("Variable"));
    QVERIFY(!element.hasAttribute("d"));
    stack.redo();
    QCOMPARE(element.attribute("sz"), QStringLiteral("9"));
}

void TstObjectTools::insertionHookPutsConditionsBack_data()
{
    // Each row gives the object's XML, a detached piece of a conditional attribute and the way the
    // item is inserted. The last two columns say what the object looks like afterwards and which
    // element the item ends up bound to.
    QTest::addColumn<QString>("object");  // the object's element
    QTest::addColumn<QString>("variant"); // the detached element of the conditional attribute
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("expected"); // the object's element afterwards
    QTest::addColumn<QString>("bound");    // the tag the item is bound to afterwards
    // One complete branch, with its condition in "test" and the conditional value in the
    // xsl:attribute inside. The condition text has to equal the one the test gives its item, as
    // the hook finds the right branch by it.
    const QString when = QStringLiteral("<xsl:when test=\"($FMT01-IN01 = '1')\"><xsl:attribute name=\"T\">a</xsl:attribute></xsl:when>");
    // The branch is appended at the end of the choice, even behind xsl:otherwise. The item starts
    // bound to the xsl:when and ends bound to the xsl:attribute within it.
    QTest::newRow("a branch goes back into the object's choice")
        << "<Field><xsl:choose><xsl:otherwise/></xsl:choose></Field>" << when << "redo"
        << "<Field><xsl:choose><xsl:otherwise/>" + when + "</xsl:choose></Field>" << "xsl:attribute";
    // The object has no xsl:choose to take the branch and none is created. The item keeps its
    // xsl:when, so the binding tells whether the hook did anything.
    QTest::newRow("a branch without a choice stays out")
        << "<Field/>" << when << "redo" << "<Field/>" << "xsl:when";
    // A detached xsl:choose is one level higher than a bare branch, so it goes directly under the
    // object, behind the children already there.
    QTest::newRow("a choice goes back into the object")
        << "<Field><Label/></Field>" << "<xsl:choose>" + when + "</xsl:choose>" << "redo"
        << "<Field><Label/><xsl:choose>" + when + "</xsl:choose></Field>" << "xsl:attribute";
    // Here only the innermost element is detached. It must land in the second branch, whose test
    // is IN01 like the item's condition; taking the first branch would tie the value to IN02.
    QTest::newRow("an attribute goes into the branch of its condition")
        << "<Field><xsl:choose><xsl:when test=\"($FMT01-IN02 = '1')\"/><xsl:when test=\"($FMT01-IN01 = '1')\"/></xsl:choose></Field>"
        << "<xsl:attribute name=\"T\">a</xsl:attribute>" << "redo"
        << "<Field><xsl:choose><xsl:when test=\"($FMT01-IN02 = '1')\"/><xsl:when test=\"($FMT01-IN01 = '1')\"><xsl:attribute name=\"T\">a</xsl:attribute></xsl:when></xsl:choose></Field>"
        << "xsl:attribute";
    // The same input as a branch that could go back, but without the undo mark. The object does
    // have a choice here, so only the missing mark explains why nothing moves.
    QTest::newRow("an insertion that is no undo or redo leaves it alone")
        << "<Field><xsl:choose/></Field>" << when << "plain" << "<Field><xsl:choose/></Field>" << "xsl:when";
}

void TstObjectTools::insertionHookPutsConditionsBack()
{
    QFETCH(QString, object);
    QFETCH(QString, variant);
    QFETCH(QString, options);
    QFETCH(QString, expected);
    QFETCH(QString, bound);
    const QString xsl = QStringLiteral(" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"");
    QDomDocument doc;
    // The arg overload with two strings fills both places in one pass, so a percent sign inside
    // the XML would not be taken for a placeholder. The parser runs without namespace processing,
    // which keeps tag names such as "xsl:when" whole for the comparisons below.
    QVERIFY(doc.setContent(QStringLiteral("<Display%1>%2</Display>").arg(xsl, object)));
    QDomDocument other;
    QVERIFY(other.setContent(QStringLiteral("<Holder%1>%2</Holder>").arg(xsl, variant)));
    // The deep import makes a copy that belongs to the object's document but has no parent. That
    // is the state of an element cut out by a removal, which is what the hook has to put back.
    QDomElement element = doc.importNode(other.documentElement().firstChildElement(), true).toElement();

    ZAVTreeObjectModel model;
    auto *item = new ZAVTreeObjectItem("Field");
    item->setDomElement(doc.documentElement().firstChildElement());
    model.appendItem(item, model.getRootItem());
    // Run after the item is bound to its element and placed in the model. It creates the attribute
    // rows, one of which serves as parent for the branch below.
    ZAVTreeObjectModel::createAttributeItems("Field", item, false);
    A *text = A::findAttributeByName(item, "Name");
    auto *branch = new A(QStringLiteral("T"), QStringLiteral("T"), QString(), A::StringType);
    branch->setAttributeType(A::AttributeCondition);
    branch->setDomElement(element);
    // Its condition, as the branch item shows it.
    branch->ZAVTreeItem::setData(0, QStringLiteral("($FMT01-IN01 = '1')"), Qt::EditRole);
    // The last data row shows that these two options alone leave the document as it is. With
    // FromUndoRedo added, the hook that runs after the insertion writes the element back.
    ZAVTreeModelTypes::ActionOptions how(ZAVTreeModelTypes::CallAfterHook | ZAVTreeModelTypes::KeepDocument);
    if (options == QLatin1String("redo"))
        how |= ZAVTreeModelTypes::FromUndoRedo;
    QVERIFY(model.insertItem(text, branch, 0, how));

    QDomDocument want;
    QVERIFY(want.setContent(QStringLiteral("<Display%1>%2</Display>").arg(xsl, expected)));
    // An indent of -1 writes no whitespace, so only structure and content count. The elements used
    // here have at most one attribute each, so the order of attributes cannot upset this text
    // comparison.
    QCOMPARE(doc.toString(-1), want.toString(-1));
    QCOMPARE(branch->getDomElement().tagName(), bound);
}

void TstObjectTools::insertionHookThroughUndo()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral(
        "<Display xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><Field Name=\"F\"><xsl:choose>"
        "<xsl:when test=\"($FMT01-IN01 = '1')\"><xsl:attribute name=\"T\">a</xsl:attribute><xsl:attribute name=\"x\">1</xsl:attribute></xsl:when>"
        "</xsl:choose></Field></Display>")));
    const QString before = doc.toString(-1);
    ZAVTreeObjectModel model;
    QUndoStack stack;
    model.setUndoStack(&stack);
    auto *item = new ZAVTreeObjectItem("Field");
    item->setDomElement(doc.documentElement().firstChildElement());
    model.appendItem(item, model.getRootItem());
    ZAVTreeObjectModel::createAttributeItems("Field", item, false);
    A *owner = A::findAttributeByName(item, "prefix");
    auto *branch = new A(QStringLiteral("T"), QStringLiteral("T"), QString(), A::StringType);
    branch->setAttributeType(A::AttributeCondition);
    // Index 0 is the attribute T. The branch holds a second one, x, so taking T out leaves its
    // xsl:when with content, and undo has a branch to put it back into.
    branch->setDomElement(doc.elementsByTagName("xsl:attribute").at(0).toElement());
    branch->ZAVTreeItem::setData(0, QStringLiteral("($FMT01-IN01 = '1')"), Qt::EditRole);
    QVERIFY(model.appendItem(branch, owner));
    // Starts after the first insertion, so it counts only what the removal, undo and redo emit.
    QSignalSpy selected(&model, &ZAVTreeObjectModel::signalSelectItems);

    QVERIFY(model.removeItem(branch, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(doc.elementsByTagName("xsl:attribute").size(), 1);
    // The same item object comes back, not a new one built from the XML, as the pointer comparison
    // below shows. The undo step must therefore keep the removed item alive, and code that deletes
    // it at removal would break this.
    stack.undo();
    QCOMPARE(branch->parentItem(), owner);
    QCOMPARE(doc.elementsByTagName("xsl:attribute").size(), 2);
    // Finding two xsl:attribute elements does not say where the second one went. This checks that
    // T sits again under the branch with its own condition.
    QCOMPARE(branch->getDomElement().parentNode().toElement().attribute("test"), QStringLiteral("($FMT01-IN01 = '1')"));
    // Undoing an attribute branch does not ask for a selection. Objects differ in this, see
    // insertionHookForObjects.
    QCOMPARE(selected.count(), 0);
    stack.redo();
    QCOMPARE(doc.elementsByTagName("xsl:attribute").size(), 1);
    // A second round shows that the redo leaves the step able to restore the element again.
    stack.undo();
    QCOMPARE(doc.elementsByTagName("xsl:attribute").size(), 2);
    Q_UNUSED(before)
}

void TstObjectTools::insertionHookForObjects()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral(
        "<Display xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:if><xsl:choose>"
        "<xsl:when test=\"@terminal='MFS'\"><SubDisplay Name=\"S1\"/></xsl:when>"
        "<xsl:otherwise><SubDisplay Name=\"S1\"/></xsl:otherwise></xsl:choose></xsl:if></Display>")));
    ZAVTreeObjectModel model;
    QUndoStack stack;
    model.setUndoStack(&stack);
    // The root item is bound to the Display element, the parent in the document of everything
    // built below.
    model.getRootItem()->setDomElement(doc.documentElement());
    // The mode structure of a sub-display: control format, choice, one mode per branch.
    const ZAVTreeModelTypes::ActionOptions quiet(ZAVTreeModelTypes::QuietAppend);
    // The items mirror the XML level by level: ControlFormat for xsl:if, Choose for xsl:choose,
    // Modus for each branch and then the sub-display. Each item is made with the one before it as
    // parent, so the order cannot change.
    const QDomElement ifElement = doc.documentElement().firstChildElement();
    const QDomElement chooseElement = ifElement.firstChildElement();
    ZAVTreeObjectItem *control =
        ZAVTreeObjectItem::createTypeItem("ControlFormat", ifElement, model.getRootItem(), &model, false, -1, quiet);
    ZAVTreeObjectItem *choose = ZAVTreeObjectItem::createTypeItem("Choose", chooseElement, control, &model, false, -1, quiet);
    QVERIFY(control && choose);
    QList<ZAVTreeObjectItem *> subs;
    // Visits xsl:when first and xsl:otherwise second, so subs holds the MFS sub-display at 0 and
    // the default one at 1.
    for (QDomElement branch = chooseElement.firstChildElement(); !branch.isNull(); branch = branch.nextSiblingElement()) {
        ZAVTreeObjectItem *mode = ZAVTreeObjectItem::createTypeItem("Modus", branch, choose, &model, false, -1, quiet);
        QVERIFY(mode);
        subs << ZAVTreeObjectItem::createFromElement(branch.firstChildElement(), &model, mode, -1, quiet);
    }
    model.updateSubDisplayModes();
    // The mode name is taken from the test: @terminal='MFS' becomes "MFS", and xsl:otherwise is
    // listed as "Default". Both entries carry the name S1, as they are one sub-display in two
    // forms.
    QCOMPARE(model.getSubDisplayModes().value("S1").keys(), (QStringList{"Default", "MFS"}));
    QCOMPARE(model.modeObjectItem("S1", "MFS"), subs.value(0));
    QCOMPARE(model.modeObjectItem("S1", "Default"), subs.value(1));
    QSignalSpy switched(&model, &ZAVTreeModel::signalSwitchToSubDisplay);
    QSignalSpy modes(&model, &ZAVTreeObjectModel::signalChangesToSubDisplay);
    QSignalSpy selected(&model, &ZAVTreeObjectModel::signalSelectItems);

    modes.clear();

    // A new sub-display: the modes are read again and the designer refreshes what it shows.
    QDomElement element = doc.createElement("SubDisplay");
    element.setAttribute("Name", "S2");
    // ifElement is const, so a temporary copy of the handle makes the call. It refers to the same
    // node, and the new element really ends up in the document.
    QDomElement(ifElement).appendChild(element);
    auto *sub = new ZAVTreeObjectItem("SubDisplay");
    sub->setDomElement(element);
    QVERIFY(model.insertItem(control, sub, -1, ZAVTreeModelTypes::UserEdit));
    // Counts for the first insertion: one request to show a sub-display, with an empty name as its
    // argument, one report that the modes changed, and no selection, since this was a user edit
    // and not an undo.
    QCOMPARE(switched.count(), 1);
    QCOMPARE(switched.at(0).at(0).toString(), QString());
    QCOMPARE(modes.count(), 1);
    QCOMPARE(selected.count(), 0);
    // Undo takes it away, redo brings it back and has it selected.
    stack.undo();
    // The undo takes the sub-display out and the redo inserts it through the hook again. Only the
    // redo asks for a selection, which gives exactly 1 below.
    stack.redo();
    QCOMPARE(selected.count(), 1);
    // The index is compared after the redo, so the signal must carry the position of the item now
    // back in the tree.
    QCOMPARE(selected.at(0).at(0).toModelIndex(), model.index(sub, 0));
    // The removal by undo asks for the refresh too.
    QCOMPARE(switched.count(), 3);

    // Any other object only asks for the selection on undo and redo.
    auto *label = new ZAVTreeObjectItem("Label");
    QDomElement labelElement = doc.createElement("Label");
    doc.documentElement().appendChild(labelElement);
    label->setDomElement(labelElement);
    // The undo mark is passed by hand, without a step on the stack, to reach the hook's undo path
    // directly. The selection count rises from 1 to 2, while the refresh count stays at 3 because
    // a label has no part in the sub-display modes.
    QVERIFY(model.insertItem(control, label, -1,
                             ZAVTreeModelTypes::ActionOptions(ZAVTreeModelTypes::CallAfterHook | ZAVTreeModelTypes::FromUndoRedo)));
    QCOMPARE(selected.count(), 2);
    QCOMPARE(switched.count(), 3);
}

void TstObjectTools::renamingASubDisplay()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral(
        "<Display xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><fileXSLfromTC><xsl:stylesheet><xsl:template>"
        "<DataIn Name=\"S0\"/><DataIn Name=\"S1\"/></xsl:template></xsl:stylesheet></fileXSLfromTC>"
        "<xsl:if><xsl:choose><xsl:when test=\"@terminal='MFS'\"><SubDisplay Name=\"S1\"/></xsl:when>"
        "<xsl:otherwise><SubDisplay Name=\"S1\"/></xsl:otherwise></xsl:choose></xsl:if>"
        "<xsl:if><SubDisplay Name=\"S2\"/></xsl:if></Display>")));
    ZAVTreeObjectModel model;
    QUndoStack stack;
    model.setUndoStack(&stack);
    model.getRootItem()->setDomElement(doc.documentElement());
    const ZAVTreeModelTypes::ActionOptions quiet(ZAVTreeModelTypes::QuietAppend);
    // S1 sits in the first xsl:if behind a choice, S2 directly in the second one. The document
    // thus covers a sub-display with modes and one without.
    const QDomNodeList ifs = doc.elementsByTagName("xsl:if");
    ZAVTreeObjectItem *first = ZAVTreeObjectItem::createTypeItem("ControlFormat", ifs.at(0).toElement(),
                                                                 model.getRootItem(), &model, false, -1, quiet);
    const QDomElement chooseElement = ifs.at(0).firstChildElement();
    ZAVTreeObjectItem *choose = ZAVTreeObjectItem::createTypeItem("Choose", chooseElement, first, &model, false, -1, quiet);
    for (QDomElement branch = chooseElement.firstChildElement(); !branch.isNull(); branch = branch.nextSiblingElement()) {
        ZAVTreeObjectItem *mode = ZAVTreeObjectItem::createTypeItem("Modus", branch, choose, &model, false, -1, quiet);
        ZAVTreeObjectItem::createFromElement(branch.firstChildElement(), &model, mode, -1, quiet);
    }
    // S2 has no choice, so its item hangs straight under the ControlFormat. It still counts as a
    // sub-display and occupies its name, which the refusal of S1 to S2 depends on.
    ZAVTreeObjectItem *second = ZAVTreeObjectItem::createTypeItem("ControlFormat", ifs.at(1).toElement(),
                                                                  model.getRootItem(), &model, false, -1, quiet);
    ZAVTreeObjectItem::createFromElement(ifs.at(1).firstChildElement(), &model, second, -1, quiet);
    model.updateSubDisplayModes();
    QCOMPARE(model.getSubDisplayModes().keys(), (QStringList{"S1", "S2"}));

    // Refused: same name, empty name, a name in use, an unknown name.
    for (const auto &names : QList<QPair<QString, QString>>{{"S1", "S1"}, {"S1", ""}, {"S1", "S2"}, {"S9", "S3"}})
        model.slotRenameSubdisplay(names.first, names.second);
    QCOMPARE(model.getSubDisplayModes().keys(), (QStringList{"S1", "S2"}));

    // One call has to reach several places: each mode's item, its element and the matching DataIn
    // entry of the stylesheet. If one were left behind, the data and the display would no longer
    // agree on the name.
    model.slotRenameSubdisplay("S1", "Head");
    QCOMPARE(model.getSubDisplayModes().keys(), (QStringList{"Head", "S2"}));
    // S1 has an item for MFS and one for the default, and both must take the new name. Item and
    // element are checked separately because the name is held in both.
    for (ZAVTreeObjectItem *item : model.getSubDisplayModes().value("Head")) {
        QCOMPARE(item->objectName(), QStringLiteral("Head"));
        QCOMPARE(item->getDomElement().attribute("Name"), QStringLiteral("Head"));
    }
    // A rename is not undoable: it leaves no step on the stack, although the model has one.
    QCOMPARE(stack.count(), 0);
    const QDomNodeList entries = doc.elementsByTagName("DataIn");
    // Only the entry with the old name changes. S0 is there to show that the other DataIn entries
    // are left alone.
    QCOMPARE(entries.at(0).toElement().attribute("Name"), QStringLiteral("S0"));
    QCOMPARE(entries.at(1).toElement().attribute("Name"), QStringLiteral("Head"));

    model.clearSubDisplayModes();
    QVERIFY(model.getSubDisplayModes().isEmpty());
}

namespace {

// Tags (with "test" and "Name") of the element's descendants, in document order.
QString shape(const QDomElement &element)
{
    // Gives a compact text for comparing structure. An xsl:if holding a sub-display S2 becomes
    // "xsl:if{SubDisplay(S2)}", and a branch shows its condition in square brackets. Text nodes
    // and other attributes are left out, so a change in those goes unnoticed.
    QString text;
    for (QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        text += c.tagName();
        if (c.hasAttribute("test"))
            text += "[" + c.attribute("test") + "]";
        if (c.hasAttribute("Name"))
            text += "(" + c.attribute("Name") + ")";
        // Recurses before the braces are written, so an element without child elements gets none.
        const QString inner = shape(c);
        if (!inner.isEmpty())
            text += "{" + inner + "}";
        text += " ";
    }
    // Each child adds a space behind itself. Trimming at every level drops the last one, so none
    // stands before a closing brace.
    return text.trimmed();
}

} // namespace

void TstObjectTools::addingAndRemovingAMode()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral(
        "<Display xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:if><xsl:choose><xsl:when test=\"@terminal='MFS'\"><SubDisplay Name=\"S1\"/></xsl:when>"
        "<xsl:otherwise><SubDisplay Name=\"S1\"/></xsl:otherwise></xsl:choose></xsl:if>"
        "<xsl:if><SubDisplay Name=\"S2\"/></xsl:if></Display>")));
    ZAVTreeObjectModel model;
    QUndoStack stack;
    model.setUndoStack(&stack);
    model.getRootItem()->setDomElement(doc.documentElement());
    const ZAVTreeModelTypes::ActionOptions quiet(ZAVTreeModelTypes::QuietAppend);
    const QDomNodeList ifs = doc.elementsByTagName("xsl:if");
    ZAVTreeObjectItem *first = ZAVTreeObjectItem::createTypeItem("ControlFormat", ifs.at(0).toElement(),
                                                                 model.getRootItem(), &model, false, -1, quiet);
    const QDomElement chooseElement = ifs.at(0).firstChildElement();
    ZAVTreeObjectItem *choose = ZAVTreeObjectItem::createTypeItem("Choose", chooseElement, first, &model, false, -1, quiet);
    for (QDomElement branch = chooseElement.firstChildElement(); !branch.isNull(); branch = branch.nextSiblingElement()) {
        ZAVTreeObjectItem *mode = ZAVTreeObjectItem::createTypeItem("Modus", branch, choose, &model, false, -1, quiet);
        ZAVTreeObjectItem::createFromElement(branch.firstChildElement(), &model, mode, -1, quiet);
    }
    ZAVTreeObjectItem *second = ZAVTreeObjectItem::createTypeItem("ControlFormat", ifs.at(1).toElement(),
                                                                  model.getRootItem(), &model, false, -1, quiet);
    ZAVTreeObjectItem::createFromElement(ifs.at(1).firstChildElement(), &model, second, -1, quiet);
    model.updateSubDisplayModes();
    // Kept as the reference for two checks: refused names change nothing, and adding a mode and
    // then removing it leads back to exactly this structure.
    const QString before = shape(doc.documentElement());
    QSignalSpy switched(&model, &ZAVTreeModel::signalSwitchToSubDisplay);

    // Names that are no plain names are refused before anything changes.
    for (const char *bad : {"", "a'b", "x y", "a]or[1"})
        model.slotAddModus(QLatin1String(bad));
    QCOMPARE(shape(doc.documentElement()), before);
    QCOMPARE(switched.count(), 0);

    // One call adds the mode to each sub-display. S1 already has a choice and gets another branch;
    // S2 has none, so its element moves into a new xsl:otherwise and the new branch is set before
    // it.
    model.slotAddModus("MDE");
    QCOMPARE(model.getSubDisplayModes().value("S1").keys(), (QStringList{"Default", "MDE", "MFS"}));
    QCOMPARE(model.getSubDisplayModes().value("S2").keys(), (QStringList{"Default", "MDE"}));
    // The new branch stands first, ahead of the others; a sub-display without modes gets a choice.
    QCOMPARE(shape(doc.documentElement()),
             QStringLiteral("xsl:if{xsl:choose{xsl:when[@terminal='MDE']{SubDisplay(S1)} "
                            "xsl:when[@terminal='MFS']{SubDisplay(S1)} xsl:otherwise{SubDisplay(S1)}}} "
                            "xsl:if{xsl:choose{xsl:when[@terminal='MDE']{SubDisplay(S2)} xsl:otherwise{SubDisplay(S2)}}}"));
    // The designer is asked to show the sub-display again (the hooks of the inserted modes ask too).
    QVERIFY(switched.count() >= 1);
    // The hooks may send other requests along the way, so only the last one is checked. Its name
    // is empty, as with an inserted sub-display.
    QCOMPARE(switched.last().at(0).toString(), QString());
    // Both sub-displays are changed within one undo step, so a single undo covers the whole mode.
    QCOMPARE(stack.count(), 1);
    // The simulation must be on again once the change is done, or later edits would no longer
    // reach it.
    QVERIFY(model.isSimulationEnabled());
    // A mode the first sub-display has already changes nothing.
    model.slotAddModus("MDE");
    QCOMPARE(stack.count(), 1);

    // With MDE gone, S2 has only its default left. The choice is then dissolved and the
    // sub-display goes back under its xsl:if, yet the mode list still names it "Default".
    model.slotRemoveModus("MDE");
    QCOMPARE(model.getSubDisplayModes().value("S1").keys(), (QStringList{"Default", "MFS"}));
    QCOMPARE(model.getSubDisplayModes().value("S2").keys(), QStringList{"Default"});
    QCOMPARE(shape(doc.documentElement()), before);
    QCOMPARE(stack.count(), 2);
    // No sub-display has this mode, so no empty step may appear on the stack.
    model.slotRemoveModus("ONT");
    QCOMPARE(stack.count(), 2);
}

void TstObjectTools::choiceConversion_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("expected");
    // The first entry becomes the checked value cd and the last one the unchecked value ud; "B" in
    // the middle goes to neither. T is emptied, and the VE entries themselves remain in the
    // element.
    QTest::newRow("combo box with three entries")
        << "<ComboBox T=\"x\"><VE value=\"A\"/><VE value=\"B\"/><VE value=\"C\"/></ComboBox>" << "CheckBox"
        << "<ComboBox D=\"\" T=\"\" cd=\"A\" ud=\"C\"><VE value=\"A\"/><VE value=\"B\"/><VE value=\"C\"/></ComboBox>";
    // A single entry gives only cd. ud is left out altogether, not set to the same value or to an
    // empty one.
    QTest::newRow("combo box with one entry") << "<ComboBox><VE value=\"A\"/></ComboBox>" << "CheckBox"
                                              << "<ComboBox D=\"\" T=\"\" cd=\"A\"><VE value=\"A\"/></ComboBox>";
    // A format name without a field is no reference, so D is written empty. The next row has both
    // parts and gets {$HEAD-CUSTNO}, with the format in front.
    QTest::newRow("combo box without entries or field") << "<ComboBox fmt=\"HEAD\"/>" << "CheckBox"
                                                        << "<ComboBox D=\"\" T=\"\" fmt=\"HEAD\"/>";
    QTest::newRow("combo box with a field") << "<ComboBox fld=\"CUSTNO\" fmt=\"HEAD\"/>" << "CheckBox"
                                            << "<ComboBox D=\"{$HEAD-CUSTNO}\" T=\"\" fld=\"CUSTNO\" fmt=\"HEAD\"/>";
    // The way back appends one VE for cd and one for ud behind the existing children. D, cd and ud
    // stay on the element.
    QTest::newRow("check box") << "<CheckBox cd=\"1\" ud=\"0\" D=\"{$H-F}\"><TR/></CheckBox>" << "ComboBox"
                               << "<CheckBox D=\"{$H-F}\" cd=\"1\" ud=\"0\"><TR/><VE value=\"1\"/><VE value=\"0\"/></CheckBox>";
    QTest::newRow("a label stays") << "<Label T=\"x\"/>" << "CheckBox" << "<Label T=\"x\"/>";
    QTest::newRow("to a label stays") << "<ComboBox><VE value=\"A\"/></ComboBox>" << "Label"
                                      << "<ComboBox><VE value=\"A\"/></ComboBox>";
    QTest::newRow("no type stays") << "<ComboBox><VE value=\"A\"/></ComboBox>" << ""
                                   << "<ComboBox><VE value=\"A\"/></ComboBox>";
}

void TstObjectTools::choiceConversion()
{
    QFETCH(QString, element);
    QFETCH(QString, type);
    QFETCH(QString, expected);
    QDomDocument doc;
    QVERIFY(doc.setContent(element));
    const QDomElement result = ZAVTreeObjectItem::convertChoiceElement(doc.documentElement(), type);
    // Equality of QDomElement means the same node, so this shows that the conversion works in
    // place. The tag name does not change either; giving the element its new tag is left to the
    // caller, as the round trip does.
    QCOMPARE(result, doc.documentElement());
    QDomDocument want;
    QVERIFY(want.setContent(expected));
    // Attribute order is not fixed: compare the canonical forms of both.
    auto canonical = [](QDomElement e) {
        // Attributes are sorted, while the children keep their order, because the order of entries
        // decides which becomes cd and which ud. For a child only its tag and "value" are
        // compared.
        QStringList parts;
        const QDomNamedNodeMap map = e.attributes();
        for (int i = 0; i < map.count(); ++i)
            parts << map.item(i).nodeName() + "=" + map.item(i).nodeValue();
        parts.sort();
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            parts << c.tagName() + ":" + c.attribute("value");
        return e.tagName() + "|" + parts.join(',');
    };
    QCOMPARE(canonical(result), canonical(want.documentElement()));
    // A null element comes back as null and nothing is created for it.
    QVERIFY(ZAVTreeObjectItem::convertChoiceElement(QDomElement(), type).isNull());
}

void TstObjectTools::choiceConversionRoundTrip()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral("<ComboBox fld=\"F\" fmt=\"H\"><VE value=\"Y\"/><VE value=\"N\"/></ComboBox>")));
    QDomElement element = ZAVTreeObjectItem::convertChoiceElement(doc.documentElement(), "CheckBox");
    element.setTagName("CheckBox");
    // The conversion leaves the two original entries in place, so both are removed here. The
    // values read back below can then only come from cd and ud.
    element.removeChild(element.firstChildElement("VE"));
    element.removeChild(element.firstChildElement("VE"));
    element = ZAVTreeObjectItem::convertChoiceElement(element, "ComboBox");
    element.setTagName("ComboBox");
    QStringList values;
    for (QDomElement e = element.firstChildElement("VE"); !e.isNull(); e = e.nextSiblingElement("VE"))
        values << e.attribute("value");
    QCOMPARE(values, (QStringList{"Y", "N"}));
    // D was built from fmt and fld on the way to the check box and must survive the way back.
    QCOMPARE(element.attribute("D"), QStringLiteral("{$H-F}"));
}

void TstObjectTools::choiceSizes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("children");
    QTest::addColumn<bool>("xSmaller");
    QTest::addColumn<QString>("size"); // "w,h" afterwards
    const QString texts = QStringLiteral("<TR maxsize=\"8\"/><TR maxsize=\"12\"/>");
    // The width is the length plus the longest text plus 5: 10 + 12 + 5 = 27. The shorter text of
    // 8 has no influence. The row with neither length nor texts ends at the bare 5.
    QTest::newRow("combo box grows") << "ComboBox" << "sz=10 w=20" << texts << false << "27,";
    // The needed width is again 27, but a width the user made larger stays at 30 unless shrinking
    // is asked for. The next row asks for it and gets 27.
    QTest::newRow("combo box does not shrink") << "ComboBox" << "sz=10 w=30" << texts << false << "30,";
    QTest::newRow("combo box shrinks when asked") << "ComboBox" << "sz=10 w=30" << texts << true << "27,";
    QTest::newRow("combo box without texts or length") << "ComboBox" << "w=1" << "" << false << "5,";
    const QString radio = QStringLiteral("<VE><TR maxsize=\"5\"/></VE><VE><TR maxsize=\"9\"/></VE><VE><TR maxsize=\"7\"/></VE>");
    // A vertical group is as wide as its longest text plus 4, here 9 + 4 = 13, and has one line
    // per entry, so 3 high.
    QTest::newRow("vertical radio group") << "RadioGroup" << "layout=Vertical w=1 h=1" << radio << false << "13,3";
    QTest::newRow("vertical radio group does not shrink") << "RadioGroup" << "layout=Vertical w=20 h=5" << radio
                                                          << false << "20,5";
    QTest::newRow("vertical radio group shrinks when asked") << "RadioGroup" << "layout=Vertical w=20 h=5" << radio
                                                             << true << "13,3";
    // Side by side the texts add up: 5 + 9 + 7 = 21, plus 2 for each of the three entries and 4
    // for the group makes 31. The height falls from 4 to 1 although shrinking was not asked for,
    // so that rule covers only the width here.
    QTest::newRow("horizontal radio group") << "RadioGroup" << "layout=Horizontal w=1 h=4" << radio << false << "31,1";
    // Without entries the height still becomes 1, never 0, and the width of 9 stays because it is
    // larger than needed.
    QTest::newRow("vertical radio group without entries") << "RadioGroup" << "layout=Vertical w=9 h=0" << "" << false
                                                          << "9,1";
    QTest::newRow("horizontal radio group without entries") << "RadioGroup" << "layout=Horizontal w=0 h=0" << ""
                                                            << false << "4,1";
    // The layout name is compared with its case. An unknown one leaves both sizes alone, even with
    // shrinking asked for.
    QTest::newRow("a layout in lower case changes nothing") << "RadioGroup" << "layout=vertical w=1 h=1" << radio
                                                            << true << "1,1";
    QTest::newRow("colour combo box") << "ColorComboBox" << "sz=40 w=3 h=2" << "" << false << "25,2";
}

void TstObjectTools::choiceSizes()
{
    QFETCH(QString, type);
    QFETCH(QString, attributes);
    QFETCH(QString, children);
    QFETCH(bool, xSmaller);
    QFETCH(QString, size);
    QDomDocument doc;
    ZAVTreeObjectModel model;
    QList<QPair<QString, QString>> values{{"Name", "O1"}};
    // Splits "sz=10 w=20" into pairs. The value is all that follows the first "=", so a value may
    // contain that sign, but not a space.
    for (const QString &pair : attributes.split(' ', Qt::SkipEmptyParts))
        values.append({pair.section('=', 0, 0), pair.section('=', 1)});
    ZAVTreeObjectItem *object = ObjectFixtures::addObject(model, doc, type, values);
    QDomDocument parts;
    // The row's children may be several elements or none, which is no XML document by itself, so
    // they get a root element for parsing. They are then imported one by one, since a node has to
    // belong to the document it is appended to.
    QVERIFY(parts.setContent(QStringLiteral("<P>%1</P>").arg(children)));
    for (QDomElement c = parts.documentElement().firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        object->getDomElement().appendChild(doc.importNode(c, true));
    // The texts must be in the element before this call, because the widths come from their
    // maxsize.
    object->slotAdjustObjectSize(xSmaller);
    QCOMPARE(object->getDomElement().attribute("w") + "," + object->getDomElement().attribute("h"), size);
}

void TstObjectTools::fieldSizes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("children");
    QTest::addColumn<QString>("size"); // "w,h" afterwards
    // Length plus 1, written with two decimals because w is a double on this type; the combo box
    // has an int and gives "27".
    QTest::newRow("a text field of length 10") << "Field" << "sz=10 ft=8" << "" << "11.00,1";
    // Each of the two marks costs one cell: 10 + 1 + 1 + 1 = 13.
    QTest::newRow("a text field with both marks") << "Field" << "sz=10 ast=1 qm=1" << "" << "13.00,1";
    // Length plus 1 would be 2, so this row shows the minimum of 3 for text fields.
    QTest::newRow("a text field of length 1 is 3 wide") << "Field" << "sz=1" << "" << "3.00,1";
    // A text field of length 7 would be 8 wide. Edit code and decimals bring the number to 11, so
    // numeric fields have a calculation of their own.
    QTest::newRow("numeric with edit code J") << "Field" << "sz=7 d=2 ft=16 ec=J" << "" << "11.00,1";
    QTest::newRow("numeric with edit code 1") << "Field" << "sz=3 d=2 ft=16 ec=1" << "" << "5.00,1";
    // The result of 2 lies below the minimum of 3 for text, so that minimum does not hold for
    // numbers. Having more decimals than digits must not lead to a negative or an oversized width.
    QTest::newRow("numeric with more decimals than digits") << "Field" << "sz=1 d=3 ft=16 ec=1" << "" << "2.00,1";
    // Without a length neither w nor h is touched, so h stays missing and the text ends in a
    // comma. A length of 0 is treated the same way in the next row.
    QTest::newRow("no length: not resized") << "Field" << "w=4" << "" << "4,";
    QTest::newRow("length 0: not resized") << "Field" << "sz=0 w=4" << "" << "4,";
    // The prefix is not given as text but names the TR with id 2, whose maxsize is 5. Only the
    // width is set for a spin box; h stays missing.
    QTest::newRow("a numeric spin box with a prefix text")
        << "SpinBox" << "sz=4 ft=16 prefix=#tr#2 prefixSpace=1 w=1" << "<TR id=\"2\" maxsize=\"5\"/>" << "14.00,";
    QTest::newRow("a spin box that is not numeric") << "SpinBox" << "sz=4 ft=8 w=1" << "" << "1,";
}

void TstObjectTools::fieldSizes()
{
    QFETCH(QString, type);
    QFETCH(QString, attributes);
    QFETCH(QString, children);
    QFETCH(QString, size);
    // Spin boxes share the field's attributes here.
    const QByteArray catalogue = QByteArray(kCatalogue).replace("</ObjectAttributes>",
        QByteArray(kCatalogue).mid(QByteArray(kCatalogue).indexOf("<Field>"),
                                   QByteArray(kCatalogue).indexOf("</Field>") + 8 - QByteArray(kCatalogue).indexOf("<Field>"))
                .replace("Field>", "SpinBox>")
            + "</ObjectAttributes>");
    // The SpinBox entry is the Field block copied out of the catalogue. The copy runs from the
    // opening tag to the end of the closing one, hence the 8 characters added, and replacing
    // "Field>" renames both tags but not the attribute type "fieldType". The copies of kCatalogue
    // are needed because replace changes its array in place.
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, catalogue));
    QDomDocument doc;
    ZAVTreeObjectModel model;
    QList<QPair<QString, QString>> values{{"Name", "O1"}};
    for (const QString &pair : attributes.split(' ', Qt::SkipEmptyParts))
        values.append({pair.section('=', 0, 0), pair.section('=', 1)});
    ZAVTreeObjectItem *object = ObjectFixtures::addObject(model, doc, type, values);
    QDomDocument parts;
    QVERIFY(parts.setContent(QStringLiteral("<P>%1</P>").arg(children)));
    for (QDomElement c = parts.documentElement().firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        object->getDomElement().appendChild(doc.importNode(c, true));
    object->slotAdjustObjectSize();
    QCOMPARE(object->getDomElement().attribute("w") + "," + object->getDomElement().attribute("h"), size);
    // Loads the shared catalogue again for the rows and tests that follow.
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, kCatalogue));
}

void TstObjectTools::fieldWidthFollowsItsFont()
{
    // The display's raster is that of its base font; a field in a larger or bold font needs more
    // cells for the same length. Ratios only: the metrics depend on the installed fonts.
    QFont base;
    // The panel and the raster use this same size, so a field without a font of its own needs no
    // scaling.
    base.setPointSize(10);
    const QSizeF raster = GetDuravo()->calculateRasterSize(base, false);
    QVERIFY(raster.width() > 0);
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *panel = ObjectFixtures::addObject(model, doc, "Small", {{"Name", "P"}});
    // The fields are created under this panel and take raster and base font from it, so both
    // properties have to be set before the first width is measured.
    panel->setProperty("RasterSize", raster);
    panel->setProperty("Font", base.toString());
    // Each call adds another field with length 20 and the given extras, then reads the width the
    // tool gave it. The fields differ only in the extras, which makes their widths comparable.
    auto width = [&](const QList<QPair<QString, QString>> &extra) {
        QList<QPair<QString, QString>> values{{"Name", "F"}, {"sz", "20"}};
        values += extra;
        ZAVTreeObjectItem *field = ObjectFixtures::addObject(model, doc, "Field", values, panel);
        field->slotAdjustObjectSize();
        return A::findAttributeByName(field, "w")->data(1, Qt::EditRole).toDouble();
    };
    const double plain = width({});
    // 20 + 1 = 21, the plain rule from fieldSizes. The exact value can be checked because the
    // field's font is that of the raster.
    QCOMPARE(plain, 21.0);
    const double large = width({{"fs", "20"}});
    // The font is twice the base size, so about twice the width is to be expected. The factor 1.5
    // leaves room for fonts whose widths do not grow evenly.
    QVERIFY2(large > 1.5 * plain, qPrintable(QString::number(large)));
    const double bold = width({{"b", "1"}});
    // Equality is allowed, since in some fonts, fixed-width ones for instance, bold letters are no
    // wider.
    QVERIFY2(bold >= plain, qPrintable(QString::number(bold)));
    // Without a raster width nothing is scaled.
    panel->setProperty("RasterSize", QSizeF());
    // The same large font as before, but now back to 21, so a missing raster means no scaling
    // rather than a division by zero.
    QCOMPARE(width({{"fs", "20"}}), 21.0);
}

void TstObjectTools::multiAttributeRows()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *one = ObjectFixtures::addObject(model, doc, "Small", {{"Name", "O1"}, {"sz", "1"}});
    ZAVTreeObjectItem *two = ObjectFixtures::addObject(model, doc, "Small", {{"Name", "O2"}, {"sz", "2"}});
    A *first = A::findAttributeByName(one, "sz");
    A *second = A::findAttributeByName(two, "sz");

    // Without represented items the row answers as the attribute it was copied from.
    ZAVTreeMultiAttributeItem empty(*first);
    // A foreground for both columns and a role without special treatment are included, so a row
    // with an empty list must pass every request on unchanged.
    for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::BackgroundRole), int(Qt::UserRole)}) {
        for (int column : {0, 1})
            QCOMPARE(empty.data(column, role), first->data(column, role));
    }
    QVERIFY(empty.getAttributeItems().isEmpty());

    ZAVTreeMultiAttributeItem row(*first);
    row.addAttributeItem(first);
    row.addAttributeItem(second);
    // The two objects have lengths 1 and 2. The value column shows the difference as text and the
    // background as a pattern, while the name column still shows the attribute's name.
    QCOMPARE(row.data(1, Qt::DisplayRole).toString(), QStringLiteral("Not Equal"));
    const QBrush dotted = row.data(0, Qt::BackgroundRole).value<QBrush>();
    QCOMPARE(dotted.style(), Qt::Dense7Pattern);
    QCOMPARE(dotted.color(), QColor(Qt::black));
    QCOMPARE(row.data(0, Qt::DisplayRole), first->data(0, Qt::DisplayRole));
    // The edit role does not give "Not Equal" but the first attribute's value, so an editor opens
    // with 1 and not with a text that is no number.
    QCOMPARE(row.data(1, Qt::EditRole), first->data(1, Qt::EditRole));
    // A copied row does not take the list along.
    QVERIFY(ZAVTreeMultiAttributeItem(row).getAttributeItems().isEmpty());

    // Sets the second length to 1 as well. The row itself is not told, yet it answers as equal
    // right away, so it compares the listed attributes when asked and keeps no result.
    QVERIFY(model.setData(second, 1, 1, Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(row.data(1, Qt::DisplayRole), first->data(1, Qt::DisplayRole));
    QCOMPARE(row.data(0, Qt::BackgroundRole), first->data(0, Qt::BackgroundRole));
}

void TstObjectTools::multiAttributeEditsEachObjectOnce()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    QUndoStack stack;
    model.setUndoStack(&stack);
    ZAVTreeObjectItem *one = ObjectFixtures::addObject(model, doc, "Small", {{"Name", "O1"}, {"sz", "1"}});
    ZAVTreeObjectItem *two = ObjectFixtures::addObject(model, doc, "Small", {{"Name", "O2"}, {"sz", "2"}});
    ZAVTreeObjectItem *three = ObjectFixtures::addObject(model, doc, "Small", {{"Name", "O3"}, {"sz", "3"}});
    A *first = A::findAttributeByName(one, "sz");
    auto *row = new ZAVTreeMultiAttributeItem(*first);
    row->addAttributeItem(first);
    row->addAttributeItem(A::findAttributeByName(two, "sz"));
    // The list takes an attribute twice without complaint, as the size of 3 shows. Sorting out the
    // repetition is the task of the edit below.
    row->addAttributeItem(first);
    QCOMPARE(row->getAttributeItems().size(), 3);
    model.appendItem(row, model.getRootItem());
    // The qualified call reads the value the row holds itself, past the override that answers for
    // the listed attributes.
    const QVariant own = row->A::data(1, Qt::EditRole);

    // The edit is passed on to the listed attributes and so reaches the elements of O1 and O2. O3
    // is not in the list and keeps its 3.
    QVERIFY(model.setData(row, 1, 7, Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    // One undo step per object, the one listed twice edited once.
    QCOMPARE(stack.count(), 2);
    QCOMPARE(one->getDomElement().attribute("sz"), QStringLiteral("7"));
    QCOMPARE(two->getDomElement().attribute("sz"), QStringLiteral("7"));
    QCOMPARE(three->getDomElement().attribute("sz"), QStringLiteral("3"));
    // The row's own value stays as it was, so it only stands for the others and is not itself a
    // target of the edit.
    QCOMPARE(row->A::data(1, Qt::EditRole), own);
    // Two objects were edited in two steps, so two undos are needed to bring both lengths back.
    stack.undo();
    stack.undo();
    QCOMPARE(one->getDomElement().attribute("sz"), QStringLiteral("1"));
    QCOMPARE(two->getDomElement().attribute("sz"), QStringLiteral("2"));
    // Removing the row takes it out of the tree without deleting it. It has to leave the model
    // before the delete, or the model would keep a pointer to a dead item.
    model.removeItem(row, ZAVTreeModelTypes::ActionOptions(ZAVTreeModelTypes::KeepDocument));
    delete row;
}

void TstObjectTools::catalogueModel()
{
    ZAVTreeCatalogModel model;
    // Attached before the first change, so it checks the model's signals and indexes during each
    // step that follows and reports a breach as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.columnCount(), 0);
    // The model starts without columns and needs one before items can be shown. The rows are
    // counted below the root item, which exists from the start but is not a row itself.
    QVERIFY(model.insertColumns(0, 1));
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.getRootItem());
    QCOMPARE(int(model.getRootItem()->getDefaultFlags()), 41);
    QCOMPARE(model.getRootItem()->getModel(), &model);
    auto *item = new ZAVTreeItem;
    // Matches the one column of the model.
    item->setColumnCount(1);
    QVERIFY(model.appendItem(item, model.getRootItem()));
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(model.removeItem(item, ZAVTreeModelTypes::ActionOptions(ZAVTreeModelTypes::KeepDocument)));
    QCOMPARE(model.rowCount(), 0);
    // As with the multi-attribute row, the item belongs to the caller again once it has been
    // removed.
    delete item;
}

// The tests use fonts and their metrics, which need a running GUI application object, and this
// macro provides one. The moc output is included afterwards because the test class is declared in
// this source file and not in a header.
QTEST_MAIN(TstObjectTools)
#include "tst_objecttools.moc"
