// Documents that XML 1.0 forbids but that hosts, scanners and recorded test scripts have always
// sent: read to the text Qt's DOM gave them, on the DOM route and the content-handler route.

#include "zavxmlreadable.h"
#include "zavxmlreader.h"

#include <QDomDocument>
#include <QTextCodec>
#include <QtTest>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QXmlDefaultHandler>
QT_WARNING_POP

namespace {

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
// Collects the text and the attribute values as the screens' handlers hear them.
class Collector : public QXmlDefaultHandler
{
public:
    bool startElement(const QString &, const QString &, const QString &, const QXmlAttributes &atts) override
    {
        for (int i = 0; i < atts.count(); ++i)
            values.append(atts.value(i));
        return true;
    }
    bool characters(const QString &ch) override
    {
        text += ch;
        return true;
    }
    QString text;
    QStringList values;
};
QT_WARNING_POP

QString textOf(const QDomDocument &document)
{
    return document.documentElement().text();
}

} // namespace

class tst_ZAVXmlReadable : public QObject
{
    Q_OBJECT

private slots:
    void readAsQtsDomReadThem_data();
    void readAsQtsDomReadThem();
    void wherever8ByteStepsFall_data();
    void wherever8ByteStepsFall();
    void referencesInCommentsSectionsAndInstructions_data();
    void referencesInCommentsSectionsAndInstructions();
    void standInsInTheDocumentAreNotTakenForControls();
    void plainDocumentsAreLeftAsTheyAre();
    void halfACharacterAtTheEndOf16BitText_data();
    void halfACharacterAtTheEndOf16BitText();
};

void tst_ZAVXmlReadable::readAsQtsDomReadThem_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");

    QTest::newRow("group separator of a GS1 barcode in text and value")
        << QByteArray("<r v=\"01\x1d" "10\">0104012345\x1d" "10ABC</r>") << QStringLiteral("0104012345\x1d" "10ABC")
        << QStringLiteral("01\x1d" "10");
    QTest::newRow("vertical tab and form feed of a recorded value")
        << QByteArray("<r v=\"a\x0b\">x\x0cy</r>") << QStringLiteral("x\x0cy") << QStringLiteral("a\x0b");
    QTest::newRow("references to control characters, decimal and hex")
        << QByteArray("<r v=\"&#29;\">a&#1;b&#x1D;c&#x0001f;</r>") << QStringLiteral("a\x01" "b\x1d" "c\x1f")
        << QStringLiteral("\x1d");
    QTest::newRow("tab, line feed and the usual references stay")
        << QByteArray("<r v=\"&#9;&#160;\">a&#10;&amp;&#x41;</r>") << QStringLiteral("a\n&A")
        << QStringLiteral("\t\u00a0");
    QTest::newRow("Latin-1 bytes in a document that declares no encoding")
        << QByteArray("<r v=\"M\xfc\">Gr\xf6\xdf" "e</r>") << QStringLiteral("Gr\ufffd\ufffd" "e")
        << QStringLiteral("M\ufffd");
    QTest::newRow("a cut UTF-8 character before valid ones")
        << QByteArray("<r v=\"x\">\xc3 \xc3\xa4</r>") << QStringLiteral("\ufffd \u00e4") << QStringLiteral("x");
    QTest::newRow("control characters in a Latin-1 document")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r v=\"\xe4\x1d\">\xfc\x1e</r>")
        << QStringLiteral("\u00fc\x1e") << QStringLiteral("\u00e4\x1d");
    // A noncharacter the document refers to is read as itself beside the stand-ins, in text, in a
    // value and out of an entity.
    QTest::newRow("referenced noncharacters beside control characters")
        << QByteArray("<!DOCTYPE r [<!ENTITY n \"&#xFDD1;\">]><r v=\"&#29;&#xFDD1;&#64976;\">&#29;&#xFDD1;&n;\x1d&#xFDEF;</r>")
        << QStringLiteral("\x1d\ufdd1\ufdd1\x1d\ufdef") << QStringLiteral("\x1d\ufdd1\ufdd0");
    QTest::newRow("U+FEFF at the start of a text and a value beside a control character")
        << QByteArray("<r v=\"\xEF\xBB\xBF\xEF\xBB\xBF\x1d\">\xEF\xBB\xBF&#29;</r>") << QStringLiteral("\ufeff\x1d")
        << QStringLiteral("\ufeff\ufeff\x1d");
    QTest::newRow("U+FEFF alone in a text and a value")
        << QByteArray("<r v=\"\xEF\xBB\xBF\">\xEF\xBB\xBF</r>") << QStringLiteral("\ufeff") << QStringLiteral("\ufeff");
    // The document type's literals are read as literals: what looks like the start of a comment,
    // a section or an instruction there starts none.
    QTest::newRow("a control-character reference behind literals of the document type")
        << QByteArray("<!DOCTYPE r SYSTEM \"<!--\" [<!ENTITY a \"<!--\"><!ENTITY b '<?'><!-- ' --><!ENTITY c \"<![CDATA[\">]>"
                      "<r v=\"&#29;\">&#29;</r>")
        << QStringLiteral("\x1d") << QStringLiteral("\x1d");
    QTest::newRow("control characters in a UTF-16 document")
        << QTextCodec::codecForName("UTF-16LE")->fromUnicode(QStringLiteral("\ufeff<r v=\"\x1d\">a\x1e\u00e4</r>"))
        << QStringLiteral("a\x1e\u00e4") << QStringLiteral("\x1d");
}

void tst_ZAVXmlReadable::readAsQtsDomReadThem()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, text);
    QFETCH(QString, value);

    QDomDocument dom;
    const ZAVXmlReader::Result result = ZAVXmlReader::readDom(dom, document);
    QVERIFY2(result.ok, qPrintable(result.errorString));
    QCOMPARE(textOf(dom), text);
    QCOMPARE(dom.documentElement().attribute(QStringLiteral("v")), value);

    Collector collector;
    const ZAVXmlReader::Result events = ZAVXmlReader::read(&collector, document);
    QVERIFY2(events.ok, qPrintable(events.errorString));
    QCOMPARE(collector.text, text);
    QCOMPARE(collector.values, QStringList{value});

    // The same as the system's documents were read before, where Qt reads them at all.
    QDomDocument qt;
    if (qt.setContent(document)) {
        QCOMPARE(textOf(qt), text);
        QCOMPARE(qt.documentElement().attribute(QStringLiteral("v")), value);
    }
}

void tst_ZAVXmlReadable::wherever8ByteStepsFall_data()
{
    // Plain ASCII is passed over eight bytes at a time: what needs a look is found at any offset
    // within those steps, after a run of them, and in the last bytes that make no full step.
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<QString>("read");
    const struct
    {
        const char *name;
        QByteArray piece;
        QString read;
    } pieces[] = {
        {"group separator", QByteArray("\x1d"), QStringLiteral("\x1d")},
        {"reference to a control character", QByteArray("&#29;"), QStringLiteral("\x1d")},
        {"Latin-1 byte", QByteArray("\xfc"), QStringLiteral("\ufffd")},
        {"noncharacter", QByteArray("\xef\xb7\x91"), QStringLiteral("\ufffd")},
        {"cut sequence after a lone lead byte", QByteArray("\xf1\xf1\x89"), QStringLiteral("\ufffd\ufffd\ufffd")},
    };
    for (const auto &piece : pieces) {
        for (int at : {0, 1, 5, 7, 8, 9, 15, 16, 17, 23, 40}) {
            QTest::addRow("%s after %d bytes", piece.name, at) << QByteArray(at, 'x') + piece.piece
                                                               << QString(at, QLatin1Char('x')) + piece.read;
        }
    }
    // The same where the 1,024-byte pieces in which Qt's reader decodes meet (the value's sequence
    // after 1,015 bytes, the text's after 1,017): Qt's reader gave one replacement character fewer.
    for (int at : {1015, 1016, 1017}) {
        QTest::addRow("cut sequence where the pieces of Qt's reader meet, after %d bytes", at)
            << QByteArray(at, 'x') + QByteArray("\xf1\xf1\x89")
            << QString(at, QLatin1Char('x')) + QStringLiteral("\ufffd\ufffd\ufffd");
    }
}

void tst_ZAVXmlReadable::wherever8ByteStepsFall()
{
    QFETCH(QByteArray, piece);
    QFETCH(QString, read);
    for (int after : {0, 3, 8, 21}) {
        // "<r v=\"" is five bytes: the value's piece falls elsewhere in the steps than the text's.
        const QByteArray document = "<r v=\"" + piece + "\">" + piece + QByteArray(after, 'y') + "</r>";
        const QString text = read + QString(after, QLatin1Char('y'));
        QDomDocument dom;
        const ZAVXmlReader::Result result = ZAVXmlReader::readDom(dom, document);
        QVERIFY2(result.ok, qPrintable(result.errorString));
        QCOMPARE(textOf(dom), text);
        QCOMPARE(dom.documentElement().attribute(QStringLiteral("v")), read);
        Collector collector;
        QVERIFY(ZAVXmlReader::read(&collector, document).ok);
        QCOMPARE(collector.text, text);
        QCOMPARE(collector.values, QStringList{read});
    }
}

void tst_ZAVXmlReadable::referencesInCommentsSectionsAndInstructions_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("values");
    // In a comment, a CDATA section or an instruction a reference is only characters (as Qt's DOM
    // reads it); raw control characters there still read as themselves, and a reference in the
    // text around them is still a reference.
    QTest::newRow("each alone") << QByteArray("<r><!--a&#30;b--><![CDATA[c&#x1e;d]]><?p e&#30;f?></r>")
                                << QStringList{"a&#30;b", "c&#x1e;d", "e&#30;f"};
    QTest::newRow("a raw control character before, a reference after")
        << QByteArray("<r><![CDATA[\x1d c&#30;]]>&#30;<!-- &#x1d; --></r>")
        << QStringList{"\x1d c&#30;", "\x1e", " &#x1d; "};
    QTest::newRow("the end's look-alikes inside") << QByteArray("<r><![CDATA[]] ]>&#30;]]><?p ? >&#30;?>&#30;</r>")
                                                  << QStringList{"]] ]>&#30;", "? >&#30;", "\x1e"};
    QTest::newRow("in a comment of the prolog") << QByteArray("<?xml version=\"1.0\"?><!--&#30;--><r>&#30;</r>")
                                                << QStringList{"\x1e"};
}

void tst_ZAVXmlReadable::referencesInCommentsSectionsAndInstructions()
{
    QFETCH(QByteArray, document);
    QFETCH(QStringList, values);
    QDomDocument dom;
    const ZAVXmlReader::Result result = ZAVXmlReader::readDom(dom, document);
    QVERIFY2(result.ok, qPrintable(result.errorString));
    QStringList read;
    const QDomNodeList nodes = dom.documentElement().childNodes();
    for (int i = 0; i < nodes.count(); ++i)
        read << nodes.at(i).nodeValue();
    QCOMPARE(read, values);
}

void tst_ZAVXmlReadable::standInsInTheDocumentAreNotTakenForControls()
{
    // The stand-ins are noncharacters; where a document holds one anyway alongside a control
    // character, it never comes back as a control character.
    const QByteArray document = QStringLiteral("<r>\ufdd1\x1d\ufdef</r>").toUtf8();
    QDomDocument dom;
    QVERIFY(ZAVXmlReader::readDom(dom, document).ok);
    QCOMPARE(textOf(dom), QStringLiteral("\ufffd\x1d\ufffd"));
}

void tst_ZAVXmlReadable::plainDocumentsAreLeftAsTheyAre()
{
    QByteArray bytes("<r a=\"&#160;\">\xc3\xa4 &amp; &#x20AC;</r>");
    const QByteArray before = bytes;
    const char *encoding = "UTF-8";
    QVERIFY(!ZavXmlInternal::makeReadable(bytes, encoding));
    QCOMPARE(bytes, before);
    QCOMPARE(QByteArray(encoding), QByteArray("UTF-8"));
}

void tst_ZAVXmlReadable::halfACharacterAtTheEndOf16BitText_data()
{
    QTest::addColumn<QByteArray>("document");

    const auto utf16 = [](const char *codec, const QString &text) {
        return QTextCodec::codecForName(codec)->fromUnicode(text) + QByteArray(" ", 1);
    };
    // With an odd byte after it, a 16-bit text is no text, whatever it holds: a reference or a
    // control character is no reason to read it.
    QTest::newRow("little-endian, plain") << utf16("UTF-16LE", QStringLiteral("\ufeff<a>x</a>"));
    QTest::newRow("little-endian, a reference") << utf16("UTF-16LE", QStringLiteral("\ufeff<a>&amp;</a>"));
    QTest::newRow("little-endian, a control character") << utf16("UTF-16LE", QStringLiteral("\ufeff<a>\x1d</a>"));
    QTest::newRow("big-endian, a reference") << utf16("UTF-16BE", QStringLiteral("\ufeff<a>&#29;</a>"));
    QTest::newRow("little-endian without a mark, a reference")
        << QTextCodec::codecForName("UTF-16LE")->fromUnicode(QStringLiteral("<a>&amp;</a>")) + QByteArray(" ", 1);
}

void tst_ZAVXmlReadable::halfACharacterAtTheEndOf16BitText()
{
    QFETCH(QByteArray, document);
    QCOMPARE(document.size() % 2, 1);

    QDomDocument dom;
    const ZAVXmlReader::Result result = ZAVXmlReader::readDom(dom, document);
    QVERIFY2(!result.ok, qPrintable(dom.toString()));
    QVERIFY(!result.errorString.isEmpty());

    Collector collector;
    const ZAVXmlReader::Result events = ZAVXmlReader::read(&collector, document);
    QVERIFY2(!events.ok, qPrintable(collector.text));
}

QTEST_GUILESS_MAIN(tst_ZAVXmlReadable)
#include "tst_zavxmlreadable.moc"
