/*
 * Answers the plug-in host's calls and creates the windows it asks for. The host sets the folder
 * with setPluginPath before init, which builds the icon file's path from it, stores the parameters
 * and sets up logging and translation. createInstance brings up the navigation dock on first use,
 * then returns a new view for a known item type or else the one shared empty window. The state
 * sits in a single process-wide structure, through which the static configuration accessors find
 * the plug-in object.
 */
#include "vigilorplugin.h"

#include "duravo.h"
#include "logmodule.h"
#include "vigilorconfigdialog.h"
#include "vigiloremptyinstance.h"
#include "vigilornavigationwidget.h"
#include "vigilorstandardwebviewinstance.h"
#include "vigilorwebtraceinstance.h"
#include "zavconfig.h"
#include "zavtranslator.h"
#include "zavversion.h"

#include <QPointer>
#include <QResource>

#define VIGILORLOG(level) ZAVLOG(level, QStringLiteral("Vigilor"))

namespace {

// Process-wide state of the plug-in library.
struct PluginState
{
    // Expected without a trailing slash, since init appends one with the file name.
    QString pluginPath;
    // Collects the entries of successive init calls, after withoutSecrets has filtered them.
    QHash<QString, QVariant> parameters;
    // The pointers here are guarded and own nothing: when an object is deleted they read as null,
    // and the dialog and the empty window are then created anew on demand.
    QPointer<VigilorConfigDialog> configDialog;
    QPointer<VigilorEmptyInstance> emptyInstance;
    QPointer<VigilorPlugin> plugin;
    // Empty while nothing is registered; otherwise the exact path that unregisterResource needs.
    QString registeredResource;
};

PluginState &state()
{
    static PluginState s;
    return s;
}

} // namespace

VigilorPlugin::VigilorPlugin(QObject *parent) : ZAVPluginInterface(parent)
{
    // The object constructed last is the one globalConfig and instanceConfig ask.
    state().plugin = this;
}

VigilorPlugin::~VigilorPlugin() = default;

QString VigilorPlugin::getPluginName()
{
    return tr("System Monitor");
}

QString VigilorPlugin::getPluginInternalName()
{
    return QStringLiteral("Vigilor");
}

QString VigilorPlugin::getPluginVersion()
{
    return ZAVVersion::text(QStringLiteral("1.6.10.24"));
}

QString VigilorPlugin::getPluginVersionNumber()
{
    return QStringLiteral("1.6.10.24");
}

QString VigilorPlugin::getPluginInternalVersion()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(1, 2, 10, QLatin1Char('0'))
        .arg(6, 2, 10, QLatin1Char('0'))
        .arg(10, 2, 10, QLatin1Char('0'))
        .arg(24, 2, 10, QLatin1Char('0'));
}

QString VigilorPlugin::getPluginInfo()
{
    return QStringLiteral("System Monitor");
}

QPixmap VigilorPlugin::getPluginIcon()
{
    return GetDuravo()->createPixmap(QStringLiteral("Vigilor_icon.png"), QString());
}

QPixmap VigilorPlugin::getPluginLogo()
{
    return GetDuravo()->createPixmap(QStringLiteral("Vigilor_logo.png"), QString());
}

ZAVPluginInterface::PluginTypes VigilorPlugin::getPluginType()
{
    return GUIPlugin;
}

bool VigilorPlugin::setPluginPath(QString directory)
{
    state().pluginPath = directory;
    return true;
}

QString VigilorPlugin::getPluginPath()
{
    return state().pluginPath;
}

bool VigilorPlugin::setLanguage(QString language)
{
    ZAVTranslator::getInstance()->setupLanguage(language, QStringLiteral("Vigilor"), QString());
    return true;
}

// Looks only at the key, for the word anywhere in it and in either case: UserPassword and
// sessionToken are dropped, and so is BypassProxy, because it contains "pass".
QHash<QString, QVariant> VigilorPlugin::withoutSecrets(const QHash<QString, QVariant> &parameters)
{
    QHash<QString, QVariant> clean;
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        bool secret = false;
        for (const char *word : {"pass", "pwd", "token", "ticket"}) {
            if (it.key().contains(QLatin1String(word), Qt::CaseInsensitive)) {
                secret = true;
                break;
            }
        }
        if (!secret)
            clean.insert(it.key(), it.value());
    }
    return clean;
}

// May run more than once: new entries replace stored ones with the same key, and the others stay.
// A missing icon file is only logged, and the result is still true.
bool VigilorPlugin::init(QHash<QString, QVariant> parameters)
{
    QHash<QString, QVariant> &stored = state().parameters;
    // Filtered before storing, because the stored set is passed on to LogModule::init and returned
    // by getPluginProperties.
    const QHash<QString, QVariant> clean = withoutSecrets(parameters);
    for (auto it = clean.constBegin(); it != clean.constEnd(); ++it)
        stored.insert(it.key(), it.value());

    // When the caller is Marvolt, the log module is not initialised here and the two logging
    // entries are not set. Otherwise -1 and 5 apply if the configuration or the setting is absent.
    if (parameters.value(QStringLiteral("Caller")).toString() != QLatin1String("Marvolt")) {
        ZAVConfig *instance = instanceConfig();
        stored.insert(QStringLiteral("logLevel"),
                      instance ? instance->valueDefault(QStringLiteral("Logging/Level"), -1).toInt() : -1);
        stored.insert(QStringLiteral("maxFileAge"),
                      instance ? instance->valueDefault(QStringLiteral("Logging/MaxFileAge"), 5).toInt() : 5);
        LogModule::init(stored, true);
    }

    ZAVTranslator::getInstance()->setBasePath(parameters.value(QStringLiteral("ProfilePath")).toString());
    ZAVTranslator::getInstance()->setupLanguage(parameters.value(QStringLiteral("Language")).toString(),
                                                QStringLiteral("Vigilor"), QString());

    const QString resource = state().pluginPath + QStringLiteral("/functionicons.bin");
    // The previous file is released first, so a repeated init, perhaps with another folder, does
    // not leave two registrations behind.
    if (!state().registeredResource.isEmpty()) {
        QResource::unregisterResource(state().registeredResource);
        state().registeredResource.clear();
    }
    const bool registered = QResource::registerResource(resource);
    if (registered)
        state().registeredResource = resource;
    VIGILORLOG(DEBUG) << "Load Resource file: " << resource << " retcode: " << (registered ? 1 : 0);
    return true;
}

VigilorEmptyInstance *VigilorPlugin::ensureEmptyInstance()
{
    if (!state().emptyInstance)
        state().emptyInstance = new VigilorEmptyInstance();
    return state().emptyInstance.data();
}

// Unlike ensureEmptyInstance this creates nothing, so the result is null until the window exists
// and again after it has been deleted.
VigilorEmptyInstance *VigilorPlugin::emptyInstance() const
{
    return state().emptyInstance.data();
}

// An item type other than 0 or 1 leaves view null and ends, like a request without a type, with
// the shared empty window.
ZAVInstanceInterface *VigilorPlugin::createInstance(QHash<QString, QVariant> parameters)
{
    VigilorNavigationWidget *dock = VigilorNavigationWidget::getInstance();
    // The empty window is created along with the navigation, since the dock sends its requests for
    // new views to it.
    if (!dock->isInitialized())
        dock->initNavigation(getGlobalConfig(), getInstanceConfig(), ensureEmptyInstance());

    if (!parameters.isEmpty() && parameters.contains(QStringLiteral("itemtype"))) {
        VigilorInstanceInterface *view = nullptr;
        switch (parameters.value(QStringLiteral("itemtype")).toInt()) {
        case 0:
            view = new VigilorStandardWebViewInstance();
            break;
        case 1:
            view = new VigilorWebTraceInstance();
            break;
        default:
            break;
        }
        if (view) {
            // Has to come before addVigilorInstance, which reads the item id from the view and
            // enters it under that id.
            view->setParameters(parameters);
            dock->addVigilorInstance(view);
            return view;
        }
    }
    return ensureEmptyInstance();
}

QString VigilorPlugin::getInstanceLabel(QHash<QString, QVariant>)
{
    return QString();
}

// The dialog has no parent and is reused between calls; if it has been deleted, the next call
// builds a new one.
VigilorConfigDialog *VigilorPlugin::configDialog()
{
    if (!state().configDialog)
        state().configDialog = new VigilorConfigDialog(nullptr);
    return state().configDialog.data();
}

bool VigilorPlugin::configureInstance(QString, QString)
{
    configDialog()->execConfig(QString());
    return true;
}

QHash<QString, QVariant> VigilorPlugin::getPluginProperties()
{
    QHash<QString, QVariant> &stored = state().parameters;
    if (stored.isEmpty()) {
        stored.insert(QStringLiteral("ConfigDialog"), true);
        stored.insert(QStringLiteral("MaxInstanceNumber"), getMaxInstanceNumber());
    }
    return stored;
}

int VigilorPlugin::getRequestedInstanceNumber()
{
    return 1;
}

int VigilorPlugin::getMaxInstanceNumber()
{
    return 65535;
}

ZAVConfig *VigilorPlugin::getPluginConfig()
{
    return getInstanceConfig();
}

int VigilorPlugin::deInit()
{
    LogModule::deInit(false);
    return 0;
}

void VigilorPlugin::sysTrayEntryClicked(QString) {}

// Null as long as no plug-in object exists, so callers have to check the result.
ZAVConfig *VigilorPlugin::globalConfig()
{
    return state().plugin ? state().plugin->getGlobalConfig() : nullptr;
}

ZAVConfig *VigilorPlugin::instanceConfig()
{
    return state().plugin ? state().plugin->getInstanceConfig() : nullptr;
}

void VigilorPlugin::resetForTest()
{
    state().parameters.clear();
    state().pluginPath.clear();
    // The registration belongs to the whole process and would otherwise carry over into the next
    // test.
    if (!state().registeredResource.isEmpty()) {
        QResource::unregisterResource(state().registeredResource);
        state().registeredResource.clear();
    }
}
