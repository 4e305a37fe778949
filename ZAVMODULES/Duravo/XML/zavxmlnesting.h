#pragma once
// How deep the elements of an XML document nest, measured before a DOM is built from it: the DOM
// parser and the DOM's deep copies recurse per element level, so a document nested tens of
// thousands of levels deep ends the process with a stack overflow. The measure decides the depth
// only. A document the DOM parser reads although it is not strictly well-formed (control
// characters such as GS1's group separator, entities like "&nbsp;" without a declaration, "&#1;",
// bytes of another encoding without a declaration) is measured all the same and left to the DOM
// parser, which reads it as it always has.
//
// The stream reader counts the levels of a well-formed document. Where it stops on an error, the
// whole document is counted again from its markup alone (comments, CDATA sections, processing
// instructions and quoted attribute values skipped), never fewer levels than the DOM parser would
// open before it meets that error. Only a document whose own type declaration brings entities (an
// internal subset) cannot be counted that way: entities may expand into elements.
//
// Used where the test scripts, the screen-description tree's drag and paste data and the dynamic
// displays are read.

#include "duravo_export.h"

#include <QByteArray>
#include <QString>

namespace ZavXmlInternal {

struct XmlNesting
{
    enum Verdict {
        // Nests at most the levels asked for: the DOM parser may have it.
        Within,
        // Nests deeper; line and column tell where the first level too many opens.
        TooDeep,
        // The stream reader stopped on an error in a document with an internal subset: not
        // measured; errorString, line and column are the stream reader's.
        Unmeasured
    };
    Verdict verdict = Within;
    qint64 line = 0;
    qint64 column = 0;
    QString errorString;
};

// The levels are counted with the document element as level 1.
DURAVO_EXPORT XmlNesting measureXmlNesting(const QByteArray &xml, int maxLevels);

} // namespace ZavXmlInternal
