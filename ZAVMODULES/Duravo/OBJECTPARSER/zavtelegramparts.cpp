#include "zavtelegramparts.h"

#include "zavxmlreader.h"

#include <QVector>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace ZAVTelegramPartsInternal {

struct Binding
{
    QString prefix;
    QString uri;
    // The level of the element whose attribute declared it; -1 for one the reader announced
    // (namespace processing), which ends with its end mapping.
    int level = -1;
};

// A part written out as text while it is read: escaped as XML needs it, an element without
// content closed as an empty-element tag.
class PartWriter
{
public:
    void start(const QString &qName)
    {
        closeTag();
        mText += QLatin1Char('<');
        mText += qName;
        mOpenTag = true;
    }
    void attribute(const QString &qName, const QString &value)
    {
        mText += QLatin1Char(' ');
        mText += qName;
        mText += QLatin1String("=\"");
        escape(value, true);
        mText += QLatin1Char('"');
    }
    void end(const QString &qName)
    {
        if (mOpenTag) {
            mText += QLatin1String("/>");
            mOpenTag = false;
            return;
        }
        mText += QLatin1String("</");
        mText += qName;
        mText += QLatin1Char('>');
    }
    void characters(const QString &text)
    {
        closeTag();
        escape(text, false);
    }
    void instruction(const QString &target, const QString &data)
    {
        closeTag();
        mText += QLatin1String("<?") + target;
        if (!data.isEmpty())
            mText += QLatin1Char(' ') + data;
        mText += QLatin1String("?>");
    }
    QByteArray utf8() const { return mText.toUtf8(); }

private:
    void closeTag()
    {
        if (mOpenTag) {
            mText += QLatin1Char('>');
            mOpenTag = false;
        }
    }
    void escape(const QString &text, bool inAttribute)
    {
        const QChar *data = text.constData();
        const int size = text.size();
        int from = 0;
        for (int i = 0; i < size; ++i) {
            const ushort c = data[i].unicode();
            const char *entity = nullptr;
            switch (c) {
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '&': entity = "&amp;"; break;
            case '"': entity = inAttribute ? "&quot;" : nullptr; break;
            // Kept as they are: a value's line ends and tabs would read as blanks.
            case '\n': entity = inAttribute ? "&#10;" : nullptr; break;
            case '\r': entity = "&#13;"; break;
            case '\t': entity = inAttribute ? "&#9;" : nullptr; break;
            default: break;
            }
            if (!entity)
                continue;
            mText.append(data + from, i - from);
            mText += QLatin1String(entity);
            from = i + 1;
        }
        mText.append(data + from, size - from);
    }

    QString mText;
    bool mOpenTag = false;
};

// One part as it is read: its DOM and its written forms grow with the events inside it.
struct TelegramPart
{
    QString name;
    ZAVTelegramParts::Forms forms;
    QString after;

    bool met = false;
    bool started = false;
    bool done = false;
    bool overflow = false;
    // Something was met between the part's tags (an element, text, an instruction).
    bool inner = false;
    // How the reader said the part's element was written, when nothing lay between its tags.
    ZAVXmlLocator::TagForm tagForm = ZAVXmlLocator::StartAndEndTag;
    // Open levels inside the part, its own element being 1.
    int depth = 0;
    // The level of the part's element in the document (the document element being 1).
    int level = 0;
    QXmlAttributes attributes;
    QDomDocument document;
    QDomElement current;
    QString text;
    QByteArray element;
    QByteArray content;
    std::unique_ptr<PartWriter> elementWriter;
    std::unique_ptr<PartWriter> contentWriter;

    void reset()
    {
        elementWriter.reset();
        contentWriter.reset();
        met = started = done = overflow = inner = false;
        depth = 0;
        tagForm = ZAVXmlLocator::StartAndEndTag;
        attributes = QXmlAttributes();
        document = QDomDocument();
        current = QDomElement();
        text.clear();
        element.clear();
        content.clear();
    }
};

// An event held back from the next handler.
struct HeldEvent
{
    enum Kind { StartDocument, StartPrefix, EndPrefix, Start, End, Characters, Blanks, Instruction, Skipped };
    Kind kind;
    QString a;
    QString b;
    QString c;
    QXmlAttributes attributes;
};

} // namespace ZAVTelegramPartsInternal

using namespace ZAVTelegramPartsInternal;

struct ZAVTelegramParts::Private
{
    QXmlContentHandler *next = nullptr;
    QXmlLocator *locator = nullptr;
    std::vector<std::unique_ptr<TelegramPart>> parts;
    // The parts open at this point of the reading.
    QVector<TelegramPart *> open;
    // Namespace bindings in scope, innermost last, and those announced for the next start tag.
    QVector<Binding> scope;
    QVector<Binding> pending;
    // Open element levels of the whole reading.
    int level = 0;
    bool namespaceProcessing = true;
    // Levels of a hidden part still open; the end mappings of its element still to be dropped.
    int hiddenDepth = 0;
    int hiddenRootMappings = 0;
    int endMappingsToDrop = 0;

    QString holdName;
    std::function<bool()> holdDecided;
    bool holding = false;
    // The hold decided against handing on: the next handler hears nothing more of this reading.
    bool silenced = false;
    std::vector<HeldEvent> held;
    bool nextFailed = false;

    TelegramPart *find(const QString &name) const
    {
        for (const auto &part : parts) {
            if (part->name == name)
                return part.get();
        }
        return nullptr;
    }

    bool deliver(HeldEvent::Kind kind, const QString &a = QString(), const QString &b = QString(),
                 const QString &c = QString(), const QXmlAttributes *attributes = nullptr)
    {
        if (!next || silenced)
            return true;
        if (holding) {
            held.push_back(HeldEvent{kind, a, b, c, attributes ? *attributes : QXmlAttributes()});
            return true;
        }
        return hand(kind, a, b, c, attributes);
    }

    bool hand(HeldEvent::Kind kind, const QString &a, const QString &b, const QString &c,
              const QXmlAttributes *attributes)
    {
        bool ok = true;
        switch (kind) {
        case HeldEvent::StartDocument: ok = next->startDocument(); break;
        case HeldEvent::StartPrefix: ok = next->startPrefixMapping(a, b); break;
        case HeldEvent::EndPrefix: ok = next->endPrefixMapping(a); break;
        case HeldEvent::Start: ok = next->startElement(a, b, c, *attributes); break;
        case HeldEvent::End: ok = next->endElement(a, b, c); break;
        case HeldEvent::Characters: ok = next->characters(a); break;
        case HeldEvent::Blanks: ok = next->ignorableWhitespace(a); break;
        case HeldEvent::Instruction: ok = next->processingInstruction(a, b); break;
        case HeldEvent::Skipped: ok = next->skippedEntity(a); break;
        }
        if (!ok)
            nextFailed = true;
        return ok;
    }

    // The hold ends: what was held back is handed on, or dropped with all that follows, as the
    // caller decides; false when the next handler stopped.
    bool decide()
    {
        holding = false;
        std::vector<HeldEvent> events;
        events.swap(held);
        if (holdDecided && !holdDecided()) {
            silenced = true;
            return true;
        }
        for (const HeldEvent &event : events) {
            if (!hand(event.kind, event.a, event.b, event.c, &event.attributes))
                return false;
        }
        return true;
    }

    // The start tag as the written form of a part gives it: with the bindings the tag itself
    // declares and, at the top of what is written, the prefixed ones it has from around it.
    void writeStart(PartWriter &writer, const QString &qName, const QXmlAttributes &atts, bool top) const
    {
        writer.start(qName);
        if (top) {
            const int outer = scope.size() - pending.size();
            QVector<Binding> inherited;
            for (int i = outer - 1; i >= 0; --i) {
                const Binding &binding = scope.at(i);
                if (binding.prefix.isEmpty())
                    continue;
                bool shadowed = atts.index(QLatin1String("xmlns:") + binding.prefix) >= 0;
                for (const Binding &own : pending)
                    shadowed = shadowed || own.prefix == binding.prefix;
                for (const Binding &seen : qAsConst(inherited))
                    shadowed = shadowed || seen.prefix == binding.prefix;
                if (!shadowed)
                    inherited.prepend(binding);
            }
            for (const Binding &binding : qAsConst(inherited))
                writer.attribute(QLatin1String("xmlns:") + binding.prefix, binding.uri);
        }
        for (const Binding &binding : pending) {
            writer.attribute(binding.prefix.isEmpty() ? QStringLiteral("xmlns") : QLatin1String("xmlns:") + binding.prefix,
                                  binding.uri);
        }
        for (int i = 0; i < atts.count(); ++i)
            writer.attribute(atts.qName(i), atts.value(i));
    }

    static void takeText(TelegramPart &part)
    {
        if (!part.overflow && !part.text.isEmpty()
            && (part.forms.testFlag(ZAVTelegramParts::BlankText) || !part.text.trimmed().isEmpty()))
            part.current.appendChild(part.document.createTextNode(part.text));
        part.text.clear();
    }

    static QDomElement elementOf(QDomDocument &document, const QString &qName, const QXmlAttributes &atts)
    {
        QDomElement element = document.createElement(qName);
        for (int i = 0; i < atts.count(); ++i)
            element.setAttribute(atts.qName(i), atts.value(i));
        return element;
    }

    void begin(TelegramPart &part, const QString &qName, const QXmlAttributes &atts)
    {
        part.started = true;
        part.level = level + 1;
        part.attributes = atts;
        part.depth = 1;
        if (part.forms.testFlag(ZAVTelegramParts::Document)) {
            part.document = QDomDocument(QString());
            part.current = part.document.appendChild(elementOf(part.document, qName, atts)).toElement();
        }
        if (part.forms.testFlag(ZAVTelegramParts::Element)) {
            part.elementWriter.reset(new PartWriter);
            writeStart(*part.elementWriter, qName, atts, true);
        }
        if (part.forms.testFlag(ZAVTelegramParts::Content))
            part.contentWriter.reset(new PartWriter);
        if (part.forms & (ZAVTelegramParts::Document | ZAVTelegramParts::Element | ZAVTelegramParts::Content
                          | ZAVTelegramParts::TagForm))
            open.append(&part);
        else
            part.done = true;
    }

    void nest(TelegramPart &part, const QString &qName, const QXmlAttributes &atts)
    {
        ++part.depth;
        part.inner = true;
        if (part.forms.testFlag(ZAVTelegramParts::Document)) {
            takeText(part);
            if (part.depth > ZAVXmlReader::domBounds().levels)
                part.overflow = true;
            if (!part.overflow)
                part.current = part.current.appendChild(elementOf(part.document, qName, atts)).toElement();
        }
        if (part.elementWriter)
            writeStart(*part.elementWriter, qName, atts, false);
        if (part.contentWriter)
            writeStart(*part.contentWriter, qName, atts, part.depth == 2);
    }

    // True when the part ended with this end tag.
    bool close(TelegramPart &part, const QString &qName)
    {
        if (part.forms.testFlag(ZAVTelegramParts::Document)) {
            takeText(part);
            if (!part.overflow)
                part.current = part.current.parentNode().toElement();
        }
        if (part.elementWriter)
            part.elementWriter->end(qName);
        if (--part.depth > 0) {
            if (part.contentWriter)
                part.contentWriter->end(qName);
            return false;
        }
        part.done = true;
        if (part.forms.testFlag(ZAVTelegramParts::TagForm) && !part.inner) {
            if (const auto *reader = dynamic_cast<const ZAVXmlLocator *>(locator))
                part.tagForm = reader->tagForm();
        }
        part.current = QDomElement();
        if (part.elementWriter)
            part.element = part.elementWriter->utf8();
        if (part.contentWriter)
            part.content = part.contentWriter->utf8();
        part.elementWriter.reset();
        part.contentWriter.reset();
        if (part.overflow)
            part.document = QDomDocument();
        return true;
    }
};

ZAVTelegramParts::ZAVTelegramParts(QXmlContentHandler *next) : d(new Private)
{
    d->next = next;
}

ZAVTelegramParts::~ZAVTelegramParts() = default;

void ZAVTelegramParts::take(const QString &name, Forms forms, const QString &after)
{
    if (TelegramPart *part = d->find(name)) {
        part->forms = forms;
        part->after = after;
        return;
    }
    std::unique_ptr<TelegramPart> part(new TelegramPart);
    part->name = name;
    part->forms = forms;
    part->after = after;
    d->parts.push_back(std::move(part));
}

void ZAVTelegramParts::holdUntil(const QString &name, std::function<bool()> decided)
{
    d->holdName = name;
    d->holdDecided = std::move(decided);
}

bool ZAVTelegramParts::mayHold(const QByteArray &text, const QString &name)
{
    const char *const data = text.constData();
    const int size = text.size();
    auto at = [data, size](int offset, const char *literal) {
        const int length = int(qstrlen(literal));
        return offset >= 0 && offset + length <= size && std::memcmp(data + offset, literal, size_t(length)) == 0;
    };
    // A byte-order mark of UTF-8 writes ASCII as ASCII; any other (UTF-16, UTF-32) does not.
    const int from = at(0, "\xef\xbb\xbf") ? 3 : 0;
    if (size <= from)
        return false;
    // Without a mark, a document in UTF-16 or UTF-32 has a zero byte among its first four, and
    // one in an EBCDIC code page (which must declare itself) does not begin with ASCII '<'.
    for (int i = from; i < qMin(size, from + 4); ++i) {
        if (data[i] == '\0')
            return true;
    }
    const char first = data[from];
    if (first != '<' && first != ' ' && first != '\t' && first != '\r' && first != '\n')
        return true;
    // The encoding a declaration names: one that writes markup in other bytes (UTF-7, say)
    // may hold anything.
    if (at(from, "<?xml")) {
        const int end = text.indexOf("?>", from);
        const int encoding = text.indexOf("encoding", from);
        if (encoding >= 0 && (end < 0 || encoding < end)) {
            int open = encoding + 8;
            while (open < size && data[open] != '"' && data[open] != '\'')
                ++open;
            const int close = open < size ? text.indexOf(data[open], open + 1) : -1;
            if (close < 0)
                return true;
            const QByteArray named = QByteArray::fromRawData(data + open + 1, close - open - 1).trimmed();
            static const char *const kAsciiAsAscii[] = {"UTF-8", "UTF8", "ISO-8859-1", "LATIN1", "US-ASCII", "ASCII"};
            if (std::none_of(std::begin(kAsciiAsAscii), std::end(kAsciiAsAscii), [&named](const char *known) {
                    return named.size() == int(qstrlen(known)) && qstrnicmp(named.constData(), known, named.size()) == 0;
                }))
                return true;
        }
    }
    // A document type stands in the prolog, before the first element: comments and instructions
    // are passed over up to that element.
    for (int tag = text.indexOf('<', from); tag >= 0 && tag + 1 < size; tag = text.indexOf('<', tag + 1)) {
        if (data[tag + 1] == '?')
            tag = text.indexOf("?>", tag + 2);
        else if (at(tag, "<!--"))
            tag = text.indexOf("-->", tag + 4);
        else if (data[tag + 1] == '!')
            return true;
        else
            break;
        if (tag < 0)
            return true;
    }
    char tag[64];
    const int length = name.size();
    if (length == 0 || length + 1 > int(sizeof tag))
        return true;
    tag[0] = '<';
    for (int i = 0; i < length; ++i) {
        const ushort c = name.at(i).unicode();
        if (c >= 0x80)
            return true;
        tag[i + 1] = char(c);
    }
    return text.indexOf(QByteArray::fromRawData(tag, length + 1)) >= 0;
}

void ZAVTelegramParts::setNamespaceProcessing(bool on)
{
    d->namespaceProcessing = on;
}

bool ZAVTelegramParts::has(const QString &name) const
{
    const TelegramPart *part = d->find(name);
    return part && part->done;
}

bool ZAVTelegramParts::met(const QString &name) const
{
    const TelegramPart *part = d->find(name);
    return part && part->met;
}

bool ZAVTelegramParts::tooDeep(const QString &name) const
{
    const TelegramPart *part = d->find(name);
    return part && part->overflow;
}

QXmlAttributes ZAVTelegramParts::attributes(const QString &name) const
{
    const TelegramPart *part = d->find(name);
    return part && part->started ? part->attributes : QXmlAttributes();
}

QDomDocument ZAVTelegramParts::document(const QString &name) const
{
    const TelegramPart *part = d->find(name);
    return part && part->done ? part->document : QDomDocument();
}

QByteArray ZAVTelegramParts::element(const QString &name) const
{
    const TelegramPart *part = d->find(name);
    return part && part->done ? part->element : QByteArray();
}

QByteArray ZAVTelegramParts::content(const QString &name) const
{
    const TelegramPart *part = d->find(name);
    return part && part->done ? part->content : QByteArray();
}

bool ZAVTelegramParts::emptyElementTag(const QString &name) const
{
    const TelegramPart *part = d->find(name);
    // An element out of an entity may have been either: it is never taken for one written with
    // both tags.
    return part && part->done && !part->inner && part->tagForm != ZAVXmlLocator::StartAndEndTag;
}

void ZAVTelegramParts::setDocumentLocator(QXmlLocator *locator)
{
    d->locator = locator;
    if (d->next)
        d->next->setDocumentLocator(locator);
}

bool ZAVTelegramParts::startDocument()
{
    for (const auto &part : d->parts)
        part->reset();
    d->open.clear();
    d->scope.clear();
    d->pending.clear();
    d->level = 0;
    d->hiddenDepth = 0;
    d->hiddenRootMappings = 0;
    d->endMappingsToDrop = 0;
    d->held.clear();
    d->nextFailed = false;
    d->silenced = false;
    d->holding = d->next && !d->holdName.isEmpty();
    return d->deliver(HeldEvent::StartDocument);
}

bool ZAVTelegramParts::endDocument()
{
    if (d->holding && !d->decide())
        return false;
    return !d->next || d->silenced || d->next->endDocument();
}

bool ZAVTelegramParts::startPrefixMapping(const QString &prefix, const QString &uri)
{
    d->scope.append(Binding{prefix, uri, -1});
    // Handed on with the start tag they belong to, which may be one that is not handed on.
    d->pending.append(Binding{prefix, uri, -1});
    return true;
}

bool ZAVTelegramParts::endPrefixMapping(const QString &prefix)
{
    for (int i = d->scope.size() - 1; i >= 0; --i) {
        if (d->scope.at(i).level < 0 && d->scope.at(i).prefix == prefix) {
            d->scope.remove(i);
            break;
        }
    }
    if (d->hiddenDepth > 0)
        return true;
    if (d->endMappingsToDrop > 0) {
        --d->endMappingsToDrop;
        return true;
    }
    return d->deliver(HeldEvent::EndPrefix, prefix);
}

bool ZAVTelegramParts::startElement(const QString &namespaceURI, const QString &localName, const QString &qName,
                                    const QXmlAttributes &atts)
{
    d->endMappingsToDrop = 0;
    for (TelegramPart *part : qAsConst(d->open))
        d->nest(*part, qName, atts);
    bool hide = false;
    for (const auto &wanted : d->parts) {
        TelegramPart &part = *wanted;
        if (part.started || part.name != qName)
            continue;
        part.met = true;
        if (!part.after.isEmpty()) {
            const TelegramPart *first = d->find(part.after);
            if (!first || !first->done)
                continue;
        }
        d->begin(part, qName, atts);
        hide = hide || part.forms.testFlag(Hidden);
    }
    // Without namespace processing the declarations are attributes: they are in scope below.
    if (!d->namespaceProcessing) {
        for (int i = 0; i < atts.count(); ++i) {
            const QString attribute = atts.qName(i);
            if (attribute.startsWith(QLatin1String("xmlns:")))
                d->scope.append(Binding{attribute.mid(6), atts.value(i), d->level});
        }
    }
    ++d->level;

    bool ok = true;
    if (d->hiddenDepth > 0) {
        ++d->hiddenDepth;
    } else if (hide) {
        d->hiddenDepth = 1;
        d->hiddenRootMappings = d->pending.size();
    } else {
        for (const Binding &binding : qAsConst(d->pending))
            ok = ok && d->deliver(HeldEvent::StartPrefix, binding.prefix, binding.uri);
        ok = ok && d->deliver(HeldEvent::Start, namespaceURI, localName, qName, &atts);
    }
    d->pending.clear();
    return ok;
}

bool ZAVTelegramParts::endElement(const QString &namespaceURI, const QString &localName, const QString &qName)
{
    d->endMappingsToDrop = 0;
    --d->level;
    while (!d->scope.isEmpty() && d->scope.constLast().level == d->level)
        d->scope.removeLast();
    bool ok = true;
    if (d->hiddenDepth > 0) {
        if (--d->hiddenDepth == 0)
            d->endMappingsToDrop = d->hiddenRootMappings;
    } else {
        ok = d->deliver(HeldEvent::End, namespaceURI, localName, qName);
    }
    for (int i = d->open.size() - 1; i >= 0; --i) {
        TelegramPart *part = d->open.at(i);
        if (!d->close(*part, qName))
            continue;
        d->open.remove(i);
        if (d->holding && part->name == d->holdName)
            ok = d->decide() && ok;
    }
    return ok;
}

bool ZAVTelegramParts::characters(const QString &text)
{
    for (TelegramPart *part : qAsConst(d->open)) {
        part->inner = true;
        // The reader may hand one text over in pieces: the DOM takes it whole at the next tag.
        if (part->forms.testFlag(Document) && !part->overflow)
            part->text += text;
        if (part->elementWriter)
            part->elementWriter->characters(text);
        if (part->contentWriter)
            part->contentWriter->characters(text);
    }
    if (d->hiddenDepth > 0)
        return true;
    return d->deliver(HeldEvent::Characters, text);
}

bool ZAVTelegramParts::ignorableWhitespace(const QString &text)
{
    for (TelegramPart *part : qAsConst(d->open))
        part->inner = true;
    if (d->hiddenDepth > 0)
        return true;
    return d->deliver(HeldEvent::Blanks, text);
}

bool ZAVTelegramParts::processingInstruction(const QString &target, const QString &data)
{
    for (TelegramPart *part : qAsConst(d->open)) {
        part->inner = true;
        if (part->elementWriter)
            part->elementWriter->instruction(target, data);
        if (part->contentWriter)
            part->contentWriter->instruction(target, data);
    }
    if (d->hiddenDepth > 0)
        return true;
    return d->deliver(HeldEvent::Instruction, target, data);
}

bool ZAVTelegramParts::skippedEntity(const QString &name)
{
    for (TelegramPart *part : qAsConst(d->open))
        part->inner = true;
    if (d->hiddenDepth > 0)
        return true;
    return d->deliver(HeldEvent::Skipped, name);
}

QString ZAVTelegramParts::errorString() const
{
    return d->nextFailed && d->next ? d->next->errorString() : QString();
}

QT_WARNING_POP
