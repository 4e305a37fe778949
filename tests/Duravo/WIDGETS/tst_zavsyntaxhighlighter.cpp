/*
 * Drives a syntax highlighter over in-memory documents and real plain-text views and reads back
 * the formats it left in the block layouts. The document tests attach a highlighter, give it
 * rules, let it run and compare the outcome with a mask string, which colouredMask builds from
 * blockFormats. Ordinary rules apply in the order they were added and the comment rule goes over
 * them, so the order of calls matters. The tests for shown blocks need an exposed window, because
 * there formats come with painting. No state passes from one test to another.
 */
#include "atoncetimer.h"
#include "zavsyntaxhighlighter.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>
#include "testsupport.h"

namespace {

// The formats the highlighter gave one block, character by character; an unformatted
// character has an empty format.
QVector<QTextCharFormat> blockFormats(const QTextDocument &document, int blockNumber)
{
    const QTextBlock block = document.findBlockByNumber(blockNumber);
    // The length of a block counts its paragraph separator: "abc" has length 4 and gives 3
    // entries.
    QVector<QTextCharFormat> result(block.length() - 1);
    // A highlighter keeps its formats in the block's layout and not in the document's own
    // character formats, so they are read from there. Where ranges overlap, the later one wins.
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        for (int i = range.start; i < range.start + range.length && i < result.size(); ++i)
            result[i] = range.format;
    }
    return result;
}

// The characters of a block whose foreground is the given colour, as a string of '#' and '.'.
QString colouredMask(const QTextDocument &document, int blockNumber, const QColor &colour)
{
    QString mask;
    // A format without a foreground reports a default brush, whose colour is black. Without the
    // property check, a mask for black would mark unformatted characters too.
    for (const QTextCharFormat &format : blockFormats(document, blockNumber))
        mask += (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().color() == colour)
            ? QLatin1Char('#')
            : QLatin1Char('.');
    return mask;
}

bool anyFormat(const QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!block.layout()->formats().isEmpty())
            return true;
    }
    return false;
}

} // namespace

class TestZAVSyntaxHighlighter : public QObject
{
    Q_OBJECT

private slots:
    void newHighlighterFormatsNothing();
    void disabledHighlighterFormatsNothing();
    void captureGroups_data();
    void captureGroups();
    void styleFlagsAndColours();
    void laterRulesOverwriteEarlierOnes();
    void commentSpansBlocks();
    void zeroLengthMatchesFinish_data();
    void zeroLengthMatchesFinish();
    void zeroLengthCommentPatternsFinish();
    void shownBlocksOnly();
    void shownBlocksOnlyFollowEdits();
    void shownBlocksOnlyReachTheEnd();
};

void TestZAVSyntaxHighlighter::newHighlighterFormatsNothing()
{
    QTextDocument document(QStringLiteral("/* open comment\nand more */ text"));
    auto *highlighter = new ZAVSyntaxHighlighter(&document);
    // A comment rule alone leaves the highlighter disabled, as the check below shows;
    // addHighlighterRule() switches it on.
    highlighter->setCommentHighlighterRule(QStringLiteral("/\\*"), QStringLiteral("\\*/"), Qt::gray, QColor(), {});
    highlighter->rehighlight();
    QVERIFY(!highlighter->getEnabled());
    QVERIFY(!anyFormat(document));

    highlighter->setEnabled(true);
    highlighter->rehighlight();
    QCOMPARE(colouredMask(document, 0, Qt::gray), QStringLiteral("###############"));
    QCOMPARE(colouredMask(document, 1, Qt::gray), QStringLiteral("###########....."));
    // The document is the parent and deletes the highlighter, which is why the tests create it
    // with new and have no delete.
    QCOMPARE(highlighter->parent(), &document);
}

void TestZAVSyntaxHighlighter::disabledHighlighterFormatsNothing()
{
    QTextDocument document(QStringLiteral("alpha beta"));
    auto *highlighter = new ZAVSyntaxHighlighter(&document);
    highlighter->addHighlighterRule(QStringLiteral("beta"), true, Qt::red, QColor(), {});
    QVERIFY(highlighter->getEnabled());
    highlighter->setEnabled(false);
    highlighter->rehighlight();
    QVERIFY(!anyFormat(document));
}

void TestZAVSyntaxHighlighter::captureGroups_data()
{
    QTest::addColumn<bool>("greedy");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mask");

    QTest::newRow("an empty second group is skipped") << true << "123-" << "###.";
    QTest::newRow("both groups are coloured but not the hyphen between") << true << "123-xxx" << "###.###";
    // The digits must still reach the hyphen, so \d+ takes all of "123" even when minimal; x* is
    // content with nothing.
    QTest::newRow("minimal matching captures no letters") << false << "123-xxx" << "###....";
    QTest::newRow("every match of a line is coloured") << true << "1-x 22-" << "#.#.##.";
}

void TestZAVSyntaxHighlighter::captureGroups()
{
    QFETCH(bool, greedy);
    QFETCH(QString, text);
    QFETCH(QString, mask);

    QTextDocument document(text);
    auto *highlighter = new ZAVSyntaxHighlighter(&document);
    // With capture groups only the groups are coloured; a pattern without any, such as "bold" in
    // the next test, colours its whole match.
    highlighter->addHighlighterRule(QStringLiteral("(\\d+)-(x*)"), greedy, Qt::blue, QColor(), {});
    highlighter->rehighlight();
    QCOMPARE(colouredMask(document, 0, Qt::blue), mask);
}

void TestZAVSyntaxHighlighter::styleFlagsAndColours()
{
    QTextDocument document(QStringLiteral("bold italic under plain"));
    auto *highlighter = new ZAVSyntaxHighlighter(&document);
    highlighter->addHighlighterRule(QStringLiteral("bold"), true, Qt::red, Qt::white, ZAVSyntaxHighlighter::Bold);
    highlighter->addHighlighterRule(QStringLiteral("italic"), true, QColor(), QColor(), ZAVSyntaxHighlighter::Italic);
    highlighter->addHighlighterRule(QStringLiteral("under"), true, QColor(), Qt::yellow,
                                    ZAVSyntaxHighlighter::Underline | ZAVSyntaxHighlighter::Bold);
    highlighter->rehighlight();

    const QVector<QTextCharFormat> formats = blockFormats(document, 0);
    const QTextCharFormat bold = formats.at(0);
    QCOMPARE(bold.fontWeight(), 75);
    QCOMPARE(bold.foreground().color(), QColor(Qt::red));
    QCOMPARE(bold.foreground().style(), Qt::SolidPattern);
    QCOMPARE(bold.background().color(), QColor(Qt::white));
    QVERIFY(!bold.fontItalic());

    const QTextCharFormat italic = formats.at(5);
    QVERIFY(italic.fontItalic());
    QVERIFY2(!italic.hasProperty(QTextFormat::ForegroundBrush), "an invalid colour sets no foreground");
    QVERIFY(!italic.hasProperty(QTextFormat::BackgroundBrush));

    const QTextCharFormat under = formats.at(12);
    QCOMPARE(under.underlineStyle(), QTextCharFormat::SingleUnderline);
    QCOMPARE(under.fontWeight(), 75);
    QCOMPARE(under.background().color(), QColor(Qt::yellow));

    QVERIFY(!formats.at(18).isValid() || formats.at(18).properties().isEmpty());
}

void TestZAVSyntaxHighlighter::laterRulesOverwriteEarlierOnes()
{
    QTextDocument document(QStringLiteral("<a x=\"1\"/>"));
    auto *highlighter = new ZAVSyntaxHighlighter(&document);
    // Green takes both "a" and "x" first; the second rule then repaints column 3, since "x" stands
    // before "=". The lookahead keeps the "=" itself out of the match.
    highlighter->addHighlighterRule(QStringLiteral("[a-z]+"), true, Qt::green, QColor(), {});
    highlighter->addHighlighterRule(QStringLiteral("\\b[A-Za-z0-9_]+(?=\\=)"), true, Qt::red, QColor(), {});
    highlighter->rehighlight();
    QCOMPARE(colouredMask(document, 0, Qt::green), QStringLiteral(".#........"));
    QCOMPARE(colouredMask(document, 0, Qt::red), QStringLiteral("...#......"));
}

void TestZAVSyntaxHighlighter::commentSpansBlocks()
{
    QTextDocument document(QStringLiteral("a /* b\nc d\ne */ f /* g */ h\ni"));
    // Edits are announced only by a document that has a layout, as one shown in an editor has.
    document.documentLayout();
    auto *highlighter = new ZAVSyntaxHighlighter(&document);
    highlighter->addHighlighterRule(QStringLiteral("[a-z]"), true, Qt::blue, QColor(), {});
    highlighter->setCommentHighlighterRule(QStringLiteral("/\\*"), QStringLiteral("\\*/"), Qt::gray, QColor(),
                                           ZAVSyntaxHighlighter::Italic);
    // The first highlighting of a newly attached document is a posted one; edits are followed
    // block by block only after it.
    QCoreApplication::processEvents();
    // The letters inside the comment are grey and not blue: the comment is applied over the
    // ordinary rule.
    QCOMPARE(colouredMask(document, 0, Qt::gray), QStringLiteral("..####"));
    QCOMPARE(colouredMask(document, 1, Qt::gray), QStringLiteral("###"));
    // Two comments touch this block: the rest of the first fills columns 0 to 3, the second lies
    // whole in 7 to 13; "f" and "h" remain outside.
    QCOMPARE(colouredMask(document, 2, Qt::gray), QStringLiteral("####...#######.."));
    QCOMPARE(colouredMask(document, 3, Qt::gray), QStringLiteral("."));
    // The block state carries the comment across lines: 1 means that the block ends inside one, 0
    // that it ends outside.
    QCOMPARE(document.findBlockByNumber(1).userState(), 1);
    QCOMPARE(document.findBlockByNumber(3).userState(), 0);

    // Closing the comment earlier ends it in the following blocks too.
    QTextCursor cursor(document.findBlockByNumber(0));
    cursor.movePosition(QTextCursor::EndOfBlock);
    // The state at the end of block 0 drops from 1 to 0. That change is what makes the highlighter
    // go on to the next block, which would otherwise keep its grey.
    cursor.insertText(QStringLiteral(" */"));
    QCOMPARE(colouredMask(document, 1, Qt::gray), QStringLiteral("..."));
    QCOMPARE(colouredMask(document, 1, Qt::blue), QStringLiteral("#.#"));
}

void TestZAVSyntaxHighlighter::zeroLengthMatchesFinish_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mask");

    // x* matches the empty text at 0 and 3, "xx" at 1 and "x" at 4; only the two non-empty matches
    // have characters to colour.
    QTest::newRow("a star pattern colours its non-empty matches only") << "x*" << "axxbx" << ".##.#";
    QTest::newRow("a line anchor matches nothing visible") << "^" << "abc" << "...";
    QTest::newRow("a word boundary matches nothing visible") << "\\b" << "ab cd" << ".....";
    QTest::newRow("an empty group is skipped at every position") << "(a*)" << "baab" << ".##.";
    QTest::newRow("an empty pattern matches nothing visible") << "" << "abc" << "...";
    QTest::newRow("a lookahead alone matches nothing visible") << "(?=b)" << "abab" << "....";
}

// Screen descriptions hand the GUI session's text boxes their patterns; one that can match
// the empty text used to find the same empty match again forever.
void TestZAVSyntaxHighlighter::zeroLengthMatchesFinish()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(QString, mask);

    QTextDocument document(text);
    auto *highlighter = new ZAVSyntaxHighlighter(&document);
    // The rules add up: the second pass runs the greedy and the minimal form together. A minimal
    // x* or a* settles for the empty text everywhere, so the colour in the mask comes from the
    // greedy form.
    for (bool greedy : {true, false}) {
        highlighter->addHighlighterRule(pattern, greedy, Qt::magenta, QColor(), {});
        ZavTest::AtOnceTimer timer;
        highlighter->rehighlight();
        QVERIFY2(timer.within(5), qPrintable(timer.said()));
    }
    // Both rules share one colour: the mask shows what either of them coloured.
    QCOMPARE(colouredMask(document, 0, Qt::magenta), mask);
}

void TestZAVSyntaxHighlighter::zeroLengthCommentPatternsFinish()
{
    QTextDocument document(QStringLiteral("abc\ndef"));
    auto *highlighter = new ZAVSyntaxHighlighter(&document);
    highlighter->setEnabled(true);
    // Both patterns match the empty text at the same place, so there is nothing between start and
    // end to colour.
    highlighter->setCommentHighlighterRule(QStringLiteral("x*"), QStringLiteral("y*"), Qt::gray, QColor(), {});
    highlighter->rehighlight();
    QCOMPARE(colouredMask(document, 0, Qt::gray), QStringLiteral("..."));

    // An empty start match still opens a comment. No "q" ends it, so it runs from column 0 of the
    // first line through the second.
    highlighter->setCommentHighlighterRule(QStringLiteral("^"), QStringLiteral("q"), Qt::gray, QColor(), {});
    highlighter->rehighlight();
    QCOMPARE(colouredMask(document, 0, Qt::gray), QStringLiteral("###"));
    QCOMPARE(colouredMask(document, 1, Qt::gray), QStringLiteral("###"));
}

namespace {

// A plain-text view of many "key=value" lines with the rules of a log line's key and tag.
struct ShownView
{
    // Sets up the rules and the mode before the text, so that the highlighter meets the 3000 lines
    // already knowing whether to wait for them to be shown.
    explicit ShownView(bool shownOnly)
    {
        // Without wrapping each block is one line, so a scroll bar value is the number of the
        // block at the top.
        view.setLineWrapMode(QPlainTextEdit::NoWrap);
        view.resize(400, 200);
        highlighter = new ZAVSyntaxHighlighter(view.document());
        highlighter->addHighlighterRule(QStringLiteral("\\b[A-Za-z0-9_]+(?=\\=)"), true, Qt::red, Qt::white, {});
        highlighter->addHighlighterRule(QStringLiteral("(WARNING)"), false, Qt::black, Qt::yellow,
                                        ZAVSyntaxHighlighter::Bold);
        if (shownOnly)
            highlighter->highlightShownBlocksOnly(&view);
        QStringList lines;
        for (int i = 0; i < 3000; ++i)
            lines << QStringLiteral("%1|WARNING|key%1=value").arg(i, 5, 10, QLatin1Char('0'));
        view.setPlainText(lines.join(QLatin1Char('\n')));
        view.show();
    }
    QPlainTextEdit view;
    ZAVSyntaxHighlighter *highlighter = nullptr;
};

bool hasFormats(const QTextDocument &document, int blockNumber)
{
    return !document.findBlockByNumber(blockNumber).layout()->formats().isEmpty();
}

} // namespace

void TestZAVSyntaxHighlighter::shownBlocksOnly()
{
    ShownView lazy(true);
    ShownView eager(false);
    QVERIFY(QTest::qWaitForWindowExposed(&lazy.view, ZavTest::hangBoundMs()));
    QVERIFY(QTest::qWaitForWindowExposed(&eager.view, ZavTest::hangBoundMs()));
    // The first lines are highlighted at once, far ones not before they come into sight.
    QCOMPARE(colouredMask(*lazy.view.document(), 0, Qt::red), colouredMask(*eager.view.document(), 0, Qt::red));
    QVERIFY(hasFormats(*lazy.view.document(), 0));
    QVERIFY(!hasFormats(*lazy.view.document(), 2500));
    QVERIFY(hasFormats(*eager.view.document(), 2500));

    for (ShownView *shown : {&lazy, &eager})
        shown->view.verticalScrollBar()->setValue(2495);
    // grab() paints the viewport, and painting is what highlights the blocks that have come into
    // view. It has to come before the checks on block 2500, the sixth line from the top.
    const QImage lazyImage = lazy.view.viewport()->grab().toImage();
    const QImage eagerImage = eager.view.viewport()->grab().toImage();
    QVERIFY(hasFormats(*lazy.view.document(), 2500));
    QCOMPARE(colouredMask(*lazy.view.document(), 2500, Qt::red),
             colouredMask(*eager.view.document(), 2500, Qt::red));
    QCOMPARE(blockFormats(*lazy.view.document(), 2500).at(6).fontWeight(), int(QFont::Bold));
    // Equal pixels show that the formats were in place for this very painting and not only for the
    // next one.
    QVERIFY(lazyImage == eagerImage);
    QVERIFY(!hasFormats(*lazy.view.document(), 1000));
}

void TestZAVSyntaxHighlighter::shownBlocksOnlyFollowEdits()
{
    ShownView lazy(true);
    QVERIFY(QTest::qWaitForWindowExposed(&lazy.view, ZavTest::hangBoundMs()));
    const QString dots = QStringLiteral(".");
    QCOMPARE(colouredMask(*lazy.view.document(), 1, Qt::red), dots.repeated(14) + QStringLiteral("########......"));
    // A changed shown line is highlighted anew, a line changed far below when it is shown. A
    // line appended at the end is highlighted at once: the view measures its scroll range with
    // the lines that fill its height from the end.
    QTextCursor cursor(lazy.view.document()->findBlockByNumber(1));
    cursor.insertText(QStringLiteral("a="));
    // The two inserted characters shift the key from column 14 to 16: one "#" for "a", then 15
    // plain characters from the "=" to the last "|".
    QCOMPARE(colouredMask(*lazy.view.document(), 1, Qt::red),
             QStringLiteral("#") + dots.repeated(15) + QStringLiteral("########......"));
    QTextCursor far(lazy.view.document()->findBlockByNumber(1500));
    far.insertText(QStringLiteral("far="));
    QVERIFY(!hasFormats(*lazy.view.document(), 1500));
    lazy.view.appendPlainText(QStringLiteral("last=1"));
    const int last = lazy.view.document()->blockCount() - 1;
    QCOMPARE(colouredMask(*lazy.view.document(), last, Qt::red), QStringLiteral("####.."));
    lazy.view.verticalScrollBar()->setValue(1495);
    // The image is not needed; the call is there for the painting, which highlights block 1500.
    lazy.view.viewport()->grab();
    QCOMPARE(colouredMask(*lazy.view.document(), 1500, Qt::red).left(4), QStringLiteral("###."));
}

// With many fixed-pitch fonts a bold line is taller than a plain one (where the font draws them
// alike, this passes without showing anything). The view reaches its last line at the scroll
// bar's end: after the text is set, after lines are appended, when it grows taller and when its
// font becomes smaller.
void TestZAVSyntaxHighlighter::shownBlocksOnlyReachTheEnd()
{
    QPlainTextEdit view;
    view.setLineWrapMode(QPlainTextEdit::NoWrap);
    view.setFont(QFont(QStringLiteral("Courier"), 11));
    view.resize(400, 400);
    auto *highlighter = new ZAVSyntaxHighlighter(view.document());
    highlighter->addHighlighterRule(QStringLiteral("(WARNING)"), false, Qt::black, Qt::yellow, ZAVSyntaxHighlighter::Bold);
    highlighter->highlightShownBlocksOnly(&view);
    QStringList lines;
    for (int i = 0; i < 3000; ++i)
        lines << QStringLiteral("%1|WARNING|key%1=value").arg(i, 5, 10, QLatin1Char('0'));
    view.setPlainText(lines.join(QLatin1Char('\n')));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, ZavTest::hangBoundMs()));

    // Gives an empty string when the last line lies wholly in the view, else a message with its
    // position.
    auto lastLineAtTheEnd = [&view](const char *when) {
        // Painted at the end (which highlights what the view shows) and told what that changed.
        for (int round = 0; round < 3; ++round) {
            // Highlighting in bold can make lines taller and move the scroll bar's maximum. One
            // round may thus end short of the last line; the next takes up the posted changes
            // first and then scrolls to the new maximum.
            QCoreApplication::sendPostedEvents();
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
            view.viewport()->repaint();
        }
        // cursorRect() answers in viewport coordinates, so it can be compared with the viewport's
        // own rectangle; a line cut off at the top or bottom counts as missed.
        const QRect line = view.cursorRect(QTextCursor(view.document()->lastBlock()));
        const QRect pane = view.viewport()->rect();
        if (line.top() >= pane.top() && line.bottom() <= pane.bottom())
            return QString();
        return QStringLiteral("%1: the last line lies at %2..%3 of a view %4 high")
            .arg(QLatin1String(when))
            .arg(line.top())
            .arg(line.bottom())
            .arg(pane.height());
    };
    // The outcomes are collected, so one run names every case that fails and not just the first.
    // The cases build on each other: each starts from the view as the one before left it.
    QStringList missed;
    missed << lastLineAtTheEnd("set");
    for (int i = 0; i < 40; ++i)
        view.appendPlainText(QStringLiteral("%1|WARNING|appended=%1").arg(i));
    missed << lastLineAtTheEnd("appended");
    view.resize(400, 700);
    missed << lastLineAtTheEnd("taller");
    view.setFont(QFont(QStringLiteral("Courier"), 8));
    missed << lastLineAtTheEnd("smaller font");
    missed.removeAll(QString());
    QVERIFY2(missed.isEmpty(), qPrintable(missed.join(QLatin1String("; "))));
}

QTEST_MAIN(TestZAVSyntaxHighlighter)
#include "tst_zavsyntaxhighlighter.moc"
