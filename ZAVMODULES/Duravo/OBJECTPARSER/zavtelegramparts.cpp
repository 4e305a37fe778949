/*
 * Filters a stream of SAX events on its way to the next handler, leaving out the elements
 * registered as hidden. take() records the names, startElement() finds the first match of each,
 * and a depth counter then holds back everything up to the matching end tag. Namespace mappings
 * need extra state, because they arrive before the start tag and after the end tag of their
 * element. With no next handler the events are still tracked and accepted.
 */
#include "zavtelegramparts.h"


#include <QPair>
#include <QVector>

#include <vector>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace ZAVTelegramPartsInternal {

// One element asked for, as the reading meets it.
struct TelegramPart
{
    QString name;
    ZAVTelegramParts::Forms forms;

    // Set at the first match in a document, so later elements of the same name pass through.
    bool started = false;
};

} // namespace ZAVTelegramPartsInternal

using namespace ZAVTelegramPartsInternal;

struct ZAVTelegramParts::Private
{
    QXmlContentHandler *next = nullptr;
    std::vector<TelegramPart> parts;
    // Namespace bindings announced for the next start tag: handed on with it, or dropped with a
    // hidden one.
    QVector<QPair<QString, QString>> pending;
    // Levels of a hidden element still open; the end mappings of its element still to be dropped.
    int hiddenDepth = 0;
    int hiddenRootMappings = 0;
    int endMappingsToDrop = 0;
    bool nextFailed = false;

    // Passes the next handler's answer through and remembers a refusal, which errorString() needs
    // later.
    bool handed(bool ok)
    {
        if (!ok)
            nextFailed = true;
        return ok;
    }
};

ZAVTelegramParts::ZAVTelegramParts(QXmlContentHandler *next) : d(new Private)
{
    d->next = next;
}

ZAVTelegramParts::~ZAVTelegramParts() = default;

void ZAVTelegramParts::take(const QString &name, Forms forms)
{
    // Taking a name again replaces its forms but keeps its started mark, so names stay unique in
    // the list.
    for (TelegramPart &part : d->parts) {
        if (part.name == name) {
            part.forms = forms;
            return;
        }
    }
    TelegramPart part;
    part.name = name;
    part.forms = forms;
    d->parts.push_back(part);
}

void ZAVTelegramParts::setDocumentLocator(QXmlLocator *locator)
{
    if (d->next)
        d->next->setDocumentLocator(locator);
}

bool ZAVTelegramParts::startDocument()
{
    // Forgets the previous document's progress but keeps the names taken, so the same object can
    // read several documents.
    for (TelegramPart &part : d->parts)
        part.started = false;
    d->pending.clear();
    d->hiddenDepth = 0;
    d->hiddenRootMappings = 0;
    d->endMappingsToDrop = 0;
    d->nextFailed = false;
    return !d->next || d->handed(d->next->startDocument());
}

bool ZAVTelegramParts::endDocument()
{
    return !d->next || d->handed(d->next->endDocument());
}

bool ZAVTelegramParts::startPrefixMapping(const QString &prefix, const QString &uri)
{
    // Handed on with the start tag they belong to, which may be one that is not handed on.
    d->pending.append(qMakePair(prefix, uri));
    return true;
}

bool ZAVTelegramParts::endPrefixMapping(const QString &prefix)
{
    // Inside a hidden element the start mappings were dropped, so their ends must be dropped too.
    if (d->hiddenDepth > 0)
        return true;
    if (d->endMappingsToDrop > 0) {
        --d->endMappingsToDrop;
        return true;
    }
    return !d->next || d->handed(d->next->endPrefixMapping(prefix));
}

bool ZAVTelegramParts::startElement(const QString &namespaceURI, const QString &localName, const QString &qName,
                                    const QXmlAttributes &atts)
{
    // End mappings directly follow their end tag, so any count left over is void once another tag
    // comes.
    d->endMappingsToDrop = 0;
    bool hide = false;
    for (TelegramPart &part : d->parts) {
        if (part.started || part.name != qName)
            continue;
        // Also marked inside a hidden element: a name met there has used up its first occurrence.
        part.started = true;
        hide = hide || part.forms.testFlag(Hidden);
    }

    bool ok = true;
    if (d->hiddenDepth > 0) {
        ++d->hiddenDepth;
    } else if (hide) {
        d->hiddenDepth = 1;
        // The bindings are cleared below without being handed on; their number tells how many end
        // mappings to swallow later.
        d->hiddenRootMappings = d->pending.size();
    } else if (d->next) {
        // After a refusal the remaining bindings and the start tag are not sent.
        for (const auto &binding : qAsConst(d->pending))
            ok = ok && d->handed(d->next->startPrefixMapping(binding.first, binding.second));
        ok = ok && d->handed(d->next->startElement(namespaceURI, localName, qName, atts));
    }
    d->pending.clear();
    return ok;
}

bool ZAVTelegramParts::endElement(const QString &namespaceURI, const QString &localName, const QString &qName)
{
    d->endMappingsToDrop = 0;
    bool ok = true;
    if (d->hiddenDepth > 0) {
        // For a hidden element with one child the depth runs 1, 2, 1, 0. At 0 its own end tag is
        // still held back, and with two bindings the next two end mappings are dropped as well.
        if (--d->hiddenDepth == 0)
            d->endMappingsToDrop = d->hiddenRootMappings;
    } else if (d->next) {
        ok = d->handed(d->next->endElement(namespaceURI, localName, qName));
    }
    return ok;
}

bool ZAVTelegramParts::characters(const QString &text)
{
    if (d->hiddenDepth > 0 || !d->next)
        return true;
    return d->handed(d->next->characters(text));
}

bool ZAVTelegramParts::ignorableWhitespace(const QString &text)
{
    if (d->hiddenDepth > 0 || !d->next)
        return true;
    return d->handed(d->next->ignorableWhitespace(text));
}

bool ZAVTelegramParts::processingInstruction(const QString &target, const QString &data)
{
    if (d->hiddenDepth > 0 || !d->next)
        return true;
    return d->handed(d->next->processingInstruction(target, data));
}

bool ZAVTelegramParts::skippedEntity(const QString &name)
{
    if (d->hiddenDepth > 0 || !d->next)
        return true;
    return d->handed(d->next->skippedEntity(name));
}

QString ZAVTelegramParts::errorString() const
{
    // The next handler is asked for its text only if it refused an event in this document.
    return d->nextFailed && d->next ? d->next->errorString() : QString();
}

QT_WARNING_POP
