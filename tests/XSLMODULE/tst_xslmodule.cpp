/*
 * Drives XSLModule through its public calls and compares results, error texts, log lines and
 * library counters with fixed expectations. Small builders first assemble displays and style
 * sheets as byte strings. Data slots then turn these into rows, and the matching test slot feeds
 * each row to a fresh module that lives only for that slot. Some state reaches beyond a single
 * test: the transform limits, the library counters, ICU's default locale and the log instance the
 * spies listen to. Tests that change the limits therefore put the defaults back before they check
 * anything, and the lifetime tests rely on no module being alive when they start.
 */
#include "atoncetimer.h"
#include "logfilethread.h"
#include "logmessage.h"
#include "logmodule.h"
#include "testsupport.h"
#include "xslengine_p.h"
#include "xslmodule.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTextCodec>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

#include <unicode/locid.h>

namespace {

// Two Field elements, so an expression such as count(//Field) gives 2. kDisplayScreen is the exact
// output of kDisplaySheet for this input; the three constants have to change together.
const QByteArray kDisplay = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<DataOut fmt=\"A1\"><Field name=\"ART\">4711</Field><Field name=\"QTY\">12</Field></DataOut>";

QByteArray sheet(const QByteArray &body, const QByteArray &extraRootAttributes = QByteArray())
{
    // Leaving out the XML declaration lets the expected results be written as the bare elements,
    // compared byte for byte.
    return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"" + extraRootAttributes
        + ">\n<xsl:output method=\"xml\" omit-xml-declaration=\"yes\"/>\n<xsl:template match=\"/\">\n" + body
        + "\n</xsl:template>\n</xsl:stylesheet>";
}

// The braces in the id attribute are an attribute value template: each Label takes its id from the
// name of the Field it is made for, and its text from the Field's content.
const QByteArray kDisplaySheet = sheet("<Screen><xsl:for-each select=\"DataOut/Field\">"
                                       "<Label id=\"{@name}\"><xsl:value-of select=\".\"/></Label>"
                                       "</xsl:for-each></Screen>");

// The expansion check reads each entity through a reader of its own with a large buffer. Under
// AddressSanitizer every such buffer is mapped and unmapped by the sanitizer's allocator, which
// makes the 10,000 expansions before the stop take about ten seconds instead of a tenth of one;
// the million expansions of an unbounded run would still take a hundred times as long.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kExpansionStopMs = 60000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in a nested condition because a preprocessor without __has_feature could
// not parse the expression if it stood in the same line as the defined() check.
constexpr qint64 kExpansionStopMs = 60000;
#else
constexpr qint64 kExpansionStopMs = 5000;
#endif
#else
// This value is only a lower limit for the allowed time; refusesEntityExpansionBombs raises it on
// a build that its own measurement shows to be slower.
constexpr qint64 kExpansionStopMs = 5000;
#endif

const QByteArray kDisplayScreen = "<Screen><Label id=\"ART\">4711</Label><Label id=\"QTY\">12</Label></Screen>";

// A fixture holds a display and its style sheet, separated by a NUL byte or an empty line.
bool readFixture(const QString &path, QByteArray *xml, QByteArray *xsl)
{
    // Returns false for a file that can't be opened or has no separator, and leaves both outputs
    // as they were in that case.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    // A NUL anywhere wins over an empty line, even one that comes earlier. A display that contains
    // empty lines itself therefore needs the NUL form, or it would be cut at the first of them.
    int split = data.indexOf('\0');
    int skip = 1;
    if (split < 0) {
        split = data.indexOf("\n\n");
        // The separator is two line feeds here, so two bytes are dropped instead of one. Only the
        // sheet is trimmed; the display keeps its bytes, since nothing may be lost from the text
        // under test.
        skip = 2;
    }
    if (split < 0)
        return false;
    *xml = data.left(split);
    *xsl = data.mid(split + skip).trimmed();
    return true;
}

// Limits small enough that a runaway sheet is stopped within moments even on a loaded machine.
XslInternal::TransformLimits smallLimits()
{
    // The error texts expected in stopsRunawayStyleSheets_data quote these figures: 1500 ms, 32.0
    // MB, 1.0 MB and 2000 stack entries. Changing a limit means changing its text there too.
    XslInternal::TransformLimits limits;
    limits.timeMs = 1500;
    limits.memoryBytes = 32 * 1024 * 1024;
    limits.outputBytes = 1024 * 1024;
    limits.depth = 2000;
    return limits;
}

// Calls itself `levels` deep, each level twice, each leaf writing `leaf`.
QByteArray fanOutSheet(int levels, const QByteArray &leaf)
{
    // The text closes the root template that sheet() opened and starts the named template t, which
    // sheet() then closes. The counter n runs from 0 to levels and every level doubles the calls,
    // so 2^levels leaves are written: 10 levels give 1024, 12 give 4096. The leaf is pasted in as
    // markup and must be well-formed.
    return sheet("<r><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"0\"/></xsl:call-template></r>"
                 "\n</xsl:template>\n<xsl:template name=\"t\"><xsl:param name=\"n\"/><xsl:choose>"
                 "<xsl:when test=\"$n &lt; " + QByteArray::number(levels) + "\">"
                 "<xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"$n+1\"/></xsl:call-template>"
                 "<xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"$n+1\"/></xsl:call-template>"
                 "</xsl:when><xsl:otherwise>" + leaf + "</xsl:otherwise></xsl:choose>");
}

// Recurses `levels` deep, once per level, and writes the depth reached.
QByteArray chainSheet(int levels)
{
    // Same splice as in fanOutSheet, but with one call per level, so the cost is depth and hardly
    // any output. For 400 levels n goes from 0 to 400, which is 401 nested activations, and only
    // the innermost writes its n.
    return sheet("<r><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"0\"/></xsl:call-template></r>"
                 "\n</xsl:template>\n<xsl:template name=\"t\"><xsl:param name=\"n\"/><xsl:choose>"
                 "<xsl:when test=\"$n &lt; " + QByteArray::number(levels) + "\">"
                 "<xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"$n+1\"/></xsl:call-template>"
                 "</xsl:when><xsl:otherwise><xsl:value-of select=\"$n\"/></xsl:otherwise></xsl:choose>");
}

// Counts only error messages of the module DURAVO, so other messages that reach the log while the
// spy listens don't disturb a test that expects exactly one error.
int errorLines(const QSignalSpy &spy)
{
    int count = 0;
    for (const QList<QVariant> &arguments : spy) {
        // The spy stores each argument as a QVariant; reading it back as LogMessage works because
        // initTestCase registers that type.
        const auto message = arguments.at(0).value<LogMessage>();
        if (message.type == LogMessage::Error && message.module == QLatin1String("DURAVO"))
            ++count;
    }
    return count;
}

} // namespace

// QtTest calls the private slots in the order they are declared, with initTestCase first and
// cleanupTestCase last, and runs a slot named with _data before the test it belongs to. A renamed
// test needs its data slot renamed with it.
class TestXslModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void elementPart_data();
    void elementPart();
    void attribute_data();
    void attribute();

    void transformsDisplay();
    void transformsTextsAsUtf8();
    void stopsAtNulByte();
    void reportsErrorsWithLineAndColumn_data();
    void reportsErrorsWithLineAndColumn();

    void refusesOutsideAccess_data();
    void refusesOutsideAccess();
    void refusesEntityExpansionBombs_data();
    void refusesEntityExpansionBombs();
    void readsItselfWithEmptyDocumentReference();
    void keepsCompiledSheet();

    void stopsRunawayStyleSheets_data();
    void stopsRunawayStyleSheets();
    void runsOrdinaryRecursionWithinLimits_data();
    void runsOrdinaryRecursionWithinLimits();
    void runsCommonInstructions_data();
    void runsCommonInstructions();
    void formatsNumbersLikeTheProcessor_data();
    void formatsNumbersLikeTheProcessor();

    void initialisesOncePerLifetime();
    void livesOnSeveralThreads();

    void cleanupTestCase();

private:
    // Holds the files that refusesOutsideAccess tries to reach, and is the place where written.txt
    // would show up. It is removed together with the test object.
    QTemporaryDir mDir;
};

void TestXslModule::initTestCase()
{
    QVERIFY(mDir.isValid());
    // QSignalSpy can only record a signal's arguments when their types are known to the
    // meta-object system, so this has to happen before the first spy is made.
    qRegisterMetaType<LogMessage>();
    QVERIFY(LogFileThread::getInstance());
    // format-number() follows ICU's default locale; the expected texts below are American.
    UErrorCode status = U_ZERO_ERROR;
    // The default locale belongs to the whole process. Under a German one, for example, the
    // grouping test would get 1.234.568 instead of 1,234,568.
    icu::Locale::setDefault(icu::Locale::getUS(), status);
    QVERIFY(U_SUCCESS(status));
}

void TestXslModule::elementPart_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withTags");
    QTest::addColumn<bool>("unescape");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("expectedPos");

    // Positions in this reply: the DataOut opening tag takes bytes 3 to 17, its content is byte
    // 18, the closing tag takes 19 to 28. Hence 29 for the call with tags and 19 for the call
    // without.
    const QByteArray reply = "<R><DataOut a=\"1\">v</DataOut><fileXSLtoTC>s</fileXSLtoTC></R>";
    QTest::newRow("with tags the whole element, pos behind it")
        << reply << "DataOut" << true << false << QByteArray("<DataOut a=\"1\">v</DataOut>") << 29;
    QTest::newRow("without tags the content, pos at the closing tag")
        << reply << "DataOut" << false << false << QByteArray("v") << 19;
    // The name Data is matched against the start of the DataOut opening tag, while the closing tag
    // has to match in full. The part thus begins at byte 9, inside DataOut, and runs up to the
    // closing tag of Data at byte 27.
    QTest::newRow("a shorter name stops at a longer element")
        << QByteArray("<DataOut>x</DataOut><Data>y</Data>") << "Data" << false << false
        << QByteArray("x</DataOut><Data>y") << 27;
    // The two failures differ only in the position: -2 for an element that opens but doesn't
    // close, -1 for one that isn't there. The returned bytes are empty both times.
    QTest::newRow("missing closing tag") << QByteArray("<DataOut>v") << "DataOut" << true << false << QByteArray() << -2;
    QTest::newRow("missing element") << reply << "Nothing" << true << false << QByteArray() << -1;
    // The doubly escaped text loses one level only and stays an entity. The position counts the
    // raw input, not the decoded text: the closing tag stands at byte 21 although only 8 bytes are
    // returned.
    QTest::newRow("unescape decodes entities once")
        << QByteArray("<T>&lt;b&gt; &amp;lt;</T>") << "T" << false << true << QByteArray("<b> &lt;") << 21;
    QTest::newRow("without unescape bytes stay")
        << QByteArray("<T>&lt;b&gt;</T>") << "T" << false << false << QByteArray("&lt;b&gt;") << 12;
}

void TestXslModule::elementPart()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, name);
    QFETCH(bool, withTags);
    QFETCH(bool, unescape);
    QFETCH(QByteArray, expected);
    QFETCH(int, expectedPos);

    // Passed by reference: it brings back either the position or the negative reason for the
    // failure.
    int pos = 0;
    QCOMPARE(XSLModule::getXmlElementPart(data, name, pos, withTags, unescape), expected);
    QCOMPARE(pos, expectedPos);
}

void TestXslModule::attribute_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("expectedPos");

    // The opening quote is byte 7, the value takes 8 and 9, and the closing quote is byte 10.
    QTest::newRow("double-quoted value, pos at its closing quote") << QByteArray("<D fmt=\"A1\"/>") << QByteArray("A1") << 10;
    // Only double quotes delimit a value here, so this counts as a missing attribute (-1) and not
    // as an unclosed one (-2).
    QTest::newRow("single-quoted value is not found") << QByteArray("<D fmt='A1'/>") << QByteArray() << -1;
    QTest::newRow("unclosed value") << QByteArray("<D fmt=\"A1") << QByteArray() << -2;
    // The value is handed out as it stands in the input, so the position is that of the quote
    // after all seven raw bytes, 8 to 14.
    QTest::newRow("entities are not decoded") << QByteArray("<D fmt=\"a&amp;b\"/>") << QByteArray("a&amp;b") << 15;
}

void TestXslModule::attribute()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, expected);
    QFETCH(int, expectedPos);

    int pos = 0;
    QCOMPARE(XSLModule::getXmlAttribute(data, QStringLiteral("fmt"), pos), expected);
    QCOMPARE(pos, expectedPos);
}

void TestXslModule::transformsDisplay()
{
    XSLModule module;
    // Both outputs start with old content to show that a successful call replaces the result and
    // empties the error text.
    QByteArray result = "old";
    QString error = QStringLiteral("old");
    QVERIFY2(module.transform(kDisplay, kDisplaySheet, result, error, 0, 0), qPrintable(error));
    QCOMPARE(result, kDisplayScreen);
    QVERIFY(error.isEmpty());
}

void TestXslModule::transformsTextsAsUtf8()
{
    XSLModule module;
    QString result = QStringLiteral("old");
    QString error;
    // Neither text carries an encoding declaration, so the umlauts and the euro sign come through
    // only if both are handed to the parser as UTF-8 and the result is read back as such.
    const QString xml = QStringLiteral("<DataOut><Field name=\"T\">Grüße €</Field></DataOut>");
    QVERIFY2(module.transform(xml, QString::fromUtf8(kDisplaySheet), result, error, 0, 0), qPrintable(error));
    QCOMPARE(result, QStringLiteral("<Screen><Label id=\"T\">Grüße €</Label></Screen>"));

    QVERIFY(!module.transform(xml, QStringLiteral("<broken"), result, error, 0, 0));
    // The text variant empties the result on failure. The byte variant behaves differently and
    // leaves it untouched, as reportsErrorsWithLineAndColumn checks.
    QVERIFY(result.isEmpty());
}

void TestXslModule::stopsAtNulByte()
{
    XSLModule module;
    QByteArray xml = kDisplay;
    xml.append('\0');
    // Read as part of the display, this would make it ill-formed, so success proves that reading
    // ends at the NUL.
    xml.append("<trailing garbage");
    QByteArray result;
    QString error;
    // The NUL is added as a sized byte array, because a string literal holding just a NUL would be
    // taken as an empty C string and add nothing.
    QVERIFY2(module.transform(xml, kDisplaySheet + QByteArray(1, '\0') + "junk", result, error, 0, 0),
             qPrintable(error));
    QCOMPARE(result, kDisplayScreen);
}

void TestXslModule::reportsErrorsWithLineAndColumn_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QByteArray>("xsl");
    QTest::addColumn<int>("lineOffset");
    QTest::addColumn<int>("columnOffset");
    QTest::addColumn<QString>("expectedPosition");

    // The parser stops on line 4 of the sheet, column 11, at the wrong closing tag.
    const QByteArray notWellFormed = sheet("<Screen></Scren>");
    QTest::newRow("sheet not well-formed") << kDisplay << notWellFormed << 0 << 0 << "line 4, column 11";
    // Both offsets are simply added to the parser's position: 4 + 10 = 14 and 11 + 5 = 16.
    QTest::newRow("positions moved by the offsets") << kDisplay << notWellFormed << 10 << 5 << "line 14, column 16";
    QTest::newRow("display not well-formed")
        << QByteArray("<DataOut>\n<Field></DataOut>") << kDisplaySheet << 0 << 0 << "line 2, column 10";
    // The check looks for a substring, so this row can name just the line and leave the column
    // open.
    QTest::newRow("bad expression in the sheet")
        << kDisplay << sheet("<Screen><xsl:value-of select=\"//Field[\"/></Screen>") << 0 << 0 << "line 4";
}

void TestXslModule::reportsErrorsWithLineAndColumn()
{
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, xsl);
    QFETCH(int, lineOffset);
    QFETCH(int, columnOffset);
    QFETCH(QString, expectedPosition);

    XSLModule module;
    // Has to exist before the call, since a spy records only what is emitted after it was
    // connected.
    QSignalSpy spy(LogFileThread::getInstance(), &LogFileThread::signalMessage);
    QByteArray result = "unchanged";
    QString error;
    QVERIFY(!module.transform(xml, xsl, result, error, lineOffset, columnOffset));
    QVERIFY2(error.contains(expectedPosition), qPrintable(error));
    // A failed call must not touch the caller's bytes, so the earlier content has to survive.
    QCOMPARE(result, QByteArray("unchanged"));
    QCOMPARE(errorLines(spy), 1);
    const auto line = spy.constLast().at(0).value<LogMessage>();
    // The log line is a fixed text followed by the very error the caller gets, with the offsets
    // already applied.
    QCOMPARE(line.text, QStringLiteral("Error while transforming data; error message: ") + error);
}

void TestXslModule::refusesOutsideAccess_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QByteArray>("xsl");

    // The target files really exist, so an access that slipped through would deliver its content
    // instead of failing on a missing file.
    const QString secretPath = mDir.filePath(QStringLiteral("secret.xml"));
    QVERIFY(ZavTest::writeFile(secretPath, "<secret>TOP-SECRET</secret>"));
    // A second copy in the working directory, for the row that names the file without a path.
    QVERIFY(ZavTest::writeFile(QStringLiteral("secret.xml"), "<secret>TOP-SECRET</secret>"));
    QVERIFY(ZavTest::writeFile(mDir.filePath(QStringLiteral("lib.xsl")),
                               sheet("<xsl:value-of select=\"'TOP-SECRET'\"/>")));
    const QByteArray path = secretPath.toUtf8();
    const QByteArray url = QUrl::fromLocalFile(secretPath).toEncoded();
    const QByteArray libUrl = QUrl::fromLocalFile(mDir.filePath(QStringLiteral("lib.xsl"))).toEncoded();
    // This file is not created here. It can only appear if one of the writing extension elements
    // is carried out.
    const QByteArray written = QUrl::fromLocalFile(mDir.filePath(QStringLiteral("written.txt"))).toEncoded();

    QTest::newRow("document() of an absolute path")
        << kDisplay << sheet("<r><xsl:value-of select=\"document('" + path + "')\"/></r>");
    QTest::newRow("document() of a file URL")
        << kDisplay << sheet("<r><xsl:value-of select=\"document('" + url + "')\"/></r>");
    QTest::newRow("document() of a relative name")
        << kDisplay << sheet("<r><xsl:value-of select=\"document('secret.xml')\"/></r>");
    // The name comes from the input data and is known only while the sheet runs, so a check of the
    // sheet's text alone would not catch it.
    QTest::newRow("document() of a name taken from the display")
        << QByteArray("<DataOut><f>" + path + "</f></DataOut>")
        << sheet("<r><xsl:value-of select=\"document(DataOut/f)\"/></r>");
    // The two-argument form resolves the name against the base of the given node, which is another
    // way into the same function.
    QTest::newRow("document() with a base node")
        << kDisplay << sheet("<r><xsl:value-of select=\"document('" + url + "', /)\"/></r>");
    QTest::newRow("xsl:include of a local sheet")
        << kDisplay
        << "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:include href=\""
               + libUrl + "\"/></xsl:stylesheet>";
    QTest::newRow("xsl:import of a local sheet")
        << kDisplay
        << "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:import href=\""
               + libUrl + "\"/></xsl:stylesheet>";
    QTest::newRow("external entity in the display")
        << QByteArray("<!DOCTYPE d [<!ENTITY e SYSTEM \"" + url + "\">]><d>&e;</d>")
        << sheet("<r><xsl:value-of select=\".\"/></r>");
    QTest::newRow("external entity in the sheet")
        << kDisplay
        << "<!DOCTYPE xsl:stylesheet [<!ENTITY e SYSTEM \"" + url + "\">]>\n"
               "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
               "<xsl:template match=\"/\"><r>&e;</r></xsl:template></xsl:stylesheet>";
    QTest::newRow("external DTD of the display")
        << QByteArray("<!DOCTYPE d SYSTEM \"" + url + "\"><d/>") << sheet("<r/>");
    // The prefix has to be declared as an extension prefix; otherwise XSLT treats the element as
    // plain output and nothing would try to write.
    QTest::newRow("file-writing extension element of Xalan")
        << kDisplay
        << sheet("<r><redirect:write file=\"" + written + "\">TOP-SECRET</redirect:write></r>",
                 " xmlns:redirect=\"http://xml.apache.org/xalan/redirect\" extension-element-prefixes=\"redirect\"");
    QTest::newRow("file-writing extension element of EXSLT")
        << kDisplay
        << sheet("<r><exsl:document href=\"" + written + "\">TOP-SECRET</exsl:document></r>",
                 " xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\"");
    // XSLT also allows this declaration on a literal result element, where it is written with the
    // xsl prefix and holds for that element's subtree.
    QTest::newRow("extension element declared on a literal result element")
        << kDisplay
        << sheet("<r xmlns:w=\"urn:writer\" xsl:extension-element-prefixes=\"w\"><w:write file=\"" + written
                 + "\"/></r>");
}

void TestXslModule::refusesOutsideAccess()
{
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, xsl);

    XSLModule module;
    QByteArray result = "unchanged";
    QString error;
    QVERIFY2(!module.transform(xml, xsl, result, error, 0, 0), result.constData());
    // The word shows that the access itself was turned down. A file that was loaded and then
    // failed to parse would give another message, which matters for the DTD row, whose target is
    // no DTD.
    QVERIFY2(error.contains(QLatin1String("refused")), qPrintable(error));
    // An error text may quote the input it failed on, so the file's content must not leak out that
    // way either.
    QVERIFY(!error.contains(QLatin1String("TOP-SECRET")));
    QCOMPARE(result, QByteArray("unchanged"));
    QVERIFY(!QFile::exists(mDir.filePath(QStringLiteral("written.txt"))));
}

void TestXslModule::refusesEntityExpansionBombs_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QByteArray>("xsl");
    QTest::addColumn<bool>("accepted");

    // Seven levels of ten references each: 10^6 expansions from a few hundred bytes, which
    // would keep the processor busy for minutes.
    QByteArray declarations = "<!ENTITY e0 \"xxxxxxxxxx\">";
    // Each entity consists of ten references to the one before. With e0 holding ten characters, e6
    // stands for 10^6 copies of it, or 10^7 characters.
    for (int level = 1; level < 7; ++level)
        declarations += "<!ENTITY e" + QByteArray::number(level) + " \""
            + QByteArray("&e" + QByteArray::number(level - 1) + ";").repeated(10) + "\">";
    const QByteArray bomb = "<!DOCTYPE d [" + declarations + "]><d>&e6;</d>";
    const QByteArray lengthSheet = sheet("<r><xsl:value-of select=\"string-length(.)\"/></r>");

    QTest::newRow("expanding display") << bomb << lengthSheet << false;
    // Whether a document declares entities is its reading's decision, in any encoding.
    QTextCodec *ebcdic = QTextCodec::codecForName("IBM037");
    // A missing codec would otherwise end in a null pointer being used in the next row.
    QVERIFY(ebcdic);
    // In this encoding even the markup characters have other byte values than in ASCII, so looking
    // for the entity declaration as ASCII bytes would find nothing. The XML declaration is
    // converted along with the rest and tells the parser how to read it.
    QTest::newRow("expanding display in EBCDIC")
        << ebcdic->fromUnicode(QStringLiteral("<?xml version=\"1.0\" encoding=\"IBM037\"?>") + QString::fromLatin1(bomb))
        << lengthSheet << false;
    QTest::newRow("expanding style sheet")
        << kDisplay
        << "<!DOCTYPE xsl:stylesheet [" + declarations + "]>\n"
               "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
               "<xsl:template match=\"/\"><r>&e6;</r></xsl:template></xsl:stylesheet>"
        << false;
    // The counterpart of the other rows: a declared entity alone is no reason to refuse a sheet,
    // only the amount of expansion is.
    QTest::newRow("a plain entity of a style sheet still works")
        << kDisplay
        << QByteArray("<!DOCTYPE xsl:stylesheet [<!ENTITY nbsp \"&#160;\">]>\n"
               "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
               "<xsl:output omit-xml-declaration=\"yes\"/><xsl:template match=\"/\"><r>a&nbsp;b</r></xsl:template>"
               "</xsl:stylesheet>")
        << true;
}

void TestXslModule::refusesEntityExpansionBombs()
{
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, xsl);
    QFETCH(bool, accepted);

    XSLModule module;
    // Processor time: a loaded machine stretches the measure and the stop unevenly on the clock.
    ZavTest::AtOnceTimer timer;
    // What "early" means depends on how fast this build expands entities: instrumented builds
    // allocate each entity's reader buffers many times slower. A document with 1110 expansions
    // (three levels of ten), well inside the limit, is the measure: a bomb stopped at the limit
    // costs about ten times that, one left to run its 10^6 expansions a thousand times.
    qint64 bound = kExpansionStopMs;
    // The accepted row expands a single entity and needs no measurement; the plain limit is enough
    // for it.
    if (!accepted) {
        QByteArray declarations = "<!ENTITY e0 \"xxxxxxxxxx\">";
        for (int level = 1; level < 4; ++level)
            declarations += "<!ENTITY e" + QByteArray::number(level) + " \""
                + QByteArray("&e" + QByteArray::number(level - 1) + ";").repeated(10) + "\">";
        QByteArray measureResult;
        QString measureError;
        timer.start();
        QVERIFY2(module.transform("<!DOCTYPE d [" + declarations + "]><d>&e3;</d>",
                                  sheet("<r><xsl:value-of select=\"string-length(.)\"/></r>"), measureResult,
                                  measureError, 0, 0),
                 qPrintable(measureError));
        // Three levels of ten give 1000 copies of the ten-character e0, so the length is 10000.
        // This confirms that the measured run did expand everything.
        QVERIFY2(measureResult.endsWith("<r>10000</r>"), measureResult.constData());
        // A factor of 100 lies between the two outcomes, about 10 times the measure when stopped
        // and about 1000 times when not. With a measure of 20 ms this gives 2000 ms and the
        // constant stays in force; with 100 ms the bound becomes 10000 ms.
        bound = qMax(bound, 100 * timer.cpuElapsed());
    }
    // Started again so that the time of the measuring run doesn't count against the bound.
    timer.start();
    QByteArray result;
    QString error;
    QCOMPARE(module.transform(xml, xsl, result, error, 0, 0), accepted);
    QVERIFY2(timer.cpuElapsed() < bound,
             qPrintable(QStringLiteral("the expansion was not stopped early: %1").arg(timer.said())));
    if (accepted) {
        // The entity is character 160, which is C2 A0 in UTF-8. The literal is split because the
        // following b would otherwise be read as another hexadecimal digit.
        QCOMPARE(result, QByteArray("<r>a\xc2\xa0" "b</r>"));
    } else {
        QVERIFY2(error.startsWith(QLatin1String("Transformation failed at line: ")), qPrintable(error));
        QVERIFY2(error.contains(QLatin1String("entity expansions")), qPrintable(error));
    }
}

void TestXslModule::readsItselfWithEmptyDocumentReference()
{
    XSLModule module;
    // An empty reference in document() means the style sheet itself. It has one template and
    // version 1.0, and the two values are written without a separator, which gives 11.0.
    const QByteArray xsl = sheet("<r><xsl:value-of select=\"count(document('')//xsl:template)\"/>"
                                 "<xsl:value-of select=\"document('')/*/@version\"/></r>");
    for (int call = 0; call < 2; ++call) { // compiled, then from the cache
        QByteArray result;
        QString error;
        QVERIFY2(module.transform(kDisplay, xsl, result, error, 0, 0), qPrintable(error));
        QCOMPARE(result, QByteArray("<r>11.0</r>"));
    }
}

void TestXslModule::keepsCompiledSheet()
{
    XSLModule module;
    // Taken as a starting value, so the test doesn't depend on how many sheets are already kept.
    const int before = XslInternal::libraryCounters().cachedStylesheets;
    const QByteArray xsl = sheet("<once><xsl:value-of select=\"count(//Field)\"/></once>");
    for (int call = 0; call < 3; ++call) {
        QByteArray result;
        QString error;
        QVERIFY2(module.transform(kDisplay, xsl, result, error, 0, 0), qPrintable(error));
        QCOMPARE(result, QByteArray("<once>2</once>"));
    }
    // Three calls with the same sheet may add one entry only, and the number kept doesn't go above
    // 8: from 0 it rises to 1, from 8 it stays at 8.
    QCOMPARE(XslInternal::libraryCounters().cachedStylesheets, qMin(before + 1, 8));

    // A sheet that fails is not kept: each call reports its error again.
    QByteArray result;
    QString error;
    QVERIFY(!module.transform(kDisplay, "<broken", result, error, 0, 0));
    QVERIFY(!module.transform(kDisplay, "<broken", result, error, 0, 0));
    QVERIFY(!error.isEmpty());
}

void TestXslModule::stopsRunawayStyleSheets_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QByteArray>("xsl");
    QTest::addColumn<QString>("expected");

    // The fixtures, the expected texts and the row names belong together by index. An entry added
    // to or moved in one list needs the same change in the other two.
    const QStringList fixtures = {QStringLiteral(":/data/xslt-recursion-infinite.txt"),
                                  QStringLiteral(":/data/xslt-recursion-exponential.txt"),
                                  QStringLiteral(":/data/xslt-string-doubling.txt")};
    const QStringList bounds = {QStringLiteral("templates nested too deep (over 2000 stack entries)"),
                                QStringLiteral("it ran longer than 1500 ms"),
                                QStringLiteral("it needed more than 32.0 MB of memory")};
    const char *const rows[] = {"endless recursion stops at the depth bound",
                                "2^40 template calls stop at the time bound",
                                "a string doubled 26 times stops at the memory bound"};
    for (int i = 0; i < fixtures.size(); ++i) {
        QByteArray xml;
        QByteArray xsl;
        QVERIFY2(readFixture(fixtures.at(i), &xml, &xsl), qPrintable(fixtures.at(i)));
        QTest::newRow(rows[i]) << xml << xsl << bounds.at(i);
    }
    // 2^12 = 4096 leaves of 1000 bytes make 4,096,000 bytes, about four times the output limit of
    // 1,048,576, while the nesting stays at a shallow 12 levels.
    QTest::newRow("4 MB of output stop at the output bound")
        << kDisplay << fanOutSheet(12, QByteArray("x").repeated(1000)) << "its output grew beyond 1.0 MB";
}

void TestXslModule::stopsRunawayStyleSheets()
{
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, xsl);
    QFETCH(QString, expected);

    XSLModule module;
    // The limits stay in force after this function returns, so every path out of it has to come
    // after they were reset.
    XslInternal::setTransformLimits(smallLimits());
    QSignalSpy spy(LogFileThread::getInstance(), &LogFileThread::signalMessage);
    QElapsedTimer timer;
    timer.start();
    QByteArray result = "unchanged";
    QString error;
    const bool done = module.transform(xml, xsl, result, error, 0, 0);
    const qint64 elapsed = timer.elapsed();
    // Reset before the first check, because a failing QVERIFY leaves the function at once and the
    // later tests would then run under the small limits.
    XslInternal::setTransformLimits(XslInternal::TransformLimits());

    QVERIFY2(!done, result.left(200).constData());
    QVERIFY2(error.contains(expected), qPrintable(error));
    // Measured on the clock and far above the 1500 ms limit, so a busy machine doesn't fail the
    // test but a transformation that isn't stopped does.
    QVERIFY2(elapsed < 20000, qPrintable(QStringLiteral("stopped only after %1 ms").arg(elapsed)));
    QCOMPARE(result, QByteArray("unchanged"));
    QCOMPARE(errorLines(spy), 1);
    QCOMPARE(spy.constLast().at(0).value<LogMessage>().text,
             QStringLiteral("Error while transforming data; error message: ") + error);

    // The client carries on: the next transformation on this thread works.
    QVERIFY2(module.transform(kDisplay, kDisplaySheet, result, error, 0, 0), qPrintable(error));
    QCOMPARE(result, kDisplayScreen);
}

void TestXslModule::runsOrdinaryRecursionWithinLimits_data()
{
    QTest::addColumn<QByteArray>("xsl");
    QTest::addColumn<QByteArray>("expected");

    // The 401 nested activations have to fit into 2000 stack entries. That leaves fewer than five
    // per level before this ordinary recursion would be refused.
    QTest::newRow("a chain of 400 calls") << chainSheet(400) << QByteArray("<r>400</r>");
    // Ten levels double to 1024 leaves of four bytes, some 4 KB of output, well below the limit of
    // 1 MB.
    QTest::newRow("1024 leaves of output")
        << fanOutSheet(10, "<l/>") << "<r>" + QByteArray("<l/>").repeated(1024) + "</r>";
}

void TestXslModule::runsOrdinaryRecursionWithinLimits()
{
    QFETCH(QByteArray, xsl);
    QFETCH(QByteArray, expected);

    XSLModule module;
    // The same sheets run under the small limits of the tests above and the defaults.
    for (const XslInternal::TransformLimits &limits : {smallLimits(), XslInternal::TransformLimits()}) {
        XslInternal::setTransformLimits(limits);
        QByteArray result;
        QString error;
        const bool done = module.transform(kDisplay, xsl, result, error, 0, 0);
        // Put back before the checks, as in stopsRunawayStyleSheets, since a failed check returns
        // at once.
        XslInternal::setTransformLimits(XslInternal::TransformLimits());
        QVERIFY2(done, qPrintable(error));
        QCOMPARE(result, expected);
    }
}

void TestXslModule::runsCommonInstructions_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");

    // The second word starts with an umlaut, given as its two UTF-8 bytes.
    const QByteArray words = "<d><w>birne</w><w>\xc3\xa4pfel</w><w>apfel</w></d>";
    const QByteArray numbers = "<d><n c=\"x\">2</n><n c=\"y\">10</n><n c=\"x\">1</n></d>";
    // Compared as text, 2 would come before 10 in descending order and the result would be 2,10,1.
    // Only a numeric comparison gives 10,2,1.
    QTest::newRow("numeric sort, descending")
        << numbers
        << QByteArray("<xsl:for-each select=\"d/n\"><xsl:sort select=\".\" data-type=\"number\" order=\"descending\"/>"
                      "<xsl:value-of select=\".\"/>,</xsl:for-each>")
        << QByteArray("10,2,1,");
    // By character code the umlaut sorts behind every plain letter and this word would come last.
    // German collation places it between apfel and birne.
    QTest::newRow("text sort by the language's collation")
        << words
        << QByteArray("<xsl:for-each select=\"d/w\"><xsl:sort select=\".\" lang=\"de\"/>"
                      "<xsl:value-of select=\".\"/>,</xsl:for-each>")
        << QByteArray("apfel,\xc3\xa4pfel,birne,");
    QTest::newRow("roman numbering")
        << numbers << QByteArray("<xsl:for-each select=\"d/n\"><xsl:number format=\"i\"/>,</xsl:for-each>")
        << QByteArray("i,ii,iii,");
    // The key k indexes the n elements by their attribute c. The value x selects 2 and 1, which
    // add up to 3.
    QTest::newRow("keys") << numbers << QByteArray("<xsl:value-of select=\"sum(key('k', 'x'))\"/>") << QByteArray("3");
    QTest::newRow("a message does not stop the sheet")
        << numbers << QByteArray("<xsl:message>note</xsl:message>ok") << QByteArray("ok");
}

void TestXslModule::runsCommonInstructions()
{
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);

    // Text output keeps the expected values free of markup. The key is declared for all rows
    // although only one uses it, so that each body can be dropped into the same frame.
    const QByteArray xsl = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                           "<xsl:output method=\"text\" encoding=\"UTF-8\"/><xsl:key name=\"k\" match=\"n\" use=\"@c\"/>"
                           "<xsl:template match=\"/\">" + body + "</xsl:template></xsl:stylesheet>";
    XSLModule module;
    for (int call = 0; call < 2; ++call) { // a transformer that has run before must give the same
        QByteArray result;
        QString error;
        QVERIFY2(module.transform(xml, xsl, result, error, 0, 0), qPrintable(error));
        QCOMPARE(result, expected);
    }
}

void TestXslModule::formatsNumbersLikeTheProcessor_data()
{
    QTest::addColumn<QByteArray>("numbers");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("expected");
    // The processor's path for declared decimal formats drops quoted text and other characters
    // that are no format symbols, so only plain patterns can be compared with it.
    QTest::addColumn<bool>("plainPattern");

    // The numbers are separated by blanks and every formatted one is followed by a bar in the
    // expected text, the last one included.
    QTest::newRow("grouping") << QByteArray("1234567.891 0 -42") << QByteArray("#,##0")
                              << QByteArray("1,234,568|0|-42|") << true;
    QTest::newRow("fixed decimals") << QByteArray("3.14159 2 -0.5") << QByteArray("0.000")
                                    << QByteArray("3.142|2.000|-0.500|") << true;
    QTest::newRow("optional decimals") << QByteArray("1.5 1.25 10") << QByteArray("#.##")
                                       << QByteArray("1.5|1.25|10|") << true;
    // The percent sign multiplies by 100 before rounding, so 0.256 becomes 25.6 and then 26.
    QTest::newRow("percent") << QByteArray("0.256 1") << QByteArray("0%") << QByteArray("26%|100%|") << true;
    // The part behind the semicolon formats negative numbers and replaces the minus sign, so -7 is
    // shown in brackets.
    QTest::newRow("negative subpattern") << QByteArray("-7 7") << QByteArray("0;(0)") << QByteArray("(7)|7|")
                                         << false;
    QTest::newRow("quoted text") << QByteArray("12") << QByteArray("'No. '0") << QByteArray("No. 12|") << false;
}

void TestXslModule::formatsNumbersLikeTheProcessor()
{
    QFETCH(QByteArray, numbers);
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, expected);
    QFETCH(bool, plainPattern);

    // Each number through the plain call and through a declared decimal format with the
    // standard symbols, which the processor formats itself; a second pattern alternates with
    // the first so that a formatter that kept the last pattern would show.
    QByteArray xml = "<d>";
    for (const QByteArray &number : numbers.split(' '))
        xml += "<n>" + number + "</n>";
    xml += "</d>";
    // The pattern is put in quotation marks written as entities, since the attribute itself uses
    // that character. Apostrophes remain free for patterns with quoted text. Each number yields
    // four texts divided by bars and closed by a hash: pattern and 00.0 through the plain call,
    // then both again through the declared format std.
    const QByteArray xsl =
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:output method=\"text\"/><xsl:decimal-format name=\"std\"/>"
        "<xsl:template match=\"/\"><xsl:for-each select=\"d/n\">"
        "<xsl:value-of select=\"format-number(., &quot;" + pattern + "&quot;)\"/>|"
        "<xsl:value-of select=\"format-number(., '00.0')\"/>|"
        "<xsl:value-of select=\"format-number(., &quot;" + pattern + "&quot;, 'std')\"/>|"
        "<xsl:value-of select=\"format-number(., '00.0', 'std')\"/>#"
        "</xsl:for-each></xsl:template></xsl:stylesheet>";

    XSLModule module;
    for (int call = 0; call < 2; ++call) { // a fresh formatter, then the kept one
        QByteArray result;
        QString error;
        QVERIFY2(module.transform(xml, xsl, result, error, 0, 0), qPrintable(error));
        QByteArray plain;
        for (const QByteArray &entry : result.split('#')) {
            // The hash behind the last number leaves an empty piece at the end of the split.
            if (entry.isEmpty())
                continue;
            // For 1.5 and the pattern #.## the four parts are 1.5, 01.5, 1.5 and 01.5. The split
            // works only as long as no pattern produces a bar or a hash itself.
            const QList<QByteArray> parts = entry.split('|');
            QCOMPARE(parts.size(), 4);
            if (plainPattern)
                QCOMPARE(parts.at(0), parts.at(2));
            // The second pattern is the same in all rows and is a plain one, so it can be compared
            // without looking at plainPattern.
            QCOMPARE(parts.at(1), parts.at(3));
            plain += parts.at(0) + '|';
        }
        QCOMPARE(plain, expected);
    }
}

void TestXslModule::initialisesOncePerLifetime()
{
    const XslInternal::LibraryCounters start = XslInternal::libraryCounters();
    // The test needs a start with no module alive. A module that outlived an earlier test would
    // keep the libraries set up and make the counts below wrong.
    QCOMPARE(start.objects, 0);
    QVERIFY(!start.ready);

    {
        auto first = std::make_unique<XSLModule>();
        auto second = std::make_unique<XSLModule>();
        // A copy counts as an object of its own, so three are alive after a single initialisation.
        XSLModule copy(*second);
        QCOMPARE(XslInternal::libraryCounters().initialisations, start.initialisations + 1);
        QCOMPARE(XslInternal::libraryCounters().objects, 3);

        // The object that caused the initialisation goes first, and the one the copy was made from
        // follows. The remaining copy must keep the libraries up and still be able to transform.
        first.reset();
        second.reset();
        QCOMPARE(XslInternal::libraryCounters().terminations, start.terminations);
        QByteArray result;
        QString error;
        QVERIFY2(copy.transform(kDisplay, kDisplaySheet, result, error, 0, 0), qPrintable(error));
    }
    // Leaving the block destroyed the copy, the last object, and only that releases the libraries.
    const XslInternal::LibraryCounters end = XslInternal::libraryCounters();
    QCOMPARE(end.terminations, start.terminations + 1);
    QCOMPARE(end.objects, 0);
    QVERIFY(!end.ready);

    // A later object sets the libraries up again.
    XSLModule again;
    QByteArray result;
    QString error;
    QVERIFY2(again.transform(kDisplay, kDisplaySheet, result, error, 0, 0), qPrintable(error));
    // One initialisation for the block above and one for this object, counted from the start.
    QCOMPARE(XslInternal::libraryCounters().initialisations, start.initialisations + 2);
}

void TestXslModule::livesOnSeveralThreads()
{
    const XslInternal::LibraryCounters start = XslInternal::libraryCounters();
    // The check macros only return from the function they stand in, so the workers count their
    // failures and the main thread judges them after the join.
    std::atomic<int> failures{0};
    std::atomic<int> done{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 6; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The
        // counters are captured by reference and outlive the threads, which are waited for below.
        threads.emplace_back(QThread::create([&failures, &done, t] {
            // Each thread makes and drops its own modules while the others transform, so the
            // libraries are set up and released under load.
            for (int round = 0; round < 4; ++round) {
                XSLModule module;
                for (int i = 0; i < 5; ++i) {
                    // Odd and even sums take different sheets, so neighbouring threads work on
                    // different ones in the same step and each thread alternates. An XML comment
                    // behind the root element is allowed and changes the sheet's bytes but not its
                    // output.
                    const QByteArray xsl = (t + i) % 2 ? kDisplaySheet : kDisplaySheet + "\n<!-- other -->";
                    QByteArray result;
                    QString error;
                    if (!module.transform(kDisplay, xsl, result, error, 0, 0) || result != kDisplayScreen)
                        ++failures;
                    ++done;
                }
            }
        }));
    }
    // Started in a loop of their own, after all are built, so that their lifetimes overlap as much
    // as possible.
    for (auto &thread : threads)
        thread->start();
    for (auto &thread : threads)
        QVERIFY(thread->wait(60000));
    QCOMPARE(failures.load(), 0);
    // 6 threads, 4 rounds and 5 transformations make 120. The total shows that no worker ended
    // early, which a failure count of 0 alone would not.
    QCOMPARE(done.load(), 6 * 4 * 5);

    const XslInternal::LibraryCounters end = XslInternal::libraryCounters();
    QCOMPARE(end.objects, 0);
    QVERIFY(!end.ready);
    // How often the libraries are set up depends on how the threads overlap, from once to 24 times
    // for the 24 modules. Only the balance between setting up and releasing is fixed.
    QCOMPARE(end.initialisations - start.initialisations, end.terminations - start.terminations);
    // Kept sheets don't outlive the last module; once it is gone, none may be left.
    QCOMPARE(end.cachedStylesheets, 0);
}

void TestXslModule::cleanupTestCase()
{
    // Done once at the very end, because the failing transformations in the tests above report to
    // the log.
    LogModule::deInit(true);
}

// The moc output is included below because the class with Q_OBJECT is declared in a source file
// and not in a header.
QTEST_MAIN(TestXslModule)
#include "tst_xslmodule.moc"
