// The plug-ins an installation's catalogue offers, read straight from its file: the tests compare
// the start centre's pages and the started loaders with it.
#pragma once

#include <QDomDocument>
#include <QFile>
#include <QStringList>

namespace StartCentreTest {

// The names of the catalogue's plug-ins, in its order; empty when the file cannot be read.
inline QStringList cataloguePlugins(const QString &programFolder)
{
    QStringList names;
    QFile file(programFolder + QStringLiteral("/ZAVPLUGIN_CFG.xml"));
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return names;
    for (QDomElement e = document.documentElement().firstChildElement(QStringLiteral("Plugin")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("Plugin")))
        names << e.attribute(QStringLiteral("name"));
    return names;
}

} // namespace StartCentreTest
