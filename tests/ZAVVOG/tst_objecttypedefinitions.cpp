// Object-type definitions as the object tree reads them, and the attribute items made from
// them: type codes, attribute flags, conditional and assignable marks, value lists, the variant
// of a type that applies below a parent, groups and attributes with their item data, initial
// values, and the removal pass of a type change.

#include "objectfixtures.h"
#include "conditionstring.h"
#include "zavitemroles.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QUndoStack>
#include <QtTest>

using A = ZAVTreeAttributeItem;

namespace {

// A catalogue with one type "Probe" whose only group holds the given attribute definitions.
QByteArray probeCatalogue(const QString &attributes, const QString &extraTypes = QString())
{
    // Both texts are inserted by a single arg() call, so a percent sign and digit inside the
    // attribute definitions is not taken for a placeholder. UnknownObject is there as the
    // definition that types without one of their own fall back to.
    return QStringLiteral("<ROOT><ObjectAttributes><Probe><Groups><General>%1</General></Groups></Probe>%2"
                          "<UnknownObject><Groups><General><Attribute name=\"Name\" type=\"string\"/></General>"
                          "</Groups></UnknownObject></ObjectAttributes></ROOT>")
        .arg(attributes, extraTypes)
        .toUtf8();
}

// Reads a connection count through QObject's own accessor.
struct ReceiverCount : QObject
{
    // QObject::receivers() is protected. Naming it through this derived class gives a pointer to a
    // member of QObject, which can then be called on any sender, so no ReceiverCount is ever
    // created. The signal has to be given in the form the SIGNAL() macro produces.
    static int of(const QObject *sender, const char *signal)
    {
        return (sender->*(&ReceiverCount::receivers))(signal);
    }
};

QStringList itemNames(const QList<ZAVTreeItem *> &items)
{
    QStringList names;
    for (ZAVTreeItem *item : items) {
        // Items that are no attributes, such as child objects, fail the cast and are left out of
        // the list.
        if (auto *a = qobject_cast<A *>(item))
            names << a->getAttributeName();
    }
    return names;
}

QStringList elementAttributes(const QDomElement &element)
{
    QStringList names;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i)
        names << map.item(i).nodeName() + QLatin1Char('=') + map.item(i).nodeValue();
    // The attribute map of an element has no order to rely on, so the list is sorted and expected
    // lists have to be written in sorted order, capitals first.
    names.sort();
    return names;
}

} // namespace

// There is no common setup: each test loads a catalogue of its own, directly or through probe(),
// and must not count on what the previous one loaded. Slots ending in _data supply the rows for
// the test of the same name, which then runs once per row.
class TstObjectTypeDefinitions : public QObject
{
    Q_OBJECT

private slots:
    void typeKeywords_data();
    void typeKeywords();
    void attributeFlags_data();
    void attributeFlags();
    void conditionalAndAssignable_data();
    void conditionalAndAssignable();
    void valueLists_data();
    void valueLists();
    void variantBelowAParent_data();
    void variantBelowAParent();
    void noDefinitionAtAll();
    void replacedCatalogueIsReadAgain();
    void groupsAndAttributes();
    void initialValues();
    void typeChangeRemovesWhatTheNewTypeLacks();
    void conditionalValues();
    void freeConditionsAreReadAsWritten();

private:
    // The attribute "a" of a new object of the type, made from the catalogue.
    A *probe(const QByteArray &catalogue, const QString &type = QStringLiteral("Probe"));

    QTemporaryDir mDir;
    QDomDocument mDoc;
    // Owns the object made by probe() and its attributes. An attribute returned by probe() is
    // valid until the next call, which replaces the model. Being declared after mDoc, the model is
    // destroyed before the document.
    std::unique_ptr<ZAVTreeObjectModel> mModel;
};

A *TstObjectTypeDefinitions::probe(const QByteArray &catalogue, const QString &type)
{
    // QVERIFY cannot be used here, since it returns without a value. Failure is reported as
    // nullptr, and the callers check the result before they use it.
    if (!ObjectFixtures::loadCatalogue(mDir, catalogue))
        return nullptr;
    mDoc = QDomDocument();
    mModel.reset(new ZAVTreeObjectModel);
    ZAVTreeObjectItem *object = ObjectFixtures::addObject(*mModel, mDoc, type, {});
    const QList<A *> items = A::collectAttributeItems(object);
    // Groups are attribute items too and come along in this list. Skipping those with the header
    // flag leaves the first real attribute, whatever its name; null means the definition produced
    // none.
    for (A *a : items) {
        if (!a->getAttributeType().testFlag(A::AttributeHeader))
            return a;
    }
    return nullptr;
}

void TstObjectTypeDefinitions::typeKeywords_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("code");
    // The codes are written as numbers, so a changed value in the enumeration fails here. Each is
    // a single bit from 0x10 to 0x100000; 0x20 has no keyword.
    const QList<QPair<const char *, int>> table{
        {"int", 0x10},        {"double", 0x40},         {"string", 0x80},       {"bool", 0x100},
        {"tristate", 0x200},  {"color", 0x400},         {"alignment", 0x800},   {"fontType", 0x1000},
        {"fieldType", 0x2000}, {"stringlist-2", 0x4000}, {"stringlist-4", 0x8000}, {"intlist-2", 0x10000},
        {"intlist-4", 0x20000}, {"stringlist-var", 0x40000}, {"fileName", 0x80000}, {"fontsizestring", 0x100000}};
    for (const auto &row : table)
        QTest::newRow(row.first) << QString::fromLatin1(row.first) << row.second;
    // The lookup is exact: "Int" is not "int" and yields 0, the same result as a keyword that is
    // not known at all.
    QTest::newRow("keywords are compared with case") << "Int" << 0;
    QTest::newRow("an unknown keyword is 0") << "uint" << 0;
    QTest::newRow("an empty keyword is 0") << "" << 0;
}

void TstObjectTypeDefinitions::typeKeywords()
{
    QFETCH(QString, keyword);
    QFETCH(int, code);
    A *a = probe(probeCatalogue(QStringLiteral("<Attribute name=\"a\" type=\"%1\"/>").arg(keyword)));
    QVERIFY(a);
    QCOMPARE(a->getDataType(), code);
    // For an attribute made straight from its definition, the type of the value and the declared
    // data type agree.
    QCOMPARE(a->getValueType(), code);
}

void TstObjectTypeDefinitions::attributeFlags_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("type");
    QTest::addColumn<uint>("flags");
    // The flag comes from the attribute's name alone; the test gives every row the type int. Some
    // names share a flag, such as T with title, C with Col, sz with size and d with dec.
    const QList<QPair<const char *, uint>> names{
        {"x", 0x2000},     {"y", 0x4000},    {"w", 0x8000000}, {"h", 0x10000000}, {"Name", 0x100},
        {"T", 0x200},      {"title", 0x200}, {"C", 0x20000},   {"Col", 0x20000},  {"sz", 0x400},
        {"size", 0x400},   {"d", 0x800},     {"dec", 0x800},   {"ft", 0x1000},    {"fld", 0x200000},
        {"fmt", 0x400000}, {"ref", 0x800000}, {"da", 0x100000}, {"input", 0x4000000}, {"font", 0x2000000},
        {"FC", 0x8000},    {"BC", 0x10000}};
    for (const auto &row : names)
        QTest::newRow(qPrintable(QStringLiteral("the name %1").arg(QLatin1String(row.first))))
            << QStringLiteral("name=\"%1\"").arg(QLatin1String(row.first)) << "Probe" << row.second;
    QTest::newRow("names are compared with case") << "name=\"X\"" << "Probe" << 0u;
    // This flag depends on the object's type as well: rows is marked on a Table, while the next
    // row has the same name on a Probe and expects 0.
    QTest::newRow("rows on a table") << "name=\"rows\"" << "Table" << 0x1000000u;
    QTest::newRow("rows elsewhere") << "name=\"rows\"" << "Probe" << 0u;
    QTest::newRow("a variable") << "name=\"myVariable\"" << "Probe" << 0x40u;
    QTest::newRow("an indicator") << "name=\"errIndicator\"" << "Probe" << 0x80u;
    // The name contains both words, but the result is 0x40 and not 0xC0: the test for a variable
    // wins and the two marks exclude each other.
    QTest::newRow("a variable and indicator is a variable") << "name=\"VariableIndicator\"" << "Probe" << 0x40u;
    QTest::newRow("mandatory") << "name=\"a\" mandatory=\"1\"" << "Probe" << 0x4u;
    QTest::newRow("expert 1") << "name=\"a\" expert=\"1\"" << "Probe" << 0x2u;
    // 0x80000000 is the top bit of a 32-bit word, which is why the column and the comparison use
    // uint and not int.
    QTest::newRow("expert 2") << "name=\"a\" expert=\"2\"" << "Probe" << 0x80000000u;
    QTest::newRow("translatable") << "name=\"a\" translatable=\"1\"" << "Probe" << 0x40000000u;
    QTest::newRow("a composite key") << "name=\"a\" compositeKey=\"k\"" << "Probe" << 0x20u;
    // 0x100 for the name, 0x4 for mandatory, 0x2 for expert 1 and 0x40000000 for translatable add
    // up to 0x40000106.
    QTest::newRow("flags add up") << "name=\"Name\" mandatory=\"1\" expert=\"1\" translatable=\"1\"" << "Probe"
                                  << 0x40000106u;
}

void TstObjectTypeDefinitions::attributeFlags()
{
    QFETCH(QString, definition);
    QFETCH(QString, type);
    QFETCH(uint, flags);
    // For any type but Probe, the attribute moves into a definition of that type placed after
    // Probe, whose own group then stays empty.
    const QString catalogueType = type == QLatin1String("Probe") ? QString() : type;
    const QString attribute = QStringLiteral("<Attribute %1 type=\"int\"/>").arg(definition);
    QByteArray catalogue = probeCatalogue(attribute);
    if (!catalogueType.isEmpty())
        catalogue = probeCatalogue(QString(), QStringLiteral("<%1><Groups><General>%2</General></Groups></%1>")
                                                  .arg(catalogueType, attribute));
    A *a = probe(catalogue, type);
    QVERIFY(a);
    // The whole word is compared instead of testing single flags, so a flag set by mistake fails
    // the row just like one that was not set.
    QCOMPARE(uint(a->getAttributeType()), flags);
}

void TstObjectTypeDefinitions::conditionalAndAssignable_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<bool>("conditional");
    QTest::addColumn<bool>("assignable");
    // Without the mark an attribute counts as conditional. When it is present it is read as a
    // number, so an empty text and "true" both come out as 0 and switch it off.
    QTest::newRow("conditional when absent") << "name=\"a\" type=\"int\"" << true << false;
    QTest::newRow("conditional 1") << "name=\"a\" type=\"int\" conditional=\"1\"" << true << false;
    QTest::newRow("conditional 0") << "name=\"a\" type=\"int\" conditional=\"0\"" << false << false;
    QTest::newRow("conditional empty") << "name=\"a\" type=\"int\" conditional=\"\"" << false << false;
    QTest::newRow("conditional true is no number") << "name=\"a\" type=\"int\" conditional=\"true\"" << false << false;
    // The composite key takes precedence, even over an explicit conditional="1".
    QTest::newRow("a composite key is never conditional")
        << "name=\"a\" type=\"int\" compositeKey=\"k\" conditional=\"1\"" << false << false;
    QTest::newRow("assignment 1") << "name=\"a\" type=\"int\" assignment=\"1\"" << true << true;
    // Without an assignment mark, the type and the name decide. A plain int is not assignable, but
    // a string is, and so are a bool named x and an int named title.
    QTest::newRow("a string is assignable") << "name=\"a\" type=\"string\"" << true << true;
    QTest::newRow("a bool x is assignable") << "name=\"x\" type=\"bool\"" << true << true;
    QTest::newRow("a title is assignable") << "name=\"title\" type=\"int\"" << true << true;
    // The names fld, fmt and ref are taken out again, even for types that would otherwise qualify.
    // The last row shows that an explicit assignment="1" overrides this exclusion.
    QTest::newRow("a bool fld is not") << "name=\"fld\" type=\"bool\"" << true << false;
    QTest::newRow("a string fmt is not") << "name=\"fmt\" type=\"string\"" << true << false;
    QTest::newRow("a string ref is not") << "name=\"ref\" type=\"string\"" << true << false;
    QTest::newRow("a bool fld with assignment 1 is")
        << "name=\"fld\" type=\"bool\" assignment=\"1\"" << true << true;
}

void TstObjectTypeDefinitions::conditionalAndAssignable()
{
    QFETCH(QString, definition);
    QFETCH(bool, conditional);
    QFETCH(bool, assignable);
    A *a = probe(probeCatalogue(QStringLiteral("<Attribute %1/>").arg(definition)));
    QVERIFY(a);
    // The two marks are read through the drop behaviour they control: a condition is dropped on
    // the name column, an assignment on the value column.
    QCOMPARE(a->isNameDropEnabled(), conditional);
    QCOMPARE(a->isValueDropEnabled(), assignable);
}

void TstObjectTypeDefinitions::valueLists_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("values");
    // Blue is written before Apple, so the expected order shows that choices are sorted by display
    // text and do not follow the definition.
    const QString two = QStringLiteral("<Value T=\"Blue\" value=\"b\"/><Value T=\"Apple\" value=\"a\"/>");
    // An empty text sorts before all others, so the additional empty choice of an optional string
    // comes first without special handling.
    QTest::newRow("an optional string offers the empty choice first")
        << QStringLiteral("<Attribute name=\"a\" type=\"string\">%1</Attribute>").arg(two)
        << QStringList{"", "Apple", "Blue"} << QStringList{"", "a", "b"};
    QTest::newRow("a mandatory string has no empty choice")
        << QStringLiteral("<Attribute name=\"a\" type=\"string\" mandatory=\"1\">%1</Attribute>").arg(two)
        << QStringList{"Apple", "Blue"} << QStringList{"a", "b"};
    QTest::newRow("an optional number has no empty choice")
        << "<Attribute name=\"a\" type=\"int\"><Value T=\"One\" value=\"1\"/></Attribute>" << QStringList{"One"}
        << QStringList{"1"};
    QTest::newRow("choices anywhere below the definition count")
        << "<Attribute name=\"a\" type=\"int\" mandatory=\"1\"><List><Value T=\"One\" value=\"1\"/></List></Attribute>"
        << QStringList{"One"} << QStringList{"1"};
    // The display text is the key of the map, so the second "One" overwrites the first and its
    // value 1 can no longer be chosen.
    QTest::newRow("a repeated display text keeps the last value")
        << "<Attribute name=\"a\" type=\"int\"><Value T=\"One\" value=\"1\"/><Value T=\"One\" value=\"2\"/></Attribute>"
        << QStringList{"One"} << QStringList{"2"};
    // Entries are split at #SEP# in either case, and text and value at #=#. "Zed#=#z" and
    // "Yes#=#y" give two choices, while "broken" has no #=# and is dropped. Neither Blue and Apple
    // nor the empty choice of an optional string appear.
    QTest::newRow("a values text replaces the choices")
        << QStringLiteral("<Attribute name=\"a\" type=\"string\" values=\"Zed#=#z#sep#Yes#=#y#SEP#broken\">%1"
                          "</Attribute>")
               .arg(two)
        << QStringList{"Yes", "Zed"} << QStringList{"y", "z"};
}

void TstObjectTypeDefinitions::valueLists()
{
    QFETCH(QString, definition);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, values);
    A *a = probe(probeCatalogue(definition));
    QVERIFY(a);
    const QMap<QString, QVariant> list = a->getPredefinedItems();
    // A QMap is walked in ascending key order, so texts and values can be checked as two lists in
    // which the same position means the same choice.
    QCOMPARE(list.keys(), texts);
    QStringList got;
    for (const QVariant &v : list)
        got << v.toString();
    QCOMPARE(got, values);
}

void TstObjectTypeDefinitions::variantBelowAParent_data()
{
    QTest::addColumn<QString>("parentType");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("variant");
    QTest::newRow("the first variant naming the parent") << "Panel" << "Button" << "first";
    QTest::newRow("a later entry of the first list") << "Box" << "Button" << "first";
    QTest::newRow("the second variant") << "Table" << "Button" << "second";
    // Both Button definitions have a list and neither names Grid, so the type falls back to
    // UnknownObject although it is defined.
    QTest::newRow("no variant names the parent") << "Grid" << "Button" << "unknown";
    // Directly below the root the parent type is not treated as empty: the empty entry at the end
    // of the second Button's list does not match, and the fallback applies.
    QTest::newRow("the root is the parent of a display") << "" << "Button" << "unknown";
    // The "-" stands for an object with no parent at all. Its parent type is empty and matches the
    // empty entry that the trailing #SEP# leaves in "Table#SEP#".
    QTest::newRow("no parent object matches an empty list entry") << "-" << "Button" << "second";
    // The first match in document order wins. The Field without a list fits any parent, so the
    // later one is not reached although it names Panel.
    QTest::newRow("a variant without a list applies everywhere") << "Panel" << "Field" << "plain";
    QTest::newRow("a type without a definition") << "Panel" << "Gauge" << "unknown";
}

void TstObjectTypeDefinitions::variantBelowAParent()
{
    QFETCH(QString, parentType);
    QFETCH(QString, type);
    QFETCH(QString, variant);
    // The id attributes serve the test alone, to tell which definition was found. Their order
    // matters, since the search takes the first one that fits.
    const QByteArray catalogue =
        "<ROOT><ObjectAttributes>"
        "<Panel/><Box/><Table/><Grid/>"
        "<Button id=\"first\" dropOnObjects=\"Panel#SEP#Box\"/>"
        "<Field id=\"plain\"/>"
        "<Button id=\"second\" dropOnObjects=\"Table#SEP#\"/>"
        "<Field id=\"later\" dropOnObjects=\"Panel\"/>"
        "<UnknownObject id=\"unknown\"/>"
        "</ObjectAttributes></ROOT>";
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, catalogue));
    if (parentType == QLatin1String("-")) {
        // This object is in no model and has no parent, a state that the model-based branch below
        // cannot produce.
        ZAVTreeObjectItem loose(type);
        QCOMPARE(ZAVTreeObjectModel::findObjectTypeDefinition(&loose, QString()).attribute("id"), variant);
        return;
    }
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeItem *parent = model.getRootItem();
    if (!parentType.isEmpty())
        parent = ObjectFixtures::addObject(model, doc, parentType, {});
    ZAVTreeObjectItem *object = ObjectFixtures::addObject(model, doc, type, {}, parent);
    QCOMPARE(ZAVTreeObjectModel::findObjectTypeDefinition(object, QString()).attribute("id"), variant);
    // A parent type given by the caller takes the place of the parent object's.
    QCOMPARE(ZAVTreeObjectModel::findObjectTypeDefinition(object, "Table").attribute("id"),
             type == QLatin1String("Button") ? QStringLiteral("second") : variant);
}

void TstObjectTypeDefinitions::replacedCatalogueIsReadAgain()
{
    // Objects of one type share what was read of its definition; a catalogue read anew (e.g. by
    // another session start in the same process) replaces it, the old rows must not come back.
    A *first = probe(probeCatalogue(R"(<Attribute name="a" type="int" defaultValue="4" description="old"/>)"));
    QVERIFY(first);
    // A second object of the same type in the same model. It shares the description "old" with the
    // first but has its own value 9, while the first keeps the default 4: shared definitions must
    // not mean shared values.
    ZAVTreeObjectItem *second =
        ObjectFixtures::addObject(*mModel, mDoc, QStringLiteral("Probe"), {{QStringLiteral("a"), QStringLiteral("9")}});
    A *again = A::findAttributeByName(second, QStringLiteral("a"));
    QVERIFY(again && again != first);
    QCOMPARE(again->data(1, Qt::EditRole), QVariant(9));
    QCOMPARE(again->data(0, ZAVTreeRoles::DescriptionRole).toString(), QStringLiteral("old"));
    QCOMPARE(first->data(1, Qt::EditRole), QVariant(4));

    A *renewed = probe(probeCatalogue(R"(<Attribute name="a" type="string" defaultValue="x" description="new"/>)"
                                      R"(<Attribute name="b" type="int"/>)"));
    // The call replaced the model, so first, second and again must not be used from here on.
    QVERIFY(renewed);
    // Every property differs from the first catalogue: string instead of int, "x" instead of 4,
    // "new" instead of "old". A definition kept from the earlier reading would fail at least one
    // of these checks.
    QCOMPARE(renewed->getDataType(), int(A::StringType));
    QCOMPARE(renewed->data(1, Qt::EditRole), QVariant(QStringLiteral("x")));
    QCOMPARE(renewed->data(0, ZAVTreeRoles::DescriptionRole).toString(), QStringLiteral("new"));
    // The added attribute b shows that the list of attributes was read again, not just the details
    // of those known before.
    QVERIFY(A::findAttributeByName(renewed->getOwnerObjectItem(), QStringLiteral("b")));
}

void TstObjectTypeDefinitions::noDefinitionAtAll()
{
    // This catalogue leaves out UnknownObject as well, so a type without a definition has nothing
    // to fall back to and the search returns a null element.
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, "<ROOT><ObjectAttributes><Panel/></ObjectAttributes></ROOT>"));
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *object = ObjectFixtures::addObject(model, doc, "Gauge", {});
    QVERIFY(ZAVTreeObjectModel::findObjectTypeDefinition(object, QString()).isNull());
    QVERIFY(!ZAVTreeObjectModel::createAttributeItems("Gauge", object, false));
    // The refused call must not leave a half-built group behind.
    QCOMPARE(object->childCount(), 0);
    QVERIFY(!ZAVTreeObjectModel::removeUndefinedAttributes(object));
    // A definition without groups builds nothing and succeeds.
    QVERIFY(ZAVTreeObjectModel::createAttributeItems("Panel", ObjectFixtures::addObject(model, doc, "Panel", {}), false));
    // Missing arguments.
    ZAVTreeObjectItem loose(QStringLiteral("Panel"));
    QVERIFY(!ZAVTreeObjectModel::createAttributeItems("Panel", &loose, false));
    QVERIFY(!ZAVTreeObjectModel::createAttributeItems(QString(), object, false));
    QVERIFY(!ZAVTreeObjectModel::createAttributeItems("Panel", nullptr, false));
    QVERIFY(!ZAVTreeObjectModel::removeUndefinedAttributes(nullptr));
    QVERIFY(!ZAVTreeObjectModel::findOrCreateGroupItem("G", nullptr, 0));
    // This one is in a model but has no element bound to it, where loose above has neither.
    // Attributes read and write their values in the element, so building is refused in both cases.
    ZAVTreeObjectItem unbound(QStringLiteral("Panel"));
    model.appendItem(&unbound, model.getRootItem());
    QVERIFY(!ZAVTreeObjectModel::createAttributeItems("Panel", &unbound, false));
    // The item is a local variable, so it is taken out of the model before it goes out of scope.
    // KeepDocument fits here because there is no element to remove.
    model.removeItem(&unbound, ZAVTreeModelTypes::ActionOptions(ZAVTreeModelTypes::KeepDocument));
}

void TstObjectTypeDefinitions::groupsAndAttributes()
{
    // The definitions cover the special cases checked below: a repeated name, a colour that cannot
    // be parsed, a separate display name, a composite key, and sort numbers on some entries but
    // not on others.
    const QByteArray catalogue = R"(<ROOT><ObjectAttributes><Label><Groups>
      <General sortGroup="0" BC="red" description="Main settings">
        <Attribute name="Name" type="string" description="The object's name" sortGroup="2"/>
        <Attribute name="x" type="int" defaultValue="5"/>
        <Attribute name="Name" type="int"/>
        <Attribute name="T" type="string" displayName="Caption" condAttr="mode" condValue="1"/>
      </General>
      <Look BC="no such colour">
        <Attribute name="FC" type="color" sortGroup="0"/>
        <Attribute name="visible" type="bool"/>
        <Attribute name="pos" type="string" compositeKey="left"/>
      </Look>
    </Groups></Label></ObjectAttributes></ROOT>)";
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, catalogue));
    QDomDocument doc;
    ZAVTreeObjectModel model;
    ZAVTreeObjectItem *label = ObjectFixtures::addObject(model, doc, "Label", {{"Name", "L1"}, {"pos", "left#=#3"}});
    // From here on the tester checks the model's structure whenever it signals a change, and
    // reports a violation as a test failure. This includes the second build near the end.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(label->data(0, ZAVTreeRoles::AliasRole).toString(), QStringLiteral("Label"));
    // Groups and attributes stand in the order of their definition. The sort number is only stored
    // as item data: Name has 2 and is still placed before x, which has none.
    QCOMPARE(itemNames(label->getChildItems()), (QStringList{"General", "Look"}));
    auto *general = qobject_cast<A *>(label->child(0));
    auto *look = qobject_cast<A *>(label->child(1));
    // The repeated "Name" is skipped: its key exists already.
    QCOMPARE(itemNames(general->getChildItems()), (QStringList{"Name", "x", "T"}));
    QCOMPARE(itemNames(look->getChildItems()), (QStringList{"FC", "visible", "pos"}));

    for (A *group : {general, look}) {
        // A group has the header flag and nothing else. It is bound to the object's own element,
        // since groups do not exist in the document.
        QCOMPARE(uint(group->getAttributeType()), 0x1u);
        QCOMPARE(group->getDomElement(), label->getDomElement());
        QVERIFY(group->data(0, Qt::FontRole).value<QFont>().bold());
        QVERIFY(group->data(0, Qt::DecorationRole).canConvert<QPixmap>());
        QVERIFY(group->data(2, Qt::DecorationRole).canConvert<QPixmap>());
        // Groups hold no value to assign, so they are not connected to the model at all.
        QCOMPARE(ReceiverCount::of(group, SIGNAL(signalNewAssignmentAttribute(ZAVTreeAttributeItem *, ZAVTreeModelTypes::ActionOptions))), 0);
    }
    QColor red(Qt::red);
    // The group's colour is the named one with its alpha set to 150, so comparing with plain red
    // would fail.
    red.setAlpha(150);
    QCOMPARE(general->data(0, Qt::BackgroundRole).value<QColor>(), red);
    // A colour name that cannot be parsed leaves the group without a background instead of
    // painting it in some default colour.
    QVERIFY(!look->data(0, Qt::BackgroundRole).value<QColor>().isValid());
    QCOMPARE(general->data(0, Qt::ToolTipRole).toString(), QStringLiteral("Main settings"));
    QCOMPARE(general->data(0, ZAVTreeRoles::ItemNumberRole), QVariant(0));
    // Without a sort number the item keeps the number of an unsorted item.
    QCOMPARE(look->data(0, ZAVTreeRoles::ItemNumberRole), A("unsorted").data(0, ZAVTreeRoles::ItemNumberRole));

    A *name = A::findAttributeByName(label, "Name");
    // The first definition of Name is a string, the repeated one an int. The type and the
    // description show that the first was kept.
    QCOMPARE(name->getDataType(), int(A::StringType));
    QCOMPARE(name->data(1, Qt::EditRole).toString(), QStringLiteral("L1"));
    QCOMPARE(name->data(0, ZAVTreeRoles::DescriptionRole).toString(), QStringLiteral("The object's name"));
    QCOMPARE(name->data(0, Qt::ToolTipRole).toString(), QStringLiteral("The object's name"));
    QCOMPARE(name->data(0, ZAVTreeRoles::ItemNumberRole), QVariant(2));
    QVERIFY(name->data(2, Qt::DecorationRole).canConvert<QPixmap>());
    A *x = A::findAttributeByName(label, "x");
    // The element has no x, so the row shows the default value 5.
    QCOMPARE(x->data(1, Qt::EditRole), QVariant(5));
    QCOMPARE(x->data(0, ZAVTreeRoles::ItemNumberRole), A("unsorted").data(0, ZAVTreeRoles::ItemNumberRole));
    QCOMPARE(A::findAttributeByName(label, "FC")->data(0, ZAVTreeRoles::ItemNumberRole), QVariant(0));
    A *text = A::findAttributeByName(label, "T");
    QCOMPARE(text->data(0, Qt::DisplayRole).toString(), QStringLiteral("Caption"));
    // Both entries are kept as properties of the item under their own names. They exist only where
    // the definition has them, as the check on x shows.
    QCOMPARE(text->getItemProperty("condAttr").toString(), QStringLiteral("mode"));
    QCOMPARE(text->getItemProperty("condValue").toString(), QStringLiteral("1"));
    QVERIFY(!x->getItemProperty("condAttr").isValid());
    // A composite attribute is found by its name and key joined with a hyphen, here pos and left.
    // The element keeps the pair in one attribute: from pos="left#=#3" the row for left shows 3.
    A *pos = label->attributeByKey("pos-left");
    QVERIFY(pos);
    QCOMPARE(pos->data(0, Qt::UserRole).toString(), QStringLiteral("pos-left"));
    QCOMPARE(pos->getItemProperty("CompositeKeyValue").toString(), QStringLiteral("left"));
    QCOMPARE(pos->data(1, Qt::EditRole).toString(), QStringLiteral("3"));

    // Each attribute is connected to the model once per assignment signal.
    for (A *a : label->getAttributeItems()) {
        // Groups would fail the count of one, as they have no connections.
        if (a->getAttributeType().testFlag(A::AttributeHeader))
            continue;
        // A second connection would make the model handle every assignment twice.
        QCOMPARE(ReceiverCount::of(a, SIGNAL(signalNewAssignmentAttribute(ZAVTreeAttributeItem *, ZAVTreeModelTypes::ActionOptions))), 1);
        QCOMPARE(ReceiverCount::of(a, SIGNAL(signalRemoveAssignmentAttribute(ZAVTreeAttributeItem *, ZAVTreeModelTypes::ActionOptions))), 1);
    }

    // Building again adds nothing, and the element is unchanged.
    const int count = A::collectAttributeItems(label).size();
    // The number of rows, the number of groups and the element's attributes are all compared,
    // because a second build could add duplicates to the tree or write defaults into the document.
    const QStringList before = elementAttributes(label->getDomElement());
    QVERIFY(ZAVTreeObjectModel::createAttributeItems("Label", label, false));
    QCOMPARE(A::collectAttributeItems(label).size(), count);
    QCOMPARE(label->childCount(), 2);
    QCOMPARE(elementAttributes(label->getDomElement()), before);
    // The group is found by its name and returned as it is; the 7 passed here does not lead to a
    // second one.
    QCOMPARE(ZAVTreeObjectModel::findOrCreateGroupItem("Look", label, 7), look);
}

void TstObjectTypeDefinitions::initialValues()
{
    const QByteArray catalogue = R"(<ROOT><ObjectAttributes><Label><Groups><General>
        <Attribute name="Name" type="string"/>
        <Attribute name="x" type="int" defaultValue="0" initValue="7"/>
        <Attribute name="T" type="string" initValue="Hello"/>
      </General></Groups></Label></ObjectAttributes></ROOT>)";
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, catalogue));

    QDomDocument doc;
    doc.appendChild(doc.createElement("Display"));
    ZAVTreeObjectModel model;
    // The same steps run for a new object and for a loaded one. The only differences are the Name
    // and the last argument of createAttributeItems().
    for (bool initial : {true, false}) {
        QDomElement element = doc.createElement("Label");
        element.setAttribute("Name", initial ? "New" : "Loaded");
        // Both objects start with x="3", so the result shows whether the initial value 7 replaced
        // it or not.
        element.setAttribute("x", "3");
        doc.documentElement().appendChild(element);
        auto *label = new ZAVTreeObjectItem("Label");
        // The element has to be bound and the item placed in a model before the attributes are
        // created; otherwise the call is refused, as noDefinitionAtAll() checks.
        label->setDomElement(element);
        model.appendItem(label, model.getRootItem());
        QVERIFY(ZAVTreeObjectModel::createAttributeItems("Label", label, initial));
        A *x = A::findAttributeByName(label, "x");
        A *text = A::findAttributeByName(label, "T");
        // The initial value is used up while building and is not left on the item, whether it was
        // applied or not.
        QVERIFY(!x->getItemProperty("initValue").isValid());
        QVERIFY(!text->getItemProperty("initValue").isValid());
        if (initial) {
            // A new object takes the initial values, written into its element.
            QCOMPARE(x->data(1, Qt::EditRole), QVariant(7));
            // Unlike a default value, which is only shown, an initial value becomes part of the
            // document. For x it replaces the 3 already there, and it also wins over the default
            // 0.
            QCOMPARE(element.attribute("x"), QStringLiteral("7"));
            QCOMPARE(element.attribute("T"), QStringLiteral("Hello"));
        } else {
            // An object loaded from a display keeps its values.
            QCOMPARE(x->data(1, Qt::EditRole), QVariant(3));
            QCOMPARE(element.attribute("x"), QStringLiteral("3"));
            // T has an initial value in its definition, but opening an existing display must not
            // add it to the document.
            QVERIFY(!element.hasAttribute("T"));
        }
    }
}

void TstObjectTypeDefinitions::typeChangeRemovesWhatTheNewTypeLacks()
{
    // Each difference between the types tests one rule: Caption and caption differ in case only,
    // pos-x extends pos by a suffix, legacy and its group Extra have no counterpart, and added
    // exists in the new type alone.
    const QByteArray catalogue = R"(<ROOT><ObjectAttributes>
      <Old><Groups>
        <General><Attribute name="Name" type="string"/><Attribute name="x" type="int"/>
          <Attribute name="Caption" type="string"/><Attribute name="pos-x" type="int"/></General>
        <Extra><Attribute name="legacy" type="string"/></Extra>
      </Groups></Old>
      <New><Groups>
        <General><Attribute name="Name" type="string"/><Attribute name="x" type="int"/>
          <Attribute name="caption" type="string"/><Attribute name="pos" type="int"/>
          <Attribute name="added" type="string" defaultValue="a"/></General>
      </Groups></New>
    </ObjectAttributes></ROOT>)";
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, catalogue));
    QDomDocument doc;
    ZAVTreeObjectModel model;
    QUndoStack stack;
    model.setUndoStack(&stack);
    ZAVTreeObjectItem *object = ObjectFixtures::addObject(
        model, doc, "Old", {{"Name", "O1"}, {"x", "4"}, {"Caption", "c"}, {"pos-x", "9"}, {"legacy", "L"}});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    A *x = A::findAttributeByName(object, "x");
    A *legacy = A::findAttributeByName(object, "legacy");
    // The group is reached through its attribute before the change, because both leave the tree.
    // The QPointer later tells whether the group item still exists.
    QPointer<A> extra = qobject_cast<A *>(legacy->parentItem());
    // A normal edit from 4 to 8 puts one step on the stack before the type changes. It has to keep
    // working afterwards.
    QVERIFY(model.setData(x, 1, 8, Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(stack.count(), 1);
    // Created after the edit, so it counts just the removals made by the change of type.
    QSignalSpy removed(&model, &ZAVTreeModel::itemRemoved);

    QVERIFY(object->changeType("New"));
    const QDomElement element = object->getDomElement();
    QCOMPARE(element.tagName(), QStringLiteral("New"));
    QCOMPARE(object->getTypeName(), QStringLiteral("New"));
    QCOMPARE(object->data(0, ZAVTreeRoles::AliasRole).toString(), QStringLiteral("New"));
    QCOMPARE(object->objectName(), QStringLiteral("O1"));
    // "Caption" stays beside the new "caption" (removal ignores case, creation does not), "pos-x"
    // stays for "pos"; the new type's missing attributes come at the end of their group.
    QCOMPARE(itemNames(object->getChildItems()), QStringList{"General"});
    // The first four rows were there before and keep their places. The last three are those the
    // new type defines and for which no exactly equal name was found.
    QCOMPARE(itemNames(object->child(0)->getChildItems()),
             (QStringList{"Name", "x", "Caption", "pos-x", "caption", "pos", "added"}));
    // Attributes that both types know keep their item. The undo step recorded earlier therefore
    // still acts on the row that is shown.
    QCOMPARE(A::findAttributeByName(object, "x"), x);
    // The group has left the tree but is not deleted yet at this point, so a pointer to it can
    // still be read.
    QVERIFY(extra && !extra->parentItem());
    // One removal for the attribute legacy and one for its group Extra, which was empty after
    // that.
    QCOMPARE(removed.count(), 2);
    // Only legacy is gone and x has the edited value. The new rows caption, pos and added write
    // nothing, so the default "a" of added is seen in the tree but not in the document.
    QCOMPARE(elementAttributes(element), (QStringList{"Caption=c", "Name=O1", "pos-x=9", "x=8"}));
    // The removals are no undo steps of their own; the earlier edit still undoes and redoes.
    QCOMPARE(stack.count(), 1);
    // This undoes the edit of x, not the change of type: x goes back to 4 and the element stays
    // without legacy.
    stack.undo();
    QCOMPARE(elementAttributes(element), (QStringList{"Caption=c", "Name=O1", "pos-x=9", "x=4"}));
    QCOMPARE(x->data(1, Qt::EditRole), QVariant(4));
    stack.redo();
    QCOMPARE(elementAttributes(element), (QStringList{"Caption=c", "Name=O1", "pos-x=9", "x=8"}));

    // Back to the old type: what it defines is made again, without the values that went; "pos-x"
    // is one of its own names and stays.
    QVERIFY(object->changeType("Old"));
    QCOMPARE(itemNames(object->getChildItems()), (QStringList{"General", "Extra"}));
    // The suffix rule works in one direction only. The row pos-x was kept because the new type has
    // pos, but pos now goes, as the old type has just pos-x. The row caption stays because it
    // matches Caption when case is ignored.
    QCOMPARE(itemNames(object->child(0)->getChildItems()),
             (QStringList{"Name", "x", "Caption", "pos-x", "caption"}));
    // The row is new and empty; the text "L" was lost with the first change and is not remembered.
    QCOMPARE(A::findAttributeByName(object, "legacy")->data(1, Qt::EditRole).toString(), QString());
    QCOMPARE(elementAttributes(element), (QStringList{"Caption=c", "Name=O1", "pos-x=9", "x=8"}));
    // Changing to the type the object already has counts as success, while an empty type is
    // refused.
    QVERIFY(object->changeType("Old"));
    QVERIFY(!object->changeType(QString()));
}

void TstObjectTypeDefinitions::conditionalValues()
{
    const QByteArray catalogue = R"(<ROOT><ObjectAttributes><Label><Groups><General sortGroup="4">
        <Attribute name="Name" type="string"/><Attribute name="T" type="string" sortGroup="2"/>
        <Attribute name="x" type="int"/>
      </General></Groups></Label></ObjectAttributes></ROOT>)";
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, catalogue));
    QDomDocument doc;
    // T has the plain value "plain" and two branches. The first sets a fixed text, the second
    // takes its value from a field through xsl:value-of.
    QVERIFY(doc.setContent(QStringLiteral(
        "<Display xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><Label Name=\"L\" T=\"plain\"><xsl:choose>"
        "<xsl:when test=\"($F-IN01 = '1')\"><xsl:attribute name=\"T\">one</xsl:attribute></xsl:when>"
        "<xsl:when test=\"($F-IN02 = '1')\"><xsl:attribute name=\"T\"><xsl:value-of select=\"$F-X\"/></xsl:attribute></xsl:when>"
        "</xsl:choose></Label></Display>")));
    ZAVTreeObjectModel model;
    model.getRootItem()->setDomElement(doc.documentElement());
    // The label itself is handed over here, not the display, so it becomes a direct child of the
    // root item.
    model.buildFromElement(model.getRootItem(), doc.documentElement().firstChildElement());
    ZAVTreeObjectItem *label = model.findObjectItem("L");
    QVERIFY(label);
    A *text = A::findAttributeByName(label, "T");
    QCOMPARE(text->data(1, Qt::EditRole).toString(), QStringLiteral("plain"));
    // Each branch that sets T becomes one child row of T, in document order; the plain value stays
    // on T itself.
    QCOMPARE(text->childCount(), 2);
    auto *literal = qobject_cast<A *>(text->child(0));
    auto *assigned = qobject_cast<A *>(text->child(1));
    QVERIFY(literal->getAttributeType().testFlag(A::AttributeCondition));
    QVERIFY(!literal->getAttributeType().testFlag(A::AttributeAssignment));
    // The row is bound to the element that holds its value: xsl:attribute for a fixed text, the
    // xsl:value-of inside it for an assigned field. An edit through the wrong element would
    // destroy the branch.
    QCOMPARE(literal->getDomElement().tagName(), QStringLiteral("xsl:attribute"));
    QCOMPARE(literal->data(1, Qt::EditRole).toString(), QStringLiteral("one"));
    // A branch is a condition already, so it does not accept another one dropped on its name.
    QVERIFY(!literal->isNameDropEnabled());
    // The sort number depends on the kind of branch: a fixed text has the 4 of the group General,
    // the assigned field below has the 2 of T.
    QCOMPARE(literal->data(0, ZAVTreeRoles::ItemNumberRole), QVariant(4));
    QVERIFY(assigned->getAttributeType().testFlag(A::AttributeCondition));
    QVERIFY(assigned->getAttributeType().testFlag(A::AttributeAssignment));
    QCOMPARE(assigned->getDomElement().tagName(), QStringLiteral("xsl:value-of"));
    QCOMPARE(assigned->data(0, ZAVTreeRoles::ItemNumberRole), QVariant(2));
    QCOMPARE(A::findAttributeByName(label, "x")->childCount(), 0);

    // A condition for an attribute without branches: a choice of its own, first in the object.
    A *x = A::findAttributeByName(label, "x");
    // x needs a value first, because a new branch starts out with the current value of its
    // attribute, here 5.
    QVERIFY(model.setData(x, 1, 5, Qt::EditRole, ZAVTreeModelTypes::UserEdit));
    QSignalSpy inserted(&model, &ZAVTreeModel::itemInserted);
    // Double and single quotes, a less-than sign and an ampersand all have to be escaped in XML.
    // The text therefore shows whether the condition comes through writing and reading unchanged.
    const QString odd = QStringLiteral("($F-IN03 = '1') and \"a\" < 'b' & c");
    A *branch = model.addConditionalValue(x, odd);
    QVERIFY(branch);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(branch->parentItem(), x);
    QCOMPARE(branch->data(1, Qt::EditRole), QVariant(5));
    // The new xsl:choose stands before the existing one, which keeps its own two branches.
    const QDomElement first = label->getDomElement().firstChildElement();
    QCOMPARE(first.tagName(), QStringLiteral("xsl:choose"));
    QCOMPARE(first.firstChildElement("xsl:when").attribute("test"), odd);
    QCOMPARE(first.firstChildElement("xsl:when").firstChildElement("xsl:attribute").attribute("name"), QStringLiteral("x"));
    QCOMPARE(first.nextSiblingElement("xsl:choose").elementsByTagName("xsl:when").size(), 2);
    // The condition survives the text form intact.
    QDomDocument reread;
    QVERIFY(reread.setContent(doc.toString()));
    // Position 0 is the new branch, because its xsl:choose comes first in the label.
    QCOMPARE(reread.elementsByTagName("xsl:when").at(0).toElement().attribute("test"), odd);
    // A second value under an existing test goes into the same branch.
    QVERIFY(model.addConditionalValue(text, "($F-IN01 = '1')"));
    QCOMPARE(text->childCount(), 3);
    // The branch for IN01 now has two xsl:attribute elements, both for T, and no second xsl:when
    // with the same test was made. In the tree T has three child rows, one per value.
    const QDomElement when = first.nextSiblingElement("xsl:choose").firstChildElement("xsl:when");
    QCOMPARE(when.elementsByTagName("xsl:attribute").size(), 2);

    // Condition groups: one per condition, found again by its text.
    QVERIFY(!ZAVTreeObjectModel::findOrCreateConditionGroup("c", nullptr));
    A *group = ZAVTreeObjectModel::findOrCreateConditionGroup("($F-IN09 = '1')", label);
    QVERIFY(group);
    // 0x9 is the header bit 0x1 that ordinary groups have, plus the bit 0x8.
    QCOMPARE(uint(group->getAttributeType()), 0x9u);
    QCOMPARE(group->getAttributeName(), QStringLiteral("Condition"));
    QCOMPARE(group->data(0, Qt::ToolTipRole).toString(), QStringLiteral("Conditional group"));
    QCOMPARE(group->data(0, Qt::BackgroundRole).value<QColor>(), QColor("#853AFF"));
    // A condition group is named "Condition" whatever its condition is, so the name cannot tell
    // two of them apart. The same text finds the first group again, and another text gives a new
    // one.
    QCOMPARE(ZAVTreeObjectModel::findOrCreateConditionGroup("($F-IN09 = '1')", label), group);
    QVERIFY(ZAVTreeObjectModel::findOrCreateConditionGroup("other", label) != group);
}

// A branch whose test is no indicator condition keeps it: shown and handed to editors as the
// author wrote it, the document untouched; edits still take indicator conditions only.
void TstObjectTypeDefinitions::freeConditionsAreReadAsWritten()
{
    const QByteArray catalogue = R"(<ROOT><ObjectAttributes><Label><Groups><General>
        <Attribute name="Name" type="string"/><Attribute name="T" type="string"/>
      </General></Groups></Label></ObjectAttributes></ROOT>)";
    QVERIFY(ObjectFixtures::loadCatalogue(mDir, catalogue));
    QDomDocument doc;
    // The three tests are one that uses no indicator, one that starts with an indicator condition
    // and continues with something else, and one that is an indicator condition throughout.
    QVERIFY(doc.setContent(QStringLiteral(
        "<Display xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><Label Name=\"L\" T=\"plain\"><xsl:choose>"
        "<xsl:when test=\"@SEL='1'\"><xsl:attribute name=\"T\">selected</xsl:attribute></xsl:when>"
        "<xsl:when test=\"($F-IN01 = '1') and @X\"><xsl:attribute name=\"T\">both</xsl:attribute></xsl:when>"
        "<xsl:when test=\"($F-IN02 = '1')\"><xsl:attribute name=\"T\">two</xsl:attribute></xsl:when>"
        "</xsl:choose></Label></Display>")));
    const QString before = doc.toString();
    ZAVTreeObjectModel model;
    model.getRootItem()->setDomElement(doc.documentElement());
    model.buildFromElement(model.getRootItem(), doc.documentElement().firstChildElement());
    // Building the tree only reads. A condition that cannot be interpreted must not be dropped or
    // rewritten on the way.
    QCOMPARE(doc.toString(), before);
    A *text = A::findAttributeByName(model.findObjectItem("L"), "T");
    QVERIFY(text);
    QCOMPARE(text->childCount(), 3);
    auto *free = qobject_cast<A *>(text->child(0));
    auto *mixed = qobject_cast<A *>(text->child(1));
    auto *indicator = qobject_cast<A *>(text->child(2));
    QCOMPARE(free->data(0, Qt::DisplayRole).toString(), QStringLiteral("@SEL='1'"));
    // Editors receive the condition as a ConditionString and not as plain text. Its kind FreeText
    // tells them that the text could not be split into indicators.
    const ConditionString condition = free->data(0, Qt::EditRole).value<ConditionString>();
    QCOMPARE(condition.getKind(), int(ConditionString::FreeText));
    QCOMPARE(condition.getConditionString(), QStringLiteral("@SEL='1'"));
    QCOMPARE(free->data(1, Qt::EditRole).toString(), QStringLiteral("selected"));
    // One part that is no indicator condition makes the whole text free; the IN01 part is not
    // shown in short form by itself.
    QCOMPARE(mixed->data(0, Qt::DisplayRole).toString(), QStringLiteral("($F-IN01 = '1') and @X"));
    // A complete indicator condition is shown in short form: ($F-IN02 = '1') becomes IN02=1 (F),
    // with the indicator, its value and the format.
    QCOMPARE(indicator->data(0, Qt::DisplayRole).toString(), QStringLiteral("IN02=1 (F)"));

    // Edits: free and partial texts are refused and leave the test as it was.
    QVERIFY(!free->setData(0, QStringLiteral("visible"), Qt::EditRole));
    // The text begins with a valid condition, but the rest is none. It is refused as a whole
    // instead of being cut down to the part that was understood.
    QVERIFY(!free->setData(0, QStringLiteral("($F-IN03 = '1') or true()"), Qt::EditRole));
    QCOMPARE(doc.toString(), before);
    QCOMPARE(free->data(0, Qt::DisplayRole).toString(), QStringLiteral("@SEL='1'"));
    // A free condition may be replaced by a complete indicator condition. The row then switches to
    // the short form, and the test in the document takes the text exactly as it was entered.
    QVERIFY(free->setData(0, QStringLiteral("($F-IN03 = '1')"), Qt::EditRole));
    QCOMPARE(free->data(0, Qt::DisplayRole).toString(), QStringLiteral("IN03=1 (F)"));
    QCOMPARE(doc.elementsByTagName("xsl:when").at(0).toElement().attribute("test"), QStringLiteral("($F-IN03 = '1')"));
}

// This macro creates the application object before the tests run. It is needed here because
// QPixmap and QFont, which the group rows carry, require a GUI application.
QTEST_MAIN(TstObjectTypeDefinitions)
#include "tst_objecttypedefinitions.moc"
