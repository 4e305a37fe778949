#include "zavxmlnesting.h"

#include <QBuffer>
#include <QHash>
#include <QStringList>
#include <QVector>

// The SAX interfaces are deprecated in Qt 5.15; the DOM parser of Qt 5 reads with them, and the
// measure reads the way the DOM parser does.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

#include <QXmlDefaultHandler>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

namespace ZavXmlInternal {

namespace {

// Hears what the reader reports and ends the reading at the first bound broken. It answers every
// other report as QDomDocument's own handler does when it lets the reading go on, so the reader
// reads at least as far as under the DOM parser.
class BoundsCounter : public QXmlDefaultHandler
{
public:
    explicit BoundsCounter(const XmlDomBounds &bounds)
        : bounds(bounds)
    {
    }

    XmlNesting result;

    void setDocumentLocator(QXmlLocator *locator) override { this->locator = locator; }

    bool startPrefixMapping(const QString &prefix, const QString &) override
    {
        // The prefixes come before the start tag that declares them.
        declared.append(prefix);
        int &open = openPrefixes[prefix];
        if (++open == 1 && openPrefixes.size() > bounds.prefixes)
            return refuse(XmlNesting::TooWide,
                          QStringLiteral("more than %1 namespace prefixes are declared on the open elements")
                              .arg(bounds.prefixes));
        return true;
    }

    bool startElement(const QString &, const QString &, const QString &, const QXmlAttributes &attributes) override
    {
        if (depth + 1 > bounds.levels)
            return refuse(XmlNesting::TooDeep, QStringLiteral("elements nest deeper than %1 levels").arg(bounds.levels));
        if (attributes.count() > bounds.attributes)
            return refuse(XmlNesting::TooWide,
                          QStringLiteral("a start tag carries more than %1 attributes").arg(bounds.attributes));
        ++depth;
        levelPrefixes.append(declared);
        declared.clear();
        return true;
    }

    bool endElement(const QString &, const QString &, const QString &) override
    {
        if (depth > 0) {
            --depth;
            for (const QString &prefix : levelPrefixes.takeLast()) {
                auto it = openPrefixes.find(prefix);
                if (it != openPrefixes.end() && --it.value() == 0)
                    openPrefixes.erase(it);
            }
        }
        return true;
    }

    QString errorString() const override
    {
        return result.verdict == XmlNesting::Within ? QXmlDefaultHandler::errorString() : result.errorString;
    }

private:
    bool refuse(XmlNesting::Verdict verdict, const QString &why)
    {
        result.verdict = verdict;
        result.errorString = why;
        if (locator) {
            result.line = locator->lineNumber();
            result.column = locator->columnNumber();
        }
        return false;
    }

    const XmlDomBounds bounds;
    QXmlLocator *locator = nullptr;
    int depth = 0;
    // Prefixes heard for the start tag being read, and those of every open element.
    QStringList declared;
    QVector<QStringList> levelPrefixes;
    // Open declarations per prefix.
    QHash<QString, int> openPrefixes;
};

} // namespace

XmlNesting measureXmlNesting(const QByteArray &xml, int maxLevels, bool namespaceProcessing)
{
    XmlDomBounds bounds;
    bounds.levels = maxLevels;
    bounds.namespaceProcessing = namespaceProcessing;
    return measureXmlNesting(xml, bounds);
}

XmlNesting measureXmlNesting(const QByteArray &xml, const XmlDomBounds &bounds)
{
    // The source, the reader and its features as QDomDocument::setContent sets them up for bytes.
    QBuffer buffer;
    buffer.setData(xml);
    QXmlInputSource source(&buffer);
    QXmlSimpleReader reader;
    reader.setFeature(QStringLiteral("http://xml.org/sax/features/namespaces"), bounds.namespaceProcessing);
    reader.setFeature(QStringLiteral("http://xml.org/sax/features/namespace-prefixes"), !bounds.namespaceProcessing);
    reader.setFeature(QStringLiteral("http://trolltech.com/xml/features/report-whitespace-only-CharData"), false);
    BoundsCounter counter(bounds);
    reader.setContentHandler(&counter);
    reader.setErrorHandler(&counter);
    reader.setLexicalHandler(&counter);
    reader.setDeclHandler(&counter);
    reader.setDTDHandler(&counter);
    reader.parse(&source);
    // A document the reader stops in for another reason opens no more levels under the DOM
    // parser, which stops at the same place and says why.
    return counter.result;
}

} // namespace ZavXmlInternal

QT_WARNING_POP
