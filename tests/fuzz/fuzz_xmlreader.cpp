// The system's XML reader against Qt's DOM reader and against expat alone. The first two bytes
// scale the bounds down (levels 1-16, attributes per start tag 0-15, namespace bindings in scope
// 0-3, entity declarations 0-7) and pick namespace processing, the route (DOM or content-handler
// events) and what the thread has read before; the rest is the document.
//
// What the thread read before: a reading keeps names, values and parsers for the next one on the
// same thread, so a document can go wrong only after others. With 0x40 in the first byte the rest
// is up to four documents, separated by NUL bytes (which no document holds), read one after the
// other on one thread and each checked as below. With 0x80 in the first byte three more bytes
// come first: a document of that many distinct element names (16 bits, at most 16,383) of that
// length (8 bits, at most 64) is read on the same thread before them. Each input is read on a
// thread of its own, so a finding is the input alone; with ZAV_FUZZ_KEEP_STATE=1 in the
// environment every input is read on the one main thread instead, which keeps all that the
// readings before it left (a finding then may need the inputs before it: run the corpus again
// with the same setting).
//
// With the bounds, for any document: a refused document leaves no DOM; a DOM that is read nests
// no deeper and carries no more attributes on one element than the bounds; the handler hears no
// level beyond them, and at each element's end learns how it was written (out of an entity only in
// a document that declares one). A document that expat alone reads, with the same guard against entity bombs,
// within the bounds (levels, attributes on a tag, namespace declarations on the open elements,
// entity declarations, the characters entities expand to and, where the layer bounds them, the
// elements and attributes entities bring and the attribute declarations: all counted so that they
// never count less than the layer may) is read by the layer: a valid document refused is a finding. Text that expat
// takes for UTF-16 and that holds a surrogate without its partner is no document: expat reads it (a high surrogate
// with whatever 16 bits follow it as one character), the layer must refuse it. Within the
// bounds: whenever both readers read a document, Qt's DOM (built on a thread with a large stack)
// and the layer's are the same tree: names, namespaces of the elements, attributes, text,
// comments, instructions, CDATA sections. Known differences are left out of the comparison:
// - line ends: the layer normalises them as XML says, Qt's reader keeps carriage returns; in
//   values, and so in namespace names, they become spaces;
// - character references beyond 16 bits: Qt's reader cuts them (in a 16-bit document too);
// - the namespaces of attributes: Qt's reader resolves an attribute before the declarations that
//   follow it on the same tag;
// - documents whose first instruction has a target beginning with "xml" but is not the
//   declaration and names an encoding before its first '>': Qt's reader takes the encoding from
//   it, the layer only from the declaration;
// - documents whose ill-formed UTF-8 stands where two of the 1,024-byte pieces meet in which Qt's
//   reader decodes: Qt gives fewer replacement characters there than for the same bytes elsewhere;
// - the declaration itself when its version is empty: Qt's reader reports it as an instruction
//   named after its last pseudo-attribute.
//
// On the content-handler route, the attributes a handler kept are those it heard, and they are
// those of the tree read with the same options, tag by tag, once set on an element as the tree
// sets them: with namespaces, QDom takes attributes that share a local name and no namespace (an
// undeclared or empty prefix, so not namespace-well-formed) for one attribute, as under Qt's own
// DOM reader, while the events report each.

#include "fuzzsupport.h"
#include "zavxmlreader.h"

#include <QDomDocument>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QTextCodec>
#include <QTextDecoder>
#include <QThread>
#include <QVector>

// The system's expat is built with document types (XML_DTD); its header declares the guard
// against entity bombs only with it.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QXmlDefaultHandler>

namespace {

struct Shape
{
    int depth = 0;
    int attributes = 0;
};

// Depth and widest element of the built document, walked along the links (no recursion).
Shape shapeOf(const QDomDocument &document)
{
    Shape shape;
    QDomNode node = document.documentElement();
    if (node.isNull())
        return shape;
    int depth = 1;
    for (;;) {
        shape.depth = std::max(shape.depth, depth);
        shape.attributes = std::max(shape.attributes, node.toElement().attributes().count());
        const QDomElement child = node.firstChildElement();
        if (!child.isNull()) {
            node = child;
            ++depth;
            continue;
        }
        while (depth > 1 && node.nextSiblingElement().isNull()) {
            node = node.parentNode();
            --depth;
        }
        if (depth == 1)
            return shape;
        node = node.nextSiblingElement();
    }
}

// Characters a codec could not decode into valid UTF-16 (a surrogate without its partner): Qt's
// reader keeps them, the layer's UTF-8 has a replacement character for each. The same for the
// noncharacters U+FDD0-U+FDEF, which the layer reads as U+FFFD (it stands in with them for control
// characters).
QString validUtf16(QString text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate() || (c.unicode() >= 0xFDD0 && c.unicode() <= 0xFDEF))
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

QString lineEnds(QString text)
{
    text = validUtf16(text);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString attributeValue(QString text)
{
    text = lineEnds(text);
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

// The tree as lines, without recursion; adjacent text joined, empty text left out.
QStringList describe(const QDomDocument &document, bool namespaces)
{
    QStringList lines;
    struct Step
    {
        QDomNode node;
        int depth;
    };
    QVector<Step> stack;
    for (QDomNode n = document.lastChild(); !n.isNull(); n = n.previousSibling())
        stack.append({n, 0});
    QString text;
    int textDepth = -1;
    auto flush = [&] {
        if (!text.isEmpty())
            lines << QStringLiteral("%1 text %2").arg(textDepth).arg(lineEnds(text));
        text.clear();
        textDepth = -1;
    };
    while (!stack.isEmpty()) {
        const Step step = stack.takeLast();
        const QDomNode &n = step.node;
        if (n.isText() && !n.isCDATASection()) {
            if (textDepth != step.depth)
                flush();
            textDepth = step.depth;
            text += n.nodeValue();
            continue;
        }
        flush();
        QString line = QStringLiteral("%1 %2 %3").arg(step.depth).arg(n.nodeType()).arg(validUtf16(n.nodeName()));
        if (n.isElement()) {
            if (namespaces)
                line += QStringLiteral(" {%1} %2").arg(attributeValue(n.namespaceURI()), validUtf16(n.localName()));
            QStringList attributes;
            const QDomNamedNodeMap map = n.attributes();
            for (int i = 0; i < map.count(); ++i) {
                const QDomNode a = map.item(i);
                attributes << QStringLiteral("%1=%2").arg(validUtf16(a.nodeName()), attributeValue(a.nodeValue()));
            }
            attributes.sort();
            line += QLatin1Char(' ') + attributes.join(QLatin1Char(' '));
        } else if (n.isProcessingInstruction() && n.nodeName() == QLatin1String("xml")) {
            // Qt's reader keeps the declaration as it stood; its text is the reader's own.
        } else {
            line += QLatin1Char(' ') + lineEnds(validUtf16(n.nodeValue()));
        }
        lines << line;
        for (QDomNode c = n.lastChild(); !c.isNull(); c = c.previousSibling())
            stack.append({c, step.depth + 1});
    }
    flush();
    return lines;
}

// Qt's DOM reader, on a thread with a stack large enough for any document within the bounds. The
// thread is made once: a stack that large costs more to set up than most readings.
class QtReading
{
public:
    static bool read(QDomDocument *document, const QByteArray &bytes, bool namespaces)
    {
        static QtReading *reading = new QtReading;
        bool ok = false;
        QMetaObject::invokeMethod(
            &reading->mContext, [&] { ok = document->setContent(bytes, namespaces); }, Qt::BlockingQueuedConnection);
        return ok;
    }

private:
    QtReading()
    {
        mThread.setStackSize(256 * 1024 * 1024);
        mThread.start();
        mContext.moveToThread(&mThread);
    }
    QThread mThread;
    QObject mContext;
};

// One tag's attributes, names and values, in an order of their own.
QString attributesOf(const QXmlAttributes &attributes)
{
    QStringList list;
    for (int i = 0; i < attributes.count(); ++i)
        list << attributes.qName(i) + QLatin1Char('=') + attributes.value(i);
    list.sort();
    return list.join(QLatin1Char('\x01'));
}

QString attributesOf(const QDomElement &element)
{
    QStringList list;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i)
        list << map.item(i).nodeName() + QLatin1Char('=') + map.item(i).nodeValue();
    list.sort();
    return list.join(QLatin1Char('\x01'));
}

// The attributes heard, set on an element as the tree is built from the same events (QDom's
// setAttributeNS with namespaces: attributes sharing a local name and no namespace become one).
QString asTheTreeSetsThem(const QXmlAttributes &attributes, bool namespaces)
{
    if (!namespaces)
        return attributesOf(attributes);
    static QDomDocument scratch;
    QDomElement element = scratch.createElement(QStringLiteral("e"));
    for (int i = 0; i < attributes.count(); ++i)
        element.setAttributeNS(attributes.uri(i), attributes.qName(i), attributes.value(i));
    return attributesOf(element);
}

// Qt's reader takes the encoding from the document's first instruction when its target begins
// with "xml", declaration or not: the part up to the first '>' naming "encoding".
bool encodingNamedByAnotherInstruction(const QByteArray &document)
{
    if (!document.startsWith("<?xml") || document.size() < 6)
        return false;
    const char c = document.at(5);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        return false;
    const int end = document.indexOf('>');
    const int encoding = document.indexOf("encoding");
    return end >= 0 && encoding >= 0 && encoding < end;
}

// Qt's reader decodes its input in pieces of 1,024 bytes and carries a cut sequence from one piece
// to the next: UTF-8 that is ill-formed where two pieces meet decodes to fewer replacement
// characters than the same bytes decoded whole, which is what the layer gives wherever they stand.
bool illFormedWhereQtsPiecesMeet(const QByteArray &document)
{
    if (document.size() <= 1024)
        return false;
    QTextCodec *utf8 = QTextCodec::codecForMib(106);
    std::unique_ptr<QTextDecoder> whole(utf8->makeDecoder());
    std::unique_ptr<QTextDecoder> inPieces(utf8->makeDecoder());
    QString pieces;
    for (int i = 0; i < document.size(); i += 1024)
        pieces += inPieces->toUnicode(document.constData() + i, std::min(1024, document.size() - i));
    return pieces != whole->toUnicode(document);
}

// Counts the levels the handler hears, and keeps the attributes of each tag as heard and as
// given (a handler may keep them).
class LevelCount : public QXmlDefaultHandler
{
public:
    int open = 0;
    int deepest = 0;
    int widest = 0;
    QStringList heard;
    QVector<QXmlAttributes> kept;
    bool namespaces = false;
    QStringList asSet;
    bool startElement(const QString &, const QString &, const QString &, const QXmlAttributes &attributes) override
    {
        deepest = std::max(deepest, ++open);
        widest = std::max(widest, attributes.count());
        heard << attributesOf(attributes);
        asSet << asTheTreeSetsThem(attributes, namespaces);
        kept << attributes;
        return true;
    }
    bool endElement(const QString &, const QString &, const QString &) override
    {
        --open;
        return true;
    }
};

// Bounds the layer may count beyond those every version of it has: what entity references bring
// as elements and attributes, and the attributes the document type declares. Where the layer has
// them, the harness makes them small too.
template<typename B>
auto entityMarkupBound(B &bounds, int) -> decltype(bounds.entityMarkup, (qint64)0)
{
    bounds.entityMarkup = 64;
    return bounds.entityMarkup;
}
template<typename B>
qint64 entityMarkupBound(B &, long)
{
    return std::numeric_limits<qint64>::max();
}
template<typename B>
auto attributeDeclarationsBound(B &bounds, int) -> decltype(bounds.attributeDeclarations, (qint64)0)
{
    bounds.attributeDeclarations = 8;
    return bounds.attributeDeclarations;
}
template<typename B>
qint64 attributeDeclarationsBound(B &, long)
{
    return std::numeric_limits<qint64>::max();
}

// Whether expat takes the document for UTF-16 and it holds a surrogate without its partner. expat
// decides by the first two bytes alone: a byte-order mark, or a NUL byte in one of them (a
// document can only begin with an ASCII character).
bool unpairedSurrogateInUtf16(const QByteArray &document)
{
    if (document.size() < 2)
        return false;
    const auto *b = reinterpret_cast<const uchar *>(document.constData());
    bool bigEndian = false;
    int at = 0;
    if (b[0] == 0xFE && b[1] == 0xFF) {
        bigEndian = true;
        at = 2;
    } else if (b[0] == 0xFF && b[1] == 0xFE) {
        at = 2;
    } else if (b[0] == 0) {
        bigEndian = true;
    } else if (b[1] != 0) {
        return false;
    }
    bool lowDue = false;
    for (; at + 1 < document.size(); at += 2) {
        const ushort unit = bigEndian ? ushort(b[at] << 8 | b[at + 1]) : ushort(b[at + 1] << 8 | b[at]);
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (low != lowDue)
            return true;
        lowDue = unit >= 0xD800 && unit <= 0xDBFF;
    }
    return lowDue;
}

// The characters of the document's ASCII markup as expat sees them: the 16-bit units of a
// document it takes for UTF-16 (decided as above), the bytes of any other. Enough to find a
// character reference in it.
QString markupOf(const QByteArray &document)
{
    const auto *b = reinterpret_cast<const uchar *>(document.constData());
    if (document.size() < 2 || (b[0] != 0 && b[1] != 0 && !(b[0] == 0xFE && b[1] == 0xFF) && !(b[0] == 0xFF && b[1] == 0xFE)))
        return QString::fromLatin1(document);
    const bool bigEndian = (b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0 && !(b[0] == 0xFF && b[1] == 0xFE));
    QString text;
    text.reserve(document.size() / 2);
    for (int at = 0; at + 1 < document.size(); at += 2)
        text.append(QChar(bigEndian ? ushort(b[at] << 8 | b[at + 1]) : ushort(b[at + 1] << 8 | b[at])));
    return text;
}

// expat alone, set up as the layer sets it up (entities nobody declared skipped, the same guard
// against entity bombs), counting what the bounds count, each count never below the layer's. The
// document is read with parameter entities left alone and with them read (a layer may do either):
// only a document read both ways counts, with the larger count of each.
class ExpatAlone
{
public:
    ExpatAlone(const ZAVXmlReader::Bounds &bounds, qint64 entityMarkup, qint64 attributeDeclarations, bool namespaces)
        : mBounds(bounds)
        , mEntityMarkup(entityMarkup)
        , mAttributeDeclarations(attributeDeclarations)
        , mNamespaces(namespaces)
    {
    }

    // Whether expat reads the document and all it counted lies within the bounds.
    bool readsWithinTheBounds(const QByteArray &document)
    {
        if (unpairedSurrogateInUtf16(document))
            return false;
        Counts counts;
        for (const bool parameterEntities : {false, true}) {
            Counts reading;
            if (!read(document, false, parameterEntities, &reading))
                return false;
            counts.deepest = std::max(counts.deepest, reading.deepest);
            counts.widest = std::max(counts.widest, reading.widest);
            counts.mostInScope = std::max(counts.mostInScope, reading.mostInScope);
            counts.entityDeclarations = std::max(counts.entityDeclarations, reading.entityDeclarations);
            counts.attributeDeclarations = std::max(counts.attributeDeclarations, reading.attributeDeclarations);
            counts.markup = std::max(counts.markup, reading.markup);
            counts.delivered = std::max(counts.delivered, reading.delivered);
            for (auto it = reading.entities.constBegin(); it != reading.entities.constEnd(); ++it) {
                if (!counts.entities.contains(it.key()) || counts.entities.value(it.key()).size() < it.value().size())
                    counts.entities.insert(it.key(), it.value());
            }
            // Also namespace-well-formed (the counts come from the readings without).
            Counts namespaced;
            if (mNamespaces && !read(document, true, parameterEntities, &namespaced))
                return false;
        }
        if (counts.deepest > mBounds.levels || counts.widest > mBounds.attributes
            || counts.mostInScope > mBounds.namespaceBindings || counts.entityDeclarations > mBounds.entityDeclarations
            || counts.attributeDeclarations > mAttributeDeclarations)
            return false;
        if (counts.entities.isEmpty())
            return true;
        // Every element and attribute of the document taken for markup an entity brought.
        if (counts.markup > mEntityMarkup)
            return false;
        qint64 longest = 0;
        for (auto it = counts.entities.constBegin(); it != counts.entities.constEnd(); ++it) {
            bool nested = false;
            const qint64 size = expansion(counts.entities, it.key(), 0, &nested);
            if (size < 0 || size > mBounds.entityCharacters || (nested && size > mBounds.nestedEntityCharacters))
                return false;
            longest = std::max(longest, size);
        }
        // All references together: either all the document delivers, or every '&' taken for a
        // reference to the longest entity.
        return counts.delivered <= mBounds.expandedCharacters
            || qint64(document.count('&')) * longest <= mBounds.expandedCharacters;
    }

private:
    struct Counts
    {
        int deepest = 0;
        int widest = 0;
        QVector<int> declaredOnOpen;
        int inScope = 0;
        int mostInScope = 0;
        int entityDeclarations = 0;
        int attributeDeclarations = 0;
        // Elements and attributes.
        qint64 markup = 0;
        // Characters of text, values, names, comments and instructions.
        qint64 delivered = 0;
        // The general entities with a value: name and value.
        QHash<QByteArray, QByteArray> entities;
    };

    bool read(const QByteArray &document, bool namespaces, bool parameterEntities, Counts *counts)
    {
        XML_Parser parser = namespaces ? XML_ParserCreateNS(nullptr, '\x01') : XML_ParserCreate(nullptr);
        XML_SetUserData(parser, counts);
        XML_UseForeignDTD(parser, XML_TRUE);
        XML_SetParamEntityParsing(parser, parameterEntities ? XML_PARAM_ENTITY_PARSING_ALWAYS
                                                            : XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetBillionLaughsAttackProtectionActivationThreshold(
            parser, (unsigned long long)std::max<qint64>(mBounds.expandedCharacters, 4096));
        XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, 100.0f);
        XML_SetElementHandler(parser, &ExpatAlone::onStart, &ExpatAlone::onEnd);
        XML_SetCharacterDataHandler(parser, [](void *data, const XML_Char *, int length) {
            static_cast<Counts *>(data)->delivered += length;
        });
        XML_SetCommentHandler(parser, [](void *data, const XML_Char *text) {
            static_cast<Counts *>(data)->delivered += qint64(std::strlen(text));
        });
        XML_SetProcessingInstructionHandler(parser, [](void *data, const XML_Char *target, const XML_Char *text) {
            static_cast<Counts *>(data)->delivered += qint64(std::strlen(target) + std::strlen(text));
        });
        XML_SetEntityDeclHandler(parser, &ExpatAlone::onEntity);
        XML_SetAttlistDeclHandler(parser, [](void *data, const XML_Char *, const XML_Char *, const XML_Char *,
                                             const XML_Char *, int) {
            ++static_cast<Counts *>(data)->attributeDeclarations;
        });
        const bool ok = XML_Parse(parser, document.constData(), document.size(), XML_TRUE) == XML_STATUS_OK;
        XML_ParserFree(parser);
        return ok;
    }

    static void onStart(void *data, const XML_Char *name, const XML_Char **atts)
    {
        auto *counts = static_cast<Counts *>(data);
        counts->deepest = std::max(counts->deepest, int(counts->declaredOnOpen.size()) + 1);
        counts->delivered += qint64(std::strlen(name));
        int count = 0;
        int declarations = 0;
        for (; atts[2 * count]; ++count) {
            const char *attribute = atts[2 * count];
            if (std::strcmp(attribute, "xmlns") == 0 || std::strncmp(attribute, "xmlns:", 6) == 0)
                ++declarations;
            counts->delivered += qint64(std::strlen(attribute) + std::strlen(atts[2 * count + 1]));
        }
        counts->markup += 1 + count;
        counts->widest = std::max(counts->widest, count);
        counts->declaredOnOpen.append(declarations);
        counts->inScope += declarations;
        counts->mostInScope = std::max(counts->mostInScope, counts->inScope);
    }

    static void onEnd(void *data, const XML_Char *)
    {
        auto *counts = static_cast<Counts *>(data);
        counts->inScope -= counts->declaredOnOpen.takeLast();
    }

    static void onEntity(void *data, const XML_Char *name, int isParameterEntity, const XML_Char *value, int length,
                         const XML_Char *, const XML_Char *, const XML_Char *, const XML_Char *)
    {
        auto *counts = static_cast<Counts *>(data);
        ++counts->entityDeclarations;
        const QByteArray key(name);
        // The first declaration of a name holds.
        if (!isParameterEntity && value && !counts->entities.contains(key))
            counts->entities.insert(key, QByteArray(value, length));
    }

    // Bytes the entity expands to (never fewer than its characters), entities within it
    // included; -1 for one that refers to itself or nests deeper than any bound lets through.
    qint64 expansion(const QHash<QByteArray, QByteArray> &entities, const QByteArray &name, int level, bool *nested)
    {
        if (level > 16)
            return -1;
        const QByteArray value = entities.value(name);
        qint64 size = 0;
        for (int at = 0; at < value.size();) {
            const int amp = value.indexOf('&', at);
            if (amp < 0) {
                size += value.size() - at;
                break;
            }
            size += amp - at;
            const int semicolon = value.indexOf(';', amp);
            const QByteArray ref = semicolon < 0 ? QByteArray() : value.mid(amp + 1, semicolon - amp - 1);
            if (!ref.isEmpty() && entities.contains(ref)) {
                *nested = true;
                bool inner = false;
                const qint64 part = ref == name ? -1 : expansion(entities, ref, level + 1, &inner);
                if (part < 0)
                    return -1;
                size += part;
                at = semicolon + 1;
            } else if (semicolon >= 0) {
                size += semicolon + 1 - amp;
                at = semicolon + 1;
            } else {
                size += value.size() - amp;
                break;
            }
            if (size > mBounds.entityCharacters)
                return size;
        }
        return size;
    }

    ZAVXmlReader::Bounds mBounds;
    qint64 mEntityMarkup;
    qint64 mAttributeDeclarations;
    bool mNamespaces;
};

// What the earlier readings of the thread leave: a document of count distinct element names of
// length bytes each, read on the route the input takes.
QByteArray manyNames(int count, int length)
{
    QByteArray document("<r>");
    document.reserve(3 + count * (length + 4) + 4);
    for (int i = 0; i < count; ++i) {
        QByteArray name = 'n' + QByteArray::number(i, 36);
        if (name.size() < length)
            name.append(length - name.size(), 'x');
        document += '<' + name + "/>";
    }
    document += "</r>";
    return document;
}

// A refusal of a document that expat alone reads within the bounds.
[[noreturn]] void refusedValid(const ZAVXmlReader::Result &result)
{
    fprintf(stderr, "the layer refused a document that expat reads within the bounds: %s\n",
            qPrintable(result.errorString));
    abort();
}

// A document read although its 16-bit text holds a surrogate without its partner.
[[noreturn]] void readUnpairedSurrogate()
{
    fprintf(stderr, "the layer read UTF-16 text with a surrogate without its partner\n");
    abort();
}

// The bounds of the reading beyond the options (see entityMarkupBound()).
struct MoreBounds
{
    qint64 entityMarkup;
    qint64 attributeDeclarations;
};

void checkEvents(const QByteArray &document, const ZAVXmlReader::Options &options, const MoreBounds &more,
                 bool namespaces)
{
    LevelCount count;
    count.namespaces = namespaces;
    const ZAVXmlReader::Result result = ZAVXmlReader::read(&count, document, options);
    if (count.deepest > options.bounds.levels || count.widest > options.bounds.attributes)
        abort();
    if (result.refused && result.errorString.isEmpty())
        abort();
    if (!result.ok) {
        if (ExpatAlone(options.bounds, more.entityMarkup, more.attributeDeclarations, namespaces)
                .readsWithinTheBounds(document))
            refusedValid(result);
        return;
    }
    if (unpairedSurrogateInUtf16(document))
        readUnpairedSurrogate();
    // What the handler kept is what it heard; and what it heard, set on an element as the
    // tree sets it, is the attributes of the DOM read with the same options, tag by tag.
    for (int i = 0; i < count.kept.size(); ++i) {
        if (attributesOf(count.kept.at(i)) != count.heard.at(i))
            abort();
    }
    QDomDocument tree;
    if (!ZAVXmlReader::readDom(tree, document, options).ok)
        return;
    QStringList built;
    QVector<QDomElement> pending{tree.documentElement()};
    while (!pending.isEmpty()) {
        const QDomElement element = pending.takeLast();
        built << attributesOf(element);
        // Last child first onto the stack: the first is taken next (linear in wide trees).
        for (QDomElement child = element.lastChildElement(); !child.isNull(); child = child.previousSiblingElement())
            pending.append(child);
    }
    if (built != count.asSet) {
        fprintf(stderr, "events:\n%s\ntree:\n%s\n", qPrintable(count.asSet.join('\n')), qPrintable(built.join('\n')));
        abort();
    }
}

void checkTree(const QByteArray &document, const ZAVXmlReader::Options &options, const MoreBounds &more,
               bool namespaces)
{
    QDomDocument layer;
    const ZAVXmlReader::Result result = ZAVXmlReader::readDom(layer, document, options);
    if (!result.ok) {
        if (!layer.isNull())
            abort();
        if (ExpatAlone(options.bounds, more.entityMarkup, more.attributeDeclarations, namespaces)
                .readsWithinTheBounds(document))
            refusedValid(result);
        return;
    }
    if (unpairedSurrogateInUtf16(document))
        readUnpairedSurrogate();
    const Shape shape = shapeOf(layer);
    if (shape.depth > options.bounds.levels || shape.attributes > options.bounds.attributes)
        abort();

    // Within the bounds: the same tree as Qt's DOM, where both read the document.
    static const QRegularExpression wideReference(QStringLiteral("&#(x0*[1-9a-fA-F][0-9a-fA-F]{4,}|0*[1-9][0-9]{5,})"));
    if (wideReference.match(markupOf(document)).hasMatch())
        return;
    if (encodingNamedByAnotherInstruction(document) || illFormedWhereQtsPiecesMeet(document))
        return;
    QDomDocument qt;
    if (!QtReading::read(&qt, document, namespaces))
        return;
    QStringList layerLines = describe(layer, namespaces);
    QStringList qtLines = describe(qt, namespaces);
    // A declaration with an empty version: Qt's reader reports it as an instruction named after
    // its last pseudo-attribute ("encoding UTF-8"), the layer as the declaration it is.
    static const QRegularExpression emptyVersion(QStringLiteral("^<\\?xml[ \t\r\n]+version[ \t\r\n]*=[ \t\r\n]*(\"\"|'')"));
    if (emptyVersion.match(QString::fromLatin1(document.left(64))).hasMatch() && !layerLines.isEmpty()
        && !qtLines.isEmpty() && layerLines.first() == QLatin1String("0 7 xml") && qtLines.first().startsWith(QLatin1String("0 7 "))) {
        layerLines.removeFirst();
        qtLines.removeFirst();
    }
    if (layerLines != qtLines) {
        fprintf(stderr, "layer:\n%s\nQt:\n%s\n", qPrintable(layerLines.join('\n')), qPrintable(qtLines.join('\n')));
        abort();
    }
}

// Runs work on a thread of its own, or on this one when the readings are to keep their state
// from one input to the next.
void onReadingThread(const std::function<void()> &work)
{
    static const bool keepState = qEnvironmentVariableIntValue("ZAV_FUZZ_KEEP_STATE") == 1;
    if (keepState) {
        work();
        return;
    }
    std::thread thread(work);
    thread.join();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::makeApplication<QCoreApplication>();
    if (size < 2)
        return 0;
    const uint8_t a = data[0];
    const uint8_t b = data[1];
    size_t at = 2;
    int fillNames = 0;
    int fillLength = 0;
    if (a & 0x80) {
        if (size < 5)
            return 0;
        fillNames = ((data[2] << 8) | data[3]) & 0x3FFF;
        fillLength = std::min<int>(data[4], 64);
        at = 5;
    }
    const QByteArray rest = FuzzSupport::bytes(data + at, size - at);
    QList<QByteArray> documents;
    if (a & 0x40) {
        documents = rest.split('\0');
        while (documents.size() > 4)
            documents.removeLast();
    } else {
        documents << rest;
    }
    const bool namespaces = a & 0x10;
    const bool dom = !(a & 0x20);

    ZAVXmlReader::Options options = dom ? ZAVXmlReader::domOptions(namespaces) : ZAVXmlReader::saxOptions(namespaces);
    options.bounds.levels = 1 + (a & 0x0F);
    options.bounds.attributes = b & 0x0F;
    options.bounds.namespaceBindings = (b >> 4) & 0x03;
    options.bounds.entityDeclarations = (b >> 6) & 0x03 ? 8 : 0;
    options.bounds.entityCharacters = 256;
    options.bounds.nestedEntityCharacters = 64;
    options.bounds.expandedCharacters = 4096;
    const MoreBounds more{entityMarkupBound(options.bounds, 0), attributeDeclarationsBound(options.bounds, 0)};

    onReadingThread([&] {
        if (fillNames > 0) {
            const QByteArray fill = manyNames(fillNames, fillLength);
            if (dom) {
                QDomDocument ignored;
                ZAVXmlReader::readDom(ignored, fill, ZAVXmlReader::domOptions(namespaces));
            } else {
                QXmlDefaultHandler ignored;
                ZAVXmlReader::read(&ignored, fill, ZAVXmlReader::saxOptions(namespaces));
            }
        }
        for (const QByteArray &document : qAsConst(documents)) {
            if (dom)
                checkTree(document, options, more, namespaces);
            else
                checkEvents(document, options, more, namespaces);
        }
    });
    return 0;
}

QT_WARNING_POP
