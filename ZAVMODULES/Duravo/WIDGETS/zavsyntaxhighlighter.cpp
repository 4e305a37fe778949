#include "zavsyntaxhighlighter.h"

#include <QBrush>
#include <QFont>
#include <QRegExp>
#include <QTextCharFormat>
#include <QVector>

namespace {

struct HighlightRule
{
    QRegExp pattern;
    QTextCharFormat format;
};

QTextCharFormat makeFormat(const QColor &foreground, const QColor &background,
                           QFlags<ZAVSyntaxHighlighter::ZAVHighlighterStyle> style)
{
    QTextCharFormat format;
    if (foreground.isValid())
        format.setForeground(QBrush(foreground, Qt::SolidPattern));
    if (background.isValid())
        format.setBackground(QBrush(background, Qt::SolidPattern));
    if (style.testFlag(ZAVSyntaxHighlighter::Bold))
        format.setFontWeight(QFont::Bold);
    if (style.testFlag(ZAVSyntaxHighlighter::Italic))
        format.setFontItalic(true);
    if (style.testFlag(ZAVSyntaxHighlighter::Underline))
        format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    return format;
}

// Where the search goes on behind a match. A pattern that can match nothing (the GUI session
// takes its patterns from screen descriptions, so "x*" or "^" may come along) would find the
// same empty match again and again; stepping one character past it keeps the loop finite.
int nextSearchPosition(int matchPosition, int matchedLength)
{
    return matchPosition + qMax(matchedLength, 1);
}

} // namespace

class ZAVSyntaxHighlighter::Private
{
public:
    QVector<HighlightRule> rules;
    QRegExp commentStart;
    QRegExp commentEnd;
    QTextCharFormat commentFormat;
    bool enabled = false;
};

ZAVSyntaxHighlighter::ZAVSyntaxHighlighter(QTextDocument *document)
    : QSyntaxHighlighter(document), d(new Private)
{
}

ZAVSyntaxHighlighter::~ZAVSyntaxHighlighter() = default;

void ZAVSyntaxHighlighter::addHighlighterRule(const QString &pattern, bool greedy, const QColor &foreground,
                                              const QColor &background, QFlags<ZAVHighlighterStyle> style)
{
    d->enabled = true;
    HighlightRule rule;
    rule.pattern = QRegExp(pattern);
    rule.pattern.setMinimal(!greedy);
    rule.format = makeFormat(foreground, background, style);
    d->rules.append(rule);
}

void ZAVSyntaxHighlighter::setCommentHighlighterRule(const QString &startPattern, const QString &endPattern,
                                                     const QColor &foreground, const QColor &background,
                                                     QFlags<ZAVHighlighterStyle> style)
{
    d->commentStart = QRegExp(startPattern);
    d->commentEnd = QRegExp(endPattern);
    d->commentFormat = makeFormat(foreground, background, style);
}

bool ZAVSyntaxHighlighter::getEnabled() const
{
    return d->enabled;
}

void ZAVSyntaxHighlighter::setEnabled(bool enabled)
{
    d->enabled = enabled;
}

void ZAVSyntaxHighlighter::highlightBlock(const QString &text)
{
    if (!d->enabled)
        return;

    for (HighlightRule &rule : d->rules) {
        QRegExp &rx = rule.pattern;
        const int groups = rx.captureCount();
        int index = rx.indexIn(text);
        while (index >= 0) {
            const int length = rx.matchedLength();
            if (groups <= 0) {
                setFormat(index, length, rule.format);
            } else {
                for (int group = 1; group <= groups; ++group) {
                    const QString captured = rx.cap(group);
                    if (!captured.isEmpty())
                        setFormat(rx.pos(group), captured.length(), rule.format);
                }
            }
            index = rx.indexIn(text, nextSearchPosition(index, length));
        }
    }

    if (d->commentStart.isEmpty() && d->commentEnd.isEmpty())
        return;

    setCurrentBlockState(0);
    int start = 0;
    if (previousBlockState() != 1)
        start = d->commentStart.indexIn(text);
    while (start >= 0) {
        const int end = d->commentEnd.indexIn(text, start);
        int length;
        if (end == -1) {
            setCurrentBlockState(1);
            length = text.length() - start;
        } else {
            length = end - start + d->commentEnd.matchedLength();
        }
        setFormat(start, length, d->commentFormat);
        start = d->commentStart.indexIn(text, nextSearchPosition(start, length));
    }
}
