// The job-list thread's side of the formatting-objects workers: the loopback listen server the
// workers connect back to, starting a worker process, proving and initialising a connecting
// worker, and what a worker's end means.

#include "threadprtjoblist.h"

#include "comdata.h"
#include "comdatachannel.h"
#include "comlistenserver.h"
#include "duravo.h"
#include "ipccmd.h"
#include "logmodule.h"
#include "setterlylist.h"
#include "typhorctrl.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <atomic>

// Lines of the job list carry its source name, whichever file writes them.
#define JOBLISTLOG(level)                                                                                      \
    for (bool jobListLogOnce_ = LogModule::mCurrentLevel.load(std::memory_order_relaxed) >= static_cast<int>(level); \
         jobListLogOnce_; jobListLogOnce_ = false)                                                             \
    zavGlobalLogInternal((level), QStringLiteral("Typhor"), QStringLiteral("threadprtjoblist.cpp"), __LINE__, false)
#define FOPTRANSFORMLOG(level) ZAVLOG(level, QStringLiteral("FOP_TRANSFORM"))

namespace {

// A worker's token: four 64-bit random numbers in 16 hexadecimal digits each.
constexpr qint64 kWorkerTokenLength = 64;

// Worker ids: one counter for the life of the loaded plug-in, never reused.
std::atomic<uint> gNextSetterlyId{0};

struct SetterlyLaunch
{
    QMutex mutex;
    QString program;
    QStringList hostArguments;
    bool hostArgumentsSet = false;
};

SetterlyLaunch &launch()
{
    static SetterlyLaunch l;
    return l;
}

const char kInitName[] = "Init and Setup command";
const char kStartedAtProperty[] = "zavSetterlyStartedAt";
const char kGenerationProperty[] = "zavSetterlyGeneration";

QString exitCodeText(int code)
{
    switch (code) {
    case -1:
        return QStringLiteral("\n\nUnknown error initializing Java VM.");
    case -2:
        return QStringLiteral("\n\nThread detached from the Java VM.");
    case -3:
        return QStringLiteral("\n\nJNI version error.");
    case -4:
        return QStringLiteral("\n\nNot enough memory available to initialize Java VM.");
    case -5:
        return QStringLiteral("\n\nJava VM already created.");
    case -6:
        return QStringLiteral("\n\nInvalid arguments to Java VM.");
    default:
        return QString();
    }
}

// A list in the log: "(" items separated by ", " ")".
QString listText(const QStringList &items)
{
    return QLatin1Char('(') + items.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString processIdText(const QProcess *process)
{
    return process ? QString::number(process->processId()) : QStringLiteral("0");
}

// A text id with one argument; without a translation the id is followed by the argument.
QString translatedWithArgument(const char *id, const QString &argument)
{
    const QString text = QCoreApplication::translate("ThreadPrtJobList", id);
    if (text.contains(QLatin1String("%1")))
        return text.arg(argument);
    return argument.isEmpty() ? text : text + QLatin1Char(' ') + argument;
}

} // namespace

QString ThreadPrtJobList::setterlyProgram()
{
    QMutexLocker lock(&launch().mutex);
    if (!launch().program.isEmpty())
        return launch().program;
    lock.unlock();
    // Never found through PATH or the working folder: without a plug-in folder there is none.
    const QString folder = TyphorCTRL::pluginPath();
    if (folder.isEmpty())
        return QString();
    return QDir(folder).absoluteFilePath(QStringLiteral("Setterly"));
}

void ThreadPrtJobList::setSetterlyProgram(const QString &path)
{
    QMutexLocker lock(&launch().mutex);
    launch().program = path;
}

QStringList ThreadPrtJobList::hostArguments()
{
    QMutexLocker lock(&launch().mutex);
    if (launch().hostArgumentsSet)
        return launch().hostArguments;
    return QCoreApplication::arguments();
}

void ThreadPrtJobList::setHostArguments(const QStringList &arguments)
{
    QMutexLocker lock(&launch().mutex);
    launch().hostArguments = arguments;
    launch().hostArgumentsSet = !arguments.isEmpty();
}

int ThreadPrtJobList::workerExitCode(int exitCode)
{
    if (exitCode >= 250 && exitCode <= 255)
        return exitCode - 256;
    if (exitCode == 55)
        return -201;
    if (exitCode == 54)
        return -202;
    return exitCode;
}

const char *ThreadPrtJobList::workerTokenVariable()
{
    return "ZAV_WORKER_TOKEN";
}

SetterlyList *ThreadPrtJobList::getSetterlyList() const
{
    return mSetterlyList.data();
}

int ThreadPrtJobList::pendingSetterlyRestarts() const
{
    int pending = 0;
    for (int count : mPendingRestarts)
        pending += count;
    return pending;
}

QUrl ThreadPrtJobList::getIpcServerUrl() const
{
    return mIpcServerUrl;
}

bool ThreadPrtJobList::setUpSetterlys()
{
    qRegisterMetaType<SetterlyEntry::FopGen>("SetterlyEntry::FopGen");
    if (!mSetterlyList) {
        mSetterlyList = new SetterlyList(this);
        connect(mSetterlyList.data(), &SetterlyList::signalSetterlyKilled, this, &ThreadPrtJobList::createSetterly);
        connect(mSetterlyList.data(), &SetterlyList::signalSetterlyExited, this, &ThreadPrtJobList::setterlyExited);
    }
    if (!createIpcServer())
        return false;
    // The workers run in the folder the print jobs write into; without one the print manager
    // does not start.
    const QString plugin = TyphorCTRL::pluginPath();
    if (!plugin.isEmpty()) {
        const QString work = TyphorCTRL::workPath();
        if (work.isEmpty() || !(QFileInfo(work).isDir() || QDir().mkpath(work))) {
            const QString text = translatedWithArgument("KRT2122", work.isEmpty() ? plugin : work);
            JOBLISTLOG(ERROR) << text;
            emit reportCriticalError(text, -1);
            return false;
        }
    }
    for (int i = 0; i < TyphorCTRL::instanceSetting(QStringLiteral("FOPNumber"), 0).toInt(); ++i)
        createSetterly(SetterlyEntry::Gen1);
    for (int i = 0; i < TyphorCTRL::instanceSetting(QStringLiteral("FOPNumberGen2"), 1).toInt(); ++i)
        createSetterly(SetterlyEntry::Gen2);
    return true;
}

bool ThreadPrtJobList::createIpcServer()
{
    if (mIpcServer) {
        mIpcServer->closeChannel(true);
        mIpcServer.clear();
    }
    auto *server = new COMListenServer(COMChannel::COMOptions(2), QStringLiteral("DATACHANNEL LOCALHOST PORT=0"));
    mIpcServer = server;
    if (server->isListening()) {
        mIpcServerUrl = server->getConnectionUrl();
        JOBLISTLOG(DEBUG) << "New IPC server is listening: " << mIpcServerUrl.host() << ":" << mIpcServerUrl.port();
        connect(server, &COMListenServer::signalIncomingDataChannel, this, &ThreadPrtJobList::incomingChannel);
        connect(server, &COMListenServer::signalInfo, this, &ThreadPrtJobList::writeIPCServerInfoToLog);
        JOBLISTLOG(DEBUG) << "New IPC Server was created successfully.";
        return true;
    }
    const QString text = QCoreApplication::translate("ThreadPrtJobList", "KRT2119");
    JOBLISTLOG(ERROR) << text;
    emit reportCriticalError(text, -1);
    return false;
}

bool ThreadPrtJobList::setterlyWanted(SetterlyEntry::FopGen generation)
{
    // While the workers are ended, or once they are, no new one is started; a request queued
    // before the stop began arrives after it and is one of these.
    if (mWorkersEnding || getCurrentState() == Stop || !mSetterlyList || mSetterlyList->isEnding(generation)) {
        JOBLISTLOG(INFO) << "The workers are being ended: no new Setterly of generation " << int(generation)
                         << " is started.";
        return false;
    }
    const int configured = generation == SetterlyEntry::Gen1
                               ? TyphorCTRL::instanceSetting(QStringLiteral("FOPNumber"), 0).toInt()
                               : TyphorCTRL::instanceSetting(QStringLiteral("FOPNumberGen2"), 1).toInt();
    // A generation without configured workers gets one when a job asks for it.
    const int size = qMax(1, configured);
    const int running = mSetterlyList->entryCount(generation);
    const int pending = mPendingRestarts.value(generation, 0);
    if (running + pending >= size) {
        JOBLISTLOG(DEBUG) << "Setterly generation " << int(generation) << " has its " << size << " worker(s) ("
                          << running << " in the pool, " << pending
                          << " waiting for their restart): no new one is started.";
        return false;
    }
    return true;
}

void ThreadPrtJobList::createSetterly(SetterlyEntry::FopGen generation)
{
    if (!setterlyWanted(generation))
        return;
    startSetterly(generation);
}

void ThreadPrtJobList::startSetterly(SetterlyEntry::FopGen generation)
{
    if (mIpcServer && mIpcServer->isListening()) {
        JOBLISTLOG(DEBUG) << "createSetterly: IPC server is listening.";
    } else {
        JOBLISTLOG(DEBUG) << "createSetterly: IPC server is NOT listening. Recreate it.";
        createIpcServer();
    }
    const QString program = setterlyProgram();
    if (program.isEmpty() || !QDir::isAbsolutePath(program)) {
        JOBLISTLOG(ERROR) << "createSetterly: no plug-in folder known, the worker program cannot be started.";
        return;
    }

    auto *process = new QProcess(this);
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, &QProcess::started, this, &ThreadPrtJobList::startedSetterly);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &ThreadPrtJobList::finishedSetterly);
    connect(process, &QProcess::errorOccurred, this, &ThreadPrtJobList::printProcessError);
    if (TyphorCTRL::instanceSetting(QStringLiteral("FOPSaveTransformationLog"), false).toBool()) {
        JOBLISTLOG(WARNING) << "Writing FOP transformation log to logfile \"FOP_TRANSFORM\". This may affect "
                               "performance negatively.";
        connect(process, &QProcess::readyReadStandardOutput, this, &ThreadPrtJobList::slotReadSetterlyStdOutput);
    }

    const uint id = gNextSetterlyId.fetch_add(1);

    // Environment: the Java folder's programs and the plug-in's "GlobalPath" in front of PATH,
    // JAVA_HOME on the Java folder, the plug-in folder, and the token the worker proves itself
    // with.
    QStringList environment = QProcessEnvironment::systemEnvironment().toStringList();
    environment.erase(std::remove_if(environment.begin(), environment.end(),
                                     [](const QString &entry) {
                                         return entry.startsWith(QLatin1String(workerTokenVariable()) + QLatin1Char('='))
                                                || entry.startsWith(QLatin1String("JAVA_HOME="))
                                                || entry.startsWith(QLatin1String("ZAV_PLUGIN_FOLDER="));
                                     }),
                      environment.end());
    if (std::none_of(environment.begin(), environment.end(),
                     [](const QString &e) { return e.startsWith(QLatin1String("PATH=")); }))
        environment.append(QStringLiteral("PATH="));
    const QString javaDirectory = getJavaDirectory();
    if (!javaDirectory.isEmpty()) {
        GetDuravo()->addEnvironmentPath(environment, QDir(javaDirectory).filePath(QStringLiteral("bin")), true);
        environment.append(QStringLiteral("JAVA_HOME=") + javaDirectory);
    }
    const QString globalPath = TyphorCTRL::pluginProperties().value(QStringLiteral("GlobalPath")).toString();
    if (!globalPath.isEmpty())
        GetDuravo()->addEnvironmentPath(environment, globalPath, true);
    // Where the worker reads its classes and the installation's pictures, wherever it runs.
    environment.append(QStringLiteral("ZAV_PLUGIN_FOLDER=") + TyphorCTRL::pluginPath());
    const QByteArray token = QByteArray::number(QRandomGenerator::system()->generate64(), 16)
                                 .rightJustified(16, '0')
                             + QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0')
                             + QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0')
                             + QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    QStringList loggedEnvironment = environment;
    environment.append(QLatin1String(workerTokenVariable()) + QLatin1Char('=') + QString::fromLatin1(token));
    loggedEnvironment.append(QLatin1String(workerTokenVariable()) + QLatin1String("=********"));

    // The worker runs in the folder the print jobs write their images into: the plug-in folder,
    // or the user's folder standing in for a read-only one; it reads its classes from its own.
    const QString pluginDirectory = TyphorCTRL::workPath();
    process->setEnvironment(environment);
    process->setWorkingDirectory(pluginDirectory);

    const int maxMemory = generation == SetterlyEntry::Gen1
                              ? TyphorCTRL::instanceSetting(QStringLiteral("FOPMaxMemSize"), 512).toInt()
                              : TyphorCTRL::instanceSetting(QStringLiteral("FOPMaxMemSizeGen2"), 512).toInt();
    QStringList arguments = hostArguments();
    arguments << QStringLiteral("-IPCHost=") + mIpcServerUrl.host()
              << QStringLiteral("-IPCPort=%1").arg(mIpcServerUrl.port())
              << QStringLiteral("-FOPID=%1").arg(id)
              << QStringLiteral("-ConfigFileName=%1").arg(QStringLiteral("Typhor_CFG.xml"))
              << QStringLiteral("-MaxMemSize=%1").arg(maxMemory)
              << QStringLiteral("-FOPGeneration=%1").arg(int(generation))
              << QStringLiteral("-logLevel=%1").arg(LogModule::getCurrentLevel())
              << QStringLiteral("-maxFileAge=%1").arg(LogModule::getCurrentMaxFileAge());

    mSetterlyList->add(process, generation, id);
    mSetterlyTokens.insert(id, token);
    process->setProperty(kGenerationProperty, int(generation));

    JOBLISTLOG(INFO) << "Create and Start Setterly with application path: " << pluginDirectory;
    JOBLISTLOG(INFO) << "Create and Start Setterly with environment: " << listText(loggedEnvironment);
    JOBLISTLOG(INFO) << "Start parameter: " << listText(arguments);
    JOBLISTLOG(INFO) << "Start environment: " << listText(loggedEnvironment);

    process->setProperty(kStartedAtProperty, QDateTime::currentMSecsSinceEpoch());
    // The host's arguments come first, unchanged, its program path included.
    process->start(program, arguments, QIODevice::ReadWrite);
    // A worker that never shows up (hanging before it connects, or never showing its token) would
    // hold its place in the pool for good.
    QTimer::singleShot(SetterlyList::defaultWaits().connectBack, this, [this, id]() { checkSetterlyStarted(id); });
}

void ThreadPrtJobList::checkSetterlyStarted(uint id)
{
    SetterlyEntry *entry = mSetterlyList ? mSetterlyList->findById(id) : nullptr;
    // Initialised, gone, or being initialised (that wait has its own end).
    if (!entry || entry->getStatus() != SetterlyEntry::ProcessUninitialized || entry->getDataChannel()
        || isSetterlyInitPending(id))
        return;
    endAndReplaceSetterly(entry, QStringLiteral("did not connect back within %1 ms")
                                     .arg(SetterlyList::defaultWaits().connectBack));
}

void ThreadPrtJobList::startedSetterly()
{
    if (auto *process = qobject_cast<QProcess *>(sender()))
        JOBLISTLOG(INFO) << "Started setterly with pid " << processIdText(process);
}

void ThreadPrtJobList::finishedSetterly(int exitCode, QProcess::ExitStatus exitStatus)
{
    auto *process = qobject_cast<QProcess *>(sender());
    const int code = exitStatus == QProcess::NormalExit ? workerExitCode(exitCode) : exitCode;
    const QString text = QStringLiteral("Exit Setterly exit code = [%1] state = [%2]").arg(code).arg(int(exitStatus));
    if (exitStatus == QProcess::NormalExit && code < 0) {
        reportFatalSetterlyEnd(text, code);
        return;
    }
    if (!process || !mSetterlyList) {
        JOBLISTLOG(WARNING) << "Unknown setterly signaled error: " << text;
        return;
    }
    SetterlyEntry *entry = mSetterlyList->findByProcess(process);
    if (!entry) {
        JOBLISTLOG(WARNING) << "No setterlyEntry for process " << processIdText(process) << " found. Delete it anyway.";
        process->deleteLater();
        return;
    }
    const SetterlyEntry::FopGen generation = entry->getGeneration();
    mSetterlyTokens.remove(entry->getId());
    const qint64 ranFor = QDateTime::currentMSecsSinceEpoch() - process->property(kStartedAtProperty).toLongLong();
    mSetterlyList->remove(entry);
    handleSetterlyExit(generation, exitCode, exitStatus, ranFor);
}

void ThreadPrtJobList::handleSetterlyExit(SetterlyEntry::FopGen generation, int exitCode,
                                          QProcess::ExitStatus exitStatus, qint64 ranFor)
{
    const int code = exitStatus == QProcess::NormalExit ? workerExitCode(exitCode) : exitCode;
    const QString text = QStringLiteral("Exit Setterly exit code = [%1] state = [%2]").arg(code).arg(int(exitStatus));
    if (exitStatus == QProcess::NormalExit && code < 0) {
        reportFatalSetterlyEnd(text, code);
        return;
    }
    // A crash (a signal ended the worker) calls for a restart like an error code does.
    if (code == 0 && exitStatus == QProcess::NormalExit) {
        JOBLISTLOG(DEBUG) << text;
        return;
    }
    JOBLISTLOG(WARNING) << text << ". Restarting it.";
    replaceSetterly(generation, ranFor);
}

void ThreadPrtJobList::setterlyExited(SetterlyEntry::FopGen generation, int exitCode)
{
    // Ended by the pool's keep-alive test after it had run its course: not a quick end.
    handleSetterlyExit(generation, exitCode, QProcess::NormalExit, SetterlyList::defaultWaits().quickEnd);
}

void ThreadPrtJobList::reportFatalSetterlyEnd(const QString &text, int code)
{
    JOBLISTLOG(FATAL) << "FATAL: " << text;
    JOBLISTLOG(FATAL) << "FATAL: Could not initialize a Setterly -> Program abort";
    emit reportCriticalError(translatedWithArgument("KRT2121", text + exitCodeText(code)), -1);
    // The print manager stops: no worker is started any more.
    mWorkersEnding = true;
    const QList<QPointer<COMDataChannel>> starting = cancelSetterlyStarts();
    if (mSetterlyList)
        mSetterlyList->removeAllSetterlys();
    closeStartChannels(starting);
}

void ThreadPrtJobList::replaceSetterly(SetterlyEntry::FopGen generation, qint64 ranFor)
{
    // The pool is full, or its workers are being ended: no replacement.
    if (!setterlyWanted(generation))
        return;
    const SetterlyWaits waits = SetterlyList::defaultWaits();
    if (ranFor >= waits.quickEnd) {
        mRestartPause.remove(generation);
        createSetterly(generation);
        return;
    }
    // A worker that dies right after its start would die again at once: the restarts of its
    // generation wait longer each time, until a worker of that generation has run for a while.
    const int pause = mRestartPause.value(generation, 0) == 0
                          ? waits.restartPauseFirst
                          : qMin(mRestartPause.value(generation) * 2, waits.restartPauseMax);
    mRestartPause.insert(generation, pause);
    JOBLISTLOG(WARNING) << "Setterly ended " << ranFor << " ms after its start, restarting it in " << pause << " ms.";
    ++mPendingRestarts[generation];
    QTimer::singleShot(pause, this, [this, generation]() {
        if (--mPendingRestarts[generation] <= 0)
            mPendingRestarts.remove(generation);
        createSetterly(generation);
    });
}

void ThreadPrtJobList::endAndReplaceSetterly(SetterlyEntry *entry, const QString &reason)
{
    if (!entry || !mSetterlyList)
        return;
    const SetterlyEntry::FopGen generation = entry->getGeneration();
    const uint id = entry->getId();
    QProcess *process = entry->getProcess();
    const qint64 ranFor =
        process ? QDateTime::currentMSecsSinceEpoch() - process->property(kStartedAtProperty).toLongLong() : 0;
    JOBLISTLOG(ERROR) << "Setterly with ID " << id << " " << reason << "; it is ended and a new one is started.";
    mSetterlyTokens.remove(id);
    const QPointer<QProcess> guarded(process);
    // Ends the process when it still runs; its end is not reported again.
    mSetterlyList->remove(entry);
    if (guarded && guarded->state() == QProcess::NotRunning && guarded->error() != QProcess::FailedToStart
        && guarded->exitStatus() == QProcess::NormalExit) {
        // It had ended by itself meanwhile: its exit code says what that means.
        handleSetterlyExit(generation, guarded->exitCode(), QProcess::NormalExit, ranFor);
        return;
    }
    replaceSetterly(generation, ranFor);
}

void ThreadPrtJobList::printProcessError(QProcess::ProcessError error)
{
    auto *process = qobject_cast<QProcess *>(sender());
    const QString pid = processIdText(process);
    QString text;
    switch (error) {
    case QProcess::FailedToStart:
        text = QStringLiteral("Setterly Error: The process %1 failed to start").arg(pid);
        break;
    case QProcess::Crashed:
        text = QStringLiteral("Setterly Error: The process %1 crashed").arg(pid);
        break;
    case QProcess::Timedout:
        text = QStringLiteral("Setterly Error: The process %1 timed out").arg(pid);
        break;
    case QProcess::ReadError:
        text = QStringLiteral("Setterly Error: There was a problem reading from the process %1").arg(pid);
        break;
    case QProcess::WriteError:
        text = QStringLiteral("Setterly Error: There was a problem writing to the process %1").arg(pid);
        break;
    default:
        text = QStringLiteral("Setterly Error: An unknown error with process %1 occured").arg(pid);
        break;
    }
    JOBLISTLOG(FATAL) << text;
    const QByteArray output = process ? process->readAllStandardOutput() : QByteArray();
    const QByteArray errors = process ? process->readAllStandardError() : QByteArray();
    JOBLISTLOG(FATAL) << "Standard-Output of process " << pid << ": " << output;
    JOBLISTLOG(FATAL) << "Standard-Error of process " << pid << " : " << errors;
    // A process that never started never ends either: its place in the pool is taken by a new one.
    if (error == QProcess::FailedToStart && process && process->state() == QProcess::NotRunning && mSetterlyList) {
        if (SetterlyEntry *entry = mSetterlyList->findByProcess(process))
            endAndReplaceSetterly(entry, QStringLiteral("did not start (%1)").arg(process->errorString()));
    }
}

void ThreadPrtJobList::slotReadSetterlyStdOutput()
{
    auto *process = qobject_cast<QProcess *>(sender());
    if (!process || LogModule::getCurrentLevel() < DEBUG)
        return;
    FOPTRANSFORMLOG(DEBUG) << "Setterly: " << process->readAllStandardOutput();
}

void ThreadPrtJobList::incomingChannel(COMDataChannel *channel)
{
    JOBLISTLOG(INFO) << "Incoming ipc channel";
    if (!channel)
        return;
    connect(channel, &COMDataChannel::signalSocketError, this, &ThreadPrtJobList::socketError);
    connect(channel, &COMDataChannel::signalSocketStateChanged, this, &ThreadPrtJobList::stateChanged,
            Qt::QueuedConnection);
    // The first frame must be a started worker's token; until it comes nothing waits for it.
    connect(channel, &COMDataChannel::signalReceiveData, this, &ThreadPrtJobList::slotSetterlyToken,
            Qt::QueuedConnection);
    mChannelsAwaitingToken.append(channel);
    // Until the token is shown, a frame has no room for more than a token (a keep-alive fits too):
    // any local program can reach the port.
    channel->setFrameLimit(kWorkerTokenLength);
    channel->start(QThread::InheritPriority);
    const QPointer<COMDataChannel> guarded(channel);
    QTimer::singleShot(SetterlyList::defaultWaits().initAnswer, this, [this, guarded]() {
        if (guarded && mChannelsAwaitingToken.contains(guarded))
            refuseChannel(guarded, QStringLiteral("no worker token within the time-out"));
    });
}

void ThreadPrtJobList::refuseChannel(COMDataChannel *channel, const QString &reason)
{
    mChannelsAwaitingToken.removeAll(channel);
    mChannelsAwaitingToken.removeAll(nullptr);
    JOBLISTLOG(WARNING) << "Worker connection refused: " << reason;
    channel->disconnect(this);
    channel->closeChannel(1000);
    channel->deleteLater();
}

void ThreadPrtJobList::slotSetterlyToken(COMDataContainer::DataStates states, COMData data)
{
    auto *channel = qobject_cast<COMDataChannel *>(sender());
    if (!channel || !mChannelsAwaitingToken.contains(channel))
        return;
    if (states & COMDataContainer::DataError) {
        refuseChannel(channel, QStringLiteral("channel error before the worker token"));
        return;
    }
    if (!(states & COMDataContainer::DataComplete) || (states & COMDataContainer::DataKeepAlive))
        return;
    disconnect(channel, &COMDataChannel::signalReceiveData, this, &ThreadPrtJobList::slotSetterlyToken);
    mChannelsAwaitingToken.removeAll(channel);
    const QByteArray frame = data.getData();
    uint id = 0;
    bool found = false;
    for (auto it = mSetterlyTokens.constBegin(); it != mSetterlyTokens.constEnd(); ++it) {
        if (it.value() == frame) {
            id = it.key();
            found = true;
            break;
        }
    }
    SetterlyEntry *entry = found && mSetterlyList ? mSetterlyList->findById(id) : nullptr;
    if (!entry || entry->getDataChannel()) {
        refuseChannel(channel, QStringLiteral("the first frame is not the token of a started worker"));
        return;
    }
    // One channel per token.
    mSetterlyTokens.remove(id);
    channel->setFrameLimit(0);
    initialiseSetterly(channel, id);
}

void ThreadPrtJobList::initialiseSetterly(COMDataChannel *channel, uint id)
{
    IpcCmd request;
    request.setCommand(IpcCmd::Init);
    request.setJobName(QLatin1String(kInitName));
    request.setXmlData(TyphorCTRL::instanceSetting(QStringLiteral("FOPParams"), QByteArray()).toByteArray());
    request.setLogLevel(LogModule::getCurrentLevel());
    COMData data(false);
    data << request;

    // The worker answers once its formatter has started, which may take long (a Java VM on a
    // loaded machine); meanwhile it sends keep-alives. Each one lets the wait run one more
    // period, up to the channel's keep-alive wait limit in all. This thread does not block on
    // it: jobs, the host's keep-alives, the pool's keep-alive test and stop requests go on.
    SetterlyInit init;
    init.id = id;
    init.channel = channel;
    init.sent = QDateTime::currentMSecsSinceEpoch();
    init.lastSign = init.sent;
    init.period = qMax(1, SetterlyList::defaultWaits().initAnswer);
    init.limit = qMax<qint64>(init.period, channel->getKeepAliveWaitLimit());
    init.timer = new QTimer(this);
    init.timer->setSingleShot(true);
    connect(init.timer, &QTimer::timeout, this, [this, channel]() { checkSetterlyInit(channel); });
    connect(channel, &COMDataChannel::signalReceiveData, this, &ThreadPrtJobList::slotSetterlyInitAnswer,
            Qt::QueuedConnection);
    init.timer->start(int(init.period));
    mSetterlyInits.insert(channel, init);
    JOBLISTLOG(DEBUG) << "Init command sent to Setterly ID " << id << ", waiting for its answer";
    channel->sendData(data);
}

ThreadPrtJobList::SetterlyInit ThreadPrtJobList::takeSetterlyInit(COMDataChannel *channel)
{
    SetterlyInit init = mSetterlyInits.take(channel);
    if (init.timer) {
        init.timer->stop();
        init.timer->deleteLater();
        init.timer = nullptr;
    }
    if (init.channel)
        disconnect(init.channel.data(), &COMDataChannel::signalReceiveData, this,
                   &ThreadPrtJobList::slotSetterlyInitAnswer);
    return init;
}

bool ThreadPrtJobList::isSetterlyInitPending(uint id) const
{
    for (const SetterlyInit &init : mSetterlyInits)
        if (init.id == id)
            return true;
    return false;
}

void ThreadPrtJobList::checkSetterlyInit(COMDataChannel *channel)
{
    const auto it = mSetterlyInits.find(channel);
    if (it == mSetterlyInits.end())
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 end = qMin(it->lastSign + it->period, it->sent + it->limit);
    if (now < end && it->channel) {
        it->timer->start(int(end - now));
        return;
    }
    JOBLISTLOG(ERROR) << "Timeout error, no answer of Setterly ID " << it->id << " to the init command within "
                      << (now - it->sent) << " ms (last sign of life " << (now - it->lastSign) << " ms ago)";
    setterlyInitFailed(takeSetterlyInit(channel), QString(), false);
}

void ThreadPrtJobList::slotSetterlyInitAnswer(COMDataContainer::DataStates states, COMData data)
{
    auto *channel = static_cast<COMDataChannel *>(sender());
    const auto it = mSetterlyInits.find(channel);
    if (it == mSetterlyInits.end())
        return;
    if (states & COMDataContainer::DataError) {
        JOBLISTLOG(ERROR) << "Error receive data from Setterly ID " << it->id << ", message: " << data.getMessage();
        setterlyInitFailed(takeSetterlyInit(channel), QString(), true);
        return;
    }
    if (states & COMDataContainer::DataKeepAlive) {
        it->lastSign = QDateTime::currentMSecsSinceEpoch();
        return;
    }
    if (!(states & COMDataContainer::DataComplete))
        return;
    const SetterlyInit init = takeSetterlyInit(channel);
    IpcCmd answer;
    answer.decode(data.getData());
    const bool usable = answer.getJobName() == QLatin1String(kInitName) && init.channel
                        && channel->getSocketState() == QAbstractSocket::ConnectedState;
    if (!usable) {
        setterlyInitFailed(init, answer.getJobName(),
                           !init.channel || channel->getSocketState() != QAbstractSocket::ConnectedState);
        return;
    }
    SetterlyEntry *entry = mSetterlyList ? mSetterlyList->findById(uint(answer.getFopId())) : nullptr;
    if (!entry || uint(answer.getFopId()) != init.id) {
        JOBLISTLOG(ERROR) << "Init command returned, but error adding channel to the fopentrylist; Setterly ID: "
                          << answer.getFopId();
        // A channel that names another worker than the one whose token it showed is not used,
        // and the worker whose token it showed is not one to keep.
        channel->disconnect(this);
        channel->closeChannel(1000);
        channel->deleteLater();
        if (SetterlyEntry *shown = mSetterlyList ? mSetterlyList->findById(init.id) : nullptr)
            endAndReplaceSetterly(shown, QStringLiteral("answered under another worker id"));
        return;
    }
    entry->setDataChannel(channel);
    mSetterlyList->giveProcess(entry);
    JOBLISTLOG(INFO) << "Init command returned, added channel " << static_cast<const void *>(channel)
                     << " to the fopentrylist; Setterly ID: " << answer.getFopId();
}

void ThreadPrtJobList::setterlyInitFailed(const SetterlyInit &init, const QString &answerName, bool connectionLost)
{
    if (init.channel) {
        init.channel->disconnect(this);
        init.channel->closeChannel(1000);
        init.channel->deleteLater();
    }
    JOBLISTLOG(FATAL) << "Unable to use incoming channel, setup: " << kInitName << " return: " << answerName;
    // A worker whose start failed or hangs is not waited for any longer; one that lost its
    // connection is given the time to end by itself, with the exit code that tells why.
    SetterlyEntry *entry = mSetterlyList ? mSetterlyList->findById(init.id) : nullptr;
    if (!entry || entry->getStatus() != SetterlyEntry::ProcessUninitialized || entry->getDataChannel())
        return;
    if (connectionLost)
        retireSetterly(entry, QStringLiteral("lost its connection while starting"));
    else
        endAndReplaceSetterly(entry, QStringLiteral("did not finish its start"));
}

void ThreadPrtJobList::retireSetterly(SetterlyEntry *entry, const QString &reason)
{
    QProcess *process = entry->getProcess();
    if (!process || process->state() == QProcess::NotRunning) {
        endAndReplaceSetterly(entry, reason);
        return;
    }
    // A worker whose connection is lost ends by itself, and its exit code says whether it is
    // replaced or the print manager stops (its end is handled as any other). Meanwhile it is not
    // handed out; one that does not end is ended and replaced.
    JOBLISTLOG(WARNING) << "Setterly with ID " << entry->getId() << " " << reason << "; waiting for its end.";
    // Its channel is closed (once a transformation that holds it has given it back).
    mSetterlyList->markDefect(entry);
    const QPointer<SetterlyEntry> guarded(entry);
    const QString late = reason + QStringLiteral(" and did not end");
    QTimer::singleShot(SetterlyList::defaultWaits().terminate, this, [this, guarded, late]() {
        if (guarded && mSetterlyList && mSetterlyList->findById(guarded->getId()) == guarded)
            endAndReplaceSetterly(guarded, late);
    });
}

QList<QPointer<COMDataChannel>> ThreadPrtJobList::cancelSetterlyStarts()
{
    // The workers are about to be ended: starts under way are not waited for. Their channels stay
    // open until the caller has ended the workers: a worker busy starting its formatter would
    // find its connection gone first and take that for its print manager's fault.
    QList<QPointer<COMDataChannel>> starting;
    for (COMDataChannel *channel : mSetterlyInits.keys()) {
        const SetterlyInit init = takeSetterlyInit(channel);
        if (init.channel) {
            init.channel->disconnect(this);
            starting << init.channel;
        }
    }
    const QList<QPointer<COMDataChannel>> awaiting = mChannelsAwaitingToken;
    for (const QPointer<COMDataChannel> &channel : awaiting)
        if (channel)
            refuseChannel(channel, QStringLiteral("the workers are being ended"));
    mChannelsAwaitingToken.clear();
    return starting;
}

void ThreadPrtJobList::closeStartChannels(const QList<QPointer<COMDataChannel>> &channels)
{
    for (const QPointer<COMDataChannel> &channel : channels) {
        if (channel) {
            channel->closeChannel(1000);
            channel->deleteLater();
        }
    }
}

void ThreadPrtJobList::socketError(QAbstractSocket::SocketError error)
{
    QString text;
    switch (error) {
    case QAbstractSocket::UnknownSocketError:
        text = QStringLiteral("An unidentified error occurred.");
        break;
    case QAbstractSocket::ConnectionRefusedError:
        text = QStringLiteral("The connection was refused by the peer. Make sure the opposite side is running!");
        break;
    case QAbstractSocket::RemoteHostClosedError:
        text = QStringLiteral("The connection was closed by the peer.");
        break;
    case QAbstractSocket::HostNotFoundError:
        text = QStringLiteral("The host was not found. Please check the host name and port settings.");
        break;
    case QAbstractSocket::SocketAccessError:
        text = QStringLiteral("The socket operation failed because the application lacked the required privileges.");
        break;
    case QAbstractSocket::SocketResourceError:
        text = QStringLiteral("The local system ran out of resources (e.g., too many sockets).");
        break;
    case QAbstractSocket::SocketTimeoutError:
        break;
    case QAbstractSocket::DatagramTooLargeError:
        text = QStringLiteral(
            "The datagram was larger than the operating system's limit (which can be as low as 8192 bytes).");
        break;
    case QAbstractSocket::NetworkError:
        text = QStringLiteral("An error occurred with the connection.");
        break;
    case QAbstractSocket::UnsupportedSocketOperationError:
        text = QStringLiteral("The requested socket operation is not supported by the local operating system.");
        break;
    default:
        text = QStringLiteral("!!! An undefined QTcpSocket error has occured !!!");
        break;
    }
    if (!text.isEmpty())
        JOBLISTLOG(DEBUG) << text;
    QObject *from = sender();
    if (from && mSetterlyInits.contains(static_cast<COMDataChannel *>(from))) {
        JOBLISTLOG(ERROR) << "The connection of a starting Setterly failed: " << text;
        setterlyInitFailed(takeSetterlyInit(static_cast<COMDataChannel *>(from)), QString(), true);
        return;
    }
    auto *channel = qobject_cast<COMDataChannel *>(from);
    if (!channel || !mSetterlyList)
        return;
    SetterlyEntry *entry = mSetterlyList->findByChannel(channel);
    if (!entry)
        return;
    retireSetterly(entry, QStringLiteral("lost its connection"));
}

void ThreadPrtJobList::stateChanged(QAbstractSocket::SocketState state)
{
    if (state != QAbstractSocket::UnconnectedState)
        return;
    // Workers told to end close their connections while the print manager stops: that is the
    // orderly end, not a fault.
    const State current = getCurrentState();
    if (current == Stop || current == WaitAndStop)
        JOBLISTLOG(DEBUG) << "LocalSocket connection of an ending worker closed";
    else
        JOBLISTLOG(FATAL) << "LocalSocket connection changed to UnconnectedState";
}

void ThreadPrtJobList::writeIPCServerInfoToLog(COMDataContainer::InfoState info, QString message)
{
    const QString line = QStringLiteral("Received IPC server signal: %1 // message: %2").arg(int(info)).arg(message);
    switch (int(info)) {
    case 0:
        JOBLISTLOG(FATAL) << line;
        break;
    case 1:
        JOBLISTLOG(ERROR) << line;
        break;
    case 2:
        JOBLISTLOG(WARNING) << line;
        break;
    case 3:
        JOBLISTLOG(INFO) << line;
        break;
    default:
        JOBLISTLOG(DEBUG) << line;
        break;
    }
}

void ThreadPrtJobList::cleanUp()
{
    JOBLISTLOG(DEBUG) << "ThreadPrtJobList::cleanUp() aufgerufen";
    delete mSetterlyList.data();
    delete mIpcServer.data();
}
