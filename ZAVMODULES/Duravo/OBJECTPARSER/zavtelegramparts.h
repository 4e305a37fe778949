#pragma once
// Elements of a telegram as its one reading meets them, for the handler that reads the telegram
// (the object parser, or none): the handler stands in front of it, hands every event on and
// notes the start tag of the first element of each name it was asked for (the key of a display),
// or keeps that element's events from the handler behind (the dynamic display, which the session
// lays over the built display itself). Markup inside a comment, a CDATA section or an attribute
// value is no element.

#include "duravo_export.h"

#include <QFlags>
#include <QString>
#include <QXmlDefaultHandler>

#include <memory>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

class DURAVO_EXPORT ZAVTelegramParts : public QXmlContentHandler
{
public:
    enum Form {
        // Only the element's start tag is noted (attributes()).
        StartTag = 0x0,
        // The element's events are not handed on to the next handler.
        Hidden = 0x10,
        // Whether the element was written as one empty-element tag ("<a/>") rather than with a
        // start and an end tag is told (emptyElementTag()).
        TagForm = 0x20,
    };
    Q_DECLARE_FLAGS(Forms, Form)

    explicit ZAVTelegramParts(QXmlContentHandler *next = nullptr);
    ~ZAVTelegramParts() override;

    // Notes the first element whose qualified name is name.
    void take(const QString &name, Forms forms);

    // The element was read to its end tag.
    bool has(const QString &name) const;
    QXmlAttributes attributes(const QString &name) const;
    // The element (taken with TagForm) was read and written as one empty-element tag, as the
    // parser tells it; also true for an element with nothing between its tags that came out of an
    // entity, whose form the parser cannot tell.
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
