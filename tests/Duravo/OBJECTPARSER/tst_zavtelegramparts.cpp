// Elements of a telegram as its one reading meets them: for the valid telegrams of the demo host
// and the session's tests the same events for the handler behind but those of the hidden element;
// an element in a comment, a CDATA section or a processing instruction is none.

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
    QVERIFY(ZAVXmlReader::read(&parts, telegram));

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
    QTest::addColumn<QByteArray>("hidden"); // the element kept from the handler behind; empty: none
    const QByteArray fake = "<DynDisplay folder=\"FAKE\"><Panel Name=\"F\"/></DynDisplay>";
    const QByteArray real = "<DynDisplay folder=\"REAL\"><Panel Name=\"R\"/></DynDisplay>";
    QTest::newRow("in a comment") << QByteArray("<D><!--" + fake + "--></D>") << QByteArray();
    QTest::newRow("in a comment, the real one behind it") << QByteArray("<D><!--" + fake + "-->" + real + "</D>")
                                                          << real;
    QTest::newRow("in a CDATA section") << QByteArray("<D><L><![CDATA[" + fake + "]]></L>" + real + "</D>") << real;
    QTest::newRow("in a processing instruction") << QByteArray("<D><?note " + fake + "?></D>") << QByteArray();
    QTest::newRow("as escaped text") << QByteArray("<D><L T=\"&lt;DynDisplay folder=&quot;FAKE&quot;&gt;\">"
                                                   "&lt;DynDisplay folder=\"FAKE\"&gt;&lt;/DynDisplay&gt;</L></D>")
                                     << QByteArray();
    QTest::newRow("a longer name that begins with it") << QByteArray("<D><DynDisplayX folder=\"FAKE\"/>" + real + "</D>")
                                                       << real;
}

void TestZAVTelegramParts::markupThatIsNoElementIsNoPart()
{
    QFETCH(QByteArray, telegram);
    QFETCH(QByteArray, hidden);
    Recorder next;
    ZAVTelegramParts parts(&next);
    parts.take(QStringLiteral("DynDisplay"), ZAVTelegramParts::Hidden);
    QVERIFY(ZAVXmlReader::read(&parts, telegram));
    // The handler behind hears the telegram without that element, and all the rest of it.
    Recorder direct;
    QVERIFY(ZAVXmlReader::read(&direct, hidden.isEmpty() ? telegram : QByteArray(telegram).replace(hidden, QByteArray())));
    QCOMPARE(next.events, direct.events);
    QVERIFY(!next.events.join(QLatin1Char('\n')).contains(QLatin1String("REAL")));
}

QT_WARNING_POP

QTEST_GUILESS_MAIN(TestZAVTelegramParts)
#include "tst_zavtelegramparts.moc"
