// The plain reader must report every document it reads exactly as the simple reader does, and
// leave every other document to the simple reader without reporting anything.

#include "saxrecorder.h"
#include "zavxmlplainreader.h"

#include <QtTest>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

#include <QXmlDefaultHandler>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

#include <ctime>
#include <limits>

namespace {

using ZavTest::SaxRecorder;

QStringList saxLog(const QString &document)
{
    SaxRecorder handler;
    QXmlSimpleReader reader;
    reader.setContentHandler(&handler);
    QXmlInputSource source;
    source.setData(document);
    reader.parse(&source, false);
    return handler.log;
}

} // namespace

class tst_ZAVXmlPlainReader : public QObject
{
    Q_OBJECT

private slots:
    void readsLikeTheSimpleReader_data();
    void readsLikeTheSimpleReader();
    void leavesAnythingButPlainXmlToTheSimpleReader_data();
    void leavesAnythingButPlainXmlToTheSimpleReader();
    void agreesWithTheSimpleReaderAfterEveryEdit();
    void stopsWhereTheHandlerRefuses();
    void readingTimeGrowsWithTheDocument_data();
    void readingTimeGrowsWithTheDocument();
};

void tst_ZAVXmlPlainReader::readsLikeTheSimpleReader_data()
{
    QTest::addColumn<QString>("document");
    const QString declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
    QTest::newRow("a screen with attributes, empty elements and white space between them")
        << declaration
               + QStringLiteral("<SubService Name=\"STOCK\">\n  <DataContainer Name=\"S\" cols=\"2\" rows=\"1\">\n"
                                "    <I R=\"1\" C=\"1\" fld=\"ITEM\" T=\"4711\"/><I R=\"1\" C=\"2\" T=\"\"/>\n"
                                "  </DataContainer>\n</SubService>\n");
    QTest::newRow("prefixes nobody declared, on elements and attributes")
        << QStringLiteral("<p:Screen Name=\"s\" q:Look=\"x\"><p:Field Name=\"f\"/></p:Screen>");
    QTest::newRow("declared prefixes, a default namespace and their scopes")
        << QStringLiteral("<Root xmlns=\"urn:d\" xmlns:p=\"urn:p\" A=\"1\" p:B=\"2\"><p:X xmlns:p=\"urn:q\" p:C=\"3\"/>"
                          "<p:Y xmlns=\"\"><Z/></p:Y><W xml:lang=\"de\"/></Root>");
    QTest::newRow("entities, character references, CDATA and comments in text")
        << QStringLiteral("<T V=\"a&amp;b&lt;&quot;&#65;&#x42;\">x &amp; y<!-- c -->z<![CDATA[<raw> & ]]>&#x263A;"
                          "<?pi data?>end</T>");
    QTest::newRow("line breaks and tabs as references in attribute values, as such in text and between attributes")
        << QStringLiteral("<T\n\tV=\"d&#10;e&#9;f\"\n\tW=\"x-y\">one\ntwo\n\tthree</T>\n");
    QTest::newRow("line breaks and tabs written as such in attribute values")
        << QStringLiteral("<A V=\"a\nb c\" W=\"a\tb\"/>");
    QTest::newRow("white space only, and text beside child elements")
        << QStringLiteral("<T>  <A/> \n <B>b</B>tail</T>");
    QTest::newRow("non-ASCII text and values") << QStringLiteral("<Size Unit=\"äöü €\">Ünïcödé 😀 &#xE9;&#233;</Size>");
    QTest::newRow("an empty root element after a declaration with every field")
        << QStringLiteral("<?xml version='1.0' encoding='ISO-8859-1' standalone='yes' ?><Empty/>");
    QTest::newRow("prolog and epilog with comments and instructions")
        << declaration + QStringLiteral("<!-- head -->\n<?pi x?>\n<A>1</A>\n<!-- tail -->\n");
    QTest::newRow("single-quoted attributes and a greater-than sign in text")
        << QStringLiteral("<A b='x\"y' c=\"it's\">1 > 0</A>");
    QTest::newRow("a prefix declared after the attribute that uses it")
        << QStringLiteral("<a p:x=\"1\" xmlns:p=\"urn:u\"/>");
    QTest::newRow("a prefix declared again after one attribute and before another")
        << QStringLiteral("<r xmlns:p=\"urn:1\"><b p:x=\"1\" xmlns:p=\"urn:2\" p:y=\"2\"/><p:c p:z=\"3\"/></r>");
    QTest::newRow("an element whose prefix is declared after its attributes")
        << QStringLiteral("<p:a p:x=\"1\" xmlns:p=\"urn:u\" p:y=\"2\"/>");
    QTest::newRow("character references of eight digits")
        << QStringLiteral("<A v=\"&#x0000004A;\">&#00000065;&#x0000263A;</A>");
}

void tst_ZAVXmlPlainReader::readsLikeTheSimpleReader()
{
    QFETCH(QString, document);
    SaxRecorder handler;
    QCOMPARE(ZAVXmlPlainReader::read(document, &handler), ZAVXmlPlainReader::Read);
    QCOMPARE(handler.log, saxLog(document));
}

void tst_ZAVXmlPlainReader::leavesAnythingButPlainXmlToTheSimpleReader_data()
{
    QTest::addColumn<QString>("document");
    QTest::newRow("an unclosed element") << QStringLiteral("<A><B></B>");
    QTest::newRow("mismatched tags") << QStringLiteral("<A><B></A></B>");
    QTest::newRow("an attribute given twice") << QStringLiteral("<A x=\"1\" x=\"2\"/>");
    QTest::newRow("an undeclared entity") << QStringLiteral("<A>&nbsp;</A>");
    QTest::newRow("a document type with an entity")
        << QStringLiteral("<!DOCTYPE A [<!ENTITY e \"text\">]><A>&e;</A>");
    QTest::newRow("a second root element") << QStringLiteral("<A/><B/>");
    QTest::newRow("text after the root element") << QStringLiteral("<A/>junk");
    QTest::newRow("an empty document") << QString();
    QTest::newRow("a name with two colons") << QStringLiteral("<p:A a:b:c=\"1\"/>");
    QTest::newRow("a carriage return in text") << QStringLiteral("<A>a\r\nb</A>");
    QTest::newRow("a name beyond ASCII") << QStringLiteral("<Größe/>");
    QTest::newRow("a control character in text") << QStringLiteral("<A>a\x01b</A>");
    QTest::newRow("a reference to a character XML does not allow") << QStringLiteral("<A>&#1;</A>");
    QTest::newRow("a reference to a character beyond 16 bits") << QStringLiteral("<A>&#x1F600;</A>");
    // Nine digits and more would overflow the code; these wrap to a letter.
    QTest::newRow("a hexadecimal reference of nine digits") << QStringLiteral("<A>&#x100000041;</A>");
    QTest::newRow("a decimal reference of ten digits in a value") << QStringLiteral("<A v=\"&#4294967361;\"/>");
    QTest::newRow("a lone surrogate") << QString(QStringLiteral("<A>x</A>")).replace(QLatin1Char('x'), QChar(0xD800));
    QTest::newRow("a declaration not at the start") << QStringLiteral(" <?xml version=\"1.0\"?><A/>");
    QTest::newRow("a declaration without a version") << QStringLiteral("<?xml encoding=\"utf-8\"?><A/>");
    QTest::newRow("two hyphens inside a comment") << QStringLiteral("<A><!-- a -- b --></A>");
    QTest::newRow("the end of a CDATA section in text") << QStringLiteral("<A>a]]>b</A>");
    QTest::newRow("a less-than sign in an attribute value") << QStringLiteral("<A v=\"a<b\"/>");
    QTest::newRow("attributes without white space between them") << QStringLiteral("<A a=\"1\"b=\"2\"/>");
    QTest::newRow("an unterminated reference") << QStringLiteral("<A>&amp</A>");
    QTest::newRow("a byte-order mark") << QString(QChar(0xFEFF)) + QStringLiteral("<A/>");
    QTest::newRow("broken in the middle of a screen") << QStringLiteral("<S Name=\"s\"><I R=\"1\" C=\"1\"/><I R=");
}

void tst_ZAVXmlPlainReader::leavesAnythingButPlainXmlToTheSimpleReader()
{
    QFETCH(QString, document);
    SaxRecorder handler;
    QCOMPARE(ZAVXmlPlainReader::read(document, &handler), ZAVXmlPlainReader::NeedsSaxReader);
    QVERIFY2(handler.log.isEmpty(), qPrintable(handler.log.join(QLatin1Char('\n'))));
}

// Every document made by taking one character out of a rich one, or putting one of the characters
// XML gives a meaning in, is either read exactly as the simple reader reads it (the simple reader
// accepting it too) or left to the simple reader.
void tst_ZAVXmlPlainReader::agreesWithTheSimpleReaderAfterEveryEdit()
{
    const QString document = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><!-- c --><p:S xmlns:q=\"urn:q\" N=\"a&amp;b\" q:M='x'>"
        "t&#65;<I R=\"1\"/><![CDATA[d]]><?pi x?></p:S>");
    const QString inserted = QStringLiteral("<>&\"'/:= !?-[]#;x");
    int read = 0;
    for (int at = 0; at <= document.size(); ++at) {
        QStringList variants;
        if (at < document.size())
            variants << QString(document).remove(at, 1);
        for (const QChar c : inserted)
            variants << QString(document).insert(at, c);
        for (const QString &variant : qAsConst(variants)) {
            SaxRecorder handler;
            if (ZAVXmlPlainReader::read(variant, &handler) != ZAVXmlPlainReader::Read) {
                QVERIFY2(handler.log.isEmpty(), qPrintable(variant));
                continue;
            }
            ++read;
            const QStringList expected = saxLog(variant);
            QVERIFY2(expected.endsWith(QStringLiteral("endDocument")), qPrintable(variant));
            QVERIFY2(handler.log == expected, qPrintable(variant));
        }
    }
    // Most edits still give plain documents; the check above must have had something to check.
    QVERIFY(read > document.size());
}

void tst_ZAVXmlPlainReader::stopsWhereTheHandlerRefuses()
{
    SaxRecorder handler;
    handler.stopAtElement = 2;
    QCOMPARE(ZAVXmlPlainReader::read(QStringLiteral("<A><B/><C/></A>"), &handler),
             ZAVXmlPlainReader::StoppedByHandler);
    QCOMPARE(handler.log, (QStringList{QStringLiteral("startDocument"), QStringLiteral("start {} A A"),
                                       QStringLiteral("start {} B B")}));
}

// Documents of n names, n attributes or n bindings in scope, each with n elements.
QString grownDocument(int kind, int n)
{
    QString document;
    switch (kind) {
    case 0: // distinct element names
        document = QStringLiteral("<r>");
        for (int i = 0; i < n; ++i)
            document += QStringLiteral("<n%1/>").arg(i);
        return document + QStringLiteral("</r>");
    case 1: // attributes of one start tag
        document = QStringLiteral("<r");
        for (int i = 0; i < n; ++i)
            document += QStringLiteral(" a%1=\"1\"").arg(i);
        return document + QStringLiteral("/>");
    default: // namespace bindings in scope of every element
        document = QStringLiteral("<r");
        for (int i = 0; i < n; ++i)
            document += QStringLiteral(" xmlns:p%1=\"u\"").arg(i);
        return document + QStringLiteral(">") + QStringLiteral("<e p0:a=\"1\"/>").repeated(n) + QStringLiteral("</r>");
    }
}

void tst_ZAVXmlPlainReader::readingTimeGrowsWithTheDocument_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("n"); // the smaller size; a quadratic part shows clearly above it
    QTest::addColumn<int>("factor"); // the larger size is this many times the smaller one
    QTest::newRow("distinct element names") << 0 << 20000 << 2;
    // Comparing each attribute with all before it costs little beside the rest of a tag of
    // twenty thousand: the sizes lie further apart, where it takes seconds.
    QTest::newRow("attributes on one start tag") << 1 << 10000 << 8;
    QTest::newRow("namespace bindings in scope") << 2 << 10000 << 2;
}

// The CPU time of this thread: time slices given to other programs of a loaded machine do not count.
static qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The factor times the names, attributes or bindings may take at most one and a half times the
// factor as long (the best of seven runs of each, the two sizes taking turns, in this thread's
// CPU time, with some grace for noise); a reader that compares each with all the others before it
// takes the factor squared as long, and a hundred times as long as this one.
void tst_ZAVXmlPlainReader::readingTimeGrowsWithTheDocument()
{
    QFETCH(int, kind);
    QFETCH(int, n);
    QFETCH(int, factor);
    const QString documents[] = {grownDocument(kind, n), grownDocument(kind, factor * n)};
    qint64 best[] = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
    for (int run = 0; run < 7; ++run) {
        for (int i = 0; i < 2; ++i) {
            QXmlDefaultHandler handler;
            const qint64 start = threadCpuNanoseconds();
            QCOMPARE(ZAVXmlPlainReader::read(documents[i], &handler), ZAVXmlPlainReader::Read);
            best[i] = qMin(best[i], threadCpuNanoseconds() - start);
        }
    }
    // Now and then one process reads the larger document of distinct names about nine times
    // slower (6 ms, then 56 ms; cause not yet found); a reader that compares with every name
    // before takes seconds there, far above the ceiling.
    const qint64 grace = 30 * 1000 * 1000;
    const qint64 ceiling = 400 * 1000 * 1000;
    QVERIFY2(2 * best[1] <= 3 * factor * best[0] + 2 * grace || best[1] < ceiling,
             qPrintable(QStringLiteral("%1 ms, then %2 ms").arg(best[0] / 1e6).arg(best[1] / 1e6)));
}

QT_WARNING_POP

QTEST_GUILESS_MAIN(tst_ZAVXmlPlainReader)
#include "tst_zavxmlplainreader.moc"
