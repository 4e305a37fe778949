#include "zavsyntaxhighlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QBrush>
#include <QEvent>
#include <QFont>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegExp>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTextDocument>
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

// Marks a block highlighted since its last change (the view-driven mode only).
class HighlightedMark : public QTextBlockUserData
{
};

bool isHighlighted(const QTextBlock &block)
{
    return dynamic_cast<HighlightedMark *>(block.userData()) != nullptr;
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

    // The view-driven mode: the view whose shown blocks are highlighted, whether a change waits
    // for its shown part to be highlighted, and whether the shown blocks are being highlighted.
    QPointer<QPlainTextEdit> view;
    bool changePending = false;
    bool highlighting = false;
    // Whether the view is to measure its scroll range anew from the event loop.
    bool remeasurePending = false;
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

void ZAVSyntaxHighlighter::highlightShownBlocksOnly(QPlainTextEdit *view)
{
    QTextDocument *doc = document();
    if (!view || !doc || view->document() != doc || d->view || !d->commentStart.isEmpty()
        || !d->commentEnd.isEmpty())
        return;
    d->view = view;
    // The base class highlights every changed block as it comes; from here on only the shown
    // ones are.
    disconnect(doc, &QTextDocument::contentsChange, this, nullptr);
    connect(doc, &QTextDocument::contentsChange, this, [this](int from, int, int added) {
        // The changed blocks lose their mark; the blocks of a replaced text are new and carry none.
        QTextDocument *changed = document();
        const QTextBlock last = changed->findBlock(from + added);
        for (QTextBlock block = changed->findBlock(from); block.isValid(); block = block.next()) {
            if (isHighlighted(block))
                block.setUserData(nullptr);
            if (block == last)
                break;
        }
        d->changePending = true;
    });
    // Emitted once the document's layout has taken the change: the shown part is known then.
    connect(doc, &QTextDocument::contentsChanged, this, [this] {
        if (!d->changePending)
            return;
        d->changePending = false;
        // The view measured its scroll range while the document changed, with the blocks of
        // the end as they were before they were highlighted.
        if (highlightShownBlocks())
            remeasureView();
    });
    view->viewport()->installEventFilter(this);
    if (highlightShownBlocks())
        remeasureView();
}

bool ZAVSyntaxHighlighter::highlightShownBlocks()
{
    QPlainTextEdit *view = d->view;
    if (!view || d->highlighting || view->document() != document())
        return false;
    d->highlighting = true;
    const QTextBlock first = view->cursorForPosition(QPoint(0, 0)).block();
    const QTextBlock last = view->cursorForPosition(QPoint(0, view->viewport()->height())).block();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        highlightOnce(block);
        if (block == last)
            break;
    }
    // The view's scroll range ends where the blocks that fill its height from the document's
    // end begin: it measures them, so they are measured as they are shown.
    bool endChanged = false;
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    const qreal height = view->viewport()->height();
    qreal filled = 0;
    for (QTextBlock block = document()->lastBlock(); block.isValid() && filled <= height; block = block.previous()) {
        if (!block.isVisible())
            continue;
        if (highlightOnce(block))
            endChanged = true;
        filled += layout->blockBoundingRect(block).height();
    }
    d->highlighting = false;
    return endChanged;
}

bool ZAVSyntaxHighlighter::highlightOnce(QTextBlock block)
{
    if (isHighlighted(block))
        return false;
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    const qreal before = layout->blockBoundingRect(block).height();
    block.setUserData(new HighlightedMark);
    applyRules(block);
    return layout->blockBoundingRect(block).height() != before;
}

void ZAVSyntaxHighlighter::remeasureView()
{
    // A plain-text view measures its scroll range whenever its document's size changes; a line
    // that grew taller does not change that size (counted in lines), so the view is told here.
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
}

void ZAVSyntaxHighlighter::remeasureViewLater()
{
    // Not while the view paints or is being resized: its scroll bars may come or go with it.
    if (d->remeasurePending)
        return;
    d->remeasurePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            d->remeasurePending = false;
            if (d->view && d->view->document() == document())
                remeasureView();
        },
        Qt::QueuedConnection);
}

void ZAVSyntaxHighlighter::applyRules(const QTextBlock &block)
{
    // The same formats highlightBlock sets, character by character (a later rule wins), handed
    // to the block's layout in runs; then the layout of the block is renewed, as the base class
    // does after highlighting a block.
    const QString text = block.text();
    QVector<const QTextCharFormat *> formats(text.length(), nullptr);
    if (d->enabled) {
        forEachMatch(text, [&formats](int start, int length, const QTextCharFormat &format) {
            if (start < 0 || start >= formats.size())
                return;
            const int end = qMin(start + length, formats.size());
            for (int i = start; i < end; ++i)
                formats[i] = &format;
        });
    }
    QVector<QTextLayout::FormatRange> ranges;
    for (int i = 0; i < formats.size();) {
        int end = i + 1;
        while (end < formats.size() && formats.at(end) == formats.at(i))
            ++end;
        if (formats.at(i))
            ranges.append({i, end - i, *formats.at(i)});
        i = end;
    }
    QTextLayout *layout = block.layout();
    if (ranges.isEmpty() && layout->formats().isEmpty())
        return;
    layout->setFormats(ranges);
    document()->markContentsDirty(block.position(), block.length());
}

bool ZAVSyntaxHighlighter::eventFilter(QObject *watched, QEvent *event)
{
    // Whatever brings a block into sight (scrolling, resizing, wrapping, a search) ends in a paint
    // of the viewport: the blocks it shows are highlighted just before. A new height of the view
    // takes in more of the document's end, which the view measures right after this filter.
    if ((event->type() == QEvent::Paint || event->type() == QEvent::Resize) && d->view
        && watched == d->view->viewport()) {
        if (highlightShownBlocks())
            remeasureViewLater();
    }
    return QSyntaxHighlighter::eventFilter(watched, event);
}

template<typename Sink>
void ZAVSyntaxHighlighter::forEachMatch(const QString &text, Sink sink)
{
    for (HighlightRule &rule : d->rules) {
        QRegExp &rx = rule.pattern;
        const int groups = rx.captureCount();
        int index = rx.indexIn(text);
        while (index >= 0) {
            const int length = rx.matchedLength();
            if (groups <= 0) {
                sink(index, length, rule.format);
            } else {
                for (int group = 1; group <= groups; ++group) {
                    const QString captured = rx.cap(group);
                    if (!captured.isEmpty())
                        sink(rx.pos(group), captured.length(), rule.format);
                }
            }
            index = rx.indexIn(text, nextSearchPosition(index, length));
        }
    }
}

void ZAVSyntaxHighlighter::highlightBlock(const QString &text)
{
    if (!d->enabled)
        return;

    forEachMatch(text, [this](int start, int length, const QTextCharFormat &format) { setFormat(start, length, format); });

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
