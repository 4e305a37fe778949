#pragma once
// Reads the plain XML that hosts send (elements, attributes, text, the predefined entities,
// character references, CDATA sections, comments and processing instructions) and reports it to
// a SAX content handler the way Qt's simple reader with namespace processing reports it:
// startDocument, startElement with the namespace URI, local name, qualified name and the
// attributes in document order (namespace declarations left out), characters, endElement,
// endDocument. Prefixes nobody declared give an empty URI, as with the simple reader. Prefix
// mappings, comments and processing instructions are not reported; character data may come in
// other pieces than the simple reader's.
//
// The whole document is checked before the handler hears of it. Anything outside that plain
// form (a malformed document, a document type, other entities, carriage returns, names beyond
// ASCII, control characters) is left to the simple reader: nothing is reported and the result
// is NeedsSaxReader, so the handler sees such a document once, from the simple reader, with the
// simple reader's errors.
//
// Screen conversations read every reply with it: the simple reader costs several times more.

#include "duravo_export.h"

#include <QString>

class QXmlContentHandler;

// The SAX interfaces are deprecated in Qt 5.15; this reader serves their handlers.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

class DURAVO_EXPORT ZAVXmlPlainReader
{
public:
    enum Result {
        // Every event reported and accepted by the handler.
        Read,
        // Nothing reported: the document needs the simple reader.
        NeedsSaxReader,
        // The handler returned false; reporting stopped there (its errorString() tells why).
        StoppedByHandler
    };

    static Result read(const QString &document, QXmlContentHandler *handler);
};

QT_WARNING_POP
