// Every XML document of the product is read through the one reader (ZAVXmlReader): no product
// source outside ZAVMODULES/Duravo/XML/ names Qt's readers (QXmlSimpleReader, QXmlInputSource,
// QXmlStreamReader, QDomDocument::setContent) or calls setContent( on a DOM document. Tests,
// benchmarks, tools and build folders are not product. The sources are read statement by
// statement, not line by line: a call split over lines is still one call. A web view's setContent
// (a page, not a reading) is told apart by the type its receiver is declared with.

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

// The statements of the text (comments and literals already blanked): pieces that end at a ';'
// or at a '{' that opens a block, with the line each begins on and its white space, line ends
// included, made single spaces. A '{' right after a name or a '>' (T{}, T<U>{}) opens no block: a
// temporary or an initialisation is part of its statement.
struct Statement
{
    int line;
    QString text;
};

QVector<Statement> statementsOf(const QString &text)
{
    QVector<Statement> statements;
    QString current;
    int line = 1;
    int first = 0;
    auto finish = [&] {
        const QString simplified = current.simplified();
        if (!simplified.isEmpty())
            statements.append({first, simplified});
        current.clear();
        first = 0;
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n'))
            ++line;
        if (first == 0 && !c.isSpace())
            first = line;
        current += c;
        if (c == QLatin1Char(';')) {
            finish();
        } else if (c == QLatin1Char('{')) {
            const QString before = current.left(current.size() - 1);
            const QChar last = before.isEmpty() ? QChar() : before.at(before.size() - 1);
            if (!(last.isLetterOrNumber() || last == QLatin1Char('_') || last == QLatin1Char('>')))
                finish();
        }
    }
    finish();
    return statements;
}

// Whether the name is declared with a web view's type (QWebView, QWebPage, QWebFrame,
// QWebEngineView ...), also as the elements of a container.
bool declaredAsWebView(const QString &declarations, const QString &name)
{
    const QString escaped = QRegularExpression::escape(name);
    const QRegularExpression declared(
        QStringLiteral("\\bQ?Web\\w*\\s*[*&]?\\s*(const\\s+)?\\b%1\\b|<\\s*(const\\s+)?Q?Web\\w*\\s*\\*?\\s*>\\s*[*&]?\\s*%1\\b")
            .arg(escaped));
    return declared.match(declarations).hasMatch();
}

// Whether the statement reads XML outside the layer: names one of Qt's readers, or calls
// setContent( on something that is not a web view. What setContent is called on: a name, an
// element of a container (a[i]), or the result of a call or of a temporary (f(), T{}), which
// counts as a document.
bool readsXml(const QString &statement, const QString &declarations)
{
    static const QRegularExpression named(
        QStringLiteral("\\b(QXmlSimpleReader|QXmlInputSource|QXmlStreamReader)\\b|QDomDocument\\s*::\\s*setContent\\b"));
    if (named.match(statement).hasMatch())
        return true;
    static const QRegularExpression call(QStringLiteral("(\\.|->)\\s*setContent\\s*\\("));
    auto calls = call.globalMatch(statement);
    while (calls.hasNext()) {
        const QRegularExpressionMatch m = calls.next();
        const QString before = statement.left(m.capturedStart()).trimmed();
        if (before.isEmpty())
            return true;
        const QChar last = before.at(before.size() - 1);
        if (last == QLatin1Char(')') || last == QLatin1Char('}'))
            return true;
        QString receiver = before;
        if (last == QLatin1Char(']')) {
            // The container's name before its subscript.
            int depth = 0;
            int i = receiver.size() - 1;
            for (; i >= 0; --i) {
                if (receiver.at(i) == QLatin1Char(']'))
                    ++depth;
                else if (receiver.at(i) == QLatin1Char('[') && --depth == 0)
                    break;
            }
            receiver = receiver.left(qMax(i, 0)).trimmed();
        }
        static const QRegularExpression lastName(QStringLiteral("(\\w+)$"));
        const QRegularExpressionMatch name = lastName.match(receiver);
        if (!name.hasMatch() || !declaredAsWebView(declarations, name.captured(1)))
            return true;
    }
    return false;
}

// Every reading of XML outside the layer, as "file:line: statement".
QStringList readingsOutsideTheLayer(const QString &root)
{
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
        for (const Statement &statement : statementsOf(text)) {
            if (readsXml(statement.text, declarations))
                found << QStringLiteral("%1:%2: %3").arg(relative).arg(statement.line).arg(statement.text);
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
    // Statements, not lines.
    QTest::newRow("the call on the next line")
        << "PLUGINS/Any/any.cpp" << QByteArray("QDomDocument d;\nconst bool ok = d\n    .setContent(b);") << true;
    QTest::newRow("the call after its arrow's line")
        << "PLUGINS/Any/any.cpp" << QByteArray("void f(QDomDocument *d) { d->\n setContent(b); }") << true;
    QTest::newRow("the parenthesis on the next line")
        << "PLUGINS/Any/any.cpp" << QByteArray("QDomDocument d;\nd.setContent\n(b, true);") << true;
    QTest::newRow("the class and its member on two lines")
        << "Marvolt/any.cpp" << QByteArray("auto f = &QDomDocument::\nsetContent;") << true;
    QTest::newRow("a temporary") << "PLUGINS/Any/any.cpp" << QByteArray("bool ok = QDomDocument{}.setContent(b);") << true;
    QTest::newRow("a temporary in a block")
        << "PLUGINS/Any/any.cpp" << QByteArray("void f() { if (QDomDocument{}.setContent(b)) {\n g(); } }") << true;
    QTest::newRow("an element of a container")
        << "PLUGINS/Any/any.cpp" << QByteArray("QVector<QDomDocument> docs(2);\ndocs[i].setContent(b);") << true;
    QTest::newRow("an element of a container of pointers")
        << "PLUGINS/Any/any.cpp" << QByteArray("QList<QDomDocument *> docs;\ndocs[i + 1]->setContent(b);") << true;
    QTest::newRow("a call with arguments")
        << "PLUGINS/Any/any.cpp" << QByteArray("void f(R &r) { r.document(1, g(2))\n.setContent(r.data()); }") << true;
    QTest::newRow("a web view on the next line")
        << "PLUGINS/Any/help.cpp" << QByteArray("QWebView *view = new QWebView;\nview\n    ->setContent(html);") << false;
    QTest::newRow("an element of a container of web views")
        << "PLUGINS/Any/help.cpp" << QByteArray("QVector<QWebView *> views;\nviews[0]->setContent(html);") << false;
    QTest::newRow("a call in a string over two lines")
        << "PLUGINS/Any/any.cpp" << QByteArray("log(\"no\"\n \"d.setContent(b)\");") << false;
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
