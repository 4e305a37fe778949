// The parts of a telegram taken as its one reading meets them: for the valid telegrams of the demo
// host and the session's tests the same parts as the text search took (compared as documents),
// and the same events for the handler behind; a part in a comment, a CDATA section or a
// processing instruction is none; a part written out declares the prefixes it uses; the handler
// behind hears nothing before a held part has been read (or the telegram has ended without it),
// and the bytes of a telegram tell only where no part can be; an element written as an
// empty-element tag is told from one written with a start and an end tag.

#include "zavtelegramparts.h"
#include "zavxml.h"
#include "zavxmlreader.h"

#include <QDirIterator>
#include <QFile>
#include <QtTest>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

const QString kProject = QStringLiteral(PROJECT_DIR);
const QStringList kParts = {QStringLiteral("USRPRF"), QStringLiteral("RUNTIMEINFO"), QStringLiteral("DynDisplay"),
                            QStringLiteral("DataOut")};

// Every event as a line of text.
class Recorder : public QXmlDefaultHandler
{
public:
    QStringList events;
    std::function<void()> onFirstEvent;

    bool startDocument() override { return note(QStringLiteral("document")); }
    bool startPrefixMapping(const QString &prefix, const QString &uri) override
    {
        return note(QStringLiteral("map %1=%2").arg(prefix, uri));
    }
    bool endPrefixMapping(const QString &prefix) override { return note(QStringLiteral("unmap ") + prefix); }
    bool startElement(const QString &uri, const QString &, const QString &qName, const QXmlAttributes &atts) override
    {
        QString line = QStringLiteral("<%1 {%2}").arg(qName, uri);
        for (int i = 0; i < atts.count(); ++i)
            line += QStringLiteral(" %1=%2").arg(atts.qName(i), atts.value(i));
        return note(line);
    }
    bool endElement(const QString &, const QString &, const QString &qName) override
    {
        return note(QStringLiteral("</") + qName);
    }
    bool characters(const QString &text) override
    {
        // Pieces of one text are one text.
        if (!events.isEmpty() && events.last().startsWith(QLatin1String("text "))) {
            events.last() += text;
            return true;
        }
        return note(QStringLiteral("text ") + text);
    }
    bool processingInstruction(const QString &target, const QString &data) override
    {
        return note(QStringLiteral("pi %1 %2").arg(target, data));
    }

private:
    bool note(const QString &line)
    {
        if (events.isEmpty() && onFirstEvent)
            onFirstEvent();
        events << line;
        return true;
    }
};

// A part as a document reads it (null when there is none or it does not read).
QString asRead(const QByteArray &text)
{
    if (text.isEmpty())
        return QString();
    QDomDocument document;
    if (!ZAVXmlReader::readDom(document, "<part>" + text + "</part>"))
        return QStringLiteral("unreadable");
    // Attributes sorted: their order carries no meaning.
    QString out;
    std::function<void(const QDomNode &)> walk = [&](const QDomNode &node) {
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (child.isElement()) {
                QStringList attributes;
                const QDomNamedNodeMap map = child.attributes();
                for (int i = 0; i < map.count(); ++i)
                    attributes << map.item(i).nodeName() + QLatin1Char('=') + map.item(i).nodeValue();
                attributes.sort();
                out += QLatin1Char('<') + child.nodeName() + QLatin1Char(' ') + attributes.join(QLatin1Char(' ')) + QLatin1Char('>');
                walk(child);
                out += QLatin1String("</>");
            } else if (child.isText()) {
                out += QLatin1String("text:") + child.nodeValue();
            } else if (child.isProcessingInstruction()) {
                out += QLatin1String("pi:") + child.nodeName();
            }
        }
    };
    walk(document.documentElement());
    return out;
}

// The text search the parts are compared with: from the next "<" + name at or after the offset
// (a prefix match) to the next "</" + name + ">", with or without the tags; the offset moves to
// the cut's end, -1 without a start, -2 without an end.
QByteArray textCut(const QByteArray &data, const QString &name, int &offset, bool withTags)
{
    const QByteArray tag = name.toUtf8();
    const int open = data.indexOf("<" + tag, qMax(offset, 0));
    if (open < 0) {
        offset = -1;
        return QByteArray();
    }
    const int gt = data.indexOf('>', open);
    const int begin = withTags ? open : gt + 1;
    const QByteArray closeTag = "</" + tag + '>';
    const int close = gt < 0 ? -1 : data.indexOf(closeTag, begin);
    if (close < 0) {
        offset = -2;
        return QByteArray();
    }
    offset = withTags ? close + closeTag.size() : close;
    return data.mid(begin, offset - begin);
}

QByteArray rawElement(const QByteArray &text, const QString &name, int &offset)
{
    const QByteArray part = textCut(text, name, offset, true);
    return offset < 0 ? QByteArray() : part;
}

// The display's key as "dds/fmt/user" of the first sub-display: taken by the reading, and as the
// text search took it (the text from "<SubDisplay" to the first "</SubDisplay>", its first start
// tag read).
QString keyTaken(const ZAVTelegramParts &parts)
{
    const QString name = QStringLiteral("SubDisplay");
    if (!parts.has(name) || parts.emptyElementTag(name))
        return QString();
    const QXmlAttributes atts = parts.attributes(name);
    return atts.value(QStringLiteral("dds")) + QLatin1Char('/') + atts.value(QStringLiteral("fmt")) + QLatin1Char('/')
           + atts.value(QStringLiteral("user"));
}

QString keySearched(const QByteArray &text)
{
    int offset = 0;
    const QByteArray cut = textCut(text, QStringLiteral("SubDisplay"), offset, true);
    if (offset < 0)
        return QString();
    ZAVTelegramParts first;
    first.take(QStringLiteral("SubDisplay"), ZAVTelegramParts::StartTag);
    ZAVXmlReader::read(&first, cut);
    const QXmlAttributes atts = first.attributes(QStringLiteral("SubDisplay"));
    return atts.value(QStringLiteral("dds")) + QLatin1Char('/') + atts.value(QStringLiteral("fmt")) + QLatin1Char('/')
           + atts.value(QStringLiteral("user"));
}

QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray kSheet = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
                          "  <xsl:template match=\"/DataOut\"><SubDisplay dds=\"{@d}\"><xsl:text> </xsl:text>"
                          "</SubDisplay></xsl:template>\n</xsl:stylesheet>";

} // namespace

class TestZAVTelegramParts : public QObject
{
    Q_OBJECT

private slots:
    void sameAsTheTextSearchForValidTelegrams_data();
    void sameAsTheTextSearchForValidTelegrams();
    void markupThatIsNoElementIsNoPart_data();
    void markupThatIsNoElementIsNoPart();
    void elementsAndAttributesAsRead_data();
    void elementsAndAttributesAsRead();
    void writtenPartsDeclareTheirPrefixes();
    void heldUntilThePartIsRead_data();
    void heldUntilThePartIsRead();
    void mayHoldOnlyWhatTheReadingCannotMeet_data();
    void mayHoldOnlyWhatTheReadingCannotMeet();
    void emptyElementTagsAreToldApart_data();
    void emptyElementTagsAreToldApart();
};

void TestZAVTelegramParts::sameAsTheTextSearchForValidTelegrams_data()
{
    QTest::addColumn<QByteArray>("telegram");
    QDirIterator it(kProject + QStringLiteral("/tools/hostsim/demo"), {QStringLiteral("*.xml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext()) {
        // Print jobs are text with XML and XSL documents inside, no telegram of one document.
        const QString file = it.next();
        if (!file.contains(QLatin1String("/demo/print/")))
            files << file;
    }
    files.sort();
    QVERIFY(files.size() >= 10);
    for (const QString &file : qAsConst(files))
        QTest::newRow(qPrintable(file.mid(kProject.size() + 1))) << fileText(file);
    QTest::newRow("display with every part")
        << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><SubDisplay Name=\"D\" dds=\"LGDSP200\" fmt=\"F2\">"
                      "<USRPRF><Table name=\"T1\"/></USRPRF>\n"
                      "<RUNTIMEINFO><dateFormatLong>TT.MM.JJJJ</dateFormatLong><dateFormatShort>DD.MM.YY</dateFormatShort>"
                      "<jobCharSet>AB&amp;c&lt; </jobCharSet></RUNTIMEINFO>\n"
                      "<Label Name=\"L\" T=\"a &amp; b\"/>"
                      "<DynDisplay folder=\"USER\"><SubDisplay Name=\"D\"><DynamicPanel Name=\"P\" insertBefore=\"L\"/>"
                      "</SubDisplay></DynDisplay></SubDisplay>");
    QTest::newRow("transformation data and its style sheet")
        << QByteArray("<ROOT program=\"P\"><DataOut d=\"X1\" f=\"F\"><Row item=\"4711\">text &lt;b&gt;</Row></DataOut>"
                      "<fileXSLtoTC>" + kSheet + "</fileXSLtoTC><USRPRF><T name=\"P\"/></USRPRF></ROOT>");
}

void TestZAVTelegramParts::sameAsTheTextSearchForValidTelegrams()
{
    QFETCH(QByteArray, telegram);
    for (bool namespaces : {true, false}) {
        Recorder taken;
        ZAVTelegramParts parts(&taken);
        for (const QString &name : kParts)
            parts.take(name, ZAVTelegramParts::Element | ZAVTelegramParts::Content
                                 | (name == QLatin1String("DynDisplay") ? ZAVTelegramParts::Hidden : ZAVTelegramParts::Form(0)));
        parts.take(QStringLiteral("fileXSLtoTC"), ZAVTelegramParts::Content, QStringLiteral("DataOut"));
        parts.take(QStringLiteral("SubDisplay"), ZAVTelegramParts::StartTag | ZAVTelegramParts::TagForm);
        parts.setNamespaceProcessing(namespaces);
        QVERIFY(ZAVXmlReader::read(&parts, telegram, ZAVXmlReader::saxOptions(namespaces)));
        QCOMPARE(keyTaken(parts), keySearched(telegram));

        for (const QString &name : kParts) {
            int offset = 0;
            const QByteArray raw = rawElement(telegram, name, offset);
            QCOMPARE(asRead(parts.element(name)), asRead(raw));
            offset = 0;
            const QByteArray rawContent = textCut(telegram, name, offset, false);
            QCOMPARE(asRead(parts.content(name)), asRead(offset < 0 ? QByteArray() : rawContent));
        }
        int position = telegram.indexOf("</DataOut");
        const QByteArray rawSheet = position < 0 ? QByteArray()
                                                 : textCut(telegram, QStringLiteral("fileXSLtoTC"), position, false);
        QCOMPARE(asRead(parts.content(QStringLiteral("fileXSLtoTC"))), asRead(position < 0 ? QByteArray() : rawSheet));
        // Read without namespace processing (as the transformation's callers do), the sheet is written
        // as it stood: blanks kept, declarations where they were.
        if (!rawSheet.isEmpty() && !namespaces)
            QCOMPARE(parts.content(QStringLiteral("fileXSLtoTC")), rawSheet);

        // The handler behind hears what it heard of the text without the dynamic display.
        int offset = 0;
        QByteArray without = telegram;
        const QByteArray dynamic = rawElement(telegram, QStringLiteral("DynDisplay"), offset);
        if (!dynamic.isEmpty())
            without.remove(telegram.indexOf(dynamic), dynamic.size());
        Recorder direct;
        QVERIFY(ZAVXmlReader::read(&direct, without, ZAVXmlReader::saxOptions(namespaces)));
        QCOMPARE(taken.events, direct.events);
    }
}

void TestZAVTelegramParts::markupThatIsNoElementIsNoPart_data()
{
    QTest::addColumn<QByteArray>("telegram");
    QTest::addColumn<QString>("folder"); // of the part taken; empty: none
    const QByteArray fake = "<DynDisplay folder=\"FAKE\"><Panel Name=\"F\"/></DynDisplay>";
    const QByteArray real = "<DynDisplay folder=\"REAL\"><Panel Name=\"R\"/></DynDisplay>";
    QTest::newRow("in a comment") << QByteArray("<D><!--" + fake + "--></D>") << "";
    QTest::newRow("in a comment, the real one behind it") << QByteArray("<D><!--" + fake + "-->" + real + "</D>")
                                                          << "REAL";
    QTest::newRow("in a CDATA section") << QByteArray("<D><L><![CDATA[" + fake + "]]></L>" + real + "</D>") << "REAL";
    QTest::newRow("in a processing instruction") << QByteArray("<D><?note " + fake + "?></D>") << "";
    QTest::newRow("as escaped text") << QByteArray("<D><L T=\"&lt;DynDisplay folder=&quot;FAKE&quot;&gt;\">"
                                                   "&lt;DynDisplay folder=\"FAKE\"&gt;&lt;/DynDisplay&gt;</L></D>")
                                     << "";
    QTest::newRow("a longer name that begins with it") << QByteArray("<D><DynDisplayX folder=\"FAKE\"/>" + real + "</D>")
                                                       << "REAL";
}

void TestZAVTelegramParts::markupThatIsNoElementIsNoPart()
{
    QFETCH(QByteArray, telegram);
    QFETCH(QString, folder);
    Recorder next;
    ZAVTelegramParts parts(&next);
    parts.take(QStringLiteral("DynDisplay"), ZAVTelegramParts::Element | ZAVTelegramParts::Hidden);
    QVERIFY(ZAVXmlReader::read(&parts, telegram));
    QCOMPARE(parts.has(QStringLiteral("DynDisplay")), !folder.isEmpty());
    QCOMPARE(parts.attributes(QStringLiteral("DynDisplay")).value(QStringLiteral("folder")), folder);
    QVERIFY(!parts.element(QStringLiteral("DynDisplay")).contains("FAKE"));
    // Only the part itself is kept from the handler behind.
    QVERIFY(!next.events.join(QLatin1Char('\n')).contains(QLatin1String("REAL")));
}

// What the text cuts of elements and attributes took, as the reading meets it: the element of
// that name (not one whose name begins with it), its text and attributes decoded once, attribute
// values in either quotes.
void TestZAVTelegramParts::elementsAndAttributesAsRead_data()
{
    QTest::addColumn<QByteArray>("telegram");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text"); // null: no part
    QTest::addColumn<QString>("fmt");
    QTest::newRow("content with attributes on the start tag") << QByteArray("<r><D a='1'>x</D></r>") << "D" << "x" << "";
    QTest::newRow("a longer name with the same start is another element")
        << QByteArray("<r><DataOut>x</DataOut><Data>2</Data></r>") << "Data" << "2" << "";
    QTest::newRow("no element") << QByteArray("<r/>") << "D" << QString() << "";
    QTest::newRow("entities decoded once") << QByteArray("<D>&amp;lt; a &amp; b</D>") << "D" << "&lt; a & b" << "";
    QTest::newRow("a name in UTF-8") << QByteArray("<\xc3\xa4>v</\xc3\xa4>") << QString::fromUtf8("\xc3\xa4") << "v"
                                     << "";
    QTest::newRow("the first of several") << QByteArray("<l><i>a</i><i>b</i><i>c</i></l>") << "i" << "a" << "";
    QTest::newRow("an attribute in double quotes") << QByteArray("<r><D fmt=\"A1\"/></r>") << "D" << "" << "A1";
    QTest::newRow("an attribute in single quotes") << QByteArray("<r><D fmt='A1'/></r>") << "D" << "" << "A1";
    QTest::newRow("an attribute's entities decoded") << QByteArray("<r><D fmt=\"a&amp;b\"/></r>") << "D" << ""
                                                     << "a&b";
}

void TestZAVTelegramParts::elementsAndAttributesAsRead()
{
    QFETCH(QByteArray, telegram);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, fmt);
    ZAVTelegramParts parts;
    parts.take(name, ZAVTelegramParts::Document);
    QVERIFY(ZAVXmlReader::read(&parts, telegram));
    QCOMPARE(parts.has(name), !text.isNull());
    QCOMPARE(parts.document(name).documentElement().text(), text.isNull() ? QString() : text);
    QCOMPARE(parts.attributes(name).value(QStringLiteral("fmt")), fmt);
}

void TestZAVTelegramParts::writtenPartsDeclareTheirPrefixes()
{
    // The prefix is declared on the telegram's root: the sheet written out declares it itself.
    const QByteArray telegram =
        "<ROOT xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" xmlns:p=\"urn:p\" xmlns=\"urn:d\"><DataOut d=\"1\"/>"
        "<fileXSLtoTC><xsl:stylesheet version=\"1.0\"><xsl:template match=\"/\"/></xsl:stylesheet></fileXSLtoTC></ROOT>";
    for (bool namespaces : {true, false}) {
        ZAVTelegramParts parts;
        parts.take(QStringLiteral("DataOut"), ZAVTelegramParts::Element);
        parts.take(QStringLiteral("fileXSLtoTC"), ZAVTelegramParts::Content, QStringLiteral("DataOut"));
        parts.setNamespaceProcessing(namespaces);
        QVERIFY(ZAVXmlReader::read(&parts, telegram, ZAVXmlReader::saxOptions(namespaces)));
        QDomDocument sheet;
        QVERIFY(ZAVXmlReader::readDom(sheet, parts.content(QStringLiteral("fileXSLtoTC")), ZAVXmlReader::domOptions(true)));
        QCOMPARE(sheet.documentElement().namespaceURI(), QStringLiteral("http://www.w3.org/1999/XSL/Transform"));
        // The default namespace around it stays where it was, as the text cut left it.
        QVERIFY(!parts.element(QStringLiteral("DataOut")).contains("urn:d"));
    }
}

// The handler behind hears nothing before the hold is decided, at the part's end or, without it,
// the telegram's end, wherever the part stands and in whatever encoding; then it hears every event
// of the telegram in order, or, decided against, none. Markup in a comment, a CDATA section or an
// attribute value is no part.
void TestZAVTelegramParts::heldUntilThePartIsRead_data()
{
    QTest::addColumn<QString>("telegram");
    QTest::addColumn<bool>("utf16");
    QTest::addColumn<bool>("read");   // the telegram reads
    QTest::addColumn<bool>("has");    // the part was read when the hold was decided
    QTest::addColumn<bool>("handOn"); // the decision
    const QString info = QStringLiteral("<RUNTIMEINFO><jobCharSet>AB</jobCharSet></RUNTIMEINFO>");
    for (bool utf16 : {false, true}) {
        const QString form = utf16 ? QStringLiteral(" (UTF-16)") : QString();
        auto row = [&form, utf16](const char *name, const QString &telegram, bool read, bool has, bool handOn) {
            QTest::newRow(qPrintable(QLatin1String(name) + form)) << telegram << utf16 << read << has << handOn;
        };
        row("first", QStringLiteral("<D>%1<L/></D>").arg(info), true, true, true);
        row("among the objects", QStringLiteral("<D><L/>%1<N/></D>").arg(info), true, true, true);
        row("behind the objects", QStringLiteral("<D><L><M/></L><N/>%1</D>").arg(info), true, true, true);
        row("inside an object", QStringLiteral("<D><L><M/>%1</L><N/></D>").arg(info), true, true, true);
        row("behind another part", QStringLiteral("<D><USRPRF><T><C/></T></USRPRF><L/>%1</D>").arg(info), true, true,
            true);
        row("only in a comment", QStringLiteral("<D><L/><!--%1--></D>").arg(info), true, false, true);
        row("only in a CDATA section", QStringLiteral("<D><L><![CDATA[%1]]></L><N/></D>").arg(info), true, false, true);
        row("only in an attribute value", QStringLiteral("<D a=\"&lt;RUNTIMEINFO>&lt;/RUNTIMEINFO>\"><L/></D>"), true,
            false, true);
        row("none", QStringLiteral("<D><L/><N/></D>"), true, false, true);
        row("a telegram that breaks off before it", QStringLiteral("<D><L/><X></D>%1").arg(info), false, false, true);
        row("decided against: nothing is handed on, the parts are still taken",
            QStringLiteral("<D><L/>%1<N/><USRPRF><T/></USRPRF></D>").arg(info), true, true, false);
    }
}

void TestZAVTelegramParts::heldUntilThePartIsRead()
{
    QFETCH(QString, telegram);
    QFETCH(bool, utf16);
    QFETCH(bool, read);
    QFETCH(bool, has);
    QFETCH(bool, handOn);
    QByteArray bytes = telegram.toUtf8();
    if (utf16) {
        bytes = QByteArray("\xff\xfe", 2);
        bytes.append(reinterpret_cast<const char *>(telegram.utf16()), telegram.size() * 2);
    }
    Recorder next;
    ZAVTelegramParts parts(&next);
    parts.take(QStringLiteral("USRPRF"), ZAVTelegramParts::Document);
    parts.take(QStringLiteral("RUNTIMEINFO"), ZAVTelegramParts::Document | ZAVTelegramParts::BlankText);
    int calls = 0;
    QString known;
    parts.holdUntil(QStringLiteral("RUNTIMEINFO"), [&] {
        ++calls;
        known = parts.document(QStringLiteral("RUNTIMEINFO")).documentElement().text();
        return handOn;
    });
    int callsAtFirstEvent = -1;
    next.onFirstEvent = [&] { callsAtFirstEvent = calls; };
    QCOMPARE(bool(ZAVXmlReader::read(&parts, bytes)), read);
    QCOMPARE(calls, read ? 1 : 0);
    QCOMPARE(known, has ? QStringLiteral("AB") : QString());
    QCOMPARE(parts.has(QStringLiteral("USRPRF")), read && telegram.contains(QLatin1String("<USRPRF>")));
    if (read && handOn) {
        // Nothing before the decision, nothing lost or reordered by the hold.
        QCOMPARE(callsAtFirstEvent, 1);
        Recorder direct;
        QVERIFY(ZAVXmlReader::read(&direct, bytes));
        QCOMPARE(next.events, direct.events);
    } else {
        // Nothing of a telegram that does not read, or that was decided against, reaches the
        // handler behind.
        QVERIFY(next.events.isEmpty());
    }
}

// Whether a telegram may hold a part is told from its bytes only where it surely holds none; the
// reading decides the rest. Where the bytes are said to hold none, the reading meets none.
void TestZAVTelegramParts::mayHoldOnlyWhatTheReadingCannotMeet_data()
{
    QTest::addColumn<QByteArray>("telegram");
    QTest::addColumn<bool>("mayHold");
    QTest::addColumn<bool>("met"); // the reading meets the element
    auto utf16 = [](const QString &text, bool mark) {
        QByteArray bytes = mark ? QByteArray("\xff\xfe", 2) : QByteArray();
        bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        return bytes;
    };
    const QByteArray utf8Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    QTest::newRow("none") << QByteArray("<D><L/></D>") << false << false;
    QTest::newRow("its start tag") << QByteArray("<D><L/><RUNTIMEINFO/></D>") << true << true;
    QTest::newRow("only in a comment: the reading decides") << QByteArray("<D><!--<RUNTIMEINFO/>--></D>") << true
                                                            << false;
    QTest::newRow("a longer name: the reading decides") << QByteArray("<D><RUNTIMEINFOS/></D>") << true << false;
    QTest::newRow("none, declared UTF-8 behind a byte-order mark")
        << QByteArray("\xef\xbb\xbf" + utf8Declaration + "<D/>") << false << false;
    QTest::newRow("none, declared ISO-8859-1")
        << QByteArray("<?xml version='1.0' encoding='iso-8859-1'?><D>B\xfcro</D>") << false << false;
    QTest::newRow("none, white space first") << QByteArray("\n <D/>") << false << false;
    QTest::newRow("none, no text") << QByteArray() << false << false;
    QTest::newRow("UTF-16 with a byte-order mark")
        << utf16(QStringLiteral("<D><RUNTIMEINFO/></D>"), true) << true << true;
    QTest::newRow("UTF-16 without one") << utf16(QStringLiteral("<D><RUNTIMEINFO/></D>"), false) << true << true;
    QTest::newRow("UTF-16, none: not told from the bytes") << utf16(QStringLiteral("<D/>"), true) << true << false;
    QTest::newRow("none, a comment and an instruction before the element")
        << QByteArray("<?xml version=\"1.0\"?>\n<!-- <!DOCTYPE --><?p <!x?><D/>") << false << false;
    QTest::newRow("an entity brings it")
        << QByteArray("<!DOCTYPE D [<!ENTITY e \"&#60;RUNTIMEINFO/>\">]><D>&e;</D>") << true << true;
    QTest::newRow("an entity declared behind a comment brings it")
        << QByteArray("<!-- c --><!DOCTYPE D [<!ENTITY e \"&#60;RUNTIMEINFO/>\">]><D>&e;</D>") << true << true;
    QTest::newRow("an encoding that writes markup in other bytes")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-7\"?><D>+ADw-RUNTIMEINFO/+AD4-</D>") << true << true;
}

void TestZAVTelegramParts::mayHoldOnlyWhatTheReadingCannotMeet()
{
    QFETCH(QByteArray, telegram);
    QFETCH(bool, mayHold);
    QFETCH(bool, met);
    QCOMPARE(ZAVTelegramParts::mayHold(telegram, QStringLiteral("RUNTIMEINFO")), mayHold);
    ZAVTelegramParts parts;
    parts.take(QStringLiteral("RUNTIMEINFO"), ZAVTelegramParts::StartTag);
    ZAVXmlReader::read(&parts, telegram);
    QCOMPARE(parts.met(QStringLiteral("RUNTIMEINFO")), met);
}

// An element written as "<P/>" and one written as "<P></P>" read alike: where the reader says the
// element ended tells them apart, in whatever the document is written.
void TestZAVTelegramParts::emptyElementTagsAreToldApart_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("empty");
    auto utf16 = [](const QString &text, bool little) {
        QByteArray bytes = little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (const QChar c : text) {
            const char high = char(c.unicode() >> 8);
            const char low = char(c.unicode() & 0xFF);
            bytes += little ? QByteArray(1, low) + high : QByteArray(1, high) + low;
        }
        return bytes;
    };
    const QString music = QString::fromUcs4(U"\U0001D11E");

    QTest::newRow("empty-element tag") << QByteArray("<r><P x=\"1\"/></r>") << true;
    QTest::newRow("start and end tag") << QByteArray("<r><P x=\"1\"></P></r>") << false;
    QTest::newRow("empty-element tag as the document element") << QByteArray("<P x=\"1\" />") << true;
    QTest::newRow("empty-element tag, text behind it") << QByteArray("<r><P/>/></r>") << true;
    QTest::newRow("start and end tag, a comment between") << QByteArray("<r><P><!--/>--></P></r>") << false;
    QTest::newRow("start and end tag, an empty CDATA section between")
        << QByteArray("<r><P><![CDATA[]]></P></r>") << false;
    QTest::newRow("start and end tag, text between") << QByteArray("<r><P>/></P></r>") << false;
    QTest::newRow("start and end tag, an element between") << QByteArray("<r><P><P/></P></r>") << false;
    QTest::newRow("empty-element tag over lines ended by line feeds")
        << QByteArray("<r>\n<P\n x=\"1\"\n/>\n</r>") << true;
    QTest::newRow("start and end tag over lines ended by CR LF")
        << QByteArray("<r>\r\n<P\r\n x=\"1\"\r\n></P\r\n></r>") << false;
    QTest::newRow("empty-element tag over lines ended by CR LF")
        << QByteArray("<r>\r\n<P\r\n x=\"1\"\r\n/></r>") << true;
    QTest::newRow("empty-element tag over lines ended by CR") << QByteArray("<r>\r<P\r x=\"1\"\r/></r>") << true;
    QTest::newRow("empty-element tag behind characters of several bytes")
        << QString(QStringLiteral("<r t=\"\u00e4\u20ac") + music
                   + QStringLiteral("\"><P x=\"\u20ac\"/></r>")).toUtf8()
        << true;
    QTest::newRow("start and end tag behind characters of several bytes")
        << QString(QStringLiteral("<r t=\"\u00e4\u20ac") + music
                   + QStringLiteral("\"><P x=\"\u20ac\"></P></r>")).toUtf8()
        << false;
    // The reader puts one character in for such a reference before it parses.
    QTest::newRow("empty-element tag behind control-character references")
        << QByteArray("<r t=\"&#29;&#x1D;&#29;&#29;\"><P x=\"&#29;\"/></r>") << true;
    QTest::newRow("start and end tag behind control-character references")
        << QByteArray("<r t=\"&#29;&#x1D;&#29;&#29;\"><P x=\"&#29;\"></P></r>") << false;
    QTest::newRow("empty-element tag, UTF-8 with a byte-order mark") << QByteArray("\xEF\xBB\xBF<r><P/></r>") << true;
    QTest::newRow("empty-element tag, UTF-16LE")
        << utf16(QStringLiteral("<r t=\"\u20ac") + music + QStringLiteral("\"><P/></r>"), true) << true;
    QTest::newRow("start and end tag, UTF-16BE")
        << utf16(QStringLiteral("<r t=\"\u20ac") + music + QStringLiteral("\"><P></P></r>"), false) << false;
    QTest::newRow("empty-element tag, Latin-1")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r t=\"\xE4\xF6\xFC\"><P/></r>") << true;
    QTest::newRow("start and end tag, Latin-1 with a control character")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r t=\"\xE4&#29;\x1D\"><P></P></r>") << false;
    // Out of an entity the parser cannot tell the forms of an element with nothing inside apart:
    // such an element is never taken for one written with both tags. One with something inside
    // was written with both.
    QTest::newRow("empty-element tag out of an entity")
        << QByteArray("<!DOCTYPE r [<!ENTITY p \"<P x='1'/>\">]><r>&p;</r>") << true;
    QTest::newRow("start and end tag out of an entity, nothing between")
        << QByteArray("<!DOCTYPE r [<!ENTITY p \"<P x='1'></P>\">]><r>&p;</r>") << true;
    QTest::newRow("start and end tag out of an entity, an element between")
        << QByteArray("<!DOCTYPE r [<!ENTITY p \"<P x='1'><q/></P>\">]><r>&p;</r>") << false;
    QTest::newRow("start and end tag, an entity reference behind it")
        << QByteArray("<!DOCTYPE r [<!ENTITY p \"<P/>\">]><r><P></P>&p;</r>") << false;
    QTest::newRow("empty-element tag, an entity reference right behind it")
        << QByteArray("<!DOCTYPE r [<!ENTITY p \"x\">]><r><P/>&p;</r>") << true;
    QTest::newRow("start and end tag, UTF-16BE, out of an entity")
        << utf16(QStringLiteral("<!DOCTYPE r [<!ENTITY p \"<P></P>\">]><r>&p;</r>"), false) << true;
}

void TestZAVTelegramParts::emptyElementTagsAreToldApart()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, empty);
    Recorder next;
    ZAVTelegramParts parts(&next);
    parts.take(QStringLiteral("P"), ZAVTelegramParts::StartTag | ZAVTelegramParts::TagForm);
    const ZAVXmlReader::Result read = ZAVXmlReader::read(&parts, document);
    QVERIFY2(read, qPrintable(read.errorString));
    QVERIFY(parts.has(QStringLiteral("P")));
    QCOMPARE(parts.emptyElementTag(QStringLiteral("P")), empty);
    // The handler behind hears the document as it is.
    Recorder direct;
    QVERIFY(ZAVXmlReader::read(&direct, document));
    QCOMPARE(next.events, direct.events);
}

QT_WARNING_POP

QTEST_GUILESS_MAIN(TestZAVTelegramParts)
#include "tst_zavtelegramparts.moc"
