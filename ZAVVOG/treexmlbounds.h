#pragma once
// The nesting bound of the XML that the screen-description tree takes from outside: the drag
// data of objects, pasted object lists and display descriptions. The DOM parser, the DOM's deep
// copies and the tree's builders all work one call deeper per element level, so a document
// nested tens of thousands of levels deep ends in a stack overflow. Such input is refused before
// a DOM is built from it (the depth is counted without recursion), and a DOM handed in is
// measured without recursion before items are built from it.

#include "zavvog_export.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

namespace ZavvogInternal {

// Element levels a description may have, its document element being level 1. Real displays
// stay far below it (display, sub-display, containers, objects, conditional branches).
constexpr int kMaxXmlNesting = 256;

// Whether the DOM parser may be given the text: as that parser reads it, its elements nest at
// most maxLevels levels and no start tag carries more than ZavXmlInternal::kMaxXmlAttributes
// attributes (ZavXmlInternal::measureXmlNesting). Only these bounds are decided here; a text the
// DOM parser cannot read is refused by the DOM parser, one that it reads although it is not
// strictly well-formed (control characters, "&nbsp;") is read as before.
ZAVVOG_EXPORT bool xmlNestingWithin(const QByteArray &xml, int maxLevels, QString *errorString = nullptr);

// Whether the element and its descendants span at most maxLevels levels (the element is one).
ZAVVOG_EXPORT bool elementNestingWithin(const QDomElement &element, int maxLevels);

// Parses the text into the document when its nesting stays within kMaxXmlNesting; otherwise,
// or on a parse error, the document is left as it was and the reason is given.
ZAVVOG_EXPORT bool parseBoundedXml(const QByteArray &xml, QDomDocument *document, QString *errorString = nullptr);

} // namespace ZavvogInternal
