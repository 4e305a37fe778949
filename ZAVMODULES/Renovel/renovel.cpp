/*
 * Carries out update and downgrade orders that arrive on a local socket. incomingOrder() decodes a
 * record, dispatchOrder() hands it by type to a directly connected slot, and that slot makes it
 * the current order, asks the host or installs, and answers with progress and one final reply. The
 * current order, the stop flag and the progress counters are shared by these methods, and further
 * orders can arrive while a slot waits for the host. Installing moves old files aside before
 * unpacking, so that a failure can put them back; packages kept in the RECOVERY folder feed the
 * downgrades.
 */
#include "renovel.h"

#include "comipcchannel.h"
#include "comipcserver.h"
#include "comservicerequest.h"
#include "comtelegramdump.h"
#include "comsrvdata.h"
#include "duravo.h"
#include "logmodule.h"
#include "zavconfig.h"
#include "zavxmlreader.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTemporaryFile>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#define RENOVELLOG(level) ZAVLOG(level, QStringLiteral("Renovel"))

using namespace RenovelPackage;

namespace {

// Read end first, write end second, both -1 until the constructor opens the pipe. It lies at file
// scope because a signal handler gets no object to work on.
int gTermPipe[2] = {-1, -1};

// Runs as a signal handler and may interrupt any code, so it must stay with calls that are allowed
// there, such as write(). Logging, Qt calls or memory allocation here could deadlock.
void onTerminate(int)
{
    if (gTermPipe[1] >= 0) {
        const char byte = 1;
        const ssize_t ignored = ::write(gTermPipe[1], &byte, 1);
        Q_UNUSED(ignored);
    }
}

// Progress units added for the work besides the download, in the same scale as package bytes. An
// installation that fails adds the whole amount at once.
const int kStepAmount = 400000;
// Suffix of the replaced files while an installation runs. The pattern in installPackage() that
// restores the names spells it out again, so both must change together.
const QString kTempDelete = QStringLiteral("_tempDelete");
const QString kNoDowngradeInfo = QStringLiteral("Avoid request, no downgrade information available.");

// An index without entries. The ROOT element is needed because storeDowngradeData() appends its
// entries to the document element.
QString recoveryInitialContent()
{
    return QStringLiteral("<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n<ROOT>\n</ROOT>");
}

// Writes through QSaveFile, so path keeps its former content until commit() replaces it; a failure
// or crash before that leaves no half-written file under that name. error must not be null and is
// set only when false is returned.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // In pieces, each given back once written when the bytes are a mapped package.
    constexpr int kPiece = 4 * 1024 * 1024;
    // With 10 MB of bytes the pieces are 4, 4 and 2 MB. Empty bytes skip the loop, and commit()
    // then leaves an empty file.
    for (int at = 0; at < bytes.size(); at += kPiece) {
        const int size = qMin(kPiece, bytes.size() - at);
        const bool written = file.write(bytes.constData() + at, size) == size;
        // Comes before the test of the result, so the pages of a piece are given back on a failed
        // write too.
        releasePages(bytes, at, size);
        if (!written) {
            *error = file.errorString();
            file.cancelWriting();
            return false;
        }
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

// A missing child gives an empty string, because a null element has no text. Numbers read this way
// therefore become 0 when the reply leaves them out.
QString childText(const QDomElement &parent, const QString &name)
{
    return parent.firstChildElement(name).text();
}

// The nearest folder of path that exists, for asking the file system about free space.
QString existingFolder(const QString &path)
{
    QFileInfo info(QDir(path).absolutePath());
    // Climbs one level at a time: of /opt/a/b with only /opt present, /opt remains. The comparison
    // of the two paths ends the loop where a folder is its own parent.
    while (!info.exists() && !info.isRoot() && info.absolutePath() != info.absoluteFilePath())
        info = QFileInfo(info.absolutePath());
    return info.absoluteFilePath();
}

} // namespace

// The order matters: the parameters supply the server name and start the log, and the server must
// listen before signals are wired. A failure sets mEnded and an exit code instead of calling
// exit(), which has no effect before the event loop runs; main() then skips the loop.
Renovel::Renovel(int argc, char **argv, QObject *parent)
    : QObject(parent)
{
    readParameters(argc, argv);
    if (mServerName.isEmpty()) {
        RENOVELLOG(FATAL) << "Server name is empty, abort Renovel";
        mEnded = true;
        mExitCode = -1;
        return;
    }
    RENOVELLOG(INFO) << "Starting Renovel Version: " + versionText();
    RENOVELLOG(INFO) << "Servername: " + mServerName;
    if (!initializeIPC()) {
        RENOVELLOG(FATAL) << "Cannot start IPC communication to Vodev Everer. Abort update process!";
        mEnded = true;
        mExitCode = -2;
        return;
    }
    mStop = false;
    // Direct connections make each emit run its slot to the end before it returns. incomingOrder()
    // relies on that when it counts the orders in progress.
    connect(this, &Renovel::signalCheckUpdate, this, &Renovel::slotCheckUpdate, Qt::DirectConnection);
    connect(this, &Renovel::signalStartUpdate, this, &Renovel::slotStartUpdate, Qt::DirectConnection);
    connect(this, &Renovel::signalCheckDowngrade, this, &Renovel::slotCheckDowngrade, Qt::DirectConnection);
    connect(this, &Renovel::signalStartDowngrade, this, &Renovel::slotStartDowngrade, Qt::DirectConnection);
    connect(this, &Renovel::signalUpdateProgress, this, &Renovel::slotProgress, Qt::DirectConnection);

    // A termination request lets a running installation finish or roll back first: the handler
    // only writes to a pipe that the event loop reads once the installation has returned.
    if (gTermPipe[0] < 0 && ::pipe(gTermPipe) == 0) {
        ::fcntl(gTermPipe[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(gTermPipe[1], F_SETFD, FD_CLOEXEC);
        ::fcntl(gTermPipe[0], F_SETFL, O_NONBLOCK);
        ::fcntl(gTermPipe[1], F_SETFL, O_NONBLOCK);
        // Installed after the pipe is open and non-blocking, so the handler finds a valid
        // descriptor and cannot hang on a full pipe. SA_RESTART lets interrupted system calls
        // continue instead of failing in the middle of a file operation.
        struct sigaction action {};
        action.sa_handler = &onTerminate;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
    }
    // Tests the descriptor rather than the result of pipe(), since the pipe may already exist from
    // an earlier object; without a pipe SIGTERM keeps its former handling.
    if (gTermPipe[0] >= 0) {
        mTermNotifier = new QSocketNotifier(gTermPipe[0], QSocketNotifier::Read, this);
        connect(mTermNotifier, &QSocketNotifier::activated, this, &Renovel::terminationRequested);
    }
}

// Also runs after a constructor that gave up early, when neither channel exists yet. The channels
// are closed before the server and the order go, and the log is shut down last so the steps before
// it can still write to it.
Renovel::~Renovel()
{
    if (mIpcChannel) {
        mIpcChannel->closeChannel(2000);
        delete mIpcChannel.data();
    }
    if (mChannel) {
        mChannel->closeChannel(500, false);
        delete mChannel.data();
    }
    delete mServer;
    delete mOrder;
    LogModule::deInit(false);
}

// Pads each part to two digits with zeros, giving 01.06.10.24. main() passes the same version
// unpadded to the dump writer, so both places change together.
QString Renovel::versionText()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(1, 2, 10, QLatin1Char('0'))
        .arg(6, 2, 10, QLatin1Char('0'))
        .arg(10, 2, 10, QLatin1Char('0'))
        .arg(24, 2, 10, QLatin1Char('0'));
}

// Takes the settings from the command line, some into members of their own and the others into
// mParameters, which the log module receives as a whole.
void Renovel::readParameters(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    Duravo *duravo = GetDuravo();
    duravo->extractParameter(QStringLiteral("UPDMODULE"), arguments, mServerName);
    duravo->extractParameter(QStringLiteral("GlobalConfigFile"), arguments, mParameters);
    duravo->extractParameter(QStringLiteral("ConfigPrefix"), arguments, mParameters);
    duravo->extractParameter(QStringLiteral("ConfigFileName"), arguments, mParameters);
    duravo->extractParameter(QStringLiteral("InstanceLogPath"), arguments, mParameters);
    duravo->extractParameter(QStringLiteral("Language"), arguments, mLanguage);
    duravo->extractParameter(QStringLiteral("logLevel"), arguments, mParameters);
    duravo->extractParameter(QStringLiteral("maxFileAge"), arguments, mParameters);
    duravo->extractParameter(QStringLiteral("DeviceName"), arguments, mDeviceName);
    duravo->extractParameter(QStringLiteral("DeviceUuid"), arguments, mDeviceUuid);
    duravo->extractParameter(QStringLiteral("RecoveryPath"), arguments, mRecoveryPath);
    // This path and the recovery path arrive as base64 of UTF-8 text. The log path has to be
    // decoded before LogModule::init() below, which reads it from mParameters.
    if (mParameters.contains(QStringLiteral("InstanceLogPath"))) {
        mParameters.insert(QStringLiteral("InstanceLogPath"),
                           QString::fromUtf8(QByteArray::fromBase64(
                               mParameters.value(QStringLiteral("InstanceLogPath")).toString().toLatin1())));
    }
    if (!mRecoveryPath.isEmpty())
        mRecoveryPath = QString::fromUtf8(QByteArray::fromBase64(mRecoveryPath.toLatin1()));
    LogModule::init(mParameters, false);

    // The bound on one package entry: "Update/MaxEntrySize" in the global settings (bytes).
    const QString configFile = mParameters.value(QStringLiteral("GlobalConfigFile")).toString();
    // Without a readable global settings file the built-in bound stays. The same happens, with a
    // warning, when the value is no number, zero or negative, so the bound remains positive.
    if (!configFile.isEmpty() && QFileInfo(configFile).isFile()) {
        ZAVConfig config(configFile);
        bool ok = false;
        const qint64 bound = config.valueDefault(QStringLiteral("Update/MaxEntrySize"), mMaxEntrySize).toLongLong(&ok);
        if (ok && bound > 0)
            mMaxEntrySize = bound;
        else
            RENOVELLOG(WARNING) << "Update/MaxEntrySize is no positive number, kept" << mMaxEntrySize;
    }
}

// Returns false when the server cannot listen, which the constructor turns into exit code -2.
bool Renovel::initializeIPC()
{
    // A socket file left by a process that ended abnormally would make listening under the same
    // name fail, so it is removed first.
    QLocalServer::removeServer(mServerName);
    mServer = new COMIPCServer(COMChannel::COMOptions(COMChannel::LocalServer), mServerName, QString());
    if (!mServer->isListening())
        return false;
    RENOVELLOG(DEBUG) << "IPC server is listening " + mServerName;
    connect(mServer, &COMIPCServer::signalIncomingChannel, this, &Renovel::incomingChannel);
    RENOVELLOG(DEBUG) << "Local Server is running...";
    return true;
}

// One start centre connection is served at a time: a new channel takes the place of the former
// one, and replies go to the newest.
void Renovel::incomingChannel(COMIPCChannel *channel)
{
    RENOVELLOG(INFO) << "Incoming ipc channel";
    if (mIpcChannel && mIpcChannel != channel) {
        COMIPCChannel *old = mIpcChannel;
        // Disconnected before it is closed. Otherwise the state change of the old socket would
        // reach socketStateChanged() and end the process although a new connection has just
        // arrived.
        disconnect(old, nullptr, this, nullptr);
        old->closeChannel(100);
        // Deleted from the event loop, not here, as the old channel may still have calls on the
        // stack.
        old->deleteLater();
    }
    mIpcChannel = channel;
    // The signals are connected before start(), so nothing that arrives right after the start is
    // missed.
    connect(channel, &COMIPCChannel::signalReceiveData, this, &Renovel::incomingOrder);
    connect(channel, &COMIPCChannel::signalInfo, this, &Renovel::info);
    connect(channel, &COMIPCChannel::signalSocketStateChanged, this, &Renovel::socketStateChanged);
    connect(channel, &COMIPCChannel::signalSocketError, this, &Renovel::socketError);
    channel->setDisableProcessEvents(true);
    channel->start(QThread::InheritPriority);
}

// Entry point for the records of the start centre. A channel error ends the process with code 1,
// incomplete data is passed over until the complete state is reported, and an unreadable record is
// logged and dropped without a reply.
void Renovel::incomingOrder(COMDataContainer::DataStates states, COMData data)
{
    if (states & COMDataContainer::DataError) {
        RENOVELLOG(ERROR) << "Channel error" + data.getMessage();
        reconnectSocket();
        return;
    }
    if (!(states & COMDataContainer::DataComplete))
        return;
    auto order = std::make_unique<UPDOrder>();
    const QByteArray bytes = data.getData();
    QDataStream stream(bytes);
    // Must match the stream version of the sender, since the layout of the Qt types in the record
    // depends on it.
    stream.setVersion(QDataStream::Qt_4_5); // version 11
    stream >> *order;
    // Tested before any field is used: a record that is too short leaves the stream in an error
    // state with the order filled in part.
    if (stream.status() != QDataStream::Ok) {
        RENOVELLOG(ERROR) << "## ERROR: Invalid UPDOrder for Renovel (unreadable record of" << bytes.size() << "bytes)";
        return;
    }
    RENOVELLOG(INFO) << "Received incoming order of type " + QString::number(order->type);
    // A counter and not a flag, because orders nest. While an update waits for the host at depth
    // 1, an abort raises it to 2 and returns it to 1; the pending termination acts only after the
    // update itself has brought it to 0.
    ++mOrderDepth;
    dispatchOrder(std::move(order));
    --mOrderDepth;
    // A termination request that came while an order ran takes effect once no order runs.
    if (mTerminatePending && mOrderDepth == 0)
        stop(1);
}

// Types 10 to 13 start work, and release() passes the record on to the slot, where
// setCurrentOrder() takes it over. The other types leave it with the unique_ptr, which frees it on
// return. Outgoing records use type 14 for the final reply, 15 for progress and 19 for the
// keepalive answer.
void Renovel::dispatchOrder(std::unique_ptr<UPDOrder> order)
{
    switch (order->type) {
    case 10:
        checkUpdate(order.release());
        break;
    case 11:
        checkDowngrade(order.release());
        break;
    case 12:
        startUpdate(order.release());
        break;
    case 13:
        startDowngrade(order.release());
        break;
    // Type 15 is the progress message this process sends itself, so as an incoming order it is
    // refused.
    case 15:
        RENOVELLOG(ERROR) << "## ERROR: Invalid UPDOrder for Renovel";
        break;
    case 16:
        RENOVELLOG(DEBUG) << "Close Renovel";
        stop(0);
        break;
    case 17:
        RENOVELLOG(DEBUG) << "Abort Update";
        stopUpdate();
        break;
    case 18:
        RENOVELLOG(DEBUG) << "Incoming keepalive";
        // The received record goes back with a changed type. The current order is not touched, so
        // a keepalive during an update does not disturb it.
        order->type = 19;
        sendOrder(*order);
        break;
    case 99:
        RENOVELLOG(DEBUG) << "Incoming NOP, do nothing";
        break;
    default:
        break;
    }
}

// This method and the three after it log the order and emit the signal that runs its slot. The log
// line comes first, because the slot may take as long as a whole download.
void Renovel::checkUpdate(UPDOrder *order)
{
    RENOVELLOG(INFO) << "checkUpdate called for " + order->program + " Version " + order->currentVersion;
    emit signalCheckUpdate(order);
}

void Renovel::checkDowngrade(UPDOrder *order)
{
    RENOVELLOG(INFO) << "checkDowngrade called for " + order->program + " Version " + order->currentVersion;
    emit signalCheckDowngrade(order);
}

void Renovel::startUpdate(UPDOrder *order)
{
    RENOVELLOG(INFO) << "startUpdate called for " + order->program + " Version " + order->currentVersion;
    emit signalStartUpdate(order);
}

void Renovel::startDowngrade(UPDOrder *order)
{
    RENOVELLOG(INFO) << "startDowngrade called for " + order->program + " Version " + order->currentVersion;
    emit signalStartDowngrade(order);
}

// Takes ownership of order, and allows a new final reply by clearing mFinalSent. Slots call it
// before anything that reads mOrder, such as dropHostChannelIfOther() or downgradeFolder().
void Renovel::setCurrentOrder(UPDOrder *order)
{
    // An order that arrives while another one waits for the host replaces it only as the current
    // order; the one still running keeps its record until the process ends.
    // The list is never destroyed: its records stay reachable until the process ends.
    static auto *retired = new QList<UPDOrder *>;
    // The replaced record is not deleted here: its slot may be waiting for the host further up the
    // stack and compares and reads the pointer when it continues.
    if (mOrder && mOrder != order)
        *retired << mOrder;
    mOrder = order;
    mFinalSent = false;
    if (retired->size() > 16)
        delete retired->takeFirst();
}

// Sends the record as it stands at this moment, so type, state and progress must be set before.
// Without a connected start centre nothing is sent and nobody is told.
void Renovel::sendOrder(const UPDOrder &order)
{
    if (!mIpcChannel)
        return;
    COMData data(false);
    UPDOrder::toCOMData(data, order);
    mIpcChannel->stopKeepAlive();
    mIpcChannel->sendData(data);
}

// Closes an order: first the outcome goes to the host, then the final reply of type 14 to the
// start centre. An order in state 9 that was already answered through slotProgress() gets only the
// report to the host here.
void Renovel::finishOrder()
{
    sendUpdateStatus();
    RENOVELLOG(DEBUG) << "Update finished";
    // An error already reported as the final reply is not answered twice: the start centre
    // would take the second reply for the answer to its next order.
    if (!mOrder || mFinalSent)
        return;
    mOrder->type = 14;
    mFinalSent = true;
    sendOrder(*mOrder);
}

// Sends the two counters with a step of 0. The slot runs directly, so the message is out before
// the next line of the caller.
void Renovel::emitProgress()
{
    emit signalUpdateProgress(mProgressTotal, mProgressValue, 0);
}

// Serves two senders. Steps from the host channel are added to the running value; signals of this
// object carry the absolute total and value, which are copied into the order.
void Renovel::slotProgress(int total, int value, int step)
{
    if (!mOrder)
        return;
    if (sender() && sender() == mChannel.data()) {
        // Channel steps count only while a package is downloaded. Short requests, and a download
        // that was aborted and now has state 10, do not move the bar.
        if (mOrder->state != 3)
            return;
        mProgressValue += step;
        mOrder->progressCurrent = mProgressValue;
    } else {
        mOrder->progressTotal = total;
        mOrder->progressCurrent = value;
    }
    // An error turns the progress message into the final reply of type 14, sent once. A caller
    // that sets state 9 and emits progress has thus answered the order even without finishOrder().
    if (mOrder->state == 9) {
        RENOVELLOG(ERROR) << "Renovel::slotProgress(): Send error as a reply message.";
        if (mFinalSent)
            return;
        mOrder->type = 14;
        mFinalSent = true;
    } else {
        mOrder->type = 15;
    }
    sendOrder(*mOrder);
}

// Does not interrupt anything by itself: it marks the current order as aborted with state 10,
// reports that as progress and sets the flag that slotStartUpdate() tests at its checkpoints.
void Renovel::stopUpdate()
{
    RENOVELLOG(INFO) << "STOPREQEUST";
    if (mOrder) {
        mOrder->state = 10;
        emit signalUpdateProgress(mProgressTotal, mProgressValue, 0);
    }
    mStop = true;
}

// Asks the event loop to leave with this code; the calling method still runs to its end, so
// callers must return by themselves. The code is also kept in mExitCode.
void Renovel::stop(int code)
{
    RENOVELLOG(WARNING) << "Abort Renovel : " + QString::number(code);
    RENOVELLOG(WARNING) << "= 0 means close it normally";
    RENOVELLOG(WARNING) << "> 0 means close it after error and restart it (IPC communication error)";
    RENOVELLOG(WARNING) << "< 0 means a non recoverable error occured";
    mExitCode = code;
    QCoreApplication::exit(code);
}

// Builds no new connection: it ends the process with code 1, the value for a restart after a
// communication error.
void Renovel::reconnectSocket()
{
    RENOVELLOG(WARNING) << "Reconnecting Renovel requested";
    RENOVELLOG(ERROR) << "Unable to connect to: " + mServerName + ". Renovel is shutting down for a restart.";
    stop(1);
}

// Called by the notifier from the event loop, never from the signal handler, so normal Qt work is
// allowed here.
void Renovel::terminationRequested()
{
    char byte = 0;
    // Empties the pipe, so several signals count as one request. The non-blocking read ends the
    // loop when no byte is left; an unread byte would activate the notifier again and again.
    while (::read(gTermPipe[0], &byte, 1) == 1) {
    }
    if (mOrderDepth > 0) {
        // An order runs: it is stopped at its next checkpoint, and the process ends once it has
        // returned, as after a lost connection.
        RENOVELLOG(WARNING) << "Termination requested while an order runs";
        // The test of mStop keeps an abort that is already under way from being reported a second
        // time.
        if (mOrder && !mStop)
            stopUpdate();
        // Needed besides stopUpdate(), which is skipped when there is no current order.
        mStop = true;
        mTerminatePending = true;
        return;
    }
    // Between orders this is how the start centre ends the update process once its run is over
    // (every check answered, the choices carried out): a normal end.
    RENOVELLOG(INFO) << "Termination requested between orders, ending normally";
    mStop = true;
    mExitCode = 0;
    QCoreApplication::exit(0);
}

// A refused connection ends the process with -2 and an unknown server with -1. A peer that closed
// the connection gives 1 by way of reconnectSocket(). Other errors are passed over.
void Renovel::socketError(QLocalSocket::LocalSocketError error)
{
    RENOVELLOG(DEBUG) << "void socketError(QLocalSocket::LocalSocketError error)";
    switch (error) {
    case QLocalSocket::ConnectionRefusedError:
        RENOVELLOG(ERROR) << "The connection was refused by the peer. Make sure Marvolt is running!";
        stop(-2);
        break;
    case QLocalSocket::PeerClosedError:
        RENOVELLOG(WARNING) << "The connection was closed by the peer. Initiate Reconnect!";
        reconnectSocket();
        break;
    case QLocalSocket::ServerNotFoundError:
        RENOVELLOG(ERROR) << "The host was not found. requested was: " + mServerName;
        stop(-1);
        break;
    default:
        break;
    }
}

// Reacts to the lost connection alone, and ends the process two seconds later through
// reconnectSocket(). The timer has this object as its context, so it does not fire once the object
// is gone.
void Renovel::socketStateChanged(QLocalSocket::LocalSocketState state)
{
    if (state != QLocalSocket::UnconnectedState)
        return;
    RENOVELLOG(DEBUG) << "IPC connection failed, try reconnect";
    QTimer::singleShot(2000, this, &Renovel::reconnectSocket);
}

// Messages of the host channel: state 1 is logged as an error, higher states as warnings, and
// state 0 is dropped.
void Renovel::comInfo(COMDataContainer::InfoState state, QString text)
{
    if (state > 1)
        RENOVELLOG(WARNING) << "### COMINFO " + QString::number(state) + QLatin1Char(' ') + text;
    else if (state == 1)
        RENOVELLOG(ERROR) << "### COMERROR " + QString::number(state) + QLatin1Char(' ') + text;
}

void Renovel::info(COMDataContainer::InfoState, QString)
{
}

// Empty because the slots take a host reply from the return value of sendData().
void Renovel::comData(COMDataContainer::DataStates, COMData)
{
}

// Host conversation --------------------------------------------------------------------------

void Renovel::dropHostChannelIfOther()
{
    // A channel belongs to one connection string. An order for another host drops it here, and
    // ensureHostChannel() then builds one for the new string.
    if (mChannel && mOrder && mChannel->getConnectionString() != mOrder->connectionString) {
        COMServiceRequest *old = mChannel;
        // The member is cleared before the channel is closed, so code that runs during the closing
        // does not use the old channel.
        mChannel.clear();
        old->closeChannel(100, false);
        old->deleteLater();
    }
}

// Reuses the present channel or starts one for the current order. True says that a channel object
// exists, not that the host answers; that shows with the first request.
bool Renovel::ensureHostChannel()
{
    if (mChannel)
        return true;
    if (!mOrder || mOrder->connectionString.isEmpty())
        return false;
    mChannel = new COMServiceRequest(COMChannel::COMOptions(COMChannel::ServiceRequest), mOrder->connectionString);
    connect(mChannel.data(), &COMServiceRequest::signalInfo, this, &Renovel::comInfo);
    connect(mChannel.data(), &COMServiceRequest::signalProgress, this, &Renovel::slotProgress);
    connect(mChannel.data(), &COMServiceRequest::signalReceiveData, this, &Renovel::comData);
    mChannel->start(QThread::InheritPriority);
    return true;
}

// Whether path is folder or lies below it (both as absolute, cleaned paths; links resolved where
// they exist).
static bool isInsideFolder(const QString &path, const QString &folder)
{
    // A path that does not exist has no canonical form and gives an empty string; the cleaned
    // absolute path takes its place, with links left as they are.
    auto resolved = [](const QString &p) {
        const QString canonical = QFileInfo(p).canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(QDir(p).absolutePath()) : canonical;
    };
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString inner = resolved(path);
    const QString outer = resolved(folder);
    // The added slash makes whole folder names count: /opt/app/plugins lies in /opt/app, but
    // /opt/app2 does not.
    return inner == outer || inner.startsWith(outer + QLatin1Char('/'));
}

// Finds out by creating a file whether each folder can be written to, and removes the file again.
// failedFolder is set only when false is returned. A folder that does not exist fails as well,
// because opening a file does not create its folder.
bool Renovel::writeTest(QString *failedFolder)
{
    // An installed program folder is read-only for its users: it is tested only for an order
    // that installs into it. A plug-in copied into a profile lies in a folder of the user's,
    // which the test below covers.
    QStringList folders;
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (isInsideFolder(mOrder->installPath, programFolder))
        folders << programFolder;
    folders << mOrder->installPath << mRecoveryPath;
    for (const QString &folder : folders) {
        // The recovery path is optional, and an empty one would place the test file in the root
        // folder.
        if (folder.isEmpty())
            continue;
        // At 14:23:05 the file in /opt/app is /opt/app/Dummy_142305.
        const QString name = QStringLiteral("%1/Dummy_%2")
                                 .arg(folder, QTime::currentTime().toString(QStringLiteral("hhmmss")))
                                 .replace(QLatin1Char('\\'), QLatin1Char('/'));
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly)) {
            *failedFolder = folder;
            return false;
        }
        file.close();
        file.remove();
    }
    return true;
}

// Builds the frame shared by the host requests. parm receives a handle to the PARM element inside
// the request, so values appended to it afterwards become part of the returned request.
static COMSRVData newRequest(const QString &program, const QString &function, const QString &language,
                             QDomElement *parm)
{
    COMSRVData request;
    QDomElement root = request.createRequest(program, function, QStringLiteral("V01R01M01"), language.toUpper(),
                                             QString(), QString(), QString(), QString(), QString(),
                                             QStringLiteral("utf-8"));
    *parm = request.createStruct(root, QStringLiteral("PARM"));
    return request;
}

// Asks the host for a newer version and installs nothing. The order ends with state 2 and the
// offer's data, state 8 when there is no update, or state 9 on an error.
void Renovel::slotCheckUpdate(UPDOrder *order)
{
    mProgressTotal = 0;
    mProgressValue = 0;
    setCurrentOrder(order);
    dropHostChannelIfOther();

    QString folder;
    // Checked before the host is asked, so no update is offered that could not be installed.
    // Emitting progress in state 9 already sends the final reply, which is why the method returns
    // without finishOrder().
    if (!writeTest(&folder)) {
        order->statusText = QStringLiteral("#TR#PGM3847##: %1").arg(folder) + order->connectionString;
        order->state = 9;
        RENOVELLOG(ERROR) << order->statusText + " | Can not write to: " + folder;
        emit signalUpdateProgress(0, 0, 0);
        return;
    }
    ensureHostChannel();
    QElapsedTimer timer;
    timer.start();
    RENOVELLOG(INFO) << "UPDATE Check for update order";

    // A connection string that failed once in a check is remembered for the life of the process.
    // Further orders for it fail at once instead of waiting for the same host again.
    if (mFailedConnections.contains(order->connectionString) || !mChannel) {
        order->statusText =
            QStringLiteral("Avoid request, previous connection error occured: ") + order->connectionString;
        order->state = 9;
        RENOVELLOG(ERROR) << order->statusText;
        emit signalUpdateProgress(0, 0, 0);
        return;
    }

    QDomElement parm;
    COMSRVData request = newRequest(QStringLiteral("LGPGM2710"), QStringLiteral("GETUPDINFO"), mLanguage, &parm);
    request.appendValue(parm, QStringLiteral("PGM"), order->program);
    request.appendValue(parm, QStringLiteral("ENV"), order->environment);
    request.appendValue(parm, QStringLiteral("VERSION"), order->currentVersion);
    request.appendValue(parm, QStringLiteral("DEVICENAME"), mDeviceName);
    RENOVELLOG(INFO) << "UPDATE Current program  : " + order->program + " environment: " + order->environment;
    RENOVELLOG(INFO) << "UPDATE Current version  : " + order->currentVersion;
    RENOVELLOG(INFO) << "UPDATE Path             : " + order->installPath;
    // State 1 says that the host is being asked.
    order->state = 1;
    emitProgress();

    const QString connection = order->connectionString;
    COMSRVData reply = mChannel->sendData(request, 10000);
    if (mOrder != order)
        return; // replaced while waiting
    if (reply.testDataState(COMDataContainer::DataError)) {
        RENOVELLOG(ERROR) << reply.getMessage();
        order->statusText = reply.getMessage();
        order->state = 9;
        mFailedConnections << connection;
        emit signalUpdateProgress(0, 0, 0);
        return;
    }
    const QDomElement response = reply.getResponseElement();
    const QDomElement error = response.firstChildElement(QStringLiteral("ERROR"));
    // The host answers with an ERROR element when it has no update. That is a normal outcome with
    // state 8, not a failure; TXT-USER is shown to the user, while TXT-ENU goes to the log.
    if (!error.isNull()) {
        RENOVELLOG(INFO) << "UPDATE No update found  : " + childText(error, QStringLiteral("TXT-ENU"));
        order->state = 8;
        order->statusText = childText(error, QStringLiteral("TXT-USER"));
        finishOrder();
        return;
    }
    const QDomElement offer = response.firstChildElement(QStringLiteral("PARM"));
    const QString pgm = childText(offer, QStringLiteral("PGM"));
    const QString env = childText(offer, QStringLiteral("ENV"));
    const QString version = childText(offer, QStringLiteral("VERSION"));
    const QString container = childText(offer, QStringLiteral("CONTAINER"));
    const QString fileName = childText(offer, QStringLiteral("FILENAME"));
    const QString require = childText(offer, QStringLiteral("REQUIRE"));
    const int fileSize = childText(offer, QStringLiteral("FILESIZE")).trimmed().toInt();
    const QString forceText = childText(offer, QStringLiteral("FORCE")).trimmed();
    // The host's flag rule: set unless empty, "0" or "false".
    const bool force = !forceText.isEmpty() && forceText != QLatin1String("0")
                       && forceText.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    const int retry = childText(offer, QStringLiteral("RETRY")).trimmed().toInt();
    const int nextTry = childText(offer, QStringLiteral("NEXTRY")).trimmed().toInt();

    if (version.count(QLatin1Char('.')) != 3) {
        order->state = 8;
        RENOVELLOG(INFO) << "Version number is invalid, no update available: "
                         << ComInternal::receivedForLog(reply.getData());
        finishOrder();
        return;
    }
    RENOVELLOG(INFO) << "UPDATE Program          : " + pgm + " environment: " + env;
    RENOVELLOG(INFO) << "UPDATE New version      : " + version + " old version: " + order->currentVersion;
    RENOVELLOG(INFO) << "UPDATE Filesize         : " + QString::number(fileSize);
    RENOVELLOG(INFO) << "UPDATE Requirements     : " + require;

    const bool newer = isOlder(order->currentVersion, version);
    // The offer must name the same program and environment as the order, and its version must be
    // newer, so neither a package for another platform nor the installed version is offered.
    if (pgm != order->program || env != order->environment || !newer) {
        RENOVELLOG(DEBUG) << "UPDATE No version found : " + pgm + QLatin1Char(' ') + order->currentVersion;
        order->state = 8;
        emit signalUpdateProgress(0, 0, 0);
        finishOrder();
        return;
    }
    order->state = 2;
    order->newVersion = version;
    order->newVersionText = twoDigitVersion(version);
    order->fileName = fileName;
    order->container = container;
    order->force = force;
    order->fileSize = fileSize;
    // Cleared first, because the record from the start centre may carry requirements of an earlier
    // offer.
    order->requirements.clear();
    if (!require.isEmpty()) {
        for (const QString &item : require.split(QStringLiteral("#SEP#"))) {
            if (item.startsWith(QLatin1String("Qt=")))
                order->requirements.insert(QStringLiteral("Qt"), item.mid(3));
            else if (item.startsWith(QLatin1String("Marvolt=")))
                order->requirements.insert(QStringLiteral("Marvolt"), item.mid(8));
        }
    }
    // Wraps copies of the offer's fields in a VERSIONINFO element. storeDowngradeData() later adds
    // this text to RECOVERY.xml unchanged, so a downgrade finds VERSION, FILENAME, FILESIZE and
    // REQUIRE under the names the host uses.
    QDomDocument info;
    QDomElement versionInfo = info.createElement(QStringLiteral("VERSIONINFO"));
    for (QDomElement child = offer.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        versionInfo.appendChild(info.importNode(child, true));
    info.appendChild(versionInfo);
    order->versionInfo = info.toString(4);
    // An offer of 5000000 bytes gives a total of 5400000, which the start centre receives with the
    // progress message below.
    mProgressTotal += fileSize + kStepAmount;
    RENOVELLOG(INFO) << "UPDATE New version found: " + pgm + " new version: " + version + " container: " + container
                            + " filename: " + fileName + " force: " + QString::number(force)
                            + " retry: " + QString::number(retry) + " nexttry: " + QString::number(nextTry);
    emitProgress();
    finishOrder();
}

// Tells the host how an installation ended. Only states 7, 9 and 10 are reported; a completed
// check or a successful downgrade sends nothing. A failed report is logged and leaves the order's
// state as it is.
void Renovel::sendUpdateStatus()
{
    if (!mOrder)
        return;
    const int state = mOrder->state;
    if (state != 7 && state != 9 && state != 10)
        return;
    // A failed downgrade may be the first order that needs the host: its channel is built here.
    dropHostChannelIfOther();
    if (!ensureHostChannel()) {
        RENOVELLOG(ERROR) << "Error occured while sending the version update telegram. No host connection.";
        return;
    }
    QString platform = mOrder->environment;
    QString updType;
    // Cuts at the last underscore, because the platform may contain one itself:
    // linux-x86_64_RELEASE gives linux-x86_64 and RELEASE. Without an underscore the whole text is
    // the platform and the type stays empty.
    const int cut = platform.lastIndexOf(QLatin1Char('_'));
    if (cut >= 0) {
        updType = platform.mid(cut + 1);
        platform = platform.left(cut);
    }
    QDomElement parm;
    COMSRVData request = newRequest(QStringLiteral("LGPGM2740"), QStringLiteral("SETUPDSTS"), mLanguage, &parm);
    request.appendValue(parm, QStringLiteral("DEVICE"), mDeviceName);
    request.appendValue(parm, QStringLiteral("UUID"), mDeviceUuid);
    request.appendValue(parm, QStringLiteral("PLUGIN"), mOrder->program);
    request.appendValue(parm, QStringLiteral("NAME"), mOrder->name);
    request.appendValue(parm, QStringLiteral("VERSION"), mOrder->newVersion);
    request.appendValue(parm, QStringLiteral("PLATFORM"), platform);
    request.appendValue(parm, QStringLiteral("UPDTYPE"), updType);
    // State 7 sends 1 without a text; states 9 and 10 both send 2 and differ in the text, PGM3530
    // for the error and PGM3531 for the abort.
    request.appendValue(parm, QStringLiteral("UPDSTS"), state == 7 ? 1 : 2);
    request.appendValue(parm, QStringLiteral("UPDTXT"),
                        state == 7 ? QString() : state == 9 ? QStringLiteral("PGM3530") : QStringLiteral("PGM3531"));
    COMSRVData reply = mChannel->sendData(request, 5000);
    if (reply.testDataState(COMDataContainer::DataNoData)) {
        RENOVELLOG(ERROR) << "NoDataError occured while sending the version update telegram.";
    } else if (reply.testDataState(COMDataContainer::DataError)
               || !reply.getResponseElement().firstChildElement(QStringLiteral("ERROR")).isNull()) {
        RENOVELLOG(ERROR) << "Error occured while sending the version update telegram.";
    }
}

// Download and installation ------------------------------------------------------------------

void Renovel::slotStartUpdate(UPDOrder *order)
{
    mProgressTotal = 0;
    mProgressValue = 0;
    setCurrentOrder(order);
    dropHostChannelIfOther();
    ensureHostChannel();
    QElapsedTimer timer;
    timer.start();
    RENOVELLOG(INFO) << "START Update for update order";

    if (mFailedConnections.contains(order->connectionString) || !mChannel) {
        order->statusText =
            QStringLiteral("Avoid request, previous connection error occured: ") + order->connectionString;
        order->state = 9;
        RENOVELLOG(ERROR) << order->statusText;
        emit signalUpdateProgress(0, 0, 0);
        finishOrder();
        return;
    }
    // An order that arrives with a total of 1000000 continues with 1400000. This must be read
    // before emitProgress(), which overwrites the order's own total with the new one.
    mProgressTotal += order->progressTotal + kStepAmount;
    if (mStop) {
        RENOVELLOG(DEBUG) << "UPDATE Update stopped via user request";
        finishOrder();
        return;
    }
    RENOVELLOG(DEBUG) << "UPDATE Request program  : " + order->program + " version: " + order->newVersion
                             + " container: " + order->container;
    QDomElement parm;
    COMSRVData request = newRequest(QStringLiteral("LGPGM2710"), QStringLiteral("GETPGM"), mLanguage, &parm);
    request.appendValue(parm, QStringLiteral("PGM"), order->program);
    request.appendValue(parm, QStringLiteral("ENV"), order->environment);
    request.appendValue(parm, QStringLiteral("VERSION"), order->newVersion);
    request.appendValue(parm, QStringLiteral("CONTAINER"), order->container);
    request.appendValue(parm, QStringLiteral("DEVICENAME"), mDeviceName);
    // Set before the request, since slotProgress() counts the steps of the channel only in state
    // 3.
    order->state = 3;
    emitProgress();

    // Switched on for this one request and off again afterwards. The channel is tested in between,
    // as another order may have dropped it during the wait.
    mChannel->setUseLargeDataSupport(true);
    COMSRVData reply = mChannel->sendData(request, 60000);
    if (mChannel)
        mChannel->setUseLargeDataSupport(false);
    // Another order became the current one during the download. It owns the counters and the reply
    // now, so this one stops without touching them.
    if (mOrder != order)
        return;

    // The package is read from a device and not from the reply's XML tree. Without a device there
    // is nothing to decode, and the reply's own message goes to the log.
    QIODevice *file = reply.getDevice();
    if (!file) {
        const QString text = QStringLiteral("Internal error, no valid temporary data object found.");
        RENOVELLOG(ERROR) << "UPDATE " + text + QLatin1Char(' ') + reply.getMessage();
        order->statusText = text;
        order->state = 9;
        emit signalUpdateProgress(0, 0, 0);
        finishOrder();
        return;
    }
    // The reply may hold the package as base64 and the envelope around it, nothing more.
    const qint64 expectedBase64 = (qint64(qMax(0, order->fileSize)) + 2) / 3 * 4;
    // For a package of 10 bytes the base64 text has (10 + 2) / 3 * 4 = 16 characters, which with
    // 65536 for the envelope allows 65552 bytes. A negative size counts as 0.
    const qint64 bound = expectedBase64 + 64 * 1024;
    QByteArray package;
    // Tested before decoding, so an oversized reply does not fill the temporary folder a second
    // time.
    if (file->size() > bound) {
        RENOVELLOG(ERROR) << "Download error: the reply of" << file->size() << "bytes is larger than a package of"
                          << order->fileSize << "bytes can be";
        order->state = 9;
        order->statusText = QStringLiteral("#TR#KRT2088###ARG#%1#ARG#%2").arg(file->size()).arg(order->fileSize);
        emitProgress();
        finishOrder();
        return;
    }
    // The package goes from the reply file to a file of its own, decoded a piece at a time, and is
    // read from there mapped: a large package never sits in memory as a whole.
    file->seek(0);
    // Declared before mapped, and therefore destroyed after it; the file also removes itself then,
    // on every way out of the method.
    QTemporaryFile packageFile(QDir::tempPath() + QStringLiteral("/Renovel_XXXXXX.zip"));
    MappedPackage mapped;
    // Failures in this block are only logged. Whether the package arrived whole is decided by the
    // size comparison further down.
    if (!packageFile.open()) {
        RENOVELLOG(ERROR) << "Unable to create a temporary file for the package: " + packageFile.errorString();
    } else {
        const qint64 decoded = decodeBase64Element(file, QStringLiteral("DATEN"), &packageFile);
        QString mapError;
        // flush() has to come before the mapping: written data may still sit in the buffer of the
        // QFile, and the mapped view would miss it.
        if (decoded == -3 || !packageFile.flush())
            RENOVELLOG(ERROR) << "Unable to write the package to " + packageFile.fileName() + ": "
                                     + packageFile.errorString();
        else if (decoded >= 0 && !mapped.map(&packageFile, &mapError))
            RENOVELLOG(ERROR) << "Unable to read the package from " + packageFile.fileName() + ": " + mapError;
    }
    package = mapped.bytes();
    RENOVELLOG(DEBUG) << "UPDATE Download file    : " + order->fileName + " | time elapsed: "
                             + QString::number(timer.elapsed()) + " ms | filesize: " + QString::number(package.size())
                             + " bytes";
    // The last test of the stop flag in this method, placed before any installed file is touched.
    // An abort during the download has already set state 10, which finishOrder() reports to the
    // host.
    if (mStop) {
        RENOVELLOG(DEBUG) << "UPDATE Update stopped via user request";
        finishOrder();
        return;
    }
    // Compares the decoded bytes with the size from the offer, so a shortened or overlong package
    // ends here before it is scanned.
    if (package.size() != order->fileSize) {
        order->state = 9;
        order->statusText = QStringLiteral("#TR#KRT2088###ARG#%1#ARG#%2").arg(package.size()).arg(order->fileSize);
        RENOVELLOG(ERROR) << "Download error requested filesize: " + QString::number(order->fileSize)
                                 + " bytes, received filesize: " + QString::number(package.size()) + " bytes";
        emitProgress();
        finishOrder();
        return;
    }
    RENOVELLOG(DEBUG) << "UPDATE check available space for unziped file : " + order->fileName + " | time elapsed: "
                             + QString::number(timer.elapsed()) + " ms";
    Scan scan;
    // checkDiskSpace() has already answered the order when it returns false; calling finishOrder()
    // here again would report to the host twice.
    if (!checkDiskSpace(order->installPath, package, &scan))
        return;
    QString errorText;
    if (!installPackage(package, scan, &errorText, timer)) {
        order->state = 9;
        order->statusText = errorText;
        mProgressValue += kStepAmount;
        emitProgress();
        finishOrder();
        return;
    }
    // Done only after a successful installation, and while mapped and its file still exist,
    // because the package is copied from there.
    storeDowngradeData(package);
    order->state = 7;
    mProgressValue += 100000;
    emitProgress();
    RENOVELLOG(DEBUG) << "UPDATE Finished update  : " + order->program + " version: " + order->newVersion
                             + " container: " + order->container;
    // Download and unpacking steps need not add up to the total, so the value is set to it for the
    // last message.
    mProgressValue = mProgressTotal;
    emitProgress();
    RENOVELLOG(INFO) << "Update process time: " + QString::number(timer.elapsed()) + "ms";
    finishOrder();
}

// Reads the entries into scan and checks them against the install path and the bound on entry
// size. The detailed reason goes to the log only; the caller shows a general text.
bool Renovel::scanPackage(const QByteArray &package, Scan *scan)
{
    if (!readEntries(package, scan)) {
        RENOVELLOG(ERROR) << "Download package incorrect";
        return false;
    }
    if (!checkEntries(package, mOrder ? mOrder->installPath : QString(), mMaxEntrySize, true, scan)) {
        RENOVELLOG(ERROR) << "Download package incorrect: " + scan->error;
        return false;
    }
    return true;
}

// Scans the package and compares the space it needs with the free space. On false the order has
// state 9 and is already finished; on true scan is filled for installPackage(). It needs a current
// order.
bool Renovel::checkDiskSpace(const QString &path, const QByteArray &package, Scan *scan)
{
    if (path.isEmpty()) {
        mOrder->state = 9;
        mOrder->statusText = QStringLiteral("Install path is empty.");
        RENOVELLOG(ERROR) << "Install path is empty.";
        emitProgress();
        finishOrder();
        return false;
    }
    if (!scanPackage(package, scan)) {
        mOrder->state = 9;
        mOrder->statusText = QStringLiteral("#TR#KRT2089##");
        emitProgress();
        finishOrder();
        return false;
    }
    qint64 total = 0;
    qint64 free = 0;
    // Asks about the nearest existing folder, as a first installation may not have its folder yet.
    // If the space cannot be determined the installation goes on, and a full disk then shows up as
    // an unpacking error.
    if (!GetDuravo()->getFreeTotalSpace(existingFolder(path), total, free)) {
        RENOVELLOG(WARNING) << "getFreeTotalSpace() returns false | Path" + path;
        return true;
    }
    // Exactly as much space as needed is refused too: 500 bytes needed and 500 free gives the
    // error.
    if (scan->neededSize >= free) {
        mOrder->state = 9;
        mOrder->statusText = QStringLiteral("#TR#PGM3848##: %1").arg(path);
        RENOVELLOG(ERROR) << "Unzip error no disk space is available! | Outputpath: " + path + " | available space: "
                                 + QString::number(free) + " bytes | " + " | needed space: "
                                 + QString::number(scan->neededSize) + " bytes";
        emitProgress();
        finishOrder();
        return false;
    }
    return true;
}

// Replaces the files in three steps: rename the present ones, unpack the new ones, delete the
// renamed ones. If a step before the last fails, the former files are put back, and errorText
// holds the reason. The caller sets the final state.
bool Renovel::installPackage(const QByteArray &package, const Scan &scan, QString *errorText,
                             const QElapsedTimer &timer)
{
    const QString root = cleanPath(mOrder->installPath);
    QStringList oldPaths;
    QHash<QString, QFile::Permissions> oldPermissions;
    // The paths are joined and cleaned the same way throughout, since they serve as keys for the
    // permissions during unpacking.
    for (const QString &relative : scan.files) {
        const QString path = cleanPath(root + QLatin1Char('/') + relative);
        oldPaths << path;
        const QFileInfo info(path);
        // Read before the renaming, when the file is still found under its own name. Links are
        // left out, because the permissions given for a link are those of its target.
        if (info.isFile() && !info.isSymLink())
            oldPermissions.insert(path, info.permissions());
    }
    QStringList renamed;
    QString renameError;
    // The group in the pattern is the name without the suffix, so lib.so_tempDelete becomes lib.so
    // again. The list is captured by reference and holds whatever was renamed when the lambda is
    // called.
    auto renameBack = [&renamed]() {
        QStringList back;
        QString ignored;
        renameFiles(renamed, QStringLiteral("$1"), &back, &ignored, QStringLiteral("(.+)_tempDelete"));
    };
    // May fail after some files were renamed; those are in the list and are put back. Nothing has
    // been unpacked yet, so there is nothing else to undo.
    if (!renameFiles(oldPaths, kTempDelete, &renamed, &renameError)) {
        RENOVELLOG(ERROR) << "Error unable to rename file: " + renameError;
        renameBack();
        *errorText = renameError;
        return false;
    }
    RENOVELLOG(DEBUG) << "Old Files Renamed for update: " + mOrder->fileName + " | time elapsed: "
                             + QString::number(timer.elapsed()) + " ms";
    mOrder->state = 4;
    emitProgress();

    mInstalling = true;
    UnpackResult result;
    // Each report from unpack() moves the progress by 10000, whatever number it carries.
    const bool ok = unpack(package, root, oldPermissions,
                           [this](int) {
                               mProgressValue += 10000;
                               emitProgress();
                           },
                           &result);
    mInstalling = false;
    RENOVELLOG(DEBUG) << "Update file unzipped for update:" + mOrder->fileName + " | time elapsed: "
                             + QString::number(timer.elapsed()) + " ms";
    // From here on the new files stay. An old file that cannot be deleted is left behind with its
    // suffix and does not turn the update into a failure.
    if (ok) {
        mOrder->state = 5;
        mProgressValue += 100000;
        emitProgress();
        for (const QString &old : qAsConst(renamed))
            QFile::remove(old);
        RENOVELLOG(DEBUG) << "Tried to remove the old files for update:" + mOrder->fileName + " | time elapsed: "
                                 + QString::number(timer.elapsed()) + " ms";
        return true;
    }
    RENOVELLOG(ERROR) << result.logText;
    // The new files go first, because a rename does not overwrite an existing file and the old
    // ones could not return to their names.
    for (const QString &written : qAsConst(result.writtenFiles))
        QFile::remove(written);
    QStringList folders = result.createdFolders;
    // rmdir() removes only empty folders, so a created folder can go only after the created
    // folders inside it; the sort by depth arranges that.
    std::sort(folders.begin(), folders.end(), PathDepthLessThan(false));
    for (const QString &folder : qAsConst(folders))
        QDir().rmdir(folder);
    renameBack();
    *errorText = result.errorText;
    return false;
}

// Downgrade data -------------------------------------------------------------------------------

QString Renovel::downgradeFolder() const
{
    // The recovery path comes first, else the install path of the current order: /opt/app and
    // /opt/app/ both give /opt/app/RECOVERY. Storing and both downgrade slots use this method, so
    // they meet in the same folder.
    QString base = mRecoveryPath.isEmpty() ? mOrder->installPath : mRecoveryPath;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + QStringLiteral("RECOVERY");
}

QString Renovel::paddedVersion(const QString &version)
{
    QStringList parts = version.split(QLatin1Char('.'));
    for (QString &p : parts) {
        if (p.size() == 1)
            p.prepend(QLatin1Char('0'));
    }
    return parts.join(QLatin1Char('.'));
}

// Keeps the package just installed and its entry in RECOVERY.xml, and removes one entry older than
// the version that was replaced. The replaced version's own entry stays, as it is the one to go
// back to. Problems are mostly logged, since the installation itself is complete.
void Renovel::storeDowngradeData(const QByteArray &package)
{
    const QString folder = downgradeFolder();
    const QString indexPath = folder + QStringLiteral("/RECOVERY.xml");
    // Kept in the installation like its other new folders and files: as readable as the folder
    // around them (a shared installation's users may downgrade it too).
    makeFolders(folder);
    QString error;
    if (!QFileInfo::exists(indexPath)) {
        if (writeAtomically(indexPath, recoveryInitialContent().toUtf8(), &error))
            giveModeOfFolder(indexPath);
        else
            RENOVELLOG(ERROR) << "Unable to create " + indexPath + ": " + error;
    }
    if (!QFileInfo::exists(indexPath)) {
        mOrder->state = 9;
        mOrder->statusText = kNoDowngradeInfo;
        return;
    }
    // Checked before the name is joined to the folder, so the package cannot be written anywhere
    // else.
    if (!isPlainFileName(mOrder->fileName)) {
        RENOVELLOG(ERROR) << "Package file name is no plain name, no downgrade data stored: " + mOrder->fileName;
        return;
    }
    QFile indexFile(indexPath);
    QDomDocument document;
    // An index that cannot be read is not rebuilt, because writing a new one would lose the
    // entries it may still hold.
    if (!indexFile.open(QIODevice::ReadOnly) || !ZAVXmlReader::readDom(document, &indexFile).ok) {
        RENOVELLOG(ERROR) << "Unreadable " + indexPath + ", left as it is; no downgrade data stored";
        return;
    }
    indexFile.close();
    QDomElement root = document.documentElement();
    const QDomNodeList entries = root.elementsByTagName(QStringLiteral("VERSIONINFO"));
    QDomElement oldest;
    for (int i = 0; i < entries.count(); ++i) {
        const QDomElement entry = entries.at(i).toElement();
        if (isOlder(childText(entry, QStringLiteral("VERSION")), mOrder->currentVersion))
            oldest = entry;
    }
    QString removedFile;
    if (!oldest.isNull()) {
        // Read before the entry leaves the tree, and used for deleting the file at the very end.
        removedFile = childText(oldest, QStringLiteral("FILENAME"));
        oldest.parentNode().removeChild(oldest);
    }
    QDomDocument info;
    if (ZAVXmlReader::readDom(info, mOrder->versionInfo).ok)
        root.appendChild(document.importNode(info.documentElement(), true));
    else
        RENOVELLOG(ERROR) << "Version information of the order is no XML, not added to " + indexPath;

    const QString packagePath = folder + QLatin1Char('/') + mOrder->fileName;
    // The package is written before the index, so the index does not list a package that could not
    // be stored.
    if (!writeAtomically(packagePath, package, &error)) {
        RENOVELLOG(ERROR) << "Unable to keep the package " + packagePath + ": " + error;
        return;
    }
    giveModeOfFolder(packagePath);
    if (!writeAtomically(indexPath, document.toString(1).toUtf8(), &error)) {
        RENOVELLOG(ERROR) << "Unable to write " + indexPath + ": " + error;
        return;
    }
    giveModeOfFolder(indexPath);
    // The old package is deleted only after the new index is in place; until then the index on
    // disk still refers to it. If the new package has the same name, it has just replaced the old
    // one and must stay.
    if (!removedFile.isEmpty() && removedFile != mOrder->fileName) {
        if (isPlainFileName(removedFile))
            QFile::remove(folder + QLatin1Char('/') + removedFile);
        else
            RENOVELLOG(ERROR) << "Downgrade entry with a file name that is no plain name, file left: " + removedFile;
    }
}

// Looks in RECOVERY.xml for a version to go back to, without asking the host for it. State 14 is
// sent while it searches; 11 means one was found, 13 none, and 9 that there is no index.
void Renovel::slotCheckDowngrade(UPDOrder *order)
{
    mProgressTotal = 0;
    mProgressValue = 0;
    setCurrentOrder(order);
    dropHostChannelIfOther();
    ensureHostChannel();
    order->state = 14;
    emitProgress();
    const QString indexPath = downgradeFolder() + QStringLiteral("/RECOVERY.xml");
    if (!QFileInfo::exists(indexPath)) {
        order->state = 9;
        order->statusText = kNoDowngradeInfo;
        finishOrder();
        return;
    }
    QDomDocument document;
    QFile file(indexPath);
    if (file.open(QIODevice::ReadOnly))
        ZAVXmlReader::readDom(document, &file);
    // Stays in place when no entry fits. An unreadable index gives an empty list and ends the same
    // way.
    order->state = 13;
    const QDomNodeList entries = document.documentElement().elementsByTagName(QStringLiteral("VERSIONINFO"));
    for (int i = 0; i < entries.count(); ++i) {
        const QDomElement entry = entries.at(i).toElement();
        const QString version = childText(entry, QStringLiteral("VERSION"));
        const QString padded = paddedVersion(version);
        if (!isOlder(padded, order->currentVersion))
            continue;
        const QString fileName = childText(entry, QStringLiteral("FILENAME"));
        if (!isPlainFileName(fileName)) {
            RENOVELLOG(ERROR) << "Downgrade entry " + version + " skipped, its file name is no plain name: " + fileName;
            continue;
        }
        order->state = 11;
        order->downgradeVersion = version;
        order->downgradeVersionText = padded;
        order->downgradeFileSize = childText(entry, QStringLiteral("FILESIZE")).trimmed().toInt();
        order->downgradeFileName = fileName;
        // An earlier entry may already have filled this in the same loop; its requirements must
        // not mix with those of the later one.
        order->downgradeRequirements.clear();
        const QString require = childText(entry, QStringLiteral("REQUIRE"));
        if (!require.isEmpty()) {
            for (const QString &item : require.split(QStringLiteral("#SEP#"))) {
                if (item.startsWith(QLatin1String("Qt=")))
                    order->downgradeRequirements.insert(QStringLiteral("Qt"), item.mid(3));
                else if (item.startsWith(QLatin1String("Marvolt=")))
                    order->downgradeRequirements.insert(QStringLiteral("Marvolt"), item.mid(8));
            }
        }
    }
    finishOrder();
}

// Installs a kept package in the same way as an update, but reads it from the recovery folder.
// Success is state 12, which finishOrder() does not report to the host; failures have state 9 and
// are reported.
void Renovel::slotStartDowngrade(UPDOrder *order)
{
    QElapsedTimer timer;
    timer.start();
    RENOVELLOG(INFO) << "START Downgrade for update order";
    mProgressTotal = 0;
    mProgressValue = 0;
    setCurrentOrder(order);

    const QString folder = downgradeFolder();
    QByteArray package;
    QFile file(folder + QLatin1Char('/') + order->downgradeFileName);
    // The name is tested first, so a name that is not plain is never opened. An empty name gets
    // the same status text but no log line of its own.
    if (!isPlainFileName(order->downgradeFileName) || !file.open(QIODevice::ReadOnly)) {
        if (!order->downgradeFileName.isEmpty() && !isPlainFileName(order->downgradeFileName))
            RENOVELLOG(ERROR) << "Downgrade file name is no plain name: " + order->downgradeFileName;
        order->state = 9;
        order->statusText = QStringLiteral("Could not open downgradefile.");
        finishOrder();
        return;
    }
    // Declared after the file it maps, and so destroyed before it.
    MappedPackage mapped;
    QString mapError;
    if (!mapped.map(&file, &mapError))
        RENOVELLOG(ERROR) << "Unable to read the downgrade file " + file.fileName() + ": " + mapError;
    package = mapped.bytes();
    mProgressTotal += order->downgradeProgressTotal + kStepAmount;
    Scan scan;
    // As in slotStartUpdate(), the order has already been answered when this returns false.
    if (!checkDiskSpace(order->installPath, package, &scan))
        return;
    QString errorText;
    if (!installPackage(package, scan, &errorText, timer)) {
        order->state = 9;
        order->statusText = errorText;
        mProgressValue += kStepAmount;
        emitProgress();
        finishOrder();
        return;
    }
    order->state = 12;
    mProgressValue += 100000;
    emitProgress();
    RENOVELLOG(DEBUG) << "DOWNGRADE Finished update: " + order->program + " version: " + order->newVersion
                             + " container: " + order->container;
    mProgressValue = mProgressTotal;
    emitProgress();

    const QString indexPath = folder + QStringLiteral("/RECOVERY.xml");
    if (QFileInfo::exists(indexPath)) {
        QDomDocument document;
        QFile index(indexPath);
        if (index.open(QIODevice::ReadOnly) && ZAVXmlReader::readDom(document, &index).ok) {
            index.close();
            const QDomNodeList entries = document.documentElement().elementsByTagName(QStringLiteral("VERSIONINFO"));
            // Collected first and removed afterwards: the node list follows the document, so
            // removing an entry inside the loop would shift the rest and skip some.
            QList<QDomElement> newer;
            for (int i = 0; i < entries.count(); ++i) {
                const QDomElement entry = entries.at(i).toElement();
                // Entries newer than the version now installed are dropped, including the one just
                // left. The entry of the installed version stays, so a later update can offer it
                // for a downgrade again.
                if (isOlder(order->downgradeVersionText, childText(entry, QStringLiteral("VERSION"))))
                    newer << entry;
            }
            QStringList removedFiles;
            for (QDomElement &entry : newer) {
                removedFiles << childText(entry, QStringLiteral("FILENAME"));
                entry.parentNode().removeChild(entry);
            }
            QString error;
            if (writeAtomically(indexPath, document.toString(1).toUtf8(), &error)) {
                // Files are deleted only after the shortened index is written, so a failed write
                // leaves the index and its packages matching. The package just installed is kept
                // even if a removed entry names it.
                for (const QString &name : qAsConst(removedFiles)) {
                    if (isPlainFileName(name) && name != order->downgradeFileName)
                        QFile::remove(folder + QLatin1Char('/') + name);
                }
            } else {
                RENOVELLOG(ERROR) << "Unable to write " + indexPath + ": " + error;
            }
        } else {
            RENOVELLOG(ERROR) << "Unreadable " + indexPath + ", left as it is";
        }
    } else {
        order->state = 9;
        order->statusText = QStringLiteral("Can not remove downgradeinformation from file.");
    }
    RENOVELLOG(DEBUG) << "Dowgrade process time: " + QString::number(timer.elapsed()) + "ms";
    finishOrder();
}
