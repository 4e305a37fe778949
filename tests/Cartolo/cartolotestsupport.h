#pragma once
// Screens with the map element, run through the object parser.

#include "objectparser.h"
#include "objectsettings.h"

#include <QXmlInputSource>
#include <QXmlSimpleReader>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace MapTest {

// Parses the map element with its children as the root of a screen; the caller owns the result.
inline QObject *parseScreen(ObjectSettings *settings, const QString &attributes, const QString &children = QString())
{
    ObjectParser parser(settings);
    parser.setSessionID(QStringLiteral("S1"));
    QXmlSimpleReader reader;
    reader.setContentHandler(&parser);
    reader.setErrorHandler(&parser);
    QXmlInputSource source;
    source.setData(QStringLiteral("<Cartolo:Cartolo xmlns:Cartolo=\"urn:cartolo\" xmlns:Other=\"urn:other\" Name=\"map\" %1>%2"
                                  "</Cartolo:Cartolo>")
                       .arg(attributes, children));
    if (!reader.parse(&source, false))
        return nullptr;
    return parser.getRootObject();
}

} // namespace MapTest

QT_WARNING_POP
