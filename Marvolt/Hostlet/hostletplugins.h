#pragma once
// Where the plug-in loader finds its session plug-in: the shared library's plug-in-file rule
// (zavpluginfile.h), under the names the loader has always used.

#include "zavpluginfile.h"

namespace HostletInternal {

inline QString pluginFolder(const QHash<QString, QVariant> &parameters)
{
    return ZAVPluginFile::pluginFolder(parameters);
}

inline QString resolvePluginFile(const QString &given, const QString &folder, QString *errorString)
{
    return ZAVPluginFile::resolvePluginFile(given, folder, errorString);
}

inline QString pluginNameOf(const QString &given)
{
    return ZAVPluginFile::pluginNameOf(given);
}

} // namespace HostletInternal
