// The object-attribute definitions of the screen designer and the record-format template.
#include "logfilethread.h"
#include "logmodule.h"
#include "testsupport.h"
#include "zavdatafolder.h"
#include "zavxml.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Checks how ZAVXml merges object definitions from a folder into one cached document, and how it
// fills the format template from the data folder. A test writes its files into temporary folders,
// calls ZAVXml and turns the resulting elements into short strings, so that order and duplicates
// show in a plain comparison. The merged document lives in a static cache that init() empties
// before each test together with the captured log lines; without that, a test would get the
// document of the one before. The template tests also set the global path of the data folder and
// put it back before they compare.
QString compact(const QDomNode &node)
{
    QString text;
    QTextStream ts(&text);
    node.save(ts, -1);
    return text;
}

// The definitions the tests share: inheritance in several shapes, comments, a catalogue.
const char *const kBaseFile = R"(<?xml version="1.0" encoding="utf-8"?>
<Defs>
  <CatalogObjects><Color id="red"/><!--kept--><Color id="blue"/></CatalogObjects>
  <ObjectAttributes>
    <Base><Groups><G><a/><b/></G><H><c/></H></Groups></Base>
    <!-- between types -->
    <Child><Inherits>Base</Inherits><Groups><G><a/></G></Groups><Other/></Child>
    <A1><Groups><G><fromA1/></G></Groups></A1>
    <A><Inherits>A1</Inherits><Groups><G><fromA/></G></Groups></A>
    <B><Groups><G><fromB/></G></Groups></B>
    <X><Inherits>A</Inherits><Inherits>B</Inherits><Groups><G><own/><!--inside--></G></Groups></X>
    <Ghost><Inherits>Missing</Inherits><Groups><G><own/></G></Groups></Ghost>
    <Bare><Inherits>Base</Inherits></Bare>
    <D><Inherits>A</Inherits><Inherits>A1</Inherits><Groups/></D>
  </ObjectAttributes>
</Defs>
)";

// Every group of a merged type as "Group(child,child)", in order.
QString groupsOf(const QDomDocument &doc, const QString &type)
{
    // Gives a text such as G(a,b) H(c) for Base. A type that is absent and a type without a Groups
    // element get markers of their own, so neither can be mistaken for an empty Groups, which
    // gives an empty string.
    const QDomElement def = ZAVXml::getElementByPath(doc.documentElement(), QStringLiteral("ObjectAttributes/") + type);
    if (def.isNull())
        return QStringLiteral("<missing>");
    const QDomElement groups = def.firstChildElement(QStringLiteral("Groups"));
    if (groups.isNull())
        return QStringLiteral("<no groups>");
    QStringList out;
    for (QDomElement g = groups.firstChildElement(); !g.isNull(); g = g.nextSiblingElement()) {
        QStringList children;
        for (QDomElement c = g.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            children << c.tagName();
        out << g.tagName() + QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return out.join(QLatin1Char(' '));
}

QStringList childNames(const QDomElement &e)
{
    QStringList names;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        names << c.tagName();
    return names;
}

// The template body's shape: its children, with the branches of a choice in brackets.
QString templateShape(const QDomDocument &doc)
{
    // The body is the first element below SUBDISPLAY_FMT_TO_TC, here the xsl:template. A branch
    // with a test is shown by that test and one without by its tag name, which gives for example:
    // Before choose[@terminal='MDE',xsl:otherwise].
    const QDomElement body =
        ZAVXml::getElementByPath(doc.documentElement(), QStringLiteral("SUBDISPLAY_FMT_TO_TC")).firstChildElement();
    QStringList parts;
    for (QDomElement c = body.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (c.tagName() != QLatin1String("xsl:choose")) {
            parts << c.tagName();
            continue;
        }
        QStringList branches;
        for (QDomElement w = c.firstChildElement(); !w.isNull(); w = w.nextSiblingElement())
            branches << (w.hasAttribute(QStringLiteral("test")) ? w.attribute(QStringLiteral("test")) : w.tagName());
        parts << QStringLiteral("choose[") + branches.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    return parts.join(QLatin1Char(' '));
}

const char *const kTemplate = R"(<?xml version="1.0" encoding="utf-8"?>
<Template xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <Head display="#DisplayXX#" again="#DisplayXX#"/>
  <SUBDISPLAY_FMT_TO_TC>
    <xsl:template match="#FMTXX#">
      <Before/>
      <xsl:choose>
        <xsl:when test="@terminal='MFS'"><Mfs sub="#SubDisplayXX#"/></xsl:when>
        <xsl:when test="@terminal='MDE'"><Mde/></xsl:when>
        <xsl:otherwise><SubDisplay name="#SubDisplayXX#"/></xsl:otherwise>
      </xsl:choose>
    </xsl:template>
  </SUBDISPLAY_FMT_TO_TC>
</Template>
)";

// Builds a transformation with one xsl:when for each test, in the given order. An empty list
// leaves out the xsl:choose altogether instead of writing an empty one. Escaping keeps a test with
// double quotes or a less-than sign valid inside the attribute.
QDomDocument transformation(const QStringList &tests)
{
    QString whens;
    for (const QString &t : tests)
        whens += QStringLiteral("<xsl:when test=\"%1\"/>").arg(t.toHtmlEscaped());
    const QString choice = tests.isEmpty() ? QString() : QStringLiteral("<xsl:choose>%1</xsl:choose>").arg(whens);
    QDomDocument doc;
    doc.setContent(QStringLiteral("<R><fileXSLtoTC><xsl:stylesheet><xsl:template match='x'><y>%1</y>"
                                  "</xsl:template></xsl:stylesheet></fileXSLtoTC></R>")
                       .arg(choice));
    return doc;
}

} // namespace

class TestZAVXmlDefinitions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void emptyFolderLeavesCacheNull();
    void missingBaseFileIsRetried();
    void invalidBaseFileLeavesCacheNull();
    void mergedDocument();
    void inheritance_data();
    void inheritance();
    void namespaceFiles();
    void unreadableNamespaceFileIsSkipped();
    void invalidNamespaceFileEndsTheLoad();
    void cacheServesLaterCalls();
    void inheritanceCyclesEnd();
    void formatTemplate_data();
    void formatTemplate();
    void formatTemplatePlaceholders();
    void formatTemplateMissing();

private:
    QString writeFolder(const QHash<QString, QByteArray> &files);

    // Owns the folders of the running test; init() deletes them before the next one.
    QList<QTemporaryDir *> mDirs;
    QStringList mMessages;
};

// The direct connection stores a line at the moment the signal is emitted. A queued one would need
// a running event loop, and the tests compare the messages right after the call.
void TestZAVXmlDefinitions::initTestCase()
{
    // Lines meant for the log window pass the writer's signal in the logging thread.
    connect(LogFileThread::getInstance(), &LogFileThread::signalMessage, this,
            [this](const LogMessage &m) { mMessages << m.text; }, Qt::DirectConnection);
}

void TestZAVXmlDefinitions::cleanupTestCase()
{
    LogModule::deInit(true);
}

void TestZAVXmlDefinitions::init()
{
    // A null document in the cache is what makes the next call read files again, so each test
    // starts with a real load.
    ZAVXml::sDocObjectAttributes = QDomDocument();
    mMessages.clear();
    qDeleteAll(mDirs);
    // qDeleteAll() frees the objects but leaves their pointers in the list; without this the next
    // init() would delete them a second time.
    mDirs.clear();
}

// Maps file names to contents and returns the path of a new folder holding them. The folder lasts
// until the next init(), so a test can use several at once.
QString TestZAVXmlDefinitions::writeFolder(const QHash<QString, QByteArray> &files)
{
    auto *dir = new QTemporaryDir;
    mDirs << dir;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        ZavTest::writeFile(dir->filePath(it.key()), it.value());
    return dir->path();
}

void TestZAVXmlDefinitions::emptyFolderLeavesCacheNull()
{
    // With an empty path the returned document is itself null; the failed loads further down are
    // recognised by their missing root element.
    QVERIFY(ZAVXml::readObjectAttributesFromFiles(QString()).isNull());
    QVERIFY(ZAVXml::getDocObjectAttributes().isNull());
}

void TestZAVXmlDefinitions::missingBaseFileIsRetried()
{
    const QString empty = writeFolder({});
    QVERIFY(ZAVXml::readObjectAttributesFromFiles(empty).documentElement().isNull());
    QVERIFY(ZAVXml::getDocObjectAttributes().isNull());
    QCOMPARE(mMessages, QStringList({"File don't exists: objects.xml"}));

    // The failure is not remembered: with the cache still null, a second call with a usable folder
    // loads normally.
    const QString good = writeFolder({{QStringLiteral("objects.xml"), kBaseFile}});
    QCOMPARE(ZAVXml::readObjectAttributesFromFiles(good).documentElement().tagName(), QStringLiteral("ROOT"));
}

void TestZAVXmlDefinitions::invalidBaseFileLeavesCacheNull()
{
    const QString broken = writeFolder({{QStringLiteral("objects.xml"), "<Defs><ObjectAttributes>"}});
    QVERIFY(ZAVXml::readObjectAttributesFromFiles(broken).documentElement().isNull());
    QCOMPARE(mMessages, QStringList({"Couldn't read objects.xml. Not a valid XML file?"}));
    // Nothing half-read stays behind: the next call loads again.
    QVERIFY(ZAVXml::getDocObjectAttributes().isNull());
    const QString good = writeFolder({{QStringLiteral("objects.xml"), kBaseFile}});
    QCOMPARE(ZAVXml::readObjectAttributesFromFiles(good).documentElement().tagName(), QStringLiteral("ROOT"));
}

void TestZAVXmlDefinitions::mergedDocument()
{
    const QString folder = writeFolder({{QStringLiteral("objects.xml"), kBaseFile}});
    const QDomDocument doc = ZAVXml::readObjectAttributesFromFiles(folder);

    QCOMPARE(doc.doctype().name(), QStringLiteral("AttributeList"));
    // The cache is parsed back from its text, and the parser writes the declaration with
    // single quotes.
    const QDomProcessingInstruction declaration = doc.firstChild().toProcessingInstruction();
    QCOMPARE(declaration.target(), QStringLiteral("xml"));
    QCOMPARE(declaration.data().replace(QLatin1Char('\''), QLatin1Char('"')),
             QStringLiteral("version=\"1.0\" encoding=\"utf-8\""));
    QCOMPARE(doc.documentElement().tagName(), QStringLiteral("ROOT"));
    // The merged root has a fixed order, types before catalogue, although the base file lists
    // CatalogObjects first.
    QCOMPARE(childNames(doc.documentElement()), QStringList({"ObjectAttributes", "CatalogObjects"}));
    QCOMPARE(childNames(doc.documentElement().firstChildElement()),
             QStringList({"Base", "Child", "A1", "A", "B", "X", "Ghost", "Bare", "D"}));
    // Removing line breaks leaves only the content to compare: both colours in order, with the
    // comment between them kept.
    QCOMPARE(compact(doc.documentElement().lastChildElement()).remove(QLatin1Char('\n')),
             QStringLiteral("<CatalogObjects><Color id=\"red\"/><!--kept--><Color id=\"blue\"/></CatalogObjects>"));

    // Comments between types are dropped, those inside a definition stay, as do Inherits and
    // other children of a type.
    const QString text = doc.toString();
    QVERIFY(!text.contains(QLatin1String("between types")));
    QVERIFY(text.contains(QLatin1String("<!--inside-->")));
    QCOMPARE(childNames(ZAVXml::getElementByPath(doc.documentElement(), QStringLiteral("ObjectAttributes/Child"))),
             QStringList({"Inherits", "Groups", "Other"}));

    // The dump beside the definitions holds the same document.
    QDomDocument dump;
    // Parsing the dump before comparing means that only differences in the document count, not
    // those in the layout of the file.
    QVERIFY(dump.setContent(ZavTest::readFile(QDir(folder).filePath(QStringLiteral("tempObjects.xml")))));
    QCOMPARE(dump.toString(), doc.toString());
    QVERIFY(mMessages.isEmpty());
}

void TestZAVXmlDefinitions::inheritance_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("groups");

    // Child's own G holds a. Base's G goes into that same group without removing duplicates, which
    // gives a,a,b, and Base's H, which Child lacks, is added behind as a new group.
    QTest::newRow("own definitions first, inherited groups and definitions follow")
        << "Child" << "G(a,a,b) H(c)";
    QTest::newRow("a type without inheritance keeps its groups") << "Base" << "G(a,b) H(c)";
    // X names A and then B. The last Inherits goes first, so fromB leads; then comes A, whose own
    // parent A1 is placed before it. The own entry stays ahead of them all.
    QTest::newRow("later Inherits and inherited parents are merged in order B, A1, A")
        << "X" << "G(own,fromB,fromA1,fromA)";
    QTest::newRow("an unknown inherited type adds nothing") << "Ghost" << "G(own)";
    // Bare inherits Base, but has no Groups element to take the groups in, and none is created for
    // it.
    QTest::newRow("a type without Groups receives nothing") << "Bare" << "<no groups>";
    // D has an empty Groups, which is enough to receive. Its last Inherits brings fromA1; then A
    // brings its parent's fromA1 again and its own fromA.
    QTest::newRow("a type reached along two routes contributes twice") << "D" << "G(fromA1,fromA1,fromA)";
}

void TestZAVXmlDefinitions::inheritance()
{
    QFETCH(QString, type);
    QFETCH(QString, groups);
    const QString folder = writeFolder({{QStringLiteral("objects.xml"), kBaseFile}});
    QCOMPARE(groupsOf(ZAVXml::readObjectAttributesFromFiles(folder), type), groups);
}

void TestZAVXmlDefinitions::namespaceFiles()
{
    const QString folder = writeFolder(
        {{QStringLiteral("objects.xml"), kBaseFile},
         {QStringLiteral("zeta_objects.xml"),
          "<Z><ObjectAttributes><ZType><Inherits>Base</Inherits><Groups><H><z/></H></Groups></ZType>"
          "</ObjectAttributes><CatalogObjects><Zc/></CatalogObjects></Z>"},
         {QStringLiteral("alpha_objects.xml"),
          "<N><CatalogObjects><Ac/></CatalogObjects><ObjectAttributes><!--c--><AType/><AType2/>"
          "</ObjectAttributes></N>"},
         {QStringLiteral("notes.xml"), "<ignored/>"}});
    const QDomDocument doc = ZAVXml::readObjectAttributesFromFiles(folder);

    const QDomElement types = doc.documentElement().firstChildElement();
    // Types of the base file come first, then those of alpha and zeta by name, although zeta is
    // listed first above. The comment in alpha's types is dropped, and notes.xml adds nothing.
    QCOMPARE(childNames(types),
             QStringList({"Base", "Child", "A1", "A", "B", "X", "Ghost", "Bare", "D", "AType", "AType2", "ZType"}));
    QCOMPARE(childNames(doc.documentElement().lastChildElement()), QStringList({"Color", "Color", "Ac", "Zc"}));
    // Types from a namespace file may inherit base types, and carry their namespace.
    QCOMPARE(groupsOf(doc, QStringLiteral("ZType")), QStringLiteral("H(z,c) G(a,b)"));
    // The namespace is the part of the file name before _objects.xml; types of objects.xml itself
    // get no such attribute.
    QCOMPARE(types.firstChildElement(QStringLiteral("AType2")).attribute(QStringLiteral("namespace")),
             QStringLiteral("alpha"));
    QCOMPARE(types.firstChildElement(QStringLiteral("ZType")).attribute(QStringLiteral("namespace")),
             QStringLiteral("zeta"));
    QVERIFY(!types.firstChildElement(QStringLiteral("Base")).hasAttribute(QStringLiteral("namespace")));
}

void TestZAVXmlDefinitions::unreadableNamespaceFileIsSkipped()
{
    const QString folder =
        writeFolder({{QStringLiteral("objects.xml"), kBaseFile},
                     {QStringLiteral("locked_objects.xml"), "<N><ObjectAttributes><Locked/></ObjectAttributes></N>"},
                     {QStringLiteral("more_objects.xml"), "<N><ObjectAttributes><More/></ObjectAttributes></N>"}});
    const QString locked = QDir(folder).filePath(QStringLiteral("locked_objects.xml"));
    // Takes all permissions away so that opening fails. An account such as root can read the file
    // regardless, so the probe below skips the test there instead of letting it fail.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    QFile probe(locked);
    if (probe.open(QIODevice::ReadOnly))
        QSKIP("this user reads files without read permission");

    const QDomDocument doc = ZAVXml::readObjectAttributesFromFiles(folder);
    QCOMPARE(mMessages, QStringList({"Could not open: locked_objects.xml"}));
    const QStringList types = childNames(doc.documentElement().firstChildElement());
    // More comes from a file that sorts after the locked one, so the load went on past the
    // failure.
    QVERIFY(types.contains(QStringLiteral("More")));
    QVERIFY(!types.contains(QStringLiteral("Locked")));
}

void TestZAVXmlDefinitions::invalidNamespaceFileEndsTheLoad()
{
    const QString folder = writeFolder({{QStringLiteral("objects.xml"), kBaseFile},
                                        {QStringLiteral("bad_objects.xml"), "<N><ObjectAttributes>"}});
    // Unlike a file that cannot be opened, one that does not parse discards the whole load, valid
    // base file included: nothing is returned or cached, and no dump is written.
    QVERIFY(ZAVXml::readObjectAttributesFromFiles(folder).documentElement().isNull());
    QCOMPARE(mMessages, QStringList({"Couldn't read bad_objects.xml. Not a valid XML file?"}));
    QVERIFY(ZAVXml::getDocObjectAttributes().isNull());
    QVERIFY(!QFile::exists(QDir(folder).filePath(QStringLiteral("tempObjects.xml"))));
}

void TestZAVXmlDefinitions::cacheServesLaterCalls()
{
    const QString first = writeFolder({{QStringLiteral("objects.xml"), kBaseFile}});
    const QString second = writeFolder(
        {{QStringLiteral("objects.xml"), "<D><ObjectAttributes><Other/></ObjectAttributes></D>"}});
    QDomDocument doc = ZAVXml::readObjectAttributesFromFiles(first);
    // With its file gone, the first folder could not be loaded again, and the second defines only
    // Other. Finding Base below therefore shows that the answer came from the cache and the new
    // path was not used.
    QVERIFY(QFile::remove(QDir(first).filePath(QStringLiteral("objects.xml"))));

    const QDomDocument again = ZAVXml::readObjectAttributesFromFiles(second);
    QCOMPARE(childNames(again.documentElement().firstChildElement()).first(), QStringLiteral("Base"));
    // Handles share one document: a change through one is seen through every other.
    doc.documentElement().setAttribute(QStringLiteral("mark"), 1);
    QCOMPARE(ZAVXml::getDocObjectAttributes().documentElement().attribute(QStringLiteral("mark")),
             QStringLiteral("1"));
    QVERIFY(!QFile::exists(QDir(second).filePath(QStringLiteral("tempObjects.xml"))));
}

void TestZAVXmlDefinitions::inheritanceCyclesEnd()
{
    // Covers a type that inherits itself, a pair, a ring of three with one name written with a
    // leading slash, and User, which inherits from a ring without being part of it.
    const QString folder = writeFolder({{QStringLiteral("objects.xml"), R"(<Defs><ObjectAttributes>
        <Self><Inherits>Self</Inherits><Groups><G><s/></G></Groups></Self>
        <P><Inherits>Q</Inherits><Groups><G><p/></G></Groups></P>
        <Q><Inherits>P</Inherits><Groups><G><q/></G></Groups></Q>
        <R1><Inherits>R2</Inherits><Groups><G><r1/></G></Groups></R1>
        <R2><Inherits>R3</Inherits><Groups><G><r2/></G></Groups></R2>
        <R3><Inherits>/R1</Inherits><Groups><G><r3/></G></Groups></R3>
        <User><Inherits>P</Inherits><Groups><G><u/></G></Groups></User>
        </ObjectAttributes></Defs>)"}});
    const QDomDocument doc = ZAVXml::readObjectAttributesFromFiles(folder);
    QVERIFY(!doc.isNull());
    // A type never receives its own groups back through a cycle.
    QCOMPARE(groupsOf(doc, QStringLiteral("Self")), QStringLiteral("G(s)"));
    QCOMPARE(groupsOf(doc, QStringLiteral("P")), QStringLiteral("G(p,q)"));
    QCOMPARE(groupsOf(doc, QStringLiteral("Q")), QStringLiteral("G(q,p)"));
    // R1 leads to R2 and R2 to R3, where the way back to R1 ends. The own entry comes first, then
    // the farthest ancestor, so r3 stands before r2.
    QCOMPARE(groupsOf(doc, QStringLiteral("R1")), QStringLiteral("G(r1,r3,r2)"));
    // From User the walk goes to P and Q and stops when it would return to P. Both contribute
    // once, q before p.
    QCOMPARE(groupsOf(doc, QStringLiteral("User")), QStringLiteral("G(u,q,p)"));
    // A cycle is reported but does not end the load. The number of messages is left open; only
    // their beginning is fixed.
    QVERIFY(!mMessages.isEmpty());
    for (const QString &m : qAsConst(mMessages))
        QVERIFY2(m.startsWith(QLatin1String("Inheritance cycle in object definitions")), qPrintable(m));
}

void TestZAVXmlDefinitions::formatTemplate_data()
{
    QTest::addColumn<QStringList>("tests");
    QTest::addColumn<QString>("shape");

    // The tests column holds the conditions found in the transformation, and shape what remains of
    // the template. Branches for a terminal type that the transformation does not test for are
    // removed.
    QTest::newRow("MDE only keeps the MDE and default branches")
        << QStringList({"@terminal='MDE'"}) << "Before choose[@terminal='MDE',xsl:otherwise]";
    QTest::newRow("MFS only keeps the MFS and default branches")
        << QStringList({"@terminal='MFS'"}) << "Before choose[@terminal='MFS',xsl:otherwise]";
    // The branches keep the template's order, MFS before MDE, although the transformation tests
    // for MDE first.
    QTest::newRow("both types keep the whole choice")
        << QStringList({"@terminal='MDE'", "@terminal='MFS'"})
        << "Before choose[@terminal='MFS',@terminal='MDE',xsl:otherwise]";
    // Without a distinction the xsl:choose itself goes, and the content of its xsl:otherwise takes
    // its place.
    QTest::newRow("no choice puts SubDisplay in its place") << QStringList() << "Before SubDisplay";
    // MFS wins within a single condition, so the template loses its MDE branch even though the
    // text names both.
    QTest::newRow("a test naming MFS and MDE counts for MFS only")
        << QStringList({"@terminal='MFS' or @terminal='MDE'"}) << "Before choose[@terminal='MFS',xsl:otherwise]";
    QTest::newRow("a test naming neither counts as no distinction")
        << QStringList({"@type='X'"}) << "Before SubDisplay";
}

void TestZAVXmlDefinitions::formatTemplate()
{
    QFETCH(QStringList, tests);
    QFETCH(QString, shape);
    QTemporaryDir dir;
    ZavTest::writeFile(dir.filePath(QStringLiteral("templateXmlFormat.xml")), kTemplate);
    ZAVDataFolder::setPath(dir.path());
    const QDomDocument doc = ZAVXml::getFormatTemplateDocument(transformation(tests), QStringLiteral("F"),
                                                               QStringLiteral("S"), QStringLiteral("D"));
    // Reset before the comparisons, because a failing QCOMPARE leaves the function at once and
    // later tests would then inherit a path to a deleted folder.
    ZAVDataFolder::setPath(QString());
    QCOMPARE(templateShape(doc), shape);

    // Both start as true, so a type that is not found shows only if the call really writes false.
    bool mde = true;
    bool mfs = true;
    ZAVXml::checkForModus(transformation(tests), mde, mfs);
    QCOMPARE(mfs, shape.contains(QLatin1String("'MFS'")));
    QCOMPARE(mde, shape.contains(QLatin1String("'MDE'")));
}

// The format name goes in as FMT1-#DisplayXX#, and the later display step turns it into FMT1-DSP1;
// changing the order of the steps would change this result. With no tests in the transformation,
// SubDisplay stands directly in the body, where its name can be checked.
void TestZAVXmlDefinitions::formatTemplatePlaceholders()
{
    QTemporaryDir dir;
    ZavTest::writeFile(dir.filePath(QStringLiteral("templateXmlFormat.xml")), kTemplate);
    ZAVDataFolder::setPath(dir.path());
    // The replacements run one after the other: a format name holding a later placeholder is
    // filled again.
    const QDomDocument doc =
        ZAVXml::getFormatTemplateDocument(transformation({}), QStringLiteral("FMT1-#DisplayXX#"),
                                          QStringLiteral("SUB1"), QStringLiteral("DSP1"));
    ZAVDataFolder::setPath(QString());
    const QDomElement root = doc.documentElement();
    const QDomElement head = root.firstChildElement(QStringLiteral("Head"));
    QCOMPARE(head.attribute(QStringLiteral("display")), QStringLiteral("DSP1"));
    // The second attribute shows that a placeholder is replaced wherever it occurs, not just the
    // first time.
    QCOMPARE(head.attribute(QStringLiteral("again")), QStringLiteral("DSP1"));
    const QDomElement body =
        ZAVXml::getElementByPath(root, QStringLiteral("SUBDISPLAY_FMT_TO_TC")).firstChildElement();
    QCOMPARE(body.attribute(QStringLiteral("match")), QStringLiteral("FMT1-DSP1"));
    QCOMPARE(body.firstChildElement(QStringLiteral("SubDisplay")).attribute(QStringLiteral("name")),
             QStringLiteral("SUB1"));
}

void TestZAVXmlDefinitions::formatTemplateMissing()
{
    QTemporaryDir dir;
    // The folder is left empty, so there is no templateXmlFormat.xml to read and the result has no
    // root element.
    ZAVDataFolder::setPath(dir.path());
    const QDomDocument doc = ZAVXml::getFormatTemplateDocument(transformation({QStringLiteral("@terminal='MDE'")}),
                                                               QStringLiteral("F"), QStringLiteral("S"),
                                                               QStringLiteral("D"));
    ZAVDataFolder::setPath(QString());
    QVERIFY(doc.documentElement().isNull());

    bool mde = true;
    bool mfs = true;
    // A null transformation must set both flags to false rather than leave them as they were.
    ZAVXml::checkForModus(QDomDocument(), mde, mfs);
    QVERIFY(!mde && !mfs);
}

// The include below brings in the code moc generates for the Q_OBJECT class defined in this source
// file; its name has to follow the name of the source.
QTEST_GUILESS_MAIN(TestZAVXmlDefinitions)
#include "tst_zavxmldefinitions.moc"
