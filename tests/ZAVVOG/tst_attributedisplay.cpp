// What an attribute row shows: the value text per data type, fonts and icons by attribute flags,
// the edit values of references, row counts, assignments and conditions, check states, the key,
// equality of values, drag data, and the tidying of text entries a value no longer uses.

#include "duravo.h"
#include "objectfixtures.h"
#include "zavitemroles.h"
#include "zavtreemodel.h"
#include "zavtreevaluetypes.h"
#include "zavvalidfieldsource.h"
#include "zavxml.h"

#include <QDomDocument>
#include <QFont>
#include <QIcon>
#include <QMimeData>
#include <QtTest>

using A = ZAVTreeAttributeItem;

// The macro specialises a Qt template and therefore has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(A::AttributeType)

namespace {

// Holds few attributes, among them fmt and fld for the reference row, rows for the Table row and
// id for the text entries. None has a default, so a value shown by an object's row comes from its
// element.
const QByteArray kCatalogue = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
 <ObjectAttributes>
  <Label>
   <Groups>
    <General>
     <Attribute name="Name" type="string"/>
     <Attribute name="T" type="string"/>
     <Attribute name="ref" type="string"/>
     <Attribute name="fmt" type="string"/>
     <Attribute name="fld" type="string"/>
     <Attribute name="textid" type="string"/>
    </General>
   </Groups>
  </Label>
  <Table>
   <Groups><General><Attribute name="Name" type="string"/><Attribute name="rows" type="string"/></General></Groups>
  </Table>
  <TR>
   <Groups><General><Attribute name="id" type="int"/></General></Groups>
  </TR>
  <UnknownObject>
   <Groups><General><Attribute name="Name" type="string"/></General></Groups>
  </UnknownObject>
 </ObjectAttributes>
</ROOT>
)";

QVariant typed(int dataType, const QString &text)
{
    return A::fromString(dataType, text);
}

// A record side that offers fixed fields, for the valid-field lists of edit values.
class FakeRecordModel : public ZAVTreeModel, public ZAVValidFieldSource
{
public:
    FakeRecordModel() { setRootItem(new ZAVTreeItem); }
    QHash<QString, QStringList> getValidFields(int mask) const override
    {
        // The mask is logged and also handed back as a field name, so the result alone tells which
        // mask produced it: mask 17 gives the fields NAME and 17.
        masks << mask;
        return {{QStringLiteral("FMT01"), {QStringLiteral("NAME"), QString::number(mask)}}};
    }
    mutable QList<int> masks;
};

} // namespace

// The slots build their own items, models and documents and share the catalogue, which is static.
// Qt Test calls initTestCase before them and runs a test once for each row of the function with
// the same name and the ending _data.
class TstAttributeDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void valueTextByDataType_data();
    void valueTextByDataType();
    void decorations();
    void fontsByFlags();
    void displayMadeLaterMatchesTheFirstOne_data();
    void displayMadeLaterMatchesTheFirstOne();
    void predefinedLabels();
    void checkStates();
    void keysAndRoles();
    void editValuesOfReferencesAndRows();
    void validFieldsComeFromTheLinkedRecordModel();
    void valueEquals_data();
    void valueEquals();
    void nameOfTheRow();
    void dragDataReadsBackThroughTheTreeDecoder();
    void removeDroppedTextEntries();

private:
    // A member, so the folder exists as long as the test object and is removed with it.
    QTemporaryDir mDir;
};

void TstAttributeDisplay::initTestCase()
{
    // Number texts such as 3.14 must not depend on the locale of the machine.
    QLocale::setDefault(QLocale::c());
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, kCatalogue));
}

void TstAttributeDisplay::valueTextByDataType_data()
{
    QTest::addColumn<int>("dataType");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a double with two decimals") << int(A::DoubleType) << QVariant(3.14159) << "3.14";
    QTest::newRow("a string") << int(A::StringType) << QVariant("Hello") << "Hello";
    QTest::newRow("an int") << int(A::IntType) << QVariant(12) << "12";
    // Both check box types show no text; checkStates reads their state through the check state
    // role.
    QTest::newRow("a bool shows nothing") << int(A::BoolType) << QVariant(true) << "";
    QTest::newRow("a tristate shows nothing") << int(A::TristateType) << QVariant(1u) << "";
    QTest::newRow("a named colour") << int(A::ColorType) << QVariant(QColor(Qt::red)) << "red";
    QTest::newRow("the high-contrast yellow") << int(A::ColorType) << QVariant(QColor("#B1B700"))
                                              << "yellow (high contrast)";
    QTest::newRow("left and top") << int(A::AlignmentType)
                                  << QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignTop)) << "Left|Top";
    // The value carries no vertical bit, and that reads as centred. A missing horizontal bit, two
    // rows further on, reads as left instead.
    QTest::newRow("centred both ways") << int(A::AlignmentType) << QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter))
                                       << "Center|Center";
    QTest::newRow("right and bottom") << int(A::AlignmentType)
                                      << QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignBottom))
                                      << "Right|Bottom";
    QTest::newRow("no horizontal bit reads as left") << int(A::AlignmentType)
                                                      << QVariant::fromValue(Qt::Alignment(Qt::AlignTop)) << "Left|Top";
    // With 0 as first argument the text is the one for not set, although the second argument is
    // not 0.
    QTest::newRow("field type not set") << int(A::FieldTypeType)
                                        << QVariant::fromValue(DataFormaterFieldTypes(0, 0x800)) << "Default - Not set";
    // The two lowest bits give the direction: 0x2 reads as Input, 0x1 as Output and 0x3 as both.
    // The kind bit 0x40 gives the Unicode part.
    QTest::newRow("unicode, variable length, both ways")
        << int(A::FieldTypeType) << QVariant::fromValue(DataFormaterFieldTypes(0x40 | 0x3, 0x800))
        << "UnicodeVarlength | Input/Output";
    QTest::newRow("alphanumeric of bit 0x8 with variable length")
        << int(A::FieldTypeType) << QVariant::fromValue(DataFormaterFieldTypes(0x8 | 0x2, 0x800))
        << "AlphanumericVarlength | Input";
    // Only a direction bit is set here. The kind falls back to Alphanumeric, and the second
    // argument that goes with Varlength in the rows above has no such effect.
    QTest::newRow("no kind bit is alphanumeric, never variable")
        << int(A::FieldTypeType) << QVariant::fromValue(DataFormaterFieldTypes(0x1, 0x800)) << "Alphanumeric | Output";
    // Both the numeric and the Unicode bit are set, and numeric wins. There is no direction bit,
    // so the text ends after the kind.
    QTest::newRow("numeric before the others") << int(A::FieldTypeType)
                                               << QVariant::fromValue(DataFormaterFieldTypes(0x4 | 0x40, 0)) << "Numeric";
    QTest::newRow("a date") << int(A::FieldTypeType) << QVariant::fromValue(DataFormaterFieldTypes(0x10, 0)) << "Date";
    QTest::newRow("a list joins with semicolons") << int(A::StringList2Type) << typed(A::StringList2Type, "a#SEP#b")
                                                  << "a;b";
    QTest::newRow("a font") << int(A::FontType) << QVariant::fromValue(FontString("Arial,10")) << "Arial,10";
    QTest::newRow("a font size") << int(A::FontSizeStringType) << QVariant::fromValue(FontSizeString("+2")) << "+2";
    QTest::newRow("an empty file name is automatic") << int(A::FileNameType) << QVariant::fromValue(FileNameString())
                                                     << "Automatic";
    // The marker is given in lower case and is still recognised. It differs from an empty name,
    // which shows Automatic.
    QTest::newRow("no icon in any letter case") << int(A::FileNameType)
                                                << QVariant::fromValue(FileNameString("#none#")) << "No icon";
    QTest::newRow("a file name") << int(A::FileNameType) << QVariant::fromValue(FileNameString("ok.png")) << "ok.png";
}

void TstAttributeDisplay::valueTextByDataType()
{
    QFETCH(int, dataType);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    A item(QStringLiteral("a"), QStringLiteral("A"), QString(), dataType);
    // A false from setData is accepted as long as the item holds an equal value, so a row may also
    // use the value an item starts with.
    QVERIFY(item.setData(1, value, Qt::EditRole) || A::valueEquals(item.data(1, Qt::EditRole), value));
    item.updateDisplay();
    QCOMPARE(item.data(1, Qt::DisplayRole).toString(), expected);
    QCOMPARE(item.getValueText(), expected);
}

void TstAttributeDisplay::decorations()
{
    A colour(QStringLiteral("FC"), QStringLiteral("Colour"), QString(), A::ColorType);
    colour.setData(1, QColor("#B1B700"), Qt::EditRole);
    QCOMPARE(colour.data(1, Qt::DecorationRole).value<QColor>(), QColor("#B1B700"));
    colour.setData(1, QColor(), Qt::EditRole);
    // Having no decoration is stored as the int 0 and not as an invalid QVariant, so the
    // comparison has to use QVariant(0).
    QCOMPARE(colour.data(1, Qt::DecorationRole), QVariant(0));

    A align(QStringLiteral("align"), QStringLiteral("Align"), QString(), A::AlignmentType);
    align.setData(1, QVariant::fromValue(Qt::Alignment(Qt::AlignTop)), Qt::EditRole);
    // A QVariant that holds no icon also converts to a null QIcon, so this passes for an empty
    // icon as well as for none at all.
    QVERIFY(align.data(1, Qt::DecorationRole).value<QIcon>().isNull());
}

void TstAttributeDisplay::fontsByFlags()
{
    A header(QStringLiteral("General"));
    header.setAttributeType(A::AttributeHeader);
    header.setData(1, QStringLiteral("ignored"), Qt::EditRole);
    QCOMPARE(header.data(1, Qt::DisplayRole).toString(), QString());
    QVERIFY(header.data(0, Qt::FontRole).value<QFont>().bold());
    QVERIFY(header.data(1, Qt::FontRole).value<QFont>().bold());

    // A plain row that was bold goes back to normal weight.
    A plain(QStringLiteral("T"), QStringLiteral("Text"), QString(), A::StringType);
    QFont bold;
    bold.setBold(true);
    plain.setData(0, bold, Qt::FontRole);
    plain.updateDisplay();
    QVERIFY(!plain.data(0, Qt::FontRole).value<QFont>().bold());
    QCOMPARE(plain.data(0, Qt::DecorationRole), QVariant(0));

    // An assignment shows its display form with the name in italics; predefined labels are not applied.
    plain.setPredefinedItems(QMap<QString, QVariant>{{QStringLiteral("Label"), QStringLiteral("NAME (FMT01)")}});
    QVERIFY(plain.setData(1, QStringLiteral("{$FMT01-NAME}"), Qt::EditRole));
    QVERIFY(plain.getAttributeType().testFlag(A::AttributeAssignment));
    // The map gives this very display text the label Label. If labels were applied to assignments,
    // the row would read Label instead of NAME (FMT01).
    QCOMPARE(plain.data(1, Qt::DisplayRole).toString(), QStringLiteral("NAME (FMT01)"));
    QVERIFY(plain.data(0, Qt::FontRole).value<QFont>().italic());
    QVERIFY(!plain.data(1, Qt::FontRole).value<QFont>().italic());
    QVERIFY(plain.setData(1, QStringLiteral("Hello"), Qt::EditRole));
    QVERIFY(!plain.data(0, Qt::FontRole).value<QFont>().italic());

    // A conditional variant shows its condition, bold, with an icon.
    A variant(QStringLiteral("T"), QStringLiteral("Text"), QString(), A::StringType);
    // Set before the text, because the flag is what makes column 0 a condition.
    variant.setAttributeType(A::AttributeCondition);
    // From ($FMT01-IN03 = '1') come the format FMT01, the indicator IN03 and the value 1, shown as
    // IN03=1 (FMT01).
    QVERIFY(variant.setData(0, QStringLiteral("($FMT01-IN03 = '1')"), Qt::EditRole));
    QCOMPARE(variant.data(0, Qt::DisplayRole).toString(), QStringLiteral("IN03=1 (FMT01)"));
    QVERIFY(variant.data(0, Qt::FontRole).value<QFont>().bold());
    const ConditionString condition = variant.data(0, Qt::EditRole).value<ConditionString>();
    QCOMPARE(condition.getIndicatorName(), QStringLiteral("IN03"));
}

void TstAttributeDisplay::displayMadeLaterMatchesTheFirstOne_data()
{
    QTest::addColumn<int>("dataType");
    QTest::addColumn<QString>("defaultText");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<uint>("flags");
    QTest::newRow("an int from the element") << int(A::IntType) << "0" << "12" << uint(A::AttributeNone);
    QTest::newRow("an expert double") << int(A::DoubleType) << "1.5" << "2.25" << uint(A::AttributeExpert);
    QTest::newRow("a string left at its default") << int(A::StringType) << "dflt" << QString() << uint(A::AttributeNone);
    QTest::newRow("a colour given as a field") << int(A::ColorType) << "red" << "{$FMT01-COLR}" << uint(A::AttributeNone);
    QTest::newRow("a colour of the element") << int(A::ColorType) << "red" << "blue" << uint(A::AttributeNone);
    QTest::newRow("an alignment left at its default") << int(A::AlignmentType) << "1" << QString() << uint(A::AttributeNone);
    QTest::newRow("a header row") << int(A::ColorType) << "red" << QString() << uint(A::AttributeHeader);
    QTest::newRow("a field type") << int(A::FieldTypeType) << QString() << QString() << uint(A::AttributeNone);
}

// Builders that bind a new row to its element at once leave its first display out: the row must
// end up showing exactly what a row made the ordinary way shows.
void TstAttributeDisplay::displayMadeLaterMatchesTheFirstOne()
{
    QFETCH(int, dataType);
    QFETCH(QString, defaultText);
    QFETCH(QString, stored);
    QFETCH(uint, flags);
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("Label"));
    doc.appendChild(element);
    // The test is for null, not for empty: a null text leaves the attribute out, so the item has
    // to fall back to its default.
    if (!stored.isNull())
        element.setAttribute(QStringLiteral("a"), stored);
    A first(QStringLiteral("a"), QString(), defaultText, dataType);
    A later(QStringLiteral("a"), QString(), defaultText, dataType, A::DisplayLater);
    for (A *item : {&first, &later}) {
        // The flags come before the element, in the same order for both rows, so that
        // initFromElement already meets a header or expert row.
        item->setAttributeType(A::AttributeType(flags));
        item->initFromElement(element);
    }
    QCOMPARE(later.getValueText(), first.getValueText());
    QCOMPARE(later.getAttributeType(), first.getAttributeType());
    for (int column = 0; column < 3; ++column) {
        for (int role : {int(Qt::DisplayRole), int(Qt::FontRole), int(Qt::ForegroundRole), int(Qt::DecorationRole)}) {
            const QVariant a = first.data(column, role);
            const QVariant b = later.data(column, role);
            // Types are compared first, because QVariant may convert values of different types
            // before comparing them; the int 1 equals the double 1.0.
            QCOMPARE(b.userType(), a.userType());
            // QIcon has no equality operator, so icons are compared only by being null or not.
            if (a.userType() == QMetaType::QIcon)
                QCOMPARE(b.value<QIcon>().isNull(), a.value<QIcon>().isNull());
            else
                QCOMPARE(b, a);
        }
    }
}

void TstAttributeDisplay::predefinedLabels()
{
    A mode(QStringLiteral("mode"), QStringLiteral("Mode"), QString(), A::IntType);
    // Entries are divided by #SEP#, and #=# parts the label from the value: One stands for 1 and
    // Two for 2, so the value 2 shows as Two.
    mode.setPredefinedItems(QStringLiteral("One#=#1#SEP#Two#=#2"));
    QVERIFY(mode.setData(1, 2, Qt::EditRole));
    QCOMPARE(mode.data(1, Qt::DisplayRole).toString(), QStringLiteral("Two"));
    const PredefinedItemList list = mode.data(1, Qt::EditRole).value<PredefinedItemList>();
    QCOMPARE(list.getValue(), QVariant(2));
    QCOMPARE(list.getItems().size(), 2);
    // Readers that want text get the chosen value.
    QCOMPARE(mode.data(1, Qt::EditRole).toString(), QStringLiteral("2"));
    // A value outside the list is accepted and shows as itself.
    QVERIFY(mode.setData(1, 3, Qt::EditRole));
    QCOMPARE(mode.data(1, Qt::DisplayRole).toString(), QStringLiteral("3"));
    // A list value sets its current value.
    PredefinedItemList choice;
    // This list carries a value but no entries. The label One still appears, so the item keeps its
    // own choices and takes over just the value.
    choice.setValue(1);
    QVERIFY(mode.setData(1, QVariant::fromValue(choice), Qt::EditRole));
    QCOMPARE(mode.data(1, Qt::DisplayRole).toString(), QStringLiteral("One"));

    // A field type that is not set ignores the labels.
    A field(QStringLiteral("ft"), QStringLiteral("Type"), QString(), A::FieldTypeType);
    field.setPredefinedItems(QMap<QString, QVariant>{{QStringLiteral("None"), QStringLiteral("Default - Not set")}});
    // The expected text equals the value behind the label None, so None would appear here if
    // labels were applied to a field type that is not set.
    field.updateDisplay();
    QCOMPARE(field.data(1, Qt::DisplayRole).toString(), QStringLiteral("Default - Not set"));
}

void TstAttributeDisplay::checkStates()
{
    A flag(QStringLiteral("visible"), QStringLiteral("Visible"), QStringLiteral("1"), A::BoolType);
    QCOMPARE(flag.data(1, Qt::CheckStateRole), QVariant(int(Qt::Checked)));
    // The check state is written through to the value: Unchecked becomes the bool false in the
    // edit role.
    QVERIFY(flag.setData(1, int(Qt::Unchecked), Qt::CheckStateRole));
    QCOMPARE(flag.data(1, Qt::CheckStateRole), QVariant(int(Qt::Unchecked)));
    QCOMPARE(flag.data(1, Qt::EditRole), QVariant(false));

    A tri(QStringLiteral("tri"), QStringLiteral("Tri"), QString(), A::TristateType);
    // Without a default a tristate row starts at 1, which is Qt::PartiallyChecked; Qt::Checked is
    // 2.
    QCOMPARE(tri.data(1, Qt::CheckStateRole), QVariant(1));
    QVERIFY(tri.setData(1, int(Qt::Checked), Qt::CheckStateRole));
    QCOMPARE(tri.data(1, Qt::CheckStateRole), QVariant(2));
}

void TstAttributeDisplay::keysAndRoles()
{
    A text(QStringLiteral("Text"), QStringLiteral("Text"), QStringLiteral("x"), A::StringType);
    QCOMPARE(text.data(1, Qt::UserRole).toString(), QStringLiteral("Text"));
    // With this flag the key is the name, a hyphen and the CompositeKeyValue property, so Text and
    // DEU make Text-DEU. Without it, as above, the name stands alone.
    text.setAttributeType(A::AttributeCompositeKey);
    text.setItemProperty(QStringLiteral("CompositeKeyValue"), QStringLiteral("DEU"));
    QCOMPARE(text.data(0, Qt::UserRole).toString(), QStringLiteral("Text-DEU"));
    QCOMPARE(text.data(0, ZAVTreeRoles::DefaultValueRole), QVariant(QStringLiteral("x")));
    QVERIFY(text.setData(1, QStringLiteral("y"), Qt::EditRole));
    QCOMPARE(text.data(0, ZAVTreeRoles::EditValueRole), QVariant(QStringLiteral("y")));
    QVERIFY(!text.hasDefaultValue());
    // Deleting the value brings the default back: the row goes from x to y and then counts as
    // having its default again.
    text.deleteAttributeValue();
    QVERIFY(text.hasDefaultValue());
    // Column 3 lies beyond the columns 0 to 2 that a row uses and must give an invalid QVariant,
    // not an empty text.
    QVERIFY(!text.data(3, Qt::DisplayRole).isValid());
}

void TstAttributeDisplay::editValuesOfReferencesAndRows()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label =
        ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}, {"fmt", "FMT01"}, {"fld", "NAME"}});
    // The element stores fmt and fld apart; the reference row joins them, so FMT01 and NAME show
    // as NAME (FMT01).
    A *ref = A::findAttributeByFlags(label, A::AttributeReference);
    QVERIFY(ref);
    QCOMPARE(ref->data(1, Qt::DisplayRole).toString(), QStringLiteral("NAME (FMT01)"));
    const AssignmentString reference = ref->data(1, Qt::EditRole).value<AssignmentString>();
    QCOMPARE(reference.getFormat(), QStringLiteral("FMT01"));
    QCOMPARE(reference.getField(), QStringLiteral("NAME"));

    ZAVTreeObjectItem *table = ObjectFixtures::addObject(model, doc, "Table", {{"Name", "T1"}, {"rows", "{FMT01/@rows}"}});
    A *rows = A::findAttributeByFlags(table, A::AttributeRows);
    QVERIFY(rows);
    QCOMPARE(rows->data(1, Qt::DisplayRole).toString(), QStringLiteral("{FMT01/@rows}"));
    // A rows value names a format but no field. The edit value takes FMT01 out of {FMT01/@rows}
    // and leaves the field empty, while the display keeps the whole text.
    const AssignmentString format = rows->data(1, Qt::EditRole).value<AssignmentString>();
    QCOMPARE(format.getFormat(), QStringLiteral("FMT01"));
    QCOMPARE(format.getField(), QString());
}

void TstAttributeDisplay::validFieldsComeFromTheLinkedRecordModel()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}, {"T", "{$FMT01-NAME}"}});
    A *text = A::findAttributeByName(label, "T");
    QVERIFY(text->getAttributeType().testFlag(A::AttributeAssignment));
    // Without a record model the lists are empty.
    QVERIFY(text->data(1, Qt::EditRole).value<AssignmentString>().getValidFields().isEmpty());

    FakeRecordModel records;
    model.setRecordLink(records.getRootItem());
    const AssignmentString assignment = text->data(1, Qt::EditRole).value<AssignmentString>();
    QCOMPARE(assignment.getValidFields().value(QStringLiteral("FMT01")), (QStringList{"NAME", "17"}));
    A *ref = A::findAttributeByFlags(label, A::AttributeReference);
    // The result does not matter: reading the edit value is what makes the row ask for its fields
    // and leaves a mask in the log.
    ref->data(1, Qt::EditRole);
    ZAVTreeObjectItem *table = ObjectFixtures::addObject(model, doc, "Table", {{"Name", "T1"}});
    A::findAttributeByFlags(table, A::AttributeRows)->data(1, Qt::EditRole);
    // One query for each edit value read since the link was made: assignment, reference and rows,
    // in this order. Another such read further up would add an entry and break the comparison.
    QCOMPARE(records.masks, (QList<int>{17, 17, 8}));
}

void TstAttributeDisplay::valueEquals_data()
{
    QTest::addColumn<QVariant>("a");
    QTest::addColumn<QVariant>("b");
    QTest::addColumn<bool>("equal");
    const QVariant assignment = QVariant::fromValue(AssignmentString("FMT01", "NAME"));
    // The type counts as well as the content: the assignment stands for the same text, yet the two
    // are different values.
    QTest::newRow("an assignment and its own text differ") << assignment << QVariant("{$FMT01-NAME}") << false;
    QTest::newRow("two equal assignments") << assignment << QVariant::fromValue(AssignmentString("FMT01", "NAME"))
                                           << true;
    QTest::newRow("fonts by text") << QVariant::fromValue(FontString("Arial")) << QVariant::fromValue(FontString("Arial"))
                                   << true;
    QTest::newRow("a font and its text differ") << QVariant::fromValue(FontString("Arial")) << QVariant("Arial") << false;
    QTest::newRow("alignments by flags") << QVariant::fromValue(Qt::Alignment(Qt::AlignLeft))
                                         << QVariant::fromValue(Qt::Alignment(Qt::AlignLeft)) << true;
    QTest::newRow("different alignments") << QVariant::fromValue(Qt::Alignment(Qt::AlignLeft))
                                          << QVariant::fromValue(Qt::Alignment(Qt::AlignRight)) << false;
    // The second argument of ListAttribute, 1 against 2, plays no part in the comparison.
    QTest::newRow("lists compare their texts") << QVariant::fromValue(ListAttribute("a", 1))
                                               << QVariant::fromValue(ListAttribute("a", 2)) << true;
    QTest::newRow("plain values of one type") << QVariant(4) << QVariant(4) << true;
    // The int 4 and the text 4 stay different, although they would be equal if both were turned
    // into text first.
    QTest::newRow("plain values of two types") << QVariant(4) << QVariant("4") << false;
}

void TstAttributeDisplay::valueEquals()
{
    QFETCH(QVariant, a);
    QFETCH(QVariant, b);
    QFETCH(bool, equal);
    QCOMPARE(A::valueEquals(a, b), equal);
}

void TstAttributeDisplay::nameOfTheRow()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}, {"textid", "#tr#9"}});
    A *text = A::findAttributeByName(label, "T");
    // An attribute row answers with the name of the object it belongs to, not with its own name T.
    QCOMPARE(text->getName(), QStringLiteral("L1"));
    // The text flag switches the source to the textid attribute of the object.
    text->setAttributeFlag(A::AttributeText, true);
    QCOMPARE(text->getName(), QStringLiteral("#tr#9"));

    // A row with no object above it reads Name from the element it is bound to.
    A loose(QStringLiteral("x"));
    QDomElement element = doc.createElement(QStringLiteral("Label"));
    element.setAttribute(QStringLiteral("Name"), QStringLiteral("Bound"));
    loose.setDomElement(element);
    QCOMPARE(loose.getName(), QStringLiteral("Bound"));
}

void TstAttributeDisplay::dragDataReadsBackThroughTheTreeDecoder()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    // The value has letters outside ASCII, so the comparison at the end also shows that encoding
    // and decoding keep them.
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}, {"T", "Größe"}});
    A *text = A::findAttributeByName(label, "T");
    // Conditional attributes take drops on their name and can be dragged; others cannot.
    QVERIFY(text->isNameDropEnabled());
    // Switching off drops on the name also switches off dragging: mimeData then returns null.
    text->setNameDropEnabled(false);
    QVERIFY(!text->mimeData());
    text->setNameDropEnabled(true);
    std::unique_ptr<QMimeData> mime(text->mimeData());
    QVERIFY(mime);
    QCOMPARE(mime->formats(), QStringList{QStringLiteral("ZAVTreeAttributeItem")});
    // decodeMimeData unpacks the data and convertToHash makes name and value pairs of it. The UUID
    // entry names the model the row was dragged from.
    const QHash<QString, QString> entries = GetDuravo()->convertToHash(ZAVTreeModel::decodeMimeData(mime.get()));
    QCOMPARE(entries.value(QStringLiteral("name")), QStringLiteral("T"));
    QCOMPARE(entries.value(QStringLiteral("currentValue")), QStringLiteral("Größe"));
    QCOMPARE(entries.value(QStringLiteral("UUID")), model.getUuid().toString());
}

void TstAttributeDisplay::removeDroppedTextEntries()
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}, {"T", "#tr#12 #tr#3"}});
    QDomElement element = label->getDomElement();
    for (const QString &id : {QStringLiteral("12"), QStringLiteral("3")}) {
        QDomElement entry = ZAVXml::createElement(element, QStringLiteral("TR"));
        entry.setAttribute(QStringLiteral("id"), id);
    }
    // addObject appends another TR element, so id 12 now occurs twice below the label: once as a
    // bare element and once bound to an item.
    ZAVTreeObjectItem *entryItem = ObjectFixtures::addObject(model, doc, "TR", {{"id", "12"}}, label);
    // The removal may delete the item, so it is watched through a QPointer, which turns null in
    // that case.
    QPointer<ZAVTreeObjectItem> watched(entryItem);
    A *text = A::findAttributeByName(label, "T");

    // An old value without #tr# ids leaves nothing to remove, and the method reports false.
    QVERIFY(!text->removeDroppedTextEntries(QStringLiteral("plain"), QString()));
    // The new value still uses #tr#3 but no longer #tr#12.
    QVERIFY(text->removeDroppedTextEntries(QStringLiteral("#tr#12 #tr#3"), QStringLiteral("#tr#3")));
    // The old value used 12 and the new one does not, so the lookup must find no entry with this
    // id; 3 is in both values and has to stay.
    QVERIFY(ZAVXml::getElementByAttributeValue(element, QStringLiteral("TR"), QStringLiteral("id"), QStringLiteral("12"))
                .isNull());
    QVERIFY(!ZAVXml::getElementByAttributeValue(element, QStringLiteral("TR"), QStringLiteral("id"), QStringLiteral("3"))
                 .isNull());
    // Either outcome is accepted: the item is deleted, or it still exists but belongs to no model.
    QVERIFY(!watched || !watched->getModel());
}

// Creates the application object that fonts and icons need, then runs the tests. The moc file is
// included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TstAttributeDisplay)
#include "tst_attributedisplay.moc"
