#include "typhorctrl.h"

#include "configdialog.h"
#include "duravo.h"
#include "logmodule.h"
#include "typhor.h"
#include "typhorsettings.h"
#include "zavconfig.h"
#include "zavprogramfolder.h"
#include "zavtranslator.h"
#include "zavversion.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>

#define TYPHORLOG(level) ZAVLOG(level, QStringLiteral("Typhor"))

namespace {

const int kVersion[4] = {1, 6, 10, 24};

// Process-wide state of the plug-in; the settings objects belong to the host.
struct PluginState
{
    QMutex mutex;
    QString path;
    QString announcedWorkPath;
    QHash<QString, QVariant> properties;
};

PluginState &state()
{
    static PluginState s;
    return s;
}

} // namespace

TyphorCTRL::TyphorCTRL(QObject *parent) : ZAVPluginInterface(parent) {}

TyphorCTRL::~TyphorCTRL() = default;

QString TyphorCTRL::getPluginName()
{
    return tr("Vovevovivaru");
}

QString TyphorCTRL::getPluginInternalName()
{
    return tr("Typhor");
}

QString TyphorCTRL::getPluginVersion()
{
    return ZAVVersion::text(QStringLiteral("1.6.10.24"));
}

QString TyphorCTRL::getPluginVersionNumber()
{
    return QStringLiteral("1.6.10.24");
}

QString TyphorCTRL::internalVersion()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(kVersion[0], 2, 10, QLatin1Char('0'))
        .arg(kVersion[1], 2, 10, QLatin1Char('0'))
        .arg(kVersion[2], 2, 10, QLatin1Char('0'))
        .arg(kVersion[3], 2, 10, QLatin1Char('0'));
}

QString TyphorCTRL::getPluginInternalVersion()
{
    return internalVersion();
}

QString TyphorCTRL::getPluginInfo()
{
    return QStringLiteral("Vovevovivaru");
}

QPixmap TyphorCTRL::getPluginIcon()
{
    return GetDuravo()->createPixmap(QStringLiteral("Typhor_icon.png"), QString());
}

QPixmap TyphorCTRL::getPluginLogo()
{
    return GetDuravo()->createPixmap(QStringLiteral("Typhor_logo.png"), QString());
}

ZAVPluginInterface::PluginTypes TyphorCTRL::getPluginType()
{
    return GUIPlugin | ServicePlugin;
}

bool TyphorCTRL::setPluginPath(QString directory)
{
    QMutexLocker lock(&state().mutex);
    state().path = directory;
    return true;
}

QString TyphorCTRL::getPluginPath()
{
    return pluginPath();
}

bool TyphorCTRL::setLanguage(QString language)
{
    ZAVTranslator::getInstance()->setupLanguage(language, QStringLiteral("Typhor"), QString());
    return true;
}

ZAVInstanceInterface *TyphorCTRL::createInstance(QHash<QString, QVariant> parameters)
{
    if (mInstance)
        return mInstance.data();
    TYPHORLOG(INFO) << "New instance created";
    mInstance = new Typhor(parameters.value(QStringLiteral("InstanceKey")).toString());
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        mInstance->setWindowIcon(getPluginIcon());
    connect(mInstance.data(), &Typhor::updatePluginInformation, this, &ZAVPluginInterface::updatePluginInformation);
    return mInstance.data();
}

QString TyphorCTRL::getInstanceLabel(QHash<QString, QVariant>)
{
    auto read = [](const char *key) { return instanceSetting(QLatin1String(key)).toString(); };
    const QString startType = read("StartType");
    QString detail;
    if (startType == QLatin1String("Typhor"))
        detail = read("PRTMNGName");
    else if (startType == QLatin1String("PRTSESSION"))
        detail = read("PRTSESSOutq");
    else if (startType == QLatin1String("KRTPRTSVR"))
        detail = QStringLiteral("Port: %1").arg(read("PRTSRVPort"));
    if (startType.isEmpty() && detail.isEmpty())
        return QString();
    // A start type is shown by the name its entry has in the settings dialog, as a text id that
    // whoever shows the label translates (the start centre in its own language); another one as
    // it is.
    static const QHash<QString, QString> names{{QStringLiteral("Typhor"), QStringLiteral("#TR#PGM2906##")},
                                               {QStringLiteral("PRTSESSION"), QStringLiteral("#TR#PGM2913##")},
                                               {QStringLiteral("KRTPRTSVR"), QStringLiteral("#TR#PGM2914##")}};
    return QStringLiteral("%1 - %2").arg(names.value(startType, startType), detail);
}

bool TyphorCTRL::configureInstance(QString instanceKey, QString request)
{
    if (request != QLatin1String("CONFIG"))
        return true;
    const bool running = mInstance && mInstance->getPrtThread() && mInstance->getPrtThread()->isRunning();
    const Typhor::DialogHooks hooks = Typhor::dialogHooks();
    if (hooks.configDialog)
        hooks.configDialog(QStringLiteral("Instances/") + instanceKey, running, getPluginIcon());
    else
        ConfigDialog::runConfiguration(QStringLiteral("Instances/") + instanceKey, running, getPluginIcon());
    return true;
}

bool TyphorCTRL::init(QHash<QString, QVariant> parameters)
{
    QHash<QString, QVariant> properties;
    {
        QMutexLocker lock(&state().mutex);
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            state().properties.insert(it.key(), it.value());
        state().properties.insert(QStringLiteral("logLevel"),
                                  instanceSetting(QStringLiteral("Logging/Level"), -1).toInt());
        state().properties.insert(QStringLiteral("maxFileAge"),
                                  instanceSetting(QStringLiteral("Logging/MaxFileAge"), 5).toInt());
        properties = state().properties;
    }
    LogModule::init(properties, true);
    ZAVTranslator::getInstance()->setBasePath(properties.value(QStringLiteral("ProfilePath")).toString());
    ZAVTranslator::getInstance()->setupLanguage(properties.value(QStringLiteral("Language")).toString(),
                                                QStringLiteral("Typhor"), QString());
    return true;
}

QHash<QString, QVariant> TyphorCTRL::getPluginProperties()
{
    QMutexLocker lock(&state().mutex);
    if (state().properties.isEmpty()) {
        // What the host needs before init; init's parameters replace it.
        QHash<QString, QVariant> defaults;
        defaults.insert(QStringLiteral("ConfigDialog"), true);
        defaults.insert(QStringLiteral("MaxInstanceNumber"), getMaxInstanceNumber());
        return defaults;
    }
    return state().properties;
}

int TyphorCTRL::getRequestedInstanceNumber()
{
    return 1;
}

int TyphorCTRL::getMaxInstanceNumber()
{
    return 1;
}

ZAVConfig *TyphorCTRL::getPluginConfig()
{
    return nullptr;
}

int TyphorCTRL::deInit()
{
    LogModule::deInit(false);
    return 1002;
}

void TyphorCTRL::sysTrayEntryClicked(QString) {}

void TyphorCTRL::slotStartStop(bool on)
{
    TYPHORLOG(DEBUG) << "Typhor::slotStartStop(" << on << ") aufgerufen...";
    if (!mInstance)
        return;
    ThreadPrtJobList *thread = mInstance->getPrtThread();
    if (!thread) {
        mInstance->start();
        return;
    }
    const ThreadPrtJobList::State s = thread->getCurrentState();
    if (s == ThreadPrtJobList::Running)
        mInstance->stop();
    else if (s == ThreadPrtJobList::Stop)
        mInstance->start();
}

QMutex &TyphorCTRL::settingsGuard()
{
    static QMutex guard;
    return guard;
}

QVariant TyphorCTRL::instanceSetting(const QString &key, const QVariant &defaultValue)
{
    QMutexLocker lock(&settingsGuard());
    ZAVConfig *config = instanceConfig();
    return config ? config->valueDefault(key, defaultValue) : defaultValue;
}

void TyphorCTRL::setInstanceSetting(const QString &fullKey, const QVariant &value)
{
    QMutexLocker lock(&settingsGuard());
    if (ZAVConfig *config = instanceConfig())
        config->setValue(fullKey, value);
}

QString TyphorCTRL::pluginPath()
{
    QMutexLocker lock(&state().mutex);
    return state().path;
}

namespace {

// The profile's own folder as the host names it; empty without one.
QString profileFolder()
{
    const QString path = TyphorCTRL::pluginProperties().value(QStringLiteral("ProfilePath")).toString();
    if (!QDir::isAbsolutePath(path) || !QFileInfo(path).isDir() || QDir::cleanPath(path) == QLatin1String("/"))
        return QString();
    return QDir::cleanPath(path);
}

// Makes the folder and its missing parents; new ones are the user's alone.
bool makePrivateFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return ZAVProgramFolder::isWritable(path);
    QStringList made;
    for (QString part = path; !part.isEmpty() && !QFileInfo::exists(part) && part != QLatin1String("/");
         part = QFileInfo(part).path())
        made.prepend(part);
    if (!QDir().mkpath(path))
        return false;
    for (const QString &folder : made)
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return ZAVProgramFolder::isWritable(path);
}

bool pluginFolderWritable(const QString &plugin)
{
    return plugin.isEmpty() || !QFileInfo(plugin).isDir() || ZAVProgramFolder::isWritable(plugin);
}

} // namespace

QString TyphorCTRL::workPath()
{
    const QString plugin = pluginPath();
    // A plug-in folder the user can write (a build, a demo) keeps the files, as it always did.
    if (pluginFolderWritable(plugin))
        return plugin;
    QString work;
    const QString profile = profileFolder();
    if (!profile.isEmpty()) {
        const QString own = profile + QStringLiteral("/WORK/Typhor");
        if (makePrivateFolder(own))
            work = own;
    }
    if (work.isEmpty()) {
        work = ZAVProgramFolder::writableFolder(plugin);
        // Profiles stay apart there too.
        if (!work.isEmpty() && !profile.isEmpty()) {
            const QString own = work + QLatin1Char('/') + QFileInfo(profile).fileName();
            work = makePrivateFolder(own) ? own : QString();
        }
    }
    if (work.isEmpty())
        return work;
    QMutexLocker lock(&state().mutex);
    const bool first = state().announcedWorkPath != work;
    state().announcedWorkPath = work;
    lock.unlock();
    if (first)
        TYPHORLOG(INFO) << "The plug-in folder " << plugin << " is not writable; files are written to " << work;
    return work;
}

QString TyphorCTRL::profileDocumentsFolder()
{
    if (pluginFolderWritable(pluginPath()))
        return QString();
    // The user's documents folder, where a user looks for documents; never one at the root.
    const QString home = qEnvironmentVariable("HOME");
    if (!QDir::isAbsolutePath(home) || QDir::cleanPath(home) == QLatin1String("/"))
        return QString();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QDir::isAbsolutePath(documents) || QDir::cleanPath(documents) == QLatin1String("/"))
        return QString();
    // The profile as the start centre and the print manager's window name it.
    const QString version = TyphorSettings::globalValue(TyphorSettings::GlobalVersion).toString();
    QString name = TyphorSettings::globalValue(TyphorSettings::GlobalProfilname).toString();
    if (name.isEmpty())
        name = pluginProperties().value(QStringLiteral("ProfileName")).toString();
    if (name.isEmpty())
        name = QFileInfo(profileFolder()).fileName();
    if (name.isEmpty())
        return QString();
    QString label = version.isEmpty() ? name : version + QLatin1Char('@') + name;
    static const QRegularExpression unsafe(QStringLiteral("[/\\\\:*?\"<>|]"));
    label.replace(unsafe, QStringLiteral("_"));
    if (label == QLatin1String(".") || label == QLatin1String(".."))
        label = QStringLiteral("_");
    return QDir::cleanPath(documents + QStringLiteral("/Zavira/") + label);
}

QString TyphorCTRL::copyToBase()
{
    const QString documents = profileDocumentsFolder();
    if (!documents.isEmpty() && makePrivateFolder(documents))
        return documents;
    return workPath();
}

QString TyphorCTRL::imagePath()
{
    const QString work = workPath();
    return work.isEmpty() ? QString() : work + QStringLiteral("/images");
}

ZAVConfig *TyphorCTRL::instanceConfig()
{
    TyphorCTRL plugin;
    return plugin.getInstanceConfig();
}

ZAVConfig *TyphorCTRL::globalConfig()
{
    TyphorCTRL plugin;
    return plugin.getGlobalConfig();
}

QHash<QString, QVariant> TyphorCTRL::pluginProperties()
{
    TyphorCTRL plugin;
    return plugin.getPluginProperties();
}

Typhor *TyphorCTRL::getInstance() const
{
    return mInstance.data();
}
