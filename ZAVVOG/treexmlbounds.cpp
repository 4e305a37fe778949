#include "treexmlbounds.h"

#include "zavxmlnesting.h"

namespace ZavvogInternal {

bool xmlNestingWithin(const QByteArray &xml, int maxLevels, QString *errorString)
{
    const ZavXmlInternal::XmlNesting nesting = ZavXmlInternal::measureXmlNesting(xml, maxLevels);
    if (nesting.verdict == ZavXmlInternal::XmlNesting::Within)
        return true;
    if (errorString) {
        if (nesting.verdict == ZavXmlInternal::XmlNesting::TooDeep)
            *errorString =
                QStringLiteral("elements nest deeper than %1 levels (line %2)").arg(maxLevels).arg(nesting.line);
        else
            *errorString = QStringLiteral("%1 (line %2, column %3)")
                               .arg(nesting.errorString)
                               .arg(nesting.line)
                               .arg(nesting.column);
    }
    return false;
}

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
            if (++depth > maxLevels)
                return false;
            node = child;
            continue;
        }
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
    if (!xmlNestingWithin(xml, kMaxXmlNesting, errorString))
        return false;
    QDomDocument parsed;
    QString message;
    int line = 0;
    int column = 0;
    if (!parsed.setContent(xml, &message, &line, &column)) {
        if (errorString)
            *errorString = QStringLiteral("%1 (line %2, column %3)").arg(message).arg(line).arg(column);
        return false;
    }
    *document = parsed;
    return true;
}

} // namespace ZavvogInternal
