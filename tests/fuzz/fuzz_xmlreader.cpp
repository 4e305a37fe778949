// The system's XML reader against Qt's DOM reader. The first two bytes scale the bounds down
// (levels 1-16, attributes per start tag 0-15, namespace bindings in scope 0-3, entity
// declarations 0-7) and pick namespace processing and the route (DOM or content-handler
// events); the rest is the document.
//
// With the bounds, for any document: a refused document leaves no DOM; a DOM that is read nests
// no deeper and carries no more attributes on one element than the bounds; the handler hears no
// level beyond them. Within the bounds: whenever both readers read a document, Qt's DOM (built
// on a thread with a large stack) and the layer's are the same tree: names, namespaces of the
// elements, attributes, text, comments, instructions, CDATA sections. Known differences are
// left out of the comparison:
// - line ends: the layer normalises them as XML says, Qt's reader keeps carriage returns; in
//   values, and so in namespace names, they become spaces;
// - character references beyond 16 bits: Qt's reader cuts them;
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
#include <QRegularExpression>
#include <QStringList>
#include <QTextCodec>
#include <QTextDecoder>
#include <QThread>
#include <QVector>

#include <cstdlib>
#include <memory>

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

// Qt's DOM reader, on a thread with a stack large enough for any document within the bounds.
class QtReading : public QThread
{
public:
    QtReading(const QByteArray &bytes, bool namespaces)
        : mBytes(bytes)
        , mNamespaces(namespaces)
    {
        setStackSize(256 * 1024 * 1024);
    }
    QDomDocument document;
    bool ok = false;

protected:
    void run() override { ok = document.setContent(mBytes, mNamespaces); }

private:
    QByteArray mBytes;
    bool mNamespaces;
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::makeApplication<QCoreApplication>();
    if (size < 2)
        return 0;
    const uint8_t a = data[0];
    const uint8_t b = data[1];
    const QByteArray document = FuzzSupport::bytes(data + 2, size - 2);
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

    if (!dom) {
        LevelCount count;
        count.namespaces = namespaces;
        const ZAVXmlReader::Result result = ZAVXmlReader::read(&count, document, options);
        if (count.deepest > options.bounds.levels || count.widest > options.bounds.attributes)
            abort();
        if (result.refused && result.errorString.isEmpty())
            abort();
        if (!result.ok)
            return 0;
        // What the handler kept is what it heard; and what it heard, set on an element as the
        // tree sets it, is the attributes of the DOM read with the same options, tag by tag.
        for (int i = 0; i < count.kept.size(); ++i) {
            if (attributesOf(count.kept.at(i)) != count.heard.at(i))
                abort();
        }
        QDomDocument tree;
        if (!ZAVXmlReader::readDom(tree, document, options).ok)
            return 0;
        QStringList built;
        QVector<QDomElement> pending{tree.documentElement()};
        while (!pending.isEmpty()) {
            const QDomElement element = pending.takeLast();
            built << attributesOf(element);
            // Last child first onto the stack: the first is taken next (linear in wide trees).
            for (QDomElement child = element.lastChildElement(); !child.isNull();
                 child = child.previousSiblingElement())
                pending.append(child);
        }
        if (built != count.asSet) {
            fprintf(stderr, "events:\n%s\ntree:\n%s\n", qPrintable(count.asSet.join('\n')),
                    qPrintable(built.join('\n')));
            abort();
        }
        return 0;
    }

    QDomDocument layer;
    const ZAVXmlReader::Result result = ZAVXmlReader::readDom(layer, document, options);
    if (!result.ok) {
        if (!layer.isNull())
            abort();
        return 0;
    }
    const Shape shape = shapeOf(layer);
    if (shape.depth > options.bounds.levels || shape.attributes > options.bounds.attributes)
        abort();

    // Within the bounds: the same tree as Qt's DOM, where both read the document.
    static const QRegularExpression wideReference(QStringLiteral("&#(x0*[1-9a-fA-F][0-9a-fA-F]{4,}|0*[1-9][0-9]{5,})"));
    if (wideReference.match(QString::fromLatin1(document)).hasMatch())
        return 0;
    if (encodingNamedByAnotherInstruction(document) || illFormedWhereQtsPiecesMeet(document))
        return 0;
    QtReading qt(document, namespaces);
    qt.start();
    qt.wait();
    if (!qt.ok)
        return 0;
    QStringList layerLines = describe(layer, namespaces);
    QStringList qtLines = describe(qt.document, namespaces);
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
    return 0;
}

QT_WARNING_POP
