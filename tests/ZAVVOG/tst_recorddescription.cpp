// The record model's way into the display description - record root, document, the stylesheet
// pair - and the two tables of format fields: the one over the sub-display shown for the record
// items' editors, and the one over every format for the object tree's attribute editors.

#include "recordfixtures.h"
#include "zavtreerecordmodel.h"

#include <QtTest>

using M = ZAVTreeRecordModel;

namespace {

const char *const kFields = R"(<Display>
 <Records>
  <SubDisplay Name="SUB1">
   <Format Name="CTL1" type="CTL">
    <Indicator Name="IN30" ioType="O"/>
    <Indicator Name="IN31" ioType="I"/>
   </Format>
   <Format Name="SFL1" type="SFL" SFLCTLFMT="CTL1">
    <Indicator Name="IN01" ioType="O"/>
    <Variable Name="F1" ioType="B"/>
    <Variable Name="F2" ioType="I"/>
    <Indicator Name="IN02" ioType="H"/>
    <Variable Name="F3" ioType="H"/>
   </Format>
   <Format Name="FMT1">
    <Variable Name="A" ioType="O"/>
   </Format>
   <Format Name="FMT1">
    <Variable Name="B" ioType="O"/>
   </Format>
  </SubDisplay>
  <SubDisplay Name="SUB2">
   <Format Name="CTL2" type="CTL"><Indicator Name="IN40" ioType="B"/></Format>
   <Format Name="OTHER"><DspAttr Name="DA" ioType="O"/></Format>
  </SubDisplay>
  <SubDisplay Name="SUB1">
   <Format Name="LATE" type="SFL"/>
  </SubDisplay>
 </Records>
</Display>)";

using Table = QHash<QString, QStringList>;

} // namespace

// Has to stand at global scope, outside the unnamed namespace, and uses the alias because a comma
// in the template arguments would split the macro's argument.
Q_DECLARE_METATYPE(Table)

class TestRecordDescription : public QObject
{
    Q_OBJECT

private slots:
    void accessPaths();
    void withoutStylesheetsOrRoot();
    void formatFieldNames_data();
    void formatFieldNames();
    void nothingWithoutDisplayRoot();
    void validFields_data();
    void validFields();
};

// Once the tree is bound to Records, the model reaches everything else in the description from
// that element.
void TestRecordDescription::accessPaths()
{
    QDomDocument document = RecordFixtures::description();
    M model;
    RecordFixtures::buildTree(&model, document.documentElement().firstChildElement("Records"));
    QCOMPARE(model.getRecordRoot().tagName(), QStringLiteral("Records"));
    // Equality of DOM nodes means the same underlying node, not equal content, so this proves that
    // the model hands out the document itself and not a copy.
    QVERIFY(model.getDisplayDocument() == document);
    QCOMPARE(model.getDocumentElement().attribute("Name"), QStringLiteral("DSP01"));
    // The model returns the wrapping element; the actual xsl:stylesheet is its child.
    QCOMPARE(model.getOutputStylesheet().tagName(), QStringLiteral("fileXSLtoTC"));
    QCOMPARE(model.getOutputStylesheet().firstChildElement().tagName(), QStringLiteral("xsl:stylesheet"));
    QCOMPARE(model.getInputStylesheet().tagName(), QStringLiteral("fileXSLfromTC"));
}

// What is missing must come back as null elements or empty tables. First a model bound to nothing,
// then a description that has records but no stylesheets.
void TestRecordDescription::withoutStylesheetsOrRoot()
{
    M unbound;
    QVERIFY(unbound.getRecordRoot().isNull());
    QVERIFY(unbound.getDisplayDocument().isNull());
    QVERIFY(unbound.getOutputStylesheet().isNull());
    QVERIFY(unbound.getInputStylesheet().isNull());
    QVERIFY(unbound.getValidFields(0x11).isEmpty());

    QDomDocument document;
    document.setContent(QByteArray(kFields));
    M model;
    RecordFixtures::buildTree(&model, document.documentElement().firstChildElement("Records"));
    QCOMPARE(model.getDocumentElement().tagName(), QStringLiteral("Display"));
    QVERIFY(model.getOutputStylesheet().isNull());
    QVERIFY(model.getInputStylesheet().isNull());
}

// Format flags choose which formats become keys, and field flags choose what their lists hold.
// Without a field flag the lists stay empty. SUB2 is not expected in any row, as SUB1 is the one
// shown.
void TestRecordDescription::formatFieldNames_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<Table>("expected");
    QTest::newRow("control formats") << int(M::ControlFormats) << Table{{"CTL1", {}}};
    QTest::newRow("subfile formats of every element of the shown name")
        << int(M::SubfileFormats) << Table{{"SFL1", {}}, {"LATE", {}}};
    // A control format counts as no subfile, so CTL1 is in the result too.
    QTest::newRow("formats that are no subfile; the later FMT1 wins")
        << int(M::NonSubfileFormats) << Table{{"CTL1", {}}, {"FMT1", {}}};
    QTest::newRow("all formats") << int(M::AllFormats) << Table{{"CTL1", {}}, {"SFL1", {}}, {"FMT1", {}}, {"LATE", {}}};
    QTest::newRow("output fields, H counting as both")
        << int(M::SubfileFormats | M::OutputFields) << Table{{"SFL1", {"IN01", "F1", "IN02", "F3"}}, {"LATE", {}}};
    // With both field flags set the lists are not joined: F1 and F3 disappear and the indicators
    // remain.
    QTest::newRow("output indicators take precedence")
        << int(M::SubfileFormats | M::OutputFields | M::OutputIndicators)
        << Table{{"SFL1", {"IN01", "IN02"}}, {"LATE", {}}};
    QTest::newRow("control format with its output indicators")
        << int(M::ControlFormats | M::OutputIndicators) << Table{{"CTL1", {"IN30"}}};
    // The second FMT1 replaces the first, giving B and not A with B.
    QTest::newRow("the later of two formats of one name") << int(M::NonSubfileFormats | M::OutputFields)
                                                         << Table{{"CTL1", {"IN30"}}, {"FMT1", {"B"}}};
    // A field flag alone selects no format and so gives an empty table.
    QTest::newRow("no format flag, no formats") << int(M::OutputFields) << Table{};
}

void TestRecordDescription::formatFieldNames()
{
    QFETCH(int, filter);
    QFETCH(Table, expected);
    QDomDocument document;
    QVERIFY(document.setContent(QByteArray(kFields)));
    M model;
    RecordFixtures::buildTree(&model, document.documentElement().firstChildElement("Records"));
    // Needed before getFormatFieldNames(), which works on the sub-display shown and gives an empty
    // table without one.
    model.showSubDisplay("SUB1");
    QCOMPARE(model.getFormatFieldNames(M::FieldListFilter(filter)), expected);
}

// The tree is built but showSubDisplay() is left out on purpose.
void TestRecordDescription::nothingWithoutDisplayRoot()
{
    QDomDocument document;
    QVERIFY(document.setContent(QByteArray(kFields)));
    M model;
    RecordFixtures::buildTree(&model, document.documentElement().firstChildElement("Records"));
    QVERIFY(model.getFormatFieldNames(M::AllFormats | M::OutputFields).isEmpty());
    // The editors' table over every format does not depend on the sub-display shown.
    QVERIFY(!model.getValidFields(0x11).isEmpty());
}

// The masks are sums of bits: 17 is 16 + 1 and 33 is 32 + 1, where 1 takes every format, 16 adds
// output fields and 32 output indicators. Formats with nothing to list stay in the table with an
// empty list, such as FMT1 and OTHER under 33, whose fields are no indicators.
void TestRecordDescription::validFields_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<Table>("expected");
    QTest::newRow("8: subfile formats of every sub-display") << 8 << Table{{"SFL1", {}}, {"LATE", {}}};
    QTest::newRow("17: every format with its output fields")
        << 17
        << Table{{"CTL1", {"IN30"}}, {"SFL1", {"IN01", "F1", "IN02", "F3"}}, {"FMT1", {"B"}}, {"CTL2", {"IN40"}},
                 {"OTHER", {"DA"}}, {"LATE", {}}};
    QTest::newRow("33: every format with its output indicators")
        << 33
        << Table{{"CTL1", {"IN30"}}, {"SFL1", {"IN01", "IN02"}}, {"FMT1", {}}, {"CTL2", {"IN40"}}, {"OTHER", {}},
                 {"LATE", {}}};
    QTest::newRow("2: control formats") << 2 << Table{{"CTL1", {}}, {"CTL2", {}}};
    QTest::newRow("0: nothing") << 0 << Table{};
}

void TestRecordDescription::validFields()
{
    QFETCH(int, mask);
    QFETCH(Table, expected);
    QDomDocument document;
    QVERIFY(document.setContent(QByteArray(kFields)));
    M model;
    RecordFixtures::buildTree(&model, document.documentElement().firstChildElement("Records"));
    // SUB1 is shown, yet the expected tables include CTL2 and OTHER from SUB2, so the choice must
    // have no influence here.
    model.showSubDisplay("SUB1");
    QCOMPARE(model.getValidFields(mask), expected);
    // Through the interface the object tree's attribute editors use.
    const ZAVValidFieldSource &source = model;
    // The call through the base reference must give the same table as the direct one.
    QCOMPARE(source.getValidFields(mask), expected);
}

QTEST_MAIN(TestRecordDescription)
#include "tst_recorddescription.moc"
