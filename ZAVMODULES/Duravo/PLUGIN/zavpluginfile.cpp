/*
 * Turns the plug-in name a host was given into the one file it may load. pluginFolder picks the
 * folder, resolvePluginFile builds candidate paths from it and checks where the first existing one
 * really lies, and pluginNameOf derives the plain name from the same input without touching the
 * disk.
 */
#include "zavpluginfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ZAVPluginFile {

namespace {

// Windows names carry ".dll"; the start centre may still hand those over.
QString withoutWindowsSuffix(const QString &name)
{
    if (name.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        return name.left(name.size() - 4);
    return name;
}

} // namespace

QString pluginFolder(const QHash<QString, QVariant> &parameters)
{
    const QString given = parameters.value(QStringLiteral("RUVEREPluginPath")).toString();
    // A relative folder is anchored at the program's own folder; an absolute one passes through
    // unchanged.
    if (!given.isEmpty())
        return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(given));
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("plugins"));
}

QString resolvePluginFile(const QString &given, const QString &folder, QString *errorString)
{
    auto fail = [errorString](const QString &text) {
        if (errorString)
            *errorString = text;
        return QString();
    };
    if (given.trimmed().isEmpty())
        return fail(QStringLiteral("No plugin file name given"));
    // Links are resolved here because the location check below compares canonical paths as
    // strings; the result is empty when the folder does not exist.
    const QString canonicalFolder = QDir(folder).canonicalPath();
    if (canonicalFolder.isEmpty())
        return fail(QStringLiteral("The plugin folder \"%1\" does not exist").arg(folder));

    const QString unified = QDir::fromNativeSeparators(given);
    const QString requested = QDir::cleanPath(QDir(canonicalFolder).absoluteFilePath(withoutWindowsSuffix(unified)));
    const QFileInfo requestedInfo(requested);
    QStringList candidates;
    // "report.dll" and "report" both give "report.so", then "libreport.so"; a name already ending
    // in ".so" is tried as it stands.
    if (requested.endsWith(QLatin1String(".so")))
        candidates << requested;
    else
        candidates << requested + QStringLiteral(".so")
                   << requestedInfo.absolutePath() + QStringLiteral("/lib") + requestedInfo.fileName()
                          + QStringLiteral(".so");

    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (!info.isFile())
            continue;
        const QString target = info.canonicalFilePath();
        // The file must lie directly in the folder, so one in a subfolder is refused too. A
        // refusal ends the search without trying the next candidate.
        if (QFileInfo(target).absolutePath() != canonicalFolder)
            return fail(QStringLiteral("The plugin file \"%1\" lies outside the plugin folder \"%2\"")
                            .arg(given, canonicalFolder));
        return target;
    }
    return fail(QStringLiteral("The plugin file \"%1\" was not found in the plugin folder \"%2\"")
                    .arg(given, canonicalFolder));
}

QString pluginNameOf(const QString &given)
{
    // A "lib" prefix stays: "libreport.so" gives "libreport".
    return QFileInfo(withoutWindowsSuffix(QDir::fromNativeSeparators(given))).completeBaseName();
}

} // namespace ZAVPluginFile
