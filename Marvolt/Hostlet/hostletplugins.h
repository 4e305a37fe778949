#pragma once
// Where the plug-in loader finds its session plug-in. Plug-ins load only from the
// installation's plug-in folder: the folder the start centre names with "RUVEREPluginPath", or
// else "plugins" beside the program. A plug-in file given without a folder, or with a relative
// one, is looked up inside that folder, never in the current folder; a name given with the
// Windows suffix ".dll" or without a suffix is looked for as "<name>.so" and "lib<name>.so". A
// path that leads out of the folder (an absolute path elsewhere, "..", a link) is refused.

#include <QHash>
#include <QString>
#include <QVariant>

namespace HostletInternal {

// The absolute plug-in folder for the loader's parameters.
QString pluginFolder(const QHash<QString, QVariant> &parameters);

// The plug-in file inside folder for the given "PluginFileName"; empty with *errorString set
// when there is none or it lies outside the folder.
QString resolvePluginFile(const QString &given, const QString &folder, QString *errorString);

// The plug-in name: the given file's name without folder and suffix.
QString pluginNameOf(const QString &given);

} // namespace HostletInternal
