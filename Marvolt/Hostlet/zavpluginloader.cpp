/*
 * Hosts one session plug-in in a process of its own, steered by the command line and by commands
 * from the start centre. The constructor reads the parameters, loads the plug-in, opens the
 * channel and sets the style; a failure on the way marks the loader as ended, and run() then has
 * nothing to do. Otherwise run() creates the requested instances and enters the event loop.
 * Instances report through changedState(), and when the last one finishes, the plug-in's deInit()
 * supplies the exit code. The flags ending, terminating, starting and inEventLoop keep these paths
 * from running into each other.
 */
#include "zavpluginloader.h"

#include "zavpluginloader_p.h"

#include "comipcchannel.h"
#include "dumpwriter.h"
#include "duravo.h"
#include "guiinstanceinterface.h"
#include "hostletipc.h"
#include "hostletmessages.h"
#include "hostletplugins.h"
#include "logmodule.h"
#include "proxystyle.h"
#include "srvinstanceinterface.h"
#include "stylefactory.h"
#include "webbrowser.h"
#include "widgetstorage.h"
#include "zavconfig.h"
#include "zavendgrace.h"
#include "zavlaunchsecrets.h"
#include "zavplugininterface.h"
#include "zavtranslator.h"

#include <QApplication>
#include <QDir>
#include <QWindow>
#include <qpa/qplatformwindow.h>
#include <QFileInfo>
#include <QPluginLoader>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace {

const QString kVersionText = QStringLiteral("1.6.10.24");
const QString kBoxTitle = QStringLiteral("Zavira Plugin Loader Application");
// The start centre always passes far more; fewer means a hand-made or broken command line.
constexpr int kMinimumParameters = 10;
// The destructor, cleanupApplication() and runExitSequence() all pass this to closeChannel().
constexpr unsigned long kChannelCloseWaitMs = 1000;

// A guarded pointer outside the loader object: it turns null when the configuration is deleted, so
// the accessors return null instead of a dangling address.
QPointer<ZAVConfig> &globalConfigPointer()
{
    static QPointer<ZAVConfig> config;
    return config;
}

QPointer<ZAVConfig> &instanceConfigPointer()
{
    static QPointer<ZAVConfig> config;
    return config;
}

// Names a style for the log. A proxy style also shows what it wraps, for example
// "ProxyStyle(QFusionStyle)"; a null style gives "none".
QString styleClassName(const QStyle *style)
{
    if (!style)
        return QStringLiteral("none");
    QString name = QString::fromLatin1(style->metaObject()->className());
    if (const auto *proxy = qobject_cast<const QProxyStyle *>(style)) {
        if (proxy->baseStyle())
            name += QStringLiteral("(%1)").arg(QString::fromLatin1(proxy->baseStyle()->metaObject()->className()));
    }
    return name;
}

} // namespace


// The order of the steps matters: the parameters tell where the plug-in lies, loading it creates
// the configurations that the dump writer reads, and commands arriving on the channel need the
// plug-in. After an early return there is no channel and no style, so the caller has to ask
// hasEnded() before it runs the loader.
ZAVPluginLoader::ZAVPluginLoader(int argc, char **argv) : QMainWindow(nullptr), d(new Private)
{
    // Settings errors are shown the way the loader shows its own messages (no box without a
    // screen).
    ZAVConfig::setMessagePresenter([](const QString &text) {
        HostletInternal::showMessage(QMessageBox::Critical, QStringLiteral("Error"), text);
    });

    // The process ends through its instances (with the plug-in's exit code), not when the
    // last visible window closes.
    QApplication::setQuitOnLastWindowClosed(false);

    parseParameters(argc, argv);
    if (d->ended)
        return;

    // Mode 0 is the instance mode, 1 the plug-in mode. Any value that contains "instance" in any
    // case selects 0; a missing parameter gives 1, in which start() creates no instances of its
    // own and initIPC() leaves out "INITIPC".
    d->startMode = d->parameters.value(QStringLiteral("StartMode")).toString().contains(QLatin1String("INSTANCE"),
                                                                                          Qt::CaseInsensitive)
                       ? 0
                       : 1;

    d->instanceKey = d->parameters.value(QStringLiteral("InstanceKey")).toString();
    const QString given = d->parameters.value(QStringLiteral("PluginFileName")).toString();
    const QString folder = HostletInternal::pluginFolder(d->parameters);
    d->pluginName = HostletInternal::pluginNameOf(given);
    // A failure to resolve the file is kept as text and not reported yet: loadPlugin() sets up the
    // log first and then reports it together with the other load errors.
    d->pluginFile = HostletInternal::resolvePluginFile(given, folder, &d->pluginFileError);
    // Without a resolved file the given name is placed in the plug-in folder, so that the error
    // message still shows a full path.
    const QString pluginPathText = d->pluginFile.isEmpty() ? QDir(folder).absoluteFilePath(given) : d->pluginFile;

    // Has to come before loadPlugin(): Qt consults its library paths at the moment it looks for a
    // plug-in, so a path added later would not help with what the session plug-in needs while it
    // loads.
    const QString libraryPath = d->parameters.value(QStringLiteral("RUVEREPluginPath")).toString();
    if (!libraryPath.isEmpty())
        QCoreApplication::addLibraryPath(libraryPath);

    loadPlugin(pluginPathText);
    if (d->ended)
        return;

    // The dump lies beside the program whatever the current folder is when it crashes.
    const bool fullDump = globalConfigPointer()
                              ? globalConfigPointer()->value(QStringLiteral("General/DumpWriter/WriteFullDump"), false).toBool()
                              : false;
    // Installed after loadPlugin(), because the setting for a full dump comes from the global
    // configuration created there. Without that configuration the choice is false.
    DumpWriter::install(QCoreApplication::applicationFilePath(), kVersionText, fullDump);

    initIPC(d->parameters.value(QStringLiteral("IPCServerID")).toString(),
            d->parameters.value(QStringLiteral("IPCClientID")).toString());

    // createStyle() works from styleName, so the default name has to be set first. A later STYLE
    // command replaces it.
    d->styleName = StyleFactory::getDefaultStyle();
    createStyle();

    GetDuravo()->loadRessource(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zavicons.bin")));

    // The wiki browser of the window template reads the wiki's address from here.
    WebBrowser::setGlobalConfigSource(&ZAVPluginLoader::getGlobalConfig);

    // Emitted when the event loop ends, while the application object and the windows still exist.
    // A run that never entered the loop leaves the channel to the destructor.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &ZAVPluginLoader::cleanupApplication);
}

// Gives back what the constructor set up. After a normal run cleanupApplication() has already
// closed the channel and set the pointer to null, so the block below is skipped and nothing is
// closed twice.
ZAVPluginLoader::~ZAVPluginLoader()
{
    // Without an event loop (start-up failures, information-only runs) aboutToQuit never came.
    if (d->ipc) {
        d->ipc->closeChannel(kChannelCloseWaitMs);
        // Cuts the channel's signals before the delete, so that a late state change cannot call
        // into a loader that is being destroyed.
        d->ipc->disconnect();
        delete d->ipc;
        d->ipc = nullptr;
    }
    // The icon resource registered at start-up goes with the loader.
    GetDuravo()->unloadRessource(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zavicons.bin")));
    // The guarded pointers may be null after a start that failed early; deleting null does
    // nothing.
    delete globalConfigPointer().data();
    delete instanceConfigPointer().data();
    globalConfigPointer().clear();
    instanceConfigPointer().clear();
    // Logging ends last, so that whatever is said during the deletions above can still be logged.
    LogModule::deInit(true);
}

// ---------------------------------------------------------------------------------------------
// Start-up

QString ZAVPluginLoader::usageText()
{
    // Pairs of option and meaning; a new option needs no other change than a line here.
    static const char *const lines[][2] = {
        {"-PluginFileName=", "Plugin FileName"},
        {"-InstanceKey=", "Instance key"},
        {"-IPCServerID=", "IPC server id"},
        {"-IPCClientID=", "IPC client id"},
        {"-StartMode=", "Start mode: instance or plugin"},
        {"-GlobalConfigFile=", "Global configuration file name"},
        {"-GlobalConfigKey=", "Global configuration profile key"},
        {"-InstanceConfigPath=", "Instance configuration path"},
        {"-InstanceLogPath=", "Instance log path"},
        {"-ProfilePath=", "Profile root folder"},
        {"-ConfigPrefix=", "Configuration name prefix"},
        {"-Language=", "Load language"},
    };
    QString text = QStringLiteral("Please check the Application start parameter.\n\nUse the followed parameters: \n");
    // The quoted option is padded to 24 characters to line up the meanings: "-PluginFileName="
    // takes 18 with its quotes and gets 6 blanks, the longest, "-InstanceConfigPath=", takes 22
    // and gets 2.
    for (const auto &line : lines) {
        text += QStringLiteral("\"%1\"").arg(QLatin1String(line[0])).leftJustified(24, QLatin1Char(' '))
                + QLatin1String(line[1]) + QLatin1Char('\n');
    }
    return text;
}

// Fills d->parameters, from which all later steps read. On too few parameters it shows the usage
// text and marks the loader as ended, which the constructor checks right after the call.
void ZAVPluginLoader::parseParameters(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    GetDuravo()->extractAllParameter(arguments, d->parameters);

    // The entries are counted after extraction and before the environment is read, so nothing
    // taken from there counts towards the minimum. Nine parameters end the start, ten go on.
    if (d->parameters.size() < kMinimumParameters) {
        HostletInternal::showMessage(QMessageBox::Information, QStringLiteral("Hostlet"), usageText());
        d->ended = true;
        // On Unix a parent process sees just the low eight bits of an exit code: -3000 arrives as
        // 72, and the -1 of a failed load as 255.
        d->exitCode = -3000;
        return;
    }

    const QStringList onCommandLine = ZAVLaunchSecrets::takeFromEnvironment(d->parameters);
    if (!onCommandLine.isEmpty()) {
        HOSTLETLOG(WARNING) << "Credentials passed on the command line, where every local user can read them, "
                               "are ignored:"
                            << onCommandLine.join(QStringLiteral(", "));
    }

    // Library lookup of a running process cannot be redirected here: a plug-in finds the
    // program folder's libraries through its own run path, or (a copy in a profile's folder)
    // through the library path the start centre gives the loader.
    const QString globalPath = d->parameters.value(QStringLiteral("GlobalPath")).toString();
    if (!globalPath.isEmpty())
        HOSTLETLOG(DEBUG) << "GlobalPath not used as library folder:" << globalPath;
}

// The argument serves the error messages alone; what gets loaded is d->pluginFile. Success leaves
// an initialised plug-in in d->plugin, failure leaves that pointer unset and the loader ended with
// code -1.
void ZAVPluginLoader::loadPlugin(const QString &file)
{
    QObject *root = nullptr;
    // The error text is settled in order: why the file was not resolved, else why the library did
    // not load, else that its root object lacks the interface.
    QString error = d->pluginFileError;
    if (!d->pluginFile.isEmpty()) {
        // The local QPluginLoader may go out of scope: its destructor does not unload the library,
        // so the root object stays valid.
        QPluginLoader loader(d->pluginFile);
        root = loader.instance();
        if (!root)
            error = loader.errorString();
    }
    // The cast of a null root gives null too, so all three kinds of failure meet in the one branch
    // below.
    auto *plugin = qobject_cast<ZAVPluginInterface *>(root);
    if (root && !plugin)
        error = QStringLiteral("The plugin does not implement the interface %1").arg(QLatin1String(ZAVPluginInterface_iid));

    // Also after a failed load, so that the failure reaches the instance's log.
    initConfiguration();

    if (!plugin) {
        HOSTLETLOG(FATAL) << "Could not load Plugin: " << file;
        HOSTLETLOG(FATAL) << "The error message returned by the QPluginLoader is: \"" << error << "\"";
        // The texts of the message box are translated, so a language has to be in place before the
        // first tr() call.
        setUpOwnLanguage();
        // The phrase leads into the path; a blank keeps the two apart.
        QString lead = tr("KRT0533");
        if (!lead.endsWith(QLatin1Char(' ')))
            lead += QLatin1Char(' ');
        HostletInternal::showMessage(QMessageBox::Critical, kBoxTitle + QLatin1Char(':') + tr("KRT2053"),
                                     QStringLiteral("%1\n\"%2\"").arg(lead + file, error));
        d->ended = true;
        d->exitCode = -1;
        return;
    }

    // From here on commands and instance requests find the plug-in. The signal, the path and the
    // configurations are all in place before init() runs, so the plug-in can use them there.
    d->plugin = plugin;
    // The contract's tray choice reaches the plug-in through the loader's signal.
    connect(this, &ZAVPluginLoader::sysTrayEntryClicked, plugin, &ZAVPluginInterface::sysTrayEntryClicked);
    plugin->setPluginPath(QFileInfo(d->pluginFile).absolutePath());
    plugin->setConfig(globalConfigPointer().data(), instanceConfigPointer().data());
    plugin->init(d->parameters);
    // Asked for after init(), so a name that the plug-in settles during its initialisation is the
    // one used.
    QCoreApplication::setApplicationName(plugin->getPluginName());
    HOSTLETLOG(DEBUG) << "Plugin successfully loaded";
}

// Gives the loader a language for its own messages when the plug-in could not be loaded. A
// language already set in the translator is left alone.
void ZAVPluginLoader::setUpOwnLanguage()
{
    ZAVTranslator *translator = ZAVTranslator::getInstance();
    const QString language = d->parameters.value(QStringLiteral("Language")).toString();
    if (language.isEmpty() || !translator->getLanguage().isEmpty())
        return;
    const QString profilePath = d->parameters.value(QStringLiteral("ProfilePath")).toString();
    // The profile folder goes before the installation, and the first one that has the language
    // file wins. If neither has it, tr() returns its key, and the message box shows "KRT0533"
    // itself.
    for (const QString &base : {profilePath, QCoreApplication::applicationDirPath()}) {
        if (base.isEmpty())
            continue;
        translator->setBasePath(base);
        if (translator->existLanguageFile(language)) {
            translator->setupLanguage(language, QStringLiteral("Hostlet"));
            return;
        }
    }
}

// Creates both configurations from the parameters and then sets up the log. loadPlugin() calls it
// whether or not the plug-in was loaded, and before the plug-in is handed the configurations.
void ZAVPluginLoader::initConfiguration()
{
    // Configurations from an earlier call go by deferred deletion, so code further up the stack
    // that still holds one can finish with it.
    if (globalConfigPointer())
        globalConfigPointer()->deleteLater();
    if (instanceConfigPointer())
        instanceConfigPointer()->deleteLater();
    globalConfigPointer() = GetDuravo()->createGlobalConfig(d->parameters);
    instanceConfigPointer() = GetDuravo()->createInstanceConfig(d->parameters, true);

    // For this caller the log is not set up here, and the two log parameters below are not added
    // either.
    if (d->parameters.value(QStringLiteral("Caller")).toString() == QLatin1String("Marvolt"))
        return;
    ZAVConfig *instanceConfig = instanceConfigPointer().data();
    // Written back into the parameters, because LogModule::init() reads its settings from there;
    // the plug-in's init() and the instances receive the same values later. Where the
    // configuration says nothing, the level is -1 and the file age 5.
    d->parameters.insert(QStringLiteral("logLevel"),
                         instanceConfig->valueDefault(QStringLiteral("Logging/Level"), -1).toInt());
    d->parameters.insert(QStringLiteral("maxFileAge"),
                         instanceConfig->valueDefault(QStringLiteral("Logging/MaxFileAge"), 5).toInt());
    LogModule::init(d->parameters, true);
    // Comes after LogModule::init(), so that these messages go to the log just set up.
    ZAVConfig::logLastMessages(d->parameters.value(QStringLiteral("PluginName"), QStringLiteral("Hostlet")).toString());
}

// Creates the requested instances and then carries out a command given with the parameters. The
// result is true when at least one instance was created: of three requested, two may fail and the
// loader still runs.
bool ZAVPluginLoader::start()
{
    if (!d->plugin)
        return false;

    // Stays 0 in the plug-in mode, so the loop below does nothing there.
    int requested = 0;
    if (d->startMode == 0) {
        requested = d->plugin->getRequestedInstanceNumber();
        HOSTLETLOG(DEBUG) << "Requested instance number is: " << requested;
    }

    QHash<QString, QVariant> instanceArguments;
    if (d->parameters.contains(QStringLiteral("InstanceArguments"))) {
        // take() removes the encoded text from the parameters, so the instances get the decoded
        // arguments and not the raw block as well. Decoded, it is a list joined by "#ARG#", in the
        // same form as the command line.
        const QString encoded = d->parameters.take(QStringLiteral("InstanceArguments")).toString();
        QStringList parts = QString::fromLatin1(QByteArray::fromBase64(encoded.toLatin1())).split(QStringLiteral("#ARG#"));
        GetDuravo()->extractAllParameter(parts, instanceArguments);
    }
    // An instance argument wins over a command line parameter of the same name.
    const QHash<QString, QVariant> creation = mergeParameters(d->parameters, instanceArguments);

    int created = 0;
    for (int number = 0; number < requested; ++number) {
        // Readiness is not checked here: a second instance would be refused while the first is
        // still starting. A failed one does not stop the loop.
        if (loadInstance(creation, false)) {
            HOSTLETLOG(DEBUG) << "Instance number " << number << " has been created";
            ++created;
        } else {
            HOSTLETLOG(ERROR) << "Instance number " << number << " could not be created";
        }
    }

    // A command handed over as instance argument counts as if it stood on the command line.
    if (creation.contains(QStringLiteral("IPCComand"))) {
        const QString command = creation.value(QStringLiteral("IPCComand")).toString();
        // Takes the same way as a command from the channel, encoded as UTF-8 because the receiver
        // decodes it so. With "REQUEST=PLUGININFORMATION#SEP#EXIT" in the plug-in mode the
        // information is sent, the exit sequence leaves code 0 pending, and run() returns 0
        // although no instance exists.
        receivedIpcData(COMDataContainer::DataComplete, COMData(command.toUtf8()));
    }
    return created > 0;
}

int ZAVPluginLoader::run()
{
    if (d->ended)
        return d->exitCode;
    const bool started = start();
    // A pending exit counts before the result of start(): an instance that came up and finished at
    // once gives the code of the plug-in's deInit(). Without a pending exit and without an
    // instance the result is -1.
    if (d->exitPending || !started) {
        // No event loop follows: objects handed to deferred deletion (refused or finished
        // instances) still get their destructors.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return d->exitPending ? d->exitCode : -1;
    }
    // The flag has to frame exec() exactly: endApplication() chooses by it between leaving the
    // loop and storing the code for run().
    d->inEventLoop = true;
    const int code = QCoreApplication::exec();
    d->inEventLoop = false;
    return code;
}

bool ZAVPluginLoader::hasEnded() const
{
    return d->ended;
}

int ZAVPluginLoader::getExitCode() const
{
    return d->exitCode;
}

// The one way by which the instances, the exit sequence and the termination path end the process.
// It returns to its caller in both cases; the process ends later, when control is back in run().
void ZAVPluginLoader::endApplication(int code)
{
    if (d->inEventLoop) {
        QCoreApplication::exit(code);
        return;
    }
    // Before the event loop an exit would be lost; run() returns the first code asked for.
    if (!d->exitPending) {
        d->exitPending = true;
        d->exitCode = code;
    }
}

// Runs on aboutToQuit, after the loop has ended. exec() still delivers deferred deletions after
// this signal, so deleteLater() takes effect for the windows and the channel.
void ZAVPluginLoader::cleanupApplication()
{
    for (const QPointer<ZAVWindowTemplate> &window : qAsConst(d->mainWindows)) {
        if (window)
            window->deleteLater();
    }
    d->mainWindows.clear();
    d->subWindows.clear();
    if (d->ipc) {
        d->ipc->closeChannel(kChannelCloseWaitMs);
        d->ipc->disconnect();
        d->ipc->deleteLater();
        // A null channel makes sendIpc() return false from now on and tells the destructor that
        // nothing is left to close.
        d->ipc = nullptr;
    }
}

QHash<QString, QVariant> ZAVPluginLoader::mergeParameters(const QHash<QString, QVariant> &parameters,
                                                          const QHash<QString, QVariant> &overrides)
{
    // Works on a copy and leaves both inputs unchanged: "Language=de" overridden by "Language=en"
    // gives "en", and names found on one side alone are kept.
    QHash<QString, QVariant> merged = parameters;
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    return merged;
}

// ---------------------------------------------------------------------------------------------
// Accessors

ZAVConfig *ZAVPluginLoader::getGlobalConfig()
{
    return globalConfigPointer().data();
}

ZAVConfig *ZAVPluginLoader::getInstanceConfig()
{
    return instanceConfigPointer().data();
}

ZAVPluginInterface *ZAVPluginLoader::getPlugin() const
{
    return d->plugin.data();
}

QList<ZAVInstanceInterface *> ZAVPluginLoader::getInstances() const
{
    // The list is a copy, but its pointers are not guarded: an instance that finishes afterwards
    // is deleted by the event loop, so the result should not be kept.
    return d->instances;
}

QHash<QString, QVariant> ZAVPluginLoader::getParameters() const
{
    return d->parameters;
}

QString ZAVPluginLoader::getPluginFile() const
{
    return d->pluginFile;
}

QString ZAVPluginLoader::getPluginName() const
{
    return d->pluginName;
}

QString ZAVPluginLoader::getInstanceKey() const
{
    return d->instanceKey;
}

int ZAVPluginLoader::getStartMode() const
{
    return d->startMode;
}

QString ZAVPluginLoader::getStyleName() const
{
    return d->styleName;
}

QString ZAVPluginLoader::getStyleSheet() const
{
    return d->styleSheet;
}

ProxyStyle *ZAVPluginLoader::getStyle() const
{
    return d->style.data();
}

QHash<QString, QVariant> ZAVPluginLoader::getStyleParameters() const
{
    return d->styleParameters;
}

COMIPCChannel *ZAVPluginLoader::getIpcChannel() const
{
    return d->ipc;
}

// Windows destroyed in the meantime leave null entries in the list until it is tidied, so they are
// left out here; the same holds for the sub-windows below.
QList<ZAVWindowTemplate *> ZAVPluginLoader::getMainWindows() const
{
    QList<ZAVWindowTemplate *> windows;
    for (const QPointer<ZAVWindowTemplate> &window : d->mainWindows) {
        if (window)
            windows.append(window.data());
    }
    return windows;
}

QList<ZAVMdiSubWindow *> ZAVPluginLoader::getSubWindows() const
{
    QList<ZAVMdiSubWindow *> windows;
    for (const QPointer<ZAVMdiSubWindow> &window : d->subWindows) {
        if (window)
            windows.append(window.data());
    }
    return windows;
}

bool ZAVPluginLoader::usageTimeoutElapsed() const
{
    // Without a plug-in the answer is false, so commands are not blocked for that reason.
    return d->plugin && d->plugin->isUsageTimeoutElapsed();
}

// ---------------------------------------------------------------------------------------------
// Plug-in information and instances

void ZAVPluginLoader::sendPluginInformation()
{
    // Without a channel or a plug-in the request is dropped without a word.
    if (!d->ipc || !d->plugin)
        return;
    ZAVPluginInterface *plugin = d->plugin.data();
    QStringList items;
    items << QStringLiteral("PLUGINNAME=") + plugin->getPluginName()
          << QStringLiteral("PLUGININTERNALNAME=") + plugin->getPluginInternalName()
          << QStringLiteral("PLUGINVERSION=") + plugin->getPluginVersion()
          << QStringLiteral("PLUGININTERNALVERSION=") + plugin->getPluginInternalVersion()
          << QStringLiteral("PLUGININFO=") + plugin->getPluginInfo()
          << QStringLiteral("INSTANCELABEL=") + plugin->getInstanceLabel(d->parameters);
    // Whatever lacks the service flag is reported as GUI; there is no third answer.
    const bool service = plugin->getPluginType().testFlag(ZAVPluginInterface::ServicePlugin);
    items << (service ? QStringLiteral("PLUGINTYPE=SERVICE") : QStringLiteral("PLUGINTYPE=GUI"));
    sendIpc(items.join(QStringLiteral("#SEP#")));
}

bool ZAVPluginLoader::loadInstance(QHash<QString, QVariant> arguments)
{
    // The form that the createNewSession signal of a GUI instance is connected to: a session
    // opened from a running one does not have to wait for the first instance to be ready.
    return loadInstance(arguments, false);
}

// Creates one instance, wires it by its kind and starts it. False means that none was added, or
// that it has already gone again. A refusal brings the running window forward, while a missing
// plug-in or a failed creation also ends the application with -1.
bool ZAVPluginLoader::loadInstance(QHash<QString, QVariant> arguments, bool checkReadiness)
{
    // Creating an instance can run an event loop of its own, for instance in a dialog, and a
    // second request may arrive there. Each way out below has to reset the flag, or all later
    // requests would be refused.
    if (d->starting) {
        HOSTLETLOG(WARNING) << " Unable to create instance, another instance is currently starting.";
        showCurrentInstance();
        return false;
    }
    d->starting = true;

    ZAVPluginInterface *plugin = d->plugin.data();
    if (!plugin) {
        HOSTLETLOG(FATAL) << "Could not create Instance while the plugin hasn't been loaded yet";
        HostletInternal::showMessage(QMessageBox::Critical, kBoxTitle + QLatin1Char(':') + tr("KRT2053"),
                                     tr("KRT0533") + QLatin1Char('\n') + d->pluginName);
        d->starting = false;
        endApplication(-1);
        return false;
    }
    HOSTLETLOG(DEBUG) << "Try to create an instance: " << arguments.value(QStringLiteral("InstanceKey")).toString()
                      << " of plugin: " << plugin->getPluginName();

    const int count = d->instances.size();
    // With a maximum of 1 and one instance running, 1 <= 1 refuses the request. The exception
    // property refuses it as well, whatever the number, with the same log line.
    if (plugin->getMaxInstanceNumber() <= count || qApp->property("IsExceptionOccured").toBool()) {
        HOSTLETLOG(WARNING) << QStringLiteral(": Could not create Instance while the max. number of instances has "
                                              "been reached at %1 instances. Show the running instance.")
                                   .arg(count);
        showCurrentInstance();
        d->starting = false;
        return false;
    }

    // Asked for by the CREATE command. The first instance stands for all: while it is starting or
    // shutting down, no further one is created beside it.
    if (checkReadiness && !d->instances.isEmpty()) {
        const ZAVInstanceInterface::State state = d->instances.first()->getState();
        if (state == ZAVInstanceInterface::NotInstantiated || state == ZAVInstanceInterface::Instantiating
            || state == ZAVInstanceInterface::Shuttingdown) {
            HOSTLETLOG(WARNING) << " Unable to create instance, instance not ready, state: " << int(state);
            showCurrentInstance();
            d->starting = false;
            return false;
        }
    }

    ZAVInstanceInterface *instance = plugin->createInstance(arguments);
    if (!instance) {
        HOSTLETLOG(FATAL) << "Could not create Instance of Plugin: " << d->pluginName;
        HostletInternal::showMessage(QMessageBox::Critical, kBoxTitle + QLatin1Char(':') + tr("KRT2053"),
                                     QStringLiteral("Could not create instance of plugin: %1. \n").arg(d->pluginName));
        d->starting = false;
        endApplication(-1);
        return false;
    }
    // Listed before it starts, so that finishInstance() finds it if it finishes during the start;
    // the check after startInstance() relies on this.
    d->instances.append(instance);

    // The kind is told by the class name of the direct base in Qt's meta-object. A plug-in class
    // that derives from one of the two interfaces through a further Q_OBJECT class shows that
    // class's name here and ends up in the last branch.
    const QMetaObject *base = instance->metaObject()->superClass();
    const QByteArray kind = base ? QByteArray(base->className()) : QByteArray();
    if (kind == "GUIInstanceInterface") {
        auto *gui = static_cast<GUIInstanceInterface *>(instance);
        // Connected before the start, because the instance may add its windows or report a state
        // while startInstance() is running.
        wireGuiInstance(gui);
        gui->startInstance();
        // The instance may have finished while it started.
        if (!d->instances.contains(instance)) {
            HOSTLETLOG(DEBUG) << "Instance creation was aborted during initialisation.";
            d->starting = false;
            // Nothing to delete here: finishInstance() has removed the instance and scheduled its
            // deletion.
            return false;
        }
        HOSTLETLOG(DEBUG) << "Object of InstanceHandler has been created successfully";
        d->starting = false;
        return true;
    }
    if (kind == "SRVInstanceInterface") {
        auto *service = static_cast<SRVInstanceInterface *>(instance);
        connect(service, &ZAVInstanceInterface::changedState, this, &ZAVPluginLoader::changedState);
        // The plug-in is shared by its instances, so each further one would add the same
        // connection again; UniqueConnection keeps one update from sending the information several
        // times.
        connect(plugin, &ZAVPluginInterface::updatePluginInformation, this, &ZAVPluginLoader::sendPluginInformation,
                Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
        // Reset before start(), unlike in the GUI branch: a request that comes in while the
        // service starts is not turned away by this flag.
        d->starting = false;
        if (service->start())
            return true;
        // The plug-in never finishes a service that did not start: it goes like a refused instance.
        d->instances.removeAll(service);
        service->deleteLater();
        return false;
    }

    // Neither kind: it could never be wired or ended, and would keep the process alive.
    const QString text = QStringLiteral("Could not load plugin \"%1\" as its interface is not valid!").arg(d->pluginName);
    HOSTLETLOG(FATAL) << text;
    // Taken out of the list before the box opens, since the box runs an event loop in which other
    // code may go through the instances.
    d->instances.removeAll(instance);
    instance->deleteLater();
    HostletInternal::showMessage(QMessageBox::Warning, kBoxTitle + QStringLiteral(": Programm Warning"), text);
    d->starting = false;
    return false;
}

void ZAVPluginLoader::wireGuiInstance(GUIInstanceInterface *instance)
{
    using Hash = QHash<QString, QVariant>;
    connect(instance, &GUIInstanceInterface::addWidgetStorage, this,
            QOverload<WidgetStorage *>::of(&ZAVPluginLoader::addWidgetStorage));
    connect(instance, &GUIInstanceInterface::removeWidgetStorage, this, &ZAVPluginLoader::removeWidgetStorage);
    connect(instance, &GUIInstanceInterface::changedWidgetStorage, this, &ZAVPluginLoader::changedWidgetStorage);
    connect(instance, &GUIInstanceInterface::activateWidgetStorage, this, &ZAVPluginLoader::activateWidgetStorage);
    connect(instance, &GUIInstanceInterface::saveWindowSettings, this, &ZAVPluginLoader::saveWindowSettings);
    connect(instance, &GUIInstanceInterface::restoreWindowSettings, this, &ZAVPluginLoader::restoreWindowSettings);
    connect(instance, &GUIInstanceInterface::updatesEnabled, this, &ZAVPluginLoader::updatesEnabled);
    connect(instance, &ZAVInstanceInterface::changedState, this, &ZAVPluginLoader::changedState);
    // The overload is named because loadInstance() and updateStyle() each have several forms, and
    // a plain member pointer would be ambiguous.
    connect(instance, &GUIInstanceInterface::createNewSession, this, QOverload<Hash>::of(&ZAVPluginLoader::loadInstance));
    // Queued, so that the style is exchanged from the event loop, after the widget code that
    // emitted the signal has returned.
    connect(instance, &GUIInstanceInterface::updateStyle, this, QOverload<Hash>::of(&ZAVPluginLoader::updateStyle),
            Qt::QueuedConnection);
    connect(instance, &GUIInstanceInterface::signalShowVodevEverer, this, &ZAVPluginLoader::showVodevEverer);
    connect(d->plugin.data(), &ZAVPluginInterface::updatePluginInformation, this, &ZAVPluginLoader::sendPluginInformation,
            Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    connect(instance, &GUIInstanceInterface::receivedIPCAction, this, &ZAVPluginLoader::receivedIPCActionSlot);
    // Connections need no undoing when an instance goes: Qt drops them with the sender.
    connect(instance, &GUIInstanceInterface::saveCustomState, this, &ZAVPluginLoader::slotSaveCustomState);
}

void ZAVPluginLoader::changedState(ZAVInstanceInterface::State state)
{
    HOSTLETLOG(DEBUG) << "Instance signaled: " << ZAVInstanceInterface::stateName(state);
    // sender() is valid just while a slot is being called through a signal, so this method cannot
    // be called directly to report a state.
    QObject *origin = sender();
    if (!dynamic_cast<ZAVInstanceInterface *>(origin)) {
        HOSTLETLOG(WARNING) << "Cannot apply state changes while the sender of this signal could not be determined. "
                               "Sender: "
                            << (origin ? origin->objectName() : QString());
    }
    // An unknown sender is logged but does not stop here: finishInstance() then removes nothing
    // and still ends the application if no instance is left.
    if (state == ZAVInstanceInterface::Finished)
        finishInstance(origin);
}

// Removes a finished instance and, if it was the last, deinitialises the plug-in and ends the
// application. With two instances the first to finish returns at the check in the middle and the
// second goes on to the end.
void ZAVPluginLoader::finishInstance(QObject *origin)
{
    if (auto *instance = dynamic_cast<ZAVInstanceInterface *>(origin)) {
        // The count guards against a repeated report: the second time nothing is removed, so no
        // second deletion is asked for.
        if (d->instances.removeAll(instance) > 0) {
            // The host no longer touches a finished instance; deferred, because it is still
            // emitting, and safe beside the plug-in's own deleteLater.
            instance->deleteLater();
        }
    }
    if (!d->instances.isEmpty() || d->ending)
        return;
    // Set before deInit(), so that a state reported from within it cannot bring control here again
    // and deinitialise the plug-in twice.
    d->ending = true;
    const int code = d->plugin ? d->plugin->deInit() : 0;
    HOSTLETLOG(DEBUG) << "All instances are finished, exit application";
    // Ended on a termination request, the process reports success whatever the plug-in says.
    endApplication(d->terminating ? 0 : code);
}

void ZAVPluginLoader::showCurrentInstance()
{
    // A window that blocks the others (a logon dialog that asks) is the one to come forward: the
    // user can do nothing in a window it blocks.
    QWidget *shown = QApplication::activeModalWidget();
    if (shown && !shown->testAttribute(Qt::WA_WState_Visible))
        shown = nullptr;
    if (!shown) {
        // Without a modal window the first visible top-level window in Qt's list is taken; with
        // several windows open, the list's order decides.
        const QWidgetList topLevels = QApplication::topLevelWidgets();
        for (QWidget *widget : topLevels) {
            if (widget->testAttribute(Qt::WA_WState_Visible)) {
                shown = widget;
                break;
            }
        }
    }
    if (!shown)
        return;
    // A window closed by the user's window manager may only have been minimised (the print
    // manager's control window keeps running so): where no task bar offers it again, the next
    // start is the user's way back to it.
    if (shown->windowState() & Qt::WindowMinimized) {
        HOSTLETLOG(DEBUG) << "The running instance's window " << shown->windowTitle() << " is minimised; it is restored.";
        // Clears the minimised bit alone, so a window that was maximised comes back maximised.
        shown->setWindowState(shown->windowState() & ~Qt::WindowMinimized);
    }
    shown->show();
    // Shown by Qt's reckoning, yet on no screen (a window manager passed over its map request):
    // the window system is asked to map it again, which a window already on screen ignores.
    QWindow *window = shown->windowHandle();
    // A minimised window is unexposed for a good reason and is left out; handle() is null as long
    // as no native window has been created.
    if (window && !window->isExposed() && !(window->windowStates() & Qt::WindowMinimized) && window->handle()) {
        HOSTLETLOG(WARNING) << "The running instance's window " << window->title()
                            << " is not on the screen; it is shown anew.";
        // Goes to the platform window directly, because show() does nothing for a widget that Qt
        // already counts as visible.
        window->handle()->setVisible(true);
    }
    shown->activateWindow();
    shown->raise();
}

// ---------------------------------------------------------------------------------------------
// IPC with the start centre

void ZAVPluginLoader::initIPC(const QString &serverId, const QString &clientId)
{
    // Without both ids the loader runs on its own: the channel stays null, and the sending methods
    // report that nothing was sent.
    if (serverId.isEmpty() || clientId.isEmpty())
        return;
    d->ipc = new COMIPCChannel(COMChannel::COMOptions(COMChannel::LocalClient), QStringLiteral("SERVERNAME=") + serverId);
    // Both signals are connected before the channel starts, so that nothing received early is
    // missed.
    connect(d->ipc, &COMIPCChannel::signalReceiveData, this, &ZAVPluginLoader::receivedIpcData);
    // A queued delivery between threads has to copy its arguments, which Qt can do just for
    // registered types; without this the state changes would not arrive.
    qRegisterMetaType<QLocalSocket::LocalSocketState>("QLocalSocket::LocalSocketState");
    connect(d->ipc, &COMIPCChannel::signalSocketStateChanged, this, &ZAVPluginLoader::startCentreConnectionChanged);
    d->ipc->start(QThread::InheritPriority);
    // The channel connects before it reports state changes: a connection made already counts.
    d->startCentreConnected = d->ipc->getSocketState() == QLocalSocket::ConnectedState;
    // The order on the wire is "INITIPC" and then the client id, as two separate messages; in the
    // plug-in mode the id is sent alone.
    if (d->startMode == 0)
        sendIpc(QStringLiteral("INITIPC"));
    const QString hello = QStringLiteral("CLIENTID=") + clientId;
    sendIpc(hello);
    HOSTLETLOG(DEBUG) << "Init IPC: " << hello;
}

namespace {
// The time the instances get to end on their own after a termination request.
constexpr int kTerminationGraceMs = 2000;
} // namespace

// Reached on SIGTERM and when the connection to the start centre is lost. It asks all windows to
// close and leaves the rest to a timer, so it returns while the instances are still ending.
void ZAVPluginLoader::closeOnTerminationRequest()
{
    // A second request changes nothing: the timer of the first is already running.
    if (d->terminating)
        return;
    d->terminating = true;
    HOSTLETLOG(INFO) << "Termination requested, closing all windows without a question.";
    // Said here, while the plug-ins still log: the process's end waits for such work.
    const ZAVEndGrace::Pending held = ZAVEndGrace::pending();
    if (held.held)
        HOSTLETLOG(WARNING) << "The end waits for work that must not be cut: " << ZAVEndGrace::describe(held) << '.';
    // Every window closes without asking; a session signs off from every host it holds.
    const QList<QPointer<ZAVWindowTemplate>> windows = d->mainWindows;
    for (const QPointer<ZAVWindowTemplate> &window : windows) {
        if (window)
            window->setCloseFlags(GUIInstanceInterface::CloseFlags(GUIInstanceInterface::CloseWithoutQuestion
                                                                   | GUIInstanceInterface::CloseAllSessions));
    }
    closeAllWindows();
    // Instances that end on their own end the process through finishInstance; whatever is left
    // after the grace (a sign-off that a host gone does not answer, a window that stays) is shut
    // down then.
    d->mainWindows.removeAll(QPointer<ZAVWindowTemplate>());
    // Even a delay of 0 goes through the event loop, so events already posted get their turn
    // first. The 2000 ms lie well below the 8 seconds after which the watchdog ends the process on
    // SIGTERM.
    QTimer::singleShot(d->mainWindows.isEmpty() ? 0 : kTerminationGraceMs, this, &ZAVPluginLoader::endOnTermination);
}

// The hard end after the grace, also used by closeAllInstances() for services that stay. If the
// end is already under way, the shutdown is skipped and just the exit is asked for again.
void ZAVPluginLoader::endOnTermination()
{
    if (!d->ending) {
        // Set first, so that an instance finishing inside shutdown() does not make
        // finishInstance() deinitialise the plug-in, which is done below.
        d->ending = true;
        const QList<ZAVInstanceInterface *> instances = d->instances;
        for (ZAVInstanceInterface *instance : instances) {
            // Shutting one instance down may finish others. The copy keeps the loop steady, and
            // this check keeps it from touching one that has left the list.
            if (d->instances.contains(instance))
                instance->shutdown(ZAVInstanceInterface::Immediate);
        }
        HOSTLETLOG(INFO) << "Ending on the termination request: " << instances.size() << " instance(s) shut down";
        if (d->plugin)
            d->plugin->deInit();
    }
    endApplication(0);
    // A dialog of the start sequence runs an event loop of its own: it ends too.
    if (!d->inEventLoop)
        QCoreApplication::exit(0);
}

void ZAVPluginLoader::startCentreConnectionChanged(QLocalSocket::LocalSocketState state)
{
    // A state change may still be on its way when the channel has been given up; with the pointer
    // null or the sender a different object it is ignored.
    if (sender() != d->ipc || !d->ipc)
        return;
    if (state == QLocalSocket::ConnectedState) {
        d->startCentreConnected = true;
        return;
    }
    // Losing the connection counts just after there was one, so a channel that never connected
    // does not close the plug-in. An end already begun is not started again.
    if (state != QLocalSocket::UnconnectedState || !d->startCentreConnected || d->ending || d->terminating)
        return;
    d->startCentreConnected = false;
    // A start centre runs a plug-in as a service through the service controller, never through a
    // loader of its own: whatever the plug-in's type, a loader it started goes with it.
    HOSTLETLOG(INFO) << "The start centre has ended; closing the plug-in.";
    closeOnTerminationRequest();
}

// True means that the text was handed to the channel, not that it has arrived. Nothing is stored
// for later when there is no channel.
bool ZAVPluginLoader::sendIpc(const QString &text)
{
    if (!d->ipc)
        return false;
    d->ipc->sendData(COMData(text.toUtf8()));
    return true;
}

// Splits a message and carries out its commands in their order; unknown keys are passed over after
// being logged. start() calls it too, before the event loop runs.
void ZAVPluginLoader::receivedIpcData(COMDataContainer::DataStates states, COMData data)
{
    // Parts of a message still under way are ignored; the work is done once, when the whole text
    // is there.
    if (!states.testFlag(COMDataContainer::DataComplete))
        return;
    QStringList skipped;
    const QList<HostletInternal::IpcCommand> commands =
        HostletInternal::splitIpcMessage(QString::fromUtf8(data.getData()), &skipped);
    for (const QString &part : qAsConst(skipped))
        HOSTLETLOG(DEBUG) << "Skip empty IPC command: " << HostletInternal::maskSecrets(part);

    for (const HostletInternal::IpcCommand &command : commands) {
        const QString &key = command.key;
        const QString &value = command.value;
        // A style sheet is left out of the log here, as it can be very long.
        if (!key.contains(QLatin1String("STYLESHEET")))
            HOSTLETLOG(DEBUG) << "Incoming IPC: " << key << " values: " << HostletInternal::maskSecrets(value);
        auto is = [&key](const char *verb) { return key.compare(QLatin1String(verb), Qt::CaseInsensitive) == 0; };
        // Asked anew for each command, since an earlier one in the same message may have changed
        // the answer.
        const bool blocked = usageTimeoutElapsed();

        if (is("REQUEST")) {
            // "EXIT" has an effect just beside "PLUGININFORMATION": "REQUEST=EXIT" alone does
            // nothing.
            if (!HostletInternal::valueListContains(value, QStringLiteral("PLUGININFORMATION")) || blocked)
                continue;
            sendPluginInformation();
            if (HostletInternal::valueListContains(value, QStringLiteral("EXIT")))
                runExitSequence();
        } else if (is("CALL")) {
            if (!HostletInternal::valueListContains(value, QStringLiteral("CONFIGDIALOG")))
                continue;
            // Once the usage time has elapsed, CALL and CREATE bring the running window forward
            // instead of acting; most other commands are dropped silently.
            if (blocked) {
                showCurrentInstance();
                continue;
            }
            if (d->plugin)
                d->plugin->configureInstance(d->instanceKey, QStringLiteral("CONFIG"));
            // Sent after the dialog, so that a label changed in the configuration is already part
            // of the information.
            sendPluginInformation();
            if (HostletInternal::valueListContains(value, QStringLiteral("EXIT")))
                runExitSequence();
        } else if (is("CREATE")) {
            // A search within the text and not a list comparison, because the arguments follow in
            // the same value, as in "INSTANCE#ARG#-InstanceKey=k1".
            if (!value.contains(QLatin1String("INSTANCE"), Qt::CaseInsensitive))
                continue;
            if (blocked) {
                showCurrentInstance();
                continue;
            }
            QStringList parts = value.split(QStringLiteral("#ARG#"));
            QHash<QString, QVariant> arguments;
            GetDuravo()->extractAllParameter(parts, arguments);
            // The arguments override the loader's own parameters for this instance alone;
            // d->parameters stays as it is.
            loadInstance(mergeParameters(d->parameters, arguments), true);
        } else if (is("CLOSE")) {
            // Not tied to the usage timeout: the start centre can close the instances even when
            // the other commands are blocked.
            if (value.contains(QLatin1String("ALLINSTANCES"), Qt::CaseInsensitive))
                closeAllInstances();
        } else if (is("LANGUAGE")) {
            if (!blocked && d->plugin)
                d->plugin->setLanguage(value);
        } else if (is("STYLE")) {
            if (!blocked && value != d->styleName) {
                d->styleName = value;
                createStyle();
            }
        } else if (is("STYLESHEET")) {
            if (!blocked && value != qApp->styleSheet()) {
                qApp->setStyleSheet(value);
                // Has to be stored before updateStyle(), which builds the wanted sheet from it and
                // would otherwise put the former one back.
                d->styleSheet = value;
                HOSTLETLOG(DEBUG) << "Set Stylesheet";
                updateStyle(QHash<QString, QVariant>());
            }
        } else if (is("SYSTRAYENTRYCLICKED")) {
            if (blocked)
                continue;
            emit sysTrayEntryClicked(value);
            // The acknowledgement follows the emit, so slots connected directly have finished by
            // then.
            sendIpc(QStringLiteral("ACK=SYSTRAYENTRYCLICKED"));
        }
    }
}

namespace {
// Tells the kind by the same base class name as loadInstance(), so both agree on what a service
// is.
bool isService(ZAVInstanceInterface *instance)
{
    const QMetaObject *base = instance->metaObject()->superClass();
    return base && qstrcmp(base->className(), "SRVInstanceInterface") == 0;
}
} // namespace

void ZAVPluginLoader::closeAllInstances()
{
    // GUI instances are reached through their windows, which may still ask the user; services have
    // none and are shut down one by one below.
    closeAllWindows();
    const QList<ZAVInstanceInterface *> instances = d->instances;
    for (ZAVInstanceInterface *instance : instances) {
        if (!d->instances.contains(instance) || !isService(instance))
            continue;
        HOSTLETLOG(INFO) << "Closing the service instance on the start centre's request.";
        instance->shutdown(ZAVInstanceInterface::Clean);
    }
    // A service that does not end on its own (one stopped already, one still starting) would
    // keep the process, and the start centre's entry, alive for good: where nothing but such
    // services is left, the process ends after the grace as on a termination request. A window
    // kept open, or a session still signing off, keeps it as before.
    QTimer::singleShot(kTerminationGraceMs, this, [this] {
        d->mainWindows.removeAll(QPointer<ZAVWindowTemplate>());
        // The empty list needs its own test, since all_of() is true for it. One GUI instance left,
        // or one open window, is enough to keep the process running.
        if (d->ending || d->instances.isEmpty() || !d->mainWindows.isEmpty()
            || !std::all_of(d->instances.cbegin(), d->instances.cend(), isService))
            return;
        HOSTLETLOG(WARNING) << "The service instances did not end on the start centre's close request: "
                            << d->instances.size() << " left; the process ends.";
        endOnTermination();
    });
}

// Ends a run that was just to answer a request. Replies have to be sent before the call, as the
// channel is gone afterwards.
void ZAVPluginLoader::runExitSequence()
{
    if (d->ipc) {
        d->ipc->closeChannel(kChannelCloseWaitMs);
        d->ipc->disconnect();
        d->ipc->deleteLater();
        d->ipc = nullptr;
    }
    if (d->plugin)
        d->plugin->deInit();
    // An instance that finishes later then leaves the exit code alone; what deInit() returned is
    // not used on this path.
    d->ending = true;
    endApplication(0);
}

void ZAVPluginLoader::receivedIPCActionSlot(QString command)
{
    if (!sendIpc(command))
        HOSTLETLOG(WARNING) << "Could not send the command to vodev everer while the connection has not been established";
}

void ZAVPluginLoader::balloonMessage(QString title, QString text, QSystemTrayIcon::MessageIcon icon, int seconds)
{
    // Stricter than the other senders: the channel has to be connected, not merely exist.
    if (!d->ipc || d->ipc->getSocketState() != QLocalSocket::ConnectedState) {
        HOSTLETLOG(ERROR) << "IPC has not been established, unable to send balloon message";
        return;
    }
    HOSTLETLOG(DEBUG) << "Sending balloon messsage " << text << " of type " << int(icon) << " with title " << title
                      << " and " << seconds << "seconds to display";
    // One arg() call: chained calls would fill a "%3" or "%4" inside the title or text.
    sendIpc(QStringLiteral("BALLOONMSG=%1#SEP#%2#SEP#%3#SEP#%4")
                .arg(title, text, QString::number(int(icon)), QString::number(seconds)));
}

void ZAVPluginLoader::sysTray(bool enable)
{
    if (!sendIpc(QStringLiteral("SYSTRAY=") + (enable ? QStringLiteral("ENABLE") : QStringLiteral("DISABLE")))) {
        HOSTLETLOG(ERROR) << "IPC has not been established, unable to send systray entry";
        return;
    }
    if (enable)
        HOSTLETLOG(DEBUG) << "Enabling Systray icon entry for this plugin";
    else
        HOSTLETLOG(DEBUG) << "Disabling Systray icon entry for this plugin";
}

void ZAVPluginLoader::addSysTrayEntry(QString entry)
{
    // An entry that could not be sent is not kept, so the caller has to add it again once a
    // channel exists.
    if (!sendIpc(QStringLiteral("ADDSYSTRAYENTRY=") + entry)) {
        HOSTLETLOG(WARNING) << "Could not send systray entry to vodev everer while the connection has not been "
                               "established";
        return;
    }
    HOSTLETLOG(DEBUG) << "Adding entry \"" << entry << "\" to the systray";
}

void ZAVPluginLoader::removeSysTrayEntry(QString entry)
{
    if (!sendIpc(QStringLiteral("REMOVESYSTRAYENTRY=") + entry)) {
        HOSTLETLOG(WARNING) << "Could not send the systray entry to be removed to vodev everer while the connection "
                               "has not been established";
        return;
    }
    HOSTLETLOG(DEBUG) << "Removing entry \"" << entry << "\" to the systray";
}

void ZAVPluginLoader::showVodevEverer()
{
    if (!sendIpc(QStringLiteral("CALL=SHOWSTRCTR"))) {
        HOSTLETLOG(WARNING) << "Could not send the show vodev everer request to vodev everer while the connection has "
                               "not been established";
        return;
    }
    HOSTLETLOG(DEBUG) << "Sending the show vodev everer request to the vodev everer.";
}

// ---------------------------------------------------------------------------------------------
// Style

void ZAVPluginLoader::applyStyle(ProxyStyle *style)
{
    HOSTLETLOG(DEBUG) << "Create style: " << d->styleName << " created style: " << styleClassName(style);
    // QApplication takes ownership of the style and deletes the one before, so d->style has to
    // follow at once.
    QApplication::setStyle(style);
    d->style = style;
}

void ZAVPluginLoader::createStyle()
{
    applyStyle(StyleFactory::createStyle(d->styleName));
    // Scroll bar extent and icon size live in the style object, so the fresh one has to be given
    // them again from the stored parameters.
    updateStyle(QHash<QString, QVariant>());
}

void ZAVPluginLoader::updateStyle()
{
    updateStyle(QHash<QString, QVariant>());
}

// Brings style sheet, scroll bars and icon size in line with the stored values. It can be called
// repeatedly, as the sheet and the extent are touched just when they differ.
void ZAVPluginLoader::updateStyle(QHash<QString, QVariant> parameters)
{
    // An empty set means "apply again what is known"; a filled one replaces the former set as a
    // whole and is not merged into it.
    if (!parameters.isEmpty())
        d->styleParameters = parameters;

    // The sheet from the parameters is appended to the start centre's: "A" and "B" give "AB", and
    // for equal selectors the later rule wins.
    QString wanted = d->styleSheet;
    if (d->styleParameters.contains(QStringLiteral("StyleSheet")))
        wanted += d->styleParameters.value(QStringLiteral("StyleSheet")).toString();
    if (qApp->styleSheet() != wanted) {
        // The style is built anew just for new parameters whose sheet differs from the current
        // one; a repeated call with the stored ones changes the sheet alone.
        if (!parameters.isEmpty())
            applyStyle(StyleFactory::createStyle(d->styleName));
        qApp->setStyleSheet(wanted);
    }

    if (d->style && d->styleParameters.contains(QStringLiteral("ScrollBarExtent"))) {
        const int extent = d->styleParameters.value(QStringLiteral("ScrollBarExtent")).toInt();
        if (extent != d->style->getScrollBarExtent()) {
            d->style->setScrollBarExtent(extent);
            for (const QPointer<ZAVWindowTemplate> &window : qAsConst(d->mainWindows)) {
                if (!window)
                    continue;
                // Layouts keep the size hints they have asked for, so existing scroll bars have to
                // announce the new extent themselves.
                const QList<QScrollBar *> bars = window->findChildren<QScrollBar *>();
                for (QScrollBar *bar : bars)
                    bar->updateGeometry();
            }
        }
    }
    if (d->style && d->styleParameters.contains(QStringLiteral("ToolButtonIconSize")))
        d->style->setToolButtonIconSize(d->styleParameters.value(QStringLiteral("ToolButtonIconSize")).toInt());
}
