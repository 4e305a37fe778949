#pragma once
// Elements of a telegram as its one reading meets them, for the handler that reads the telegram
// (the object parser): the handler stands in front of it, hands every event on and keeps the
// events of the first element of each name it was asked for from the handler behind (the dynamic
// display, which the session lays over the built display itself). Markup inside a comment, a
// CDATA section or an attribute value is no element.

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
        // The element's events are not handed on to the next handler.
        Hidden = 0x10,
    };
    Q_DECLARE_FLAGS(Forms, Form)

    explicit ZAVTelegramParts(QXmlContentHandler *next = nullptr);
    ~ZAVTelegramParts() override;

    // Takes the first element whose qualified name is name.
    void take(const QString &name, Forms forms);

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
