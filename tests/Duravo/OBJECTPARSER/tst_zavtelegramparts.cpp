// Elements of a telegram as its one reading meets them: for the valid telegrams of the demo host
// and the session's tests the display's key the text search took, and the same events for the
// handler behind but those of the hidden element; an element in a comment, a CDATA section or a
// processing instruction is none; an element written as an empty-element tag is told from one
// written with a start and an end tag.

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

} // namespace

class TestZAVTelegramParts : public QObject
{
    Q_OBJECT

private slots:
    void sameAsTheTextSearchForValidTelegrams_data();
    void sameAsTheTextSearchForValidTelegrams();
    void markupThatIsNoElementIsNoPart_data();
    void markupThatIsNoElementIsNoPart();
    void startTagsAsRead_data();
    void startTagsAsRead();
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
                      "<fileXSLtoTC><xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                      "<xsl:template match=\"/DataOut\"><SubDisplay dds=\"{@d}\"/></xsl:template></xsl:stylesheet>"
                      "</fileXSLtoTC><USRPRF><T name=\"P\"/></USRPRF></ROOT>");
}

void TestZAVTelegramParts::sameAsTheTextSearchForValidTelegrams()
{
    QFETCH(QByteArray, telegram);
    Recorder taken;
    ZAVTelegramParts parts(&taken);
    parts.take(QStringLiteral("DynDisplay"), ZAVTelegramParts::Hidden);
    parts.take(QStringLiteral("SubDisplay"), ZAVTelegramParts::StartTag | ZAVTelegramParts::TagForm);
    QVERIFY(ZAVXmlReader::read(&parts, telegram));
    QCOMPARE(keyTaken(parts), keySearched(telegram));

    // The handler behind hears what it heard of the text without the dynamic display.
    int offset = 0;
    QByteArray without = telegram;
    const QByteArray dynamic = rawElement(telegram, QStringLiteral("DynDisplay"), offset);
    if (!dynamic.isEmpty())
        without.remove(telegram.indexOf(dynamic), dynamic.size());
    Recorder direct;
    QVERIFY(ZAVXmlReader::read(&direct, without));
    QCOMPARE(taken.events, direct.events);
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
    parts.take(QStringLiteral("DynDisplay"), ZAVTelegramParts::Hidden);
    QVERIFY(ZAVXmlReader::read(&parts, telegram));
    QCOMPARE(parts.has(QStringLiteral("DynDisplay")), !folder.isEmpty());
    QCOMPARE(parts.attributes(QStringLiteral("DynDisplay")).value(QStringLiteral("folder")), folder);
    // Only the element itself is kept from the handler behind.
    QVERIFY(!next.events.join(QLatin1Char('\n')).contains(QLatin1String("REAL")));
}

// The start tag of the element of that name (not one whose name begins with it), its attributes
// decoded once, in either quotes.
void TestZAVTelegramParts::startTagsAsRead_data()
{
    QTest::addColumn<QByteArray>("telegram");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("has");
    QTest::addColumn<QString>("fmt");
    QTest::newRow("a start tag with attributes") << QByteArray("<r><D fmt='1'>x</D></r>") << "D" << true << "1";
    QTest::newRow("a longer name with the same start is another element")
        << QByteArray("<r><DataOut fmt=\"x\"/><Data fmt=\"2\"/></r>") << "Data" << true << "2";
    QTest::newRow("no element") << QByteArray("<r/>") << "D" << false << "";
    QTest::newRow("a name in UTF-8") << QByteArray("<\xc3\xa4 fmt=\"v\"/>") << QString::fromUtf8("\xc3\xa4") << true
                                     << "v";
    QTest::newRow("the first of several") << QByteArray("<l><i fmt=\"a\"/><i fmt=\"b\"/></l>") << "i" << true << "a";
    QTest::newRow("an attribute in double quotes") << QByteArray("<r><D fmt=\"A1\"/></r>") << "D" << true << "A1";
    QTest::newRow("an attribute in single quotes") << QByteArray("<r><D fmt='A1'/></r>") << "D" << true << "A1";
    QTest::newRow("an attribute's entities decoded") << QByteArray("<r><D fmt=\"a&amp;b\"/></r>") << "D" << true
                                                     << "a&b";
}

void TestZAVTelegramParts::startTagsAsRead()
{
    QFETCH(QByteArray, telegram);
    QFETCH(QString, name);
    QFETCH(bool, has);
    QFETCH(QString, fmt);
    ZAVTelegramParts parts;
    parts.take(name, ZAVTelegramParts::StartTag);
    QVERIFY(ZAVXmlReader::read(&parts, telegram));
    QCOMPARE(parts.has(name), has);
    QCOMPARE(parts.attributes(name).value(QStringLiteral("fmt")), fmt);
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
