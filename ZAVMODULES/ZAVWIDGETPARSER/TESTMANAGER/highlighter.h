#pragma once
// Colours the XML of a test-script record in the test information dialog's read-only view: the
// word "xml", angle brackets, element and attribute names, quotation marks, "$" variables, and
// comments that may run over several lines. Fixed rules and colours, applied block by block.

#include "zavwidgetparser_export.h"

#include <QRegExp>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QVector>

class QTextDocument;

class ZAVWIDGETPARSER_EXPORT Highlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    // parent may be null: the dialog attaches the highlighter to its view's document later.
    explicit Highlighter(QTextDocument *parent = nullptr);
    ~Highlighter() override;

protected:
    void highlightBlock(const QString &text) override;

private:
    // QRegExp on purpose: the first rule ("\b?xml\b") is refused by QRegularExpression.
    struct HighlightingRule
    {
        QRegExp pattern;
        QTextCharFormat format;
    };
    QVector<HighlightingRule> highlightingRules;
    QRegExp commentStartExpression;
    QRegExp commentEndExpression;
    QTextCharFormat multiLineCommentFormat;
};
