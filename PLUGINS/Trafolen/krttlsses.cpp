/*
 * Answers the plug-in loader from fixed texts and from one process-wide state record that the
 * static and the member functions share. The first living object registers itself there, and the
 * static configuration getters go through it unless setConfigs has supplied configurations. The
 * loader's parameters pass through init, which completes them with the logging settings before it
 * starts logging and then translation.
 */
#include "krttlsses.h"

#include "configdialog.h"
#include "duravo.h"
#include "logmodule.h"
#include "tlsplugin.h"
#include "zavconfig.h"
#include "zavtranslator.h"
#include "zavversion.h"

#include <QPointer>

#define TLSLOG(level) ZAVLOG(level, QStringLiteral("Trafolen"))

namespace {

// Nothing here owns what it points to: the guarded pointers turn null when their target is deleted
// elsewhere, so readers must expect null.
struct PluginStatics
{
    QString pluginPath;
    QPointer<ZAVConfig> general;
    QPointer<ZAVConfig> plugin;
    bool explicitConfigs = false;
    QPointer<ConfigDialog> configDialog;
    QPointer<KRTTLSSes> object;
    bool logonCancelled = false;
};

PluginStatics &statics()
{
    // Built on the first call, so it doesn't depend on the initialisation order of other
    // translation units.
    static PluginStatics s;
    return s;
}

QString versionPart(int part)
{
    // Pads to two digits with zeros: 2 becomes "02", 24 stays "24".
    return QStringLiteral("%1").arg(part, 2, 10, QLatin1Char('0'));
}

} // namespace

KRTTLSSes::KRTTLSSes(QObject *parent) : ZAVPluginInterface(parent)
{
    // A further object doesn't displace the registered one; once that one is gone, the next one
    // constructed takes its place.
    if (!statics().object)
        statics().object = this;
}

KRTTLSSes::~KRTTLSSes()
{
    // The guarded pointer still equals this here, because QObject's own destructor clears it
    // later. Other objects leave the shared dialog alone.
    if (statics().object == this && statics().configDialog) {
        statics().configDialog->deleteLater();
        // Deletion is deferred, so the pointer is cleared at once; a later configDialog() then
        // makes a new dialog instead of returning the dying one.
        statics().configDialog = nullptr;
    }
}

QString KRTTLSSes::getPluginName()
{
    return tr("Transport Control System");
}

QString KRTTLSSes::getPluginInternalName()
{
    return QStringLiteral("Trafolen");
}

QString KRTTLSSes::getPluginVersion()
{
    return ZAVVersion::text(QStringLiteral("2.6.10.24"));
}

QString KRTTLSSes::getPluginVersionNumber()
{
    return QStringLiteral("2.6.10.24");
}

QString KRTTLSSes::getPluginInternalVersion()
{
    return versionText();
}

QString KRTTLSSes::versionText()
{
    return QStringLiteral("%1.%2.%3.%4").arg(versionPart(2), versionPart(6), versionPart(10), versionPart(24));
}

QString KRTTLSSes::getPluginInfo()
{
    return QStringLiteral("Transport Control System");
}

QPixmap KRTTLSSes::getPluginIcon()
{
    return GetDuravo()->createPixmap(QStringLiteral("Trafolen_icon.png"), QString());
}

QPixmap KRTTLSSes::getPluginLogo()
{
    return GetDuravo()->createPixmap(QStringLiteral("Trafolen_logo.png"), QString());
}

ZAVPluginInterface::PluginTypes KRTTLSSes::getPluginType()
{
    return GUIPlugin;
}

bool KRTTLSSes::setPluginPath(QString directory)
{
    statics().pluginPath = directory;
    return true;
}

QString KRTTLSSes::getPluginPath()
{
    return statics().pluginPath;
}

bool KRTTLSSes::setLanguage(QString language)
{
    GetZAVTranslator()->setupLanguage(language, QStringLiteral("Trafolen"), QString());
    return true;
}

ZAVInstanceInterface *KRTTLSSes::createInstance(QHash<QString, QVariant>)
{
    return new TLSPlugin;
}

QString KRTTLSSes::getInstanceLabel(QHash<QString, QVariant>)
{
    return QString();
}

bool KRTTLSSes::configureInstance(QString instanceKey, QString request)
{
    // Other requests count as handled and open nothing.
    if (request != QLatin1String("CONFIG"))
        return true;
    configDialog()->execConfig(QStringLiteral("Instances/") + instanceKey);
    return true;
}

bool KRTTLSSes::init(QHash<QString, QVariant> parameters)
{
    mParameters = parameters;
    ZAVConfig *config = pluginConfig();
    // Both logging values must be in the parameters before LogModule::init receives them; they
    // replace entries of the same name from the loader. Without a configuration they are -1 and 5.
    mParameters.insert(QStringLiteral("logLevel"),
                       config ? config->valueDefault(QStringLiteral("Logging/Level"), -1).toInt() : -1);
    mParameters.insert(QStringLiteral("maxFileAge"),
                       config ? config->valueDefault(QStringLiteral("Logging/MaxFileAge"), 5).toInt() : 5);
    LogModule::init(mParameters, true);
    GetZAVTranslator()->setBasePath(mParameters.value(QStringLiteral("ProfilePath")).toString());
    GetZAVTranslator()->setupLanguage(mParameters.value(QStringLiteral("Language")).toString(),
                                      QStringLiteral("Trafolen"), QString());
    return true;
}

QHash<QString, QVariant> KRTTLSSes::getPluginProperties()
{
    return mParameters;
}

int KRTTLSSes::getRequestedInstanceNumber()
{
    return 1;
}

int KRTTLSSes::getMaxInstanceNumber()
{
    return 1;
}

ZAVConfig *KRTTLSSes::getPluginConfig()
{
    return pluginConfig();
}

int KRTTLSSes::deInit()
{
    LogModule::deInit(false);
    return statics().logonCancelled ? 0 : 1002;
}

void KRTTLSSes::sysTrayEntryClicked(QString) {}

ZAVConfig *KRTTLSSes::generalConfig()
{
    if (statics().explicitConfigs)
        return statics().general.data();
    return statics().object ? statics().object->getGlobalConfig() : nullptr;
}

ZAVConfig *KRTTLSSes::pluginConfig()
{
    if (statics().explicitConfigs)
        return statics().plugin.data();
    return statics().object ? statics().object->getInstanceConfig() : nullptr;
}

ConfigDialog *KRTTLSSes::configDialog()
{
    TLSLOG(DEBUG) << "Show config dialog.";
    if (!statics().configDialog)
        statics().configDialog = new ConfigDialog(nullptr);
    return statics().configDialog.data();
}

void KRTTLSSes::setConfigs(ZAVConfig *general, ZAVConfig *plugin)
{
    statics().general = general;
    statics().plugin = plugin;
    // One non-null pointer switches both getters to the explicit pair, so the other getter then
    // returns null. Only two nulls bring back the registered object's configurations.
    statics().explicitConfigs = general || plugin;
}

void KRTTLSSes::setLogonCancelled(bool cancelled)
{
    statics().logonCancelled = cancelled;
}

bool KRTTLSSes::logonCancelled()
{
    return statics().logonCancelled;
}
