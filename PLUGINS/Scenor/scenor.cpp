/*
 * Implements the plug-in object that sets up logging, icons, host communication and translation,
 * and then creates and removes the GUI sessions. init() merges the caller's parameters into
 * process-wide settings, from which createInstance() and getInstanceLabel() later derive session
 * ids. createInstance() gives each session a number, and removeInstance() frees it and keeps the
 * exit code that deInit() returns. The static accessors reach the configuration through the
 * registered plug-in object and return null without one, so the code falls back to defaults. An
 * optional usage timer, restarted by user input, shuts all sessions down when it runs out.
 */
#include "scenor.h"

#include "comguises.h"
#include "comuixmlparam.h"
#include "configdialog.h"
#include "defaultcominstance.h"
#include "duravo.h"
#include "guiobjectcreator.h"
#include "hlpsleep.h"
#include "logmodule.h"
#include "objectparser.h"
#include "objectsettings.h"
#include "testmanager.h"
#include "zavconfig.h"
#include "zavguiinstance.h"
#include "zavtokenhandler.h"
#include "zavtokenhandlerparam.h"
#include "zavtranslator.h"
#include "zavversion.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QInputEvent>
#include <QMessageBox>
#include <QResource>
#include <QTimer>
#include <QUrl>

// Logs under the plug-in's own name; messages about one session use ZAVLOG with that session's id
// instead.
#define SCENORLOG(level) ZAVLOG(level, QStringLiteral("Scenor"))

namespace {

// The version also stands as text in getPluginVersion() and getPluginVersionNumber(), so all three
// places have to change together.
const int kVersion[4] = {2, 6, 10, 24};

// Plug-in-wide state: one copy per process, shared by the plug-in object and every instance.
struct PluginState
{
    // init() passes the address of this hash to the ObjectSettings, so it has to stay in place for
    // as long as the process runs.
    QHash<QString, QVariant> settings;
    QString pluginPath;
    QPointer<ZAVConfig> globalConfig;
    QPointer<ZAVConfig> instanceConfig;
    QPointer<ZAVTokenHandler> tokenHandler;
    QPointer<ConfigDialog> configDialog;
    // Guarded pointers, because a session can be destroyed without removeInstance();
    // getInstances() skips the ones that have become null.
    QList<QPointer<ZAVGUIInstance>> instances;
    // Numbers of the running sessions. createInstance() adds to the list and removeInstance()
    // takes out, which makes a number available again.
    QList<int> usedSessionNumbers;
    // Exit code of the session removed last, or 0 if none was removed.
    int lastExitCode = 0;
    QPointer<Scenor> plugin;
};

// The static inside the function is built on first use, so it doesn't depend on the order in which
// global objects are initialised.
PluginState &state()
{
    static PluginState s;
    return s;
}

// Reads a setting as text and returns the fallback, also as text, when there is no configuration
// object.
QString configuredValue(ZAVConfig *config, const QString &key, const QVariant &fallback)
{
    return config ? config->valueDefault(key, fallback).toString() : fallback.toString();
}

} // namespace

class Scenor::Private
{
public:
    // Null until slotStartUsageTimer() is called for the first time; eventFilter() relies on that.
    QTimer *usageTimer = nullptr;
    bool usageTimeoutElapsed = false;
    ObjectSettings *objectSettings = nullptr;
    GuiObjectCreator *creator = nullptr;
};

Scenor::Scenor(QObject *parent)
    : ZAVPluginInterface(parent)
    , d(std::make_unique<Private>())
{
    // Registers the object for the static accessors. The pointer is guarded, so they return null
    // once the plug-in object is destroyed.
    state().plugin = this;
}

// Both objects live in the process-wide state and not below this object, so they are released here
// explicitly.
Scenor::~Scenor()
{
    if (state().tokenHandler)
        state().tokenHandler->deleteLater();
    if (state().configDialog)
        state().configDialog->deleteLater();
}

QString Scenor::getPluginName()
{
    return QStringLiteral("Viskor");
}

// Also serves as the file name prefix of the pictures, as in "Scenor_icon.png" and
// "Scenor_logo.png".
QString Scenor::getPluginInternalName()
{
    return QStringLiteral("Scenor");
}

QString Scenor::getPluginVersion()
{
    return ZAVVersion::text(QStringLiteral("2.6.10.24"));
}

QString Scenor::getPluginVersionNumber()
{
    return QStringLiteral("2.6.10.24");
}

QString Scenor::internalVersion()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(kVersion[0], 2, 10, QLatin1Char('0'))
        .arg(kVersion[1], 2, 10, QLatin1Char('0'))
        .arg(kVersion[2], 2, 10, QLatin1Char('0'))
        .arg(kVersion[3], 2, 10, QLatin1Char('0'));
}

QString Scenor::getPluginInternalVersion()
{
    return internalVersion();
}

QString Scenor::getPluginInfo()
{
    return QStringLiteral("=#TR#PGM2981##");
}

QPixmap Scenor::getPluginIcon()
{
    return GetDuravo()->createPixmap(getPluginInternalName() + QStringLiteral("_icon.png"), QString());
}

QPixmap Scenor::getPluginLogo()
{
    return GetDuravo()->createPixmap(getPluginInternalName() + QStringLiteral("_logo.png"), QString());
}

ZAVPluginInterface::PluginTypes Scenor::getPluginType()
{
    return GUIPlugin;
}

// Has to be called before init(), because slotInitResources() builds the paths of the icon files
// from this directory.
bool Scenor::setPluginPath(QString directory)
{
    state().pluginPath = directory;
    return true;
}

QString Scenor::getPluginPath()
{
    return state().pluginPath;
}

// The argument is ignored. The language comes from the "Language" setting in init() or from
// setupPluginLanguage().
bool Scenor::setLanguage(QString language)
{
    Q_UNUSED(language)
    return true;
}

// The order matters: settings are merged first, since logging, cache path and translation read
// them, and the object settings and the creator are built before the communication that receives
// them.
bool Scenor::init(QHash<QString, QVariant> parameters)
{
    QHash<QString, QVariant> &settings = state().settings;
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        settings.insert(it.key(), it.value());
        // These keys are stored a second time in capitals, so "Version" can also be found as
        // "VERSION". The test itself is case-sensitive.
        if (it.key().contains(QLatin1String("Version")) || it.key().contains(QLatin1String("ProfileName")))
            settings.insert(it.key().toUpper(), it.value());
    }
    ZAVConfig *instance = instanceConfig();
    ZAVConfig *global = globalConfig();
    // When the caller is "Marvolt", the plug-in sets up neither logging nor the icon resources
    // here. Otherwise the log level falls back to -1 and the file age to 5.
    if (parameters.value(QStringLiteral("Caller")).toString() != QLatin1String("Marvolt")) {
        settings.insert(QStringLiteral("logLevel"), instance ? instance->valueDefault(QStringLiteral("Logging/Level"), -1).toInt() : -1);
        settings.insert(QStringLiteral("maxFileAge"),
                        instance ? instance->valueDefault(QStringLiteral("Logging/MaxFileAge"), 5).toInt() : 5);
        LogModule::init(settings, true);
        slotInitResources();
    }

    GetDefaultComInstance()->initWebAccess(
        QStringLiteral("%1/TEMP/CACHE/").arg(settings.value(QStringLiteral("ProfilePath")).toString()), global);

    d->objectSettings = new ObjectSettings();
    d->objectSettings->setInstanceConfig(instance);
    d->objectSettings->setGlobalConfig(global);
    d->objectSettings->setGlobalParams(&settings);
    d->creator = new GuiObjectCreator();

    QUrl url;
    url.setHost(configuredValue(global, QStringLiteral("MLTSRVHOST1"), QString()));
    // A port that is missing or not a number becomes 0 through toInt().
    url.setPort(configuredValue(global, QStringLiteral("MLTSRVPORT1"), QString()).toInt());
    const bool ssl = global ? global->valueDefault(QStringLiteral("UseSSL"), false).toBool() : false;
    COMUIXMLParam param(url, ssl, true, 30);
    GetDefaultComInstance()->initMultiCOMUIXML(param, d->objectSettings, d->creator, 3);
    GetDefaultComInstance()->initCachedFileDownloader(d->objectSettings);

    ZAVTranslator::getInstance()->setBasePath(settings.value(QStringLiteral("ProfilePath")).toString());
    // New phrases from the host reach the sessions' menus and actions.
    connect(ZAVTranslator::getInstance(), &ZAVTranslator::finishRequestForLanguage, this,
            [this](const QString &, bool failed) {
                if (!failed)
                    emit languageChanged();
            });
    // Called after the base path is set and the signal is connected, so that a result arriving
    // early is not missed.
    ZAVTranslator::getInstance()->setupLanguage(settings.value(QStringLiteral("Language")).toString(),
                                                QStringLiteral("Scenor"), QString());
    return true;
}

// Used for real sessions and for the label alike, so both follow the same rule for building an id.
QString Scenor::buildSessionIdBase(int mode, const QString &prefix, const QString &configuredId)
{
    return GetDuravo()->generateSessionBase(mode, prefix, configuredId, 9, state().settings);
}

// Works out the session id base, creates the session, records it and, if Kerberos is switched on,
// prepares the token. The parameters are a copy, so replacing TestXML below doesn't touch the
// caller's hash.
ZAVInstanceInterface *Scenor::createInstance(QHash<QString, QVariant> parameters)
{
    ZAVConfig *global = globalConfig();
    ZAVConfig *instance = instanceConfig();
    const QString version = configuredValue(global, QStringLiteral("Version"), QStringLiteral("KRT"));
    const int mode = instance ? instance->valueDefault(QStringLiteral("SessionIDAutomatic"), 1).toInt() : 1;
    QString configuredId = configuredValue(instance, QStringLiteral("SessionID"), QString());
    SCENORLOG(DEBUG) << "createInstance(): read session id from config: " << configuredId << " // mode: " << mode;
    // A test start: a folder or "folder/prefix*" becomes the list of its scripts; the first script
    // may name the session id to use.
    if (parameters.contains(QStringLiteral("TestXML"))) {
        const QString given = parameters.value(QStringLiteral("TestXML")).toString();
        const QString list = TestManager::getTestScriptList(given);
        if (list != given) {
            parameters.remove(QStringLiteral("TestXML"));
            parameters.insert(QStringLiteral("TestXML"), list);
        }
        // The list is separated by semicolons, so "a.xml;b.xml" asks only "a.xml" for a SessionID.
        // An id found there replaces the configured one.
        QString scriptId;
        if (!list.isEmpty()
            && TestManager::readTestScriptValue(list.section(QLatin1Char(';'), 0, 0), QStringLiteral("SessionID"), &scriptId))
            configuredId = scriptId;
    }

    // Picks the smallest free number: with 0, 1 and 3 in use the new session gets 2.
    int number = 0;
    while (state().usedSessionNumbers.contains(number))
        ++number;
    const QString base = buildSessionIdBase(mode, version, configuredId);

    auto *created = new ZAVGUIInstance(number, base, version, this, parameters);
    ZAVLOG(INFO, created->getSessionID()) << "New Viskor instance created. Version: " << version
                                          << " SessionID: " << created->getSessionID();
    // removeInstance() undoes both entries; a number left behind would never be given out again.
    state().usedSessionNumbers.append(number);
    state().instances.append(created);
    connect(this, &Scenor::languageChanged, created, &ZAVGUIInstance::slotLanguageChanged);
    connect(created, &ZAVGUIInstance::signalFunctionIconRessourceChanged, this, &Scenor::slotInitResources);

    if (global && global->valueDefault(QStringLiteral("Kerberos"), false).toBool()) {
        ZAVTokenHandlerParam param(created->getSessionID(), true,
                                   global->valueDefault(QStringLiteral("KerberosServiceName")).toString());
        ZAVTokenHandler *handler = GetDefaultComInstance()->initTokenHandler(param);
        state().tokenHandler = handler;
        if (handler) {
            // Success and both kinds of error lead to the same slot, so a failed token request
            // doesn't leave the session waiting.
            connect(handler, &ZAVTokenHandler::signalSendToken, created, &ZAVGUIInstance::slotStartCommunication);
            connect(handler, &ZAVTokenHandler::signalSendGeneralError, created, &ZAVGUIInstance::slotStartCommunication);
            connect(handler, &ZAVTokenHandler::signalSendTokenError, created, &ZAVGUIInstance::slotStartCommunication);
            // A new token is requested only if the handler has no main token yet. Without Kerberos
            // in use the handler's last error is logged and no request is made.
            if (handler->getMainTokenString().isEmpty()) {
                if (!handler->isUsingKerberos()) {
                    SCENORLOG(ERROR) << handler->getLastErrorMsg();
                } else {
                    handler->generateNewToken(QString(), QString(),
                                              state().settings.value(QStringLiteral("VodevEvererID")).toString(),
                                              QStringLiteral("VK"));
                }
            }
        }
    }
    return created;
}

// Builds a label such as "KRT - ABC0" from start type "KRT" and base "ABC". The types "MDE" and
// "MFS" are replaced by translation markers, the others appear as they are.
QString Scenor::getInstanceLabel(QHash<QString, QVariant> parameters)
{
    ZAVConfig *instance = instanceConfig();
    const QString version = parameters.value(QStringLiteral("Version")).toString();
    QString startType = configuredValue(instance, QStringLiteral("StartType"), getDefaultStartType());
    if (startType == QLatin1String("MDE"))
        startType = QStringLiteral("#TR#PGM2879##");
    else if (startType == QLatin1String("MFS"))
        startType = QStringLiteral("#TR#PGM2982##");
    const int mode = instance ? instance->valueDefault(QStringLiteral("SessionIDAutomatic"), 1).toInt() : 1;
    const QString configuredId = configuredValue(instance, QStringLiteral("SessionID"), QString());
    SCENORLOG(DEBUG) << "getInstanceLabel(): read session id from config: " << configuredId << " // mode: " << mode;
    // The zero stands where a session number would go. Passing both texts to one arg() call keeps
    // a percent sign in the first from being taken for a placeholder.
    return QStringLiteral("%1 - %2").arg(startType, buildSessionIdBase(mode, version, configuredId) + QLatin1Char('0'));
}

bool Scenor::configureInstance(QString instanceKey, QString request)
{
    Q_UNUSED(request)
    ConfigDialog *dialog = getConfigDialog();
    dialog->execConfig(QStringLiteral("Instances/") + instanceKey);
    // The dialog is reused between calls, so the unique connection keeps the style update from
    // being delivered several times to the same session. Only the first running session is
    // connected.
    const QList<ZAVGUIInstance *> running = getInstances();
    if (!running.isEmpty())
        connect(dialog, &ConfigDialog::signalUpdateStyle, running.first(), &ZAVGUIInstance::prepareUpdateStyle,
                Qt::UniqueConnection);
    // ShowSymbolicIcons is read again here, so a changed setting swaps the icon file.
    slotInitResources();
    return true;
}

// The two entries are added only while the settings are still empty, that is before init() has
// filled them; afterwards the merged settings are returned unchanged.
QHash<QString, QVariant> Scenor::getPluginProperties()
{
    if (state().settings.isEmpty()) {
        state().settings.insert(QStringLiteral("ConfigDialog"), true);
        state().settings.insert(QStringLiteral("MaxInstanceNumber"), getMaxInstanceNumber());
    }
    return state().settings;
}

int Scenor::getRequestedInstanceNumber()
{
    return 1;
}

int Scenor::getMaxInstanceNumber()
{
    ZAVConfig *instance = instanceConfig();
    return instance ? instance->valueDefault(QStringLiteral("MaxInstanceNumber"), 9999).toInt() : 9999;
}

ZAVConfig *Scenor::getPluginConfig()
{
    return instanceConfig();
}

// Deletes the token, reports an elapsed usage time and closes the log, in this order, so that the
// earlier steps can still write to it.
int Scenor::deInit()
{
    if (state().tokenHandler) {
        state().tokenHandler->deleteToken(QString(), true);
        // Pending events are handled without user input, so no click or key can start new work
        // during the shutdown. The sleep after it blocks this thread for two seconds.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        HLPSleep::msleep(2000);
    }
    if (d->usageTimeoutElapsed) {
        // Has no parent window, because the sessions may be gone by now. exec() holds up the
        // shutdown until the user confirms.
        QMessageBox box(QMessageBox::Critical, tr("PGM3090"), tr("#TR#PGM6024##"), QMessageBox::Ok, nullptr,
                        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        box.setObjectName(QStringLiteral("UsageTimeoutBox"));
        box.show();
        box.activateWindow();
        box.raise();
        box.exec();
    }
    LogModule::deInit(false);
    return state().lastExitCode;
}

bool Scenor::isUsageTimeoutElapsed()
{
    return d->usageTimeoutElapsed;
}

void Scenor::sysTrayEntryClicked(QString systrayEntry)
{
    Q_UNUSED(systrayEntry)
}

// Returns a copy, so changes made by the caller don't reach the shared settings.
QHash<QString, QVariant> Scenor::getSettings()
{
    return state().settings;
}

// Null when no plug-in object exists, so callers have to check the result, as configuredValue()
// does.
ZAVConfig *Scenor::globalConfig()
{
    if (state().plugin)
        return state().plugin->getGlobalConfig();
    return nullptr;
}

ZAVConfig *Scenor::instanceConfig()
{
    if (state().plugin)
        return state().plugin->getInstanceConfig();
    return nullptr;
}

QString Scenor::getDefaultStartType()
{
    return QStringLiteral("KRT");
}

Scenor *Scenor::getPlugin()
{
    return state().plugin.data();
}

ZAVTokenHandler *Scenor::getTokenHandler()
{
    return state().tokenHandler.data();
}

void Scenor::setupPluginLanguage(const QString &language)
{
    ZAVTranslator::getInstance()->setupLanguage(language, QStringLiteral("Scenor"), QString());
}

// Creates the dialog on first use and again if it was destroyed. It has no parent, which is why
// the destructor takes care of it.
ConfigDialog *Scenor::getConfigDialog()
{
    if (!state().configDialog) {
        SCENORLOG(DEBUG) << "Show config dialog.";
        state().configDialog = new ConfigDialog(state().settings, nullptr);
    }
    return state().configDialog.data();
}

// Everything needed from the session is read before its deletion is scheduled. Null is ignored.
void Scenor::removeInstance(ZAVGUIInstance *instance)
{
    if (!instance)
        return;
    state().lastExitCode = instance->getExitCode();
    state().usedSessionNumbers.removeOne(instance->getSessionNumber());
    state().instances.removeAll(instance);
    // The object parser's plug-ins are shut down only with the last session, after that session
    // has left the list. Session and parser may both be null, hence the checks.
    if (state().instances.isEmpty() && instance->getSession() && instance->getSession()->getObjectParser())
        instance->getSession()->getObjectParser()->deInitPlugins();
    // Deferred, so the session stays valid for code of its own that may still be on the call
    // stack.
    instance->deleteLater();
}

QList<ZAVGUIInstance *> Scenor::getInstances() const
{
    QList<ZAVGUIInstance *> list;
    for (const QPointer<ZAVGUIInstance> &instance : qAsConst(state().instances)) {
        if (instance)
            list.append(instance.data());
    }
    return list;
}

QList<int> Scenor::getUsedSessionNumbers() const
{
    return state().usedSessionNumbers;
}

QTimer *Scenor::getUsageTimer() const
{
    return d->usageTimer;
}

// Can run repeatedly: at the start, after configuration and when a session reports changed icons.
// Both icon files are unregistered first, so switching the setting doesn't leave the previous set
// loaded.
void Scenor::slotInitResources()
{
    const QString plain = state().pluginPath + QStringLiteral("/functionicons.bin");
    const QString symbolic = state().pluginPath + QStringLiteral("/functionicons_sym.bin");
    QResource::unregisterResource(plain);
    QResource::unregisterResource(symbolic);
    ZAVConfig *instance = instanceConfig();
    const bool showSymbolic = instance ? instance->valueDefault(QStringLiteral("ShowSymbolicIcons"), false).toBool() : false;
    const QString icons = showSymbolic ? symbolic : plain;
    // A file that can't be loaded gives false, which is only logged; the plug-in carries on
    // without it.
    bool ok = QResource::registerResource(icons);
    SCENORLOG(DEBUG) << "Loading resource file \"" << icons << "\" with retcode: " << ok;
    const QString menuIcons = state().pluginPath + QStringLiteral("/krtmenuicons.bin");
    ok = QResource::registerResource(menuIcons);
    SCENORLOG(DEBUG) << "Loading resource file \"" << menuIcons << "\" with retcode: " << ok;
}

// The first call creates the timer and starts watching the input of the whole application. Later
// calls only set a new interval and restart the countdown; 60 seconds become 60000 ms.
void Scenor::slotStartUsageTimer(int xIntervalSec)
{
    if (!d->usageTimer) {
        d->usageTimer = new QTimer(this);
        qApp->installEventFilter(this);
        connect(d->usageTimer, &QTimer::timeout, this, &Scenor::slotOnUsageTimerElapsed);
    }
    d->usageTimer->setInterval(xIntervalSec * 1000);
    d->usageTimer->start();
}

bool Scenor::eventFilter(QObject *watched, QEvent *event)
{
    // Key, mouse, wheel and touch events derive from QInputEvent, and calling start() on a running
    // timer begins its interval anew. The event is only observed here and then goes on to the base
    // class.
    if (d->usageTimer && d->usageTimer->interval() > 0 && dynamic_cast<QInputEvent *>(event))
        d->usageTimer->start();
    return ZAVPluginInterface::eventFilter(watched, event);
}

void Scenor::slotOnUsageTimerElapsed()
{
    // Set before the sessions are shut down, so that isUsageTimeoutElapsed() already answers true
    // during that time and deInit() shows its message.
    d->usageTimeoutElapsed = true;
    d->usageTimer->stop();
    // The loop runs over a separate list, so a session that is removed during its shutdown doesn't
    // change the list being walked.
    const QList<ZAVGUIInstance *> running = getInstances();
    for (ZAVGUIInstance *instance : running)
        instance->shutdown(ZAVInstanceInterface::Clean);
}
