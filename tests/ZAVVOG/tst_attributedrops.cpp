// Drops that change existing objects: a record field assigned to an attribute or object or made
// into a display condition, a condition dropped onto an attribute, a phrase giving a text
// attribute a translation entry, and the lookup of the objects that use a format variable. Each
// case checks the result and the display document.

#include "objectfixtures.h"
#include "recordfixtures.h"

#include <QApplication>
#include <QMimeData>
#include <QUndoStack>
#include <QtTest>

#include <memory>

using A = ZAVTreeAttributeItem;

namespace {

// Attributes per object type, as used by the test display below. Label declares the text attribute
// T and Field does not, which the phrase case on F1 depends on. An attribute that a case looks up
// by name must be declared here for its object type.
const QByteArray kCatalogue = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
 <ObjectAttributes>
  <Display><Groups><General><Attribute name="Name" type="string"/></General></Groups></Display>
  <Label>
   <Groups><General>
    <Attribute name="Name" type="string"/><Attribute name="w" type="int"/><Attribute name="sz" type="int"/>
    <Attribute name="T" type="string"/><Attribute name="ref" type="string"/>
    <Attribute name="fmt" type="string"/><Attribute name="fld" type="string"/>
    <Attribute name="fmtVariable" type="string"/>
   </General></Groups>
  </Label>
  <Field>
   <Groups><General>
    <Attribute name="Name" type="string"/><Attribute name="sz" type="int"/><Attribute name="fmtVariable" type="string"/>
    <Attribute name="ft" type="fieldType"/><Attribute name="a" type="alignment"/>
   </General></Groups>
  </Field>
  <UnknownObject><Groups><General><Attribute name="Name" type="string"/></General></Groups></UnknownObject>
 </ObjectAttributes>
</ROOT>
)";

// The values are chosen for the cases. L1 has both size and width 10, L0 has width 0 and no sz, L2
// has width but no sz, and F1 starts centred horizontally so that a change to left or right can be
// seen. Changing a number here changes the expected results in the data tables.
const char *kDisplay = R"(<Display Name="D1">
 <Label Name="L1" w="10" sz="10" T="Hello"/>
 <Label Name="L0" w="0"/>
 <Label Name="L2" w="10" T="Hello"/>
 <Field Name="F1" sz="3" a="hc#SEP#t"/>
</Display>)";

struct BuiltDisplay
{
    // QDom nodes are shared handles, so edits the model makes through its elements show up in this
    // document. The tests rely on that when they compare doc.toString() before and after a drop.
    // Being declared before the model, it is also destroyed after it.
    QDomDocument doc;
    ZAVTreeObjectModel model;
    // The order matters: the text is parsed first, the root item gets its element next, then the
    // child items are built from that same element, and last the root is set as the display root.
    BuiltDisplay()
    {
        doc.setContent(QString::fromLatin1(kDisplay));
        model.getRootItem()->setDomElement(doc.documentElement());
        model.buildFromElement(model.getRootItem(), doc.documentElement());
        model.setDisplayRootItem(model.getRootItem());
    }
    ZAVTreeObjectItem *object(const QString &name) const { return model.findObjectItem(name); }
    // Gives null when the object has no attribute of that name. Callers that pass a group name
    // such as General handle this by searching the object's child items themselves.
    A *attribute(const QString &object, const QString &name) const
    {
        return A::findAttributeByName(this->object(object), name);
    }
};

// Stores the same encoded text under each given format. The caller keeps ownership, so one object
// can be dropped several times, as the undo tests do.
std::unique_ptr<QMimeData> keyValueMime(const QStringList &formats, const QString &text)
{
    auto mime = std::make_unique<QMimeData>();
    for (const QString &format : formats)
        mime->setData(format, ZAVTreeModel::encodeMimeText(text));
    return mime;
}

// Builds the drag text of a record field: #SEP# separates the pairs and #=# separates key from
// value. The three strings are filled in by one arg call and the two numbers follow as %4 and %5.
// With the defaults, field("O") gives the name IN03, the format FMT01, size 5 and the variable
// string {$FMT01-IN03}.
QString field(const QString &io, int size = 5, const QString &format = "FMT01", const QString &name = "IN03",
              int fieldType = 0)
{
    return QStringLiteral("Name#=#%1#SEP#FormatName#=#%2#SEP#IOType#=#%3#SEP#VariableString#=#{$%2-%1}"
                          "#SEP#Size#=#%4#SEP#Decimals#=#0#SEP#FieldType#=#%5#SEP#FieldTypeSetting#=#0")
        .arg(name, format, io)
        .arg(size)
        .arg(fieldType);
}

} // namespace

// Qt Test runs a slot once per row of the _data slot with the same name. Each case builds its own
// BuiltDisplay, so edits do not carry over from one row to the next; the catalogue loaded at the
// start is what they have in common.
class TstAttributeDrops : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recordFieldDrops_data();
    void recordFieldDrops();
    void recordFieldAlignsTheObject_data();
    void recordFieldAlignsTheObject();
    void recordFieldUndoAndVariableLookup();
    void recordItemsOwnDragData();
    void conditionDrops_data();
    void conditionDrops();
    void phraseDrops_data();
    void phraseDrops();
    void phraseUndoneAsOneStep();

private:
    // A member rather than a local, so that the directory outlives initTestCase and is removed
    // with the test object.
    QTemporaryDir mDir;
};

// Runs before the other tests. If the catalogue fails to load, Qt Test runs none of them, since
// the object trees depend on it.
void TstAttributeDrops::initTestCase()
{
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, kCatalogue));
}

void TstAttributeDrops::recordFieldDrops_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("attribute"); // empty: the object row
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("payload");
    // The return value of the drop, kept apart from the effect because the two can differ: an
    // output field on the name column changes the document and still returns false.
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("effect"); // in the document afterwards; empty: unchanged

    QTest::newRow("value column of an assignable attribute")
        << "L1" << "T" << 1 << field("O") << true << "$FMT01-IN03";
    // L0 has no sz at the start and no other object has size 7, so finding sz="7" proves that the
    // size came along with the variable.
    QTest::newRow("value column of the variable attribute assigns the whole field")
        << "L0" << "fmtVariable" << 1 << field("I", 7) << true << "sz=\"7\"";
    QTest::newRow("name column, output field: condition added, yet false")
        << "L1" << "T" << 0 << field("O") << false << "($FMT01-IN03 = '1')";
    QTest::newRow("name column, field of both directions: condition added, yet false")
        << "L1" << "T" << 0 << field("B") << false << "($FMT01-IN03 = '1')";
    QTest::newRow("name column, input field: nothing") << "L1" << "T" << 0 << field("I") << false << QString();
    // The names in this row and the one after it contain quotes and brackets that would change the
    // meaning of the condition if pasted into ($FMT01-IN03 = '1'). The document has to stay
    // exactly as it was.
    QTest::newRow("name column, a format name that is no name")
        << "L1" << "T" << 0 << field("O", 5, "FMT01') or ('1") << false << QString();
    QTest::newRow("name column, a field name that is no name")
        << "L1" << "T" << 0 << field("O", 5, "FMT01", "IN03 = '0') or ($X") << false << QString();
    // The same input field on the name column of T does nothing, so the difference here comes from
    // the attribute, not from the column or the field.
    QTest::newRow("reference attribute takes the variable on any column")
        << "L1" << "ref" << 0 << field("I") << true << "fld=\"IN03\"";
    QTest::newRow("attribute group row") << "L1" << "General" << 1 << field("O") << false << QString();
    // The three size rows belong together: 20 does not fit into the 10 of L1, L0 without a size
    // takes 20 as its own, and 10 into 10 is the boundary that is still accepted.
    QTest::newRow("label shorter than the field") << "L1" << QString() << 0 << field("O", 20) << false << QString();
    QTest::newRow("label of size 0 takes any field") << "L0" << QString() << 0 << field("O", 20) << true
                                                     << "sz=\"20\"";
    QTest::newRow("field of the label's size") << "L1" << QString() << 0 << field("O", 10) << true
                                               << "fmtVariable=\"{$FMT01-IN03}\"";
}

void TstAttributeDrops::recordFieldDrops()
{
    QFETCH(QString, object);
    QFETCH(QString, attribute);
    QFETCH(int, column);
    QFETCH(QString, payload);
    QFETCH(bool, result);
    QFETCH(QString, effect);
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    QModelIndex target;
    // An empty attribute name targets the object row itself in column 0; the column of the data
    // row is not used then.
    if (attribute.isEmpty()) {
        target = model.index(built.object(object), 0);
    } else {
        ZAVTreeItem *item = built.attribute(object, attribute);
        // A group row is not found by the attribute lookup, so it is searched by name among the
        // direct children of the object.
        if (!item) {
            for (ZAVTreeItem *child : built.object(object)->getChildItems()) {
                if (child->objectName() == attribute)
                    item = child;
            }
        }
        QVERIFY(item);
        target = model.index(item, column);
    }
    const QString before = built.doc.toString();
    std::unique_ptr<QMimeData> mime = keyValueMime({"ZAVTreeRecordItem"}, payload);
    // Row and column -1 are Qt's way of saying that the drop landed on the target item itself, not
    // between its children.
    QCOMPARE(model.dropMimeData(mime.get(), Qt::CopyAction, -1, -1, target), result);
    const QString after = built.doc.toString();
    if (effect.isEmpty())
        QCOMPARE(after, before);
    else
        QVERIFY2(after.contains(effect), qPrintable(after));
}

void TstAttributeDrops::recordFieldAlignsTheObject_data()
{
    QTest::addColumn<int>("fieldType");
    QTest::addColumn<int>("alignment");
    // The field type is written into the payload as a decimal number, so 0x4 arrives as FieldType
    // 4 and 0x1 as FieldType 1.
    QTest::newRow("numeric field: right") << 0x4 << int(Qt::AlignRight);
    QTest::newRow("alphanumeric field: left") << 0x1 << int(Qt::AlignLeft);
}

void TstAttributeDrops::recordFieldAlignsTheObject()
{
    QFETCH(int, fieldType);
    QFETCH(int, alignment);
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    A *align = built.attribute("F1", "a");
    QVERIFY(align);
    // The alignment is a set of flags with a horizontal and a vertical part, so both parts are
    // masked out and compared separately. The check that F1 starts centred makes sure that either
    // expected result is a real change.
    const int before = int(align->data(1, Qt::EditRole).value<Qt::Alignment>());
    QCOMPARE(before & int(Qt::AlignHorizontal_Mask), int(Qt::AlignHCenter));
    // The spy has to exist before the drop, because it records only signals emitted after it was
    // connected.
    QSignalSpy simulation(&model, &ZAVTreeModel::triggerSimulation);
    std::unique_ptr<QMimeData> mime = keyValueMime({"ZAVTreeRecordItem"}, field("O", 3, "FMT01", "AMOUNT", fieldType));
    QVERIFY(model.dropMimeData(mime.get(), Qt::CopyAction, -1, -1, model.index(built.object("F1"), 0)));
    // The horizontal part follows the field, the vertical part stays.
    const int after = int(align->data(1, Qt::EditRole).value<Qt::Alignment>());
    QCOMPARE(after & int(Qt::AlignHorizontal_Mask), alignment);
    QCOMPARE(after & int(Qt::AlignVertical_Mask), before & int(Qt::AlignVertical_Mask));
    QCOMPARE(built.object("F1")->getDomElement().attribute("fmtVariable"), QStringLiteral("{$FMT01-AMOUNT}"));
    QVERIFY(!simulation.isEmpty());
}

void TstAttributeDrops::recordFieldUndoAndVariableLookup()
{
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    // An empty variable name must find nothing, rather than match the attributes that have no
    // variable.
    QVERIFY(model.indexesOfVariable(QString()).isEmpty());
    QUndoStack stack;
    // The stack is attached before the drops so that they are recorded on it. Two drops must then
    // give two commands, even though the one on L0 writes more than one attribute.
    model.setUndoStack(&stack);
    const QString before = built.doc.toString();
    std::unique_ptr<QMimeData> mime = keyValueMime({"ZAVTreeRecordItem"}, field("O", 3));
    QVERIFY(model.dropMimeData(mime.get(), Qt::CopyAction, -1, -1, model.index(built.object("L0"), 0)));
    QVERIFY(model.dropMimeData(mime.get(), Qt::CopyAction, -1, -1, model.index(built.attribute("L1", "T"), 1)));
    QCOMPARE(stack.count(), 2);
    QCOMPARE(stack.text(0), QStringLiteral("Drop Recordvariable: IN03"));

    // Every attribute that uses the variable names its object.
    for (A *item : {built.attribute("L0", "fmtVariable"), built.attribute("L1", "T")})
        model.slotAddNewAssignmentItem(item, ZAVTreeModelTypes::NoAction);
    // The lookup is prepared by hand: the two items are registered as assignments above, and then
    // every registered item is flagged as one.
    for (ZAVTreeAttributeItem *item : model.getAssignmentItems())
        item->setAttributeFlag(A::AttributeAssignment, true);
    // Once per using attribute: the field dropped on L0 went into its variable and its reference.
    const QModelIndexList users = model.indexesOfVariable("{$FMT01-IN03}");
    const QModelIndex l0 = model.index(built.object("L0"), 0);
    const QModelIndex l1 = model.index(built.object("L1"), 0);
    QCOMPARE(users.count(l1), 1);
    QVERIFY(users.count(l0) >= 1);
    // L0 may be listed more than once, so its exact count is left open. The sum still proves that
    // no other object is in the list.
    QCOMPARE(users.size(), users.count(l0) + users.count(l1));
    // A variable that differs in its last digit finds nothing, so a similar name is not taken for
    // a match.
    QVERIFY(model.indexesOfVariable("{$FMT01-IN04}").isEmpty());

    // One undo per drop. The comparison of the whole text also covers attributes that the drops
    // created, which have to be gone again and not just empty.
    stack.undo();
    stack.undo();
    QCOMPARE(built.doc.toString(), before);
}

// The other cases write their payload by hand. This one takes it from the record model, so it
// fails if the writing and the reading side stop agreeing on keys or encoding.
void TstAttributeDrops::recordItemsOwnDragData()
{
    // The drag data a record tree writes for its fields, dropped as a designer drops it.
    QDomDocument description = RecordFixtures::description();
    ZAVTreeRecordModel records;
    RecordingPrompt prompt;
    records.setPrompt(&prompt);
    RecordFixtures::buildTree(&records, description.documentElement().firstChildElement("Records"));
    records.showSubDisplay("MAIN");
    ZAVTreeRecordItem *amount = records.findRecordValue("AMOUNT", "FMT01");
    ZAVTreeRecordItem *text = records.findRecordValue("TEXT", "FMT01");
    QVERIFY(amount && text);

    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    // QAbstractItemModel::mimeData hands a new object to the caller, so the unique_ptr has to own
    // it.
    std::unique_ptr<QMimeData> numeric(records.mimeData({records.index(amount, 0)}));
    QVERIFY(numeric);
    QVERIFY(model.dropMimeData(numeric.get(), Qt::CopyAction, -1, -1, model.index(built.object("F1"), 0)));
    QCOMPARE(built.object("F1")->getDomElement().attribute("fmtVariable"), QStringLiteral("{$FMT01-AMOUNT}"));
    // F1 had size 3 and takes over the 7 of the record field. A label with a set size refuses a
    // longer field instead, as the size rows of recordFieldDrops show.
    QCOMPARE(built.object("F1")->getDomElement().attribute("sz"), QStringLiteral("7"));
    QCOMPARE(int(built.attribute("F1", "a")->data(1, Qt::EditRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask),
             int(Qt::AlignRight));

    // An output field onto the name column of a text: the condition on it; an input field: nothing.
    const QModelIndex name = model.index(built.attribute("L2", "T"), 0);
    // False is expected although the condition is added, the same as for the name column rows of
    // recordFieldDrops.
    QVERIFY(!model.dropMimeData(numeric.get(), Qt::CopyAction, -1, -1, name));
    QVERIFY(built.doc.toString().contains("($FMT01-AMOUNT = '1')"));
    // Taken after the condition on L2 was added, so that the comparison below covers just the drop
    // of the input field.
    const QString before = built.doc.toString();
    std::unique_ptr<QMimeData> input(records.mimeData({records.index(text, 0)}));
    QVERIFY(!model.dropMimeData(input.get(), Qt::CopyAction, -1, -1, model.index(built.attribute("L1", "T"), 0)));
    QCOMPARE(built.doc.toString(), before);
}

void TstAttributeDrops::conditionDrops_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("effect");
    QTest::newRow("name column adds a conditional value")
        << "T" << 0 << "condition#=#($FMT02-IN07 = '1')" << true << "test=\"($FMT02-IN07 = '1')\"";
    QTest::newRow("a negated condition") << "T" << 0 << "condition#=#not($FMT02-IN07 = '1')" << true
                                         << "not($FMT02-IN07 = '1')";
    QTest::newRow("value column: nothing, still true") << "T" << 1 << "condition#=#($FMT02-IN07 = '1')" << true
                                                       << QString();
    // A missing condition key and an empty condition are different cases: without the key the drop
    // does nothing and returns true, with an empty value it is refused with false.
    QTest::newRow("no condition in the data: nothing, still true") << "T" << 0 << "Name#=#IN07" << true
                                                                   << QString();
    QTest::newRow("attribute group: nothing, still true") << "General" << 0 << "condition#=#($FMT02-IN07 = '1')"
                                                          << true << QString();
    QTest::newRow("a text outside the condition grammar is refused")
        << "T" << 0 << "condition#=#1=1 or document('x')" << false << QString();
    QTest::newRow("an empty condition is refused") << "T" << 0 << "condition#=#" << false << QString();
}

void TstAttributeDrops::conditionDrops()
{
    QFETCH(QString, attribute);
    QFETCH(int, column);
    QFETCH(QString, payload);
    QFETCH(bool, result);
    QFETCH(QString, effect);
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    ZAVTreeItem *item = built.attribute("L1", attribute);
    if (!item) {
        for (ZAVTreeItem *child : built.object("L1")->getChildItems()) {
            if (child->objectName() == attribute)
                item = child;
        }
    }
    QVERIFY(item);
    auto mime = std::make_unique<QMimeData>();
    // Both formats are set here, whereas a plain record field drop carries only ZAVTreeRecordItem.
    // The condition is in the record data; the attribute data holds a pair that has no bearing on
    // the result.
    mime->setData("ZAVTreeAttributeItem", ZAVTreeModel::encodeMimeText("Unused#=#1"));
    mime->setData("ZAVTreeRecordItem", ZAVTreeModel::encodeMimeText(payload));
    QSignalSpy modified(&model, &ZAVTreeModel::signalModified);
    const QString before = built.doc.toString();
    QCOMPARE(model.dropMimeData(mime.get(), Qt::CopyAction, -1, -1, model.index(item, column)), result);
    const QString after = built.doc.toString();
    if (effect.isEmpty()) {
        QCOMPARE(after, before);
    } else {
        // Accepts the condition escaped or as written. The row with test="..." can match only as
        // written, since escaping would also turn its own quotes into entities.
        QVERIFY2(after.contains(effect.toHtmlEscaped()) || after.contains(effect), qPrintable(after));
        QVERIFY(after.contains("xsl:when"));
    }
    // Rows that return true without changing the document still expect the modified signal. For
    // refused drops the signal is not checked.
    if (result)
        QVERIFY(!modified.isEmpty());
}

void TstAttributeDrops::phraseDrops_data()
{
    QTest::addColumn<QString>("target"); // an object, or object.attribute
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<int>("arguments");
    // Expected w of the object after the drop. Rows that expect false return before it is read, so
    // their 0 and -1 have no effect.
    QTest::addColumn<int>("width");
    // MaxSize 20 is larger than the width 10 of L2, yet the first row expects 10 to stay. In these
    // rows it is BaseSize that widens an object, as 25 does below.
    const QString deu = "PHR-ID#=#42#SEP#PHR-TXT#=#Menge &1#SEP#PHR-LANG#=#DEU#SEP#MaxSize#=#20";
    QTest::newRow("a German phrase onto the object's text") << "L2" << deu << true << QStringList{"DEU"} << 1 << 10;
    // The English text has two placeholders and the German one has one. The entry must hold 2
    // arguments in all, not 3, so they are kept per entry and not per language.
    QTest::newRow("another language adds the German text, arguments of the longest")
        << "L2.T" << "PHR-ID#=#42#SEP#PHR-TXT#=#Qty &1 &2#SEP#PHR-LANG#=#ENG#SEP#PHR-DEU#=#Menge &1" << true
        << QStringList{"DEU", "ENG"} << 2 << 10;
    QTest::newRow("a wider phrase widens the object") << "L2" << deu + "#SEP#BaseSize#=#25" << true
                                                      << QStringList{"DEU"} << 1 << 25;
    QTest::newRow("an object of width 0 keeps it") << "L0" << deu + "#SEP#BaseSize#=#25" << false << QStringList()
                                                   << 0 << 0;
    QTest::newRow("a base size that is no number") << "L2" << deu + "#SEP#BaseSize#=#wide" << true
                                                   << QStringList{"DEU"} << 1 << 10;
    QTest::newRow("an object without text attribute") << "F1" << deu << false << QStringList() << 0 << -1;
}

void TstAttributeDrops::phraseDrops()
{
    QFETCH(QString, target);
    QFETCH(QString, payload);
    QFETCH(bool, result);
    QFETCH(QStringList, languages);
    QFETCH(int, arguments);
    QFETCH(int, width);
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    // Splits a target such as L2.T into object and attribute. Without a dot the whole text is the
    // object name and the drop goes to the object row.
    const QString objectName = target.section('.', 0, 0);
    ZAVTreeObjectItem *object = built.object(objectName);
    QModelIndex index = model.index(object, 0);
    if (target.contains('.'))
        index = model.index(built.attribute(objectName, target.section('.', 1)), 1);
    const QString before = built.doc.toString();
    std::unique_ptr<QMimeData> mime = keyValueMime({"ZAVTreeTextItem"}, payload);
    // L0 has no text attribute either: nothing to translate.
    if (objectName == "L0")
        A::findAttributeByName(object, "T")->setAttributeType(A::AttributeNone);
    QCOMPARE(model.dropMimeData(mime.get(), Qt::CopyAction, -1, -1, index), result);
    // The override cursor has to be restored whether the drop was accepted or refused, so this is
    // checked before the two outcomes part.
    QVERIFY(!QApplication::overrideCursor());
    const QDomElement element = object->getDomElement();
    if (!result) {
        QCOMPARE(built.doc.toString(), before);
        return;
    }
    // The attribute no longer holds the text but a reference: #tr#1 points to the TR child with id
    // 1, and that entry carries the phrase number 42 as textid.
    QCOMPARE(element.attribute("T"), QStringLiteral("#tr#1"));
    const QDomElement entry = element.firstChildElement("TR");
    QCOMPARE(entry.attribute("id"), QStringLiteral("1"));
    QCOMPARE(entry.attribute("textid"), QStringLiteral("42"));
    QStringList found;
    for (QDomElement text = entry.firstChildElement("Text"); !text.isNull(); text = text.nextSiblingElement("Text"))
        found << text.attribute("lang");
    // Sorted because the order of the Text elements is not part of the check; the expected lists
    // are therefore written in alphabetical order.
    found.sort();
    QCOMPARE(found, languages);
    QCOMPARE(entry.elementsByTagName("Arg").size(), arguments);
    QCOMPARE(element.attribute("w").toInt(), width);
}

void TstAttributeDrops::phraseUndoneAsOneStep()
{
    BuiltDisplay built;
    ZAVTreeObjectModel &model = built.model;
    QUndoStack stack;
    model.setUndoStack(&stack);
    const QString before = built.doc.toString();
    std::unique_ptr<QMimeData> mime =
        keyValueMime({"ZAVTreeTextItem"}, "PHR-ID#=#1#SEP#PHR-TXT#=#Menge#SEP#PHR-LANG#=#DEU#SEP#BaseSize#=#30");
    QVERIFY(model.dropMimeData(mime.get(), Qt::CopyAction, -1, -1, model.index(built.object("L2"), 0)));
    // The phrase adds a translation entry and, with base size 30 against width 10, also concerns
    // the width. Both must be in a single command, so that one undo takes back the whole drop.
    QCOMPARE(stack.count(), 1);
    QCOMPARE(stack.text(0), QStringLiteral("Add Translation: Menge"));
    // A second phrase onto the same text reuses the freed number 1.
    QVERIFY(model.dropMimeData(mime.get(), Qt::CopyAction, -1, -1, model.index(built.object("L2"), 0)));
    QCOMPARE(built.object("L2")->getDomElement().attribute("T"), QStringLiteral("#tr#1"));
    // A leftover entry from the first drop would make this 2, even if T already pointed to the
    // right number.
    QCOMPARE(built.object("L2")->getDomElement().elementsByTagName("TR").size(), 1);
    // Two undos for the two drops; after them T must be the plain text Hello again and the entry
    // must be gone.
    stack.undo();
    stack.undo();
    QCOMPARE(built.doc.toString(), before);
}

// Creates the QApplication that the cursor check needs. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstAttributeDrops)
#include "tst_attributedrops.moc"
