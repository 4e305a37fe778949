// The bounds that outside XML keeps when the simple reader reads it: how deep its elements
// nest (entities that carry elements included) and how many namespace declarations are in
// scope. What lies within reaches the reader as before; what does not never reaches it. Each
// answer of the check is held against the levels and declarations the reader itself reports.

#include "zavxmlbounds.h"

#include <QTextCodec>
#include <QtTest>

// Holds ZAVXmlBounds against Qt's simple reader in three ways: check() on text and on bytes,
// parse() with a reader that has its own handler, and Guard set as content handler in front of
// another one. Helpers build documents just within or just beyond the two limits, and the data
// slots turn them into rows. CountingHandler records what gets through to a handler, while
// countWithTheReader() measures separately what the reader reports, so a refusal by check() has to
// coincide with the reader passing a limit.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

#include <QXmlDefaultHandler>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

namespace {

// Puts the inner text at the deepest level, so nested(2) gives two e elements, one in the other.
// With the default closing tag, a custom opening tag must still be named e.
QString nested(int levels, const QString &open = QStringLiteral("<e>"), const QString &close = QStringLiteral("</e>"),
               const QString &inner = QString())
{
    return open.repeated(levels) + inner + close.repeated(levels);
}

// Prefix and URI carry the same number: declarations(2, 100) binds p100 to urn:100 and p101 to
// urn:101. The space before each lets the text follow an element name directly.
QString declarations(int count, int from = 0)
{
    QString text;
    for (int i = from; i < from + count; ++i)
        text += QStringLiteral(" xmlns:p%1=\"urn:%1\"").arg(i);
    return text;
}

// Sits behind parse() or the guard and records what was let through. The element count runs over
// the handler's whole life, so a test that parses twice with it resets that count in between.
class CountingHandler : public QXmlDefaultHandler
{
public:
    int elements = 0;
    int open = 0;
    int deepest = 0;
    bool startElement(const QString &, const QString &, const QString &, const QXmlAttributes &) override
    {
        ++elements;
        deepest = qMax(deepest, ++open);
        return true;
    }
    bool endElement(const QString &, const QString &, const QString &) override
    {
        --open;
        return true;
    }
};

// The levels and namespace bindings the simple reader reports, counted as far as one beyond the
// bounds (the reader is stopped there, so it never goes deep). A binding the prefix has in scope
// already is no new one.
struct ReaderCount
{
    int deepest = 0;
    int bindings = 0;
};

// Counts from the callbacks of a plain reader, without check() or Guard; only the two limits are
// shared with them. A callback that returns false stops the reader, so a count ends at most one
// above its limit, which is enough to tell within from beyond.
ReaderCount countWithTheReader(const QString &document)
{
    class Counter : public QXmlDefaultHandler
    {
    public:
        ReaderCount count;
        // One entry for each open element with the bindings it added. An element without any still
        // gets an empty entry, so the size of this list is the current depth.
        QVector<QVector<QPair<QString, QString>>> open;
        // Gathers the bindings of the element about to start, because the reader reports prefix
        // mappings before their startElement.
        QVector<QPair<QString, QString>> tag;
        int inScope = 0;

        bool startPrefixMapping(const QString &prefix, const QString &uri) override
        {
            for (int i = open.size() - 1; i >= 0; --i) {
                for (const auto &binding : open.at(i)) {
                    if (binding.first == prefix) {
                        if (binding.second == uri)
                            return true;
                        // The nearest binding of the prefix has another URI, so this one is new.
                        // Setting i to 0 ends the outer loop too: an equal binding further out is
                        // shadowed and must not count.
                        i = 0;
                        break;
                    }
                }
            }
            tag.append({prefix, uri});
            count.bindings = qMax(count.bindings, ++inScope);
            return count.bindings <= ZAVXmlBounds::MaximumNamespaceDeclarations;
        }
        bool startElement(const QString &, const QString &, const QString &, const QXmlAttributes &) override
        {
            open.append(tag);
            tag.clear();
            count.deepest = qMax(count.deepest, open.size());
            return count.deepest <= ZAVXmlBounds::MaximumDepth;
        }
        bool endElement(const QString &, const QString &, const QString &) override
        {
            // Takes back just what the closing element added: with eight bindings on the root and
            // nine on its child, 17 are in scope inside the child and 8 after it.
            inScope -= open.takeLast().size();
            return true;
        }
    } counter;
    QXmlSimpleReader reader;
    reader.setContentHandler(&counter);
    QXmlInputSource source;
    source.setData(document);
    reader.parse(&source);
    return counter.count;
}

} // namespace

class tst_ZAVXmlBounds : public QObject
{
    Q_OBJECT

private slots:
    void keepsOrRefuses_data();
    void keepsOrRefuses();
    void parseHandsOnlyDocumentsWithinToTheReader();
    void bytesAreCountedAsTheReaderDecodesThem_data();
    void bytesAreCountedAsTheReaderDecodesThem();
    void guardStopsTheReaderBeforeTheLevelTooMany_data();
    void guardStopsTheReaderBeforeTheLevelTooMany();
};

void tst_ZAVXmlBounds::keepsOrRefuses_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("refusal"); // a part of the reason; empty: within the bounds

    const int depth = ZAVXmlBounds::MaximumDepth;
    const int declared = ZAVXmlBounds::MaximumNamespaceDeclarations;
    // The reason must contain these texts, numbers included, while the rows take the bounds from
    // the constants. Changing a bound that the reason quotes means changing them too.
    const QString deep = QStringLiteral("nested deeper than 1024 levels");
    const QString prefixes = QStringLiteral("more than 16 namespace declarations");

    QTest::newRow("as many levels as the bound") << nested(depth) << QString();
    QTest::newRow("one level more") << nested(depth + 1) << deep;
    QTest::newRow("thirty thousand levels after a declaration and a carriage return")
        << QStringLiteral("<?xml version=\"1.0\"?>\r\n") + nested(30000) << deep;
    QTest::newRow("an unclosed document nested too deep") << QStringLiteral("<e>").repeated(depth + 1) << deep;
    // 1023 open levels and an empty element inside make exactly 1024. Each of the 2050 empty
    // elements has to be closed again in the count, or the row would be refused.
    QTest::newRow("empty elements side by side, and a level below the bound")
        << nested(depth - 1, QStringLiteral("<e a=\"1\">"), QStringLiteral("</e>"),
                  QStringLiteral("<x/><x a='/'/>").repeated(depth + 1))
        << QString();
    // Taking the quoted signs for the end of an empty element would keep the count flat and let
    // 1025 levels pass.
    QTest::newRow("a slash and a greater-than sign in attribute values end no tag")
        << nested(depth + 1, QStringLiteral("<e a=\"/>\" b='x/'>")) << deep;
    QTest::newRow("tags in comments, CDATA sections and instructions are no levels")
        << QStringLiteral("<r><!--%1--><![CDATA[%1]]><?pi %1?></r>").arg(QStringLiteral("<e>").repeated(depth + 1))
        << QString();
    // Entities open the elements of their text where they are referenced.
    const QString entityInside = nested(depth - 1, QStringLiteral("<e>"), QStringLiteral("</e>"), QStringLiteral("&e;"));
    // 1023 levels surround the reference; x makes 1024 and y 1025, one too many.
    QTest::newRow("an entity that opens two levels below the bound's last but one")
        << QStringLiteral("<!DOCTYPE e [<!ENTITY e \"<x><y/></x>\">]>") + entityInside << deep;
    QTest::newRow("an entity that opens one level there")
        << QStringLiteral("<!DOCTYPE e [<!ENTITY e \"<x/>\">]>") + entityInside << QString();
    // Character references in an entity's value are resolved when it is declared, so the
    // replacement text holds real tags and again reaches 1025.
    QTest::newRow("an entity that makes a less-than sign by reference")
        << QStringLiteral("<!DOCTYPE e [<!ENTITY e '&#60;x>&#x3C;y/>&#60;/x>'>]>") + entityInside << deep;
    QTest::newRow("an entity that refers to another one")
        << QStringLiteral("<!DOCTYPE e [<!ENTITY a \"<y/>\"><!ENTITY e \"<x>&a;</x>\">]>") + entityInside << deep;
    QTest::newRow("an entity of a character reference, the usual &nbsp;")
        << QStringLiteral("<!DOCTYPE r [<!ENTITY nbsp \"&#160;\">]><r>a&nbsp;b<e a=\"&nbsp;\"/></r>") << QString();
    // A comment written <!--> ends at the next -->, not at its own >.
    const QString hidden = QStringLiteral("<r><!--><x y=\"-->");
    // Were the comment ended at its first greater-than sign, x would look like a tag whose quoted
    // value swallows the 1025 levels. In fact x is part of the comment and the levels are real.
    QTest::newRow("a comment written <!--> and a quote in it hide no levels")
        << hidden + nested(depth + 1) + QStringLiteral("\"/></r>") << deep;
    // Pairing the two quotes, which sit in separate comments, would make the entity declaration
    // between them look like quoted text.
    QTest::newRow("the same in a document type hides no entity")
        << QStringLiteral("<!DOCTYPE e [<!--> \" --><!ENTITY e \"<x><y/></x>\"><!-- \" -->]>") + entityInside << deep;
    QTest::newRow("entities of text and predefined references, a comment and an attribute list")
        << QStringLiteral("<!DOCTYPE r [<!-- <!ENTITY c \"<x>\"> --><!ATTLIST r a CDATA \"<\">"
                          "<!ENTITY e \"AT&amp;T &lt;x&gt;\">]><r>&e;</r>")
        << QString();
    QTest::newRow("as many namespace declarations as the bound on one element")
        << QStringLiteral("<r%1><e/></r>").arg(declarations(declared)) << QString();
    QTest::newRow("one more, the default namespace among them")
        << QStringLiteral("<r xmlns=\"urn:d\"%1><e/></r>").arg(declarations(declared)) << prefixes;
    // 8 on r and 9 on a make 17. The second range starts at 100 because p0 to p7 bound again to
    // the same URIs would add nothing.
    QTest::newRow("declarations of nested elements add up")
        << QStringLiteral("<r%1><a%2/></r>").arg(declarations(declared / 2), declarations(declared / 2 + 1, 100))
        << prefixes;
    QTest::newRow("declarations of closed elements are out of scope")
        << QStringLiteral("<r><a%1/><b%1></b>%2</r>").arg(declarations(declared), QStringLiteral("<c%1/>").arg(declarations(1)).repeated(100))
        << QString();
    QTest::newRow("two thousand prefixes on the root")
        << QStringLiteral("<r%1>%2</r>").arg(declarations(2000), QStringLiteral("<e/>").repeated(2000)) << prefixes;
    // Without the spaces each declaration follows the closing quote of the attribute before it.
    // The reader still reports them, so a count that relies on white space would miss them.
    QTest::newRow("declarations right after a quote count")
        << QStringLiteral("<r a=\"1\"%1/>").arg(declarations(declared + 1).remove(QLatin1Char(' '))) << prefixes;
    // 17 nested elements write 34 declarations, yet only the outermost adds bindings, two in all.
    QTest::newRow("the same default namespace declared again on nested levels is one binding")
        << nested(declared + 1, QStringLiteral("<e xmlns=\"urn:d\" xmlns:p='urn:p'>")) << QString();
    // Here each of the 17 levels gives the default namespace another URI, so each adds a binding.
    QString boundAnew;
    for (int i = 0; i <= declared; ++i)
        boundAnew += QStringLiteral("<e xmlns=\"urn:%1\">").arg(i);
    QTest::newRow("a default namespace bound anew on each nested level") << boundAnew << prefixes;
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
    // And the reader itself goes beyond the bounds exactly where the check refuses.
    const ReaderCount count = countWithTheReader(document);
    QCOMPARE(count.deepest > ZAVXmlBounds::MaximumDepth || count.bindings > ZAVXmlBounds::MaximumNamespaceDeclarations,
             !reason.isEmpty());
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
    // The reader's own handler is back in place after the guarded parse.
    QCOMPARE(reader.contentHandler(), static_cast<QXmlContentHandler *>(&handler));

    handler.elements = 0;
    QXmlInputSource beyond;
    beyond.setData(nested(30000));
    QVERIFY(!ZAVXmlBounds::parse(&reader, &beyond, &refusal));
    QVERIFY(!refusal.isEmpty());
    // Zero, not 1024: the document is turned down before the handler hears of its first element.
    QCOMPARE(handler.elements, 0);

    // A broken document within the bounds fails in the reader, which says why.
    QXmlInputSource broken;
    // A false result with an empty refusal tells a caller that the syntax, not a bound, was the
    // cause.
    broken.setData(QStringLiteral("<a><b></a>"));
    QVERIFY(!ZAVXmlBounds::parse(&reader, &broken, &refusal));
    QVERIFY(refusal.isEmpty());
}

void tst_ZAVXmlBounds::bytesAreCountedAsTheReaderDecodesThem_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("levels"); // what the reader's handler hears; 0: refused
    const int depth = ZAVXmlBounds::MaximumDepth;
    QTextCodec *utf16 = QTextCodec::codecForName("UTF-16");
    const QString utf16Declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
    QTest::newRow("UTF-16 beyond the bound") << utf16->fromUnicode(utf16Declaration + nested(depth + 1)) << 0;
    QTest::newRow("UTF-16 within") << utf16->fromUnicode(utf16Declaration + nested(depth)) << depth;
    // r is a level too, so depth elements inside it make 1025. The lone byte e4 is no valid UTF-8,
    // so the declared encoding matters.
    QTest::newRow("ISO-8859-1 with a comment of Latin-1 letters and a quote")
        << (QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><!--> \xe4\" -->")
            + nested(depth).toLatin1() + "</r>")
        << 0;
    // The reader decodes UTF-7 (Qt's codecs do): markup written +ADw-e+AD4- opens levels too,
    // and an undeclared entity behind the start tag does not stop the count.
    const QByteArray utf7 = "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-r+AD4-&nbsp;";
    auto utf7Levels = [&](int levels) {
        return utf7 + QByteArray("+ADw-e+AD4-").repeated(levels) + QByteArray("+ADw-/e+AD4-").repeated(levels)
               + "+ADw-/r+AD4-";
    };
    QTest::newRow("markup in UTF-7 beyond the bound") << utf7Levels(depth) << 0;
    QTest::newRow("markup in UTF-7 within") << utf7Levels(depth - 1) << depth;
}

// Above zero, levels is the depth the handler must reach and both check() and parse() must accept
// the bytes. Zero means both refuse and the handler hears nothing.
void tst_ZAVXmlBounds::bytesAreCountedAsTheReaderDecodesThem()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, levels);
    QCOMPARE(ZAVXmlBounds::check(bytes).isEmpty(), levels > 0);
    CountingHandler handler;
    QXmlSimpleReader reader;
    reader.setContentHandler(&handler);
    QXmlInputSource source;
    source.setData(bytes);
    QString refusal;
    QCOMPARE(ZAVXmlBounds::parse(&reader, &source, &refusal), levels > 0);
    QCOMPARE(refusal.isEmpty(), levels > 0);
    QCOMPARE(handler.deepest, levels);
}

void tst_ZAVXmlBounds::guardStopsTheReaderBeforeTheLevelTooMany_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("deepest"); // levels the guarded handler hears at most
    QTest::addColumn<bool>("refused");
    QTest::newRow("30,000 levels") << nested(30000) << ZAVXmlBounds::MaximumDepth << true;
    QTest::newRow("30,000 levels behind a comment written <!-->")
        << QStringLiteral("<r><!--><x y=\"-->") + nested(30000) + QStringLiteral("\"/></r>") << ZAVXmlBounds::MaximumDepth
        << true;
    QTest::newRow("an entity of 30,000 levels")
        << QStringLiteral("<!DOCTYPE r [<!ENTITY e \"%1\">]><r>&e;</r>").arg(nested(30000)) << ZAVXmlBounds::MaximumDepth
        << true;
    // The declarations belong to r itself, so the refusal comes before r is passed on, hence 0.
    QTest::newRow("2,000 declarations right after quotes")
        << QStringLiteral("<r a=\"1\"%1>%2</r>").arg(declarations(2000).remove(QLatin1Char(' ')), QStringLiteral("<e/>").repeated(2000))
        << 0 << true;
    QTest::newRow("within") << nested(ZAVXmlBounds::MaximumDepth) << ZAVXmlBounds::MaximumDepth << false;
}

// Counted in the reading itself: whatever the text, the reader stops before the level or the
// declaration too many, and its handler never hears of it.
void tst_ZAVXmlBounds::guardStopsTheReaderBeforeTheLevelTooMany()
{
    QFETCH(QString, document);
    QFETCH(int, deepest);
    QFETCH(bool, refused);
    // With namespaces on, declarations arrive as prefix mappings; with it off and
    // namespace-prefixes on, as attributes of startElement. The guard has to count them either
    // way, so both passes expect the same numbers.
    for (const bool namespaces : {true, false}) {
        CountingHandler handler;
        ZAVXmlBounds::Guard guard(&handler);
        QXmlSimpleReader reader;
        reader.setFeature(QStringLiteral("http://xml.org/sax/features/namespaces"), namespaces);
        reader.setFeature(QStringLiteral("http://xml.org/sax/features/namespace-prefixes"), !namespaces);
        reader.setContentHandler(&guard);
        QXmlInputSource source;
        source.setData(document);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(reader.parse(&source), !refused);
        // Limits the time of each pass, so work that grows too fast with the levels or
        // declarations fails the test.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
        QCOMPARE(!guard.refusal().isEmpty(), refused);
        QCOMPARE(handler.deepest, deepest);
        QVERIFY(guard.mostDeclarations() <= ZAVXmlBounds::MaximumNamespaceDeclarations);
    }
}

// Code that names the deprecated reader classes has to stay above this line, which restores the
// warnings.
QT_WARNING_POP

QTEST_GUILESS_MAIN(tst_ZAVXmlBounds)
#include "tst_zavxmlbounds.moc"
