#pragma once
// Where a host finds a plug-in file. Plug-ins load only from the installation's plug-in folder:
// the folder the start centre names with "RUVEREPluginPath", or else "plugins" beside the
// program. A plug-in file given without a folder, or with a relative one, is looked up inside
// that folder, never in the current folder; a name given with the Windows suffix ".dll" or
// without a suffix is looked for as "<name>.so" and "lib<name>.so". A path that leads out of the
// folder (an absolute path elsewhere, "..", a link) is refused. The plug-in loader and the
// service loader both follow this rule.

#include "duravo_export.h"

#include <QHash>
#include <QString>
#include <QVariant>

namespace ZAVPluginFile {

// The absolute plug-in folder for a host's parameters.
DURAVO_EXPORT QString pluginFolder(const QHash<QString, QVariant> &parameters);

// The plug-in file inside folder for the given "PluginFileName"; empty with *errorString set
// when there is none or it lies outside the folder.
DURAVO_EXPORT QString resolvePluginFile(const QString &given, const QString &folder, QString *errorString);

// The plug-in name: the given file's name without folder and suffix.
DURAVO_EXPORT QString pluginNameOf(const QString &given);

} // namespace ZAVPluginFile
