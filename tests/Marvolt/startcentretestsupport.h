/*
 * Points the process-wide settings of Marvolt, Profile and Plugin at a temporary folder for as
 * long as one Installation lives. The constructor builds the folders before it hands their paths
 * to the static setters, and the destructor puts empty values back. Since these settings are
 * shared by the whole process, two installations must not overlap: the end of one would clear the
 * settings of the other. The helpers then fill the folder with plug-in files, a catalogue or an
 * information cache as a test needs them.
 */
#pragma once
// A scratch installation for the start-centre tests: a program folder with "PLUGINS", "LANG"
// and the catalogue, a profiles folder, and a global settings file of its own. Profiles left by
// a test are removed again.

#include "marvolt.h"
#include "plugin.h"
#include "profile.h"
#include "zavconfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace StartCentreTest {

class Installation
{
public:
    Installation()
    {
        programFolder = dir.path() + QStringLiteral("/bin");
        // mkpath creates missing parents too, so this call also makes the "bin" folder itself.
        QDir().mkpath(programFolder + QStringLiteral("/PLUGINS"));
        QDir().mkpath(programFolder + QStringLiteral("/LANG"));
        QFile lang(programFolder + QStringLiteral("/LANG/zav_de.xml"));
        lang.open(QIODevice::WriteOnly);
        lang.write("<ROOT/>");
        lang.close();
        Marvolt::setProgramFolder(programFolder);
        config = std::make_unique<ZAVConfig>(programFolder + QStringLiteral("/Marvolt_CFG.xml"));
        // Only a raw pointer is handed over; the object stays owned by config.
        Marvolt::setGlobalConfig(config.get());
        Marvolt::setMSIUpdateParameter(false);
        Profile::setProfilesFolder(dir.path() + QStringLiteral("/PROFILES/"));
    }

    ~Installation()
    {
        // Profiles are deleted while the global configuration and the profiles folder still point
        // at this installation.
        for (const QString &id : Profile::getProfileIds())
            Profile::deleteProfile(id);
        for (Plugin *plugin : Plugin::getActivePlugins())
            plugin->setRunning(false);
        // The pointer is withdrawn here because config deletes its object once this body has
        // ended.
        Marvolt::setGlobalConfig(nullptr);
        Marvolt::setProgramFolder(QString());
        Marvolt::setMSIUpdateParameter(false);
        Marvolt::setUpdateRunner({});
        Plugin::setInformationRunner({});
        Plugin::setServiceStateCheck({});
        Profile::setExternalServerRequester({});
        Profile::setProfilesFolder(QString());
    }

    QString profilesFolder() const { return dir.path() + QStringLiteral("/PROFILES/"); }

    // A plug-in folder below PLUGINS with its library file (and further files).
    QString installPlugin(const QString &name, const QString &fileName, const QStringList &extraFiles = {})
    {
        const QString folder = programFolder + QStringLiteral("/PLUGINS/") + name;
        QDir().mkpath(folder);
        // The file holds plain text such as "library Foo", so it can be found by path but not
        // loaded as a library.
        writeFile(folder + QLatin1Char('/') + fileName, "library " + name.toUtf8());
        for (const QString &extra : extraFiles) {
            // An extra file may name a subfolder: "sub/a.txt" first makes "sub" inside the
            // plug-in's folder.
            QDir().mkpath(QFileInfo(folder + QLatin1Char('/') + extra).absolutePath());
            writeFile(folder + QLatin1Char('/') + extra, extra.toUtf8());
        }
        return folder + QLatin1Char('/') + fileName;
    }

    void writeCatalogue(const QStringList &names)
    {
        QByteArray xml = "<?xml version=\"1.0\"?>\n<ZAVPLUGINS>\n";
        // Names go in unescaped, so they must be free of characters such as "&" and "<".
        for (const QString &name : names)
            xml += "  <Plugin name=\"" + name.toUtf8() + "\"></Plugin>\n";
        xml += "</ZAVPLUGINS>\n";
        writeFile(programFolder + QStringLiteral("/ZAVPLUGIN_CFG.xml"), xml);
    }

    // The information cache beside a plug-in file.
    static void writeInfoCache(const QString &pluginFolder, const QString &baseName, const QString &name,
                               const QString &type, const QByteArray &iconBase64 = QByteArray(),
                               const QString &info = QStringLiteral("Info"))
    {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<PluginInfo>\n";
        xml += "  <Name>" + name.toUtf8() + "</Name>\n";
        xml += "  <InternalName>" + baseName.toUtf8() + "</InternalName>\n";
        xml += "  <Version>1.2</Version>\n  <InternalVersion>1.2.3.4</InternalVersion>\n";
        xml += "  <PluginInfo>" + info.toUtf8() + "</PluginInfo>\n  <InstanceLabel>L</InstanceLabel>\n";
        xml += "  <PluginType>" + type.toUtf8() + "</PluginType>\n";
        // A null array, the default, leaves the element out; an empty array that is not null
        // writes an empty PluginIcon element.
        if (!iconBase64.isNull())
            xml += "  <PluginIcon>" + iconBase64 + "</PluginIcon>\n";
        xml += "</PluginInfo>\n";
        writeFile(pluginFolder + QLatin1Char('/') + baseName + QStringLiteral("_PLUGININFO.xml"), xml);
    }

    // Replaces an existing file. The folder must exist already, otherwise opening fails and the
    // result is false.
    static bool writeFile(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return file.write(data) == data.size();
    }

    // Declared before config and so destroyed after it: the folder is still there while the
    // configuration object goes away.
    QTemporaryDir dir;
    QString programFolder;
    std::unique_ptr<ZAVConfig> config;
};

} // namespace StartCentreTest
