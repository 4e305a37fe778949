// Template profiles: a folder from which a workstation is set up in one step, holding the start
// centre's settings folder ("RUVERE/CONFIGS"), its language files ("RUVERE/LANG") and the
// profiles ("PROFILES"). The export writes such a folder from this workstation; a start centre
// without a profiles folder started with "-TemplateProfile=" imports one on its first turn of the
// event loop, adapts it to this workstation and restarts on it.
//
// "RUVERE" in a template stands for the program folder ("<BasePath>/RUVERE" with a base path).
// The template's settings file replaces the own one in one rename, so that a failure leaves the
// own file as it was.

#include "marvolt.h"

#include "duravo.h"
#include "logmodule.h"
#include "profile.h"
#include "zavconfig.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cstdio>
#include <memory>

namespace {

const QString kTemplateModule = QStringLiteral("MARVOLT");

// The settings object an import made; it stays the process's global settings.
std::unique_ptr<ZAVConfig> &importedConfig()
{
    static std::unique_ptr<ZAVConfig> config;
    return config;
}

// Replaces a file; false when it could not be copied.
bool replaceFile(const QString &source, const QString &target)
{
    if (QFileInfo::exists(target) && !QFileInfo(target).isDir())
        QFile::remove(target);
    return QFile::copy(source, target);
}

// Copies what the source folder holds into the target folder (made when missing), leaving out
// the file named skip; false as soon as something could not be copied.
bool copyFolderContents(const QString &source, const QString &target, const QString &skip = QString())
{
    if (!QFileInfo(source).isDir() || !QDir().mkpath(target))
        return false;
    const QFileInfoList entries
        = QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            if (!GetDuravo()->copyCompleteFolder(entry.absoluteFilePath(), target, Duravo::Overwrite, true))
                return false;
        } else if (entry.fileName() != skip) {
            if (!replaceFile(entry.absoluteFilePath(), target + QLatin1Char('/') + entry.fileName()))
                return false;
        }
    }
    return true;
}

QString ruvereFolder()
{
    const QString base = Marvolt::getStartParameters().value(QStringLiteral("BasePath")).toString();
    return base.isEmpty() ? Marvolt::getProgramFolder() : base + QStringLiteral("/RUVERE");
}

// Plug-in files of a template point into the exporting workstation's profiles folder; those
// that do not exist here are moved below this one's, keeping the profile, folder and file name.
void rewritePluginPaths(ZAVConfig *config, QSet<QString> &profileIds)
{
    const QRegularExpression keyPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("Profiles/(.+)/Plugins/.+/FilePath")),
        QRegularExpression::InvertedGreedinessOption);
    const QRegularExpression profilesPart(
        QStringLiteral("^.*PROFILES[/\\\\](?=[^/\\\\]+([/\\\\][^/\\\\]+){2}\\.(?:dll|so))"));
    const QString profilesFolder = Profile::getProfilesFolder();
    const QStringList keys = config->allKeys();
    for (const QString &key : keys) {
        const QRegularExpressionMatch match = keyPattern.match(key);
        if (!match.hasMatch())
            continue;
        profileIds.insert(match.captured(1));
        QString path = config->value(key).toString();
        if (path.isEmpty() || QFileInfo::exists(path))
            continue;
        const QRegularExpressionMatch part = profilesPart.match(path);
        if (part.hasMatch())
            path.replace(0, part.capturedLength(0), profilesFolder);
        path = QDir::fromNativeSeparators(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
        config->setValue(key, path);
    }
}

// Settings files of the profiles carry this start centre's configuration prefix.
void renameProfileSettingsFiles(const QSet<QString> &profileIds)
{
    const QString prefix = Marvolt::getStartParameters().value(QStringLiteral("ConfigPrefix")).toString();
    const QString wanted = prefix.isEmpty() ? QString() : prefix + QLatin1Char('_');
    const QRegularExpression name(QRegularExpression::anchoredPattern(QStringLiteral("(.+_)?([^_]+_CFG\\.(?:XML|xml))")));
    for (const QString &id : profileIds) {
        const QDir folder(Profile::getProfilesFolder() + id + QStringLiteral("/CONFIG"));
        const QStringList files = folder.entryList({QStringLiteral("*_CFG.XML")}, QDir::Files);
        for (const QString &file : files) {
            const QRegularExpressionMatch match = name.match(file);
            if (!match.hasMatch() || (wanted.isEmpty() && match.captured(1).isEmpty()))
                continue;
            // A file that already has its name stays; so does one whose new name is taken.
            QFile::rename(folder.filePath(file), folder.filePath(wanted + match.captured(2)));
        }
    }
}

} // namespace

bool Marvolt::importTemplateProfile(QString &errorText)
{
    const QHash<QString, QVariant> parameters = getStartParameters();
    const QString templateFolder = parameters.value(QStringLiteral("TemplateProfile")).toString();
    if (QFileInfo::exists(Profile::getProfilesFolder()) || !parameters.contains(QStringLiteral("TemplateProfile"))
        || templateFolder.isEmpty() || !QFileInfo(templateFolder).isDir())
        return false;
    ZAVLOG(INFO, kTemplateModule) << "Import template profile: " << templateFolder;

    const QDir templateConfigs(templateFolder + QStringLiteral("/RUVERE/CONFIGS"));
    const QStringList found = templateConfigs.entryList({QStringLiteral("*Marvolt_CFG.xml")}, QDir::Files,
                                                        QDir::Name | QDir::IgnoreCase);
    if (found.isEmpty()) {
        errorText = QStringLiteral("Profile contains no Vodeveverer config (Marvolt_CFG.XML)");
        return false;
    }
    const QString templateName = found.first();
    {
        ZAVConfig templateConfig(templateConfigs.filePath(templateName));
        if (templateConfig.value(QStringLiteral("General/MSIUpdate"), false).toBool() != isMSIUpdate()) {
            errorText = QStringLiteral("MSIUpdate Settings are different");
            return false;
        }
    }

    ZAVConfig *own = getGlobalConfig();
    const QString uuid = own->value(QStringLiteral("General/UUID"), QString()).toString();
    const QString ownName = QFileInfo(own->fileName()).fileName();
    const QString ruvere = ruvereFolder();
    const QString configs = ruvere + QStringLiteral("/CONFIGS");

    // Of the template's RUVERE only what the export writes: the settings folder (without the
    // settings file, which comes last) and the language files.
    const bool profilesMade = !QFileInfo::exists(Profile::getProfilesFolder());
    bool copied = copyFolderContents(templateConfigs.path(), configs, templateName);
    const QString templateLanguages = templateFolder + QStringLiteral("/RUVERE/LANG");
    if (copied && QFileInfo(templateLanguages).isDir())
        copied = copyFolderContents(templateLanguages, ruvere + QStringLiteral("/LANG"));
    if (copied)
        copied = copyFolderContents(templateFolder + QStringLiteral("/PROFILES"), Profile::getProfilesFolder());
    if (!copied) {
        // A profiles folder left half-copied would stop every later import.
        if (profilesMade)
            GetDuravo()->deleteCompleteFolder(Profile::getProfilesFolder());
        errorText = QStringLiteral("Error at copy the RUVERE and PROFILE directories");
        return false;
    }

    // The template's settings file goes beside the own one under a temporary name and then
    // replaces it in one rename: the own file is never missing, and stays on failure.
    own->sync();
    const QString target = configs + QLatin1Char('/') + ownName;
    const QString staged = target + QStringLiteral(".import");
    QFile::remove(staged);
    if (!QFile::copy(templateConfigs.filePath(templateName), staged)
        || std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(staged);
        if (profilesMade)
            GetDuravo()->deleteCompleteFolder(Profile::getProfilesFolder());
        errorText = QStringLiteral("Error on renaming the VodevEverer-Config");
        return false;
    }
    importedConfig() = std::make_unique<ZAVConfig>(target);
    ZAVConfig *config = importedConfig().get();
    setGlobalConfig(config);
    config->setValue(QStringLiteral("General/UUID"), uuid);

    if (!isMSIUpdate()) {
        QSet<QString> profileIds;
        rewritePluginPaths(config, profileIds);
        renameProfileSettingsFiles(profileIds);
    }
    config->sync();
    ZAVLOG(INFO, kTemplateModule) << "Template profile imported into " << ruvere;
    return true;
}

void Marvolt::slotExportTemplateProfile()
{
    QFileDialog dialog(this, tr("PGM2944"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    int result = QDialog::Rejected;
    if (hasDialogAnswer())
        result = answerDialog(dialog);
    else if (!isHeadless())
        result = dialog.exec();
    const QString folder = dialog.selectedFiles().value(0);
    if (result != QDialog::Accepted || folder.isEmpty())
        return;

    if (!GetDuravo()->copyCompleteFolder(Profile::getProfilesFolder(), folder, Duravo::Overwrite, true)) {
        ZAVLOG(WARNING, kTemplateModule) << "Template export: the profiles could not be copied to " << folder;
        return;
    }
    if (!QDir(folder).mkdir(QStringLiteral("RUVERE"))) {
        ZAVLOG(ERROR, kTemplateModule) << "Can't create \"RUVERE\" Folder in Path:" << QDir(folder).absolutePath();
        return;
    }
    const QString configs = QFileInfo(getGlobalConfig()->fileName()).absolutePath();
    getGlobalConfig()->sync();
    GetDuravo()->copyCompleteFolder(configs, folder + QStringLiteral("/RUVERE/"), Duravo::Overwrite, true);
    const QString languages = QDir::cleanPath(configs + QStringLiteral("/../LANG"));
    if (QFileInfo(languages).isDir())
        GetDuravo()->copyCompleteFolder(languages, folder + QStringLiteral("/RUVERE/"), Duravo::Overwrite, true);
    ZAVLOG(INFO, kTemplateModule) << "Template profile exported to " << folder;
}
