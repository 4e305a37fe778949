/*
 * The constructor turns a fixed table of patterns into a rule list, and highlightBlock applies
 * that list in order, so a later rule replaces the format an earlier one gave the same characters.
 * A second pass then lays the comment format over the result. The block state carries an open
 * comment on to the next block, which is why blocks depend on the one before them.
 */
#include "highlighter.h"

#include <QColor>
#include <QFont>
#include <QTextDocument>

namespace {

// An invalid colour sets no foreground, so the "$" rule gives bold text in the default colour.
QTextCharFormat charFormat(const QColor &colour, int weight)
{
    QTextCharFormat result;
    if (colour.isValid())
        result.setForeground(colour);
    result.setFontWeight(weight);
    return result;
}

} // namespace

Highlighter::Highlighter(QTextDocument *parent)
    : QSyntaxHighlighter(parent)
    , commentStartExpression(QStringLiteral("<!--"))
    , commentEndExpression(QStringLiteral("-->"))
    , multiLineCommentFormat(charFormat(QColor(Qt::darkGreen), QFont::Normal))
{
    const QTextCharFormat tag = charFormat(QColor(Qt::darkBlue), QFont::Bold);
    // The order decides overlaps: the word in "<xml>" first gets the dark blue of the word rule,
    // then the dark magenta of the element rule.
    const struct
    {
        const char *pattern;
        QTextCharFormat format;
    } rules[] = {
        {R"(\b?xml\b)", tag},
        {R"(/>)", tag},
        {R"(>)", tag},
        {R"(<)", tag},
        {R"(</?([^\s/>]+))", charFormat(QColor(Qt::darkMagenta), QFont::Bold)},
        {R"(\b[A-Za-z0-9_]+(?=\=))", charFormat(QColor(Qt::red), QFont::Normal)},
        {R"(")", charFormat(QColor(Qt::blue), QFont::Normal)},
        {R"(\$[A-Za-z0-9_\-]+)", charFormat(QColor(), QFont::Bold)},
    };
    for (const auto &rule : rules)
        highlightingRules.append({QRegExp(QLatin1String(rule.pattern), Qt::CaseSensitive, QRegExp::RegExp), rule.format});
}

Highlighter::~Highlighter() = default;

void Highlighter::highlightBlock(const QString &text)
{
    for (HighlightingRule &rule : highlightingRules) {
        QRegExp &expression = rule.pattern;
        int index = expression.indexIn(text);
        while (index >= 0) {
            const int length = expression.matchedLength();
            // An empty match would restart the search at the same index for ever.
            if (length <= 0)
                break;
            // Without a group the whole match is coloured; with one, just the captured part, so
            // "</item>" colours "item" here and leaves "</" as it was.
            if (expression.captureCount() == 0) {
                setFormat(index, length, rule.format);
            } else {
                for (int group = 1; group <= expression.captureCount(); ++group) {
                    if (!expression.cap(group).isEmpty())
                        setFormat(expression.pos(group), expression.cap(group).length(), rule.format);
                }
            }
            index = expression.indexIn(text, index + length);
        }
    }

    // Comments last, so that their colour wins; state 1: the block ends inside an open comment.
    setCurrentBlockState(0);
    int start = previousBlockState() == 1 ? 0 : commentStartExpression.indexIn(text);
    while (start >= 0) {
        const int end = commentEndExpression.indexIn(text, start);
        int length = 0;
        if (end < 0) {
            setCurrentBlockState(1);
            length = text.length() - start;
        } else {
            // In "a<!--b-->" start is 1 and end is 6, so the length is 6 - 1 + 3 = 8, which takes
            // in the closing mark.
            length = end - start + commentEndExpression.matchedLength();
        }
        setFormat(start, length, multiLineCommentFormat);
        start = commentStartExpression.indexIn(text, start + length);
    }
}
