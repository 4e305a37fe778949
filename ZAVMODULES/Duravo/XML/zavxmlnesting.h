#pragma once
// The bounds a document from outside must keep before a DOM is built from it. The DOM parser
// (Qt's simple reader behind QDomDocument::setContent) calls itself once per element level, and
// the DOM's deep copies recurse the same way, so a document nested tens of thousands of levels
// deep ends the process with a stack overflow. With namespace processing on, the DOM looks up
// every attribute among those already set on its element (a start tag with 5,000 attributes
// takes more than a second, 20,000 a minute), and the reader copies the prefixes in scope for
// every element (2,000 prefixes over 2,000 children take a minute).
//
// The measure is the DOM parser's own reading: the same reader, with the same features, reads the
// same bytes (the encoding taken from the document's declaration, entities of its internal
// subset expanded, "&nbsp;" without a declaration skipped, character references read) and
// counts the levels, the attributes of each start tag and the prefixes in scope as the reader
// reports them. It stops the reading at the first level, attribute list or prefix too many,
// before the reader goes one level deeper. What it passes, the DOM parser reads no deeper and no
// wider; a document the reader cannot read is passed on, and the DOM parser refuses it with its
// own message at the same place.
//
// Used where the test scripts, the screen-description tree's drag and paste data and the dynamic
// displays are read.

#include "duravo_export.h"

#include <QByteArray>
#include <QString>

namespace ZavXmlInternal {

// Attributes on one start tag. Real descriptions and scripts carry a few dozen.
constexpr int kMaxXmlAttributes = 1024;
// Distinct namespace prefixes (the default namespace counts as one) declared on the elements
// open at any one point; a prefix declared again on a deeper element counts once.
constexpr int kMaxXmlNamespacePrefixes = 16;

struct XmlDomBounds
{
    // Element levels, the document element being level 1.
    int levels = 256;
    int attributes = kMaxXmlAttributes;
    int prefixes = kMaxXmlNamespacePrefixes;
    // As the DOM parser is asked to read the document (QDomDocument::setContent's flag).
    bool namespaceProcessing = false;
};

struct XmlNesting
{
    enum Verdict {
        // Keeps the bounds as far as the reader reads it: the DOM parser may have it.
        Within,
        // Nests deeper; line and column tell where the first level too many opens.
        TooDeep,
        // A start tag carries more attributes, or more prefixes are in scope, than the bounds
        // allow; line and column tell where.
        TooWide
    };
    Verdict verdict = Within;
    qint64 line = 0;
    qint64 column = 0;
    // Why the document was refused (empty when it is within).
    QString errorString;
};

// The levels are counted with the document element as level 1; the other bounds are the
// defaults above.
DURAVO_EXPORT XmlNesting measureXmlNesting(const QByteArray &xml, int maxLevels, bool namespaceProcessing = false);
DURAVO_EXPORT XmlNesting measureXmlNesting(const QByteArray &xml, const XmlDomBounds &bounds);

} // namespace ZavXmlInternal
