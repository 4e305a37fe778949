#include "treexmlbounds.h"

#include <QXmlStreamReader>

namespace ZavvogInternal {

bool xmlNestingWithin(const QByteArray &xml, int maxLevels, QString *errorString)
{
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > maxLevels) {
                if (errorString)
                    *errorString = QStringLiteral("elements nest deeper than %1 levels (line %2)")
                                       .arg(maxLevels)
                                       .arg(reader.lineNumber());
                return false;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        if (errorString)
            *errorString = QStringLiteral("%1 (line %2, column %3)")
                               .arg(reader.errorString())
                               .arg(reader.lineNumber())
                               .arg(reader.columnNumber());
        return false;
    }
    return true;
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
