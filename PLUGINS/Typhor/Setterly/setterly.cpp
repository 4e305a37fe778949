#include "setterly.h"

#include "comdatachannel.h"
#include "duravo.h"
#include "ipccmd.h"
#include "logmodule.h"
#include "setterlyformatter.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <csignal>

#include <unistd.h>

#define WORKERLOG(level) ZAVLOG(level, moduleName)

namespace {

// The logging parameters of the process, filled from the command line.
QHash<QString, QVariant> &loggingParameters()
{
    static QHash<QString, QVariant> parameters;
    return parameters;
}

const char kTokenVariable[] = "ZAV_WORKER_TOKEN";

// The code the worker ends with, once it has decided to end. Going may take a while (the channel
// closes, the Java VM goes); a request to terminate that comes meanwhile, as the print manager's
// when the worker's connection is gone, ends the worker at once with that code instead of the
// signal's, so the print manager still learns why it ended.
volatile std::sig_atomic_t decidedExitCode = 0;
bool exitCodeDecided = false;

extern "C" void endWithDecidedCode(int)
{
    ::_exit(int(decidedExitCode) & 0xff);
}

void answerTerminateWith(int exitCode)
{
    if (exitCodeDecided)
        return;
    exitCodeDecided = true;
    decidedExitCode = exitCode;
    struct sigaction action = {};
    action.sa_handler = endWithDecidedCode;
    sigemptyset(&action.sa_mask);
    // Set after the Java VM's own handlers: from now on the worker only ends.
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace

QString Setterly::versionText()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(1, 2, 10, QLatin1Char('0'))
        .arg(6, 2, 10, QLatin1Char('0'))
        .arg(10, 2, 10, QLatin1Char('0'))
        .arg(24, 2, 10, QLatin1Char('0'));
}

Setterly::Setterly(int argc, char **argv, std::unique_ptr<SetterlyFormatter> formatterIn,
                   const SetterlyWorkerWaits &waitsIn, QObject *parent)
    : QObject(parent), formatter(std::move(formatterIn)), waits(waitsIn)
{
    parseParameters(argc, argv);
    LogModule::init(loggingParameters(), true);
    LogModule::setLogWithPID(true);
    moduleName = QStringLiteral("Setterly_GEN%1").arg(generation);
    if (formatter)
        formatter->setLogModule(moduleName);

    if (serverUrl.host().isEmpty() && serverUrl.port() < 0) {
        WORKERLOG(FATAL) << "Server connection settings are empty, abort Setterly";
        earlyExit = -1;
        return;
    }
    jvmReady = false;

    const QString stars(44, QLatin1Char('*'));
    WORKERLOG(NOTICE) << stars;
    WORKERLOG(NOTICE) << "* Starting Setterly Version: " << versionText() << " *";
    WORKERLOG(NOTICE) << stars;
    WORKERLOG(INFO) << "Setterly ID: " << fopId << " // server connection: " << serverUrl.host() << ":"
                    << serverUrl.port();

    watchdog = new QTimer(this);
    watchdog->setSingleShot(true);

    const QString connection = QStringLiteral("HOST=%1#SEP#PORT=%2#SEP#DisableProcessEvents")
                                   .arg(serverUrl.host())
                                   .arg(serverUrl.port(0));
    channel = new COMDataChannel(COMChannel::COMOptions(COMChannel::DataChannel), connection);
    // A connection opened again would be a stranger to the print manager: the worker ends instead.
    channel->setSingleConnection(true);
    channel->start(QThread::InheritPriority);
    connect(channel, &COMDataChannel::signalReceiveData, this, &Setterly::incomingOrder);
    connect(channel, &COMDataChannel::signalInfo, this, &Setterly::info);
    connect(channel, &COMDataChannel::signalSocketStateChanged, this, &Setterly::socketStateChanged);
    connect(channel, &COMDataChannel::signalSocketError, this, &Setterly::socketError);

    // The first frame proves to the print manager that this is the worker it started; the token
    // leaves the environment at once, so nothing this process starts inherits it.
    const QByteArray token = qgetenv(kTokenVariable);
    qunsetenv(kTokenVariable);
    if (token.isEmpty())
        WORKERLOG(WARNING) << "No worker token in the environment; the print manager will refuse the connection";
    channel->sendData(COMData(token, false));

    connect(watchdog, &QTimer::timeout, this, &Setterly::reconnectSocket);
    watchdog->setInterval(waits.watchdog);
    watchdog->start();
}

Setterly::~Setterly()
{
    formatter.reset();
    jvmReady = false;
    LogModule::deInit(false);
    delete watchdog;
    if (channel) {
        channel->closeChannel(waits.reconnectDelay);
        delete channel;
    }
}

QString Setterly::getModuleName() const
{
    return moduleName;
}

int Setterly::earlyExitCode() const
{
    return earlyExit;
}

void Setterly::parseParameters(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    Duravo *duravo = GetDuravo();

    QString host;
    duravo->extractParameter(QStringLiteral("IPCHost"), arguments, host);
    QString portText;
    duravo->extractParameter(QStringLiteral("IPCPort"), arguments, portText);
    bool ok = false;
    int port = portText.trimmed().toInt(&ok);
    if (!ok)
        port = 0;
    serverUrl = QUrl();
    serverUrl.setScheme(QStringLiteral("tcp"));
    serverUrl.setHost(host);
    // A port outside the range counts as none; a missing or non-numeric one as 0.
    if (port >= 0 && port <= 65535)
        serverUrl.setPort(port);

    duravo->extractParameter(QStringLiteral("FOPID"), arguments, fopId);
    duravo->extractParameter(QStringLiteral("MaxMemSize"), arguments, maxMemSize);
    if (maxMemSize.trimmed().isEmpty())
        maxMemSize = QStringLiteral("512");
    QString generationText;
    duravo->extractParameter(QStringLiteral("FOPGeneration"), arguments, generationText);
    generation = generationText.trimmed().toInt() == 2 ? 2 : 1;

    for (const char *key : {"InstanceLogPath", "InstanceConfigPath", "InstanceKey", "GlobalConfigFile", "ConfigPrefix",
                            "ConfigFileName", "logLevel", "maxFileAge"})
        duravo->extractParameter(QLatin1String(key), arguments, loggingParameters());
}

void Setterly::stop(int exitCode)
{
    // Before anything that takes time: the first reason to end is the one reported.
    answerTerminateWith(exitCode);
    if (channel)
        channel->closeChannel(ulong(waits.reconnectDelay));
    if (watchdog)
        watchdog->stop();
    // Closed by the print manager the worker ends as it should: nothing for the operator to look at.
    const LOGLEVEL level = exitCode == 0 ? INFO : WARNING;
    WORKERLOG(level) << "Abort Setterly : " << exitCode;
    WORKERLOG(level) << "= 0 means close it normally";
    WORKERLOG(level) << "> 0 means close it after error and restart it (IPC communication error)";
    WORKERLOG(level) << "< 0 means a non recoverable error occured";
    // The first reason to end wins: a later loss of contact does not overwrite it.
    if (stopping)
        return;
    stopping = true;
    QCoreApplication::exit(exitCode);
}

void Setterly::initJavaVM(IpcCmd &cmd)
{
    WORKERLOG(DEBUG) << "void Setterly::initJavaVM()";
    const int code = formatter ? formatter->start(cmd, generation, maxMemSize) : -201;
    if (code != 0) {
        stop(code);
        return;
    }
    formatterReady = true;
    if (!formatter->warmUpWanted())
        return;
    QFile resource(generation == 1 ? QStringLiteral(":/init205.xsl") : QStringLiteral(":/init1x.xsl"));
    if (!resource.open(QIODevice::ReadOnly | QIODevice::Text)) {
        WORKERLOG(ERROR) << "Warm-up stylesheet missing: " << resource.fileName();
        return;
    }
    IpcCmd warmUp;
    warmUp.setXmlData(QByteArrayLiteral("<init>Initializing the Setterly</init>"));
    warmUp.setXslData(resource.readAll());
    resource.close();
    if (runTransformation(warmUp))
        WORKERLOG(DEBUG) << "Initializing of Setterly successful.";
    // A warm-up without a result says nothing about real jobs.
    restartAfterAnswer = false;
}

bool Setterly::runTransformation(IpcCmd &cmd)
{
    WORKERLOG(DEBUG) << cmd.getJobName() << "Start FOP Transformation";
    if (!formatter || !formatterReady) {
        const QByteArray text = "ERROR Formatter not initialised";
        WORKERLOG(FATAL) << cmd.getJobName() << "Transformation failed: " << text;
        cmd.setResultData(text);
        return false;
    }
    QByteArray result;
    if (formatter->run(cmd.getXmlData(), cmd.getXslData(), &result) == SetterlyFormatter::Undefined) {
        const QString text = QStringLiteral("Transformation failed: Undefined return code! Restarting Setterly.");
        WORKERLOG(FATAL) << cmd.getJobName() << text;
        cmd.getResultDataArray().append(text.toLatin1());
        // Answered first (so the print manager learns why), then the worker ends with 1.
        restartAfterAnswer = true;
        return false;
    }
    cmd.getResultDataArray().clear();
    cmd.getResultDataArray().append(result);
    if (cmd.getResultData().startsWith("ERROR")) {
        WORKERLOG(FATAL) << cmd.getJobName() << "Transformation failed: " << cmd.getResultData();
        return false;
    }
    if (!cmd.getResultData().isEmpty()) {
        WORKERLOG(DEBUG) << cmd.getJobName() << "Transformation successful. Data size: " << cmd.getResultData().size();
        return true;
    }
    WORKERLOG(FATAL) << cmd.getJobName() << "Transformation failed: Result is empty.";
    cmd.getResultDataArray().append("Transformation failed: Result is empty.");
    return false;
}

void Setterly::incomingOrder(COMDataContainer::DataStates states, COMData data)
{
    if (states & COMDataContainer::DataError) {
        WORKERLOG(ERROR) << "Channel error" << data.getMessage();
        reconnectSocket();
        return;
    }
    if (!(states & COMDataContainer::DataComplete) || (states & COMDataContainer::DataKeepAlive))
        return;

    IpcCmd cmd;
    {
        const QByteArray payload = data.getData();
        QDataStream stream(payload);
        stream.setVersion(IpcCmd::StreamVersion);
        stream >> cmd;
    }
    if (!cmd.isDecoded()) {
        // Half a command is no command: level and watchdog stay as they are.
        WORKERLOG(ERROR) << "Command record ignored: " << cmd.decodeError() << " (" << data.getDataSize()
                         << " bytes)";
        return;
    }
    if (cmd.getCommand() == IpcCmd::PrintJob
        && (IpcCmd::checksum(cmd.getXmlData()) != quint16(cmd.getXmlChecksum())
            || IpcCmd::checksum(cmd.getXslData()) != quint16(cmd.getXslChecksum()))) {
        WORKERLOG(WARNING) << cmd.getJobName()
                           << "Checksum error: XML/XSL data not valid, discarding data and requesting new data";
        cmd.setCommand(IpcCmd::ChecksumError);
    }
    if (cmd.getLogLevel() != -1)
        LogModule::setCurrentLevel(LOGLEVEL(qBound(int(FATAL), int(cmd.getLogLevel()), int(DEBUG))));
    watchdog->stop();

    switch (cmd.getCommand()) {
    case IpcCmd::Init:
        if (!jvmReady) {
            WORKERLOG(DEBUG) << "Initialize Setterly";
            // A Java VM may take long to start on a loaded machine; the frames show the print
            // manager that the worker is alive meanwhile. The answer stops them.
            if (waits.initKeepAlive > 0)
                channel->startKeepAlive(waits.initKeepAlive);
            initJavaVM(cmd);
            // A runtime or formatter that did not start reports by exit code alone.
            if (stopping)
                return;
        }
        cmd.setResultData(QByteArrayLiteral("Setup Setterly done..."));
        jvmReady = true;
        cmd.setCommand(IpcCmd::InitDone);
        sendResult(channel, cmd);
        watchdog->start();
        break;
    case IpcCmd::PrintJob: {
        WORKERLOG(DEBUG) << cmd.getJobName() << "Incoming PRTJOB: ToDo: " << cmd.getCommand()
                         << " Gen: " << generation << " Output: " << cmd.getOutput()
                         << " transfer keep-alive: " << cmd.getTransferKeepAlive();
        bool restart = false;
        if (cmd.getOutput() == 30) {
            if (cmd.getTransferKeepAlive() > 0)
                channel->startKeepAlive(cmd.getTransferKeepAlive());
            restartAfterAnswer = false;
            if (runTransformation(cmd)) {
                cmd.setCommand(IpcCmd::PrintJobDone);
            } else {
                cmd.setCommand(IpcCmd::PrintJobFailed);
                if (cmd.getResultData().contains("OutOfMemoryError")) {
                    WORKERLOG(ERROR) << "OutOfMemoryError detected. Setterly will be restarted.";
                    restart = true;
                }
                restart = restart || restartAfterAnswer;
            }
        } else {
            WORKERLOG(WARNING) << "Should not see this...";
        }
        sendResult(channel, cmd);
        if (restart)
            stop(1);
        else
            watchdog->start();
        break;
    }
    case IpcCmd::PrintJobDone:
    case IpcCmd::PrintJobFailed:
    case IpcCmd::InitDone:
        WORKERLOG(FATAL) << cmd.getJobName() << "## ERROR: Invalid IpcCmd for Setterly";
        watchdog->start();
        break;
    case IpcCmd::Reconnect:
        WORKERLOG(DEBUG) << "Reconnect Setterly";
        reconnectSocket();
        break;
    case IpcCmd::Close:
        WORKERLOG(DEBUG) << "Close Setterly";
        stop(0);
        break;
    case IpcCmd::KeepAlive:
        WORKERLOG(DEBUG) << "Incoming keepalive";
        watchdog->start();
        cmd.setCommand(IpcCmd::KeepAliveAnswer);
        sendResult(channel, cmd);
        break;
    case IpcCmd::ChecksumError:
        cmd.setResultData(QByteArrayLiteral("CHECKSUM-ERROR: XML/XSL-Data does not match"));
        sendResult(channel, cmd);
        // Gives the channel time to deliver the answer before the worker ends.
        QThread::msleep(ulong(waits.checksumPause));
        watchdog->start();
        reconnectSocket();
        break;
    case IpcCmd::Nop:
        WORKERLOG(DEBUG) << "Incoming NOP, do nothing";
        break;
    default:
        break;
    }
}

void Setterly::sendResult(COMDataChannel *target, IpcCmd &cmd)
{
    cmd.setXmlData(QByteArray());
    cmd.setXslData(QByteArray());
    cmd.setXmlChecksum(0);
    cmd.setXslChecksum(0);
    bool ok = false;
    const uint id = fopId.trimmed().toUInt(&ok, 10);
    cmd.setFopId(qint32(ok ? id : 0));
    cmd.setResultChecksum(qint16(IpcCmd::checksum(cmd.getResultData())));
    COMData data(false);
    data << cmd;
    WORKERLOG(DEBUG) << cmd.getJobName() << "Send data to Typhor.";
    if (!target)
        return;
    target->stopKeepAlive();
    target->sendData(data);
}

void Setterly::reconnectSocket()
{
    if (watchdog)
        watchdog->stop();
    // A worker already ending (the print manager closed it) loses its connection as expected.
    if (stopping) {
        WORKERLOG(DEBUG) << "Connection gone while Setterly ends";
        return;
    }
    if (sender() && sender() == watchdog)
        WORKERLOG(WARNING) << "Reconnecting Setterly because of missing keepalive";
    WORKERLOG(ERROR) << "Unable to connect to: " << serverUrl.host() << ":" << serverUrl.port()
                     << ". Setterly is shutting down for a restart.";
    stop(1);
}

void Setterly::socketStateChanged(QAbstractSocket::SocketState state)
{
    WORKERLOG(DEBUG) << "IPC connection state changed to: " << int(state);
    if (state == QAbstractSocket::UnconnectedState) {
        WORKERLOG(DEBUG) << "IPC connection failed, try reconnect";
        QTimer::singleShot(waits.reconnectDelay, this, &Setterly::reconnectSocket);
    }
}

void Setterly::socketError(QAbstractSocket::SocketError error)
{
    WORKERLOG(DEBUG) << "void socketError(QAbstractSocket::SocketError error)";
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        WORKERLOG(ERROR) << "The connection was refused by the peer. Make sure Typhor is running!";
        stop(-2);
        break;
    case QAbstractSocket::RemoteHostClosedError:
        if (!stopping)
            WORKERLOG(WARNING) << "The connection was closed by the peer. Initiate Reconnect!";
        reconnectSocket();
        break;
    case QAbstractSocket::HostNotFoundError:
        WORKERLOG(ERROR) << "The host was not found. Requested was: " << serverUrl.host() << ":" << serverUrl.port();
        stop(-1);
        break;
    default:
        break;
    }
}

void Setterly::info(COMDataContainer::InfoState, QString) {}
