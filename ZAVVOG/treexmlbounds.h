#pragma once
// The nesting bound of the XML that the screen-description tree takes from outside: the drag
// data of objects, pasted object lists and display descriptions. The DOM's deep copies and the
// tree's builders work one call deeper per element level, so a document nested tens of thousands
// of levels deep would end in a stack overflow. Such text is refused by the reading itself (the
// bounds of DOM documents), and a DOM handed in is measured without recursion before items are
// built from it.

#include "zavvog_export.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

namespace ZavvogInternal {

// Element levels a description may have, its document element being level 1. Real displays
// stay far below it (display, sub-display, containers, objects, conditional branches).
constexpr int kMaxXmlNesting = 256;

// Whether the element and its descendants span at most maxLevels levels (the element is one).
ZAVVOG_EXPORT bool elementNestingWithin(const QDomElement &element, int maxLevels);

// Reads the text into the document within the bounds of DOM documents (kMaxXmlNesting levels);
// beyond them, or on a parse error, the document is left as it was and the reason is given.
ZAVVOG_EXPORT bool parseBoundedXml(const QByteArray &xml, QDomDocument *document, QString *errorString = nullptr);

} // namespace ZavvogInternal
