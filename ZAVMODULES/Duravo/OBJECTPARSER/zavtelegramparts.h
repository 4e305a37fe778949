#pragma once
// The parts of a telegram (a user profile, runtime information, a dynamic display, the data of a
// client-side transformation and its style sheet, the key of a display) as the one reading of
// the telegram meets them. The handler stands in front of the telegram's own handler (the object
// parser, or none), hands every event on to it and keeps the first element of each part it was
// asked for. Markup inside a comment, a CDATA section or an attribute value is no element and
// brings no part; nothing is cut out of the text and read a second time.
//
// A part is kept in the forms asked for: built into a DOM, or written out as UTF-8 text (the
// whole element, or what lies between its tags) for a caller that hands it on as bytes. Written
// out, a part declares the namespaces its own elements declare and the prefixed ones it has from
// the elements around it, so that it reads on its own; comments inside it are not written.

#include "duravo_export.h"

#include <QByteArray>
#include <QDomDocument>
#include <QFlags>
#include <QString>
#include <QXmlDefaultHandler>

#include <functional>
#include <memory>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

class DURAVO_EXPORT ZAVTelegramParts : public QXmlContentHandler
{
public:
    enum Form {
        // Only the part's start tag is kept (attributes()).
        StartTag = 0x0,
        // Built into a DOM as a DOM is read: no text of white space only, and within the DOM's
        // bounds of levels (a deeper part is dropped, tooDeep()).
        Document = 0x1,
        // The DOM keeps text of white space only as well.
        BlankText = 0x2,
        // The whole element written out, with its tags.
        Element = 0x4,
        // What lies between its tags, written out.
        Content = 0x8,
        // The part's events are not handed on to the next handler.
        Hidden = 0x10,
        // Whether the element was written as one empty-element tag ("<a/>") rather than with a
        // start and an end tag is told (emptyElementTag()).
        TagForm = 0x20,
    };
    Q_DECLARE_FLAGS(Forms, Form)

    explicit ZAVTelegramParts(QXmlContentHandler *next = nullptr);
    ~ZAVTelegramParts() override;

    // Keeps the first element whose qualified name is name; with after, the first one that
    // begins behind the end of the first element of that other part.
    void take(const QString &name, Forms forms, const QString &after = QString());
    enum HoldScope {
        // Wherever the part stands: with none, the next handler hears the whole telegram at its end.
        Anywhere,
        // Only while nothing but the document element and the parts asked for has begun: the
        // first other element below the document element ends the hold (what was held is handed
        // on, the events go on as they come, and taken() is not called). A part behind that
        // element is met as read (has()); whether it came too late is the caller's to tell.
        BeforeOtherElements,
    };
    // The next handler hears nothing until the part has been read (or the document ends, or the
    // scope ends the hold); then taken() is called and what was held back is handed on. For a part
    // whose content must be known before the next handler builds anything.
    void holdUntil(const QString &name, std::function<void()> taken, HoldScope scope = Anywhere);

    // Without namespace processing the reader reports declarations as attributes (xmlns:p):
    // say so, and they count as the bindings in scope for the parts written out.
    void setNamespaceProcessing(bool on);

    // The part was read to its end tag.
    bool has(const QString &name) const;
    // An element of that name was met, whether it became the part or not (see take's after).
    bool met(const QString &name) const;
    bool tooDeep(const QString &name) const;
    QXmlAttributes attributes(const QString &name) const;
    QDomDocument document(const QString &name) const;
    QByteArray element(const QString &name) const;
    QByteArray content(const QString &name) const;
    // The part (taken with TagForm) was read and written as one empty-element tag, as the parser
    // tells it; also true for an element with nothing between its tags that came out of an entity,
    // whose form the parser cannot tell.
    bool emptyElementTag(const QString &name) const;

    void setDocumentLocator(QXmlLocator *locator) override;
    bool startDocument() override;
    bool endDocument() override;
    bool startPrefixMapping(const QString &prefix, const QString &uri) override;
    bool endPrefixMapping(const QString &prefix) override;
    bool startElement(const QString &namespaceURI, const QString &localName, const QString &qName,
                      const QXmlAttributes &atts) override;
    bool endElement(const QString &namespaceURI, const QString &localName, const QString &qName) override;
    bool characters(const QString &text) override;
    bool ignorableWhitespace(const QString &text) override;
    bool processingInstruction(const QString &target, const QString &data) override;
    bool skippedEntity(const QString &name) override;
    QString errorString() const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVTelegramParts::Forms)

QT_WARNING_POP
