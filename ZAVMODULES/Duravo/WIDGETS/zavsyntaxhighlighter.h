#pragma once
// Colours a text document by regular-expression rules plus one comment rule that may span
// blocks. The log window colours the XML of a log message with it, the log viewer the log line
// format, and the GUI session's text boxes the rules that a screen description gives them.

#include "duravo_export.h"

#include <QColor>
#include <QSyntaxHighlighter>

#include <memory>

class QPlainTextEdit;
class QTextBlock;
class QTextDocument;

class DURAVO_EXPORT ZAVSyntaxHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    enum ZAVHighlighterStyle { Bold = 0x2, Italic = 0x4, Underline = 0x8 };
    Q_DECLARE_FLAGS(ZAVHighlighterStyles, ZAVHighlighterStyle)
    Q_FLAG(ZAVHighlighterStyles)

    // The document becomes the highlighter's owner.
    explicit ZAVSyntaxHighlighter(QTextDocument *document);
    ~ZAVSyntaxHighlighter() override;

    // Appends a rule (QRegExp syntax; minimal matching unless greedy) and switches the
    // highlighter on. Invalid colours leave that side of the format untouched; an invalid
    // pattern simply never matches.
    void addHighlighterRule(const QString &pattern, bool greedy, const QColor &foreground,
                            const QColor &background, QFlags<ZAVHighlighterStyle> style);
    // Sets the comment rule; leaves the enabled flag as it is.
    void setCommentHighlighterRule(const QString &startPattern, const QString &endPattern,
                                   const QColor &foreground, const QColor &background,
                                   QFlags<ZAVHighlighterStyle> style);

    bool getEnabled() const;
    void setEnabled(bool enabled);

    // Highlights only what the view shows: from now on a change of the document is highlighted
    // where the view shows it, and every other block just before the view first paints it, so a
    // large document (a log file of many megabytes) is not worked through up front. The view
    // paints the same as with everything highlighted at once. Besides, the blocks of the
    // document's last view height are always highlighted: a format that makes a line taller (a
    // bold font may) would otherwise leave the view measuring its end with lines shorter than it
    // shows them, and the last lines would never come into sight. The view must show this
    // highlighter's document. Meant for rules without the comment rule, whose state runs from
    // block to block (with it set, nothing changes); the blocks' user data belongs to the
    // highlighter from then on.
    void highlightShownBlocksOnly(QPlainTextEdit *view);

protected:
    void highlightBlock(const QString &text) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Highlights the shown blocks and those of the document's end; true when a block of the end
    // changed its height, which the view's scroll range depends on.
    bool highlightShownBlocks();
    // Highlights the block unless it is; true when its height changed.
    bool highlightOnce(QTextBlock block);
    // Has the view measure its scroll range anew, at once or from the event loop.
    void remeasureView();
    void remeasureViewLater();
    void applyRules(const QTextBlock &block);
    // Calls sink(start, length, format) for every stretch a rule formats, in the rules' order.
    template<typename Sink>
    void forEachMatch(const QString &text, Sink sink);

    class Private;
    const std::unique_ptr<Private> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVSyntaxHighlighter::ZAVHighlighterStyles)
