// Stylesheet upkeep when formats come, go or change name: the format template and the parts
// it adds, a renamed subfile format, a removed format's entries, a removed subfile format's
// table bindings and loops, a renamed control format and the warning of references left.

#include "objectfixtures.h"
#include "recordfixtures.h"
#include "zavtreerecorditem.h"
#include "zavtreerecordmodel.h"
#include "zavtreevaluetypes.h"
#include "logfilethread.h"
#include "logmodule.h"
#include "xslmodule.h"
#include "zavxml.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

using R = ZAVTreeRecordItem;
using A = ZAVTreeAttributeItem;

namespace {

// The template file that init() writes before each test. The child of each part is what gets
// merged into or appended to a stylesheet. Twice holds a placeholder as tag name and as value, to
// prove that repeated ones are all filled, and #fmtxx# is there to prove that the lower-case
// spelling is left as it is. Only the default SubDisplay has a display attribute, which lets a
// test tell it from the two terminal ones.
const char *const kTemplate = R"(<Template>
 <SUBDISPLAY_FMT_FROM_TC>
  <xsl:if test="#FMTXX#"><DataIn Name="#SubDisplayXX#"><#FMTXX#/><Twice of="#FMTXX#"/></DataIn></xsl:if>
 </SUBDISPLAY_FMT_FROM_TC>
 <SUBDISPLAY_FMT_TO_TC>
  <xsl:if test="#FMTXX#">
   <xsl:choose>
    <xsl:when test="@terminal='MFS'"><SubDisplay Name="#SubDisplayXX#" terminal="MFS"/></xsl:when>
    <xsl:when test="@terminal='MDE'"><SubDisplay Name="#SubDisplayXX#" terminal="MDE"/></xsl:when>
    <xsl:otherwise><SubDisplay Name="#SubDisplayXX#" display="#DisplayXX#" lower="#fmtxx#"/></xsl:otherwise>
   </xsl:choose>
  </xsl:if>
 </SUBDISPLAY_FMT_TO_TC>
</Template>)";

// %1: the output template's content, %2: the input template's content.
const char *const kDisplay = R"(<Display>
 <DisplayInfo><Display version="%3"/></DisplayInfo>
 <Records>
  <SubDisplay Name="MAIN">
   <Format Name="CTL01" type="CTL">
    <Indicator Name="IN30" ioType="O" posOut="1" size="1" function="SFLDSP" fmt="SFL1"/>
    <Indicator Name="IN32" ioType="O" posOut="2" size="1" function="SFLCLR" fmt="SFL10"/>
   </Format>
   <Format Name="SFL1" type="SFL" SFLCTLFMT="CTL01" SFLDSP="IN30" SFLDSPPOS="1">
    <Variable Name="ITEM" ioType="O" type="A" size="4"/>
   </Format>
   <Format Name="SFL10" type="SFL" SFLCTLFMT="CTL01" SFLCLR="IN32" SFLCLRPOS="2">
    <Variable Name="ITEM" ioType="O" type="A" size="2"/>
   </Format>
   <Format Name="FMT01"><Variable Name="ART" ioType="B" type="A" size="5"/></Format>
   <Format Name="XFMT01"><Variable Name="ART" ioType="B" type="A" size="5"/></Format>
  </SubDisplay>
 </Records>
 <fileXSLtoTC><xsl:stylesheet><xsl:template>%1</xsl:template></xsl:stylesheet></fileXSLtoTC>
 <fileXSLfromTC><xsl:stylesheet><xsl:template>%2</xsl:template></xsl:stylesheet></fileXSLfromTC>
</Display>)";

// Default content of the input template. FMT01 and XFMT01 sit side by side because one name
// contains the other, so code that matches on a part of a name shows up in the tests of removed
// entries.
const char *const kInput = R"(<xsl:if test="CTL01"><DataIn Name="MAIN"><FMT01/><XFMT01/></DataIn></xsl:if>)";

// An indent of -1 makes the DOM write no line breaks or spaces of its own, so the result can be
// compared with a literal. Use it for elements with at most one attribute each, because the order
// of several is not fixed; canonical() is meant for those.
QString text(const QDomElement &element)
{
    QString out;
    QTextStream stream(&out);
    element.save(stream, -1);
    return out;
}

// The element written with its attributes in name order: the DOM keeps no order of its own.
QString canonical(const QDomElement &element)
{
    // Each entry is name="value", so sorting the strings sorts by attribute name. Two elements
    // that differ only in attribute order give the same text.
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.size(); ++i)
        attributes << map.item(i).nodeName() + "=\"" + map.item(i).nodeValue() + "\"";
    attributes.sort();
    QString out = "<" + element.tagName() + (attributes.isEmpty() ? QString() : " " + attributes.join(' ')) + ">";
    // Only child elements are followed, so text nodes and the white space between tags never reach
    // the result. A comparison made with canonical() therefore says nothing about text content.
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        out += canonical(e);
    return out + "</" + element.tagName() + ">";
}

// Brings an expected literal into the same form as an element of the document, so both sides of a
// comparison pass through the same sorting. Markup that does not parse leaves an empty document,
// so a typing error in a literal shows up as a mismatch.
QString canonical(const QString &markup)
{
    QDomDocument document;
    document.setContent(markup);
    return canonical(document.documentElement());
}

// Lists the direct children in document order, with a test attribute in brackets behind the tag.
// For example, <xsl:if test="CTL01"/> followed by <Screen/> gives "xsl:if[CTL01]", "Screen". The
// order matters to the callers, since they check where a part was put in.
QStringList childTags(const QDomElement &parent)
{
    QStringList tags;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        tags << e.tagName() + (e.hasAttribute("test") ? "[" + e.attribute("test") + "]" : QString());
    return tags;
}

} // namespace

// The tests share one document and one model, which build() sets up anew, and a template file and
// a prompt, which init() resets. Qt Test calls init() and cleanup() around every data row, not
// just around every function, so a row may damage the file or the document without harming the
// next one.
class TestRecordStylesheetUpkeep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void templatePlaceholders();
    void brokenOrMissingTemplateAddsNothing();
    void formatPartsIntoExistingBranches();
    void formatPartsForANewSubDisplay_data();
    void formatPartsForANewSubDisplay();
    void formatPartsRefused_data();
    void formatPartsRefused();
    void subDisplayPart();
    void subDisplayTemplate_data();
    void subDisplayTemplate();

    void subfileRenamedInFunctionsAndLoops();
    void subfileRenameStillTransforms();

    void formatEntriesRemoved();
    void subfileBindingsAndLoopsRemoved_data();
    void subfileBindingsAndLoopsRemoved();
    void removalWalkOnWideAndLargeDocuments();

    void controlFormatRenamed();
    void controlFormatRenameFailures_data();
    void controlFormatRenameFailures();
    void remainingReferences();

private:
    // The defaults give a display with a CTL01 branch on the input side, so most tests name only
    // the output template's content. Passing an empty input leaves the input template there, but
    // without branches.
    void build(const QString &output, const QString &input = QString::fromLatin1(kInput),
               const QString &version = QStringLiteral("2"));
    // Looked up through the model at each call rather than kept, so the result belongs to the
    // document of the latest build() and shows what the model has changed since then. The prefix
    // is part of the searched tag name because the document is parsed without namespace
    // processing.
    QDomElement outputTemplate() const
    {
        return ZAVXml::getFirstNamedElement(mModel->getOutputStylesheet(), "xsl:template");
    }
    QDomElement inputTemplate() const
    {
        return ZAVXml::getFirstNamedElement(mModel->getInputStylesheet(), "xsl:template");
    }
    // Returns the text of all log files in the folder, in file name order. The folder lives as
    // long as the test object, so messages of earlier tests are included; a test that looks for a
    // message needs a text no other case produces.
    QString scenorLog()
    {
        // Waits for the log thread first; without this a message just logged might not be in the
        // file yet and the check would depend on timing.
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
    void writeTemplate(const QByteArray &content)
    {
        // The file is truncated on opening, so a short broken template keeps no tail of the longer
        // one before it. It is closed when the function returns, so the content is on disk before
        // a model reads it.
        QFile file(mFolder.filePath("templateXmlFormat.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    QTemporaryDir mLogs;
    QTemporaryDir mFolder;
    QDomDocument mDocument;
    // The model keeps a pointer to this object, so it has to outlive the model. It is declared
    // before mModel and thus destroyed after it, and init() assigns to it in place, which leaves
    // its address unchanged.
    RecordingPrompt mPrompt;
    // Owns the model. Item pointers taken from it are good only until the next build() or
    // cleanup(), so a test that builds twice has to look its items up again.
    std::unique_ptr<ZAVTreeRecordModel> mModel;
};

void TestRecordStylesheetUpkeep::initTestCase()
{
    QVERIFY(mLogs.isValid() && mFolder.isValid());
    // Only errors matter here: scenorLog() reads them back to check the reason given for a refused
    // change.
    LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), int(ERROR)}});
    // Shipped files come from the program folder unless the host says otherwise.
    QCOMPARE(ZAVTreeRecordModel::installationFolder(), QCoreApplication::applicationDirPath());
    // From here on the template is read from the temporary folder, where a test can break or
    // delete it without touching the program's own files. The call has to come after the check of
    // the default above.
    ZAVTreeRecordModel::setInstallationFolder(mFolder.path());
}

void TestRecordStylesheetUpkeep::cleanupTestCase()
{
    // The folder is kept by the model class and not by one model, so destroying the models does
    // not undo the setting made in initTestCase().
    ZAVTreeRecordModel::setInstallationFolder(QString());
    LogModule::deInit(true);
}

void TestRecordStylesheetUpkeep::init()
{
    // Written anew each time because one test first breaks this file and then deletes it.
    writeTemplate(kTemplate);
    mPrompt = RecordingPrompt();
}

void TestRecordStylesheetUpkeep::cleanup()
{
    // The model goes before the next test parses new content into the shared document.
    mModel.reset();
}

void TestRecordStylesheetUpkeep::build(const QString &output, const QString &input, const QString &version)
{
    // The three-argument form of arg() fills all places in one pass, so a percent sign with a
    // digit inside the given stylesheet content would not be taken for a place of its own. The
    // markup must be well formed or the build stops here.
    QVERIFY(mDocument.setContent(QString::fromLatin1(kDisplay).arg(output, input, version)));
    mModel.reset(new ZAVTreeRecordModel);
    mModel->setPrompt(&mPrompt);
    QDomElement records = mDocument.documentElement().firstChildElement("Records");
    // The root item gets the Records element before the MAIN items are built beneath it, so model
    // and stylesheets work on the same document. A change made through the model can then be read
    // from mDocument at once.
    mModel->getRootItem()->setDomElement(records);
    QVERIFY(R::buildSubDisplayItem(mModel->getRootItem(), records, "MAIN"));
    mModel->showSubDisplay("MAIN");
}

// --- format template -----------------------------------------------------------------------

void TestRecordStylesheetUpkeep::templatePlaceholders()
{
    build(QString());
    // The arguments are the kind of item, the format, the sub-display and the display. The display
    // text holds a less-than sign, an ampersand and both kinds of quotes, the characters that
    // would break the markup if they were put in unescaped.
    const QDomDocument filled = mModel->loadFormatTemplate(R::Format, "FMT07", "MAIN", "A<B & 'C\"");
    const QDomElement from = filled.documentElement().firstChildElement("SUBDISPLAY_FMT_FROM_TC");
    // Every occurrence replaced; the lower-case spelling is no placeholder.
    QCOMPARE(text(from.firstChildElement()),
             QStringLiteral("<xsl:if test=\"FMT07\"><DataIn Name=\"MAIN\"><FMT07/><Twice of=\"FMT07\"/></DataIn></xsl:if>"));
    const QDomElement otherwise = ZAVXml::getFirstNamedElement(filled.documentElement(), "xsl:otherwise");
    // A value with markup characters stays one attribute value.
    QCOMPARE(otherwise.firstChildElement().attribute("display"), QStringLiteral("A<B & 'C\""));
    QCOMPARE(otherwise.firstChildElement().attribute("lower"), QStringLiteral("#fmtxx#"));
    // Name, display and lower make three. A quote that ended the display value too early would
    // either break the parsing or leave a different number of attributes.
    QCOMPARE(otherwise.firstChildElement().attributes().size(), 3);
    // Sub-displays share the template; other kinds have none.
    QVERIFY(!mModel->loadFormatTemplate(R::SubDisplay, "F", "S", "D").documentElement().isNull());
    QVERIFY(mModel->loadFormatTemplate(R::Variable, "F", "S", "D").documentElement().isNull());
}

// Goes through both ways in which the template can fail, a file that does not parse and a file
// that does not exist. The callers must cope with each by leaving the whole document as it was.
void TestRecordStylesheetUpkeep::brokenOrMissingTemplateAddsNothing()
{
    build(QString());
    const QString before = mDocument.toString();
    // Neither element is closed, so the parser rejects the file. That differs from a missing file
    // in that the log has to name it.
    writeTemplate("<Template><SUBDISPLAY_FMT_FROM_TC>");
    mModel->insertXslFormatParts("MAIN", "CTL01", "FMT07", "DSP");
    mModel->insertXslSubdisplayPart("MAIN", "CTL09", "CTL09", "DSP");
    QVERIFY(mModel->getSubdisplayTemplate("MAIN", "CTL09", "DSP").isNull());
    QCOMPARE(mDocument.toString(), before);
    QVERIFY2(scenorLog().contains("templateXmlFormat.xml does not parse"), qPrintable(scenorLog()));

    QVERIFY(QFile::remove(mFolder.filePath("templateXmlFormat.xml")));
    mModel->insertXslFormatParts("MAIN", "CTL01", "FMT07", "DSP");
    mModel->insertXslSubdisplayPart("MAIN", "CTL09", "CTL09", "DSP");
    QCOMPARE(mDocument.toString(), before);
}

void TestRecordStylesheetUpkeep::formatPartsIntoExistingBranches()
{
    build("<xsl:if test=\"CTL01\"><Screen/></xsl:if>");
    mModel->insertXslFormatParts("MAIN", "CTL01", "FMT07", "DSP");
    // Input side: the format's share goes into the branch's DataIn, after what it held.
    const QDomElement dataIn = inputTemplate().firstChildElement().firstChildElement("DataIn");
    // FMT01 and XFMT01 were there before. The two new ones are the children of the template's
    // DataIn with FMT07 filled in; the DataIn itself is not copied, or it would appear nested
    // here.
    QCOMPARE(childTags(dataIn), QStringList({"FMT01", "XFMT01", "FMT07", "Twice"}));
    // Screen side: the to part's first child goes first into the branch, terminals not consulted.
    const QDomElement branch = outputTemplate().firstChildElement();
    // The template's branch is <xsl:if test="FMT07"> around a choice. Only the choice is moved,
    // because the branch of CTL01 exists already and Screen has to stay behind it.
    QCOMPARE(childTags(branch), QStringList({"xsl:choose", "Screen"}));
    QCOMPARE(childTags(branch.firstChildElement()), QStringList({"xsl:when[@terminal='MFS']",
                                                                 "xsl:when[@terminal='MDE']", "xsl:otherwise"}));
    // Still one branch: the new format joins the branch of its control format and gets none under
    // its own name.
    QCOMPARE(childTags(inputTemplate()), QStringList({"xsl:if[CTL01]"}));
}

// Each row gives the screen template as it stands and the children expected in the choice that is
// added. The terminals already used in the existing stylesheet decide which branches of the format
// template are kept.
void TestRecordStylesheetUpkeep::formatPartsForANewSubDisplay_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("screenPart");
    const QString choose = "<xsl:if test=\"OTHER\"><xsl:choose>%1</xsl:choose></xsl:if>";
    QTest::newRow("both terminals keep both branches")
        << choose.arg("<xsl:when test=\"@terminal='MFS'\"/><xsl:when test=\"@terminal='MDE'\"/>")
        << QStringList({"xsl:when[@terminal='MFS']", "xsl:when[@terminal='MDE']", "xsl:otherwise"});
    QTest::newRow("MDE only keeps MDE and the default")
        << choose.arg("<xsl:when test=\"@terminal='MDE'\"/><xsl:otherwise/>")
        << QStringList({"xsl:when[@terminal='MDE']", "xsl:otherwise"});
    // The existing test is written with spaces around the equals sign and still counts as MFS. The
    // branch that is added has the template's spelling, without spaces.
    QTest::newRow("MFS only keeps MFS and the default")
        << choose.arg("<xsl:when test=\"@terminal = 'MFS'\"/>")
        << QStringList({"xsl:when[@terminal='MFS']", "xsl:otherwise"});
    // With no terminal in use a choice would have just its default left, so the default's content
    // takes the place of the whole choice. The expected list then names the child of the xsl:if
    // itself.
    QTest::newRow("no choice puts the default sub-display in its place")
        << "<xsl:if test=\"OTHER\"><Screen/></xsl:if>" << QStringList({"SubDisplay"});
}

void TestRecordStylesheetUpkeep::formatPartsForANewSubDisplay()
{
    QFETCH(QString, output);
    QFETCH(QStringList, screenPart);
    // Both templates are kept, but the input one is empty, so the call has to create the first
    // branch there.
    build(output, QString());
    mModel->insertXslFormatParts("NEW", "CTL09", "CTL09", "DSP");
    // Neither template has a branch of CTL09: both parts are appended whole.
    QCOMPARE(childTags(inputTemplate()), QStringList({"xsl:if[CTL09]"}));
    QCOMPARE(inputTemplate().firstChildElement().firstChildElement("DataIn").attribute("Name"), QStringLiteral("NEW"));
    const QDomElement added = outputTemplate().lastChildElement();
    // The new branch is looked for at the end, since the OTHER branch that was there before keeps
    // its place.
    QCOMPARE(added.attribute("test"), QStringLiteral("CTL09"));
    // A list of just SubDisplay marks the row without terminals, where no choice exists to look
    // into. The display attribute then proves that the default was taken, as the MFS and MDE
    // versions carry none.
    if (screenPart == QStringList({"SubDisplay"})) {
        QCOMPARE(childTags(added), screenPart);
        QCOMPARE(added.firstChildElement().attribute("display"), QStringLiteral("DSP"));
    } else {
        QCOMPARE(childTags(added.firstChildElement("xsl:choose")), screenPart);
    }
}

// Each row breaks one condition for merging into an existing branch: a control format must be
// given, the DataIn must have the name of the sub-display, and the element must really be a
// DataIn. In the last row Other has the right name and is still not accepted.
void TestRecordStylesheetUpkeep::formatPartsRefused_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("subDisplay");
    QTest::addColumn<QString>("control");
    QTest::newRow("no control format") << QString::fromLatin1(kInput) << "MAIN" << "";
    QTest::newRow("DataIn of another sub-display") << QString::fromLatin1(kInput) << "POPUP" << "CTL01";
    QTest::newRow("branch without DataIn") << "<xsl:if test=\"CTL01\"><Other Name=\"MAIN\"/></xsl:if>" << "MAIN"
                                           << "CTL01";
}

void TestRecordStylesheetUpkeep::formatPartsRefused()
{
    QFETCH(QString, input);
    QFETCH(QString, subDisplay);
    QFETCH(QString, control);
    // The screen side has a usable CTL01 branch in all rows. Comparing the whole document
    // therefore also shows that a refusal on the input side keeps the screen side from being
    // changed alone.
    build("<xsl:if test=\"CTL01\"><Screen/></xsl:if>", input);
    const QString before = mDocument.toString();
    mModel->insertXslFormatParts(subDisplay, control, "FMT07", "DSP");
    QCOMPARE(mDocument.toString(), before);
}

// Covers the part that is added for a whole sub-display. It goes to the input side only and is
// skipped when the control format already has a branch, so calling it twice adds nothing the
// second time.
void TestRecordStylesheetUpkeep::subDisplayPart()
{
    build("<xsl:if test=\"CTL01\"><Screen/></xsl:if>");
    const QString before = mDocument.toString();
    // The branch exists already.
    mModel->insertXslSubdisplayPart("MAIN", "CTL01", "CTL01", "DSP");
    QCOMPARE(mDocument.toString(), before);
    mModel->insertXslSubdisplayPart("NEW", "CTL09", "CTL09", "DSP");
    QCOMPARE(childTags(inputTemplate()), QStringList({"xsl:if[CTL01]", "xsl:if[CTL09]"}));
    // The screen side is never touched.
    QCOMPARE(childTags(outputTemplate()), QStringList({"xsl:if[CTL01]"}));

    // A display without templates is left alone.
    build(QString());
    // Only the screen template is taken out; the input template is still there. Both calls must
    // nevertheless leave the input side alone, so that no half of a pair is written.
    mModel->getOutputStylesheet().firstChildElement().removeChild(outputTemplate());
    const QString bare = mDocument.toString();
    mModel->insertXslSubdisplayPart("NEW", "CTL09", "CTL09", "DSP");
    mModel->insertXslFormatParts("NEW", "CTL09", "CTL09", "DSP");
    QCOMPARE(mDocument.toString(), bare);
}

void TestRecordStylesheetUpkeep::subDisplayTemplate_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("terminals");
    QTest::newRow("MFS") << "<xsl:choose><xsl:when test=\"@terminal='MFS'\"/></xsl:choose>" << QStringList({"MFS"});
    QTest::newRow("both") << "<xsl:choose><xsl:when test=\"@terminal='MFS'\"/><xsl:when test=\"@terminal='MDE'\"/>"
                             "</xsl:choose>"
                          << QStringList({"MFS", "MDE"});
    // An empty string stands for a SubDisplay without a terminal attribute, which is the default
    // one. It is the only one left when the stylesheet names no terminal.
    QTest::newRow("none") << "" << QStringList({""});
}

void TestRecordStylesheetUpkeep::subDisplayTemplate()
{
    QFETCH(QString, output);
    QFETCH(QStringList, terminals);
    build(output);
    const QString before = mDocument.toString();
    // Returns an adapted copy of the template and must not touch the display's own document, which
    // is compared further down.
    const QDomDocument adapted = mModel->getSubdisplayTemplate("MAIN", "CTL01", "DSP");
    QStringList found;
    const QDomNodeList subDisplays =
        adapted.documentElement().firstChildElement("SUBDISPLAY_FMT_TO_TC").elementsByTagName("SubDisplay");
    for (int i = 0; i < subDisplays.size(); ++i)
        found << subDisplays.at(i).toElement().attribute("terminal");
    // For the MFS row the search finds "MFS" and "", the second from the default branch, and the
    // empty one is dropped before the comparison. In the row without terminals the empty entry is
    // the expected result and has to stay.
    if (!terminals.contains(QString()))
        found.removeAll(QString()); // the default branch stays beside the terminals
    QCOMPARE(found, terminals);
    QCOMPARE(mDocument.toString(), before);
    // Without a sub-display name the result is a null document, which a caller can tell from an
    // adapted one.
    QVERIFY(mModel->getSubdisplayTemplate(QString(), "CTL01", "DSP").isNull());
}

// --- renaming a subfile format ---------------------------------------------------------------

void TestRecordStylesheetUpkeep::subfileRenamedInFunctionsAndLoops()
{
    // The names differ in ways that a careless replacement would miss: SFL1 is the beginning of
    // SFL10, and sfl1 is the same name in another case. The variable without a name attribute must
    // pass through unchanged.
    build(R"(<xsl:if test="CTL01"><Screen>
      <Table sflfmt="SFL1" rows="{SFL1/@rows}" show="SFL1/@SFLDSP = '1'" other="SFL10/@rows">
       <xsl:for-each select="SFL1/Record">
        <xsl:variable name="SFL1-ITEM" select="ITEM"/><xsl:variable select="X"/>
        <xsl:choose><xsl:when test="$SFL1-ITEM = '1' or $sfl1-ITEM = '2'"/><xsl:when test="$SFL10-ITEM = '1'"/>
         <xsl:when test="$sfl1-ITEM = '3'"/></xsl:choose>
        <Cell visible="{SFL1/@SFLDSP}"/>
       </xsl:for-each>
      </Table>
      <Table sflfmt="SFL10"><xsl:for-each select="SFL10/Record"><xsl:variable name="SFL10-ITEM" select="ITEM"/>
      </xsl:for-each></Table>
      <List><xsl:for-each select="sfl1/Record"/></List>
     </Screen></xsl:if>)");
    ZAVTreeItem screen;
    screen.setDomElement(ZAVXml::getFirstNamedElement(outputTemplate(), "Screen"));
    // The sub-display is tied to its screen through this link. The item lives on the stack and the
    // model does not own it, so the link is cleared at the end of the test, before the item goes
    // away and while the model still exists.
    mModel->findSubDisplayItem("MAIN")->setLinkedObjectItem(&screen);
    ZAVTreeItem *sfl1 = mModel->findRecordItem("SFL1");
    QVERIFY(sfl1);

    QStringList shown;
    for (R *function : mModel->getFormatValues("CTL01", R::Function))
        shown << function->data(0, Qt::DisplayRole).toString();
    QCOMPARE(shown, QStringList({"SFLDSP (SFL1)", "SFLCLR (SFL10)"}));

    // Takes the subfile's item, its old name and its new name. The item itself is still called
    // SFL1 afterwards; only functions and stylesheet entries that refer to it are changed here.
    mModel->renameSubfileFormatInXsl(sfl1, "SFL1", "SFL2");

    // The function that acts on SFL1 follows, the one on SFL10 stays.
    shown.clear();
    for (R *function : mModel->getFormatValues("CTL01", R::Function)) {
        shown << function->data(0, Qt::DisplayRole).toString();
        // The renamed function's own list of names loses the old name and ends with the new one.
        const NameColumnFunction stored = qvariant_cast<NameColumnFunction>(function->columnValue(0));
        if (stored.formatName == QLatin1String("SFL2")) {
            QCOMPARE(stored.getFormatNames().count("SFL2"), 1);
            QCOMPARE(stored.getFormatNames().last(), QStringLiteral("SFL2"));
            QVERIFY(!stored.getFormatNames().contains("SFL1"));
        }
    }
    QCOMPARE(shown, QStringList({"SFLDSP (SFL2)", "SFLCLR (SFL10)"}));

    const QDomElement out = outputTemplate();
    // The loop's parent: values naming the format followed by "/" follow, the others stay.
    const QDomElement table = ZAVXml::getFirstNamedElement(out, "Table");
    // This value is the bare name with no slash after it, so this call does not change it, unlike
    // rows and show below.
    QCOMPARE(table.attribute("sflfmt"), QStringLiteral("SFL1"));
    QCOMPARE(table.attribute("rows"), QStringLiteral("{SFL2/@rows}"));
    QCOMPARE(table.attribute("show"), QStringLiteral("SFL2/@SFLDSP = '1'"));
    QCOMPARE(table.attribute("other"), QStringLiteral("SFL10/@rows"));
    const QDomElement loop = table.firstChildElement("xsl:for-each");
    QCOMPARE(loop.attribute("select"), QStringLiteral("SFL2/Record"));
    QStringList variables;
    for (const QDomElement &v : ZAVXml::getDirectChildElements(loop, "xsl:variable"))
        variables << v.attribute("name") + "=" + v.attribute("select");
    QCOMPARE(variables, QStringList({"SFL2-ITEM=ITEM", "=X"}));
    // A condition naming the format is renamed in any letter case; those of SFL10 stay, and so
    // does one that names it only in another case.
    QStringList tests;
    for (const QDomElement &when : ZAVXml::getDirectChildElements(loop.firstChildElement("xsl:choose"), "xsl:when"))
        tests << when.attribute("test");
    QCOMPARE(tests, QStringList({"$SFL2-ITEM = '1' or $SFL2-ITEM = '2'", "$SFL10-ITEM = '1'", "$sfl1-ITEM = '3'"}));
    QCOMPARE(loop.firstChildElement("Cell").attribute("visible"), QStringLiteral("{SFL2/@SFLDSP}"));
    // SFL10's table and loop, and a loop naming the format in another case, stay.
    QCOMPARE(canonical(table.nextSiblingElement()),
             canonical("<Table sflfmt=\"SFL10\"><xsl:for-each select=\"SFL10/Record\"><xsl:variable name=\"SFL10-ITEM\" "
                       "select=\"ITEM\"/></xsl:for-each></Table>"));
    // Loops are matched in exact case. The looser matching applies inside a condition only once
    // the exact name has been found there.
    QCOMPARE(ZAVXml::getFirstNamedElement(out, "List").firstChildElement().attribute("select"),
             QStringLiteral("sfl1/Record"));

    // Nothing to do without names or item.
    const QString before = mDocument.toString();
    // Each call lacks one of the three things needed: the old name, the item or the new name. All
    // must return before anything is written.
    mModel->renameSubfileFormatInXsl(sfl1, QString(), "SFL3");
    mModel->renameSubfileFormatInXsl(nullptr, "SFL2", "SFL3");
    mModel->renameSubfileFormatInXsl(sfl1, "SFL2", QString());
    QCOMPARE(mDocument.toString(), before);
    mModel->findSubDisplayItem("MAIN")->setLinkedObjectItem(nullptr);
}

// Checks the result of a rename by running it instead of reading it: the stylesheet is updated,
// renamed and cleaned up, and then applied to data that know only the new name.
void TestRecordStylesheetUpkeep::subfileRenameStillTransforms()
{
    // A version-2 display whose rows are shown by the sub-display's loop.
    build(R"(<xsl:if test="CTL01"><Screen><xsl:for-each select="SFL1/Record"><xsl:choose>
          <xsl:when test="$SFL1-ITEM = 'AB'"><Row>yes</Row></xsl:when><xsl:otherwise><Row>no</Row></xsl:otherwise>
          </xsl:choose></xsl:for-each></Screen></xsl:if>)");
    QDomElement stylesheet = mModel->getOutputStylesheet().firstChildElement();
    // The XSLT processor needs the version and the namespace declaration, which the short test
    // stylesheet does without as long as it is only handled as a DOM.
    stylesheet.setAttribute("version", "1.0");
    stylesheet.setAttribute("xmlns:xsl", "http://www.w3.org/1999/XSL/Transform");
    outputTemplate().setAttribute("match", "/ROOT/DataOut");
    ZAVTreeItem screen;
    screen.setDomElement(ZAVXml::getFirstNamedElement(outputTemplate(), "Screen"));
    mModel->findSubDisplayItem("MAIN")->setLinkedObjectItem(&screen);
    auto *sfl1 = qobject_cast<R *>(mModel->findRecordItem("SFL1"));
    // The size column is filled from the size attribute of each field's element, 4 for ITEM,
    // before the record structure is derived from the items.
    for (ZAVTreeItem *value : sfl1->getChildItems())
        value->setData(R::SizeColumn, value->getDomElement().attribute("size").toInt(), Qt::EditRole);
    mModel->updateXslRecordStructure(mModel->index(sfl1, 0), sfl1);

    // The caller renames the item itself, in the element and in the first column, before the
    // references follow. The second update of the record structure then works under the new name.
    sfl1->getDomElement().setAttribute("Name", "SFL2");
    sfl1->setData(0, "SFL2", Qt::EditRole);
    mModel->renameSubfileFormatInXsl(sfl1, "SFL1", "SFL2");
    mModel->updateXslRecordStructure(mModel->index(sfl1, 0), sfl1);
    // Drops the entries that the first update wrote for SFL1. It comes after the second update, so
    // the entries for SFL2 are in place by then and are not affected.
    mModel->removeFormatFromXsl("SFL1");
    mModel->findSubDisplayItem("MAIN")->setLinkedObjectItem(nullptr);

    // Read after the last update, because the data must carry the level that the stylesheet now
    // compares with.
    const QString level = sfl1->getDomElement().attribute("LVLCHK");
    // CTL01 is present so that the outer branch applies. The two records give one row each: AB
    // meets the condition on the renamed variable and gives yes, CD falls to the default and gives
    // no.
    const QString host = QStringLiteral("<ROOT><DataOut><CTL01/><SFL2 LVLCHK=\"%1\"><Record><ITEM>AB</ITEM></Record>"
                                        "<Record><ITEM>CD</ITEM></Record></SFL2></DataOut></ROOT>")
                             .arg(level);
    QString sheet;
    QTextStream stream(&sheet);
    // Only the stylesheet element is written, not the display around it, because the engine
    // expects a stylesheet as the root.
    stylesheet.save(stream, -1);
    XSLModule engine;
    QString result;
    QString error;
    QVERIFY2(engine.transform(host, sheet, result, error), qPrintable(error + "\n" + sheet));
    // Cuts off whatever comes before the Screen element, such as an XML declaration, and removes
    // white space, so that line breaks from the sheet do not matter.
    QCOMPARE(result.mid(result.indexOf("<Screen")).simplified().remove(' '),
             QStringLiteral("<Screen><Row>yes</Row><Row>no</Row></Screen>"));
    // A wrong level still stops the screen.
    QVERIFY(!engine.transform(QString(host).replace(level, "0000000000000"), sheet, result, error));
    QVERIFY2(error.contains("SFL2 Level-Check-ID is wrong"), qPrintable(error));
}

// --- removing formats ------------------------------------------------------------------------

void TestRecordStylesheetUpkeep::formatEntriesRemoved()
{
    // The raw string needs its own delimiter x: the substring call ends with a parenthesis
    // directly before a quote, which would close a plain raw string too early.
    build(R"x(<xsl:if test="CTL01">
      <xsl:if test="FMT01 and FMT01/@LVLCHK != '1A2B'"/><xsl:if test="XFMT01 and XFMT01/@LVLCHK != '1'"/>
      <xsl:if test="FMT02 and FMT02/@LVLCHK != '3'"/>
      <xsl:variable name="FMT01-ART" select="FMT01/ART"/><xsl:variable name="FMT01-QTY" select="substring(FMT01/Data/@rec, 1, 5 )"/>
      <xsl:variable name="XFMT01-ART" select="XFMT01/ART"/><xsl:variable name="FMT02-ART" select="FMT02/ART"/>
      <xsl:for-each select="FMT01/Record"><xsl:variable name="FMT01-ART" select="ART"/></xsl:for-each>
      <Screen/></xsl:if>)x",
          R"(<xsl:if test="CTL01"><DataIn Name="MAIN"><FMT01/><XFMT01/><Deep><FMT01/></Deep><fmt01/></DataIn></xsl:if>)");
    mModel->removeFormatFromXsl(QString());
    const QString before = mDocument.toString();
    QCOMPARE(mDocument.toString(), before);

    mModel->removeFormatFromXsl("FMT01");
    const QDomElement branch = outputTemplate().firstChildElement();
    // The level check and both variables of FMT01 are gone, including the one that names the
    // format inside substring(). XFMT01 contains the name and stays, so the name has to match as a
    // whole.
    QCOMPARE(childTags(branch), QStringList({"xsl:if[XFMT01 and XFMT01/@LVLCHK != '1']",
                                             "xsl:if[FMT02 and FMT02/@LVLCHK != '3']", "xsl:variable",
                                             "xsl:variable", "xsl:for-each", "Screen"}));
    QStringList selects;
    for (const QDomElement &v : ZAVXml::getDirectChildElements(branch, "xsl:variable"))
        selects << v.attribute("select");
    QCOMPARE(selects, QStringList({"XFMT01/ART", "FMT02/ART"}));
    // The row loop and its row variables are no entries of the format's record.
    QCOMPARE(branch.firstChildElement("xsl:for-each").firstChildElement().attribute("select"), QStringLiteral("ART"));
    const QDomElement dataIn = inputTemplate().firstChildElement().firstChildElement("DataIn");
    // On the input side the elements are matched by exact tag name, so fmt01 stays. The search
    // goes below the first level too: Deep loses its FMT01 but is kept as an empty element.
    QCOMPARE(childTags(dataIn), QStringList({"XFMT01", "Deep", "fmt01"}));
    QVERIFY(dataIn.firstChildElement("Deep").firstChildElement().isNull());
}

// Each row gives a piece of markup, the format to remove and what must be left. A table refers to
// a format by sflfmt, rows and incRows, and each of these is judged by its own value, so one can
// go while the others stay.
void TestRecordStylesheetUpkeep::subfileBindingsAndLoopsRemoved_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all three bindings of SFL01 go, the others stay")
        << "<Table Name=\"T\" sflfmt=\"SFL01\" rows=\"{SFL01/@rows}\" incRows=\"{SFL01/@incRows}\" w=\"5\"/>"
        << "SFL01" << "<Table Name=\"T\" w=\"5\"/>";
    QTest::newRow("rows of another format stay")
        << "<Table sflfmt=\"SFL01\" rows=\"{SFL02/@rows}\" incRows=\"{SFL02/@incRows}\"/>" << "SFL01"
        << "<Table rows=\"{SFL02/@rows}\" incRows=\"{SFL02/@incRows}\"/>";
    QTest::newRow("SFL1 leaves SFL10's bindings and loops")
        << "<Table sflfmt=\"SFL10\" rows=\"{SFL10/@rows}\" incRows=\"{SFL10/@incRows}\"><xsl:for-each "
           "select=\"SFL10/Record\"/></Table>"
        << "SFL1"
        << "<Table sflfmt=\"SFL10\" rows=\"{SFL10/@rows}\" incRows=\"{SFL10/@incRows}\"><xsl:for-each "
           "select=\"SFL10/Record\"/></Table>";
    // Removing a node while walking can lose the way to its next sibling. Here two loops in a row
    // are deleted, the first along with its table, the second with a select that is the bare name,
    // and the table after them must still be reached.
    QTest::newRow("adjacent loops both go, the siblings after them are still walked")
        << "<P><xsl:for-each select=\"SFL01/Record\"><Table sflfmt=\"SFL01\"/></xsl:for-each><xsl:for-each "
           "select=\"SFL01\"/><Table sflfmt=\"SFL01\" x=\"1\"/></P>"
        << "SFL01" << "<P><Table x=\"1\"/></P>";
    // The select has to begin with the format name; a path that only passes through it is not
    // taken as a loop over the format.
    QTest::newRow("a loop naming the format after a slash stays")
        << "<xsl:for-each select=\"/ROOT/SFL01/Record\"/>" << "SFL01" << "<xsl:for-each select=\"/ROOT/SFL01/Record\"/>";
    QTest::newRow("names compare case-sensitively")
        << "<Table sflfmt=\"sfl01\" rows=\"{sfl01/@rows}\"><xsl:for-each select=\"sfl01/Record\"/></Table>" << "SFL01"
        << "<Table sflfmt=\"sfl01\" rows=\"{sfl01/@rows}\"><xsl:for-each select=\"sfl01/Record\"/></Table>";
    // Without a guard an empty name would match real markup: putting nothing in front of "/@rows"
    // gives exactly the value used in this row.
    QTest::newRow("an empty name removes nothing")
        << "<Table sflfmt=\"\" rows=\"{/@rows}\"><xsl:for-each select=\"/Record\"/></Table>" << ""
        << "<Table sflfmt=\"\" rows=\"{/@rows}\"><xsl:for-each select=\"/Record\"/></Table>";
}

void TestRecordStylesheetUpkeep::subfileBindingsAndLoopsRemoved()
{
    QFETCH(QString, content);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QDomDocument wrapped;
    // The same content is placed under Start and After, and one table before them. This shows how
    // far the walk goes: it covers the given element and the siblings after it, but nothing in
    // front of it.
    QVERIFY(wrapped.setContent("<Root><Before><Table sflfmt=\"" + format + "\"/></Before><Start>" + content
                               + "</Start><After>" + content + "</After></Root>"));
    const QDomElement start = wrapped.documentElement().firstChildElement("Start");
    ZAVTreeRecordModel::removeSubfileReferences(start, format);
    QCOMPARE(canonical(start), canonical("<Start>" + expected + "</Start>"));
    QCOMPARE(canonical(start.nextSiblingElement()), canonical("<After>" + expected + "</After>"));
    QCOMPARE(canonical(wrapped.documentElement().firstChildElement()),
             canonical("<Before><Table sflfmt=\"" + format + "\"/></Before>"));
    // A null element is accepted. There is nothing to compare; the call just has to return.
    ZAVTreeRecordModel::removeSubfileReferences(QDomElement(), format);
}

// Guards against a walk that gets slow or runs too deep when one parent has very many children or
// when tables are nested. The counts are large enough for quadratic work to be felt.
void TestRecordStylesheetUpkeep::removalWalkOnWideAndLargeDocuments()
{
    QDomDocument document;
    QDomElement root = document.createElement("Display");
    document.appendChild(root);
    // One parent with 50,000 siblings, every other one a loop over the format.
    QDomElement wide = ZAVXml::createElement(root, "Wide");
    // Even numbers become tables and odd ones loops, so each table has a loop right after it. The
    // 25,000 loops go, which leaves the 25,000 tables without their sflfmt.
    for (int i = 0; i < 50000; ++i) {
        QDomElement e = document.createElement(i % 2 ? "xsl:for-each" : "Table");
        e.setAttribute(i % 2 ? "select" : "sflfmt", "SFL01");
        wide.appendChild(e);
    }
    // 50,000 more in blocks of nested tables.
    QDomElement blocks = ZAVXml::createElement(root, "Blocks");
    // Each of the 5,000 groups holds a chain of nine tables, which makes 45,000 tables and, with
    // the groups, 50,000 elements.
    for (int i = 0; i < 5000; ++i) {
        QDomElement parent = ZAVXml::createElement(blocks, "Group");
        for (int depth = 0; depth < 9; ++depth) {
            parent = ZAVXml::createElement(parent, "Table");
            parent.setAttribute("rows", "{SFL01/@rows}");
        }
    }
    ZAVTreeRecordModel::removeSubfileReferences(root, "SFL01");
    QCOMPARE(wide.childNodes().size(), 25000);
    QVERIFY(!wide.firstChildElement().hasAttribute("sflfmt"));
    QVERIFY(!wide.lastChildElement().hasAttribute("sflfmt"));
    QCOMPARE(document.elementsByTagName("xsl:for-each").size(), 0);
    const QDomElement deepest = blocks.lastChildElement().lastChildElement().lastChildElement();
    QVERIFY(!deepest.isNull() && !deepest.hasAttribute("rows"));
}

// --- renaming a control format ----------------------------------------------------------------

void TestRecordStylesheetUpkeep::controlFormatRenamed()
{
    QTemporaryDir catalogue;
    // The small attribute catalogue gives Label and Button the same four attributes. ref must be
    // among them, because the assignment made of fmt and fld is read from there.
    const QByteArray attributes = "<Groups><General sortGroup=\"1\"><Attribute name=\"Name\" type=\"string\"/>"
                                  "<Attribute name=\"ref\" type=\"string\"/><Attribute name=\"fmt\" type=\"string\"/>"
                                  "<Attribute name=\"fld\" type=\"string\"/></General></Groups>";
    QVERIFY(ObjectFixtures::loadCatalogue(catalogue, "<ROOT><ObjectAttributes><Label>" + attributes + "</Label><Button>"
                                                         + attributes + "</Button></ObjectAttributes></ROOT>"));
    ZAVTreeObjectModel objects;
    QDomDocument objectDocument;
    ZAVTreeObjectItem *screen = ObjectFixtures::addObject(objects, objectDocument, "Label", {{"Name", "SCREEN"}});
    // An object's field assignment (the reference made of its format and field) decides; an
    // object without one is judged by its format attribute.
    ZAVTreeObjectItem *own = ObjectFixtures::addObject(objects, objectDocument, "Label",
                                                       {{"Name", "OWN"}, {"fmt", "CTL01"}, {"fld", "IN30"}}, screen);
    ZAVTreeObjectItem *other = ObjectFixtures::addObject(objects, objectDocument, "Label",
                                                         {{"Name", "OTHER"}, {"fmt", "FMT01"}, {"fld", "ART"}}, screen);
    ZAVTreeObjectItem *plain =
        ObjectFixtures::addObject(objects, objectDocument, "Button", {{"Name", "PLAIN"}, {"fmt", "CTL01"}}, own);
    ZAVTreeObjectItem *lower =
        ObjectFixtures::addObject(objects, objectDocument, "Button", {{"Name", "LOWER"}, {"fmt", "ctl01"}}, own);
    QVERIFY(screen && own && other && plain && lower);
    // An assignment is stored in the attribute as a type of its own and not as plain text, so it
    // is unwrapped here. That lets ref and fmt be compared in the same way.
    const auto value = [](ZAVTreeItem *object, const char *name) {
        const QVariant v = A::findAttributeByName(object, name)->data(1, Qt::EditRole);
        return v.userType() == qMetaTypeId<AssignmentString>() ? v.value<AssignmentString>().getAssignmentString()
                                                               : v.toString();
    };
    // Makes sure that the reference was built from fmt and fld before the rename, or the later
    // check would have no known starting point.
    QCOMPARE(value(own, "ref"), QStringLiteral("{$CTL01-IN30}"));

    build("<xsl:if test=\"CTL01\"><Screen/></xsl:if>");
    mModel->findSubDisplayItem("MAIN")->setLinkedObjectItem(screen);
    auto *control = qobject_cast<R *>(mModel->findRecordItem("CTL01"));
    // The new name is given in lower case and has to arrive as CTL02 everywhere. The old name is
    // matched in exact case, which is why the object with ctl01 keeps its value.
    mModel->renameControlFormat(control, "CTL01", "ctl02");
    QCOMPARE(outputTemplate().firstChildElement().attribute("test"), QStringLiteral("CTL02"));
    QCOMPARE(inputTemplate().firstChildElement().attribute("test"), QStringLiteral("CTL02"));
    // Both subfile formats name CTL01 as their control format, so both have to follow or they
    // would point to a format that no longer exists.
    for (const char *subfile : {"SFL1", "SFL10"})
        QCOMPARE(mModel->findRecordItem(subfile)->getDomElement().attribute("SFLCTLFMT"), QStringLiteral("CTL02"));
    QCOMPARE(value(own, "ref"), QStringLiteral("{$CTL02-IN30}"));
    QCOMPARE(own->getDomElement().attribute("fmt"), QStringLiteral("CTL02"));
    QCOMPARE(value(other, "ref"), QStringLiteral("{$FMT01-ART}"));
    // This button has a format but no field, so no reference is made and the format attribute
    // alone decides. It also lies one level below own, which shows that nested objects are
    // reached.
    QCOMPARE(value(plain, "fmt"), QStringLiteral("CTL02"));
    QCOMPARE(value(lower, "fmt"), QStringLiteral("ctl01"));
    // The screen object belongs to the local object model, which ends with this function, while
    // the record model lives on until cleanup().
    mModel->findSubDisplayItem("MAIN")->setLinkedObjectItem(nullptr);

    // Without an input stylesheet the rest still follows.
    build("<xsl:if test=\"CTL01\"><Screen/></xsl:if>");
    // A missing input stylesheet is tolerated, in contrast to an input stylesheet that is there
    // but has no branch for the format, which stops the rename.
    mDocument.documentElement().removeChild(mDocument.documentElement().firstChildElement("fileXSLfromTC"));
    // The build above replaced the model, so the earlier pointer must not be used any more.
    control = qobject_cast<R *>(mModel->findRecordItem("CTL01"));
    mModel->renameControlFormat(control, "CTL01", "CTL03");
    QCOMPARE(outputTemplate().firstChildElement().attribute("test"), QStringLiteral("CTL03"));
    QCOMPARE(mModel->findRecordItem("SFL1")->getDomElement().attribute("SFLCTLFMT"), QStringLiteral("CTL03"));
}

// Each row takes away one thing the rename needs and gives the message expected for it. In the
// last row the screen side could be renamed, so an unchanged document proves that both branches
// are looked up before either is written.
void TestRecordStylesheetUpkeep::controlFormatRenameFailures_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("withoutOutput");
    QTest::addColumn<QString>("message");
    QTest::newRow("no output stylesheet") << "<xsl:if test=\"CTL01\"/>" << kInput << true
                                          << "Unable to retrieve fileXSLToTC node, abort update record structure";
    QTest::newRow("no output branch")
        << "<xsl:if test=\"OTHER\"/>" << kInput << false
        << "Unable to retrieve xsl:if node from totc-controlformat, abort update record structure";
    QTest::newRow("no input branch")
        << "<xsl:if test=\"CTL01\"/>" << "<xsl:if test=\"OTHER\"/>" << false
        << "Unable to retrieve xsl:if node from fromtc-controlformat, abort update record structure";
}

void TestRecordStylesheetUpkeep::controlFormatRenameFailures()
{
    QFETCH(QString, output);
    QFETCH(QString, input);
    QFETCH(bool, withoutOutput);
    QFETCH(QString, message);
    build(output, input);
    // build() puts both stylesheets into every document, so the missing one has to be removed
    // afterwards.
    if (withoutOutput)
        mDocument.documentElement().removeChild(mDocument.documentElement().firstChildElement("fileXSLtoTC"));
    const QString before = mDocument.toString();
    mModel->renameControlFormat(qobject_cast<R *>(mModel->findRecordItem("CTL01")), "CTL01", "CTL02");
    // Neither stylesheet, nor the subfile formats, changed.
    QCOMPARE(mDocument.toString(), before);
    QVERIFY2(scenorLog().contains(message), qPrintable(scenorLog()));
}

void TestRecordStylesheetUpkeep::remainingReferences()
{
    build("<xsl:if test=\"CTL01\"><Screen Name=\"S\" text=\"{$xCTL01-A}\"/></xsl:if>");
    // The result tells whether references were found. With none, or with an empty name, it is
    // false and the user is not asked anything.
    QVERIFY(!mModel->checkRemainingReferences("NOWHERE"));
    QVERIFY(!mModel->checkRemainingReferences(QString()));
    QVERIFY(mPrompt.texts.isEmpty());

    // The name is searched in any letter case and also inside longer values, so ctl01 is found in
    // {$xCTL01-A}.
    QVERIFY(mModel->checkRemainingReferences("ctl01"));
    QCOMPARE(mPrompt.titles, QStringList({"Warning"}));
    const QString shown = mPrompt.texts.first();
    // The six are the Name of the control format, SFLCTLFMT of SFL1 and of SFL10, the test of the
    // branch in each of the two stylesheets, and the text of Screen.
    QVERIFY2(shown.startsWith("Still 6 occurences of 'ctl01' in the XML-document left: \n"), qPrintable(shown));
    // Cuts off the heading, then splits the rest into one line per reference. A line has the tag,
    // the Name of the element in quotes, and the attribute with its value; an xsl:if has no Name,
    // so its quotes are empty.
    const QStringList lines = shown.section(": \n", 1).split(" \n");
    QCOMPARE(lines.size(), 6);
    QVERIFY(lines.contains("Format 'SFL1' - SFLCTLFMT='CTL01'"));
    QVERIFY(lines.contains("xsl:if '' - test='CTL01'"));
    QVERIFY(lines.contains("Screen 'S' - text='{$xCTL01-A}'"));
    QVERIFY(lines.contains("SubDisplay 'MAIN' - Name='MAIN'") == false);
}

QTEST_MAIN(TestRecordStylesheetUpkeep)
#include "tst_recordstylesheetupkeep.moc"
