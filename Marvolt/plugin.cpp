/*
 * Manages the plug-in entries of a profile and runs each one in a separate loader process,
 * exchanging texts of KEY=value parts joined by #SEP# over an IPC channel. start() launches the
 * loader, setChannel() attaches its channel, handleMsg() takes in what it reports, and
 * processFinished() drains the channel and returns the entry to Idle. Names, versions and icons
 * come from a short extra loader run or from an XML cache, and are copied into the global
 * configuration. The running entries, the client counter and the replaceable hooks are shared
 * through one registry.
 */
#include "plugin.h"

#include "loaderprocess.h"
#include "logmodule.h"
#include "marvolt.h"
#include "profile.h"
#include "comipcchannel.h"
#include "comipcserver.h"
#include "zavconfig.h"
#include "zavprogramfolder.h"
#include "zavxmlreader.h"
#include "zavlaunchsecrets.h"
#include "zavtranslator.h"
#include "qtstewardo.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <cerrno>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>

namespace {

const QString kModule = QStringLiteral("MARVOLT");

// State shared by all entries of the process. The pointers in running are not owned: setRunning()
// and the destructor take an entry out, and a pointer left behind would dangle. An empty hook
// means the built-in behaviour, and both limits are in milliseconds.
struct PluginRegistry
{
    QList<Plugin *> running;
    int clientCounter = 0;
    Plugin::InformationRunner informationRunner;
    Plugin::ServiceStateCheck serviceCheck;
    int informationStartMs = 30000;
    int informationReplyMs = 10000;
};

PluginRegistry &registry()
{
    static PluginRegistry r;
    return r;
}

// Relative paths count from the program folder, not from the current directory. With the folder
// /opt/app, "PLUGINS/a/../x.so" becomes "/opt/app/PLUGINS/x.so". The cleaning is purely textual
// and resolves no links.
QString absoluteFromProgramFolder(const QString &path)
{
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    return QDir::cleanPath(Marvolt::getProgramFolder() + QLatin1Char('/') + path);
}

QString normaliseInternalVersion(const QString &text)
{
    if (text.size() == 11)
        return text;
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        ZAVLOG(WARNING, kModule) << "Cannot convert the version string to correct format with leading zeroes.";
        return text;
    }
    QStringList padded;
    for (const QString &field : parts)
        padded << field.rightJustified(2, QLatin1Char('0'));
    return padded.join(QLatin1Char('.'));
}

// Each key becomes an element name, so keys must be valid XML names; loadPluginInformation() reads
// them back by tag name. The order of the elements is that of the hash and means nothing.
void writeCache(const QString &path, const QHash<QString, QVariant> &info)
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"")));
    QDomElement root = doc.createElement(QStringLiteral("PluginInfo"));
    doc.appendChild(root);
    for (auto it = info.constBegin(); it != info.constEnd(); ++it) {
        QDomElement element = doc.createElement(it.key());
        element.appendChild(doc.createTextNode(it.value().toString()));
        root.appendChild(element);
    }
    // Written beside and renamed over the old cache, so a reader never sees half a file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        ZAVLOG(ERROR, kModule) << "loadPluginInformation: Could not write plugininfo to file.";
        return;
    }
    QTextStream out(&file);
    out.setCodec("UTF-8");
    doc.save(out, 2);
    // The stream buffers its text, so it has to be flushed into the file before commit() puts the
    // file in place.
    out.flush();
    if (!file.commit())
        ZAVLOG(ERROR, kModule) << "loadPluginInformation: Could not write plugininfo to file.";
}

// Runs nested event loops without user input until done() holds or ms have passed.
bool waitWithoutUserInput(QEventLoop &loop, const std::function<bool()> &done, int ms)
{
    // The limit covers the whole wait and not each wake-up: with 1000 ms and a wake-up after 300
    // ms, the next timer runs for 700 ms. The condition is tested before the first loop, because a
    // quit() sent while no loop runs has no effect and would otherwise be missed.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0)
            return false;
        // Timers of earlier rounds stay pending and may end a later loop early. That does no harm,
        // since the condition and the remaining time are checked again.
        QTimer::singleShot(int(left), &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return true;
}

// One information run of the program folder's loader against a private server.
QHash<QString, QVariant> runInformationLoader(const QString &filePath, Profile *profile)
{
    // Stays empty on every failure, which is how the callers recognise one.
    QHash<QString, QVariant> info;
    // Must be the same name that getInformationArguments() puts into -IPCServerID, else the loader
    // would look for a different server.
    const QString serverName = Marvolt::getIPCServerName() + QStringLiteral("_PLUGININFO");
    const QStringList arguments = Plugin::getInformationArguments(filePath, profile);
    if (arguments.isEmpty()) {
        ZAVLOG(ERROR, kModule) << "loadPluginInformation: " << QDir::toNativeSeparators(filePath)
                               << " lies outside the plug-in and profiles folders.";
        return info;
    }
    // Opened before the process starts, so that the loader finds the server listening.
    COMIPCServer server(COMChannel::COMOptions(COMChannel::LocalServer), serverName, QString());
    if (server.openChannel() != 0) {
        ZAVLOG(ERROR, kModule) << "loadPluginInformation: Cannot create temporary localserver " << serverName;
        return info;
    }
    const int startMs = registry().informationStartMs;
    const int replyMs = registry().informationReplyMs;
    QEventLoop loop;
    // Context object of the connections below: finish() cuts the channels off by it, and the
    // connections end with it when the function returns.
    QObject receiver;
    QList<COMIPCChannel *> channels;
    QList<QByteArray> frames;
    QObject::connect(&server, &COMIPCServer::signalIncomingChannel, &receiver,
                     [&](COMIPCChannel *channel) {
                         if (!channels.isEmpty()) {
                             // Only the loader of this run answers; a further peer is closed.
                             channel->closeChannel(0);
                             channel->deleteLater();
                             return;
                         }
                         channels << channel;
                         QObject::connect(channel, &COMIPCChannel::signalReceiveData, &receiver,
                                          [&](COMDataContainer::DataStates states, COMData data) {
                                              // Only a completed message is kept as a frame; every
                                              // signal ends the loop, and the waiting code then
                                              // counts the frames again.
                                              if (states.testFlag(COMDataContainer::DataComplete))
                                                  frames << data.getData();
                                              loop.quit();
                                          });
                         // Started only after the receiving slot is connected, so the first
                         // message cannot arrive unheard.
                         channel->start(QThread::InheritPriority);
                         loop.quit();
                     });

    LoaderProcess process;
    process.setProgram(Plugin::getLoaderProgram());
    process.setArguments(arguments);
    process.setProcessEnvironment(Plugin::getLoaderEnvironment());
    // Whatever way the run ends, the loader does not outlive it and the channel is closed.
    auto finish = [&]() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
        for (COMIPCChannel *channel : qAsConst(channels)) {
            // Cut off first, so that nothing delivered while the channel closes still reaches the
            // lambdas and their lists.
            QObject::disconnect(channel, nullptr, &receiver, nullptr);
            channel->closeChannel(1000);
            delete channel;
        }
        channels.clear();
        server.closeChannel();
    };

    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(startMs)) {
        ZAVLOG(ERROR, kModule) << "loadPluginInformation: Cannot create plugin process to gather required information.";
        finish();
        return info;
    }
    // Three stages: the loader connects, then sends its client ID as the first frame and the
    // information as the second. Each stage has the full reply time, so with the default of 10000
    // ms the whole wait can last 30 seconds, on top of the time for starting the process.
    const bool answered = waitWithoutUserInput(loop, [&] { return !channels.isEmpty(); }, replyMs)
                          && waitWithoutUserInput(loop, [&] { return frames.size() >= 1; }, replyMs)
                          && waitWithoutUserInput(loop, [&] { return frames.size() >= 2; }, replyMs);
    if (!answered) {
        ZAVLOG(ERROR, kModule) << "loadPluginInformation: No reply from plugin process within timeout.";
        finish();
        return info;
    }
    ZAVLOG(DEBUG, kModule) << "loadPluginInformation via Process: discard clientID: "
                           << QString::fromUtf8(frames.at(0));
    const QString reply = QString::fromUtf8(frames.at(1));
    ZAVLOG(DEBUG, kModule) << "loadPluginInformation via Process: received plugininfo: " << reply;
    // Maps the loader's message names to the keys used in the cache, in applyInformation() and in
    // the configuration. handleMsg() has its own table with the same names for running plug-ins,
    // apart from the type.
    static const QList<QPair<QString, QString>> items = {
        {QStringLiteral("PLUGINNAME"), QStringLiteral("Name")},
        {QStringLiteral("PLUGININTERNALNAME"), QStringLiteral("InternalName")},
        {QStringLiteral("PLUGINVERSION"), QStringLiteral("Version")},
        {QStringLiteral("PLUGININTERNALVERSION"), QStringLiteral("InternalVersion")},
        {QStringLiteral("PLUGININFO"), QStringLiteral("PluginInfo")},
        {QStringLiteral("INSTANCELABEL"), QStringLiteral("InstanceLabel")},
        {QStringLiteral("PLUGINTYPE"), QStringLiteral("PluginType")}};
    // "PLUGINNAME=Foo#SEP#PLUGINVERSION=1.2" gives Name "Foo" and Version "1.2". A part counts
    // only when it splits into exactly one key and one value; unknown keys are passed over.
    for (const QString &part : reply.split(QStringLiteral("#SEP#"), Qt::SkipEmptyParts)) {
        const QStringList pieces = part.split(QLatin1Char('='), Qt::SkipEmptyParts);
        if (pieces.size() != 2)
            continue;
        for (const auto &item : items) {
            if (pieces.at(0) == item.first) {
                info.insert(item.second, pieces.at(1));
                break;
            }
        }
    }
    // A reply without a type gets one here, so information from this function has a PluginType
    // whenever it gets this far: SERVICE for the internal name "Typhor", otherwise GUI.
    if (!info.contains(QStringLiteral("PluginType")))
        info.insert(QStringLiteral("PluginType"),
                    info.value(QStringLiteral("InternalName")).toString() == QLatin1String("Typhor")
                        ? QStringLiteral("SERVICE")
                        : QStringLiteral("GUI"));
    finish();
    return info;
}

// A readable regular file is copied in pieces, anything else is written as text.
void writeToStandardOutput(const QString &textOrFile)
{
    // Opening a QFile on an existing C stream does not make it the owner, so standard output stays
    // open when this object goes.
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    const QFileInfo info(textOrFile);
    QFile file(textOrFile);
    if (info.isFile() && file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!file.atEnd())
            out.write(file.read(64 * 1024));
    } else {
        out.write(textOrFile.toUtf8());
    }
    out.flush();
}

} // namespace

// The profile becomes the QObject parent and deletes the entry with itself. A service mode passed
// as true wins over the configuration; without a profile no setting is read, since the
// configuration key depends on it.
Plugin::Plugin(Profile *profile, const QString &key, bool serviceMode)
    : QObject(profile)
    , mProfile(profile)
    , mKey(key)
    , mServiceMode(serviceMode)
{
    if (mProfile && !serviceMode)
        mServiceMode = Marvolt::getGlobalConfig()->value(getConfigKey() + QStringLiteral("ServiceMode"), false).toBool();
    if (mProfile)
        mAutoStart = Marvolt::getGlobalConfig()->value(getConfigKey() + QStringLiteral("AutoStart"), false).toBool();
    // Counted up before use, so the first entry gets "1" and each further one in this process gets
    // a number of its own.
    mClientID = QString::number(++registry().clientCounter);
    // Lets the state travel through queued connections of changeStates. The static makes the
    // registration happen once for all entries.
    static const int statesType = qRegisterMetaType<Plugin::States>("Plugin::States");
    Q_UNUSED(statesType)
}

Plugin::~Plugin()
{
    // Has to happen here, or getActivePlugins() would go on handing out a pointer to a deleted
    // entry.
    registry().running.removeAll(this);
    if (mProcess) {
        // Disconnected before terminate(), so that the end of the loader does not call
        // processFinished() on an entry being destroyed. terminate() only asks the process to end;
        // nothing here waits for it.
        disconnect(mProcess, nullptr, this, nullptr);
        mProcess->terminate();
    }
    // The channel is the entry's: its thread ends with it.
    if (mChannel) {
        disconnect(mChannel, nullptr, this, nullptr);
        mChannel->closeChannel(1000);
        delete mChannel;
    }
}

QString Plugin::getName(bool withServiceMark) const
{
    if (mServiceMode && withServiceMark)
        return QStringLiteral("%1 (%2)").arg(mName, tr("PGM0189"));
    return mName;
}

void Plugin::setState(States state)
{
    mState = state;
    emit changeStates(state);
}

void Plugin::setAutoStart(bool autoStart)
{
    Marvolt::getGlobalConfig()->setValue(getConfigKey() + QStringLiteral("AutoStart"), autoStart);
    mAutoStart = autoStart;
}

void Plugin::setVersion(const QString &version)
{
    mVersion = version;
    emit updatePluginInformations();
}

QString Plugin::getInstanceLabel() const
{
    // The label is stored with its mark and translated at each call, so it follows a change of
    // language without being stored again.
    if (mInstanceLabel.contains(QLatin1String("#TR#")))
        return ZAVTranslator::getInstance()->translate(mInstanceLabel);
    return mInstanceLabel;
}

QString Plugin::getLoaderProgram()
{
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(Marvolt::getProgramFolder() + QStringLiteral("/Hostlet.exe"));
#else
    return Marvolt::getProgramFolder() + QStringLiteral("/Hostlet");
#endif
}

// The program folder goes to the front of the library search path unless it is there already: for
// /opt/app, "/usr/lib" becomes "/opt/app:/usr/lib". When the variable is rewritten, empty items
// are dropped, which the dynamic linker would read as the current directory.
QProcessEnvironment Plugin::getLoaderEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
#ifndef Q_OS_WIN
    const QString folder = Marvolt::getProgramFolder();
    const QString name = QStringLiteral("LD_LIBRARY_PATH");
    QStringList path = environment.value(name).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (!folder.isEmpty() && path.value(0) != folder) {
        path.prepend(folder);
        environment.insert(name, path.join(QLatin1Char(':')));
    }
#endif
    return environment;
}

// Both sides are compared as canonical paths, with links and ".." resolved, so a link inside the
// folder that points elsewhere does not count as inside. A file that does not exist has no
// canonical path and is refused.
bool Plugin::insideAllowedFolders(const QString &filePath)
{
    const QString file = QFileInfo(filePath).canonicalFilePath();
    if (file.isEmpty())
        return false;
    for (const QString &folder : {Marvolt::getProgramFolder() + QStringLiteral("/PLUGINS"), Profile::getProfilesFolder()}) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        // The added slash keeps a folder that merely begins the same from matching:
        // "/opt/app/PLUGINS2/x.so" is not inside "/opt/app/PLUGINS".
        if (!root.isEmpty() && file.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

// Builds the loader's command line and puts user names and passwords into the environment passed
// in, so the caller has to start the process with that same object. An empty list means refusal:
// no profile, or a plug-in file outside the allowed folders.
QStringList Plugin::getStartArguments(StartMode mode, const QStringList &instanceArguments,
                                      QProcessEnvironment &environment) const
{
    const QString filePath = absoluteFromProgramFolder(getFilePath());
    if (!mProfile || !insideAllowedFolders(filePath))
        return QStringList();
    // The resolved path is what goes to the loader, so it gets the very file that passed the
    // folder test and not a link to it.
    const QString file = QFileInfo(filePath).canonicalFilePath();
    const QHash<QString, QVariant> parameters = Marvolt::getStartParameters();
    auto native = [](const QString &path) { return QDir::toNativeSeparators(path); };
    QStringList args;
    // Values naming a folder get a closing slash, values naming a file do not.
    args << QStringLiteral("-PluginFileName=") + native(file)
         << QStringLiteral("-PluginName=") + mInternalName
         << QStringLiteral("-InstanceKey=") + mKey
         << QStringLiteral("-IPCServerID=") + Marvolt::getIPCServerName()
         << QStringLiteral("-IPCClientID=") + mClientID
         << (mode == INSTANCE ? QStringLiteral("-StartMode=INSTANCE") : QStringLiteral("-StartMode=PLUGIN"))
         << QStringLiteral("-GlobalConfigFile=") + native(QFileInfo(Marvolt::getGlobalConfig()->fileName()).absoluteFilePath())
         << QStringLiteral("-GlobalConfigKey=") + mProfile->getProfileKey()
         << QStringLiteral("-InstanceConfigPath=") + native(mProfile->getConfigPath() + QLatin1Char('/'))
         << QStringLiteral("-InstanceLogPath=") + native(mProfile->getLogPath() + QLatin1Char('/'))
         << QStringLiteral("-ProfilePath=") + native(mProfile->getProfilePath() + QLatin1Char('/'))
         << QStringLiteral("-GlobalPath=") + native(Marvolt::getProgramFolder() + QLatin1Char('/'))
         << (Marvolt::isWebbrowserEnabled() ? QStringLiteral("-WebbrowserEnabled=true")
                                            : QStringLiteral("-WebbrowserEnabled=false"));
    const QString prefix = parameters.value(QStringLiteral("ConfigPrefix")).toString();
    if (!prefix.isEmpty())
        args << QStringLiteral("-ConfigPrefix=") + prefix;
    // The loader as built loads plug-ins from one folder: that of the plug-in file.
    args << QStringLiteral("-RUVEREPluginPath=") + native(QFileInfo(file).absolutePath() + QLatin1Char('/'))
         << QStringLiteral("-Language=") + Marvolt::getLanguage()
         << QStringLiteral("-Version=") + mProfile->getVersion()
         << QStringLiteral("-ProfileName=") + mProfile->getProfileName();
    if (parameters.contains(QStringLiteral("DebugKeyboardBufferIncoming")))
        args << QStringLiteral("-DebugKeyboardBufferIncoming");
    if (parameters.contains(QStringLiteral("DebugKeyboardBufferOutgoing")))
        args << QStringLiteral("-DebugKeyboardBufferOutgoing");

    // Collected apart from args, because a command line can be seen in the process list and
    // start() writes it to the log.
    QHash<QString, QVariant> secrets;
    if (!Marvolt::getSettingsPassword().isEmpty())
        secrets.insert(QStringLiteral("SettingsPassword"), Marvolt::getSettingsPassword());
    // Only 0, 1 and 2 are passed on as values; anything else, such as "Testmodus=5", becomes the
    // bare switch "-Testmodus".
    if (parameters.contains(QStringLiteral("Testmodus"))) {
        const QString value = parameters.value(QStringLiteral("Testmodus")).toString();
        if (value == QLatin1String("0") || value == QLatin1String("1") || value == QLatin1String("2"))
            args << QStringLiteral("-Testmodus=") + value;
        else
            args << QStringLiteral("-Testmodus");
    }
    if (parameters.contains(QStringLiteral("TestXML")))
        args << QStringLiteral("-TestXML=") + parameters.value(QStringLiteral("TestXML")).toString();
    // A user name and password given at the start centre's own start go before the profile's
    // automatic login. Both must be present; one alone falls through to the profile.
    if (parameters.contains(QStringLiteral("UserName")) && parameters.contains(QStringLiteral("Password"))) {
        secrets.insert(QStringLiteral("UserName"), parameters.value(QStringLiteral("UserName")));
        secrets.insert(QStringLiteral("Password"), parameters.value(QStringLiteral("Password")));
    } else if (mProfile->isAutoLoginActive()) {
        args << QStringLiteral("-AutoLoginActive=true");
        secrets.insert(QStringLiteral("UserName"), mProfile->getAutoLoginUserName());
        secrets.insert(QStringLiteral("Password"), mProfile->getAutoLoginPassword());
    }
    ZAVLaunchSecrets::moveToEnvironment(secrets, environment);
    args << QStringLiteral("-VodevEvererID=") + Marvolt::getRunId();

    // An instance argument never replaces what the start centre itself puts on the command line.
    QStringList own;
    // Reduces each argument to its key: "-Language=de" loses the dash and everything from the
    // equals sign on, leaving "Language".
    for (const QString &arg : qAsConst(args))
        own << arg.mid(1).section(QLatin1Char('='), 0, 0);
    // These keys may be missing from args at this point, since they went into the environment,
    // were not needed or are added only below, yet an instance argument must not supply them
    // either.
    own << ZAVLaunchSecrets::keys() << QStringLiteral("AutoLoginActive") << QStringLiteral("InstanceArguments");
    QStringList kept;
    for (const QString &piece : instanceArguments) {
        // The key is compared without its leading dash, so "-Language=en" and "Language=en" are
        // both dropped.
        QString key = piece.section(QLatin1Char('='), 0, 0);
        if (key.startsWith(QLatin1Char('-')))
            key.remove(0, 1);
        if (own.contains(key)) {
            ZAVLOG(WARNING, kModule) << "Instance argument dropped, the key is the start centre's own: " << key;
            continue;
        }
        kept << piece;
    }
    // All remaining pieces travel as one argument: "a=1" and "b=2" are joined to "a=1#ARG#b=2" and
    // then encoded, so blanks or quotes in them cannot disturb the command line.
    if (!kept.isEmpty())
        args << QStringLiteral("-InstanceArguments=")
                    + QString::fromLatin1(kept.join(QStringLiteral("#ARG#")).toLatin1().toBase64());
    return args;
}

bool Plugin::start()
{
    return start(INSTANCE, QStringList());
}

bool Plugin::start(Plugin::StartMode mode)
{
    return start(mode, QStringList());
}

// The first start launches a loader process; when one already runs in INSTANCE mode, a further
// start only sends it a request for another instance. A loader in PLUGIN mode or one still
// starting refuses. For a launch, true means that the process runs; the state becomes Connected
// only when setChannel() is called.
bool Plugin::start(Plugin::StartMode mode, const QStringList &instanceArguments)
{
    if (mProfile)
        mProfile->requestExternalServers();
    if (mRunningMode == PLUGIN || mState == Starting)
        return false;
    if (mRunningMode == INSTANCE) {
        // The loader sends no acknowledgement: the request counts once it went out.
        if (!mChannel) {
            ZAVLOG(DEBUG, kModule) << "Further instance of " << mKey << " requested, no channel to the loader.";
            return false;
        }
        // With the argument "x" the message reads "CREATE=INSTANCE#ARG#x"; here the arguments go
        // over the channel in plain form, not encoded as on the command line.
        QString message = QStringLiteral("CREATE=INSTANCE");
        for (const QString &argument : instanceArguments)
            message += QStringLiteral("#ARG#") + argument;
        mChannel->sendData(COMData(message.toUtf8()));
        return true;
    }
    // Set before anything can fail or wait, so that a second start() is refused meanwhile.
    // processFinished() also uses this state to tell that the channel has not been handed over
    // yet.
    setState(Starting);
    QProcessEnvironment environment = getLoaderEnvironment();
    const QStringList args = getStartArguments(mode, instanceArguments, environment);
    const QString program = getLoaderProgram();
    // The state returns to Idle only after the message, so a further start() is refused while it
    // is shown. mRunningMode has not been set yet and needs no reset.
    const auto refuse = [this]() {
        Marvolt::showMessage(QMessageBox::Warning, nullptr, tr("Loading Plugins"), tr("Couldn't load Plugin: %1").arg(mKey));
        setState(Idle);
        return false;
    };
    if (args.isEmpty()) {
        ZAVLOG(ERROR, kModule) << "Unable to load plugin: " << mKey << " filename: " << getFilePath()
                               << " lies outside the plug-in and profiles folders.";
        return refuse();
    }
    ZAVLOG(DEBUG, kModule) << "Start plugin with arguments: " << args.join(QLatin1Char(' '));
    // A process object left from a failed start is used again. Connecting only on creation keeps
    // processFinished() from being called twice for one exit.
    if (!mProcess) {
        mProcess = new LoaderProcess(this);
        connect(mProcess, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &Plugin::processFinished);
    }
    QStringList shown;
    // The variables that carry the secrets are recognised by name and left out of the log line
    // below.
    const QStringList secretNames = [] {
        QStringList names;
        for (const QString &key : ZAVLaunchSecrets::keys())
            names << ZAVLaunchSecrets::environmentName(key);
        return names;
    }();
    for (const QString &name : environment.keys()) {
        if (!secretNames.contains(name))
            shown << name + QLatin1Char('=') + environment.value(name);
    }
    ZAVLOG(DEBUG, kModule) << "Environment of new Process: >>" << shown.join(QLatin1Char(' ')) << "<<";
    mProcess->setProcessEnvironment(environment);
    mProcess->setProgram(program);
    mProcess->setArguments(args);
    // The override cursor exists only with a QApplication. Cursors are kept as a stack, so the one
    // set here must be taken off exactly once, and before refuse() shows its message.
    const bool cursor = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    if (cursor)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    mProcess->start(QIODevice::ReadWrite);
    // Blocks for up to 30 seconds until the process has started or failed to.
    const bool started = mProcess->waitForStarted(30000);
    if (cursor)
        QApplication::restoreOverrideCursor();
    if (!started) {
        ZAVLOG(ERROR, kModule) << "Unable to load plugin: " << mKey << " filename: " << program;
        return refuse();
    }
    // Recorded only once the process runs. From here on start() no longer launches a loader, until
    // processFinished() clears the mode.
    mRunningMode = mode;
    setRunning(true);
    return true;
}

void Plugin::processFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    ZAVLOG(DEBUG, kModule) << "Plugin process finished, exit code: " << exitCode
                           << " exit state: " << static_cast<int>(exitStatus);
    // The end of the loader can be noticed before its channel has read the loader's last
    // messages, or before the window has handed the channel over: wait a little for the hand-over
    // and until the channel has seen the loader close its end.
    {
        QEventLoop loop;
        // setChannel() emits this signal just before it stores the channel. quit() lets the
        // running handler finish first, so mChannel is set by the time the wait looks at it.
        const QMetaObject::Connection mapped = connect(this, &Plugin::changeStates, &loop, &QEventLoop::quit);
        QMetaObject::Connection closed;
        // The connection to the channel is made on the first call that finds one, since the
        // channel may arrive only during the wait before; the test of closed keeps it to a single
        // connection.
        auto drained = [this, &loop, &closed]() {
            if (!mChannel)
                return true;
            if (!closed)
                closed = connect(mChannel, &COMIPCChannel::signalSocketStateChanged, &loop, &QEventLoop::quit);
            return mChannel->getSocketState() == QLocalSocket::UnconnectedState;
        };
        // Waiting for a hand-over makes sense only while no channel has come and the window has a
        // server that could deliver one. It takes at most one second, the draining after it at
        // most three.
        const auto *window = qobject_cast<Marvolt *>(Marvolt::getMainWindow());
        if (mState == Starting && window && window->getIPCServer())
            waitWithoutUserInput(loop, [this]() { return mChannel != nullptr; }, 1000);
        if (mChannel && !waitWithoutUserInput(loop, drained, 3000))
            ZAVLOG(WARNING, kModule) << "The ended loader's channel is still open; its last messages may be lost.";
        disconnect(mapped);
        if (closed)
            disconnect(closed);
    }
    // What the loader sent before it ended is handled before its channel goes: the end of the
    // process may be noticed before the last messages, already read, are delivered.
    if (QObject *window = Marvolt::getMainWindow())
        QCoreApplication::sendPostedEvents(window, QEvent::MetaCall);
    // Limited to queued slot calls, so deferred deletions and other posted events stay in the
    // queue for the normal event loop.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (mProcess) {
        // This slot runs inside the process object's own finished signal, so the object must not
        // be deleted on the spot.
        mProcess->deleteLater();
        mProcess = nullptr;
    }
    // Must come before the test below, which looks at whether any other entry is still running.
    setRunning(false);
    // Only a hidden window needs a decision. After the last plug-in the program ends with that
    // loader's exit code, unless AutoCloseVodevEverer is off; in the remaining cases the window
    // comes back if AutoShowVodevEverer is on. When unset, the first counts as on and the second
    // as off.
    if (Marvolt::isWindowHidden()) {
        ZAVConfig *config = Marvolt::getGlobalConfig();
        if (registry().running.isEmpty()
            && config->value(QStringLiteral("General/Appearance/AutoCloseVodevEverer"), true).toBool()) {
            if (auto *window = qobject_cast<Marvolt *>(Marvolt::getMainWindow()))
                window->setGuiState(Marvolt::Ending);
            ZAVLOG(DEBUG, kModule) << "No more active plugins available, exit program";
            Marvolt::quit(exitCode);
        } else if (config->value(QStringLiteral("General/Appearance/AutoShowVodevEverer"), false).toBool()) {
            Marvolt::showMainWindow();
        }
    }
    if (mChannel) {
        disconnect(mChannel, &COMIPCChannel::signalReceiveData, nullptr, nullptr);
        mChannel->closeChannel(1000);
        mChannel->deleteLater();
        mChannel = nullptr;
    }
    // Reset last, because the waits above run event loops in which start() can be called: as long
    // as the mode is set, no second loader is launched.
    mRunningMode = 0;
    setState(Idle);
}

// Takes over the channel: the entry closes and deletes it later. A different channel held before
// is closed first, while passing the same one again is harmless. With receiveDirectly false, the
// caller has to bring the messages to the entry itself.
void Plugin::setChannel(COMIPCChannel *channel, bool receiveDirectly)
{
    if (mChannel && mChannel != channel) {
        disconnect(mChannel, &COMIPCChannel::signalReceiveData, nullptr, nullptr);
        mChannel->closeChannel(1000);
        mChannel->deleteLater();
        mChannel = nullptr;
    }
    // The unique connection keeps each message from being handled twice when the same channel is
    // set again.
    if (receiveDirectly)
        connect(channel, &COMIPCChannel::signalReceiveData, this, &Plugin::handleMsg, Qt::UniqueConnection);
    // Besides telling listeners, this wakes a processFinished() that is waiting for the channel.
    setState(Connected);
    mChannel = channel;
}

// Only a request to the loader; the entry counts as running until its process has ended. Without a
// channel nothing is sent.
void Plugin::closeAllInstances()
{
    if (mChannel)
        mChannel->sendData(COMData(QStringLiteral("CLOSE=ALLINSTANCES").toUtf8()));
}

// Deletes the settings of the entry, not the object itself, which stays with its owner. Running
// entries are compared by key and not by pointer, so another object with the same key also
// prevents the removal.
bool Plugin::remove()
{
    for (Plugin *plugin : qAsConst(registry().running)) {
        if (plugin->getKey() == mKey) {
            ZAVLOG(WARNING, kModule) << "remove: the plug-in " << mKey << " runs and is not removed.";
            Marvolt::showMessage(QMessageBox::Information, nullptr, tr("KRT2099"), tr("KRT2100"));
            return false;
        }
    }
    Marvolt::getGlobalConfig()->remove(getConfigKey());
    return true;
}

// Without a loader process one is started in PLUGIN mode just for the settings dialog, with EXIT
// following the request. With a loader the request goes over its channel; false means that the
// loader has no channel yet.
bool Plugin::edit()
{
    const QString request = QStringLiteral("CALL=CONFIGDIALOG");
    if (!mProcess) {
        // The argument becomes "-IPCComand=CALL=CONFIGDIALOG#SEP#EXIT". Its key is not among the
        // start centre's own, so getStartArguments() lets it through.
        start(PLUGIN, QStringList{QStringLiteral("-IPCComand=%1#SEP#EXIT").arg(request)});
        return true;
    }
    if (!mChannel)
        return false;
    ZAVLOG(DEBUG, kModule) << "Send CALL=CONFIGDIALOG";
    mChannel->sendData(COMData(request.toUtf8()));
    return true;
}

// One message can hold several parts: "PLUGINNAME=Foo#SEP#PLUGINVERSION=1.2" sets name and
// version, in the entry and in the configuration. The parts are handled in their order, and
// unknown ones are ignored.
void Plugin::handleMsg(COMDataContainer::DataStates states, COMData data)
{
    if (!states.testFlag(COMDataContainer::DataComplete))
        return;
    const QString text = QString::fromUtf8(data.getData());
    ZAVLOG(DEBUG, kModule) << "Incoming Data in Plugin: " << text;
    ZAVConfig *config = Marvolt::getGlobalConfig();
    bool informationChanged = false;
    const QStringList parts = text.split(QStringLiteral("#SEP#"), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QStringList pieces = part.split(QLatin1Char('='), Qt::SkipEmptyParts);
        if (pieces.size() < 2)
            continue;
        const QString &key = pieces.at(0);
        const QString &value = pieces.at(1);
        struct Item { const char *message; const char *setting; QString *field; };
        // Points at the fields of this entry, so the table must be built per call and cannot be
        // static like the one in runInformationLoader().
        const Item items[] = {{"PLUGINNAME", "Name", &mName},
                              {"PLUGININTERNALNAME", "InternalName", &mInternalName},
                              {"PLUGINVERSION", "Version", &mVersion},
                              {"PLUGININTERNALVERSION", "InternalVersion", &mInternalVersion},
                              {"PLUGININFO", "PluginInfo", &mPluginInfo},
                              {"INSTANCELABEL", "InstanceLabel", &mInstanceLabel}};
        bool handled = false;
        for (const Item &item : items) {
            if (key == QLatin1String(item.message)) {
                *item.field = value;
                config->setValue(getConfigKey() + QLatin1String(item.setting), value);
                informationChanged = true;
                handled = true;
                break;
            }
        }
        if (handled)
            continue;
        // The remaining keys are commands rather than information and change no setting here.
        if (key == QLatin1String("CALL") && value == QLatin1String("SHOWSTRCTR")) {
            Marvolt::showMainWindow();
        } else if (key == QLatin1String("CREATE") && value.startsWith(QLatin1String("INSTANCE"))) {
            // The whole text is passed on and not just value, because splitting at the equals sign
            // cuts arguments apart: "CREATE=INSTANCE#ARG#a=b" leaves only "INSTANCE#ARG#a" in
            // value.
            if (mProfile)
                mProfile->createInstance(text);
        } else if (key == QLatin1String("WRITE") && value == QLatin1String("STDOUT") && pieces.size() == 3) {
            // Expects "WRITE=STDOUT=" followed by a text or a file name without a further equals
            // sign.
            writeToStandardOutput(pieces.at(2));
        }
    }
    // Sent once after all parts, so listeners see the complete new information and not one signal
    // per field.
    if (informationChanged)
        emit updatePluginInformations();
}

// Gives the configuration group of this entry with its closing slash, so a setting name can be
// appended directly. No separator is put between the profile's key and "Plugins/"; the profile's
// key has to bring its own.
QString Plugin::getConfigKey() const
{
    return (mProfile ? mProfile->getProfileKey() : QString()) + QStringLiteral("Plugins/") + mKey + QLatin1Char('/');
}

// The path comes back as stored, and addToProfile() stores it relative to the program folder, so
// users in this class resolve it with absoluteFromProgramFolder() first.
QString Plugin::getFilePath() const
{
    return Marvolt::getGlobalConfig()->value(getConfigKey() + QStringLiteral("FilePath"), QString()).toString();
}

void Plugin::setFilePath(const QString &path)
{
    Marvolt::getGlobalConfig()->setValue(getConfigKey() + QStringLiteral("FilePath"), path);
}

QString Plugin::getFileDir() const
{
    return QFileInfo(absoluteFromProgramFolder(getFilePath())).absolutePath();
}

// A service is not a child process of the start centre, so mRunning says nothing about it: its
// state is asked for at each call, from the hook if one is set, otherwise from the service
// controller by the service name.
bool Plugin::isRunning() const
{
    if (mServiceMode) {
        const ServiceStateCheck check = registry().serviceCheck;
        return check ? check(this) : QtStewardo(getServiceName()).isRunning();
    }
    return mRunning;
}

void Plugin::setRunning(bool running)
{
    mRunning = running;
    // Removed before it is appended, so an entry stands in the list at most once even if it is
    // reported as running twice.
    registry().running.removeAll(this);
    if (running)
        registry().running.append(this);
}

// Copies fresh information into the entry and into the configuration. Missing keys give empty
// strings and overwrite what was there, so callers must not pass an empty hash; initPlugin() and
// addToProfile() both test for that.
void Plugin::applyInformation(const QHash<QString, QVariant> &info)
{
    mName = info.value(QStringLiteral("Name")).toString();
    mInternalName = info.value(QStringLiteral("InternalName")).toString();
    mVersion = info.value(QStringLiteral("Version")).toString();
    mInternalVersion = info.value(QStringLiteral("InternalVersion")).toString();
    // Translated here and stored translated, so the text in the configuration keeps the language
    // that was active at this moment.
    mPluginInfo = QCoreApplication::translate("Plugin", info.value(QStringLiteral("PluginInfo")).toString().toUtf8().constData());
    mInstanceLabel = info.value(QStringLiteral("InstanceLabel")).toString();
    // The icon arrives as Base64 text, while the configuration gets the decoded bytes. Without an
    // icon the data is empty and mIcon stays a null pixmap.
    const QByteArray iconData = QByteArray::fromBase64(info.value(QStringLiteral("PluginIcon")).toString().toLatin1());
    mIcon = QPixmap();
    mIcon.loadFromData(iconData);
    // arg() fills the lowest-numbered marker in its own text, so the lone "%3" takes mPluginInfo.
    mDescription = QStringLiteral("<b>%1</b><br>").arg(mName) + tr("KRT2084:") + QLatin1Char(' ') + mVersion
                   + QStringLiteral("<br><br>%3").arg(mPluginInfo);
    ZAVConfig *config = Marvolt::getGlobalConfig();
    const QString key = getConfigKey();
    config->setValue(key + QStringLiteral("PluginIcon"), iconData);
    config->setValue(key + QStringLiteral("Name"), mName);
    config->setValue(key + QStringLiteral("InternalName"), mInternalName);
    config->setValue(key + QStringLiteral("Version"), mVersion);
    config->setValue(key + QStringLiteral("InternalVersion"), mInternalVersion);
    config->setValue(key + QStringLiteral("PluginInfo"), mPluginInfo);
    config->setValue(key + QStringLiteral("InstanceLabel"), mInstanceLabel);
}

// The counterpart to applyInformation() for values that are already stored: it writes nothing back
// and takes the information text as it is, without translating it.
void Plugin::setStoredInformation(const QHash<QString, QVariant> &info, const QPixmap &icon,
                                  const QString &description)
{
    mName = info.value(QStringLiteral("Name")).toString();
    mInternalName = info.value(QStringLiteral("InternalName")).toString();
    mVersion = info.value(QStringLiteral("Version")).toString();
    mInternalVersion = info.value(QStringLiteral("InternalVersion")).toString();
    mPluginInfo = info.value(QStringLiteral("PluginInfo")).toString();
    mInstanceLabel = info.value(QStringLiteral("InstanceLabel")).toString();
    mIcon = icon;
    mDescription = description;
}

// Reads the information afresh, past the cache. When that fails, the fields and settings keep
// their earlier values.
bool Plugin::initPlugin()
{
    const QString absolute = absoluteFromProgramFolder(getFilePath());
    const QHash<QString, QVariant> info
        = loadPluginInformation(QFileInfo(absolute).fileName(), absolute, true, mProfile);
    if (info.isEmpty()) {
        ZAVLOG(WARNING, kModule) << "Unable to load plugin: " << QDir::toNativeSeparators(absolute)
                                 << " , error:  No valid plugin info found.";
        return false;
    }
    applyInformation(info);
    Marvolt::getGlobalConfig()->sync();
    return true;
}

QList<Plugin *> Plugin::getActivePlugins()
{
    // Returns a copy of the list, so a caller can go through it while entries start or end. The
    // entries themselves stay owned by their parents.
    return registry().running;
}

UPDOrder *Plugin::getUpdateOrder(const Plugin *plugin)
{
    return Profile::getUpdateOrder(plugin);
}

// Cuts at the first dot and drops a "lib" prefix only in front of ".so": "libFoo.so.1" and
// "Foo.dll" both give "Foo", "libFoo.dll" stays "libFoo", and "lib.so" gives "lib" because nothing
// would be left.
QString Plugin::baseName(const QString &fileName)
{
    QString name = fileName.section(QLatin1Char('.'), 0, 0);
    if (name.startsWith(QLatin1String("lib")) && name.size() > 3
        && fileName.mid(name.size()).startsWith(QLatin1String(".so")))
        name = name.mid(3);
    return name;
}

// Looks the plug-in up by base name in the program folder's catalogue and returns the text of the
// first match, which applyInformation() decodes as Base64. A missing or unreadable catalogue and
// an unknown name all give an empty string.
QString Plugin::loadCatalogueIcon(const QString &fileName)
{
    QFile file(Marvolt::getProgramFolder() + QStringLiteral("/ZAVPLUGIN_CFG.xml"));
    ZAVLOG(DEBUG, kModule) << "Try to load plugin configuration file: " << QFileInfo(file).absoluteFilePath();
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ZAVLOG(ERROR, kModule) << "loadPluginInformation: No icon info from ZAVPLUGIN_CFG.xml file loaded.";
        return QString();
    }
    QDomDocument doc;
    if (!ZAVXmlReader::readDom(doc, &file))
        return QString();
    const QString name = baseName(fileName);
    for (QDomElement e = doc.documentElement().firstChildElement(QStringLiteral("Plugin")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("Plugin"))) {
        if (e.attribute(QStringLiteral("name")) == name)
            return e.text().trimmed();
    }
    return QString();
}

// Takes the information from the cache if allowed, otherwise from a loader run, whose result is
// then cached. forceReload skips only the reading: the cache is still written afterwards. An empty
// result means that no information could be had.
QHash<QString, QVariant> Plugin::loadPluginInformation(const QString &fileName, const QString &filePath,
                                                       bool forceReload, Profile *profile)
{
    QHash<QString, QVariant> info;
    const QString path = absoluteFromProgramFolder(filePath);
    // Beside the plug-in file; for a plug-in of a read-only program folder (an installation), in
    // the user's folder that stands in for the plug-in's.
    // Without any folder to write in (logged there) the information is read afresh every time.
    const QString cacheFolder = ZAVProgramFolder::writableFolder(QFileInfo(path).absolutePath());
    const QString cachePath = cacheFolder.isEmpty() ? QString()
                                                    : cacheFolder + QLatin1Char('/') + baseName(fileName)
                                                          + QStringLiteral("_PLUGININFO.xml");
    QFile cache(cachePath);
    // With an empty cachePath exists() is false, so the loader run below is taken.
    if (!forceReload && cache.exists() && cache.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QDomDocument doc;
        ZAVXmlReader::readDom(doc, &cache);
        for (QDomNode n = doc.documentElement().firstChild(); !n.isNull(); n = n.nextSibling()) {
            // Comments and bare text between the elements give a null element and are skipped.
            const QDomElement e = n.toElement();
            if (e.isNull())
                continue;
            QString value = e.text();
            if (e.tagName() == QLatin1String("InternalVersion"))
                value = normaliseInternalVersion(value);
            ZAVLOG(DEBUG, kModule) << "Hash: " << e.tagName() << " / " << e.text();
            info.insert(e.tagName(), value);
        }
        // A cache without an icon element is completed from the catalogue at each read; the file
        // itself is left as it is.
        if (!info.contains(QStringLiteral("PluginIcon")))
            info.insert(QStringLiteral("PluginIcon"), loadCatalogueIcon(fileName));
        return info;
    }

    // A runner that has been set replaces the loader process entirely and gets the absolute path.
    const InformationRunner runner = registry().informationRunner;
    info = runner ? runner(path, profile) : runInformationLoader(path, profile);
    // A failure is returned before the cache is written, so the next call tries again instead of
    // reading an empty result.
    if (info.isEmpty())
        return info;
    // runInformationLoader() always supplies a type when it succeeds, so this default matters for
    // a replaced runner.
    if (!info.contains(QStringLiteral("PluginType")))
        info.insert(QStringLiteral("PluginType"), QStringLiteral("GUI"));
    // Filled in before the cache is written, so later reads find the icon there and need no
    // catalogue.
    if (info.value(QStringLiteral("PluginIcon")).toString().isEmpty())
        info.insert(QStringLiteral("PluginIcon"), loadCatalogueIcon(fileName));
    if (!cachePath.isEmpty())
        writeCache(cachePath, info);
    return info;
}

// Creates the settings for a new entry and reads its information. Null comes back only when the
// profile, the path or a usable base name is missing; a plug-in that gives no information is still
// added, with its fields left empty.
Plugin *Plugin::addToProfile(Profile *profile, const QString &filePath, bool serviceMode)
{
    if (!profile || filePath.isEmpty())
        return nullptr;
    const QString absolute = absoluteFromProgramFolder(filePath);
    // Stored relative, so the entry is resolved against whatever program folder is in use when it
    // is read.
    const QString relative = QDir(Marvolt::getProgramFolder()).relativeFilePath(absolute);
    const QString fileName = QFileInfo(absolute).fileName();
    const QString name = baseName(fileName);
    if (name.isEmpty())
        return nullptr;
    ZAVConfig *config = Marvolt::getGlobalConfig();
    const QString prefix = profile->getProfileKey() + QStringLiteral("Plugins/");
    int n = 1;
    // Counts up until a key is free: "Foo01", then "Foo02". The padding is only a minimum, so
    // after "Foo99" comes "Foo100". A key counts as taken when it has a FilePath setting, which
    // setFilePath() writes just below for the new entry.
    QString key = name + QString::number(n).rightJustified(2, QLatin1Char('0'));
    while (config->contains(prefix + key + QStringLiteral("/FilePath"))) {
        ZAVLOG(DEBUG, kModule) << "Plugin with ID already exists: " << prefix << key;
        ++n;
        key = name + QString::number(n).rightJustified(2, QLatin1Char('0'));
    }
    ZAVLOG(DEBUG, kModule) << "Added plugin under configpath: " << prefix << key << "/FilePath";
    auto *plugin = new Plugin(profile, key, serviceMode);
    plugin->setFilePath(relative);
    // The constructor reads this setting when it is not told the mode, so the entry is a service
    // again when it is next created from the configuration.
    if (serviceMode)
        config->setValue(plugin->getConfigKey() + QStringLiteral("ServiceMode"), true);

    const QHash<QString, QVariant> info = loadPluginInformation(fileName, absolute, true, profile);
    if (info.isEmpty())
        ZAVLOG(WARNING, kModule) << "Unable to load plugin: " << QDir::toNativeSeparators(absolute)
                                 << " , error:  No valid plugin info found.";
    else
        plugin->applyInformation(info);
    config->sync();
    return plugin;
}

// The command line for the short information run. Unlike getStartArguments() it needs no entry,
// passes no secrets and names the private server of runInformationLoader(). A file outside the
// allowed folders gives an empty list, which that function reports.
QStringList Plugin::getInformationArguments(const QString &filePath, Profile *profile)
{
    const QString path = absoluteFromProgramFolder(filePath);
    if (!insideAllowedFolders(path))
        return QStringList();
    const QFileInfo file(QFileInfo(path).canonicalFilePath());
    auto native = [](const QString &text) { return QDir::toNativeSeparators(text); };
    QStringList args;
    args << QStringLiteral("-PluginFileName=") + native(file.absoluteFilePath())
         << QStringLiteral("-PluginName=") + baseName(file.fileName())
         << QStringLiteral("-IPCServerID=") + Marvolt::getIPCServerName() + QStringLiteral("_PLUGININFO")
         << QStringLiteral("-IPCClientID=4711") << QStringLiteral("-StartMode=PLUGIN")
         << QStringLiteral("-GlobalConfigFile=")
                + native(QFileInfo(Marvolt::getGlobalConfig()->fileName()).absoluteFilePath())
         << QStringLiteral("-GlobalPath=") + native(Marvolt::getProgramFolder() + QLatin1Char('/'))
         << QStringLiteral("-ConfigPrefix=") + Marvolt::getStartParameters().value(QStringLiteral("ConfigPrefix")).toString()
         // The loader as built loads plug-ins from one folder: that of the plug-in file.
         << QStringLiteral("-RUVEREPluginPath=") + native(file.absolutePath() + QLatin1Char('/'))
         << QStringLiteral("-Language=") + Marvolt::getLanguage();
    // The profile is optional here; without one the loader gets no instance folders, version or
    // profile name.
    if (profile) {
        args << QStringLiteral("-InstanceConfigPath=") + native(profile->getConfigPath() + QLatin1Char('/'))
             << QStringLiteral("-InstanceLogPath=") + native(profile->getLogPath() + QLatin1Char('/'))
             << QStringLiteral("-ProfilePath=") + native(profile->getProfilePath() + QLatin1Char('/'))
             << QStringLiteral("-Version=") + profile->getVersion()
             << QStringLiteral("-ProfileName=") + profile->getProfileName();
    }
    // The request comes first and EXIT second, so the loader is asked to answer before it is told
    // to end.
    args << QStringLiteral("-IPCComand=REQUEST=PLUGININFORMATION#SEP#EXIT");
    return args;
}

// Zero or a negative value restores the default of that limit alone: (0, 500) gives 30000 ms for
// the start and 500 ms for each stage of the reply.
void Plugin::setInformationRunLimits(int startMs, int replyMs)
{
    registry().informationStartMs = startMs > 0 ? startMs : 30000;
    registry().informationReplyMs = replyMs > 0 ? replyMs : 10000;
}

// An empty function brings back the run of the real loader.
void Plugin::setInformationRunner(InformationRunner runner)
{
    registry().informationRunner = std::move(runner);
}

// An empty function makes isRunning() ask the service controller again.
void Plugin::setServiceStateCheck(ServiceStateCheck check)
{
    registry().serviceCheck = std::move(check);
}

// Name "Foo", version "1.2", profile "Main" and key "Foo01" give "Foo 1.2@Main Foo01". isRunning()
// and getServiceArguments() both use this text, so a changed format would no longer find services
// set up under the old one.
QString Plugin::getServiceName() const
{
    return getName(false) + QLatin1Char(' ') + (mProfile ? mProfile->getVersion() : QString()) + QLatin1Char('@')
        + (mProfile ? mProfile->getProfileName() : QString()) + QLatin1Char(' ') + mKey;
}

QString Plugin::getServiceControllerProgram()
{
    return Marvolt::getProgramFolder() + QStringLiteral("/Stewardo");
}

// Arguments for the service controller, much like those for the loader but with forward slashes
// and without login data or instance arguments. Without a profile the list is empty.
QStringList Plugin::getServiceArguments() const
{
    if (!mProfile)
        return QStringList();
    auto forward = [](const QString &path) { return QDir::fromNativeSeparators(path); };
    const QString filePath = absoluteFromProgramFolder(getFilePath());
    QStringList args;
    args << QStringLiteral("-ServiceName=") + getServiceName()
         << QStringLiteral("-ServiceFilePath=") + forward(Marvolt::getProgramFolder() + QStringLiteral("/Daemonet"))
         << QStringLiteral("-PluginFileName=") + forward(filePath)
         << QStringLiteral("-PluginName=") + mInternalName
         << QStringLiteral("-InstanceKey=") + mKey
         << QStringLiteral("-IPCServerID=") + Marvolt::getIPCServerName()
         << QStringLiteral("-IPCClientID=") + mClientID
         << QStringLiteral("-GlobalConfigFile=")
                + forward(QFileInfo(Marvolt::getGlobalConfig()->fileName()).absoluteFilePath())
         << QStringLiteral("-GlobalConfigKey=") + mProfile->getProfileKey()
         << QStringLiteral("-InstanceConfigPath=") + forward(mProfile->getConfigPath() + QLatin1Char('/'))
         << QStringLiteral("-InstanceLogPath=") + forward(mProfile->getLogPath() + QLatin1Char('/'))
         << QStringLiteral("-ProfilePath=") + forward(mProfile->getProfilePath() + QLatin1Char('/'))
         << QStringLiteral("-GlobalPath=") + forward(Marvolt::getProgramFolder() + QLatin1Char('/'));
    const QString prefix = Marvolt::getStartParameters().value(QStringLiteral("ConfigPrefix")).toString();
    if (!prefix.isEmpty())
        args << QStringLiteral("-ConfigPrefix=") + prefix;
    // As for the loader: the folder of the plug-in file.
    args << QStringLiteral("-RUVEREPluginPath=") + forward(QFileInfo(filePath).absolutePath() + QLatin1Char('/'))
         << QStringLiteral("-Language=") + Marvolt::getLanguage()
         << QStringLiteral("-Version=") + mProfile->getVersion()
         << QStringLiteral("-ProfileName=") + mProfile->getProfileName();
    return args;
}

// Starts the service controller with raised rights through pkexec. The variable error stays 0 on
// success and otherwise holds an errno value for the log and the message.
void Plugin::serviceManage()
{
    // Each item is one argument: no shell, no quoting, so no name can split into more.
    const QString controller = getServiceControllerProgram();
    // Looked up in the PATH; an empty result means that it is not installed there.
    const QString elevation = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    int error = 0;
    QString failed;
    if (elevation.isEmpty()) {
        error = ENOENT;
        failed = QStringLiteral("pkexec");
    } else if (!QFileInfo(controller).isExecutable()) {
        // Separates a controller that exists but may not be executed from one that is missing.
        error = QFileInfo::exists(controller) ? EACCES : ENOENT;
        failed = QStringLiteral("Stewardo");
    } else {
        QProcess process;
        process.setProgram(elevation);
        // pkexec takes the program to run as its first argument and hands the rest on to it.
        process.setArguments(QStringList{controller} + getServiceArguments());
        process.setWorkingDirectory(Marvolt::getProgramFolder());
        qint64 pid = 0;
        // The controller runs on independently of this process object and is not waited for, so
        // success means only that pkexec was started, not that the service was set up.
        if (!process.startDetached(&pid)) {
            error = process.error() == QProcess::FailedToStart ? ENOENT : EIO;
            failed = QStringLiteral("pkexec");
        } else {
            ZAVLOG(INFO, kModule) << "Service controller started for " << getServiceName() << ", process " << pid;
        }
    }
    if (error == 0)
        return;
    ZAVLOG(ERROR, kModule) << "Cannot start " << failed << " for the service controller, error " << error;
    Marvolt::showMessage(QMessageBox::Information, QApplication::activeWindow(), tr("KRT2053"),
                         QStringLiteral("Error: File \"%1\" cannot be started. Errorcode: %2")
                             .arg(failed)
                             .arg(error),
                         QMessageBox::Ok);
}
