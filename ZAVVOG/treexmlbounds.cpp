/*
 * Guards against deep nesting in two ways: one walk measures an existing DOM with a loop and a
 * counter instead of recursion, the other parses text under a level limit.
 */
#include "treexmlbounds.h"

#include "zavxmlreader.h"

namespace ZavvogInternal {

bool elementNestingWithin(const QDomElement &element, int maxLevels)
{
    if (element.isNull())
        return true;
    if (maxLevels < 1)
        return false;
    // Depth first along the links of the nodes; only elements count as levels.
    int depth = 1;
    QDomNode node = element;
    for (;;) {
        const QDomElement child = node.firstChildElement();
        if (!child.isNull()) {
            // For an element a holding b holding c and maxLevels 2, b raises depth to 2 and c to
            // 3, which fails.
            if (++depth > maxLevels)
                return false;
            node = child;
            continue;
        }
        // Climbs until a next sibling turns up. The start element stops the climb, so its own
        // siblings are not counted.
        while (node != element && node.nextSiblingElement().isNull()) {
            node = node.parentNode();
            --depth;
        }
        if (node == element)
            return true;
        node = node.nextSiblingElement();
    }
}

bool parseBoundedXml(const QByteArray &xml, QDomDocument *document, QString *errorString)
{
    if (!document)
        return false;
    ZAVXmlReader::Options options = ZAVXmlReader::domOptions();
    options.bounds.levels = kMaxXmlNesting;
    QDomDocument parsed;
    const ZAVXmlReader::Result read = ZAVXmlReader::readDom(parsed, xml, options);
    if (!read) {
        if (errorString)
            *errorString = QStringLiteral("%1 (line %2, column %3)").arg(read.errorString).arg(read.line).arg(read.column);
        return false;
    }
    *document = parsed;
    return true;
}

} // namespace ZavvogInternal
