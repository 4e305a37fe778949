// Every XML document of the product is read through the one reader (ZAVXmlReader): no product
// source outside ZAVMODULES/Duravo/XML/ names Qt's readers (QXmlSimpleReader, QXmlInputSource,
// QXmlStreamReader, QDomDocument::setContent) or calls setContent( on a DOM document. Tests,
// benchmarks, tools and build folders are not product. A web view's setContent (a page, not a
// reading) is told apart by the type its receiver is declared with.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The text without its comments and the contents of its string and character literals, line
// ends kept (line numbers stay right).
QString code(const QString &text)
{
    QString out;
    out.reserve(text.size());
    enum { Code, LineComment, BlockComment, String, Char } state = Code;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        switch (state) {
        case Code:
            if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
                state = LineComment;
                ++i;
            } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                state = BlockComment;
                ++i;
            } else {
                if (c == QLatin1Char('"'))
                    state = String;
                else if (c == QLatin1Char('\''))
                    state = Char;
                out += c;
            }
            break;
        case LineComment:
            if (c == QLatin1Char('\n')) {
                state = Code;
                out += c;
            }
            break;
        case BlockComment:
            if (c == QLatin1Char('\n'))
                out += c;
            else if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                state = Code;
                ++i;
            }
            break;
        case String:
        case Char:
            if (c == QLatin1Char('\\')) {
                ++i;
            } else if ((state == String && c == QLatin1Char('"')) || (state == Char && c == QLatin1Char('\''))) {
                state = Code;
                out += c;
            } else if (c == QLatin1Char('\n')) {
                out += c;
            }
            break;
        }
    }
    return out;
}

bool isProduct(const QString &relative)
{
    static const QStringList notProduct = {QStringLiteral("tests/"), QStringLiteral("bench/"),
                                           QStringLiteral("tools/"), QStringLiteral("ZAVMODULES/Duravo/XML/")};
    for (const QString &prefix : notProduct) {
        if (relative.startsWith(prefix))
            return false;
    }
    // Build folders and hidden folders (version control, editors).
    const QString first = relative.section(QLatin1Char('/'), 0, 0);
    return !first.startsWith(QLatin1String("build")) && !first.startsWith(QLatin1Char('.'));
}

// Every reading of XML outside the layer, as "file:line: text".
QStringList readingsOutsideTheLayer(const QString &root)
{
    static const QRegularExpression named(
        QStringLiteral("\\b(QXmlSimpleReader|QXmlInputSource|QXmlStreamReader)\\b|QDomDocument\\s*::\\s*setContent\\b"));
    // A call of setContent( and what it is called on: a name, or a call whose result it is.
    static const QRegularExpression call(QStringLiteral("(\\w+)\\s*(\\(\\s*\\))?\\s*(\\.|->)\\s*setContent\\s*\\("));
    QStringList found;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.hpp"),
                           QStringLiteral("*.cc"), QStringLiteral("*.cxx")},
                    QDir::Files, QDirIterator::Subdirectories);
    const QDir top(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = top.relativeFilePath(path);
        if (!isProduct(relative))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = code(QString::fromUtf8(file.readAll()));
        // The declarations the receivers are looked up in: this file and its header.
        QString declarations = text;
        if (path.endsWith(QLatin1String(".cpp"))) {
            QFile header(path.left(path.size() - 4) + QStringLiteral(".h"));
            if (header.open(QIODevice::ReadOnly))
                declarations += code(QString::fromUtf8(header.readAll()));
        }
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int n = 0; n < lines.size(); ++n) {
            const QString &line = lines.at(n);
            bool reads = named.match(line).hasMatch();
            auto calls = call.globalMatch(line);
            while (!reads && calls.hasNext()) {
                const QRegularExpressionMatch m = calls.next();
                const QString receiver = m.captured(1);
                // A web view (QWebView, QWebPage, QWebFrame, QWebEngineView ...) shows a page.
                const QRegularExpression webView(
                    QStringLiteral("\\bQ?Web\\w*\\s*[*&]?\\s*(const\\s+)?\\b%1\\b").arg(QRegularExpression::escape(receiver)));
                const bool isCall = !m.captured(2).isEmpty();
                reads = isCall || !webView.match(declarations).hasMatch();
            }
            if (reads)
                found << QStringLiteral("%1:%2: %3").arg(relative).arg(n + 1).arg(line.trimmed());
        }
    }
    found.sort();
    return found;
}

void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class TestXmlSources : public QObject
{
    Q_OBJECT

private slots:
    void theRuleTellsReadingsApart_data();
    void theRuleTellsReadingsApart();
    void noProductSourceReadsXmlOutsideTheLayer();
};

void TestXmlSources::theRuleTellsReadingsApart_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("reads");
    QTest::newRow("a DOM document in a plug-in")
        << "PLUGINS/Any/any.cpp" << QByteArray("void f(const QByteArray &b) { QDomDocument d;\n d.setContent(b); }") << true;
    QTest::newRow("a document behind a call")
        << "PLUGINS/Any/any.cpp" << QByteArray("void f(R &r) { r.document().setContent(r.data()); }") << true;
    QTest::newRow("a document behind a pointer")
        << "PLUGINS/Any/any.cpp" << QByteArray("void f(QDomDocument *d) { d->setContent(QString()); }") << true;
    QTest::newRow("the stream reader") << "ZAVVOG/any.cpp" << QByteArray("QXmlStreamReader reader(bytes);") << true;
    QTest::newRow("the simple reader") << "Marvolt/any.h" << QByteArray("#include <QXmlSimpleReader>") << true;
    QTest::newRow("an input source") << "Marvolt/any.cpp" << QByteArray("QXmlInputSource source;") << true;
    QTest::newRow("setContent named by its class")
        << "Marvolt/any.cpp" << QByteArray("auto f = &QDomDocument::setContent;") << true;
    QTest::newRow("a web view") << "PLUGINS/Any/help.cpp"
                                << QByteArray("QWebView *view = new QWebView;\nview->setContent(html, \"text/html\");")
                                << false;
    QTest::newRow("a web view declared in the header")
        << "PLUGINS/Any/help.cpp" << QByteArray("void H::show() { mPage->setContent(html); }") << false;
    QTest::newRow("margins") << "PLUGINS/Any/any.cpp" << QByteArray("layout->setContentsMargins(0, 0, 0, 0);") << false;
    QTest::newRow("a comment") << "PLUGINS/Any/any.cpp"
                               << QByteArray("// once read with QXmlStreamReader and doc.setContent(x)\nint a;") << false;
    QTest::newRow("a string") << "PLUGINS/Any/any.cpp" << QByteArray("log(\"QXmlSimpleReader failed\");") << false;
    QTest::newRow("the layer itself") << "ZAVMODULES/Duravo/XML/zavxmlreader.cpp"
                                      << QByteArray("QXmlStreamReader r;") << false;
    QTest::newRow("a test") << "tests/Any/tst_any.cpp" << QByteArray("QDomDocument d; d.setContent(b);") << false;
    QTest::newRow("a tool") << "tools/hostsim/any.cpp" << QByteArray("QDomDocument d; d.setContent(b);") << false;
    QTest::newRow("a build folder") << "build-fuzz/any.cpp" << QByteArray("QDomDocument d; d.setContent(b);") << false;
}

void TestXmlSources::theRuleTellsReadingsApart()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, text);
    QFETCH(bool, reads);
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    write(tree.filePath(file), text);
    // The header of the web-view row declares its page.
    write(tree.filePath(QStringLiteral("PLUGINS/Any/help.h")), QByteArray("class H { QWebPage *mPage; };"));
    const QStringList found = readingsOutsideTheLayer(tree.path());
    QCOMPARE(!found.isEmpty(), reads);
}

void TestXmlSources::noProductSourceReadsXmlOutsideTheLayer()
{
    const QStringList found = readingsOutsideTheLayer(QStringLiteral(PROJECT_DIR));
    // One line each: the failure message alone would be cut.
    for (const QString &line : found)
        qWarning("%s", qPrintable(line));
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("read XML through ZAVXmlReader (zavxmlreader.h):\n")
                                         + found.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestXmlSources)
#include "tst_xmlsources.moc"
