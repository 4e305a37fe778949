/*
 * Turns the command line into a parameter hash, sets up configuration, crash handler and log from
 * it, and then runs one plug-in's instance as a service. The constructor does the set-up in that
 * order, since later steps read what earlier ones stored. createApplication() then calls
 * loadPlugin(), which fills plugin and instance and takes the service name from the plug-in;
 * installing and uninstalling pass through the same step. start() and stop() forward to that
 * instance, and the destructor deletes it before the log closes.
 */
#include "zavpluginservice.h"

#include "dumpwriter.h"
#include "duravo.h"
#include "logmodule.h"
#include "srvinstanceinterface.h"
#include "zavconfig.h"
#include "zavpluginfile.h"
#include "zavplugininterface.h"

#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

#define DAEMONETLOG(level) ZAVLOG(level, QStringLiteral("Daemonet"))

namespace {

// Becomes part of the crash report's file name. It must hold no underscore, because
// versionOfReport() cuts the version out between the last two underscores.
const char kVersion[] = "1.6.10.24";

// What a log line may show of a parameter.
QString shownValue(const QString &key, const QString &value)
{
    // An empty password is shown as empty, so the log still tells that none was given.
    return key == QLatin1String("ServicePassword") && !value.isEmpty() ? QStringLiteral("********") : value;
}

} // namespace

ZAVPluginService::ZAVPluginService(int argc, char **argv)
    : QtService<QCoreApplication>(argc, argv, QStringLiteral("Zav Service Loader"))
    , mArgc(argc)
    , mArgv(argv)
{
    setLogModule(QStringLiteral("Daemonet"));
    // Must come first: both configurations below are created from the parameters it fills.
    parseParameters(argc, argv);

    globalConfig = GetDuravo()->createGlobalConfig(parameters);
    instanceConfig = GetDuravo()->createInstanceConfig(parameters, true);

    const bool fullDump =
        globalConfig ? globalConfig->valueDefault(QStringLiteral("General/DumpWriter/WriteFullDump"), false).toBool() : false;
    // The dump lies beside the program whatever folder it was started from.
    QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // canonicalFilePath() is empty when the link's target cannot be resolved, for example after
    // the running binary was deleted; argv[0] then has to do.
    if (program.isEmpty() && argc > 0)
        program = QString::fromLocal8Bit(argv[0]);
    // No QApplication exists here, so install() sets no pending list and crashes of the service
    // are not announced at its next start.
    DumpWriter::install(program, QString::fromLatin1(kVersion), fullDump);

    // Inserted after parseParameters(), so the log settings stay out of the install arguments but
    // still reach the plug-in through init() and createInstance(). Without a configuration or an
    // entry the level is -1 and the file age 5.
    parameters.insert(QStringLiteral("logLevel"),
                      instanceConfig ? instanceConfig->valueDefault(QStringLiteral("Logging/Level"), -1).toInt() : -1);
    parameters.insert(QStringLiteral("maxFileAge"),
                      instanceConfig ? instanceConfig->valueDefault(QStringLiteral("Logging/MaxFileAge"), 5).toInt() : 5);

    LogModule::init(parameters, true);
    ZAVConfig::logLastMessages(QStringLiteral("Daemonet"));
    ZAVConfig::logLastMessages(QStringLiteral("Daemonet"));
    DAEMONETLOG(INFO) << "Start service loader";

    // Programs of the installation beside the global settings are found on the search path.
    const QString globalPath = parameters.value(QStringLiteral("GlobalPath")).toString();
    if (!globalPath.isEmpty()) {
        // GlobalPath names a file and its folder is what counts: "/opt/app/global.ini" gives
        // "/opt/app", and a PATH of "/usr/bin" becomes "/usr/bin:/opt/app".
        const QString folder = QDir::toNativeSeparators(QFileInfo(globalPath).absolutePath());
        QByteArray path = qgetenv("PATH");
        // Whole entries are compared, so an existing "/opt/app2" does not hide a missing
        // "/opt/app".
        const QList<QByteArray> entries = path.split(':');
        if (!entries.contains(folder.toLocal8Bit())) {
            // No separator goes before the first entry: an empty PATH entry would stand for the
            // current folder.
            if (!path.isEmpty())
                path += ':';
            path += folder.toLocal8Bit();
            // Changes the environment of the whole process, so child processes started later
            // inherit it.
            qputenv("PATH", path);
        }
    }
}

ZAVPluginService::~ZAVPluginService()
{
    // The instance ends with the service (after its stop), as under the plug-in loader: its own
    // clean-up runs, and it writes its last lines while the log is still open.
    delete instance.data();
    // The configurations go after the instance, because the plug-in was handed both in
    // setConfig().
    if (globalConfig)
        globalConfig->deleteLater();
    if (instanceConfig)
        instanceConfig->deleteLater();
    // The log writer's thread is joined before the process ends: left running, it writes
    // while the process tears down its statics.
    LogModule::deInit(true);
}

// parseParameters() extracts just the keys listed here, so a new parameter has to be added to this
// table before a lookup in the hash can find it.
QStringList ZAVPluginService::parameterKeys()
{
    return {QStringLiteral("PluginFileName"),   QStringLiteral("PluginName"),         QStringLiteral("InstanceKey"),
            QStringLiteral("GlobalConfigFile"), QStringLiteral("GlobalConfigKey"),    QStringLiteral("InstanceConfigPath"),
            QStringLiteral("InstanceLogPath"),  QStringLiteral("ProfilePath"),        QStringLiteral("GlobalPath"),
            QStringLiteral("ConfigPrefix"),     QStringLiteral("RUVEREPluginPath"),   QStringLiteral("Language"),
            QStringLiteral("Version"),          QStringLiteral("ServiceStartType"),   QStringLiteral("ServiceUser"),
            QStringLiteral("ServicePassword"),  QStringLiteral("ProfileName")};
}

QHash<QString, QVariant> ZAVPluginService::getParameters() const
{
    return parameters;
}

QString ZAVPluginService::getInstallArguments() const
{
    return installArguments;
}

// One entry per argument and without quotes, so a value containing blanks stays a single word.
QStringList ZAVPluginService::getInstallArgumentList() const
{
    return installArgumentList;
}

// Empty until loadPlugin() has run. After a failed search it holds the path built from the plug-in
// folder and the given name, as shown in the log.
QString ZAVPluginService::getPluginPath() const
{
    return pluginPath;
}

void ZAVPluginService::parseParameters(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QStringList keys = parameterKeys();
    for (const QString &key : keys)
        GetDuravo()->extractParameter(key, arguments, parameters);

    // Just the exact text "Auto" selects automatic start; "auto" or an empty value means manual.
    // Without the key the framework's own setting stays.
    if (parameters.contains(QStringLiteral("ServiceStartType")))
        setStartupType(parameters.value(QStringLiteral("ServiceStartType")).toString() == QLatin1String("Auto")
                           ? AutoStartup
                           : ManualStartup);

    // The text for logs follows the hash; the registered words follow the table. A password
    // goes into neither: the registration is readable by every local user.
    installArguments.clear();
    installArgumentList.clear();
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        // Taken before the separators are converted below, so the text carries the value as it was
        // given.
        const QString value = it.value().toString();
        if (it.key() != QLatin1String("ServicePassword")) {
            // With InstanceKey 7 this adds "-InstanceKey=7" in quotes, with an empty value
            // "-InstanceKey" in quotes. Each piece ends with a blank, including the last.
            if (value.isEmpty())
                installArguments += QStringLiteral("\"-") + it.key() + QStringLiteral("\" ");
            else
                installArguments += QStringLiteral("\"-") + it.key() + QLatin1Char('=') + value + QStringLiteral("\" ");
        }
        // The key's text decides, so ProfileName matches as well, through the "file" in "Profile".
        // Writing through the iterator is fine here because no entry is added or removed during
        // the loop.
        if (it.key().contains(QLatin1String("file"), Qt::CaseInsensitive)
            || it.key().contains(QLatin1String("path"), Qt::CaseInsensitive))
            it.value() = QDir::toNativeSeparators(value);
    }
    for (const QString &key : keys) {
        if (key == QLatin1String("ServicePassword") || !parameters.contains(key))
            continue;
        QString value;
        // Read again from the arguments, because the path values in the hash have been rewritten
        // by now.
        GetDuravo()->extractParameter(key, arguments, value);
        // An empty value gives "-Key=" here, whereas the log text has the bare "-Key".
        installArgumentList << QStringLiteral("-") + key + QLatin1Char('=') + value;
    }
}

// Returns true as soon as the plug-in itself is loaded, even if it delivered no instance; that is
// why start() checks the instance separately.
bool ZAVPluginService::loadPlugin()
{
    if (mPluginTried)
        return plugin != nullptr;
    // Set before the attempt, so a failed load is not repeated: later calls return the first
    // result and cannot create a second instance.
    mPluginTried = true;

    const QString given = parameters.value(QStringLiteral("PluginFileName")).toString();
    const QString folder = ZAVPluginFile::pluginFolder(parameters);
    QString error;
    pluginPath = ZAVPluginFile::resolvePluginFile(given, folder, &error);
    if (pluginPath.isEmpty())
        pluginPath = QDir(folder).absoluteFilePath(given);
    else {
        // The loader may go out of scope: destroying a QPluginLoader does not unload the library,
        // so the plugin pointer stays valid.
        QPluginLoader loader(pluginPath);
        QObject *root = loader.instance();
        plugin = root ? qobject_cast<ZAVPluginInterface *>(root) : nullptr;
        if (!plugin)
            error = loader.errorString();
    }
    DAEMONETLOG(DEBUG) << "Load plugin: " << QString::number(reinterpret_cast<quintptr>(plugin), 16);
    if (!plugin) {
        DAEMONETLOG(FATAL) << "Error loading Plugin with filename: " << pluginPath;
        DAEMONETLOG(FATAL) << "Errormessage is: " << error;
        return false;
    }
    DAEMONETLOG(DEBUG) << "Valid Service plugin with name " << plugin->getPluginName() << " was found";
    DAEMONETLOG(DEBUG) << "Plugin version is " << plugin->getPluginVersion();

    // The plug-in gets its folder, configurations and parameters before it is asked for an
    // instance.
    plugin->setPluginPath(QFileInfo(pluginPath).absolutePath());
    plugin->setConfig(globalConfig, instanceConfig);
    plugin->init(parameters);
    ZAVInstanceInterface *created = plugin->createInstance(parameters);
    // Gives null both for a missing instance and for one of another type.
    instance = qobject_cast<SRVInstanceInterface *>(created);
    if (!instance)
        DAEMONETLOG(FATAL) << "The plugin " << plugin->getPluginName() << " delivered no service instance";

    const QString version = parameters.value(QStringLiteral("Version")).toString();
    const QString profile = parameters.value(QStringLiteral("ProfileName")).toString();
    const QString key = parameters.value(QStringLiteral("InstanceKey")).toString();
    // Plug-in "Mail", version "2.0", profile "main" and key "7" give "Mail 2.0@main 7". Changing
    // this pattern changes the name under which installed services are known.
    setServiceName(plugin->getPluginName() + QLatin1Char(' ') + version + QLatin1Char('@') + profile + QLatin1Char(' ') + key);
    setServiceDescription(plugin->getPluginName() + QStringLiteral(" for Profile ") + version + QLatin1Char('@') + profile
                          + QStringLiteral(". The internal instance key is ") + key
                          + QStringLiteral(", path to plugin is \"")
                          + parameters.value(QStringLiteral("PluginFileName")).toString() + QStringLiteral("\"."));
    return true;
}

// Loads the plug-in after the base class has made the application, so plug-in code finds a
// QCoreApplication. That object keeps a reference to the argument count, so a member is passed,
// which lives as long as the service.
void ZAVPluginService::createApplication(int &, char **)
{
    // The application takes the program's own argument vector.
    QtService<QCoreApplication>::createApplication(mArgc, mArgv);
    loadPlugin();
}

void ZAVPluginService::beforeInstall()
{
    // The service name and description come from the plug-in, so it must be loaded before the
    // service is registered.
    createApplication(mArgc, mArgv);
}

void ZAVPluginService::beforeUninstall()
{
    // Loads the plug-in so that the service to remove has the same name as at installation.
    createApplication(mArgc, mArgv);
}

void ZAVPluginService::start()
{
    DAEMONETLOG(DEBUG) << "Trying to start Service " << serviceName();
    // Normally the plug-in is loaded already and this just returns the stored result.
    if (!loadPlugin() || !instance) {
        DAEMONETLOG(FATAL) << "Service " << serviceName() << " could not be started";
        return;
    }
    const QString description = instance->getServiceDescription();
    if (!description.isEmpty())
        setServiceDescription(description);
    // The instance's numbers are translated, not cast: 0 means it cannot be stopped, 2 that it can
    // be suspended, and other values such as 1 give the default.
    const int flags = static_cast<int>(instance->getServiceFlags());
    if (flags == 0)
        setServiceFlags(CannotBeStopped);
    else if (flags == 2)
        setServiceFlags(CanBeSuspended);
    else
        setServiceFlags(Default);

    if (instance->start()) {
        DAEMONETLOG(DEBUG) << "Service " << serviceName() << " successfully started";
        return;
    }
    DAEMONETLOG(FATAL) << "Service " << serviceName() << " could not be started";
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        DAEMONETLOG(FATAL) << "Params key >" << it.key() << "< value: >" << shownValue(it.key(), it.value().toString())
                           << "<";
    DAEMONETLOG(FATAL) << "Application directory: " << QCoreApplication::applicationDirPath();
}

void ZAVPluginService::stop()
{
    DAEMONETLOG(DEBUG) << "Trying to stop Service " << serviceName();
    // Null when loading failed, and also when the plug-in has deleted its instance, since the
    // QPointer clears itself.
    if (!instance) {
        DAEMONETLOG(WARNING) << "Service " << serviceName() << " has no instance to stop";
        return;
    }
    // The instance is stopped but kept; the destructor deletes it.
    if (instance->stop())
        DAEMONETLOG(DEBUG) << "Service " << serviceName() << " successfully stopped";
    else
        DAEMONETLOG(FATAL) << "Service " << serviceName() << " could not be stopped";
}

void ZAVPluginService::pause()
{
    DAEMONETLOG(WARNING) << "Pausing Service not yet implemented...";
}

void ZAVPluginService::resume()
{
    DAEMONETLOG(WARNING) << "Resuming Service not yet implemented...";
}
