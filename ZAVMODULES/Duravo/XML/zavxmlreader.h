#pragma once
// The one reader of XML in the system. Every document, from the host, a peer, the clipboard or a
// local file, is read here: into a DOM for the callers that walk a tree, or as the SAX content
// handler events for the callers that build as they read (the screen conversation, the GUI
// session's displays).
//
// The parser underneath is expat: it nests elements in a loop rather than by recursion, finds
// duplicate attributes by hashing and limits what entities may amplify. The bounds below are
// counted in the same callbacks that build the result, in one pass: the first bound exceeded
// stops the parse, the caller gets the reason and no partial result (an empty document; for the
// SAX route, the handler has heard the events up to that point and is told nothing more).
//
// The text is decoded once: a byte-order mark, else 16-bit text known by its first two bytes (a
// NUL in either, as the parser knows it), else the XML declaration's encoding, else the charset
// the transport declared, else UTF-8. UTF-8, UTF-16, ISO-8859-1 and US-ASCII are read by the
// parser itself; other encodings (UTF-7, EBCDIC code pages, ...) are decoded with Qt's codecs
// into UTF-8 first. Text handed over as a QString is already decoded: its declaration's encoding
// is ignored. Nothing reads the same bytes a second way: text whose first bytes the parser would
// take for another encoding than the one decided on is refused.

#include "duravo_export.h"

#include <QByteArray>
#include <QDomDocument>
#include <QString>

class QIODevice;

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QXmlLocator>
class QXmlContentHandler;

class DURAVO_EXPORT ZAVXmlReader
{
public:
    struct Bounds
    {
        // Element levels, the document element being level 1 (an empty element opens one too).
        int levels = 1024;
        // Attributes on one start tag (namespace declarations included).
        int attributes = 1024;
        // Namespace bindings (default and prefixed) on the open elements at any one point; a
        // binding that repeats the one in scope for its prefix counts once.
        int namespaceBindings = 16;
        // Entity declarations of the document type.
        int entityDeclarations = 1024;
        // Characters one entity reference may expand to, entities within it included.
        qint64 entityCharacters = 64 * 1024;
        // Characters an entity whose value refers to other entities may expand to: such
        // entities are how bombs are built, so they get only a small budget.
        qint64 nestedEntityCharacters = 1024;
        // Characters all entity references of the document expand to together: text, values,
        // and the names, comments and instructions of the markup entities bring.
        qint64 expandedCharacters = 1024 * 1024;
        // Elements and attributes that entity references bring, all together: a document builds
        // its tree from its own tags; entities of markup by the thousand are an attack.
        int entityMarkup = 10000;
        // Attributes the document type declares (ATTLIST). Their defaults are never reported:
        // only the attributes a tag writes are, as Qt's readers did.
        int attributeDeclarations = 256;
        // Bytes of the document (after decoding into UTF-8 where the parser does not read the
        // encoding itself).
        qint64 documentBytes = qint64(256) * 1024 * 1024;
    };

    // The bounds of documents read into a DOM: the DOM's own copies and its destruction recurse
    // once per level, so its trees stay shallower.
    static Bounds domBounds();
    // The bounds of the SAX route (the screens).
    static Bounds saxBounds();

    struct Options
    {
        Bounds bounds;
        // As QDomDocument::setContent's flag / the SAX reader's "namespaces" feature: elements
        // and attributes carry namespace URIs and local names, and xmlns attributes are not
        // reported as attributes.
        bool namespaceProcessing = false;
        // Text that holds nothing but white space becomes a text node / a characters() event.
        // Qt's DOM drops it (the default of readDom); the SAX route reports it.
        bool whitespaceOnlyText = false;
        // The charset the transport declared (HTTP header, telegram header), used when the
        // document has no byte-order mark and no encoding in its declaration.
        QByteArray declaredCharset;
    };
    static Options domOptions(bool namespaceProcessing = false);
    static Options saxOptions(bool namespaceProcessing = true);

    struct Result
    {
        bool ok = false;
        // A bound was exceeded (errorString names it); false for an ordinary syntax error.
        bool refused = false;
        // Why the document was not read; empty when it was.
        QString errorString;
        // Where the parse stopped (1-based; 0 when unknown).
        qint64 line = 0;
        qint64 column = 0;
        explicit operator bool() const { return ok; }
    };

    // --- DOM ------------------------------------------------------------------------------
    // The document is replaced by what was read; it is empty (isNull()) when the result is not ok.
    static Result readDom(QDomDocument &document, const QByteArray &bytes, const Options &options = domOptions());
    static Result readDom(QDomDocument &document, const QString &text, const Options &options = domOptions());
    // Reads the device to its end (no further than the size bound).
    static Result readDom(QDomDocument &document, QIODevice *device, const Options &options = domOptions());
    // The same with the signature of QDomDocument::setContent, for callers that keep their logic.
    static bool readDom(QDomDocument &document, const QByteArray &bytes, bool namespaceProcessing,
                        QString *errorMessage, int *errorLine = nullptr, int *errorColumn = nullptr);
    static bool readDom(QDomDocument &document, const QString &text, bool namespaceProcessing, QString *errorMessage,
                        int *errorLine = nullptr, int *errorColumn = nullptr);
    static bool readDom(QDomDocument &document, QIODevice *device, bool namespaceProcessing, QString *errorMessage,
                        int *errorLine = nullptr, int *errorColumn = nullptr);

    // --- SAX events -----------------------------------------------------------------------
    // startDocument, startPrefixMapping/endPrefixMapping (with namespace processing),
    // startElement, characters, processingInstruction, skippedEntity, endElement, endDocument,
    // as Qt's simple reader reports them. A handler that returns false stops the parse: the
    // result carries its errorString().
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    static Result read(QXmlContentHandler *handler, const QByteArray &bytes, const Options &options = saxOptions());
    static Result read(QXmlContentHandler *handler, const QString &text, const Options &options = saxOptions());
    QT_WARNING_POP

    // --- well-formedness alone --------------------------------------------------------------
    // The document read through within the bounds with nothing built and nobody told: whether
    // readDom with the same options reads it, at the cost of a reading and not of a tree (a
    // tree costs many times the bytes, built up to the point where the reading fails).
    static Result check(const QByteArray &bytes, const Options &options = domOptions());

    // What the calling thread keeps from one reading to the next: the names and short attribute
    // values met (a screen conversation reads the same few dozen in every reply) and parsers
    // ready for the next document. Bounded whatever the documents were: a name beyond the bounds
    // is made for its start tag alone, a parser that grew beyond them is let go.
    struct Kept
    {
        int names = 0;
        int values = 0;
        int parsers = 0;
        // Estimated from what each holds, allocation overhead included.
        qint64 bytes = 0;
    };
    static Kept keptByThisThread();
    static constexpr int keptNamesBound = 2048;
    static constexpr qint64 keptBytesBound = 1024 * 1024;

    // How many documents the calling thread has begun to read (DOM and SAX alike, whether they
    // were read or not; one refused for its size alone is never begun), for the callers whose
    // work must read a document only once.
    static qint64 readingsByThisThread();

    // The document's text as the reader decodes it (the same decision of the encoding); a null
    // string when the bytes cannot be read in the encoding they declare.
    static QString decode(const QByteArray &bytes, const QByteArray &declaredCharset = QByteArray());

    // --- writing a DOM for a later reading ------------------------------------------------
    // The document as UTF-8 bytes whose declaration (if any) says UTF-8, so that reading them
    // again gives the same tree; QDomDocument::toByteArray() keeps the old encoding name over
    // UTF-8 bytes.
    static QByteArray toUtf8(const QDomDocument &document, int indent = 1);
};

QT_WARNING_POP
