// New sub-displays, formats and values made by the record model: their places in the tree and
// the description, their columns from property lists and defaults documents, and the refusals.

#include "recordfixtures.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"

#include <QtTest>

using R = ZAVTreeRecordItem;
using Properties = QHash<QString, QString>;
// The data table carries these types through QVariant, so addColumn and QFETCH need them known as
// metatypes. The hash is passed under its alias because the comma between its template arguments
// would split the macro's argument list.
Q_DECLARE_METATYPE(ZAVTreeRecordItem::RecordType)
Q_DECLARE_METATYPE(Properties)

class TestRecordCreating : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() by name around each test function and around each row of
    // a data-driven one. It takes the rows of values() from values_data(), matched by the suffix,
    // so renaming one of a pair breaks the link.
    void init();
    void cleanup();
    void subDisplaysInAlphabeticalOrder();
    void formats();
    void values_data();
    void values();
    void existingAndGeneratedNames();
    void functionItems();
    void defaultsDocumentInDocumentOrder();
    void subDisplayWithControlFormatAndFormatWithValues();

private:
    // Reads the tree side in row order. It compares the display text of column 0, which can be
    // more than the bare name: a function item may show "SFLDSP (SFL01)".
    QStringList childNames(ZAVTreeItem *item) const
    {
        QStringList names;
        for (ZAVTreeItem *child : item->getChildItems())
            names << child->data(0, Qt::DisplayRole).toString();
        return names;
    }
    // Reads the description side in document order, so a test can hold it against childNames().
    // Text and comment nodes are skipped, while an element without a Name still adds an empty
    // string and makes the comparison fail.
    QStringList elementNames(const QDomElement &element) const
    {
        QStringList names;
        for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            names << e.attribute("Name");
        return names;
    }
    // DOM elements are handles into this document, so what the model inserts under Records is
    // visible here without copying anything back.
    QDomDocument mDocument;
    std::unique_ptr<ZAVTreeRecordModel> mModel;
    // The model is given a pointer to this member, which is destroyed before mModel because it is
    // declared after it. cleanup() therefore has to drop the model first.
    RecordingPrompt mPrompt;
};

// Gives each test, and each row of values(), an empty Records element and a new model. That is why
// the tests can all create "MAIN" without a name clash.
void TestRecordCreating::init()
{
    mDocument.setContent(QByteArray("<Display><Records/></Display>"));
    mModel.reset(new ZAVTreeRecordModel);
    // Assigning a new value clears the recorded titles but keeps the object's address, which the
    // next line hands to the model.
    mPrompt = RecordingPrompt();
    mModel->setPrompt(&mPrompt);
    // Ties the invisible root item to the Records element. Sub-displays added later put their
    // elements under it, which is what getRecordRoot() is read for below.
    mModel->getRootItem()->setDomElement(mDocument.documentElement().firstChildElement());
}

// Runs after a failed test too, so the model does not outlive the prompt it points to.
void TestRecordCreating::cleanup()
{
    mModel.reset();
}

// Adds B, A and Ca in that order and expects A, B, Ca, so the place comes from the name and not
// from the order of the calls.
void TestRecordCreating::subDisplaysInAlphabeticalOrder()
{
    QVERIFY(mModel->addSubDisplay("B", ZAVTreeModelTypes::UserEdit));
    QVERIFY(mModel->addSubDisplay("A", ZAVTreeModelTypes::UserEdit));
    R *c = mModel->addSubDisplay("Ca", ZAVTreeModelTypes::UserEdit);
    QVERIFY(c);
    QCOMPARE(mModel->getSubDisplayNames(), QStringList({"A", "B", "Ca"}));
    // The same order is required of the elements; tree rows and document must not drift apart.
    QCOMPARE(elementNames(mModel->getRecordRoot()), QStringList({"A", "B", "Ca"}));
    QCOMPARE(c->getDomElement().tagName(), QStringLiteral("SubDisplay"));
    QCOMPARE(c->objectName(), QStringLiteral("Ca"));
    QVERIFY(c->isRecordType(R::SubDisplay));

    // An empty name is refused silently, with a null result and no prompt. A name already taken is
    // also refused, but the user is told through the prompt.
    QVERIFY(!mModel->addSubDisplay(QString(), ZAVTreeModelTypes::UserEdit));
    QVERIFY(mPrompt.titles.isEmpty());
    QVERIFY(!mModel->addSubDisplay("A", ZAVTreeModelTypes::UserEdit));
    QCOMPARE(mPrompt.titles, QStringList{"Name Already In Use"});
    // The refused calls must leave nothing behind: still A, B and Ca.
    QCOMPARE(mModel->getSubDisplayNames().size(), 3);
}

// Covers what addFormat() writes for subfile, control and plain formats. The order of the calls
// matters, because a subfile format is linked to a control format that already exists in the
// sub-display.
void TestRecordCreating::formats()
{
    R *main = mModel->addSubDisplay("MAIN", ZAVTreeModelTypes::UserEdit);
    // Created while MAIN has no control format yet, so there is nothing to link to.
    R *orphanSubfile = mModel->addFormat(main, "SFL00", R::Format | R::Sfl, ZAVTreeModelTypes::UserEdit);
    QVERIFY(orphanSubfile);
    // The fallback "absent" tells a missing attribute from an empty one. The attribute must be
    // there with an empty value; a missing one would give "absent" and fail.
    QCOMPARE(orphanSubfile->getDomElement().attribute("SFLCTLFMT", "absent"), QString());
    R *control = mModel->addFormat(main, "CTL01", R::Format | R::Ctl, ZAVTreeModelTypes::UserEdit);
    R *subfile = mModel->addFormat(main, "SFL01", R::Format | R::Sfl, ZAVTreeModelTypes::UserEdit);
    // The lower-case name is deliberate: the lists below expect "FMT01", so a format name is
    // raised to upper case.
    R *plain = mModel->addFormat(main, "fmt01", R::RecordType(R::Format), ZAVTreeModelTypes::UserEdit);
    QVERIFY(control && subfile && plain);
    // Each new format goes first.
    QCOMPARE(childNames(main), QStringList({"FMT01", "SFL01", "CTL01", "SFL00"}));
    // Formats are not sorted as sub-displays are. Adding SFL00, CTL01, SFL01, fmt01 gives the
    // reverse order, in the elements as in the tree.
    QCOMPARE(elementNames(main->getDomElement()), QStringList({"FMT01", "SFL01", "CTL01", "SFL00"}));

    const QDomElement e = subfile->getDomElement();
    QCOMPARE(e.tagName(), QStringLiteral("Format"));
    QCOMPARE(e.attribute("type"), QStringLiteral("SFL"));
    // CTL01 was in MAIN when SFL01 was added, so the link is filled in without the caller naming
    // it.
    QCOMPARE(e.attribute("SFLCTLFMT"), QStringLiteral("CTL01"));
    QCOMPARE(e.attribute("sendMode"), QStringLiteral("default"));
    // Only the presence of these attributes is required here, not their values.
    QVERIFY(e.hasAttribute("SFLNXTCHG") && e.hasAttribute("SFLNXTCHGPOS"));
    QCOMPARE(e.attribute("lengthIn"), QStringLiteral("0"));
    QCOMPARE(e.attribute("lengthOut"), QStringLiteral("0"));
    QVERIFY(e.hasAttribute("LVLCHK"));
    QCOMPARE(control->getDomElement().attribute("type"), QStringLiteral("CTL"));
    // A plain format is recognised by having no type attribute at all, so an empty one would be
    // wrong too.
    QVERIFY(!plain->getDomElement().hasAttribute("type"));
    QVERIFY(!plain->getDomElement().hasAttribute("sendMode"));

    // The name belongs to a control format and the new one would be plain; the clash is on the
    // name, whatever the kind.
    QVERIFY(!mModel->addFormat(main, "CTL01", R::RecordType(R::Format), ZAVTreeModelTypes::UserEdit));
    QCOMPARE(mPrompt.titles, QStringList{"Name Already In Use"});
    // Without a parent sub-display the result is null.
    QVERIFY(!mModel->addFormat(nullptr, "X", R::RecordType(R::Format), ZAVTreeModelTypes::UserEdit));
}

// Each row gives the kind asked for and a property list, then the kind, element attributes and
// column texts expected from them. Type and direction are worked out from the properties, so the
// kind passed in is usually less than the kind expected.
void TestRecordCreating::values_data()
{
    QTest::addColumn<R::RecordType>("kind");
    QTest::addColumn<Properties>("properties");
    QTest::addColumn<R::RecordType>("expectedKind");
    QTest::addColumn<QString>("attributes"); // name=value;... of the element, "-name" absent
    QTest::addColumn<QString>("columns");    // column=display text;...

    // Direction of a value whose properties have no IOType; it is written as ioType "B".
    const R::RecordType both = R::Input | R::Output;
    QTest::newRow("plain alpha field") << R::RecordType(R::Variable)
                                       << Properties{{"Name", "F1"}, {"Size", "10"}, {"Type", "A"}, {"Comment", "c"}}
                                       << R::RecordType(R::Variable | R::Alpha | both)
                                       << "Name=F1;type=A;ioType=B;size=10;comment=c" << "0=F1;1=10;5=Alpha;11=c";
    // The long type name "Numeric" is stored as "N". Decimals go to decs and column 2, and the
    // sample text appears unchanged in column 10, trailing zero included.
    QTest::newRow("numeric field with a sample and decimals")
        << R::RecordType(R::Variable)
        << Properties{{"Name", "N1"}, {"Size", "7"}, {"Decimals", "2"}, {"Type", "Numeric"}, {"IOType", "O"},
                      {"Simulation", "12.50"}}
        << R::RecordType(R::Variable | R::Numeric | R::Output) << "type=N;ioType=O;size=7;decs=2"
        << "2=2;5=Numeric;10=12.50";
    // This row and the next belong together. Varlength counts when the type is given as Alpha;
    // with the unknown type "X" the field falls back to alpha, and varl must not be written at
    // all.
    QTest::newRow("Alpha with Varlength 1 is variable length")
        << R::RecordType(R::Variable) << Properties{{"Name", "V1"}, {"Type", "Alpha"}, {"Varlength", "1"}}
        << R::RecordType(R::Variable | R::Alpha | R::Varlength | both) << "varl=1;type=A" << "5=A Varlength";
    QTest::newRow("unknown type with Varlength 1 is plain alpha")
        << R::RecordType(R::Variable) << Properties{{"Name", "V2"}, {"Type", "X"}, {"Varlength", "1"}}
        << R::RecordType(R::Variable | R::Alpha | both) << "-varl;type=A" << "5=Alpha";
    // Also shows the default type: with no Type property the field becomes alpha.
    QTest::newRow("size 0 stays 0 on a plain field") << R::RecordType(R::Variable)
                                                     << Properties{{"Name", "Z"}, {"Size", "0"}}
                                                     << R::RecordType(R::Variable | R::Alpha | both) << "size=0"
                                                     << "1=0";
    // Both RefTable and RefField are given, which makes the field Referenced. Size 0 then becomes
    // 1, unlike in the row before, and column 7 joins the two names as "CUSTNO (CUSTOMER)".
    QTest::newRow("reference field: size raised to 1")
        << R::RecordType(R::Variable)
        << Properties{{"Name", "R1"}, {"Size", "0"}, {"RefTable", "CUSTOMER"}, {"RefField", "CUSTNO"}, {"Type", "N"}}
        << R::RecordType(R::Variable | R::Numeric | R::Referenced | both) << "refTable=CUSTOMER;refField=CUSTNO;size=1"
        << "1=1;7=CUSTNO (CUSTOMER)";
    // A table without a field makes no reference. An empty expected value matches a missing
    // attribute as well as an empty one, so this row accepts either.
    QTest::newRow("RefTable alone is a plain field") << R::RecordType(R::Variable)
                                                     << Properties{{"Name", "P1"}, {"RefTable", "CUSTOMER"}}
                                                     << R::RecordType(R::Variable | R::Alpha | both) << "refTable=;refField="
                                                     << "8=";
    // Indicators and display attributes get size 1 without a Size property.
    QTest::newRow("indicator") << R::RecordType(R::Indicator) << Properties{{"Name", "IN05"}, {"IOType", "I"}}
                               << R::RecordType(R::Indicator | R::Input) << "type=A;ioType=I" << "1=1;5=Indicator";
    QTest::newRow("display attribute") << R::RecordType(R::DspAttr) << Properties{{"Name", "DA1"}}
                                       << R::RecordType(R::DspAttr | both) << "ioType=B" << "1=1;5=DSPATTR";
}

// Builds MAIN and FMT01, adds the row's value and checks item, element and columns. Adding it
// again by format name must return the same pointer, since the name is then already taken.
void TestRecordCreating::values()
{
    QFETCH(R::RecordType, kind);
    QFETCH(Properties, properties);
    QFETCH(R::RecordType, expectedKind);
    QFETCH(QString, attributes);
    QFETCH(QString, columns);
    R *main = mModel->addSubDisplay("MAIN", ZAVTreeModelTypes::UserEdit);
    R *format = mModel->addFormat(main, "FMT01", R::RecordType(R::Format), ZAVTreeModelTypes::UserEdit);
    R *value = mModel->addRecordValue(format, 0, kind, properties, ZAVTreeModelTypes::UserEdit);
    QVERIFY(value);
    // The Simulated flag is masked out, so the rows do not have to state it, not even the one with
    // a sample.
    QCOMPARE(value->getRecordType() & ~R::RecordType(R::Simulated), expectedKind);
    const QDomElement e = value->getDomElement();
    QCOMPARE(e.parentNode().toElement().attribute("Name"), QStringLiteral("FMT01"));
    QVERIFY(e.tagName() != QLatin1String("Dummy"));
    // Splits "size=10;comment=c" into pairs: the part before the first '=' is the attribute name
    // and all that follows is the expected value. A leading '-' as in "-varl" demands that the
    // attribute is missing.
    for (const QString &pair : attributes.split(';', Qt::SkipEmptyParts)) {
        if (pair.startsWith('-'))
            QVERIFY2(!e.hasAttribute(pair.mid(1)), qPrintable(pair));
        else
            QCOMPARE(e.attribute(pair.section('=', 0, 0)), pair.section('=', 1));
    }
    // The same notation with a column number in front: "5=A Varlength" expects that text in column
    // 5.
    for (const QString &pair : columns.split(';', Qt::SkipEmptyParts))
        QCOMPARE(value->data(pair.section('=', 0, 0).toInt(), Qt::DisplayRole).toString(), pair.section('=', 1));
    // By format name as well.
    QVERIFY(mModel->addRecordValue(QStringLiteral("FMT01"), 0, kind, properties, ZAVTreeModelTypes::UserEdit) == value);
    // An unknown format name gives null; the format is not created on the way.
    QVERIFY(!mModel->addRecordValue(QStringLiteral("NOPE"), 0, kind, properties, ZAVTreeModelTypes::UserEdit));
}

// Values without a name get one, and a name already in the format leads back to its owner.
void TestRecordCreating::existingAndGeneratedNames()
{
    R *main = mModel->addSubDisplay("MAIN", ZAVTreeModelTypes::UserEdit);
    R *format = mModel->addFormat(main, "FMT01", R::RecordType(R::Format), ZAVTreeModelTypes::UserEdit);
    // A sub-display cannot hold values directly; the parent must be a format.
    QVERIFY(!mModel->addRecordValue(main, 0, R::Indicator, {}, ZAVTreeModelTypes::UserEdit));
    // With no properties the model numbers the indicators itself. Each call has to see the earlier
    // ones for IN01, IN02, IN03 to come out.
    R *in01 = mModel->addRecordValue(format, 0, R::Indicator, {}, ZAVTreeModelTypes::UserEdit);
    R *in02 = mModel->addRecordValue(format, 0, R::Indicator, {}, ZAVTreeModelTypes::UserEdit);
    R *in03 = mModel->addRecordValue(format, 0, R::Indicator, {}, ZAVTreeModelTypes::UserEdit);
    QCOMPARE(in01->getName(), QStringLiteral("IN01"));
    QCOMPARE(in02->getName(), QStringLiteral("IN02"));
    QCOMPARE(in03->getName(), QStringLiteral("IN03"));
    // A taken name in another case gives the value that has it.
    QCOMPARE(mModel->addRecordValue(format, 0, R::Variable, {{"Name", "in02"}}, ZAVTreeModelTypes::UserEdit), in02);
    // The request for a Variable named "in02" returned the existing indicator, so there is no
    // fourth child. Unlike a clash of format names, this raises no prompt.
    QCOMPARE(format->childCount(), 3);
    QVERIFY(mPrompt.titles.isEmpty());
}

// Function items live in the tree but have no element of their own. What must survive in the
// description is kept on the indicator that serves them.
void TestRecordCreating::functionItems()
{
    R *main = mModel->addSubDisplay("MAIN", ZAVTreeModelTypes::UserEdit);
    R *control = mModel->addFormat(main, "CTL01", R::Format | R::Ctl, ZAVTreeModelTypes::UserEdit);
    R *subfile = mModel->addFormat(main, "SFL01", R::Format | R::Sfl, ZAVTreeModelTypes::UserEdit);
    // Added first, because the function item below names IN31 as its indicator.
    mModel->addRecordValue(subfile, 0, R::Indicator, {{"Name", "IN31"}, {"IOType", "O"}}, ZAVTreeModelTypes::UserEdit);
    // Row 5 lies past the end of a format with one child. The item still lands in row 0, ahead of
    // the indicator.
    R *next = mModel->addRecordValue(subfile, 5, R::Function,
                                     {{"Name", "SFLNXTCHG"}, {"FunctionIndicator", "IN31"}},
                                     ZAVTreeModelTypes::UserEdit);
    QVERIFY(next);
    QCOMPARE(next->columnValue(0), QVariant(QStringLiteral("SFLNXTCHG")));
    QCOMPARE(subfile->child(0), next); // functions first
    // qvariant_cast gives a default-constructed value when the type does not match, so the fields
    // are compared one by one.
    const FunctionVariable variable = qvariant_cast<FunctionVariable>(next->columnValue(5));
    QCOMPARE(variable.kind, 1);
    // State is 1 with an indicator assigned; SFLDSP below is given none and has 0.
    QCOMPARE(variable.state, 1);
    QCOMPARE(variable.name, QStringLiteral("IN31"));
    QVERIFY(next->getDomElement().isNull());
    // The tree format has two children now and its element one, so row numbers and element
    // positions differ once functions are present.
    QCOMPARE(subfile->getDomElement().childNodes().count(), 1); // the indicator only
    // The indicator now serves SFLNXTCHG.
    QCOMPARE(subfile->getDomElement().firstChildElement().attribute("function"), QStringLiteral("SFLNXTCHG"));

    R *display = mModel->addRecordValue(control, 0, R::Function, {{"Name", "SFLDSP"}, {"FunctionSFLFormat", "SFL01"}},
                                        ZAVTreeModelTypes::UserEdit);
    QVERIFY(display);
    // Column 0 is a plain string for SFLNXTCHG, but here a structure that also carries the subfile
    // format's name. The display text is put together from both.
    const NameColumnFunction names = qvariant_cast<NameColumnFunction>(display->columnValue(0));
    QCOMPARE(names.kind, 2);
    QCOMPARE(names.formatName, QStringLiteral("SFL01"));
    QCOMPARE(qvariant_cast<FunctionVariable>(display->columnValue(5)).state, 0);
    QCOMPARE(display->data(0, Qt::DisplayRole).toString(), QStringLiteral("SFLDSP (SFL01)"));
}

// Indicators are gathered at the front in their document order, while variables and display
// attributes keep their order behind them. V1, IN01, V2, DA1, IN02, V3 thus becomes IN01, IN02,
// V1, V2, DA1, V3. The unknown element Other is skipped without failing the call.
void TestRecordCreating::defaultsDocumentInDocumentOrder()
{
    R *main = mModel->addSubDisplay("MAIN", ZAVTreeModelTypes::UserEdit);
    R *format = mModel->addFormat(main, "FMT01", R::RecordType(R::Format), ZAVTreeModelTypes::UserEdit);
    QDomDocument defaults;
    QVERIFY(defaults.setContent(QByteArray(
        "<Defaults><Variable Name=\"V1\" Size=\"3\"/><Indicator Name=\"IN01\"/><Other Name=\"X\"/>"
        "<Variable Name=\"V2\" Type=\"N\" Size=\"5\"/><DspAttr Name=\"DA1\"/><Indicator Name=\"IN02\"/>"
        "<Variable Name=\"V3\"/></Defaults>")));
    QVERIFY(mModel->addRecordValuesFromDocument("MAIN", "FMT01", defaults, ZAVTreeModelTypes::UserEdit));
    QCOMPARE(childNames(format), QStringList({"IN01", "IN02", "V1", "V2", "DA1", "V3"}));
    QCOMPARE(elementNames(format->getDomElement()), QStringList({"IN01", "IN02", "V1", "V2", "DA1", "V3"}));
    // Both names have to be found: a wrong format or a wrong sub-display makes the call fail.
    QVERIFY(!mModel->addRecordValuesFromDocument("MAIN", "NOPE", defaults, ZAVTreeModelTypes::UserEdit));
    QVERIFY(!mModel->addRecordValuesFromDocument("NONE", "FMT01", defaults, ZAVTreeModelTypes::UserEdit));
}

// Checks the combined calls, which create the containers and fill them from a defaults document in
// one go.
void TestRecordCreating::subDisplayWithControlFormatAndFormatWithValues()
{
    QDomDocument defaults;
    QVERIFY(defaults.setContent(QByteArray("<D><Indicator Name=\"IN30\" IOType=\"O\"/><Variable Name=\"POS\"/></D>")));
    // An empty sub-display name refuses the whole request, even with a usable format name.
    QVERIFY(!mModel->addSubDisplayWithControlFormat(QString(), "CTL01", defaults, ZAVTreeModelTypes::UserEdit));
    QVERIFY(mModel->addSubDisplayWithControlFormat("MAIN", "CTL01", defaults, ZAVTreeModelTypes::UserEdit));
    // The format name comes first here and the sub-display second, the reverse of the creating
    // calls.
    R *control = mModel->findFormatItem("CTL01", "MAIN");
    QVERIFY(control && control->isRecordType(R::Ctl));
    QCOMPARE(childNames(control), QStringList({"IN30", "POS"}));

    // The same defaults are used a second time in MAIN. IN30 and POS are accepted again because
    // value names need to differ within a format, not across the sub-display.
    R *subfile = mModel->addFormatWithValues("MAIN", "SFL01", R::Format | R::Sfl, defaults, ZAVTreeModelTypes::UserEdit);
    QVERIFY(subfile);
    QCOMPARE(subfile->getDomElement().attribute("SFLCTLFMT"), QStringLiteral("CTL01"));
    QCOMPARE(childNames(subfile), QStringList({"IN30", "POS"}));
    // Unlike addSubDisplayWithControlFormat(), this call does not create a missing sub-display.
    QVERIFY(!mModel->addFormatWithValues("NONE", "SFL02", R::Format | R::Sfl, defaults, ZAVTreeModelTypes::UserEdit));
}

// Supplies main() with an application object. The moc include after it is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestRecordCreating)
#include "tst_recordcreating.moc"
