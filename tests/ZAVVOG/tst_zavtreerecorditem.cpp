// Record items: a new item, the flags of every column per kind, the kinds applied to an item and
// its element, and the small lookups (format name, assignments, record children).

#include "recordfixtures.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QtTest>

using R = ZAVTreeRecordItem;
// QTest::addColumn() and QFETCH pass the kind through QVariant, which needs the type declared as a
// metatype. The macro has to stand at global scope, before the first use.
Q_DECLARE_METATYPE(ZAVTreeRecordItem::RecordType)

class TestZAVTreeRecordItem : public QObject
{
    Q_OBJECT

private slots:
    void newItem();
    void unboundItemWritesNoElement();
    void flagsPerColumn_data();
    void flagsPerColumn();
    void setRecordTypeOnBoundItems_data();
    void setRecordTypeOnBoundItems();
    void formatKindsAndControlFormat();
    void withoutDirectionColumnSixStays();
    void referencedTypeChangeShowsBold();
    void functionItems();
    void formatNamesAndAssignments();
    void findRecordChild();
    void setSflCtlFmtWritesAlsoUnbound();
};

void TestZAVTreeRecordItem::newItem()
{
    R item;
    // The columns are numbered 0 to 12; flagsPerColumn() goes through the same range and then asks
    // for column 13 as one past the end.
    QCOMPARE(item.columnCount(), 13);
    QCOMPARE(int(item.getRecordType()), 0);
    QCOMPARE(item.getItemKind(), int(ZAVTreeItem::RecordItem));
    QVERIFY(item.isUnbound());
    QVERIFY(!item.getLinkedObjectItem());
    QVERIFY(item.getTypeCode().isEmpty());
    QVERIFY(item.getOrgTypeCode().isEmpty());
    // 39 is the sum of the Qt item flags selectable 1, editable 2, drag enabled 4 and enabled 32.
    QCOMPARE(int(item.getDefaultFlags()), 39);
    QCOMPARE(QString::fromLatin1(item.metaObject()->className()), QStringLiteral("ZAVTreeRecordItem"));
    QVERIFY(!item.isValueItem());
    // The empty mask matches an item without any kind, while a mask naming a kind does not.
    QVERIFY(item.isRecordType(R::RecordType()));
    QVERIFY(!item.isRecordType(R::Variable));

    // The linked object item is watched: an object item that goes away leaves no dangling link.
    auto *object = new ZAVTreeItem;
    item.setLinkedObjectItem(object);
    QCOMPARE(item.getLinkedObjectItem(), object);
    delete object;
    QVERIFY(!item.getLinkedObjectItem());
}

void TestZAVTreeRecordItem::unboundItemWritesNoElement()
{
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("Dummy"));
    document.appendChild(element);
    R item;
    // A QDomElement is a handle to a shared node, so whatever the item writes to its element would
    // show up in the local variable, and the checks below can read it there.
    item.setDomElement(element);
    // The same call on a bound item renames the element and writes type, ioType and varl. This
    // item was never bound, so only its columns, type code and icons change.
    item.setRecordType(R::Variable | R::Alpha | R::Varlength | R::Input | R::Output);
    QCOMPARE(element.tagName(), QStringLiteral("Dummy"));
    QVERIFY(!element.hasAttributes());
    // Columns and decoration follow all the same.
    QCOMPARE(item.getTypeCode(), QStringLiteral("A"));
    QCOMPARE(qvariant_cast<RecordVariable>(item.columnValue(R::TypeColumn)).type, 4);
    QCOMPARE(qvariant_cast<RecordDirection>(item.columnValue(R::IOColumn)).direction, 2);
    QVERIFY(!qvariant_cast<QIcon>(item.data(R::NameColumn, Qt::DecorationRole)).isNull());
}

void TestZAVTreeRecordItem::flagsPerColumn_data()
{
    QTest::addColumn<R::RecordType>("kind");
    // One value per column. 39 is an editable cell, 37 the same without the editable flag 2, and
    // 53 is 37 plus the checkable flag 16.
    QTest::addColumn<QList<int>>("flags");
    // Columns 0 .. 12.
    QTest::newRow("alphanumeric field") << R::RecordType(R::Variable | R::Alpha)
                                        << QList<int>{39, 39, 37, 37, 37, 39, 39, 37, 37, 37, 39, 39, 37};
    // Differs from the alphanumeric row in column 2 alone, which is 39 here and 37 there.
    QTest::newRow("numeric field: decimals editable") << R::RecordType(R::Variable | R::Numeric)
                                                      << QList<int>{39, 39, 39, 37, 37, 39, 39, 37, 37, 37, 39, 39, 37};
    QTest::newRow("variable-length field: neither size nor direction")
        << R::RecordType(R::Variable | R::Alpha | R::Varlength)
        << QList<int>{39, 37, 37, 37, 37, 39, 37, 37, 37, 37, 39, 39, 37};
    // Column 10 is 53: it can be ticked but not typed into, as the editable flag is missing there.
    QTest::newRow("indicator: checkable simulation, fixed size and type")
        << R::RecordType(R::Indicator) << QList<int>{39, 37, 37, 37, 37, 37, 39, 37, 37, 37, 53, 39, 37};
    QTest::newRow("display attribute: fixed type") << R::RecordType(R::DspAttr)
                                                   << QList<int>{39, 39, 37, 37, 37, 37, 39, 37, 37, 37, 39, 39, 37};
    // Function and Indicator are set together and the function's rules win: column 5 is editable
    // and column 10 is not checkable, the reverse of the plain indicator above.
    QTest::newRow("function: name, type and comment") << R::RecordType(R::Function | R::Indicator)
                                                      << QList<int>{39, 37, 37, 37, 37, 39, 37, 37, 37, 37, 37, 39, 37};
    QTest::newRow("format") << R::RecordType(R::Format)
                            << QList<int>{39, 39, 37, 37, 37, 39, 39, 37, 37, 37, 39, 39, 37};
}

void TestZAVTreeRecordItem::flagsPerColumn()
{
    QFETCH(R::RecordType, kind);
    QFETCH(QList<int>, flags);
    R item;
    item.setRecordType(kind);
    // The per-column table of the base is not consulted.
    item.setFlags(0, Qt::NoItemFlags);
    item.setDefaultFlags(Qt::NoItemFlags);
    for (int column = 0; column < 13; ++column)
        QCOMPARE(int(item.flags(column)), flags.at(column));
    // A column past the last one is no error; it reads as an ordinary cell that can't be edited.
    QCOMPARE(int(item.flags(13)), 37);
}

// An empty type, ioType or varl means that the attribute is expected to be missing or empty, and
// an empty colour that no background is set. In the last two columns -1 skips the check, so such a
// row says nothing about what columns 5 and 6 hold.
void TestZAVTreeRecordItem::setRecordTypeOnBoundItems_data()
{
    QTest::addColumn<R::RecordType>("kind");
    QTest::addColumn<QString>("startAttributes"); // name=value;...
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("ioType");
    QTest::addColumn<QString>("varl");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<int>("variable");  // column 5 RecordVariable, -1 none
    QTest::addColumn<int>("direction"); // column 6 RecordDirection, -1 none

    // Across the rows, column 5 is 0 for numeric, 2 for unicode, 3 for unicode of variable length
    // and 4 for alpha of variable length. Column 6 is 0 for input, 1 for output and 2 for both.
    QTest::newRow("alpha varl field of both directions")
        << R::RecordType(R::Variable | R::Alpha | R::Varlength | R::Input | R::Output) << "" << "Variable" << "A"
        << "B" << "1" << "#00ff00" << 20 << 4 << 2;
    // The element starts with varl set, but the kind lacks Varlength, so the attribute has to be
    // removed and not merely left unwritten.
    QTest::newRow("numeric input field loses a stale varl")
        << R::RecordType(R::Variable | R::Numeric | R::Input) << "varl=1" << "Variable" << "N" << "I" << ""
        << "#235aff" << 20 << 0 << 0;
    QTest::newRow("unicode output field") << R::RecordType(R::Variable | R::Unicode | R::Output) << "" << "Variable"
                                          << "U" << "O" << "" << "#9bafff" << 20 << 2 << 1;
    // A field without any direction gets the same colour as the one with both directions in the
    // first row.
    QTest::newRow("unicode varl field") << R::RecordType(R::Variable | R::Unicode | R::Varlength) << "" << "Variable"
                                        << "U" << "" << "1" << "#00ff00" << 20 << 3 << -1;
    // The type N that the element starts with is overwritten: an indicator gets A even though the
    // kind names no data type.
    QTest::newRow("indicator is always A") << R::RecordType(R::Indicator | R::Output) << "type=N" << "Indicator"
                                           << "A" << "O" << "" << "#ff0c35" << 20 << -1 << 1;
    QTest::newRow("display attribute keeps no type") << R::RecordType(R::DspAttr | R::Input | R::Output) << ""
                                                     << "DspAttr" << "" << "B" << "" << "#ffca2b" << 20 << -1 << 2;
    QTest::newRow("sub-display") << R::RecordType(R::SubDisplay) << "" << "SubDisplay" << "" << "" << ""
                                 << "#03416d" << 20 << -1 << -1;
    QTest::newRow("plain format, alpha 40") << R::RecordType(R::Format) << "" << "Format" << "" << "" << ""
                                            << "#03416d" << 40 << -1 << -1;
    QTest::newRow("subfile format") << R::RecordType(R::Format | R::Sfl) << "" << "Format" << "SFL" << "" << ""
                                    << "#03416d" << 40 << -1 << -1;
    QTest::newRow("control format") << R::RecordType(R::Format | R::Ctl) << "" << "Format" << "CTL" << "" << ""
                                    << "#03416d" << 40 << -1 << -1;
    // Header has no tag of its own to give, so the element keeps the name "Dummy" it was created
    // with.
    QTest::newRow("header: no colour, element kept") << R::RecordType(R::Header) << "" << "Dummy" << "" << "" << ""
                                                     << "" << 0 << -1 << -1;
}

void TestZAVTreeRecordItem::setRecordTypeOnBoundItems()
{
    QFETCH(R::RecordType, kind);
    QFETCH(QString, startAttributes);
    QFETCH(QString, tag);
    QFETCH(QString, type);
    QFETCH(QString, ioType);
    QFETCH(QString, varl);
    QFETCH(QString, colour);
    QFETCH(int, alpha);
    QFETCH(int, variable);
    QFETCH(int, direction);

    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("Dummy"));
    document.appendChild(element);
    // The pair "varl=1" is split at its first equals sign into name and value. Empty parts are
    // skipped, so a row without start attributes adds none.
    for (const QString &pair : startAttributes.split(';', Qt::SkipEmptyParts))
        element.setAttribute(pair.section('=', 0, 0), pair.section('=', 1));
    R item;
    item.setDomElement(element);
    // Binding has to come before the kind is set. On an unbound item setRecordType() leaves the
    // element alone, and every check of the element below would fail.
    item.setBound();
    item.setRecordType(kind);

    QCOMPARE(item.getRecordType(), kind);
    QCOMPARE(element.tagName(), tag);
    QCOMPARE(element.attribute("type"), type);
    // attribute() gives an empty text both for a missing attribute and for an empty one. The extra
    // check makes sure that no empty "type" is left behind; varl is checked the same way.
    QCOMPARE(element.hasAttribute("type"), !type.isEmpty());
    QCOMPARE(element.attribute("ioType"), ioType);
    QCOMPARE(element.attribute("varl"), varl);
    QCOMPARE(element.hasAttribute("varl"), !varl.isEmpty());
    QCOMPARE(item.getTypeCode(), type);

    const QColor background = qvariant_cast<QColor>(item.data(R::NameColumn, Qt::BackgroundRole));
    if (colour.isEmpty()) {
        QVERIFY(!background.isValid());
    } else {
        // name() gives the colour without its alpha, so the alpha needs a comparison of its own.
        QCOMPARE(background.name(), colour);
        QCOMPARE(background.alpha(), alpha);
    }
    if (variable >= 0) {
        QCOMPARE(qvariant_cast<RecordVariable>(item.columnValue(R::TypeColumn)).type, variable);
        QVERIFY(!qvariant_cast<QIcon>(item.data(R::TypeColumn, Qt::DecorationRole)).isNull());
    }
    if (direction >= 0) {
        const QVariant stored = item.columnValue(R::IOColumn);
        // Casting a QVariant of another type silently gives a default RecordDirection, which might
        // pass the next check, so the stored type is compared first.
        QCOMPARE(stored.userType(), qMetaTypeId<RecordDirection>());
        QCOMPARE(qvariant_cast<RecordDirection>(stored).direction, direction);
        QVERIFY(!qvariant_cast<RecordDirection>(stored).editFlag);
        QVERIFY(!qvariant_cast<QIcon>(item.data(R::IOColumn, Qt::DecorationRole)).isNull());
    }
    // An icon in the name column is expected for sub-displays, formats and value items. A header
    // is none of these and must stay without one, so the check works both ways.
    const bool decorated = (kind & (R::SubDisplay | R::Format)) || item.isValueItem();
    QCOMPARE(!qvariant_cast<QIcon>(item.data(R::NameColumn, Qt::DecorationRole)).isNull(), decorated);
    if (item.isValueItem()) {
        // The name column carries the type and direction laid over one another in 32 x 32.
        const QIcon icon = qvariant_cast<QIcon>(item.data(R::NameColumn, Qt::DecorationRole));
        QCOMPARE(icon.availableSizes().value(0), QSize(32, 32));
    }
}

// The kinds are set one after another on the same bound item, since what matters is which
// attributes survive the change from one kind to the next.
void TestZAVTreeRecordItem::formatKindsAndControlFormat()
{
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("Format"));
    document.appendChild(element);
    element.setAttribute("SFLCTLFMT", "CTL01");
    R item;
    item.setDomElement(element);
    item.setBound();

    item.setRecordType(R::Format | R::Sfl);
    QCOMPARE(element.attribute("type"), QStringLiteral("SFL"));
    QCOMPARE(element.attribute("SFLCTLFMT"), QStringLiteral("CTL01"));

    // Anything but a subfile format drops the control format it named.
    item.setRecordType(R::Format | R::Ctl);
    QCOMPARE(element.attribute("type"), QStringLiteral("CTL"));
    QVERIFY(!element.hasAttribute("SFLCTLFMT"));

    // A format read as "SFLCTL" is written back "CTL".
    element.setAttribute("type", "SFLCTL");
    // Both the element and the item hold the longer spelling before the kind is set again, so the
    // "CTL" that follows comes from the kind and not from the stored code.
    item.setTypeCode("SFLCTL");
    item.setRecordType(R::Format | R::Ctl);
    QCOMPARE(element.attribute("type"), QStringLiteral("CTL"));
}

// A kind with neither Input nor Output leaves the direction alone, both the "H" in the element and
// the text in the column. That is unlike varl, which is removed when the kind lacks Varlength.
void TestZAVTreeRecordItem::withoutDirectionColumnSixStays()
{
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("Variable"));
    document.appendChild(element);
    element.setAttribute("ioType", "H");
    R item;
    item.setDomElement(element);
    item.setBound();
    item.setData(R::IOColumn, QStringLiteral("kept"), Qt::EditRole);
    item.setRecordType(R::Variable | R::Alpha);
    QCOMPARE(element.attribute("ioType"), QStringLiteral("H"));
    QCOMPARE(item.columnValue(R::IOColumn), QVariant(QStringLiteral("kept")));
}

void TestZAVTreeRecordItem::referencedTypeChangeShowsBold()
{
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("Variable"));
    document.appendChild(element);
    R item;
    item.setDomElement(element);
    item.setBound();
    // The original code is N and the kind below gives A. Because the two differ, the element gets
    // orgType and the type column turns bold. With Numeric the codes agree again, so the attribute
    // is removed and the font goes back to normal.
    item.setOrgTypeCode("N");

    item.setRecordType(R::Variable | R::Alpha | R::Referenced);
    QCOMPARE(element.attribute("orgType"), QStringLiteral("N"));
    QCOMPARE(qvariant_cast<QFont>(item.data(R::TypeColumn, Qt::FontRole)).weight(), int(QFont::Bold));

    item.setRecordType(R::Variable | R::Numeric | R::Referenced);
    QVERIFY(!element.hasAttribute("orgType"));
    QCOMPARE(qvariant_cast<QFont>(item.data(R::TypeColumn, Qt::FontRole)).weight(), int(QFont::Normal));

    // Unbound: the font follows, the element does not.
    R unbound;
    QDomElement other = document.createElement(QStringLiteral("Variable"));
    unbound.setDomElement(other);
    unbound.setOrgTypeCode("N");
    unbound.setRecordType(R::Variable | R::Alpha | R::Referenced);
    QVERIFY(!other.hasAttribute("orgType"));
    QCOMPARE(qvariant_cast<QFont>(unbound.data(R::TypeColumn, Qt::FontRole)).weight(), int(QFont::Bold));
}

void TestZAVTreeRecordItem::functionItems()
{
    R item;
    // The variable is put into the type column before the kind is set, because the icon of that
    // column depends on the state stored there: state 1 has one, state 2 has none.
    item.setData(R::TypeColumn, QVariant::fromValue(FunctionVariable(FunctionVariable::SflDsp, 1)), Qt::EditRole);
    item.setRecordType(R::Function);
    QCOMPARE(qvariant_cast<QColor>(item.data(R::NameColumn, Qt::BackgroundRole)).name(), QStringLiteral("#50ff00"));
    QVERIFY(!qvariant_cast<QIcon>(item.data(R::NameColumn, Qt::DecorationRole)).isNull());
    QVERIFY(!qvariant_cast<QIcon>(item.data(R::TypeColumn, Qt::DecorationRole)).isNull());
    QVERIFY(!item.isValueItem());

    // State 2 (no indicator) has no state icon.
    item.setData(R::TypeColumn, QVariant::fromValue(FunctionVariable(FunctionVariable::SflDsp, 2)), Qt::EditRole);
    item.setRecordType(R::Function);
    // The item had an icon from state 1, so this also shows that an icon no longer wanted is
    // cleared and does not linger.
    QVERIFY(qvariant_cast<QIcon>(item.data(R::TypeColumn, Qt::DecorationRole)).isNull());
}

void TestZAVTreeRecordItem::formatNamesAndAssignments()
{
    ZAVTreeRecordModel model;
    RecordFixtures::buildTree(&model, RecordFixtures::description().documentElement().firstChildElement("Records"));
    ZAVTreeRecordItem *main = model.findSubDisplayItem("MAIN");
    QVERIFY(main);
    // A sub-display is no format but still answers with one here, CTL01 for MAIN. POPUP gives an
    // empty text, so callers have to expect that.
    QCOMPARE(main->getFormatName(), QStringLiteral("CTL01"));
    QCOMPARE(model.findSubDisplayItem("POPUP")->getFormatName(), QString());

    auto *sfl = qobject_cast<R *>(model.findRecordItem("SFL01"));
    QCOMPARE(sfl->getFormatName(), QStringLiteral("SFL01"));
    // A format knows its own name but is not a value, so it has no assignment. Only the fields
    // below it do.
    QVERIFY(!sfl->getAssignment().isValid());
    QVERIFY(sfl->getAssignmentString().isEmpty());

    auto *custno = qobject_cast<R *>(ZAVTreeRecordModel::findValueInFormat("CUSTNO", sfl));
    QCOMPARE(custno->getFormatName(), QStringLiteral("SFL01"));
    // Put together from the format above the field and the field's own name: SFL01 and CUSTNO give
    // the text in braces with a dash between them.
    QCOMPARE(custno->getAssignmentString(), QStringLiteral("{$SFL01-CUSTNO}"));
    QCOMPARE(custno->getAssignment().getField(), QStringLiteral("CUSTNO"));
    QVERIFY(!custno->getFunctionAssignment().isValid());

    // A value without a parent has no format: no assignment.
    R loose;
    loose.setRecordType(R::Variable | R::Alpha);
    loose.setData(0, QStringLiteral("LOOSE"), Qt::EditRole);
    QVERIFY(loose.getAssignmentString().isEmpty());

    // A function item's assignment names the indicator it uses, or the state's text.
    auto *function = new R;
    function->setData(R::NameColumn, QVariant::fromValue(NameColumnFunction(FunctionVariable::SflNxtChg)),
                      Qt::EditRole);
    // The state decides what stands after the dash. With IndicatorState it is the name set on the
    // variable, IN31; with -1 it is the text "Enabled"; with 2 there is no assignment at all.
    FunctionVariable state(FunctionVariable::SflNxtChg, FunctionVariable::IndicatorState);
    state.name = QStringLiteral("IN31");
    function->setData(R::TypeColumn, QVariant::fromValue(state), Qt::EditRole);
    function->setRecordType(R::Function);
    // The item has to be in the tree before its assignment is read, since the "SFL01" in it comes
    // from the parent; the loose item above shows what happens without one.
    QVERIFY(model.insertItem(sfl, function, 0, ZAVTreeModelTypes::QuietAppend));
    QCOMPARE(function->getFunctionAssignment().getAssignmentString(), QStringLiteral("{$SFL01-IN31}"));
    function->setData(R::TypeColumn, QVariant::fromValue(FunctionVariable(FunctionVariable::SflNxtChg, -1)),
                      Qt::EditRole);
    QCOMPARE(function->getFunctionAssignment().getAssignmentString(), QStringLiteral("{$SFL01-Enabled}"));
    function->setData(R::TypeColumn, QVariant::fromValue(FunctionVariable(FunctionVariable::SflNxtChg, 2)),
                      Qt::EditRole);
    QVERIFY(!function->getFunctionAssignment().isValid());

    const QList<R *> children = sfl->getRecordChildren();
    // The count includes the function item just inserted. It went in at position 0 and therefore
    // comes first.
    QCOMPARE(children.size(), 5);
    QCOMPARE(children.first(), function);
}

void TestZAVTreeRecordItem::findRecordChild()
{
    ZAVTreeRecordModel model;
    RecordFixtures::buildTree(&model, RecordFixtures::description().documentElement().firstChildElement("Records"));
    ZAVTreeItem *root = model.getRootItem();
    // The search goes down through the levels below the root and needs both the name and the kind
    // to match. AMOUNT is found as a numeric variable, but not when asked for as an indicator.
    QCOMPARE(R::findRecordChild(root, R::Format | R::Sfl, "SFL01")->getName(), QStringLiteral("SFL01"));
    QCOMPARE(R::findRecordChild(root, R::Variable | R::Numeric, "AMOUNT")->getName(), QStringLiteral("AMOUNT"));
    QVERIFY(!R::findRecordChild(root, R::Indicator, "AMOUNT"));
    QVERIFY(!R::findRecordChild(nullptr, R::Indicator, "IN30"));
    // Mask 0 finds only an item without any kind.
    QVERIFY(!R::findRecordChild(root, 0, "AMOUNT"));
    // The kind is never set on this item, so it stays 0. It shares its name with the numeric
    // AMOUNT, and mask 0 must pick this one although the other exists as well.
    auto *plain = new R;
    plain->setData(0, QStringLiteral("AMOUNT"), Qt::EditRole);
    QVERIFY(model.insertItem(model.findRecordItem("FMT02"), plain, 0, ZAVTreeModelTypes::QuietAppend));
    QCOMPARE(R::findRecordChild(root, 0, "AMOUNT"), plain);
}

void TestZAVTreeRecordItem::setSflCtlFmtWritesAlsoUnbound()
{
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("Format"));
    document.appendChild(element);
    R item;
    item.setSflCtlFmt("CTL02"); // null element: nothing
    item.setDomElement(element);
    QVERIFY(item.isUnbound());
    // Unlike setRecordType(), this setter does not ask whether the item is bound: given an
    // element, it writes the attribute at once.
    item.setSflCtlFmt("CTL02");
    QCOMPARE(element.attribute("SFLCTLFMT"), QStringLiteral("CTL02"));
}

// The tests create and read icons, and Qt's pixmaps need a GUI application object, which this
// macro sets up when the GUI module is linked.
QTEST_MAIN(TestZAVTreeRecordItem)
#include "tst_zavtreerecorditem.moc"
