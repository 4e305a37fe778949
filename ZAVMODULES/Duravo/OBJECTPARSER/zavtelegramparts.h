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
    // The next handler hears nothing until the part has been read, or the document has ended
    // without it; then decided() is called, the parts read so far being known. True hands on what
    // was held back, and the events go on as they come; false ends what the next handler hears of
    // this reading: what was held is dropped and nothing follows (the parts are still taken to the
    // end). A reading that breaks off before hands on nothing. For a part whose content the next
    // handler must have before it builds anything, or that decides whether it builds at all.
    void holdUntil(const QString &name, std::function<bool()> decided);

    // Whether the text may hold an element of that name: false only where it surely holds none,
    // in that it is written in an encoding that writes ASCII as ASCII (UTF-8, ISO-8859-1,
    // US-ASCII), declares no document type (whose entities could bring markup) and holds "<" and
    // the name nowhere. Which element is the part is still the reading's decision; a caller holds
    // the next handler back only for a part that may come, and a telegram without it is handed on
    // as it is read.
    static bool mayHold(const QByteArray &text, const QString &name);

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
