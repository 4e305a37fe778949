#pragma once
// Colours a text document by regular-expression rules plus one comment rule that may span
// blocks. The log window colours the XML of a log message with it, the log viewer the log line
// format, and the GUI session's text boxes the rules that a screen description gives them.

#include "duravo_export.h"

#include <QColor>
#include <QSyntaxHighlighter>

#include <memory>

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

protected:
    void highlightBlock(const QString &text) override;

private:
    class Private;
    const std::unique_ptr<Private> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVSyntaxHighlighter::ZAVHighlighterStyles)
