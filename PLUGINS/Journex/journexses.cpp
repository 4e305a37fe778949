/*
 * Answers the host's questions about the plug-in, sets up logging and translation, and creates the
 * viewer instance. State shared by the process sits in one function-local object, so the static
 * calls work without a plug-in pointer. init merges the host's parameters into the stored
 * properties, which LogModule and the translator then read and properties() hands out. The
 * configuration is reached through the registered plug-in object, so code that needs it must cope
 * with null until one exists.
 */
#include "journexses.h"

#include "configdialog.h"
#include "duravo.h"
#include "journex.h"
#include "logmodule.h"
#include "zavconfig.h"
#include "zavtranslator.h"
#include "zavversion.h"

namespace {

// Both pointers are guarded: they turn null when their object is destroyed, and neither owns it.
struct PluginState
{
    QString pluginPath;
    QHash<QString, QVariant> properties;
    QPointer<ConfigDialog> configDialog;
    QPointer<JournexSes> plugin;
};

PluginState &state()
{
    static PluginState s;
    return s;
}

// Matches parts of a key in any case, so "SessionToken" is held back because it contains "token".
bool holdsSecret(const QString &key)
{
    for (const char *word : {"pass", "pwd", "token", "ticket"}) {
        if (key.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

JournexSes::JournexSes(QObject *parent) : ZAVPluginInterface(parent)
{
    // The plug-in entry makes one object per process; a further one never takes its place.
    if (!state().plugin)
        state().plugin = this;
}

JournexSes::~JournexSes() = default;

QString JournexSes::getPluginName()
{
    return tr("Log Viewer");
}

QString JournexSes::getPluginInternalName()
{
    return QStringLiteral("Journex");
}

QString JournexSes::getPluginVersion()
{
    return ZAVVersion::text(QStringLiteral("1.6.10.24"));
}

QString JournexSes::getPluginVersionNumber()
{
    return QStringLiteral("1.6.10.24");
}

QString JournexSes::getPluginInternalVersion()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(1, 2, 10, QLatin1Char('0'))
        .arg(6, 2, 10, QLatin1Char('0'))
        .arg(10, 2, 10, QLatin1Char('0'))
        .arg(24, 2, 10, QLatin1Char('0'));
}

QString JournexSes::getPluginInfo()
{
    return QStringLiteral("Log Viewer");
}

QPixmap JournexSes::getPluginIcon()
{
    return GetDuravo()->createPixmap(getPluginInternalName() + QStringLiteral("_icon.png"), QString());
}

QPixmap JournexSes::getPluginLogo()
{
    return GetDuravo()->createPixmap(getPluginInternalName() + QStringLiteral("_logo.png"), QString());
}

ZAVPluginInterface::PluginTypes JournexSes::getPluginType()
{
    return GUIPlugin;
}

bool JournexSes::setPluginPath(QString directory)
{
    state().pluginPath = directory;
    return true;
}

QString JournexSes::getPluginPath()
{
    return state().pluginPath;
}

bool JournexSes::setLanguage(QString language)
{
    ZAVTranslator::getInstance()->setupLanguage(language, getPluginInternalName(), QString());
    // There may be no instance yet, or it may be gone. The translator is set up first because
    // retranslate fetches its texts anew through tr().
    if (mInstance)
        mInstance->retranslate();
    return true;
}

ZAVInstanceInterface *JournexSes::createInstance(QHash<QString, QVariant> parameters)
{
    // The instance gets no parent and is only tracked here, not deleted. A missing "InstanceKey"
    // gives an empty key.
    mInstance = new Journex(parameters.value(QStringLiteral("InstanceKey")).toString());
    return mInstance.data();
}

QString JournexSes::getInstanceLabel(QHash<QString, QVariant>)
{
    return QString();
}

bool JournexSes::configureInstance(QString instanceKey, QString)
{
    sharedConfigDialog()->execConfig(QStringLiteral("Instances/") + instanceKey);
    return true;
}

bool JournexSes::init(QHash<QString, QVariant> parameters)
{
    // A reference, so entries from an earlier init stay unless this call brings the same key.
    QHash<QString, QVariant> &stored = state().properties;
    // The host's credentials never reach the properties or the log.
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        if (!holdsSecret(it.key()))
            stored.insert(it.key(), it.value());
    }
    if (parameters.value(QStringLiteral("Caller")).toString() != QLatin1String("Marvolt")) {
        ZAVConfig *config = instanceConfig();
        // Set after the copy above, so the configured level replaces one passed in by the host;
        // without a configuration it is -1.
        stored.insert(QStringLiteral("logLevel"),
                      config ? config->valueDefault(QStringLiteral("Logging/Level"), -1).toInt() : -1);
        stored.insert(QStringLiteral("maxFileAge"),
                      config ? config->valueDefault(QStringLiteral("Logging/MaxFileAge"), 5).toInt() : 5);
        LogModule::init(stored, true);
    }
    ZAVTranslator::getInstance()->setBasePath(stored.value(QStringLiteral("ProfilePath")).toString());
    ZAVTranslator::getInstance()->setupLanguage(stored.value(QStringLiteral("Language")).toString(),
                                                getPluginInternalName(), QString());
    return true;
}

QHash<QString, QVariant> JournexSes::getPluginProperties()
{
    return properties();
}

QHash<QString, QVariant> JournexSes::properties()
{
    QHash<QString, QVariant> &stored = state().properties;
    if (stored.isEmpty()) {
        stored.insert(QStringLiteral("ConfigDialog"), true);
        stored.insert(QStringLiteral("MaxInstanceNumber"), 1);
    }
    // Returned by value: a caller's changes do not reach the stored hash.
    return stored;
}

int JournexSes::getRequestedInstanceNumber()
{
    return 1;
}

int JournexSes::getMaxInstanceNumber()
{
    return 1;
}

ZAVConfig *JournexSes::getPluginConfig()
{
    return getInstanceConfig();
}

int JournexSes::deInit()
{
    LogModule::deInit(false);
    return 1002;
}

void JournexSes::sysTrayEntryClicked(QString) {}

ZAVConfig *JournexSes::instanceConfig()
{
    return state().plugin ? state().plugin->getInstanceConfig() : nullptr;
}

ConfigDialog *JournexSes::sharedConfigDialog()
{
    // Made at first use and shared from then on; if the dialog has been destroyed, the guarded
    // pointer is null and a new one is made.
    if (!state().configDialog)
        state().configDialog = new ConfigDialog(nullptr);
    return state().configDialog.data();
}

Journex *JournexSes::instance() const
{
    return mInstance.data();
}

// The plug-in and dialog pointers stay, as they follow objects that may still be alive.
void JournexSes::resetForTest()
{
    state().properties.clear();
    state().pluginPath.clear();
}
