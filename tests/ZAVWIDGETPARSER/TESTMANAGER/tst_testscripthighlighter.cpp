// The colours of a test-script record in the information dialog's XML view: each rule, read back
// per character from the blocks' formats, and comments over several blocks.

#include "highlighter.h"

#include <QFont>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// One letter per character: B dark blue bold, M dark magenta bold, R red, Q blue, V bold in the
// default colour, G dark green, "." no format.
QString describe(const QTextBlock &block)
{
    // Characters no range covers keep the dot, so the result is as long as the block's text.
    QString codes(block.text().size(), QLatin1Char('.'));
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        const QTextCharFormat &f = range.format;
        const QColor colour = f.foreground().color();
        const bool bold = f.fontWeight() == QFont::Bold;
        QChar code = QLatin1Char('?');
        // The property is tested first, since a format without a foreground still returns a
        // default colour. A colour and weight outside the known pairs stays "?" and fails the
        // comparison.
        if (!f.hasProperty(QTextFormat::ForegroundBrush))
            code = bold ? QLatin1Char('V') : QLatin1Char('.');
        else if (colour == QColor(Qt::darkBlue) && bold)
            code = QLatin1Char('B');
        else if (colour == QColor(Qt::darkMagenta) && bold)
            code = QLatin1Char('M');
        else if (colour == QColor(Qt::red) && !bold)
            code = QLatin1Char('R');
        else if (colour == QColor(Qt::blue) && !bold)
            code = QLatin1Char('Q');
        else if (colour == QColor(Qt::darkGreen) && !bold)
            code = QLatin1Char('G');
        // Ranges are clipped to the text, and a later range overwrites an earlier one.
        for (int i = range.start; i < range.start + range.length && i < codes.size(); ++i)
            codes[i] = code;
    }
    return codes;
}

} // namespace

class TestTestScriptHighlighter : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void commentOverThreeBlocks();
};

void TestTestScriptHighlighter::rules_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("codes");
    // The two quotation marks are blue, while the 7 between them and the equals sign have no
    // format.
    QTest::newRow("start tag with an attribute") << R"(<Art id="7">)" << "BMMM.RR.Q.QB";
    QTest::newRow("end tag: the slash keeps its format") << "</Art>" << "B.MMMB";
    QTest::newRow("empty-element tag") << "<a/>" << "BMBB";
    // The hyphen and the digit belong to the variable, so six characters are bold and the space
    // ends it.
    QTest::newRow("a variable up to the first other character") << "$var-1 x" << "VVVVVV..";
    QTest::newRow("the word xml") << "an xml word" << "...BBB.....";
    QTest::newRow("an opener with one > is a whole comment") << "<!-->x" << "GGGGG.";
    QTest::newRow("after a comment the rules again, then a second comment")
        << "<!--a--><b/><!--c" << "GGGGGGGGBMBBGGGGG";
}

void TestTestScriptHighlighter::rules()
{
    QFETCH(QString, line);
    QFETCH(QString, codes);
    QTextDocument document;
    Highlighter highlighter;
    // Attaching a document only schedules highlighting for the event loop, which does not run
    // here. The direct rehighlight() call below puts the formats in place before they are read.
    highlighter.setDocument(&document);
    document.setPlainText(line);
    highlighter.rehighlight();
    QCOMPARE(describe(document.firstBlock()), codes);
}

void TestTestScriptHighlighter::commentOverThreeBlocks()
{
    QTextDocument document;
    Highlighter highlighter(&document);
    // Each line break starts a new block, so the comment opens in block 0 and closes in block 2.
    document.setPlainText(QStringLiteral("a <!-- one\ntwo\nthree --> <b/>"));
    highlighter.rehighlight();
    QCOMPARE(describe(document.findBlockByNumber(0)), QStringLiteral("..GGGGGGGG"));
    QCOMPARE(describe(document.findBlockByNumber(1)), QStringLiteral("GGG"));
    QCOMPARE(describe(document.findBlockByNumber(2)), QStringLiteral("GGGGGGGGG.BMBB"));
    // State 1 carries the open comment into the next block. State 0 says it was closed, and
    // differs from Qt's -1 for a block whose state was never set.
    QCOMPARE(document.findBlockByNumber(0).userState(), 1);
    QCOMPARE(document.findBlockByNumber(2).userState(), 0);
}

QTEST_MAIN(TestTestScriptHighlighter)
#include "tst_testscripthighlighter.moc"
