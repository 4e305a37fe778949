// The one reader of XML: valid documents give the tree and the events Qt's readers gave (names,
// attributes, text, namespaces, in every encoding a host or a file uses); every input that once
// crashed or held a reader is refused in time, with the bound it broke and no partial result;
// reading time grows with the document, not faster.

#include "zavxmlreader.h"

#include "domdocumentextremes.h"
#include "hostreplyextremes.h"
#include "saxrecorder.h"
#include "servicereplyextremes.h"

#include <malloc.h>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTextCodec>
#include <QtTest>

#include <algorithm>
#include <ctime>

#include <expat.h>
#include <zlib.h>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

#include <QXmlInputSource>
#include <QXmlSimpleReader>

namespace {

const QString kFindings = QStringLiteral(FINDINGS_DIR);
const QString kProject = QStringLiteral(PROJECT_DIR);

QByteArray gunzip(const QByteArray &compressed)
{
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return QByteArray();
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    char chunk[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, int(sizeof chunk - stream.avail_out));
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

// A finding's input as the route reads it: unpacked, without the kind byte of a drop input.
QByteArray finding(const QString &name)
{
    QFile file(kFindings + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    if (name.endsWith(QLatin1String(".gz")))
        bytes = gunzip(bytes);
    if (name.contains(QLatin1String(".bin")))
        bytes.remove(0, 1);
    return bytes;
}

// The tree below the node as lines, written without recursion: kind, name, namespace, local
// name, attributes (sorted), value. Adjacent text is joined (readers cut it in different
// places) and empty text left out.
QStringList describe(const QDomNode &top)
{
    QStringList lines;
    struct Step
    {
        QDomNode node;
        int depth;
    };
    QVector<Step> stack;
    for (QDomNode n = top.lastChild(); !n.isNull(); n = n.previousSibling())
        stack.append({n, 0});
    QString pendingText;
    int pendingDepth = -1;
    auto flush = [&] {
        if (!pendingText.isEmpty())
            lines << QStringLiteral("%1text %2").arg(QString(pendingDepth, QLatin1Char(' ')), pendingText);
        pendingText.clear();
        pendingDepth = -1;
    };
    while (!stack.isEmpty()) {
        const Step step = stack.takeLast();
        const QDomNode &n = step.node;
        const QString indent(step.depth, QLatin1Char(' '));
        if (n.nodeType() == QDomNode::TextNode) {
            if (pendingDepth != step.depth)
                flush();
            pendingDepth = step.depth;
            pendingText += n.nodeValue();
            continue;
        }
        flush();
        switch (n.nodeType()) {
        case QDomNode::ElementNode: {
            QString line = QStringLiteral("%1element %2 {%3} %4 prefix=%5")
                               .arg(indent, n.nodeName(), n.namespaceURI(), n.localName(), n.prefix());
            QStringList attributes;
            const QDomNamedNodeMap map = n.attributes();
            for (int i = 0; i < map.count(); ++i) {
                const QDomNode a = map.item(i);
                attributes << QStringLiteral("%1 {%2} %3=\"%4\"").arg(a.nodeName(), a.namespaceURI(), a.localName(),
                                                                     a.nodeValue());
            }
            attributes.sort();
            lines << line + QLatin1Char(' ') + attributes.join(QLatin1Char(' '));
            break;
        }
        case QDomNode::CDATASectionNode:
            lines << indent + QStringLiteral("cdata ") + n.nodeValue();
            break;
        case QDomNode::CommentNode:
            lines << indent + QStringLiteral("comment ") + n.nodeValue();
            break;
        case QDomNode::ProcessingInstructionNode:
            lines << indent + QStringLiteral("pi %1 %2").arg(n.nodeName(), n.nodeValue());
            break;
        case QDomNode::EntityReferenceNode:
            lines << indent + QStringLiteral("entity reference ") + n.nodeName();
            break;
        default:
            lines << indent + QStringLiteral("node %1 %2").arg(n.nodeType()).arg(n.nodeName());
            break;
        }
        for (QDomNode c = n.lastChild(); !c.isNull(); c = c.previousSibling())
            stack.append({c, step.depth + 1});
    }
    flush();
    return lines;
}

QStringList describe(const QDomDocument &document)
{
    QStringList lines = describe(static_cast<const QDomNode &>(document));
    lines.prepend(QStringLiteral("doctype %1 %2 %3")
                      .arg(document.doctype().name(), document.doctype().publicId(), document.doctype().systemId()));
    return lines;
}

// Every XML file of the demo host, the language files, the start centre's plug-in list, the
// screen designer's catalogue and the tests' fixtures.
QStringList validFiles()
{
    QStringList files;
    for (const QString &folder : {QStringLiteral("tools/hostsim/demo"), QStringLiteral("LANG"),
                                  QStringLiteral("tests/ZAVVOG/fixtures"), QStringLiteral("tests/Duravo/TRANSLATION"),
                                  QStringLiteral("tests/Duravo/CONFIG"), QStringLiteral("PLUGINS/Scenor"),
                                  QStringLiteral("tests/fuzz/corpus")}) {
        QDirIterator it(kProject + QLatin1Char('/') + folder, {QStringLiteral("*.xml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    files << kProject + QStringLiteral("/Marvolt/ZAVPLUGIN_CFG.xml");
    files.sort();
    return files;
}

QByteArray utf16(const QString &text, bool littleEndian)
{
    // Qt's 16-bit codecs write a byte-order mark of their own: one mark only, so that a row that
    // cuts the mark off reads a text without one.
    QTextCodec *codec = QTextCodec::codecForName(littleEndian ? "UTF-16LE" : "UTF-16BE");
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QByteArray body = codec->fromUnicode(text.constData(), text.size(), &state);
    return QByteArray(littleEndian ? "\xFF\xFE" : "\xFE\xFF") + body;
}

enum class Route { Dom, Sax };

// What the layer makes of the bytes on one route, and how long it took.
struct Reading
{
    ZAVXmlReader::Result result;
    QDomDocument document;
    QStringList events;
    qint64 ms = 0;
};

// The processor time of this thread: what other processes of a loaded machine take from it does
// not count against the reader.
qint64 threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

Reading readOn(Route route, const QByteArray &bytes)
{
    Reading reading;
    const qint64 start = threadCpuMs();
    if (route == Route::Dom) {
        reading.result = ZAVXmlReader::readDom(reading.document, bytes);
    } else {
        ZavTest::SaxRecorder recorder;
        reading.result = ZAVXmlReader::read(&recorder, bytes);
        reading.events = recorder.log;
    }
    reading.ms = threadCpuMs() - start;
    return reading;
}

} // namespace

Q_DECLARE_METATYPE(Route)

class TestZavXmlReader : public QObject
{
    Q_OBJECT

private slots:
    void sameTreeAsQtsDom_data();
    void sameTreeAsQtsDom();
    void sameEventsAsQtsSimpleReader_data();
    void sameEventsAsQtsSimpleReader();
    void encodings_data();
    void encodings();
    void attributesKeptByAHandlerStayAsTheyWere();
    void prefixMappings();
    void brokenSurrogatesBecomeReplacementCharacters();
    void sixteenBitSurrogates_data();
    void sixteenBitSurrogates();
    void sixteenBitWithoutMark_data();
    void sixteenBitWithoutMark();
    void beginningOfAnotherEncodingRefused_data();
    void beginningOfAnotherEncodingRefused();
    void textWithNulsNotReadAsSixteenBit();
    void refusedInTime_data();
    void refusedInTime();
    void boundsAtTheirLimit_data();
    void boundsAtTheirLimit();
    void entityBudgets_data();
    void entityBudgets();
    void noPartialResult();
    void checkReadsAsTheDom_data();
    void checkReadsAsTheDom();
    void handlerStops();
    void writtenOutAndReadAgain_data();
    void writtenOutAndReadAgain();
    void settersAndDevices();
    void growthDom_data();
    void growthDom();
    void growthSax_data();
    void growthSax();
    void namesKeptFillUpInsideATag_data();
    void namesKeptFillUpInsideATag();
    void keptBetweenReadingsIsBounded();
    void largeDocumentLeavesItsParserKept();
    void documentReadWhereItLies_data();
    void documentReadWhereItLies();

private:
    static void growthRows(Route route);
    static void growth();
};

void TestZavXmlReader::sameTreeAsQtsDom_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("namespaceProcessing");
    for (const QString &file : validFiles()) {
        QFile f(file);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(file));
        const QByteArray bytes = f.readAll();
        const QString name = QDir(kProject).relativeFilePath(file);
        QTest::addRow("%s", qPrintable(name)) << bytes << false;
        QTest::addRow("%s, namespaces", qPrintable(name)) << bytes << true;
    }
    const QByteArray nbsp = "<!DOCTYPE r [<!ENTITY nbsp \"&#160;\">]><r><a>x&nbsp;y</a><b t=\"&nbsp;1\">&nbsp;</b></r>";
    QTest::newRow("&nbsp; declared as a character reference") << nbsp << false;
    QTest::newRow("&nbsp; declared as a character reference, namespaces") << nbsp << true;
    const QByteArray sameDefault =
        "<r xmlns=\"urn:a\"><s xmlns=\"urn:a\"><t xmlns=\"urn:a\" a=\"1\"/></s><u xmlns=\"urn:b\"><v/></u><w/></r>";
    QTest::newRow("the same default namespace on nested levels") << sameDefault << true;
    QTest::newRow("the same default namespace on nested levels, no namespaces") << sameDefault << false;
    QTest::newRow("prefixes, attributes and the xml prefix")
        << QByteArray("<p:r xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" q:a=\"1\" b=\"2\" xml:lang=\"de\">"
                      "<q:s p:c=\"3\"/><t xmlns=\"urn:d\"/></p:r>")
        << true;
    QTest::newRow("an undeclared &nbsp; is skipped") << QByteArray("<r>a&nbsp;b<c>&nbsp;</c></r>") << false;
    QTest::newRow("declaration, document type, comments, instructions, CDATA")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<!DOCTYPE r>\n<!-- c -->"
                      "<?pi data?><r><!--in--><![CDATA[ <x> ]]>t<?q d?></r><!--after-->")
        << false;
    QTest::newRow("white space only text is dropped, text around it kept")
        << QByteArray("<r>\n  <a> x </a>\n  <b>\t</b> <c/>y\n</r>") << false;
    // Vertical tabs and form feeds are white space to Qt's readers; read through stand-ins, such
    // text is dropped all the same, beside an undeclared entity too.
    QTest::newRow("white space of vertical tabs and form feeds is dropped")
        << QByteArray("<r><a/>\x0b<b/>\x0c&#11; <c/>x\x0by<d>\x0c&e;\x0b</d></r>") << false;
    QTest::newRow("control characters in namespace names")
        << QByteArray("<r xmlns:p=\"u\x1dv\" xmlns=\"d&#7;\"><p:a p:b=\"1\"/><c/></r>") << true;
    QTest::newRow("control characters in a system identifier")
        << QByteArray("<!DOCTYPE r SYSTEM \"a\x1d" "b\"><r/>") << false;
    // Not namespace-well-formed: of the attributes that share a local name and no namespace, the
    // tree keeps one (the first one's place, the last one's value and prefix).
    QTest::newRow("attributes sharing a local name under an undeclared or empty prefix")
        << QByteArray("<r p:a=\"1\" a=\"2\"><s :b=\"3\" b=\"4\"/><t :c=\"5\"/></r>") << true;
    // Not namespace-well-formed either: QDom makes no element of a name with an empty local part,
    // so the tree cannot hold it and what it contains; the document is not read.
    QTest::newRow("an element name with an empty local part, namespaces")
        << QByteArray("<r><a/><p:><b>text</b></p:><c/></r>") << true;
    QTest::newRow("an element name with an empty local part, no namespaces")
        << QByteArray("<r><a/><p:><b>text</b></p:><c/></r>") << false;
    // 16-bit text without a byte-order mark or a declaration, known by the NUL in its first bytes.
    const QString wide = QStringLiteral("<r a=\"Gr\u00fc\u00dfe \u20ac\">\u00e4 \U00010000</r>");
    QTest::newRow("UTF-16 little endian without a mark") << utf16(wide, true).mid(2) << false;
    QTest::newRow("UTF-16 big endian without a mark") << utf16(wide, false).mid(2) << false;
    QTest::newRow("UTF-16 without a mark, a letter of two bytes")
        << finding(QStringLiteral("utf16-without-mark-a-umlaut.xml")) << false;
    QTest::newRow("a display in UTF-16 without a mark")
        << finding(QStringLiteral("display-utf16-without-mark-label-text-garbled.xml")) << true;
    QTest::newRow("an encoding nobody knows is read as UTF-8")
        << QStringLiteral("<?xml version=\"1.0\" encoding=\"x-unknown-8\"?><r a=\"Gr\u00fc\u00dfe\">\u00e4</r>").toUtf8()
        << false;
    // (Qt's reader cuts a reference beyond the 16-bit plane to 16 bits; the layer does not.)
    QTest::newRow("character references and predefined entities")
        << QByteArray("<r a=\"&lt;&#x41;&quot;\">&amp;&#65;&gt;&apos;&#x20AC;</r>") << false;
    QTest::newRow("entities with text and markup")
        << QByteArray("<!DOCTYPE r [<!ENTITY t \"text\"><!ENTITY m \"<b>&t;</b>\">]><r>&t;&m;<c>&m;</c></r>") << false;
    // The attribute lists' defaults are no attributes of the document: Qt's readers never gave
    // them, nor bound a namespace declared by default.
    const QByteArray defaults = "<!DOCTYPE r [<!ATTLIST e x CDATA \"d\" y CDATA #IMPLIED z ID #IMPLIED>"
                                "<!ATTLIST r xmlns:p CDATA \"urn:p\" xmlns CDATA \"urn:d\">]>"
                                "<r><e/><e x=\"w\" y=\"v\"/><p:a/><e y=\"1\"/></r>";
    QTest::newRow("attribute defaults of the document type") << defaults << false;
    QTest::newRow("attribute defaults of the document type, namespaces") << defaults << true;
    QTest::newRow("attribute defaults of 64,000 characters on 4,000 elements")
        << finding(QStringLiteral("attribute-default-64k-4000-elements.xml.gz")) << false;
    // Parameter entities of the internal subset are read.
    QTest::newRow("a parameter entity declares an entity")
        << finding(QStringLiteral("parameter-entity-declares-entity.xml")) << false;
    QTest::newRow("a parameter entity declares an attribute list and brings a comment")
        << QByteArray("<!DOCTYPE r [<!ENTITY % a \"<!ATTLIST r q CDATA 'x'><!ENTITY t 'T'>\"><!ENTITY % c '<!--c-->'>"
                      "%a;%c;]><r a=\"&t;\">&t;</r>")
        << false;
    // A character is read as written, also where it looks like a byte-order mark.
    QTest::newRow("U+FEFF at the start of a value and a text")
        << finding(QStringLiteral("zero-width-no-break-space-at-value-start.xml")) << false;
    QTest::newRow("U+FEFF at the start of values, texts and namespace names")
        << QByteArray("<r xmlns:p=\"\xEF\xBB\xBFu\" xmlns=\"\xEF\xBB\xBF\"><p:a p:b=\"\xEF\xBB\xBF\xEF\xBB\xBF\">"
                      "\xEF\xBB\xBF</p:a><b c=\"\xEF\xBB\xBF&#29;\">\xEF\xBB\xBF&#29;<!--\xEF\xBB\xBF--></b></r>")
        << true;
    QTest::newRow("an entity value that opens a comment, a control-character reference behind")
        << finding(QStringLiteral("entity-value-opens-a-comment-then-control-reference.xml")) << false;
    QTest::newRow("literals of the document type that look like comments, sections and instructions")
        << QByteArray("<!DOCTYPE r SYSTEM \"<?\" [<!ENTITY a \"it's <![CDATA[\"><!-- \" --><!ENTITY b '\"<?'>]>"
                      "<r v=\"&#29;\">&#29;<!--&#29;-->&#30;</r>")
        << false;
    QTest::newRow("a referenced noncharacter beside a control-character reference")
        << finding(QStringLiteral("noncharacter-reference-beside-control-reference.xml")) << false;
    QTest::newRow("referenced noncharacters of every kind beside a control character")
        << QByteArray("<!DOCTYPE r [<!ENTITY n \"&#xFDD0;&#xFDDD;\">]>"
                      "<r v=\"&#xFDD0;&#64977;&#xFDEF;\x1d\">&#xFDD0;&#xfdd1;\x1d&#xFDEF;&n;&#xFDF0;</r>")
        << false;
}

void TestZavXmlReader::sameTreeAsQtsDom()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, namespaceProcessing);
    QDomDocument qt;
    const bool qtRead = qt.setContent(bytes, namespaceProcessing);
    QDomDocument layer;
    const ZAVXmlReader::Result result =
        ZAVXmlReader::readDom(layer, bytes, ZAVXmlReader::domOptions(namespaceProcessing));
    // A file that is no XML (a fixture of two documents, text after the root) is refused by both.
    QCOMPARE(result.ok, qtRead);
    if (!qtRead)
        return;
    QCOMPARE(describe(layer), describe(qt));
    // And from the decoded text, as callers holding a string read it.
    QDomDocument fromText;
    QVERIFY(ZAVXmlReader::readDom(fromText, ZAVXmlReader::decode(bytes), ZAVXmlReader::domOptions(namespaceProcessing))
                .ok);
    QCOMPARE(describe(fromText), describe(qt));
}

void TestZavXmlReader::sameEventsAsQtsSimpleReader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("namespaceProcessing");
    for (const QString &file : {QStringLiteral("tools/hostsim/demo/main-menu.xml"),
                                QStringLiteral("tools/hostsim/demo/stock-list.xml"),
                                QStringLiteral("tools/hostsim/demo/form.xml"),
                                QStringLiteral("PLUGINS/Scenor/XML/Keyboard_alpha.xml")}) {
        QFile f(kProject + QLatin1Char('/') + file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QTest::addRow("%s", qPrintable(file)) << bytes << true;
        QTest::addRow("%s, no namespaces", qPrintable(file)) << bytes << false;
    }
    const QByteArray names = "<p:r xmlns:p=\"urn:p\" xmlns=\"urn:d\" a=\"1\" p:b=\"2\"><s xmlns:p=\"urn:p\"/><p:t/></p:r>";
    QTest::newRow("namespaces") << names << true;
    QTest::newRow("namespaces off: declarations are attributes") << names << false;
    QTest::newRow("an undeclared prefix has no namespace") << QByteArray("<q:r q:a=\"1\"/>") << true;
    QTest::newRow("white space between elements is reported") << QByteArray("<r>\n <a/> \n</r>") << true;
    QTest::newRow("control characters in namespace names")
        << QByteArray("<r xmlns:p=\"u\x1dv\" xmlns=\"d&#7;\"><p:a p:b=\"1\"/><c/></r>") << true;
    QTest::newRow("attributes sharing a local name under an undeclared or empty prefix")
        << QByteArray("<r p:a=\"1\" a=\"2\"><s :b=\"3\" b=\"4\"/><t :c=\"5\"/></r>") << true;
    QTest::newRow("an element name with an empty local part")
        << QByteArray("<r><a/><p:><b>text</b></p:><c/></r>") << true;
    const QByteArray defaults = "<!DOCTYPE r [<!ATTLIST e x CDATA \"d\"><!ATTLIST r xmlns:p CDATA \"urn:p\">]>"
                                "<r><e/><e x=\"w\"/><p:a/></r>";
    QTest::newRow("attribute defaults of the document type") << defaults << true;
    QTest::newRow("attribute defaults of the document type, no namespaces") << defaults << false;
    QTest::newRow("U+FEFF at the start of values and texts")
        << QByteArray("<r a=\"\xEF\xBB\xBFx\" xmlns:p=\"\xEF\xBB\xBF\">\xEF\xBB\xBFy<p:s/>\xEF\xBB\xBF</r>") << true;
    // One tag after another with more, fewer, none and other attributes; values of every length
    // around eight bytes, empty, and with characters of two and three bytes, read twice.
    const QByteArray shapes = QStringLiteral(
        "<r a=\"1\" b=\"22\" c=\"\u00e4\"><s/><t x=\"\" y=\"12345678\" z=\"123456789\"/>"
        "<u xmlns:p=\"urn:p\" p:a=\"1\" a=\"Gr\u00f6\u00df\"/><t x=\"\" y=\"1234567\"/><t y=\"12345678\"/>"
        "<v xmlns:p=\"urn:q\" p:q=\"\u00e4\u20ac\" w=\"\u20ac\u20ac\u20ac\"/><t x=\"\" y=\"12345678\" "
        "z=\"123456789\"/><s/><v xmlns:p=\"urn:q\" p:q=\"\u00e4\u20ac\" w=\"\u20ac\u20ac\u20ac\"/></r>").toUtf8();
    QTest::newRow("attributes of one tag after another") << shapes << true;
    // More distinct short values than the reader keeps, then the first of them again.
    QByteArray many = "<r>";
    for (int i = 0; i < 6000; ++i)
        many += "<v a=\"" + QByteArray::number(i, 36) + "\" b=\"" + QByteArray::number(i) + "\"/>";
    for (int i = 0; i < 50; ++i)
        many += "<v a=\"" + QByteArray::number(i, 36) + "\" b=\"" + QByteArray::number(i) + "\"/>";
    QTest::newRow("thousands of distinct short values") << many + "</r>" << false;
    QTest::newRow("attributes of one tag after another, no namespaces") << shapes << false;
    // Values alike in their first eight or sixteen bytes, each after the other, and values of
    // fifteen to seventeen bytes: none is taken for another.
    const QByteArray alike = "<r><v a=\"A-01-02-01\" b=\"A-01-02-01x\"/><v a=\"A-01-02-02\" b=\"A-01-02-01\"/>"
                             "<v a=\"0123456789abcdef\" b=\"0123456789abcdeg\" c=\"0123456789abcde\"/>"
                             "<v a=\"0123456789abcdef0\" b=\"0123456789abcdef\" c=\"0123456789abcdef1\"/>"
                             "<v a=\"12345678\" b=\"123456789\" c=\"12345678\"/></r>";
    QTest::newRow("values alike in their first bytes") << alike << true;
    QTest::newRow("values alike in their first bytes, no namespaces") << alike << false;
    // The same short values with and without control characters, written and referenced, in a
    // document that needs stand-ins: the values read before are not taken for them.
    QTest::newRow("short values with control characters")
        << QByteArray("<r><v a=\"ab\" b=\"a&#29;b\" c=\"A-01\x1d" "02-01\"/><v a=\"a&#29;b\" b=\"ab\" c=\"A-01-02-01\"/>"
                      "<v a=\"\x0b\" b=\"&#12;\"/></r>")
        << true;
    // Tags of the same names under other bindings of their prefix, and unprefixed ones under
    // another default namespace.
    QTest::newRow("the same names under other bindings")
        << QByteArray("<r xmlns:p=\"urn:1\"><p:e p:a=\"1\" a=\"1\"/><s xmlns:p=\"urn:2\" xmlns=\"urn:3\">"
                      "<p:e p:a=\"1\" a=\"1\"/><e a=\"1\"/></s><p:e p:a=\"1\" a=\"1\"/><e a=\"1\"/></r>")
        << true;
    // More distinct element and attribute names than the reader looks among first, in turns and
    // nested: each is found as itself.
    QByteArray crowd = "<r>";
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 300; ++i) {
            const QByteArray n = QByteArray::number(i * 7 % 300);
            crowd += "<e" + n + " a" + n + "=\"1\" b" + QByteArray::number(i) + "=\"2\"><f" + n + "/></e" + n + ">";
        }
    }
    QTest::newRow("hundreds of element and attribute names") << crowd + "</r>" << true;
}

void TestZavXmlReader::attributesKeptByAHandlerStayAsTheyWere()
{
    // A handler may keep the attributes it was given (the object parser hands them on); later
    // tags do not change what it kept.
    class Keeper : public QXmlDefaultHandler
    {
    public:
        static QString describe(const QXmlAttributes &attributes)
        {
            QString text;
            for (int i = 0; i < attributes.count(); ++i)
                text += QStringLiteral("[{%1} %2 %3 = \"%4\"]")
                            .arg(attributes.uri(i), attributes.localName(i), attributes.qName(i), attributes.value(i));
            return text;
        }
        bool startElement(const QString &, const QString &, const QString &, const QXmlAttributes &attributes) override
        {
            heard.append(describe(attributes));
            kept.append(attributes);
            return true;
        }
        QStringList heard;
        QVector<QXmlAttributes> kept;
    };
    const QByteArray bytes = "<r a=\"1\" b=\"2\"><s a=\"3\" b=\"4\" c=\"5\"/><s a=\"6\"/><s/>"
                             "<s xmlns:p=\"urn:p\" p:a=\"7\" b=\"8\"/><s a=\"9\" b=\"10\"/></r>";
    for (bool namespaceProcessing : {true, false}) {
        Keeper keeper;
        QVERIFY(ZAVXmlReader::read(&keeper, bytes, ZAVXmlReader::saxOptions(namespaceProcessing)).ok);
        QStringList keptNow;
        for (const QXmlAttributes &attributes : qAsConst(keeper.kept))
            keptNow << Keeper::describe(attributes);
        QCOMPARE(keptNow, keeper.heard);
        QCOMPARE(keeper.heard.at(2), QStringLiteral("[{} %1 a = \"6\"]").arg(namespaceProcessing ? "a" : ""));
    }
}

void TestZavXmlReader::sameEventsAsQtsSimpleReader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, namespaceProcessing);
    ZavTest::SaxRecorder qt;
    QXmlSimpleReader reader;
    reader.setFeature(QStringLiteral("http://xml.org/sax/features/namespaces"), namespaceProcessing);
    reader.setFeature(QStringLiteral("http://xml.org/sax/features/namespace-prefixes"), !namespaceProcessing);
    reader.setContentHandler(&qt);
    QXmlInputSource source;
    source.setData(bytes);
    QVERIFY(reader.parse(&source));
    ZavTest::SaxRecorder layer;
    const ZAVXmlReader::Result result =
        ZAVXmlReader::read(&layer, bytes, ZAVXmlReader::saxOptions(namespaceProcessing));
    QVERIFY2(result.ok, qPrintable(result.errorString));
    QCOMPARE(layer.log, qt.log);
}

void TestZavXmlReader::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("declaredCharset");
    QTest::addColumn<QString>("text");
    const QString umlauts = QStringLiteral("Gr\u00fc\u00dfe \u00e4\u00f6 \u20ac");
    const QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"%1\">%1</r>").arg(umlauts);
    QTest::newRow("UTF-16 little endian") << utf16(doc, true) << QByteArray() << umlauts;
    QTest::newRow("UTF-16 big endian") << utf16(doc, false) << QByteArray() << umlauts;
    QTest::newRow("UTF-16 without declaration") << utf16(QStringLiteral("<r a=\"%1\">%1</r>").arg(umlauts), true)
                                                << QByteArray() << umlauts;
    const QString latin = QStringLiteral("Gr\u00fc\u00dfe \u00e4\u00f6");
    const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"" + latin.toLatin1() + "\">"
        + latin.toLatin1() + "</r>";
    QTest::newRow("Latin-1") << latin1 << QByteArray() << latin;
    QTest::newRow("Latin-1 named latin1")
        << QByteArray(latin1).replace("ISO-8859-1", "latin1") << QByteArray() << latin;
    QTest::newRow("Latin-1 from the transport") << QByteArray("<r a=\"" + latin.toLatin1() + "\">" + latin.toLatin1()
                                                              + "</r>")
                                                << QByteArray("ISO-8859-1") << latin;
    QTest::newRow("the declaration before the transport")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"" + latin.toUtf8() + "\">" + latin.toUtf8()
                      + "</r>")
        << QByteArray("ISO-8859-1") << latin;
    // Only the declaration names the encoding (Qt's reader took it from any first instruction
    // whose target begins with "xml").
    QTest::newRow("an instruction named like the declaration does not choose the encoding")
        << QByteArray("<?xml-stylesheet href=\"s.xsl\" encoding=\"ISO-8859-1\"?><r a=\"" + latin.toUtf8() + "\">"
                      + latin.toUtf8() + "</r>")
        << QByteArray() << latin;
    QTest::newRow("windows-1252 through a codec")
        << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"\x80\">\x80</r>") << QByteArray()
        << QStringLiteral("\u20ac");
    QTest::newRow("UTF-7") << ZavTest::utf7Markup("<r a=\"+AOQ-\">+AOQ-</r>") << QByteArray()
                           << QStringLiteral("\u00e4");
    QTest::newRow("UTF-8 with a byte-order mark")
        << QByteArray("\xEF\xBB\xBF<r a=\"" + latin.toUtf8() + "\">" + latin.toUtf8() + "</r>") << QByteArray()
        << latin;
    // The declaration is found however much white space it holds.
    const QString longDeclaration =
        QStringLiteral("<?xml version=\"1.0\"") + QString(1100, QLatin1Char(' ')) + QStringLiteral(" encoding=\"UTF-16\"?>");
    QTest::newRow("UTF-16 with a declaration past 1,024 bytes")
        << utf16(longDeclaration + QStringLiteral("<r a=\"%1\">%1</r>").arg(umlauts), true) << QByteArray() << umlauts;
    const QByteArray longLatin = "<?xml version=\"1.0\"" + QByteArray(1100, ' ') + "encoding=\"ISO-8859-1\"?><r a=\""
        + latin.toLatin1() + "\">" + latin.toLatin1() + "</r>";
    QTest::newRow("Latin-1 with a declaration past 1,024 bytes") << longLatin << QByteArray() << latin;
    if (QTextCodec *ebcdic = QTextCodec::codecForName("IBM037")) {
        QTest::newRow("EBCDIC (IBM037)")
            << ebcdic->fromUnicode(QStringLiteral("<?xml version=\"1.0\" encoding=\"IBM037\"?><r a=\"%1\">%1</r>")
                                       .arg(latin))
            << QByteArray() << latin;
    }
}

void TestZavXmlReader::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, declaredCharset);
    QFETCH(QString, text);
    for (const bool dom : {true, false}) {
        ZAVXmlReader::Options options = dom ? ZAVXmlReader::domOptions() : ZAVXmlReader::saxOptions();
        options.declaredCharset = declaredCharset;
        if (dom) {
            QDomDocument document;
            const ZAVXmlReader::Result result = ZAVXmlReader::readDom(document, bytes, options);
            QVERIFY2(result.ok, qPrintable(result.errorString));
            QCOMPARE(document.documentElement().text(), text);
            QCOMPARE(document.documentElement().attribute(QStringLiteral("a")), text);
        } else {
            ZavTest::SaxRecorder recorder;
            const ZAVXmlReader::Result result = ZAVXmlReader::read(&recorder, bytes, options);
            QVERIFY2(result.ok, qPrintable(result.errorString));
            QVERIFY2(recorder.log.contains(QStringLiteral("text ") + text), qPrintable(recorder.log.join('\n')));
        }
    }
    // The text the layer decodes is the one it reads.
    if (declaredCharset.isEmpty())
        QVERIFY(ZAVXmlReader::decode(bytes).contains(text));
}

void TestZavXmlReader::prefixMappings()
{
    class Mappings : public ZavTest::SaxRecorder
    {
    public:
        bool startPrefixMapping(const QString &prefix, const QString &uri) override
        {
            log << QStringLiteral("map %1=%2").arg(prefix, uri);
            return true;
        }
        bool endPrefixMapping(const QString &prefix) override
        {
            log << QStringLiteral("unmap %1").arg(prefix);
            return true;
        }
    };
    const QByteArray bytes = "<r xmlns:b=\"urn:b\" xmlns:a=\"urn:a\" xmlns=\"urn:d\"><s xmlns:a=\"urn:a\" "
                             "xmlns:c=\"urn:c\"/><t xmlns:a=\"urn:x\"/></r>";
    Mappings qt;
    QXmlSimpleReader reader;
    reader.setContentHandler(&qt);
    QXmlInputSource source;
    source.setData(bytes);
    QVERIFY(reader.parse(&source));
    Mappings layer;
    QVERIFY(ZAVXmlReader::read(&layer, bytes).ok);
    QCOMPARE(layer.log, qt.log);
}

// A codec's text of broken input (UTF-7 whose base64 ends inside a pair) and a string cut inside a
// pair: each lone surrogate is read as U+FFFD, on every route the same.
void TestZavXmlReader::brokenSurrogatesBecomeReplacementCharacters()
{
    QString text = QStringLiteral("<r a=\"xy\">xy</r>");
    text[7] = QChar(0xD800);
    text[10] = QChar(0xDC00);
    QDomDocument document;
    QVERIFY(ZAVXmlReader::readDom(document, text).ok);
    QCOMPARE(document.documentElement().text(), QStringLiteral("\uFFFDy"));
    QCOMPARE(document.documentElement().attribute(QStringLiteral("a")), QStringLiteral("x\uFFFD"));
    // "+2D8-" is a lone high surrogate in UTF-7.
    const QByteArray utf7 = "<?xml version=\"1.0\" encoding=\"UTF-7\"?><r>a+2D8-b</r>";
    QVERIFY(ZAVXmlReader::readDom(document, utf7).ok);
    QCOMPARE(document.documentElement().text(), QStringLiteral("a\uFFFDb"));
}

void TestZavXmlReader::sixteenBitSurrogates_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text"); // the root's text when read
    QTest::addColumn<int>("line");     // where the lone surrogate lies, 0 when read
    QTest::addColumn<int>("column");
    auto text = [](std::initializer_list<ushort> units) {
        QString out;
        for (ushort u : units)
            out.append(QChar(u));
        return out;
    };
    const struct
    {
        const char *name;
        QString document;
        QString text;
        int line;
        int column;
    } rows[] = {
        {"a lone high surrogate before a letter", text({'<', 'r', '>', 'x', 0xD800, 'x', '<', '/', 'r', '>'}), {}, 1, 5},
        {"a lone high surrogate at the end", QStringLiteral("<r>x</r>") + QChar(0xD800), {}, 1, 9},
        {"a lone high surrogate before a pair",
         text({'<', 'r', '>', 0xDBFF, 0xD83D, 0xDE00, '<', '/', 'r', '>'}), {}, 1, 4},
        {"a lone low surrogate", text({'<', 'r', '>', 'x', 0xDC00, 'x', '<', '/', 'r', '>'}), {}, 1, 5},
        {"a lone surrogate in a value on the second line",
         text({'<', 'r', '\r', '\n', 'a', '=', '"', 0xDFFF, '"', '/', '>'}), {}, 2, 4},
        {"a lone surrogate beside a reference",
         text({'<', 'r', '>', '&', 'a', 'm', 'p', ';', 0xD800, 'x', '<', '/', 'r', '>'}), {}, 1, 9},
        {"a lone surrogate in a comment", text({'<', 'r', '>', '<', '!', '-', '-', 0xDC00, '-', '-', '>', '<', '/', 'r', '>'}),
         {}, 1, 8},
        {"a lone surrogate in an instruction",
         text({'<', 'r', '>', '<', '?', 'p', ' ', 0xD800, '?', '>', '<', '/', 'r', '>'}), {}, 1, 8},
        {"a pair", text({'<', 'r', '>', 'x', 0xD83D, 0xDE00, 'x', '<', '/', 'r', '>'}),
         text({'x', 0xD83D, 0xDE00, 'x'}), 0, 0},
        {"a pair beside a reference", text({'<', 'r', '>', '&', 'a', 'm', 'p', ';', 0xDBFF, 0xDFFF, '<', '/', 'r', '>'}),
         text({'&', 0xDBFF, 0xDFFF}), 0, 0},
    };
    for (const Route route : {Route::Dom, Route::Sax}) {
        const char *suffix = route == Route::Dom ? "DOM" : "SAX";
        for (const auto &row : rows) {
            for (const bool little : {true, false}) {
                QTest::addRow("%s, %s, %s", row.name, little ? "little endian" : "big endian", suffix)
                    << route << utf16(row.document, little) << row.text << row.line << row.column;
                // Without a mark the NUL in the first two bytes tells the order, as to the parser.
                QTest::addRow("%s, %s without a mark, %s", row.name, little ? "little endian" : "big endian", suffix)
                    << route << utf16(row.document, little).mid(2) << row.text << row.line << row.column;
            }
            // Without a byte-order mark (the 16-bit "<?" tells the order), the declaration counts.
            const QString declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
            QTest::addRow("%s, declared, %s", row.name, suffix)
                << route << utf16(declaration + row.document, false).mid(2) << row.text << row.line
                << (row.line == 1 ? row.column + int(declaration.size()) : row.column);
        }
        QTest::addRow("the finding, %s", suffix)
            << route << finding(QStringLiteral("utf16-lone-high-surrogate-before-a-letter.xml")) << QString() << 1 << 5;
        QTest::addRow("the finding without a mark, %s", suffix)
            << route << finding(QStringLiteral("utf16-without-mark-lone-surrogate-read.xml")) << QString() << 1 << 4;
    }
}

// The parser takes a 16-bit high surrogate and whatever follows it for one character: a surrogate
// without its partner is not well-formed and refused where it lies, a pair is one character.
void TestZavXmlReader::sixteenBitSurrogates()
{
    QFETCH(Route, route);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, column);
    QVERIFY(!bytes.isEmpty());
    const Reading reading = readOn(route, bytes);
    // The check and the decoding tell the same as the reading.
    const ZAVXmlReader::Result checked =
        ZAVXmlReader::check(bytes, route == Route::Dom ? ZAVXmlReader::domOptions() : ZAVXmlReader::saxOptions());
    QCOMPARE(checked.ok, reading.result.ok);
    QCOMPARE(checked.errorString, reading.result.errorString);
    QCOMPARE(checked.line, reading.result.line);
    QCOMPARE(checked.column, reading.result.column);
    QCOMPARE(ZAVXmlReader::decode(bytes).isNull(), line != 0);
    if (line == 0) {
        QVERIFY2(reading.result.ok, qPrintable(reading.result.errorString));
        if (route == Route::Dom)
            QCOMPARE(reading.document.documentElement().text(), text);
        else
            QVERIFY2(reading.events.contains(QStringLiteral("text ") + text), qPrintable(reading.events.join('\n')));
        return;
    }
    QVERIFY(!reading.result.ok);
    QVERIFY(!reading.result.refused);
    QVERIFY(reading.document.isNull());
    QVERIFY2(reading.result.errorString.contains(QLatin1String("surrogate")), qPrintable(reading.result.errorString));
    QCOMPARE(reading.result.line, qint64(line));
    QCOMPARE(reading.result.column, qint64(column));
}

void TestZavXmlReader::sixteenBitWithoutMark_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("declaredCharset");
    QTest::addColumn<QString>("element");   // the element looked at
    QTest::addColumn<QString>("attribute"); // its attribute looked at; its text when empty
    QTest::addColumn<QString>("value");
    const QString text = QStringLiteral("Gr\u00fc\u00dfe \u00e4 \u20ac \U00010000");
    const QString document = QStringLiteral("<r a=\"%1\">%1</r>").arg(text);
    const QString r = QStringLiteral("r");
    const QString a = QStringLiteral("a");
    for (const bool little : {true, false}) {
        const char *order = little ? "little endian" : "big endian";
        const QByteArray bytes = utf16(document, little).mid(2);
        QTest::addRow("%s, text", order) << bytes << QByteArray() << r << QString() << text;
        QTest::addRow("%s, value", order) << bytes << QByteArray() << r << a << text;
        QTest::addRow("%s, white space first", order)
            << utf16(QStringLiteral("\r\n ") + document, little).mid(2) << QByteArray() << r << a << text;
        // The bytes tell 16-bit text whatever 8-bit charset the transport names, as a 16-bit "<?" does.
        for (const char *charset : {"UTF-16", little ? "UTF-16LE" : "UTF-16BE", "UTF-8", "ISO-8859-1", "x-unknown"})
            QTest::addRow("%s, the transport says %s", order, charset) << bytes << QByteArray(charset) << r << a << text;
    }
    QTest::newRow("the finding: a letter of two bytes")
        << finding(QStringLiteral("utf16-without-mark-a-umlaut.xml")) << QByteArray() << a << QString()
        << QStringLiteral("\u00e4");
    QTest::newRow("the finding: a display's label")
        << finding(QStringLiteral("display-utf16-without-mark-label-text-garbled.xml")) << QByteArray()
        << QStringLiteral("Label") << QStringLiteral("T") << QStringLiteral("Gr\u00fc\u00dfe");
}

// 16-bit text without a byte-order mark, whose order the parser takes from the NUL in its first two
// bytes, is read as 16-bit text on every route: a tree, the screens' events, the check and the
// decoding (it was taken for UTF-8, its ill-formed bytes replaced, and the parser then read the
// replacements as 16-bit text).
void TestZavXmlReader::sixteenBitWithoutMark()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, declaredCharset);
    QFETCH(QString, element);
    QFETCH(QString, attribute);
    QFETCH(QString, value);
    QVERIFY(!bytes.isEmpty());
    ZAVXmlReader::Options dom = ZAVXmlReader::domOptions();
    dom.declaredCharset = declaredCharset;
    QDomDocument document;
    const ZAVXmlReader::Result read = ZAVXmlReader::readDom(document, bytes, dom);
    QVERIFY2(read.ok, qPrintable(read.errorString));
    const QDomElement e = document.elementsByTagName(element).at(0).toElement();
    QVERIFY(!e.isNull());
    QCOMPARE(attribute.isEmpty() ? e.text() : e.attribute(attribute), value);

    ZAVXmlReader::Options sax = ZAVXmlReader::saxOptions();
    sax.declaredCharset = declaredCharset;
    ZavTest::SaxRecorder recorder;
    const ZAVXmlReader::Result heard = ZAVXmlReader::read(&recorder, bytes, sax);
    QVERIFY2(heard.ok, qPrintable(heard.errorString));
    const QString event = attribute.isEmpty() ? QStringLiteral("text ") + value
                                              : QStringLiteral(" %1 = \"%2\" ").arg(attribute, value);
    const bool found = std::any_of(recorder.log.cbegin(), recorder.log.cend(),
                                   [&](const QString &line) { return line.contains(event); });
    QVERIFY2(found, qPrintable(recorder.log.join('\n')));

    const ZAVXmlReader::Result checked = ZAVXmlReader::check(bytes, dom);
    QVERIFY2(checked.ok, qPrintable(checked.errorString));
    QTextCodec *codec = QTextCodec::codecForName(bytes.at(0) == 0 ? "UTF-16BE" : "UTF-16LE");
    QCOMPARE(ZAVXmlReader::decode(bytes, declaredCharset), codec->toUnicode(bytes));
}

void TestZavXmlReader::beginningOfAnotherEncodingRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("declaredCharset");
    const QString document = QStringLiteral("<r a=\"1\">x</r>");
    const QByteArray little = utf16(document, true).mid(2);
    const QByteArray big = utf16(document, false).mid(2);
    QTest::newRow("a little-endian mark before big-endian text") << QByteArray("\xFF\xFE") + big << QByteArray();
    QTest::newRow("a big-endian mark before little-endian text") << QByteArray("\xFE\xFF") + little << QByteArray();
    QTest::newRow("a 16-bit mark before a UTF-8 mark")
        << QByteArray("\xFF\xFE\xEF\xBB\xBF") + document.toUtf8() << QByteArray();
    QTest::newRow("a UTF-8 mark before 16-bit text") << QByteArray("\xEF\xBB\xBF") + little << QByteArray();
    // The transport's codec makes NUL characters of the bytes.
    QTest::newRow("16-bit text through an 8-bit codec") << little << QByteArray("windows-1252");
    QTest::newRow("the transport names the other order") << little << QByteArray("UTF-16BE");
}

// The parser finds byte-order marks and 16-bit text by itself, whatever it is told: bytes it would
// read in another encoding than the one the reader decided on are not well-formed there and are
// refused on every route (they were read as the parser took them, unlike their decoding).
void TestZavXmlReader::beginningOfAnotherEncodingRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, declaredCharset);
    for (const Route route : {Route::Dom, Route::Sax}) {
        ZAVXmlReader::Options options = route == Route::Dom ? ZAVXmlReader::domOptions() : ZAVXmlReader::saxOptions();
        options.declaredCharset = declaredCharset;
        QDomDocument document;
        ZavTest::SaxRecorder recorder;
        const ZAVXmlReader::Result result = route == Route::Dom ? ZAVXmlReader::readDom(document, bytes, options)
                                                                : ZAVXmlReader::read(&recorder, bytes, options);
        QVERIFY2(!result.ok, qPrintable(document.toString() + recorder.log.join('\n')));
        QVERIFY(!result.refused);
        QVERIFY(document.isNull());
        QVERIFY(!recorder.log.contains(QStringLiteral("text x")));
        QVERIFY(!ZAVXmlReader::check(bytes, options).ok);
    }
    QVERIFY(ZAVXmlReader::decode(bytes, declaredCharset).isNull());
}

// A text handed over as a string is UTF-8 to the parser: a NUL among its first characters would
// make the parser take the UTF-8 for 16-bit text and read other characters than the string's.
void TestZavXmlReader::textWithNulsNotReadAsSixteenBit()
{
    QString text;
    for (const QChar c : QStringLiteral("<r a=\"1\">x</r>"))
        text.append(c).append(QChar(0));
    QDomDocument document;
    QVERIFY(!ZAVXmlReader::readDom(document, text).ok);
    QVERIFY(document.isNull());
    ZavTest::SaxRecorder recorder;
    QVERIFY(!ZAVXmlReader::read(&recorder, text).ok);
    QVERIFY(!recorder.log.contains(QStringLiteral("text x")));
    // The NUL first: the parser would take the UTF-8 for big-endian text.
    text = QString(QChar(0)) + text.left(text.size() - 1);
    QVERIFY(!ZAVXmlReader::readDom(document, text).ok);
    QVERIFY(document.isNull());
}

void TestZavXmlReader::refusedInTime_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<QByteArray>("bytes");
    // "refused" (a bound), "error" (not XML in its encoding) or "read".
    QTest::addColumn<QString>("outcome");
    const struct
    {
        const char *file;
        const char *dom;
        const char *sax;
    } rows[] = {
        {"keyboard-long-declaration-utf16-30000-levels.xml.gz", "error", "error"},
        {"keyboard-long-declaration-utf16-small.xml", "error", "error"},
        {"entity-expansion-declared-backwards-7.xml", "refused", "refused"},
        {"entity-expansion-declared-backwards-9.xml", "refused", "refused"},
        {"entity-declarations-16000.xml.gz", "refused", "refused"},
        {"service-reply-nested-30000.xml.gz", "refused", "refused"},
        {"user-profile-in-a-comment-30000-levels.xml.gz", "read", "read"},
        {"keyboard-utf7-text-that-becomes-markup-30000.xml.gz", "read", "read"},
        {"dynamic-display-load-answer-utf7-text-that-becomes-markup-2000.xml.gz", "read", "read"},
        {"service-reply-attributes-80000.xml.gz", "refused", "refused"},
        {"clipboard-xml-spreadsheet-30000-levels.xml.gz", "refused", "refused"},
        // Earlier looks.
        {"bounds-comment-hides-10000-nested-panels.xml.gz", "refused", "refused"},
        {"bounds-comment-hides-30000-levels-with-cr.xml.gz", "refused", "refused"},
        {"bounds-comment-hides-30000-levels.xml.gz", "refused", "refused"},
        {"bounds-comment-hides-entity-of-30000-levels.xml.gz", "refused", "refused"},
        // No blank between attributes is no XML: the parser stops at once.
        {"bounds-namespace-declarations-without-space-2000.xml.gz", "error", "error"},
        {"display-subdisplay-attributes-80000.xml.gz", "refused", "refused"},
        {"nesting-measure-attributes-80000-on-one-element.xml.gz", "refused", "refused"},
        {"drop-paste-utf7.bin.gz", "refused", "refused"},
        {"drop-object-utf7.bin.gz", "refused", "refused"},
        {"test-script-utf7-30000-levels-after-nbsp.xml.gz", "refused", "refused"},
        {"reply-nested-30000.xml.gz", "refused", "refused"},
        {"reply-nested-30000-with-cr.xml.gz", "refused", "refused"},
        {"sax-prefix-declarations-1000-with-cr.xml.gz", "refused", "refused"},
        {"sax-prefix-declarations-2000-with-cr.xml.gz", "refused", "refused"},
        {"plainreader-distinct-element-names-80000.xml.gz", "read", "read"},
        {"plainreader-attributes-20000-on-one-element.xml.gz", "refused", "refused"},
        {"plainreader-attribute-prefix-declared-later.xml", "read", "read"},
        {"screen-nested-panels-10000.xml.gz", "refused", "refused"},
        {"paste-nested-50000.xml.gz", "refused", "refused"},
        {"object-drop-nested-10000.xml.gz", "refused", "refused"},
        {"display-description-nested-10000.xml.gz", "refused", "refused"},
        {"test-script-nested-100000.xml.gz", "refused", "refused"},
        {"monitor-navigation-nested-groups-3000.xml.gz", "refused", "refused"},
        // Fourth look.
        {"names-kept-fill-up-inside-one-tag.xml.gz", "read", "read"},
        {"names-kept-fill-up-inside-a-tag-of-3-attributes.xml.gz", "read", "read"},
        {"entity-value-of-400000-ampersand-references.xml.gz", "refused", "refused"},
        {"entity-value-of-200000-ampersands-one-semicolon.xml.gz", "refused", "refused"},
        {"attribute-default-64k-4000-elements.xml.gz", "read", "read"},
        {"screen-attribute-default-256k-16000-params.xml.gz", "read", "read"},
        {"subdisplay-attribute-defaults.xml", "read", "read"},
        {"zero-width-no-break-space-at-value-start.xml", "read", "read"},
        {"parameter-entity-declares-entity.xml", "read", "read"},
        {"subdisplay-self-closing-from-entity.xml", "read", "read"},
        {"screen-entity-of-8000-params-referenced-100-times.xml.gz", "refused", "refused"},
        {"entity-of-16000-elements-referenced-25-times.xml.gz", "refused", "refused"},
        {"entity-value-opens-a-comment-then-control-reference.xml", "read", "read"},
        {"noncharacter-reference-beside-control-reference.xml", "read", "read"},
    };
    for (const auto &row : rows) {
        const QByteArray bytes = finding(QString::fromLatin1(row.file));
        QVERIFY2(!bytes.isEmpty(), row.file);
        QTest::addRow("%s, DOM", row.file) << Route::Dom << bytes << QString::fromLatin1(row.dom);
        QTest::addRow("%s, SAX", row.file) << Route::Sax << bytes << QString::fromLatin1(row.sax);
    }
    // A standalone document may not take its entities from parameter entities: the parser says
    // so, where Qt's readers read it. An external parameter entity is never fetched: what it would
    // declare stays unknown.
    for (const Route route : {Route::Dom, Route::Sax}) {
        const char *suffix = route == Route::Dom ? "DOM" : "SAX";
        QTest::addRow("a parameter entity declares an entity of a standalone document, %s", suffix)
            << route
            << QByteArray("<?xml version=\"1.0\" standalone=\"yes\"?>"
                          + finding(QStringLiteral("parameter-entity-declares-entity.xml")))
            << QString("error");
        QTest::addRow("an external parameter entity, %s", suffix)
            << route
            << QByteArray("<!DOCTYPE r [<!ENTITY % x SYSTEM \"file:///etc/hostname\"> %x;]><r>&y;</r>")
            << QString("read");
    }
    for (const ZavTest::HostReplyExtreme &extreme : ZavTest::hostReplyExtremes()) {
        const QByteArray name(extreme.name);
        // Attributes without a blank between them are no XML to the layer.
        const char *outcome = name.contains("right after quotes") ? "error" : extreme.refused ? "refused" : "read";
        QTest::addRow("%s, SAX", extreme.name) << Route::Sax << extreme.reply << QString::fromLatin1(outcome);
    }
}

void TestZavXmlReader::refusedInTime()
{
    QFETCH(Route, route);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, outcome);
    const Reading reading = readOn(route, bytes);
    QVERIFY2(reading.ms <= ZavTest::atOnceMs(), qPrintable(QStringLiteral("%1 ms").arg(reading.ms)));
    if (outcome == QLatin1String("read")) {
        QVERIFY2(reading.result.ok, qPrintable(reading.result.errorString));
        return;
    }
    QVERIFY(!reading.result.ok);
    QVERIFY(!reading.result.errorString.isEmpty());
    QCOMPARE(reading.result.refused, outcome == QLatin1String("refused"));
    if (route == Route::Dom)
        QVERIFY(reading.document.isNull());
}

void TestZavXmlReader::boundsAtTheirLimit_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<QByteArray>("within");
    QTest::addColumn<QByteArray>("beyond");
    QTest::addColumn<QString>("sentence");
    auto nested = [](int levels) { return QByteArray("<e>").repeated(levels) + QByteArray("</e>").repeated(levels); };
    QTest::newRow("levels, DOM") << Route::Dom << nested(256) << nested(257)
                                 << QStringLiteral("elements nested deeper than 256 levels");
    QTest::newRow("levels, SAX") << Route::Sax << nested(1024) << nested(1025)
                                 << QStringLiteral("elements nested deeper than 1024 levels");
    QTest::newRow("levels in an entity")
        << Route::Dom << QByteArray("<!DOCTYPE e [<!ENTITY x \"<e><e></e></e>\">]>" + nested(254).insert(254 * 3, "&x;"))
        << QByteArray("<!DOCTYPE e [<!ENTITY x \"<e><e></e></e>\">]>" + nested(255).insert(255 * 3, "&x;"))
        << QStringLiteral("elements nested deeper than 256 levels");
    QTest::newRow("attributes")
        << Route::Sax << QByteArray("<r" + ZavTest::numberedAttributes(1024) + "/>")
        << QByteArray("<r" + ZavTest::numberedAttributes(1025) + "/>")
        << QStringLiteral("a start tag carries more than 1024 attributes");
    QTest::newRow("namespace declarations on one tag")
        << Route::Sax << QByteArray("<r" + ZavTest::prefixDeclarations(16) + "/>")
        << QByteArray("<r" + ZavTest::prefixDeclarations(17) + "/>")
        << QStringLiteral("more than 16 namespace declarations in scope");
    QTest::newRow("namespace declarations on nested tags, repeats count once")
        << Route::Dom
        << QByteArray("<r" + ZavTest::prefixDeclarations(15) + "><s xmlns=\"urn:d\"" + ZavTest::prefixDeclarations(15)
                      + "/></r>")
        << QByteArray("<r" + ZavTest::prefixDeclarations(15) + "><s xmlns=\"urn:d\" xmlns:q=\"urn:q\"/></r>")
        << QStringLiteral("more than 16 namespace declarations in scope");
    auto entities = [](int count) {
        QByteArray text = "<!DOCTYPE r [";
        for (int i = 0; i < count; ++i)
            text += "<!ENTITY e" + QByteArray::number(i) + " \"v\">";
        return text + "]><r>&e0;</r>";
    };
    QTest::newRow("entity declarations") << Route::Dom << entities(1024) << entities(1025)
                                         << QStringLiteral("more than 1024 entity declarations");
    // 50 elements of one attribute each, used 100 and 101 times.
    auto markup = [](int uses) {
        return "<!DOCTYPE r [<!ENTITY a \"" + QByteArray("<e x='1'/>").repeated(50) + "\">]><r>"
            + QByteArray("&a;").repeated(uses) + "</r>";
    };
    QTest::newRow("elements and attributes that entities bring, DOM")
        << Route::Dom << markup(100) << markup(101)
        << QStringLiteral("entities bring more than 10000 elements and attributes");
    QTest::newRow("elements and attributes that entities bring, SAX")
        << Route::Sax << markup(100) << markup(101)
        << QStringLiteral("entities bring more than 10000 elements and attributes");
    auto attributeLists = [](int count) {
        QByteArray text = "<!DOCTYPE r [<!ATTLIST r";
        for (int i = 0; i < count; ++i)
            text += " a" + QByteArray::number(i) + " CDATA \"v\"";
        return text + ">]><r/>";
    };
    QTest::newRow("attribute declarations") << Route::Dom << attributeLists(256) << attributeLists(257)
                                            << QStringLiteral("more than 256 attribute declarations");
}

void TestZavXmlReader::boundsAtTheirLimit()
{
    QFETCH(Route, route);
    QFETCH(QByteArray, within);
    QFETCH(QByteArray, beyond);
    QFETCH(QString, sentence);
    const Reading in = readOn(route, within);
    QVERIFY2(in.result.ok, qPrintable(in.result.errorString));
    const Reading out = readOn(route, beyond);
    QVERIFY(!out.result.ok);
    QVERIFY(out.result.refused);
    QCOMPARE(out.result.errorString, sentence);
    QVERIFY(out.result.line > 0);
}

void TestZavXmlReader::entityBudgets_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("outcome");
    auto chain = [](int levels, int fanOut, const QByteArray &leaf) {
        QByteArray text = "<!DOCTYPE r [<!ENTITY l0 \"" + leaf + "\">";
        for (int i = 1; i < levels; ++i)
            text += "<!ENTITY l" + QByteArray::number(i) + " \""
                + QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(fanOut) + "\">";
        return text + "]><r>&l" + QByteArray::number(levels - 1) + ";</r>";
    };
    QTest::newRow("a small entity built of others") << chain(3, 4, "lol") << QString("read");
    QTest::newRow("an entity built of others beyond the small budget")
        << chain(4, 10, "lol") << QString("an entity that refers to other entities expands to more than 1024 characters");
    QTest::newRow("a long entity of plain text")
        << QByteArray("<!DOCTYPE r [<!ENTITY t \"" + QByteArray(60000, 'x') + "\">]><r>&t;</r>") << QString("read");
    QTest::newRow("an entity of plain text beyond its bound")
        << QByteArray("<!DOCTYPE r [<!ENTITY t \"" + QByteArray(70000, 'x') + "\">]><r>&t;</r>")
        << QString("an entity expands to more than 65536 characters");
    QTest::newRow("many references to a long entity")
        << QByteArray("<!DOCTYPE r [<!ENTITY t \"" + QByteArray(60000, 'x') + "\">]><r>" + QByteArray("&t;").repeated(20)
                      + "</r>")
        << QString("entities expand to more than 1048576 characters");
    QTest::newRow("references in attribute values")
        << QByteArray("<!DOCTYPE r [<!ENTITY t \"" + QByteArray(60000, 'x') + "\">]><r>"
                      + QByteArray("<a v=\"&t;\"/>").repeated(20) + "</r>")
        << QString("entities expand to more than 1048576 characters");
    // What entities bring besides text counts as well: names, comments and instructions, out of
    // general and of parameter entities.
    QTest::newRow("comments out of an entity")
        << QByteArray("<!DOCTYPE r [<!ENTITY c \"<!--" + QByteArray(60000, 'x') + "-->\">]><r>" + QByteArray("&c;").repeated(20)
                      + "</r>")
        << QString("entities expand to more than 1048576 characters");
    QTest::newRow("instructions out of an entity")
        << QByteArray("<!DOCTYPE r [<!ENTITY c \"<?p " + QByteArray(60000, 'x') + "?>\">]><r>" + QByteArray("&c;").repeated(20)
                      + "</r>")
        << QString("entities expand to more than 1048576 characters");
    QTest::newRow("element names out of an entity")
        << QByteArray("<!DOCTYPE r [<!ENTITY c \"<" + QByteArray(60000, 'n') + "/>\">]><r>" + QByteArray("&c;").repeated(20)
                      + "</r>")
        << QString("entities expand to more than 1048576 characters");
    QTest::newRow("comments out of a parameter entity")
        << QByteArray("<!DOCTYPE r [<!ENTITY % c \"<!--" + QByteArray(60000, 'x') + "-->\">" + QByteArray("%c;").repeated(20)
                      + "]><r/>")
        << QString("entities expand to more than 1048576 characters");
    QTest::newRow("a few comments out of a parameter entity")
        << QByteArray("<!DOCTYPE r [<!ENTITY % c \"<!--" + QByteArray(60000, 'x') + "-->\">" + QByteArray("%c;").repeated(10)
                      + "]><r/>")
        << QString("read");
    QTest::newRow("an entity that refers to itself")
        << QByteArray("<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r/>")
        << QString("an entity refers to itself");
}

void TestZavXmlReader::entityBudgets()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, outcome);
    for (const Route route : {Route::Dom, Route::Sax}) {
        const Reading reading = readOn(route, bytes);
        QVERIFY(reading.ms <= ZavTest::atOnceMs());
        if (outcome == QLatin1String("read")) {
            QVERIFY2(reading.result.ok, qPrintable(reading.result.errorString));
        } else {
            QVERIFY(!reading.result.ok);
            QVERIFY(reading.result.refused);
            QCOMPARE(reading.result.errorString, outcome);
        }
    }
}

void TestZavXmlReader::noPartialResult()
{
    // A document read before stays no longer; a refused or broken one leaves a null document.
    QDomDocument document;
    QVERIFY(ZAVXmlReader::readDom(document, QByteArray("<a><b/></a>")).ok);
    QVERIFY(!document.isNull());
    QVERIFY(!ZAVXmlReader::readDom(document, QByteArray("<a>").repeated(300) + QByteArray("</a>").repeated(300)).ok);
    QVERIFY(document.isNull());
    QVERIFY(ZAVXmlReader::readDom(document, QByteArray("<a><b/></a>")).ok);
    QString message;
    int line = 0;
    int column = 0;
    QVERIFY(!ZAVXmlReader::readDom(document, QByteArray("<a>\n<b></a>"), false, &message, &line, &column));
    QVERIFY(document.isNull());
    QVERIFY(!message.isEmpty());
    QCOMPARE(line, 2);
    QVERIFY(column > 0);
    QVERIFY(!ZAVXmlReader::readDom(document, QByteArray()).ok);
    QVERIFY(!ZAVXmlReader::readDom(document, QByteArray("<?xml version=\"1.0\"?>")).ok);
}

void TestZavXmlReader::checkReadsAsTheDom_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    auto nested = [](int levels) { return QByteArray("<e>").repeated(levels) + QByteArray("</e>").repeated(levels); };
    const QByteArray objects = QByteArray("<Label Name=\"L\" T=\"text\"/>").repeated(2000);
    QTest::newRow("a document") << QByteArray("<r a=\"1\"><e>text</e><!-- note --><e/></r>") << true;
    QTest::newRow("UTF-16 behind a byte-order mark") << utf16(QStringLiteral("<r><e>text</e></r>"), true) << true;
    QTest::newRow("an element from a start tag in a comment to the real element's end tag")
        << QByteArray("<USRPRF>-->" + objects + "<USRPRF><TABLEPROFILE name=\"T\"/></USRPRF>") << false;
    QTest::newRow("broken in the middle") << QByteArray("<r>" + objects + "<e></r>" + objects + "</r>") << false;
    QTest::newRow("as deep as a tree may be") << nested(256) << true;
    QTest::newRow("deeper than a tree may be") << nested(257) << false;
    QTest::newRow("an entity built of others beyond its budget")
        << QByteArray("<!DOCTYPE r [<!ENTITY a \"" + QByteArray("x").repeated(100) + "\"><!ENTITY b \""
                      + QByteArray("&a;").repeated(20) + "\">]><r>&b;</r>")
        << false;
    QTest::newRow("no element") << QByteArray("<?xml version=\"1.0\"?>") << false;
    QTest::newRow("nothing") << QByteArray() << false;
}

// The reading through alone tells what the DOM reading with the same options tells, in the
// same words and at the same place, without a tree.
void TestZavXmlReader::checkReadsAsTheDom()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QDomDocument document;
    const ZAVXmlReader::Result read = ZAVXmlReader::readDom(document, bytes);
    const ZAVXmlReader::Result checked = ZAVXmlReader::check(bytes);
    QCOMPARE(checked.ok, ok);
    QCOMPARE(checked.ok, read.ok);
    QCOMPARE(checked.refused, read.refused);
    QCOMPARE(checked.errorString, read.errorString);
    QCOMPARE(checked.line, read.line);
    QCOMPARE(checked.column, read.column);
    // The bounds are the options': the screens' reading takes deeper documents.
    QXmlDefaultHandler nothing;
    QCOMPARE(ZAVXmlReader::check(bytes, ZAVXmlReader::saxOptions()).ok, ZAVXmlReader::read(&nothing, bytes).ok);
}

void TestZavXmlReader::handlerStops()
{
    ZavTest::SaxRecorder recorder;
    recorder.stopAtElement = 2;
    const ZAVXmlReader::Result result = ZAVXmlReader::read(&recorder, QByteArray("<a><b><c/></b></a>"));
    QVERIFY(!result.ok);
    QVERIFY(!result.refused);
    QCOMPARE(recorder.log.last(), QStringLiteral("start {} b b"));
    // A refusal: the handler heard what came before the bound and nothing after it.
    ZavTest::SaxRecorder bounded;
    ZAVXmlReader::Options options = ZAVXmlReader::saxOptions();
    options.bounds.levels = 2;
    const ZAVXmlReader::Result refused = ZAVXmlReader::read(&bounded, QByteArray("<a><b><c/></b></a>"), options);
    QVERIFY(refused.refused);
    QCOMPARE(bounded.log, QStringList({"startDocument", "start {} a a", "start {} b b"}));
}

void TestZavXmlReader::writtenOutAndReadAgain_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("keyboard in UTF-7 whose text looks like markup")
        << finding(QStringLiteral("keyboard-utf7-text-that-becomes-markup-30000.xml.gz"));
    QTest::newRow("load answer in UTF-7 whose text looks like markup")
        << finding(QStringLiteral("dynamic-display-load-answer-utf7-text-that-becomes-markup-2000.xml.gz"));
    QTest::newRow("Latin-1") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xe4\">\xfc\xdf</r>");
}

void TestZavXmlReader::writtenOutAndReadAgain()
{
    QFETCH(QByteArray, bytes);
    QDomDocument first;
    QVERIFY(ZAVXmlReader::readDom(first, bytes).ok);
    QDomDocument again = first;
    // Several load and save rounds change nothing.
    for (int round = 0; round < 3; ++round) {
        const QByteArray written = ZAVXmlReader::toUtf8(again);
        QVERIFY(!written.contains("UTF-7"));
        QVERIFY(!written.contains("ISO-8859-1"));
        const ZAVXmlReader::Result result = ZAVXmlReader::readDom(again, written);
        QVERIFY2(result.ok, qPrintable(result.errorString));
    }
    QCOMPARE(describe(again.documentElement()), describe(first.documentElement()));
}

void TestZavXmlReader::settersAndDevices()
{
    QBuffer buffer;
    buffer.setData("<r><a>1</a></r>");
    QDomDocument document;
    QVERIFY(ZAVXmlReader::readDom(document, &buffer).ok);
    QCOMPARE(document.documentElement().firstChildElement().text(), QStringLiteral("1"));
    // A device larger than the size bound is read no further than the bound.
    ZAVXmlReader::Options options = ZAVXmlReader::domOptions();
    options.bounds.documentBytes = 10;
    QBuffer large;
    large.setData("<r><a>1</a><a>2</a></r>");
    const ZAVXmlReader::Result result = ZAVXmlReader::readDom(document, &large, options);
    QVERIFY(result.refused);
    QCOMPARE(result.errorString, QStringLiteral("a document of more than 10 bytes"));
    QVERIFY(document.isNull());
}

// The inputs of the findings, made at their own size and four times as large.
static QByteArray grown(const QByteArray &kind, int n)
{
    auto numbered = [](const char *before, const char *after, int count) {
        QByteArray text;
        for (int i = 0; i < count; ++i)
            text += before + QByteArray::number(i) + after;
        return text;
    };
    auto nested = [](int levels, const QByteArray &name) {
        return QByteArray("<" + name + ">").repeated(levels) + QByteArray("</" + name + ">").repeated(levels);
    };
    if (kind == "nested")
        return nested(n, "e");
    if (kind == "comment-hides-levels")
        return "<r><!--><x y=\"-->" + QByteArray("<e>").repeated(n) + "\"/>" + QByteArray("</e>").repeated(n) + "</r>";
    if (kind == "comment-hides-entity")
        return "<!DOCTYPE r [<!--> \" --><!ENTITY e \"" + nested(n, "a") + "\"><!-- \" -->]><r>&e;</r>";
    if (kind == "prefix-declarations")
        return "<?xml version=\"1.0\"?>\r\n<r" + ZavTest::prefixDeclarations(n) + ">" + QByteArray("<e/>").repeated(n)
            + "</r>";
    if (kind == "distinct-names")
        return "<r>" + numbered("<n", "/>", n) + "</r>";
    if (kind == "distinct-values")
        return "<r>" + numbered("<v a=\"A-01-", "\" b=\"1\"/>", n) + "</r>";
    if (kind == "attributes")
        return "<SubDisplay Name=\"d\"" + ZavTest::numberedAttributes(n) + "><Panel Name=\"p\"/></SubDisplay>";
    if (kind == "entity-value-of-references")
        return "<!DOCTYPE r [<!ENTITY e \"" + QByteArray("&#38;").repeated(n) + "\">]><r/>";
    if (kind == "entity-value-of-ampersands-one-semicolon")
        return "<!DOCTYPE r [<!ENTITY e \"" + QByteArray("&#38;#").repeated(n) + ";\">]><r/>";
    if (kind == "entity-declarations")
        return "<!DOCTYPE r [" + numbered("<!ENTITY e", " \"v\">", n) + "]><r>&e0;</r>";
    if (kind == "entity-expansion-backwards") {
        QByteArray text = "<!DOCTYPE r [";
        for (int i = n; i > 0; --i)
            text += "<!ENTITY l" + QByteArray::number(i) + " \"" + QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10)
                + "\">";
        return text + "<!ENTITY l0 \"lol\">]><r>&l" + QByteArray::number(n) + ";</r>";
    }
    if (kind == "long-declaration-utf16")
        return "<?xml version=\"1.0\" encoding=\"UTF-16\"" + QByteArray(n, ' ') + "?>" + nested(30000, "e");
    if (kind == "utf7-text")
        return "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-GroupBox Name=+ACI-k+ACI-+AD4-"
            + QByteArray("+-ADw-GroupBox+-AD4-").repeated(n) + "+ADw-/GroupBox+AD4-";
    if (kind == "utf7-levels")
        return ZavTest::utf7NestedDocument("r", n);
    if (kind == "attribute-defaults")
        return "<!DOCTYPE r [<!ATTLIST e x CDATA \"" + QByteArray(64000, 'a') + "\">]><r>" + QByteArray("<e/>").repeated(n)
            + "</r>";
    if (kind == "entity-markup")
        return "<!DOCTYPE r [<!ENTITY a \"" + QByteArray("<e/>").repeated(1000) + "\">]><r>"
            + QByteArray("&a;").repeated(n / 1000) + "</r>";
    // One token longer than the pieces the parser is handed at a time.
    if (kind == "long-comment")
        return "<r><!--" + QByteArray(n, 'c') + "--></r>";
    if (kind == "long-value")
        return "<r a=\"" + QByteArray(n, 'v') + "\"/>";
    if (kind == "long-instruction")
        return "<r><?p " + QByteArray(n, 'i') + "?></r>";
    if (kind == "user-profile-in-a-comment")
        return "<SubDisplay Name=\"D\" user=\"U\"><!--<USRPRF>" + nested(n, "a") + "</USRPRF>--></SubDisplay>";
    return "<r>" + QByteArray("<row a=\"1\" b=\"two\">some text &amp; more</row>\n").repeated(n) + "</r>";
}

// The growth rows take the most time of all: the suite runs them apart from the rest, each route
// as a test of its own (tst_zavxmlreader_growth_dom and _sax), and each of the three runs stays far
// from its time limits on a loaded machine.
void TestZavXmlReader::growthDom_data()
{
    if (qEnvironmentVariableIsSet("ZAV_GROWTH_APART"))
        QSKIP("the growth rows run as tests of their own");
    growthRows(Route::Dom);
}

void TestZavXmlReader::growthDom()
{
    growth();
}

void TestZavXmlReader::growthSax_data()
{
    if (qEnvironmentVariableIsSet("ZAV_GROWTH_APART"))
        QSKIP("the growth rows run as tests of their own");
    growthRows(Route::Sax);
}

void TestZavXmlReader::growthSax()
{
    growth();
}

void TestZavXmlReader::growthRows(Route route)
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<int>("n");
    const struct
    {
        const char *finding;
        const char *kind;
        int n;
    } rows[] = {
        {"reply-nested-30000", "nested", 30000},
        {"test-script-nested-100000", "nested", 100000},
        {"bounds-comment-hides-30000-levels", "comment-hides-levels", 30000},
        {"bounds-comment-hides-entity-of-30000-levels", "comment-hides-entity", 30000},
        {"sax-prefix-declarations-2000-with-cr", "prefix-declarations", 2000},
        {"plainreader-distinct-element-names-80000", "distinct-names", 80000},
        {"plainreader-attributes-20000-on-one-element", "attributes", 20000},
        {"display-subdisplay-attributes-80000", "attributes", 80000},
        {"entity-declarations-16000", "entity-declarations", 16000},
        {"entity-expansion-declared-backwards-9", "entity-expansion-backwards", 9},
        {"keyboard-long-declaration-utf16-30000-levels", "long-declaration-utf16", 1100},
        {"keyboard-utf7-text-that-becomes-markup-30000", "utf7-text", 30000},
        {"test-script-utf7-30000-levels-after-nbsp", "utf7-levels", 30000},
        {"user-profile-in-a-comment-30000-levels", "user-profile-in-a-comment", 30000},
        {"rows of text, about 1 MB", "rows", 20000},
        {"distinct values of ten to sixteen bytes", "distinct-values", 80000},
        {"entity-value-of-400000-ampersand-references", "entity-value-of-references", 100000},
        {"entity-value-of-200000-ampersands-one-semicolon", "entity-value-of-ampersands-one-semicolon", 50000},
        {"an entity value of references within its bound", "entity-value-of-references", 15000},
        {"attribute-default-64k-4000-elements", "attribute-defaults", 4000},
        {"screen-attribute-default-256k-16000-params", "attribute-defaults", 16000},
        {"screen-entity-of-8000-params-referenced-100-times", "entity-markup", 800000},
        {"entity-of-16000-elements-referenced-25-times", "entity-markup", 400000},
        {"a comment of a megabyte", "long-comment", 1000000},
        {"an attribute value of a megabyte", "long-value", 1000000},
        {"an instruction of a megabyte", "long-instruction", 1000000},
    };
    for (const auto &row : rows)
        QTest::addRow("%s, %s", row.finding, route == Route::Dom ? "DOM" : "SAX")
            << route << QByteArray(row.kind) << row.n;
}

// The processor time of the fastest of a few runs: what other processes of a loaded machine take
// from this thread does not count, and a run is never faster than its work. Runs stop early once
// the fastest is fast enough: a further run could only be faster still.
template<typename Run, typename Enough>
static qint64 cpuNs(Run run, Enough enough)
{
    qint64 best = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 5 && !enough(best); ++i) {
        timespec start{};
        timespec end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        run();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        best = qMin(best, qint64(end.tv_sec - start.tv_sec) * 1000000000 + (end.tv_nsec - start.tv_nsec));
    }
    return best;
}

template<typename Run>
static qint64 cpuNs(Run run)
{
    return cpuNs(run, [](qint64) { return false; });
}

// The processor time of one run.
template<typename Run>
static qint64 cpuNsOnce(Run run)
{
    return cpuNs(run, [](qint64 best) { return best != std::numeric_limits<qint64>::max(); });
}

// The parser alone on the bytes, with no handlers: what the reader cannot read faster than.
static void parserAlone(const QByteArray &bytes)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_Parse(parser, bytes.constData(), bytes.size(), XML_TRUE);
    XML_ParserFree(parser);
}

// A document four times as large is read in at most six times the processor time, or in as much
// more as the parser alone needs.
void TestZavXmlReader::growth()
{
#if defined(__SANITIZE_ADDRESS__)
    // Every allocation records its stack under the address sanitizer: what the reader's own
    // work costs drowns in that. The plain build measures growth.
    QSKIP("growth is measured in the build without the address sanitizer");
#endif
    QFETCH(Route, route);
    QFETCH(QByteArray, kind);
    QFETCH(int, n);
    const QByteArray small = grown(kind, n);
    const QByteArray large = grown(kind, 4 * n);
    // Below a few milliseconds the machine's noise is larger than any growth.
    const qint64 floorNs = 10 * 1000 * 1000;
    QString figures;
    // Blocks of these sizes from the heap, not new pages of the system at every reading: a page
    // fault costs tens of microseconds on a virtual machine, and the pages of a few megabytes of
    // text (the recorder's copy of it included) then outweigh the reading many times. Set for the
    // measurement only, the allocator's own choice back afterwards. No reading to warm up: the
    // first of each measurement's runs takes the pages from the system, and only the fastest run
    // counts.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    struct AllocatorBack
    {
        ~AllocatorBack()
        {
            mallopt(M_MMAP_THRESHOLD, 128 * 1024);
            mallopt(M_TRIM_THRESHOLD, 128 * 1024);
            malloc_trim(0);
        }
    } allocatorBack;
    // A loaded machine slows one measurement more than the other: a few rounds, any of which
    // within the bound will do (a reader that grows too fast does so in every round). Where the
    // parser itself grows faster than the sizes (its hash tables of tens of thousands of
    // distinct names leave the processor's caches), the reader may grow as much as it does: the
    // parser alone is measured only for a reading that grew faster than the bound. The large
    // document is read only until a reading lies within the bound (a small one measured faster
    // could tighten it, so the small one is read every time).
    for (int round = 0; round < 3; ++round) {
        const qint64 smallNs = cpuNs([&] { readOn(route, small); });
        const qint64 largeNs = cpuNs([&] { readOn(route, large); }, [&](qint64 best) {
            return best <= floorNs || double(best) <= 6.0 * double(qMax<qint64>(smallNs, 1));
        });
        const double ratio = double(largeNs) / double(qMax<qint64>(smallNs, 1));
        figures += QStringLiteral("%1 bytes: %2 us, %3 bytes: %4 us")
                       .arg(small.size())
                       .arg(smallNs / 1000)
                       .arg(large.size())
                       .arg(largeNs / 1000);
        if (largeNs <= floorNs || ratio <= 6.0)
            return;
        // The reader and the parser alone in turns, each size once more: what a loaded machine
        // does meanwhile (other processes filling the caches) weighs on both alike.
        qint64 readerNs[2] = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
        qint64 parserNs[2] = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
        for (int size = 0; size < 2; ++size) {
            const QByteArray &bytes = size == 0 ? small : large;
            for (int run = 0; run < 5; ++run) {
                readerNs[size] = qMin(readerNs[size], cpuNsOnce([&] { readOn(route, bytes); }));
                parserNs[size] = qMin(parserNs[size], cpuNsOnce([&] { parserAlone(bytes); }));
            }
        }
        const double inTurns = double(readerNs[1]) / double(qMax<qint64>(readerNs[0], 1));
        const double parserRatio = double(parserNs[1]) / double(qMax<qint64>(parserNs[0], 1));
        figures += QStringLiteral(" (in turns with the parser alone: %1 us, %2 us; parser alone: %3 us, %4 us); ")
                       .arg(readerNs[0] / 1000)
                       .arg(readerNs[1] / 1000)
                       .arg(parserNs[0] / 1000)
                       .arg(parserNs[1] / 1000);
        if (inTurns <= 6.0 || inTurns <= 1.25 * parserRatio)
            return;
    }
    QFAIL(qPrintable(figures));
}

// The start tags with attributes as the route reports them: the tree's elements, or the handler's
// start events.
static QStringList tagsWithAttributes(Route route, const Reading &reading)
{
    QStringList lines = route == Route::Dom ? describe(reading.document) : reading.events;
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString &line) { return !line.contains(QLatin1String("attribute0")); }),
                lines.end());
    return lines;
}

static Reading readByQt(Route route, const QByteArray &bytes)
{
    Reading reading;
    if (route == Route::Dom) {
        reading.result.ok = reading.document.setContent(bytes);
    } else {
        ZavTest::SaxRecorder recorder;
        QXmlSimpleReader reader;
        reader.setFeature(QStringLiteral("http://xml.org/sax/features/namespaces"), true);
        reader.setFeature(QStringLiteral("http://xml.org/sax/features/namespace-prefixes"), false);
        reader.setContentHandler(&recorder);
        QXmlInputSource source;
        source.setData(bytes);
        reading.result.ok = reader.parse(&source);
        reading.events = recorder.log;
    }
    return reading;
}

void TestZavXmlReader::namesKeptFillUpInsideATag_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<bool>("twoReadings");
    QTest::addColumn<int>("attributes");
    // Where the names kept fill up: before the tag's name, at it, after its first attribute, in
    // the middle of its attributes.
    QTest::addColumn<int>("namesBefore");
    for (const Route route : {Route::Dom, Route::Sax}) {
        for (const bool twoReadings : {false, true}) {
            for (const int attributes : {3, 10, 40}) {
                for (const int left : {0, 1, 2, 5}) {
                    QTest::addRow("%s, %s, %d attributes, %d names left", route == Route::Dom ? "DOM" : "SAX",
                                  twoReadings ? "two readings" : "one reading", attributes, left)
                        << route << twoReadings << attributes << ZAVXmlReader::keptNamesBound - left;
                }
            }
        }
    }
}

// The names a thread keeps fill up in the middle of a start tag: the tag's names made before and
// after stay intact, whether the names before came in the same reading or in one before it.
void TestZavXmlReader::namesKeptFillUpInsideATag()
{
    QFETCH(Route, route);
    QFETCH(bool, twoReadings);
    QFETCH(int, attributes);
    QFETCH(int, namesBefore);
    auto distinctElements = [](const char *prefix, int count) {
        QByteArray text;
        for (int i = 0; i < count; ++i)
            text += "<" + QByteArray(prefix) + QByteArray::number(i) + "/>";
        return text;
    };
    QByteArray tag = "<field";
    for (int i = 0; i < attributes; ++i)
        tag += " attribute" + QByteArray::number(i) + "=\"value " + QByteArray::number(i) + "\"";
    tag += "/>";
    // More names than are kept: the next reading starts with none.
    QVERIFY(readOn(route, "<r>" + distinctElements("x", ZAVXmlReader::keptNamesBound + 8) + "</r>").result.ok);
    // The root's name and those of the empty elements.
    const QByteArray before = "<r>" + distinctElements("e", namesBefore - 1);
    QByteArray last;
    if (twoReadings) {
        QVERIFY(readOn(route, before + "</r>").result.ok);
        QCOMPARE(ZAVXmlReader::keptByThisThread().names, namesBefore);
        last = tag;
    } else {
        last = before + tag + "</r>";
    }
    const Reading reading = readOn(route, last);
    QVERIFY2(reading.result.ok, qPrintable(reading.result.errorString));
    const Reading qt = readByQt(route, last);
    QVERIFY(qt.result.ok);
    const QStringList tags = tagsWithAttributes(route, reading);
    QCOMPARE(tags.size(), 1);
    QCOMPARE(tags, tagsWithAttributes(route, qt));
    QCOMPARE(tags.first().count(QStringLiteral("value ")), attributes);
    QCOMPARE(ZAVXmlReader::keptByThisThread().names, qMin(ZAVXmlReader::keptNamesBound, namesBefore + 1 + attributes));
    // Read once more: the same.
    const Reading again = readOn(route, last);
    QVERIFY(again.result.ok);
    QCOMPARE(tagsWithAttributes(route, again), tags);
}

// What a thread keeps after readings of large documents, of long or many distinct names and of
// many distinct short values stays within its bound; the readings after them read as before.
void TestZavXmlReader::keptBetweenReadingsIsBounded()
{
    const QByteArray small = "<r a=\"1\"><row b=\"two\">text</row></r>";
    const QStringList smallEvents = readOn(Route::Sax, small).events;
    QVERIFY(!smallEvents.isEmpty());
    QByteArray testScript = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE Test-Manager-Document>\n<Root>\n";
    for (int n = 1; n <= 10000; ++n) {
        const QByteArray name = "UserInput_" + QByteArray::number(n).rightJustified(6, '0');
        testScript += "  <" + name + " display=\"LGDSP100|FMT01\">\n    <ART check=\"2\">A" + QByteArray::number(n)
            + "</ART>\n    <LOC check=\"1\"/>\n    <DataIn><FMT01><QTY>" + QByteArray::number(n)
            + "</QTY></FMT01></DataIn>\n  </" + name + ">\n";
    }
    testScript += "</Root>\n";
    QByteArray longNames = "<r>";
    for (int i = 0; i < 600; ++i)
        longNames += "<n" + QByteArray::number(i) + QByteArray(2000, 'x') + " a" + QByteArray::number(i)
            + QByteArray(1000, 'y') + "=\"1\"/>";
    longNames += "</r>";
    QByteArray distinctValues = "<r>";
    for (int i = 0; i < 20000; ++i)
        distinctValues += "<v a=\"" + QByteArray::number(i) + "\" b=\"A-" + QByteArray::number(i * 7) + "\"/>";
    distinctValues += "</r>";
    // Names, values and a parser kept up to their bounds at once.
    QByteArray everything = "<r>";
    for (int i = 0; i < 2100; ++i)
        everything += "<name" + QByteArray::number(i) + " v=\"" + QByteArray::number(i * 7) + "\">"
            + QByteArray(100, 't') + "</name" + QByteArray::number(i) + ">";
    everything += "</r>";
    // Four megabytes of text: the parser's buffers grow to hold it.
    const QByteArray large = "<r>" + QByteArray("some text &amp; more\n").repeated(200000) + "</r>";
    const QVector<QPair<const char *, QByteArray>> documents = {
        {"a test script of 10,000 records", testScript},
        {"600 names of 2,000 and 1,000 bytes", longNames},
        {"20,000 distinct short values", distinctValues},
        {"4 MB of text", large},
        {"names, values and a parser at their bounds", everything},
    };
    for (const Route route : {Route::Dom, Route::Sax}) {
        for (const auto &document : documents) {
            const Reading reading = readOn(route, document.second);
            QVERIFY2(reading.result.ok, document.first);
            const ZAVXmlReader::Kept kept = ZAVXmlReader::keptByThisThread();
            QVERIFY2(kept.bytes <= ZAVXmlReader::keptBytesBound,
                     qPrintable(QStringLiteral("%1: %2 bytes kept").arg(QLatin1String(document.first)).arg(kept.bytes)));
            QVERIFY(kept.names <= ZAVXmlReader::keptNamesBound);
            // The next reading reads as before, and its parser is kept for the one after.
            QCOMPARE(readOn(Route::Sax, small).events, smallEvents);
            const ZAVXmlReader::Kept after = ZAVXmlReader::keptByThisThread();
            QVERIFY(after.bytes <= ZAVXmlReader::keptBytesBound);
            QVERIFY(after.parsers >= 1);
            qDebug("%s: %lld bytes kept, then %lld", document.first, kept.bytes, after.bytes);
        }
    }
    // A reading within a reading (a handler that reads another document) keeps its own names; what
    // both leave behind stays within the bound.
    struct Nesting : ZavTest::SaxRecorder
    {
        QByteArray inner;
        bool startElement(const QString &uri, const QString &local, const QString &qName,
                          const QXmlAttributes &attributes) override
        {
            if (!inner.isEmpty()) {
                const QByteArray text = inner;
                inner.clear();
                ZavTest::SaxRecorder nested;
                if (!ZAVXmlReader::read(&nested, text).ok)
                    return false;
            }
            return ZavTest::SaxRecorder::startElement(uri, local, qName, attributes);
        }
    } nesting;
    nesting.inner = large;
    QVERIFY(ZAVXmlReader::read(&nesting, longNames).ok);
    QVERIFY(ZAVXmlReader::keptByThisThread().bytes <= ZAVXmlReader::keptBytesBound);
}

// A document of some megabytes is handed to the parser a piece at a time: its buffer stays small
// and the parser is kept for the next reading, not let go for what it grew to.
void TestZavXmlReader::largeDocumentLeavesItsParserKept()
{
    const QByteArray large = "<r>" + QByteArray("<row a=\"1\">some text &amp; more</row>\n").repeated(200000) + "</r>";
    for (const Route route : {Route::Dom, Route::Sax}) {
        QVERIFY(readOn(route, large).result.ok);
        const ZAVXmlReader::Kept kept = ZAVXmlReader::keptByThisThread();
        QVERIFY(kept.parsers >= 1);
        QVERIFY(kept.bytes <= ZAVXmlReader::keptBytesBound);
    }
}

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocator keeps its own count (its header comes with clang only).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// The bytes the heap holds now, blocks of their own pages included.
static qint64 heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

// Counts the elements and notes the most the heap held beyond what it held before the reading,
// as the reading begins and as it ends.
class HeapWatcher : public QXmlDefaultHandler
{
public:
    explicit HeapWatcher(qint64 before) : mBefore(before) {}
    bool startDocument() override { return note(); }
    bool endDocument() override { return note(); }
    bool startElement(const QString &, const QString &, const QString &, const QXmlAttributes &) override
    {
        ++elements;
        return true;
    }
    int elements = 0;
    qint64 added = 0;

private:
    bool note()
    {
        added = qMax(added, heapInUse() - mBefore);
        return true;
    }
    qint64 mBefore;
};

void TestZavXmlReader::documentReadWhereItLies_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("elements");
    const int notes = 40000;
    QString text = QStringLiteral("<r>");
    for (int i = 0; i < notes; ++i)
        text += QStringLiteral("<Note n=\"%1\">some text of a note</Note>").arg(i);
    text += QStringLiteral("</r>");
    const QString declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
    QTest::newRow("UTF-16, little endian, byte-order mark") << utf16(text, true) << notes + 1;
    QTest::newRow("UTF-16, big endian, byte-order mark") << utf16(text, false) << notes + 1;
    QByteArray declared; // big endian, no byte-order mark: the 16-bit "<?" tells the order
    for (const QChar c : declaration + text)
        declared.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    QTest::newRow("UTF-16, declared") << declared << notes + 1;
    QTest::newRow("UTF-8, byte-order mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << notes + 1;
    QTest::newRow("UTF-8") << text.toUtf8() << notes + 1;
}

// A document of some megabytes is read where its caller holds it, also behind a byte-order mark:
// while it is read, the heap holds a small part of its size more, not a copy of it.
void TestZavXmlReader::documentReadWhereItLies()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, elements);
    QVERIFY(bytes.size() > 1024 * 1024);
    // A first reading leaves what the reader keeps between readings (a parser, names and values,
    // all bounded) in place: the second one is watched.
    QXmlDefaultHandler first;
    QVERIFY(ZAVXmlReader::read(&first, bytes).ok);
    HeapWatcher watcher(heapInUse());
    const ZAVXmlReader::Result result = ZAVXmlReader::read(&watcher, bytes);
    QVERIFY2(result.ok, qPrintable(result.errorString));
    QCOMPARE(watcher.elements, elements);
    QVERIFY2(watcher.added < bytes.size() / 8,
             qPrintable(QStringLiteral("%1 bytes more for %2 bytes").arg(watcher.added).arg(bytes.size())));
}

QTEST_GUILESS_MAIN(TestZavXmlReader)
#include "tst_zavxmlreader.moc"

QT_WARNING_POP
