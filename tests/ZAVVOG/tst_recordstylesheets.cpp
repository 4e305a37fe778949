// The record structure of the stylesheet pair of a display before version 2: the output
// variables, the input record, the level-check guard, subfile row loops, formats whose names
// contain one another, and descriptions whose names could not go into an expression.

#include "recordfixtures.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"
#include "logfilethread.h"
#include "logmodule.h"
#include "xslmodule.h"
#include "zavxml.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using R = ZAVTreeRecordItem;

namespace {

// Display description that init() parses anew for each test and data row. CTL01 names the control
// format and also the test of the xsl:if in both stylesheets, which is how branch() finds its
// place. FMT10 is a prefix of FMT100, so a search by prefix would mix the two up. FMT10 has fields
// for both directions plus OUTONLY, which belongs to the output record alone. The xsl prefix is
// not declared here; the tests look elements up by their prefixed names.
const char *const kDisplay = R"(<Display>
 <DisplayInfo><Display version="1"/></DisplayInfo>
 <Records>
  <SubDisplay Name="MAIN">
   <Format Name="CTL01" type="CTL">
    <Indicator Name="IN30" ioType="O" size="1" function="SFLDSP"/>
   </Format>
   <Format Name="SFL01" type="SFL" SFLCTLFMT="CTL01">
    <Indicator Name="IN31" ioType="O" size="1" function="SFLNXTCHG"/>
    <Variable Name="ITEM" ioType="B" type="A" size="4"/>
   </Format>
   <Format Name="FMT10">
    <Variable Name="ART" ioType="B" type="A" size="5"/>
    <Variable Name="QTY" ioType="B" type="N" size="3"/>
    <Indicator Name="IN01" ioType="B" size="1"/>
    <Variable Name="OUTONLY" ioType="O" type="A" size="2"/>
   </Format>
   <Format Name="FMT100">
    <Variable Name="X" ioType="O" type="A" size="2"/>
   </Format>
  </SubDisplay>
 </Records>
 <fileXSLtoTC><xsl:stylesheet><xsl:template>
  <xsl:if test="CTL01">
   <Screen/>
   <xsl:for-each select="SFL01/Data"><Row/></xsl:for-each>
  </xsl:if>
 </xsl:template></xsl:stylesheet></fileXSLtoTC>
 <fileXSLfromTC><xsl:stylesheet><xsl:template>
  <xsl:if test="CTL01"><DataIn/></xsl:if>
 </xsl:template></xsl:stylesheet></fileXSLfromTC>
</Display>)";

// The element indented one level per depth, attributes in name order (the DOM keeps none).
void canonical(const QDomElement &element, int depth, QString *out)
{
    // Attributes are sorted as finished name="value" strings, so two documents that differ only in
    // attribute order give the same text.
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.size(); ++i)
        attributes << QStringLiteral("%1=\"%2\"").arg(map.item(i).nodeName(), map.item(i).nodeValue().toHtmlEscaped());
    // Without the sort the comparison with the expected files would depend on the order in which
    // the attribute map happens to be walked.
    attributes.sort();
    const QString indent(depth, QLatin1Char(' '));
    QString head = indent + QLatin1Char('<') + element.tagName();
    if (!attributes.isEmpty())
        head += QLatin1Char(' ') + attributes.join(QLatin1Char(' '));
    // Only direct text nodes are gathered, and they are written only for an element without child
    // elements; text beside child elements does not appear in the result.
    QString text;
    for (QDomNode n = element.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isText())
            text += n.nodeValue().toHtmlEscaped();
    }
    // A leaf takes one line, either closed in its start tag or with its text between the tags, so
    // a difference in the expected file points at one element.
    if (element.firstChildElement().isNull()) {
        *out += head + (text.isEmpty() ? QStringLiteral("/>\n") : QStringLiteral(">%1</%2>\n").arg(text, element.tagName()));
        return;
    }
    *out += head + QStringLiteral(">\n");
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        canonical(e, depth + 1, out);
    *out += indent + QStringLiteral("</%1>\n").arg(element.tagName());
}

// Reads one attribute from the direct children with the given tag. Variables inside a row loop are
// therefore not listed for the branch around it, and an element without the attribute contributes
// an empty string, so the list's size is the number of elements.
QStringList attributesOf(const QDomElement &parent, const QString &tag, const QString &attribute)
{
    QStringList values;
    for (const QDomElement &e : ZAVXml::getDirectChildElements(parent, tag))
        values << e.attribute(attribute);
    return values;
}

} // namespace

// Checks updateXslRecordStructure() by running it on a small display and reading the changed DOM
// back. Qt Test calls init() and cleanup() around each test function and each data row, so every
// run starts with a newly parsed mDocument and a new tree. The log directory is the one thing set
// up once for the whole class. The later tests also run the resulting stylesheet through XSLModule
// and xsltproc, or compare the whole result with stored files.
class TestRecordStylesheets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void plainFormat();
    void secondRunChangesOnlyTheGuardsPlace();
    void inputLoopFoundBehindOtherEntries_data();
    void inputLoopFoundBehindOtherEntries();
    void namesContainingOneAnother();
    void subfileRowLoops();
    void unsoundNamesLeaveTheDocuments_data();
    void unsoundNamesLeaveTheDocuments();
    void sizesBeyondTheLongestRecord_data();
    void sizesBeyondTheLongestRecord();
    void missingPartsChangeNothing();
    void versionDispatch_data();
    void versionDispatch();
    void versionTwoPaths();
    void endToEndThroughTheXsltEngine_data();
    void endToEndThroughTheXsltEngine();
    void endToEndOnSampleData_data();
    void endToEndOnSampleData();
    void wholeDescriptionAgainstExpectedFiles_data();
    void wholeDescriptionAgainstExpectedFiles();

private:
    // Runs the method under test for one format. A failing QVERIFY leaves only this helper, so the
    // calling test goes on after the failure has been recorded.
    void update(const QString &format)
    {
        ZAVTreeItem *item = mModel->findRecordItem(format);
        QVERIFY(item);
        mModel->updateXslRecordStructure(mModel->index(item, 0), item);
    }
    // Searches afresh on each call and returns a handle to the live node, so changes made through
    // it change mDocument. It yields a null element once no xsl:if tests CTL01, which
    // missingPartsChangeNothing() brings about.
    QDomElement branch() const
    {
        return ZAVXml::searchAttributeNode(mModel->getOutputStylesheet(), "xsl:if", "test", "CTL01");
    }
    // Joins the text of all log files in the Scenor folder, in name order, so a test can look for
    // the line that an aborted update leaves behind.
    QString scenorLog()
    {
        // The wait comes before reading, as the lines just logged might otherwise not be in the
        // files yet.
        LogFileThread::getInstance()->waitForFlushed();
        QString all;
        QDir dir(mLogs.path() + QStringLiteral("/Scenor"));
        for (const QFileInfo &f : dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
            QFile file(f.filePath());
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(file.readAll());
        }
        return all;
    }
    // Holds the log files of the run; the directory is removed together with the test object.
    QTemporaryDir mLogs;
    // The elements the tree items return are nodes of this document, so a change on either side is
    // seen on the other.
    QDomDocument mDocument;
    std::unique_ptr<ZAVTreeRecordModel> mModel;
};

void TestRecordStylesheets::initTestCase()
{
    QVERIFY(mLogs.isValid());
    // The directory given here is the one scenorLog() reads, and the level has to let the abort
    // messages through, as several tests look for them.
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), int(ERROR)}});
}

void TestRecordStylesheets::cleanupTestCase()
{
    LogModule::deInit(true);
}

// Parses the description, builds the tree from its Records element and shows MAIN, the subdisplay
// that holds all four formats.
void TestRecordStylesheets::init()
{
    QVERIFY(mDocument.setContent(QByteArray(kDisplay)));
    mModel.reset(new ZAVTreeRecordModel);
    RecordFixtures::buildTree(mModel.get(), mDocument.documentElement().firstChildElement("Records"));
    mModel->showSubDisplay("MAIN");
    for (const char *format : {"CTL01", "SFL01", "FMT10", "FMT100"}) {
        // Fills the size column from the size attribute, for instance 5 for ART. Later changes to
        // the attribute alone do not pass through here, so tests that set it directly change only
        // the document.
        for (ZAVTreeItem *value : mModel->findRecordItem(format)->getChildItems())
            value->setData(R::SizeColumn, value->getDomElement().attribute("size").toInt(), Qt::EditRole);
    }
}

// Drops the model before the next init() replaces the document's content, so no old tree is left
// over a document that has been parsed anew.
void TestRecordStylesheets::cleanup()
{
    mModel.reset();
}

// Covers one format in both directions: guard and variables in the output stylesheet, then the
// loop that rebuilds the record in the input stylesheet.
void TestRecordStylesheets::plainFormat()
{
    update("FMT10");
    const QDomElement b = branch();
    // The guard first, the variables before the first object.
    const QDomElement guard = b.firstChildElement();
    // The fixture has no LVLCHK, so the update itself writes it to the format element. The guard
    // has to carry the same value, or a host built from this description would be turned away.
    const QString level = mModel->findRecordItem("FMT10")->getDomElement().attribute("LVLCHK");
    QCOMPARE(level.size(), 13);
    QCOMPARE(guard.tagName(), QStringLiteral("xsl:if"));
    QCOMPARE(guard.attribute("test"), QStringLiteral("FMT10 and FMT10/@LVLCHK != '%1'").arg(level));
    QCOMPARE(guard.firstChildElement().text(), QStringLiteral("FMT10 Level-Check-ID is wrong. Expected: '%1'").arg(level));
    QCOMPARE(guard.firstChildElement().attribute("terminate"), QStringLiteral("yes"));
    // Variables follow the field order of the format, and each name is the format name, a hyphen
    // and the field name.
    QCOMPARE(attributesOf(b, "xsl:variable", "name"),
             QStringList({"FMT10-ART", "FMT10-QTY", "FMT10-IN01", "FMT10-OUTONLY"}));
    // Each start is the previous start plus the previous size: ART at 1 with 5, QTY at 1 + 5 = 6
    // with 3, IN01 at 6 + 3 = 9 with 1, OUTONLY at 9 + 1 = 10 with 2.
    QCOMPARE(attributesOf(b, "xsl:variable", "select"),
             QStringList({"substring(FMT10/Data/@rec, 1, 5 )", "substring(FMT10/Data/@rec, 6, 3 )",
                          "substring(FMT10/Data/@rec, 9, 1 )", "substring(FMT10/Data/@rec, 10, 2 )"}));
    // The variables have to stand before Screen, because an XSLT variable can be used only by what
    // follows it among its siblings and their descendants.
    QCOMPARE(b.firstChildElement("Screen").previousSiblingElement().attribute("name"), QStringLiteral("FMT10-OUTONLY"));

    // The input record: the skeleton and one entry per input field.
    const QDomElement loop = ZAVXml::searchAttributeNode(mModel->getInputStylesheet(), "xsl:for-each", "select", "FMT10");
    QVERIFY(!loop.isNull());
    QCOMPARE(loop.parentNode().nodeName(), QStringLiteral("FMT10"));
    // The loop first fetches the record that was sent out, so that fields without a new value can
    // be filled from it.
    QCOMPARE(loop.firstChildElement().attribute("select"), QStringLiteral("/ROOT/DataOut/FMT10/Data/@rec"));
    const QDomElement rec = loop.firstChildElement("Data").firstChildElement("xsl:attribute");
    QCOMPARE(rec.attribute("name"), QStringLiteral("rec"));
    // The three entries are ART, QTY and IN01; OUTONLY is output only and takes no place in the
    // input record.
    QCOMPARE(rec.childNodes().count(), 3);
    const QDomElement qty = rec.childNodes().at(1).toElement();
    QStringList selects;
    // Writes each branch as test|select. The last branch has no test, so its entry begins with the
    // bar.
    for (QDomElement branchOf = qty.firstChildElement(); !branchOf.isNull(); branchOf = branchOf.nextSiblingElement())
        selects << branchOf.attribute("test") + "|" + branchOf.firstChildElement().attribute("select");
    // QTY takes the new value if its element exists, else positions 6 to 8 of the record sent out,
    // else a filler of its own length: '000' for three numeric positions.
    QCOMPARE(selects, QStringList({"boolean(QTY)|substring(QTY/@T, 1, 3 )", "boolean($ret)|substring($ret, 6, 3 )",
                                   "|string('000')"}));
    // An indicator has no host branch.
    QCOMPARE(rec.childNodes().at(2).childNodes().count(), 2);
    // The filler of the indicator is one blank, where the numeric field QTY gets zeros.
    QCOMPARE(rec.childNodes().at(2).lastChild().firstChild().toElement().attribute("select"),
             QStringLiteral("string(' ')"));
}

// The update has to replace what an earlier run wrote. Repeating it for the same format leaves the
// document text identical; with another format updated in between, only the order of the guards
// may differ.
void TestRecordStylesheets::secondRunChangesOnlyTheGuardsPlace()
{
    update("FMT10");
    const QString first = mDocument.toString();
    update("FMT10");
    QCOMPARE(mDocument.toString(), first);
    update("FMT100");
    update("FMT10");
    // One guard per format, the one updated last first.
    QCOMPARE(attributesOf(branch(), "xsl:if", "test").size(), 2);
    // The blank after FMT10 matters: the guard of FMT100 also starts with FMT10, but not with
    // "FMT10 and".
    QVERIFY(branch().firstChildElement().attribute("test").startsWith("FMT10 and"));
}

// The same check runs with nothing and with a hundred siblings in front of DataIn, so finding the
// existing loops must not depend on how far down they stand.
void TestRecordStylesheets::inputLoopFoundBehindOtherEntries_data()
{
    QTest::addColumn<int>("elementsBefore");
    QTest::newRow("near the top") << 0;
    QTest::newRow("behind a hundred elements") << 100;
}

void TestRecordStylesheets::inputLoopFoundBehindOtherEntries()
{
    QFETCH(int, elementsBefore);
    // Other entries of the input stylesheet in front of the record structure.
    QDomElement inputBranch = ZAVXml::searchAttributeNode(mModel->getInputStylesheet(), "xsl:if", "test", "CTL01");
    QVERIFY(!inputBranch.isNull());
    const QDomElement dataIn = inputBranch.firstChildElement("DataIn");
    // The extra elements go directly before DataIn within the same branch, so a search in document
    // order passes all of them before it reaches the loops.
    for (int i = 0; i < elementsBefore; ++i) {
        QDomElement other = mDocument.createElement("xsl:variable");
        other.setAttribute("name", QStringLiteral("OTHER%1").arg(i));
        inputBranch.insertBefore(other, dataIn);
    }
    // Both rounds use the order FMT100, FMT10. The format updated last has its guard in front, so
    // the same order is needed for the document texts to be equal.
    update("FMT100");
    update("FMT10");
    const QString first = mDocument.toString();
    // A second run finds the loops it made and writes the same record structure into them.
    update("FMT100");
    update("FMT10");
    const QDomElement input = mModel->getInputStylesheet();
    // A loop that was not found again would be created a second time, giving two matches instead
    // of one.
    for (const char *format : {"FMT10", "FMT100"})
        QCOMPARE(ZAVXml::getElementsByAttributeValue(input, "xsl:for-each", "select", format).size(), 1);
    const QDomElement loop = ZAVXml::searchAttributeNode(input, "xsl:for-each", "select", "FMT10");
    // Still three entries; appending to the old ones instead of replacing them would give six.
    QCOMPARE(loop.firstChildElement("Data").firstChildElement("xsl:attribute").childNodes().count(), 3);
    QCOMPARE(mDocument.toString(), first);
}

// Each update first has to clear the old variables of its own format. Matching them by the bare
// prefix FMT10 would also remove FMT100-X, which is why the two formats are updated in turn.
void TestRecordStylesheets::namesContainingOneAnother()
{
    update("FMT100");
    update("FMT10");
    const QStringList names = attributesOf(branch(), "xsl:variable", "name");
    QVERIFY2(names.contains("FMT100-X"), qPrintable(names.join(',')));
    // Now the other way round: FMT100 is updated for the second time, and both formats must still
    // have exactly one variable of each name and one guard.
    update("FMT100");
    QCOMPARE(attributesOf(branch(), "xsl:variable", "name").count("FMT10-ART"), 1);
    QCOMPARE(attributesOf(branch(), "xsl:variable", "name").count("FMT100-X"), 1);
    QCOMPARE(attributesOf(branch(), "xsl:if", "test").size(), 2);
}

// Row fields are read relative to the row, inside the existing loop, and the function and display
// indicators are noted as attributes of the subfile's format element.
void TestRecordStylesheets::subfileRowLoops()
{
    // The subfile's SFLNXTCHG function follows its indicator.
    auto *subfile = qobject_cast<R *>(mModel->findRecordItem("SFL01"));
    auto *function = new R;
    // The function is tied to an indicator by name; the update has to turn IN31 into a position in
    // the record.
    FunctionVariable variable(FunctionVariable::SflNxtChg, FunctionVariable::IndicatorState);
    variable.name = "IN31";
    // The qualified call runs the base class version of setData directly, even where R has its
    // own.
    function->ZAVTreeItem::setData(R::TypeColumn, QVariant::fromValue(variable), Qt::EditRole);
    function->setRecordType(R::Function);
    mModel->insertItem(subfile, function, 0, ZAVTreeModelTypes::KeepDocument);
    update("SFL01");
    const QDomElement loop = ZAVXml::searchAttributeNode(branch(), "xsl:for-each", "select", "SFL01/Data");
    QCOMPARE(attributesOf(loop, "xsl:variable", "name"), QStringList({"SFL01-IN31", "SFL01-ITEM"}));
    // Positions start again at 1 and refer to the @rec of the current row: IN31 takes 1, ITEM
    // takes 2 to 5.
    QCOMPARE(attributesOf(loop, "xsl:variable", "select"),
             QStringList({"substring(@rec, 1, 1 )", "substring(@rec, 2, 4 )"}));
    // The variables stand in front of Row, so the row's content can use them.
    QCOMPARE(loop.firstChildElement().tagName(), QStringLiteral("xsl:variable"));
    const QDomElement element = subfile->getDomElement();
    QCOMPARE(element.attribute("SFLNXTCHG"), QStringLiteral("IN31"));
    // IN31 is the first field of the row record, hence position 1.
    QCOMPARE(element.attribute("SFLNXTCHGPOS"), QStringLiteral("1"));
    const QDomElement inputLoop = ZAVXml::searchAttributeNode(mModel->getInputStylesheet(), "xsl:for-each", "select", "SFL01");
    // The first variable keeps the row number, and the second uses it to pick the record sent out
    // for that same row. Without the number each row would fall back on the wrong data.
    QCOMPARE(attributesOf(inputLoop, "xsl:variable", "select"),
             QStringList({"@R", "/ROOT/DataOut/SFL01/Data[@R = $R]/@rec"}));
    // The braces make this an attribute value template, so the output carries the row's number
    // rather than the literal text.
    QCOMPARE(inputLoop.firstChildElement("Data").attribute("R"), QStringLiteral("{@R}"));

    // The control format's SFLDSP indicator is written onto the first subfile format.
    update("CTL01");
    // element is a handle to the live node, so it shows the attributes that the update of CTL01
    // has just written to the other format.
    QCOMPARE(element.attribute("SFLDSP"), QStringLiteral("IN30"));
    QCOMPARE(element.attribute("SFLDSPPOS"), QStringLiteral("1"));
    QCOMPARE(mModel->findRecordValue("IN30", "CTL01")->getDomElement().attribute("fmt"), QStringLiteral("SFL01"));
}

// Each row spoils one attribute of ART with a value that would alter the generated XPath. A size
// of "5, 99", for example, would add an argument to substring().
void TestRecordStylesheets::unsoundNamesLeaveTheDocuments_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("value");
    QTest::newRow("a field name with a quote") << "Name" << "A')or('";
    QTest::newRow("a field name with a path") << "Name" << "A/../B";
    QTest::newRow("a size that is no number") << "size" << "5, 99";
    QTest::newRow("a negative position") << "posIn" << "-3";
    QTest::newRow("decimals with an expression") << "decs" << "1)";
}

void TestRecordStylesheets::unsoundNamesLeaveTheDocuments()
{
    QFETCH(QString, attribute);
    QFETCH(QString, value);
    // Gives the document the structure of another format first, so the comparison also shows that
    // existing entries stay as they are.
    update("FMT100");
    QDomElement field = mModel->findRecordItem("FMT10")->getDomElement().firstChildElement();
    field.setAttribute(attribute, value);
    // Taken after the bad value is set, so that any difference comes from the update. Even LVLCHK
    // must not be written.
    const QString before = mDocument.toString();
    update("FMT10");
    QCOMPARE(mDocument.toString(), before);
}

void TestRecordStylesheets::sizesBeyondTheLongestRecord_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("taken");
    // FMT10: ART (both ways), QTY (both, 3), IN01 (both, 1), OUTONLY (out, 2): ART may take the
    // rest of the longest record, 32767 - 6 positions of the output record.
    QTest::newRow("the description whose field size is 2147483647")
        << "record-field-size-2147483647.xml" << QString() << QString() << false;
    // This one fits an int, so a check for conversion failure alone would let it through.
    QTest::newRow("a size of 1000000000") << QString() << "size" << "1000000000" << false;
    QTest::newRow("a size of more digits than a number holds") << QString() << "size" << "99999999999999999999" << false;
    // 32762 + 3 + 1 + 2 = 32768, one more than the longest record.
    QTest::newRow("the record one beyond the longest") << QString() << "size" << "32762" << false;
    // 32761 + 3 + 1 + 2 = 32767, exactly the longest record, so the update goes ahead.
    QTest::newRow("the record at the longest") << QString() << "size" << "32761" << true;
    QTest::newRow("a position beyond the longest record") << QString() << "posOut" << "32768" << false;
    // For a given position the limit itself is still accepted; the row above uses the first value
    // past it.
    QTest::newRow("a position at the end of the longest record") << QString() << "posIn" << "32767" << true;
    QTest::newRow("decimals beyond the longest record") << QString() << "decs" << "40000" << false;
}

// Sizes and positions beyond the longest record are refused before anything is written: a
// filler of the size's length would otherwise be allocated for the input record.
void TestRecordStylesheets::sizesBeyondTheLongestRecord()
{
    QFETCH(QString, file);
    QFETCH(QString, attribute);
    QFETCH(QString, value);
    QFETCH(bool, taken);
    // The row with a file swaps in another description and builds a new tree for it. Its bad size
    // is already in the file, so attribute stays empty and nothing is set below.
    if (!file.isEmpty()) {
        QFile description(QStringLiteral(RECORD_FIXTURES_DIR "/") + file);
        QVERIFY(description.open(QIODevice::ReadOnly));
        QVERIFY(mDocument.setContent(description.readAll()));
        mModel.reset(new ZAVTreeRecordModel);
        RecordFixtures::buildTree(mModel.get(), mDocument.documentElement().firstChildElement("Records"));
        mModel->showSubDisplay("MAIN");
    }
    QDomElement art = mModel->findRecordItem("FMT10")->getDomElement().firstChildElement();
    QCOMPARE(art.attribute("Name"), QStringLiteral("ART"));
    // Only the DOM attribute changes, while the size column keeps its value from init(); the
    // refusal therefore has to come from reading the attribute.
    if (!attribute.isEmpty())
        art.setAttribute(attribute, value);
    const QString before = mDocument.toString();
    update("FMT10");
    if (taken) {
        QVERIFY(mDocument.toString() != before);
        QCOMPARE(attributesOf(branch(), "xsl:variable", "name").first(), QStringLiteral("FMT10-ART"));
    } else {
        // A refused field stops the whole format: no variable, guard or input entry is written,
        // not even for its sound fields.
        QCOMPARE(mDocument.toString(), before);
        QVERIFY(scenorLog().contains("Value \"ART\" of format FMT10 has a name or number that cannot go into the "
                                     "stylesheets, abort update record structure"));
    }
}

// Takes away one required part after another and checks both the unchanged document and the logged
// reason. The steps build on each other, so their order matters.
void TestRecordStylesheets::missingPartsChangeNothing()
{
    // Each missing part stops before any change, with its line.
    QDomElement firstObject = branch().firstChildElement("Screen");
    QDomElement loops = branch().firstChildElement("xsl:for-each");
    // Screen and the row loop both have to go, since either would serve as the first object. The
    // handles keep the removed nodes alive, so Screen can be put back later.
    branch().removeChild(firstObject);
    branch().removeChild(loops);
    QString before = mDocument.toString();
    update("FMT10");
    QCOMPARE(mDocument.toString(), before);
    QVERIFY(scenorLog().contains("Unable to retrieve the first subdisplay object node, abort update record structure"));
    // With an object back in the branch the next update gets past the first check and reaches the
    // one for DataIn.
    branch().appendChild(firstObject);
    QDomElement dataIn = ZAVXml::searchAttributeNode(mModel->getInputStylesheet(), "xsl:if", "test", "CTL01")
                             .firstChildElement("DataIn");
    // Renaming is enough to make DataIn impossible to find, and it stays renamed for the rest of
    // the test.
    dataIn.setTagName("Other");
    before = mDocument.toString();
    update("FMT10");
    QCOMPARE(mDocument.toString(), before);
    QVERIFY(scenorLog().contains("Unable to retrieve DataIn node (fileXSLfromTC), abort update record structure"));
    // No control-format branch in the output stylesheet.
    branch().setAttribute("test", "OTHER");
    // DataIn is still missing at this point, so the message expected below also shows that the
    // control format's branch is looked for before DataIn.
    before = mDocument.toString();
    update("FMT10");
    QCOMPARE(mDocument.toString(), before);
    QVERIFY(scenorLog().contains("Unable to retrieve xsl:if node of the controlformat, abort update record structure"));
    // A null item and a version-2 display are left alone here.
    mModel->updateXslRecordStructure(QModelIndex(), nullptr);
    QCOMPARE(mModel->getDisplayVersion(), 1);
}

// Missing, empty, negative and non-numeric versions all count as before version 2; 7 shows that
// the new form holds for later versions too.
void TestRecordStylesheets::versionDispatch_data()
{
    QTest::addColumn<QString>("version"); // "-": no DisplayInfo/Display
    QTest::addColumn<bool>("paths");
    QTest::newRow("no display info") << "-" << false;
    QTest::newRow("no version") << "" << false;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("1") << "1" << false;
    QTest::newRow("negative") << "-4" << false;
    QTest::newRow("no number") << "x" << false;
    QTest::newRow("2") << "2" << true;
    QTest::newRow("7") << "7" << true;
}

// Tells the two forms apart by the first variable's select and by whether an input loop was made.
void TestRecordStylesheets::versionDispatch()
{
    QFETCH(QString, version);
    QFETCH(bool, paths);
    QDomElement display = mDocument.documentElement().firstChildElement("DisplayInfo").firstChildElement("Display");
    if (version == QLatin1String("-"))
        display.parentNode().removeChild(display);
    else if (version.isEmpty())
        display.removeAttribute("version");
    else
        display.setAttribute("version", version);
    update("FMT10");
    const QStringList selects = attributesOf(branch(), "xsl:variable", "select");
    // value(0) gives an empty string for an empty list, so a missing variable fails the comparison
    // instead of ending in an index assertion.
    QCOMPARE(selects.value(0), paths ? QStringLiteral("FMT10/ART") : QStringLiteral("substring(FMT10/Data/@rec, 1, 5 )"));
    // From version 2 the input stylesheet stays as it is.
    const QDomElement loop = ZAVXml::searchAttributeNode(mModel->getInputStylesheet(), "xsl:for-each", "select", "FMT10");
    QCOMPARE(loop.isNull(), paths);
}

// From version 2 fields are addressed by element name instead of by position, and the input
// stylesheet must come out unchanged after all these updates.
void TestRecordStylesheets::versionTwoPaths()
{
    mDocument.documentElement().firstChildElement("DisplayInfo").firstChildElement("Display").setAttribute("version", "2");
    // Saved as text before the first update, for comparison at the end. A copied QDomElement would
    // share the node and follow its changes.
    const QString input = [&] {
        QString text;
        QTextStream stream(&text);
        mModel->getInputStylesheet().save(stream, 0);
        return text;
    }();
    update("FMT100");
    update("FMT10");
    // Variables go directly before the first object, so those of FMT10 land behind those of
    // FMT100, although the guards are ordered the other way round.
    QCOMPARE(attributesOf(branch(), "xsl:variable", "name"),
             QStringList({"FMT100-X", "FMT10-ART", "FMT10-QTY", "FMT10-IN01", "FMT10-OUTONLY"}));
    // mid(1, 2) skips the entry of FMT100-X and takes those of ART and QTY.
    QCOMPARE(attributesOf(branch(), "xsl:variable", "select").mid(1, 2), QStringList({"FMT10/ART", "FMT10/QTY"}));

    // Subfile rows: FMT/Record loops with variables by name; SFLNXTCHG from the function items.
    auto *subfile = qobject_cast<R *>(mModel->findRecordItem("SFL01"));
    update("SFL01");
    const QDomElement element = subfile->getDomElement();
    // Without a function item the subfile gets neither attribute.
    QVERIFY(!element.hasAttribute("SFLNXTCHG"));
    QVERIFY(!element.hasAttribute("SFLNXTCHGPOS"));
    auto *function = new R;
    // A function that is not tied to an indicator is still noted, with position 0.
    function->ZAVTreeItem::setData(R::TypeColumn, QVariant::fromValue(FunctionVariable(FunctionVariable::SflNxtChg, 0)),
                                   Qt::EditRole);
    function->setRecordType(R::Function);
    mModel->insertItem(subfile, function, 0, ZAVTreeModelTypes::KeepDocument);
    update("SFL01");
    QCOMPARE(element.attribute("SFLNXTCHGPOS"), QStringLiteral("0"));
    // The fixture has a loop over SFL01/Data only, so a loop over SFL01/Record can come only from
    // the update.
    const QDomElement loop = ZAVXml::searchAttributeNode(branch(), "xsl:for-each", "select", "SFL01/Record");
    QVERIFY(!loop.isNull());
    // Within the loop the row is the context node, so the bare field name is enough.
    QCOMPARE(attributesOf(loop, "xsl:variable", "select"), QStringList({"IN31", "ITEM"}));
    QCOMPARE(attributesOf(loop, "xsl:variable", "name"), QStringList({"SFL01-IN31", "SFL01-ITEM"}));
    FunctionVariable onIndicator(FunctionVariable::SflNxtChg, FunctionVariable::IndicatorState);
    onIndicator.name = "IN31";
    // The same item now points at IN31, and the next update has to overwrite the position 0
    // written before with 1.
    function->ZAVTreeItem::setData(R::TypeColumn, QVariant::fromValue(onIndicator), Qt::EditRole);
    update("SFL01");
    QCOMPARE(element.attribute("SFLNXTCHG"), QStringLiteral("IN31"));
    QCOMPARE(element.attribute("SFLNXTCHGPOS"), QStringLiteral("1"));
    // One guard per format.
    update("SFL01");
    // One guard each for FMT100, FMT10 and SFL01, although SFL01 has been updated four times.
    QCOMPARE(attributesOf(branch(), "xsl:if", "test").size(), 3);

    QString after;
    QTextStream stream(&after);
    mModel->getInputStylesheet().save(stream, 0);
    QCOMPARE(after, input);
}

// Host data for both layouts, with a right, a missing and a wrong level. The record ABCDE123XZZ
// splits into ABCDE, 123, X and ZZ by the sizes 5, 3, 1 and 2.
void TestRecordStylesheets::endToEndThroughTheXsltEngine_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("hostData"); // %1: the format's level check
    QTest::addColumn<QString>("expected"); // empty: the transformation stops with the guard's message
    QTest::newRow("before version 2, right level")
        << "1" << "<FMT10 LVLCHK=\"%1\"><Data rec=\"ABCDE123XZZ\"/></FMT10>" << "<Art>ABCDE</Art><Qty>123</Qty>";
    // Without the attribute the comparison in the guard runs over an empty node set, which is
    // false in XPath even for !=, so the transformation continues.
    QTest::newRow("before version 2, no level passes")
        << "1" << "<FMT10><Data rec=\"VWXYZ007 QQ\"/></FMT10>" << "<Art>VWXYZ</Art><Qty>007</Qty>";
    QTest::newRow("before version 2, wrong level") << "1" << "<FMT10 LVLCHK=\"0000000000000\"><Data rec=\"x\"/></FMT10>"
                                                   << "";
    QTest::newRow("version 2, right level")
        << "2" << "<FMT10 LVLCHK=\"%1\"><ART>ABCDE</ART><QTY>123</QTY></FMT10>" << "<Art>ABCDE</Art><Qty>123</Qty>";
    QTest::newRow("version 2, wrong level") << "2" << "<FMT10 LVLCHK=\"0000000000000\"><ART>A</ART></FMT10>" << "";
}

// Runs the generated stylesheet for real, first through XSLModule and then through xsltproc, and
// expects the same outcome from both.
void TestRecordStylesheets::endToEndThroughTheXsltEngine()
{
    QFETCH(QString, version);
    QFETCH(QString, hostData);
    QFETCH(QString, expected);
    mDocument.documentElement().firstChildElement("DisplayInfo").firstChildElement("Display").setAttribute("version",
                                                                                                         version);
    // A whole stylesheet around the control format's branch, as the format template makes it.
    QDomElement output = mModel->getOutputStylesheet();
    // The fixture's stylesheet declares no namespace for xsl, which an XSLT processor needs, so it
    // is replaced by a complete one.
    while (output.hasChildNodes())
        output.removeChild(output.firstChild());
    QDomDocument sheet;
    QVERIFY(sheet.setContent(QByteArray(
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:output method=\"xml\" omit-xml-declaration=\"yes\"/>"
        "<xsl:template match=\"/ROOT/DataOut\"><xsl:if test=\"CTL01\"><Screen><Art><xsl:value-of select=\"$FMT10-ART\"/>"
        "</Art><Qty><xsl:value-of select=\"$FMT10-QTY\"/></Qty></Screen></xsl:if></xsl:template>"
        "</xsl:stylesheet>")));
    // A node of another QDomDocument has to be imported before it is appended. The update must
    // come afterwards, because the new sheet uses $FMT10-ART and $FMT10-QTY, which exist only once
    // it has run.
    output.appendChild(mDocument.importNode(sheet.documentElement(), true));
    update("FMT10");
    // The level is known only after the update, which is why the rows carry %1 in its place.
    const QString level = mModel->findRecordItem("FMT10")->getDomElement().attribute("LVLCHK");
    QString stylesheet;
    QTextStream stream(&stylesheet);
    // Saves the xsl:stylesheet element without the wrapper around it. The indent of -1 adds no
    // whitespace that could reach the result.
    output.firstChildElement().save(stream, -1);

    // QString::arg() warns when there is no place marker, so rows without %1 are passed on as they
    // are.
    const QString data = hostData.contains(QLatin1String("%1")) ? hostData.arg(level) : hostData;
    // The empty CTL01 element makes the test of the branch true; without it neither guard nor
    // output would be reached.
    const QString host = QStringLiteral("<ROOT><DataOut><CTL01/>%1</DataOut></ROOT>").arg(data);
    const QString message = QStringLiteral("FMT10 Level-Check-ID is wrong. Expected: '%1'").arg(level);
    XSLModule engine;
    QString result;
    QString error;
    const bool ok = engine.transform(host, stylesheet, result, error);
    // The guard ends the transformation through terminate="yes", so failure is the right result
    // here, and its message has to name the expected level.
    if (expected.isEmpty()) {
        QVERIFY(!ok);
        QVERIFY2(error.contains(message), qPrintable(error));
    } else {
        QVERIFY2(ok, qPrintable(error + "\n" + stylesheet));
        QCOMPARE(result.trimmed(), QStringLiteral("<Screen>%1</Screen>").arg(expected));
    }

    // The same through libxslt's command-line processor.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile sheetFile(dir.filePath("sheet.xsl"));
    QFile hostFile(dir.filePath("host.xml"));
    QVERIFY(sheetFile.open(QIODevice::WriteOnly) && hostFile.open(QIODevice::WriteOnly));
    sheetFile.write(stylesheet.toUtf8());
    hostFile.write(host.toUtf8());
    // Closing writes the buffered content to disk before the other process opens the files.
    sheetFile.close();
    hostFile.close();
    QProcess xsltproc;
    xsltproc.start(QStringLiteral("xsltproc"), {sheetFile.fileName(), hostFile.fileName()});
    // -1 waits without a time limit, so a slow machine does not turn into a failure; a missing
    // program makes the start fail.
    QVERIFY2(xsltproc.waitForStarted(-1), "xsltproc (scripts/install-deps.sh) is not installed");
    QVERIFY(xsltproc.waitForFinished(-1));
    const QString out = QString::fromUtf8(xsltproc.readAllStandardOutput()).trimmed();
    const QString err = QString::fromUtf8(xsltproc.readAllStandardError());
    if (expected.isEmpty()) {
        QVERIFY(xsltproc.exitCode() != 0);
        QVERIFY2(err.contains(message), qPrintable(err));
    } else {
        QVERIFY2(xsltproc.exitCode() == 0, qPrintable(err));
        QCOMPARE(out, QStringLiteral("<Screen>%1</Screen>").arg(expected));
    }
}

void TestRecordStylesheets::endToEndOnSampleData_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("sampleFile");
    QTest::addColumn<QString>("expected");
    // Before version 2 plain formats are read at FMT/Data/@rec: the record buffers of layout 1.
    QTest::newRow("before version 2 on record buffers")
        << "1" << "" << "<Screen><Amount>0003.5p</Amount><Row>000012.00</Row><Row>000012.00</Row></Screen>";
    // Elements carry plain numbers such as 12, while the record buffers of the row above give the
    // fixed-width text 000012.00 as it stands.
    QTest::newRow("version 2 on elements")
        << "2" << "simulation-layout2.xml" << "<Screen><Amount>-3.5</Amount><Row>12</Row><Row>12</Row></Screen>";
}

// Feeds sample data to the generated stylesheet: records from createSimulationData() when no file
// is named, else the content of the file. It uses its own document and model rather than those
// from init().
void TestRecordStylesheets::endToEndOnSampleData()
{
    QFETCH(QString, version);
    QFETCH(QString, sampleFile);
    QFETCH(QString, expected);
    // The fixture description with a stylesheet pair around its control format's branch.
    QDomDocument document = RecordFixtures::description();
    QDomElement display = document.documentElement();
    QDomElement info = ZAVXml::createElement(display, "DisplayInfo");
    ZAVXml::createElement(info, "Display").setAttribute("version", version);
    QDomElement output = display.firstChildElement("fileXSLtoTC");
    while (output.hasChildNodes())
        output.removeChild(output.firstChild());
    QDomDocument sheet;
    QVERIFY(sheet.setContent(QByteArray(
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:output method=\"xml\" omit-xml-declaration=\"yes\"/>"
        "<xsl:template match=\"/ROOT/DataOut\"><xsl:if test=\"CTL01\"><Screen><Amount><xsl:value-of "
        "select=\"$FMT01-AMOUNT\"/></Amount><xsl:for-each select=\"SFL01/Data\"><Row><xsl:value-of "
        "select=\"$SFL01-CUSTNO\"/></Row></xsl:for-each></Screen></xsl:if></xsl:template></xsl:stylesheet>")));
    output.appendChild(document.importNode(sheet.documentElement(), true));
    QDomElement input = display.firstChildElement("fileXSLfromTC");
    // Adds the control format's branch to the input stylesheet.
    input.firstChildElement().appendChild(document.createElement("xsl:if")).toElement().setAttribute("test", "CTL01");
    // lastChildElement() is the xsl:if appended just before. DataIn has to be inside it, or the
    // update before version 2 would abort.
    input.firstChildElement().lastChildElement().appendChild(document.createElement("DataIn"));

    ZAVTreeRecordModel model;
    QDomElement records = display.firstChildElement("Records");
    // The root item needs its element before the subdisplay is built below it.
    model.getRootItem()->setDomElement(records);
    QVERIFY(R::buildSubDisplayItem(model.getRootItem(), records, "MAIN"));
    // Both formats are updated before the sheet is saved, since it uses a variable from each.
    for (const char *format : {"FMT01", "SFL01"}) {
        ZAVTreeItem *item = model.findRecordItem(format);
        model.updateXslRecordStructure(model.index(item, 0), item);
    }
    QString stylesheet;
    QTextStream stream(&stylesheet);
    output.firstChildElement().save(stream, -1);

    QString data;
    if (sampleFile.isEmpty()) {
        QDomDocument out;
        QDomElement root = out.createElement("DataOut");
        out.appendChild(root);
        R::createSimulationData(model.getRecordRootItem(), root, "MAIN", "DEU", 1, false, 2);
        data = out.toString(-1);
    } else {
        QFile sample(QStringLiteral(RECORD_FIXTURES_DIR "/") + sampleFile);
        QVERIFY(sample.open(QIODevice::ReadOnly));
        data = QString::fromUtf8(sample.readAll());
    }
    const QString host = QStringLiteral("<ROOT>%1</ROOT>").arg(data);
    XSLModule engine;
    QString result;
    QString error;
    QVERIFY2(engine.transform(host, stylesheet, result, error), qPrintable(error + "\n" + stylesheet));
    QCOMPARE(result.trimmed(), expected);
}

// One stored result per form of the record structure, the first for positions and the second for
// element names.
void TestRecordStylesheets::wholeDescriptionAgainstExpectedFiles_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("expectedFile");
    QTest::newRow("before version 2") << "1" << "stylesheets-v1.expected.xml";
    QTest::newRow("version 2") << "2" << "stylesheets-v2.expected.xml";
}

// Compares everything the updates write, in one canonical text, with a stored file. The
// level-check values are part of it, so the same description has to give the same value on each
// run.
void TestRecordStylesheets::wholeDescriptionAgainstExpectedFiles()
{
    QFETCH(QString, version);
    QFETCH(QString, expectedFile);
    mDocument.documentElement().firstChildElement("DisplayInfo").firstChildElement("Display").setAttribute("version",
                                                                                                         version);
    // Plain formats with input and output fields and an indicator, a subfile format with its
    // row loop and next-change function, the control format's display indicator.
    auto *subfile = qobject_cast<R *>(mModel->findRecordItem("SFL01"));
    auto *function = new R;
    FunctionVariable variable(FunctionVariable::SflNxtChg, FunctionVariable::IndicatorState);
    variable.name = "IN31";
    function->ZAVTreeItem::setData(R::TypeColumn, QVariant::fromValue(variable), Qt::EditRole);
    function->setRecordType(R::Function);
    mModel->insertItem(subfile, function, 0, ZAVTreeModelTypes::KeepDocument);
    // The order is part of the expected result: the format updated last has its guard in front, so
    // changing the order changes the files needed.
    for (const char *format : {"SFL01", "CTL01", "FMT10", "FMT100"})
        update(format);

    QString actual;
    // Records comes first because the updates write attributes to its formats and fields as well,
    // such as LVLCHK and SFLNXTCHG.
    canonical(mDocument.documentElement().firstChildElement("Records"), 0, &actual);
    canonical(mModel->getOutputStylesheet(), 0, &actual);
    canonical(mModel->getInputStylesheet(), 0, &actual);
    QFile expected(QStringLiteral(RECORD_FIXTURES_DIR "/") + expectedFile);
    QVERIFY2(expected.open(QIODevice::ReadOnly), qPrintable(expected.fileName()));
    const QString wanted = QString::fromUtf8(expected.readAll());
    // Goes through the lines one by one so that a failure names the first differing line instead
    // of showing two whole documents.
    if (actual != wanted) {
        const QStringList a = actual.split('\n');
        const QStringList w = wanted.split('\n');
        for (int i = 0; i < qMin(a.size(), w.size()); ++i)
            QVERIFY2(a.at(i) == w.at(i), qPrintable(QStringLiteral("line %1:\n  actual:   %2\n  expected: %3")
                                                        .arg(i + 1)
                                                        .arg(a.at(i), w.at(i))));
        // Reached when all shared lines agree, so that one text is merely longer than the other.
        QCOMPARE(a.size(), w.size());
    }
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included here;
// without it the meta-object functions would be undefined at link time.
QTEST_MAIN(TestRecordStylesheets)
#include "tst_recordstylesheets.moc"
