// The plain reader of screen replies as it stood at commit f05e1e2, before the one XML reader,
// frozen here for the benchmarks only (the old read of a screen reply: this reader, and Qt's
// simple reader for what it left, no bounds counted). Built into no product target.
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


#include <QString>

class QXmlContentHandler;

class ReferencePlainReader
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
