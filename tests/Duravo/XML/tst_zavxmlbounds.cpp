// The bounds that outside XML keeps before the simple reader sees it: how deep its elements
// nest (entities that carry elements included) and how many namespace declarations are in
// scope. What lies within reaches the reader as before; what does not never reaches it.

#include "zavxmlbounds.h"

#include <QtTest>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

#include <QXmlDefaultHandler>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

namespace {

QString nested(int levels, const QString &open = QStringLiteral("<e>"), const QString &close = QStringLiteral("</e>"),
               const QString &inner = QString())
{
    return open.repeated(levels) + inner + close.repeated(levels);
}

QString declarations(int count, int from = 0)
{
    QString text;
    for (int i = from; i < from + count; ++i)
        text += QStringLiteral(" xmlns:p%1=\"urn:%1\"").arg(i);
    return text;
}

class CountingHandler : public QXmlDefaultHandler
{
public:
    int elements = 0;
    bool startElement(const QString &, const QString &, const QString &, const QXmlAttributes &) override
    {
        ++elements;
        return true;
    }
};

} // namespace

class tst_ZAVXmlBounds : public QObject
{
    Q_OBJECT

private slots:
    void keepsOrRefuses_data();
    void keepsOrRefuses();
    void parseHandsOnlyDocumentsWithinToTheReader();
};

void tst_ZAVXmlBounds::keepsOrRefuses_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("refusal"); // a part of the reason; empty: within the bounds

    const int depth = ZAVXmlBounds::MaximumDepth;
    const int declared = ZAVXmlBounds::MaximumNamespaceDeclarations;
    const QString deep = QStringLiteral("nested deeper than 1024 levels");
    const QString prefixes = QStringLiteral("more than 16 namespace declarations");
    const QString entity = QStringLiteral("entity with markup");

    QTest::newRow("as many levels as the bound") << nested(depth) << QString();
    QTest::newRow("one level more") << nested(depth + 1) << deep;
    QTest::newRow("thirty thousand levels after a declaration and a carriage return")
        << QStringLiteral("<?xml version=\"1.0\"?>\r\n") + nested(30000) << deep;
    QTest::newRow("an unclosed document nested too deep") << QStringLiteral("<e>").repeated(depth + 1) << deep;
    QTest::newRow("empty elements side by side, and a level below the bound")
        << nested(depth - 1, QStringLiteral("<e a=\"1\">"), QStringLiteral("</e>"),
                  QStringLiteral("<x/><x a='/'/>").repeated(depth + 1))
        << QString();
    QTest::newRow("a slash and a greater-than sign in attribute values end no tag")
        << nested(depth + 1, QStringLiteral("<e a=\"/>\" b='x/'>")) << deep;
    QTest::newRow("tags in comments, CDATA sections and instructions are no levels")
        << QStringLiteral("<r><!--%1--><![CDATA[%1]]><?pi %1?></r>").arg(QStringLiteral("<e>").repeated(depth + 1))
        << QString();
    QTest::newRow("an entity that opens elements wherever it is referenced")
        << QStringLiteral("<!DOCTYPE r [<!ENTITY e \"<x>\">]><r>&e;</r>") << entity;
    QTest::newRow("an entity that makes a less-than sign by reference")
        << QStringLiteral("<!DOCTYPE r [<!ENTITY e '&#60;x>'>]><r>&e;</r>") << entity;
    QTest::newRow("an entity that refers to another one")
        << QStringLiteral("<!DOCTYPE r [<!ENTITY a \"t\"><!ENTITY e \"&a;\">]><r>&e;</r>") << entity;
    QTest::newRow("entities of text and predefined references, a comment and an attribute list")
        << QStringLiteral("<!DOCTYPE r [<!-- <!ENTITY c \"<x>\"> --><!ATTLIST r a CDATA \"<\">"
                          "<!ENTITY e \"AT&amp;T &lt;x&gt;\">]><r>&e;</r>")
        << QString();
    QTest::newRow("as many namespace declarations as the bound on one element")
        << QStringLiteral("<r%1><e/></r>").arg(declarations(declared)) << QString();
    QTest::newRow("one more, the default namespace among them")
        << QStringLiteral("<r xmlns=\"urn:d\"%1><e/></r>").arg(declarations(declared)) << prefixes;
    QTest::newRow("declarations of nested elements add up")
        << QStringLiteral("<r%1><a%2/></r>").arg(declarations(declared / 2), declarations(declared / 2 + 1, 100))
        << prefixes;
    QTest::newRow("declarations of closed elements are out of scope")
        << QStringLiteral("<r><a%1/><b%1></b>%2</r>").arg(declarations(declared), QStringLiteral("<c%1/>").arg(declarations(1)).repeated(100))
        << QString();
    QTest::newRow("two thousand prefixes on the root")
        << QStringLiteral("<r%1>%2</r>").arg(declarations(2000), QStringLiteral("<e/>").repeated(2000)) << prefixes;
    QTest::newRow("attributes that only begin with xmlns are none")
        << QStringLiteral("<r%1/>").arg(QStringLiteral(" xmlnsx%1=\"1\" axmlns%1=\"2\"").repeated(declared + 1).arg(0))
        << QString();
}

void tst_ZAVXmlBounds::keepsOrRefuses()
{
    QFETCH(QString, document);
    QFETCH(QString, refusal);
    const QString reason = ZAVXmlBounds::check(document);
    if (refusal.isEmpty())
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
    else
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
    // The bytes give the same answer as the text.
    QCOMPARE(ZAVXmlBounds::check(document.toUtf8()), reason);
}

void tst_ZAVXmlBounds::parseHandsOnlyDocumentsWithinToTheReader()
{
    CountingHandler handler;
    QXmlSimpleReader reader;
    reader.setContentHandler(&handler);
    reader.setErrorHandler(&handler);

    QXmlInputSource within;
    within.setData(nested(ZAVXmlBounds::MaximumDepth));
    QString refusal = QStringLiteral("stale");
    QVERIFY(ZAVXmlBounds::parse(&reader, &within, &refusal));
    QVERIFY(refusal.isEmpty());
    QCOMPARE(handler.elements, ZAVXmlBounds::MaximumDepth);

    handler.elements = 0;
    QXmlInputSource beyond;
    beyond.setData(nested(30000));
    QVERIFY(!ZAVXmlBounds::parse(&reader, &beyond, &refusal));
    QVERIFY(!refusal.isEmpty());
    QCOMPARE(handler.elements, 0);

    // A broken document within the bounds fails in the reader, which says why.
    QXmlInputSource broken;
    broken.setData(QStringLiteral("<a><b></a>"));
    QVERIFY(!ZAVXmlBounds::parse(&reader, &broken, &refusal));
    QVERIFY(refusal.isEmpty());
}

QT_WARNING_POP

QTEST_GUILESS_MAIN(tst_ZAVXmlBounds)
#include "tst_zavxmlbounds.moc"
