// The bounds before a DOM is built against the DOM the parser really builds. The first two bytes
// scale the bounds down (levels 1-16, attributes per start tag 0-15, prefixes in scope 0-3) and
// pick namespace processing; the rest is the document. Whenever the measure passes a document
// that the DOM parser reads, the DOM nests no deeper and carries no more attributes on one
// element than the bounds; whenever the measure finds it too deep, the DOM does nest deeper. The
// prefixes in scope are counted again, plainly, from what the same reader reports.

#include "fuzzsupport.h"
#include "zavxmlnesting.h"

#include <QBuffer>
#include <QDomDocument>
#include <QSet>
#include <QVector>

#include <cstdlib>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QXmlDefaultHandler>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

namespace {

struct DomShape
{
    int depth = 0;
    int attributes = 0;
};

// Depth and widest element of the built document, walked along the links (no recursion).
DomShape shapeOf(const QDomDocument &document)
{
    DomShape shape;
    QDomNode node = document.documentElement();
    if (node.isNull())
        return shape;
    int depth = 1;
    for (;;) {
        shape.depth = std::max(shape.depth, depth);
        shape.attributes = std::max(shape.attributes, node.toElement().attributes().count());
        const QDomElement child = node.firstChildElement();
        if (!child.isNull()) {
            node = child;
            ++depth;
            continue;
        }
        while (depth > 1 && node.nextSiblingElement().isNull()) {
            node = node.parentNode();
            --depth;
        }
        if (depth == 1)
            return shape;
        node = node.nextSiblingElement();
    }
}

// The most distinct prefixes in scope at any start tag, recounted from the reader's reports
// with a set per open element; stops reading past 64 levels.
class PrefixRecount : public QXmlDefaultHandler
{
public:
    int most = 0;

    bool startPrefixMapping(const QString &prefix, const QString &) override
    {
        pending.insert(prefix);
        QSet<QString> all = pending;
        for (const QSet<QString> &level : open)
            all.unite(level);
        most = std::max(most, int(all.size()));
        return true;
    }
    bool startElement(const QString &, const QString &, const QString &, const QXmlAttributes &) override
    {
        open.append(pending);
        pending.clear();
        return open.size() <= 64;
    }
    bool endElement(const QString &, const QString &, const QString &) override
    {
        if (!open.isEmpty())
            open.removeLast();
        return true;
    }

private:
    QSet<QString> pending;
    QVector<QSet<QString>> open;
};

int recountPrefixes(const QByteArray &xml)
{
    QBuffer buffer;
    buffer.setData(xml);
    QXmlInputSource source(&buffer);
    QXmlSimpleReader reader;
    reader.setFeature(QStringLiteral("http://xml.org/sax/features/namespaces"), true);
    reader.setFeature(QStringLiteral("http://xml.org/sax/features/namespace-prefixes"), false);
    PrefixRecount recount;
    reader.setContentHandler(&recount);
    reader.setErrorHandler(&recount);
    reader.setLexicalHandler(&recount);
    reader.setDeclHandler(&recount);
    reader.setDTDHandler(&recount);
    reader.parse(&source);
    return recount.most;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::makeApplication<QCoreApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    ZavXmlInternal::XmlDomBounds bounds;
    bounds.levels = 1 + (data[0] & 0x0f);
    bounds.namespaceProcessing = data[0] & 0x80;
    bounds.attributes = data[1] & 0x0f;
    bounds.prefixes = (data[1] >> 4) & 0x03;
    const QByteArray xml = FuzzSupport::bytes(data + 2, size - 2);
    const ZavXmlInternal::XmlNesting nesting = ZavXmlInternal::measureXmlNesting(xml, bounds);
    if (nesting.verdict == ZavXmlInternal::XmlNesting::TooWide)
        return 0;
    if (nesting.verdict == ZavXmlInternal::XmlNesting::TooDeep) {
        // Entities may open thousands of levels from a few bytes: the DOM parser, the reference
        // here, is only given what nests at most a few hundred.
        ZavXmlInternal::XmlDomBounds wide;
        wide.levels = 300;
        wide.attributes = 1 << 30;
        wide.prefixes = 1 << 30;
        wide.namespaceProcessing = bounds.namespaceProcessing;
        if (ZavXmlInternal::measureXmlNesting(xml, wide).verdict != ZavXmlInternal::XmlNesting::Within)
            return 0;
    }
    QDomDocument document;
    if (!document.setContent(xml, bounds.namespaceProcessing))
        return 0;
    const DomShape shape = shapeOf(document);
    if (nesting.verdict == ZavXmlInternal::XmlNesting::Within) {
        if (shape.depth > bounds.levels || shape.attributes > bounds.attributes)
            std::abort();
        if (bounds.namespaceProcessing && recountPrefixes(xml) > bounds.prefixes)
            std::abort();
    } else if (shape.depth <= bounds.levels) {
        std::abort();
    }
    return 0;
}

QT_WARNING_POP
