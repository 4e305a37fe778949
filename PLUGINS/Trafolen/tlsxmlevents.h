#pragma once
// The host's replies read as the reader's events, for the checks and the record reader that take
// what they need while the reply is read: one pass through the system's XML reader, whatever the
// reply holds. Each caller sets the callbacks it needs; one that returns false stops the reading.
// The reader is asked as the loader's stream reading read before: with namespace processing
// (local names beside the qualified ones) and with every piece of text, blanks-only ones too.

#include "zavxmlreader.h"

#include <QByteArray>
#include <QString>
#include <QXmlDefaultHandler>

#include <functional>

// Qt 5.15 marks the SAX interfaces deprecated; they are the reading layer's event interface.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace TrafolenInternal {

class TLSXmlEvents : public QXmlDefaultHandler
{
public:
    std::function<bool(const QString &localName, const QString &qualifiedName)> start;
    std::function<bool(const QString &localName, const QString &qualifiedName)> end;
    std::function<bool(const QString &text)> text;

    bool startElement(const QString &, const QString &localName, const QString &qName,
                      const QXmlAttributes &) override
    {
        return !start || start(localName, qName);
    }
    bool endElement(const QString &, const QString &localName, const QString &qName) override
    {
        return !end || end(localName, qName);
    }
    bool characters(const QString &ch) override { return !text || text(ch); }

    // Reads the reply to its end, or to the first callback that stops it, an error or a bound
    // of the reader.
    ZAVXmlReader::Result read(const QByteArray &reply)
    {
        ZAVXmlReader::Options options = ZAVXmlReader::saxOptions(true);
        options.whitespaceOnlyText = true;
        return ZAVXmlReader::read(this, reply, options);
    }
};

} // namespace TrafolenInternal

QT_WARNING_POP
