#pragma once
// A content handler that writes down every callback of a SAX reader with its arguments, for
// comparing two readers on the same text.

#include <QStringList>

// The SAX interfaces are deprecated in Qt 5.15; the readers compared still serve them.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

#include <QXmlDefaultHandler>

namespace ZavTest {

// Writes down every callback with its arguments; character data between two other callbacks is
// joined, since readers may cut it anywhere (an empty piece is none).
class SaxRecorder : public QXmlDefaultHandler
{
public:
    QStringList log;
    // Refuses the n-th start tag when set to n (1 for the first); never while -1.
    int stopAtElement = -1;

    bool startDocument() override
    {
        log << QStringLiteral("startDocument");
        return true;
    }
    bool endDocument() override
    {
        log << QStringLiteral("endDocument");
        return true;
    }
    bool startElement(const QString &uri, const QString &localName, const QString &qName,
                      const QXmlAttributes &attributes) override
    {
        QString line = QStringLiteral("start {%1} %2 %3").arg(uri, localName, qName);
        for (int i = 0; i < attributes.count(); ++i)
            line += QStringLiteral(" [{%1} %2 %3 = \"%4\" %5]")
                        .arg(attributes.uri(i), attributes.localName(i), attributes.qName(i), attributes.value(i),
                             attributes.type(i));
        log << line;
        return --stopAtElement != 0;
    }
    bool endElement(const QString &uri, const QString &localName, const QString &qName) override
    {
        log << QStringLiteral("end {%1} %2 %3").arg(uri, localName, qName);
        return true;
    }
    bool characters(const QString &text) override
    {
        if (text.isEmpty())
            return true;
        const QString prefix = QStringLiteral("text ");
        if (!log.isEmpty() && log.last().startsWith(prefix))
            log.last() += text;
        else
            log << prefix + text;
        return true;
    }
};

} // namespace ZavTest

QT_WARNING_POP
