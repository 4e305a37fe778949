/*
 * Connects the analytics portal to a host program: it reports name, version and images, takes the
 * host's parameters and creates numbered instances. The working data lies in one process-wide
 * PluginState, so several Brivant objects would share it. setPluginPath has to come before an init
 * that loads resources, because initResources builds its file names from that path. createInstance
 * reserves a number, which instanceFinished frees again when it schedules the instance for
 * deletion.
 */
#include "brivant.h"

#include "brivantinstance.h"
#include "configdialog.h"
#include "duravo.h"
#include "logmodule.h"
#include "zavconfig.h"
#include "zavlaunchsecrets.h"
#include "zavtranslator.h"
#include "zavversion.h"

#include <QDir>
#include <QPointer>
#include <QResource>

#define BRIVANTLOG(level) ZAVLOG(level, QStringLiteral("Brivant"))

namespace {

struct PluginState
{
    // May hold credentials; getPluginProperties filters them out before handing the parameters on.
    QHash<QString, QVariant> parameters;
    QList<int> usedNumbers;
    QString pluginPath;
    // QPointer turns null when the dialog is deleted elsewhere, and configDialog() then builds a
    // new one.
    QPointer<ConfigDialog> configDialog;
    QPointer<Brivant> plugin;
    QList<BrivantInstance *> running;
};

PluginState &state()
{
    static PluginState s;
    return s;
}

// Keys of credentials: the start centre's secrets and anything that names a password or token.
bool isCredential(const QString &key)
{
    // The known secret keys must match as a whole, apart from case; the words below match anywhere
    // in the key, so "ApiToken" counts as a credential too.
    if (ZAVLaunchSecrets::keys().contains(key, Qt::CaseInsensitive))
        return true;
    for (const char *word : {"password", "passwd", "token"}) {
        if (key.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

Brivant::Brivant(QObject *parent) : ZAVPluginInterface(parent)
{
    // The first object stays the one used for configuration lookups; another takes over only if it
    // is constructed after the first is gone.
    if (!state().plugin)
        state().plugin = this;
}

Brivant::~Brivant()
{
    if (state().configDialog) {
        state().configDialog->deleteLater();
        // Cleared at once, since deleteLater leaves the dialog alive for a while and
        // configDialog() would still hand it out.
        state().configDialog = nullptr;
    }
}

QString Brivant::displayName()
{
    return tr("Analytics Portal");
}

QString Brivant::getPluginName()
{
    return displayName();
}

QString Brivant::getPluginInternalName()
{
    return QStringLiteral("Brivant");
}

QString Brivant::getPluginVersion()
{
    return ZAVVersion::text(QStringLiteral("2.6.10.24"));
}

QString Brivant::getPluginVersionNumber()
{
    return QStringLiteral("2.6.10.24");
}

QString Brivant::getPluginInternalVersion()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(2, 2, 10, QLatin1Char('0'))
        .arg(6, 2, 10, QLatin1Char('0'))
        .arg(10, 2, 10, QLatin1Char('0'))
        .arg(24, 2, 10, QLatin1Char('0'));
}

QString Brivant::getPluginInfo()
{
    return QStringLiteral("=#TR#PGM3235##");
}

QPixmap Brivant::getPluginIcon()
{
    return GetDuravo()->createPixmap(QStringLiteral("Brivant_icon.png"), QString());
}

QPixmap Brivant::getPluginLogo()
{
    return GetDuravo()->createPixmap(QStringLiteral("Brivant_logo.png"), QString());
}

ZAVPluginInterface::PluginTypes Brivant::getPluginType()
{
    return GUIPlugin;
}

bool Brivant::setPluginPath(QString directory)
{
    state().pluginPath = directory;
    return true;
}

QString Brivant::getPluginPath()
{
    return state().pluginPath;
}

bool Brivant::setLanguage(QString)
{
    return true;
}

// Takes the smallest free number: with 0, 1 and 3 in use the new instance gets 2. The maximum from
// getMaxInstanceNumber is not checked here.
ZAVInstanceInterface *Brivant::createInstance(QHash<QString, QVariant>)
{
    int number = 0;
    while (state().usedNumbers.contains(number))
        ++number;
    auto *instance = new BrivantInstance(number, this);
    ZAVLOG(INFO, instance->getSessionID()) << "New QAN instance created.";
    state().usedNumbers.append(number);
    connect(this, &Brivant::languageChanged, instance, &BrivantInstance::slotLanguageChanged);
    return instance;
}

QString Brivant::getInstanceLabel(QHash<QString, QVariant>)
{
    return QString();
}

bool Brivant::configureInstance(QString instanceKey, QString)
{
    configDialog()->execConfig(QStringLiteral("Instances/") + instanceKey);
    return true;
}

// Merges the parameters into those of earlier calls: equal keys are replaced, others stay. Logging
// and resources are set up only when the caller is not "Marvolt".
bool Brivant::init(QHash<QString, QVariant> parameters)
{
    QHash<QString, QVariant> &stored = state().parameters;
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it)
        stored.insert(it.key(), it.value());
    if (parameters.value(QStringLiteral("Caller")).toString() != QLatin1String("Marvolt")) {
        ZAVConfig *config = getInstanceConfig();
        // Without a configuration the level is -1 and the file age 5, the same values as for
        // missing entries.
        stored.insert(QStringLiteral("logLevel"),
                      config ? config->valueDefault(QStringLiteral("Logging/Level"), -1).toInt() : -1);
        stored.insert(QStringLiteral("maxFileAge"),
                      config ? config->valueDefault(QStringLiteral("Logging/MaxFileAge"), 5).toInt() : 5);
        // The parameters carry the user's credentials: they go to the log module, never into a log.
        LogModule::init(stored);
        ZAVConfig::logLastMessages(QStringLiteral("Brivant"));
        initResources();
        // The unique connection keeps repeated init calls from reloading the resources several
        // times for each save.
        connect(configDialog(), &ConfigDialog::signalSettingsSaved, this, &Brivant::initResources,
                Qt::UniqueConnection);
    }
    // Read from the stored parameters, so a path or language from an earlier call still counts
    // when this call brings none.
    ZAVTranslator::getInstance()->setBasePath(stored.value(QStringLiteral("ProfilePath")).toString());
    ZAVTranslator::getInstance()->setupLanguage(stored.value(QStringLiteral("Language")).toString(),
                                                getPluginInternalName(), QString());
    return true;
}

QHash<QString, QVariant> Brivant::getPluginProperties()
{
    QHash<QString, QVariant> &stored = state().parameters;
    // The two defaults are added only while nothing is stored; parameters from init keep them from
    // being added later.
    if (stored.isEmpty()) {
        stored.insert(QStringLiteral("ConfigDialog"), true);
        stored.insert(QStringLiteral("MaxInstanceNumber"), getMaxInstanceNumber());
    }
    QHash<QString, QVariant> properties;
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        if (!isCredential(it.key()))
            properties.insert(it.key(), it.value());
    }
    return properties;
}

int Brivant::getRequestedInstanceNumber()
{
    return 1;
}

int Brivant::getMaxInstanceNumber()
{
    ZAVConfig *config = getInstanceConfig();
    return config ? config->valueDefault(QStringLiteral("MaxInstanceNumber"), 9999).toInt() : 9999;
}

ZAVConfig *Brivant::getPluginConfig()
{
    return getInstanceConfig();
}

int Brivant::deInit()
{
    LogModule::deInit(false);
    return 0;
}

// Loads one of the two icon sets, depending on ShowSymbolicIcons, and then the menu icons. Runs
// again after the settings are saved, so that a changed choice takes effect.
void Brivant::initResources()
{
    const QString folder = state().pluginPath;
    const QString plain = folder + QStringLiteral("/functionicons.bin");
    const QString symbolic = folder + QStringLiteral("/functionicons_sym.bin");
    // Both sets are dropped first, because the setting may have changed since the last call and
    // the set loaded then is not remembered.
    QResource::unregisterResource(plain);
    QResource::unregisterResource(symbolic);
    ZAVConfig *config = getInstanceConfig();
    const bool showSymbolic = config && config->valueDefault(QStringLiteral("ShowSymbolicIcons"), false).toBool();
    for (const QString &file : {showSymbolic ? symbolic : plain, folder + QStringLiteral("/krtmenuicons.bin")}) {
        // A file that cannot be registered is only logged, with code 0; the loop goes on to the
        // next.
        const bool registered = QResource::registerResource(file);
        BRIVANTLOG(DEBUG) << "Loading resource file \"" << file << "\" with retcode: " << (registered ? 1 : 0);
    }
}

void Brivant::sysTrayEntryClicked(QString) {}

// Null while no plugin object exists, so callers have to check the result.
ZAVConfig *Brivant::globalConfig()
{
    return state().plugin ? state().plugin->getGlobalConfig() : nullptr;
}

ZAVConfig *Brivant::instanceConfig()
{
    return state().plugin ? state().plugin->getInstanceConfig() : nullptr;
}

QString Brivant::pluginPath()
{
    return state().pluginPath;
}

// Builds the dialog on first use. It has no parent widget; the destructor of Brivant disposes of
// it.
ConfigDialog *Brivant::configDialog()
{
    if (!state().configDialog)
        state().configDialog = new ConfigDialog(nullptr);
    return state().configDialog.data();
}

// Returns a copy of the list, so a caller can go through it while instances finish and leave the
// original.
QList<BrivantInstance *> Brivant::runningInstances()
{
    return state().running;
}

QList<int> Brivant::usedNumbers()
{
    return state().usedNumbers;
}

// Enters the instance in the running list; createInstance itself only reserves the number.
void Brivant::instanceConstructed(BrivantInstance *instance)
{
    state().running.append(instance);
}

void Brivant::instanceFinished(BrivantInstance *instance)
{
    state().running.removeAll(instance);
    state().usedNumbers.removeAll(instance->number());
    // Deleted later, as the call may come from the instance's own code, which must be able to
    // return first.
    instance->deleteLater();
}

// Clears lists and parameters but deletes no instance; the dialog and the registered plugin object
// stay in place.
void Brivant::resetForTest()
{
    state().parameters.clear();
    state().usedNumbers.clear();
    state().pluginPath.clear();
    state().running.clear();
}
