/*
 * Runs one end of a framed local-socket connection in its own thread. Requests from other threads
 * cross over as queued calls: data goes into runs that sendRun empties, either as a joint block
 * through writeRun or one container at a time through slotSendData, while close, disconnect and
 * keep-alive travel as signals. Incoming bytes go from slotReadyRead to the frame reader. Socket
 * errors raised during a send are parked and settled by the sending code, other errors are handled
 * at once. The thread has to be started before requests are made, because run() creates the socket
 * and connects the request signals.
 */
#include "comipcchannel.h"

#include <poll.h>

#include "comframedchannelcore.h"
#include "comframereader.h"
#include "comipcdump.h"
#include "comipcpath.h"
#include "comwaitcore.h"
#include "logmodule.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMutex>
#include <QTimer>

using ComInternal::COMFrameReader;
using ComInternal::COMWaitCore;

// Holds the channel's state and fills in the hooks that the framed core calls; q is the public
// object whose signals carry the results out. The socket pointer is set only while run() is
// active, so the hooks test it for null before use.
class COMIPCChannelPrivate : public ComInternal::COMFramedChannelCore
{
public:
    explicit COMIPCChannelPrivate(COMIPCChannel *owner)
        : COMFramedChannelCore(owner, false)
        , q(owner)
    {
    }

    void registerMetaTypes();
    void parse(const QString &connection);
    QString name() const;
    // Channel thread.
    bool connectSocket(QString *errorText);
    bool writeFrame(const QByteArray &payload);
    // The socket has just connected.
    void connected()
    {
        // The state is copied so that getSocketState can answer from another thread without
        // touching the socket. It is recorded by hand because run() connects stateChanged only
        // after the first connection attempt.
        socketState = socket->state();
        trackDescriptor(socket->state() == QLocalSocket::ConnectedState ? socket->socketDescriptor() : -1);
    }
    // The caller's events between the steps of a blocking wait, unless they are disabled.
    std::function<void()> eventsBetween(QEventLoop::ProcessEventsFlags flags) const;

    COMIPCChannel *const q;

    // Read and written under settingsLock once the thread runs; the constructors fill it without
    // the lock because nobody else can reach the object yet.
    QString serverName;
    std::atomic<bool> disableProcessEvents{false};
    // Set by the constructors that take a connection string. Without it run() creates the socket
    // but does not try to connect.
    bool configured = false;

    // Channel thread.
    QLocalSocket *socket = nullptr;

    // Containers handed to the channel thread wait here in runs; one queued call sends a run.
    // A burst of small frames then costs the channel thread one wake-up and, where nothing else
    // is asked of a frame, one write for many frames: the bytes on the wire stay the same.
    void sealSends();
    void sendRun();
    bool plainFrame(const COMData &data) const;
    bool writeRun(const QByteArray &frames, int count);
    QMutex runsLock;
    // Each inner list has one queued sendRun call of its own, and only the last list may still
    // grow.
    QList<QList<COMData>> runs; // runsLock
    bool lastRunSealed = false; // runsLock: a close or disconnect was queued after the last run

protected:
    void deliver(const COMData &data) override { emit q->signalReceiveData(data.getDataStates(), data); }
    void reportProgress(int total, int received, int chunk) override { emit q->signalProgress(total, received, chunk); }
    bool wantsInfo(COMDataContainer::InfoState info) const override { return q->wantsInfo(info); }
    void report(COMDataContainer::InfoState info, const QString &message) override { q->slotSignalInfo(info, message); }
    void queueSend(const COMData &data) override;
    void writeRest() override
    {
        // Both byte arrays are empty, so this call adds nothing new to what is still to be
        // written.
        if (socket && socket->state() == QLocalSocket::ConnectedState)
            writeBytesTo(socket, QByteArray(), QByteArray());
    }
    void queueClose() override
    {
        // The seal comes before the signal: containers queued from here on open a new run, whose
        // call lies behind the close in the event queue.
        sealSends();
        emit q->signalCloseChannel();
    }
    void queueDisconnect() override
    {
        sealSends();
        emit q->signalDisconnectChannel();
    }
    void joinThread(unsigned long ms) override;
    void dropConnection() override
    {
        // abort drops unwritten bytes and closes at once, unlike disconnectFromServer in the
        // slots, which lets pending data out first.
        if (socket)
            socket->abort();
    }
    QString frameStartedText() const override { return QStringLiteral("Container created"); }
    QString lengthErrorText(qint64 length) const override
    {
        return QStringLiteral("Data length isn't correct. length: <%1> IPC name: (%2) (Nr. %3)")
            .arg(length)
            .arg(name())
            .arg(q->getInternalNumber());
    }
    QString tooLargeText(qint64 length) const override
    {
        return QStringLiteral("Data length exceeds the limit. length: <%1> limit: <%2> IPC name: (%3) (Nr. %4)")
            .arg(length)
            .arg(reader.frameLimit())
            .arg(name())
            .arg(q->getInternalNumber());
    }
};

namespace {

// Frames up to this payload size are written together with their neighbours, in blocks of up to
// kRunBlock bytes.
constexpr int kRunFrameLimit = 16 * 1024;
// The limit is tested before a frame is added, so a block may pass it by one frame: at 262143
// bytes another payload of up to 16384 bytes and its length field still go in.
constexpr int kRunBlock = 256 * 1024;

} // namespace

// Appends under the lock and posts a call only when it opened a run. Three quick sends thus give
// one run of three containers and one call. A container added to an open run needs no call, since
// the one for that run is still pending.
void COMIPCChannelPrivate::queueSend(const COMData &data)
{
    bool newRun = false;
    {
        QMutexLocker locker(&runsLock);
        newRun = runs.isEmpty() || lastRunSealed;
        if (newRun)
            runs.append(QList<COMData>());
        runs.last().append(data);
        lastRunSealed = false;
    }
    // Posted outside the lock. The channel object lives in its own thread, so the lambda runs
    // there, and it takes the first run in the list whichever call gets there first.
    if (newRun)
        QMetaObject::invokeMethod(q, [this] { sendRun(); }, Qt::QueuedConnection);
}

// Keeps the order between data and closing. With A queued, then a close, then B, the events are
// run A, close, run B; without the seal B would join A's waiting run and leave before the close.
void COMIPCChannelPrivate::sealSends()
{
    // What is queued after a close or disconnect is sent after it, in a run of its own.
    QMutexLocker locker(&runsLock);
    // With no run waiting there is nothing to seal, as the next send opens a new run anyway.
    if (!runs.isEmpty())
        lastRunSealed = true;
}

bool COMIPCChannelPrivate::plainFrame(const COMData &data) const
{
    // A frame that needs more than its bytes written (a synchronous send's failure, the detail
    // texts, a payload in a file) goes its own way.
    if (core.isSyncSend(data) || data.getLargeDataSupport() || q->wantsInfo(COMDataContainer::InfoDetail))
        return false;
    // Empty containers are left to slotSendData, which writes no frame for them; larger ones would
    // gain little from being copied into a block.
    const int size = data.getDataSize();
    return size > 0 && size <= kRunFrameLimit;
}

// Sends one run in order, joining neighbours where it can. On a connected socket, plain payloads
// of 100, 200, 20000 and 50 bytes become one block of two frames, then two single sends: 20000 is
// over the frame limit and 50 has no neighbour left.
void COMIPCChannelPrivate::sendRun()
{
    QList<COMData> run;
    {
        QMutexLocker locker(&runsLock);
        if (runs.isEmpty())
            return;
        // The run leaves the list before anything is written, so senders are not held up by the
        // socket, and what they add meanwhile belongs to a run with a call of its own.
        run = runs.takeFirst();
        // The seal describes the last run. It goes when that run is taken, but stays valid while
        // later runs still wait.
        if (runs.isEmpty())
            lastRunSealed = false;
    }
    QByteArray block;
    int i = 0;
    while (i < run.size()) {
        int count = 0;
        block.clear();
        // Tested again for each block, since the previous write may have lost the connection.
        // Without a connection count stays 0 and slotSendData takes the container, which lets a
        // client connect again.
        if (socket && socket->state() == QLocalSocket::ConnectedState) {
            while (i + count < run.size() && block.size() < kRunBlock && plainFrame(run.at(i + count))) {
                const QByteArray payload = run.at(i + count).getData();
                block += COMFrameReader::lengthField(payload.size());
                block += payload;
                ++count;
            }
        }
        // A lone frame gains nothing from the block and takes the ordinary way; the block built
        // for it is dropped.
        if (count > 1) {
            writeRun(block, count);
            i += count;
        } else {
            q->slotSendData(run.at(i));
            ++i;
        }
    }
}

// Expects a connected socket, as sendRun has just tested, and a block of count complete frames.
// Success or failure holds for the block as a whole. No waiting sender has to be woken here,
// because plainFrame keeps synchronous sends out of blocks.
bool COMIPCChannelPrivate::writeRun(const QByteArray &frames, int count)
{
    // As the channel slot sends one container, for several at once.
    const QString channelName = name();
    // What the peer wrote before it closed is read first: a write to a closed peer ends the
    // socket and would take the unread frames with it.
    if (socket->socketDescriptor() >= 0) {
        // With a time-out of 0 poll only looks and never blocks. Hang-up counts as well as data,
        // because both mean that the socket has something to take in before the write.
        pollfd pending{int(socket->socketDescriptor()), POLLIN, 0};
        if (::poll(&pending, 1, 0) > 0 && (pending.revents & (POLLIN | POLLHUP)))
            socket->waitForReadyRead(0);
    }
    QString failure;
    bool written = false;
    int deferred = -1;
    // Reading may have run slots that ended the connection, so the state is tested again.
    if (!socket || socket->state() != QLocalSocket::ConnectedState) {
        failure = QStringLiteral("Connection error, the peer has closed the connection. Name: %1").arg(channelName);
    } else {
        // While inSend is set, slotError only stores the error in deferredError. The reset to -1
        // keeps an error from an earlier send from being taken for one of this write.
        inSend = true;
        deferredError = -1;
        written = writeBytesTo(socket, frames, QByteArray());
        inSend = false;
        deferred = deferredError;
        deferredError = -1;
        if (!written)
            failure = QStringLiteral("Error while write data to ipc channel, %2 Name: %1")
                          .arg(channelName, socket ? socket->errorString() : QStringLiteral("Unknown error"));
    }
    // Each container gets its own error message and its own queuedSendDone, just as if it had gone
    // through slotSendData, so the count of outstanding sends comes out even.
    for (int i = 0; i < count; ++i) {
        if (!written)
            q->slotSignalInfo(COMDataContainer::InfoError, failure);
        queuedSendDone();
    }
    // The frames left, but the peer hung up meanwhile: the error is handled now.
    if (written && deferred >= 0) {
        // slotError has already emitted signalSocketError when the error occurred; the flag stops
        // a second emission while the handling is made up for.
        replayingError = true;
        q->slotError(static_cast<QLocalSocket::LocalSocketError>(deferred));
        replayingError = false;
    }
    return written;
}

void COMIPCChannelPrivate::registerMetaTypes()
{
    // Queued connections copy their arguments into events and need these types registered by name,
    // so each constructor does this before the thread can start.
    qRegisterMetaType<QLocalSocket::LocalSocketError>("QLocalSocket::LocalSocketError");
    qRegisterMetaType<QLocalSocket::LocalSocketState>("QLocalSocket::LocalSocketState");
    qRegisterMetaType<COMData>("COMData");
    qRegisterMetaType<COMDataContainer::DataStates>("COMDataContainer::DataStates");
    qRegisterMetaType<COMDataContainer::InfoState>("COMDataContainer::InfoState");
}

// Tokens that are not recognised are skipped, and a later SERVERNAME replaces an earlier one.
// DisableProcessEvents is matched by its beginning; nothing that follows the word is evaluated.
void COMIPCChannelPrivate::parse(const QString &connection)
{
    for (const QString &token : connectionTokens(connection)) {
        if (parseTimeout(token))
            continue;
        if (token.startsWith(QLatin1String("SERVERNAME="), Qt::CaseInsensitive)) {
            // The prefix has 11 characters, so "SERVERNAME=abc" yields "abc".
            serverName = token.mid(11);
        } else if (token.startsWith(QLatin1String("DisableProcessEvents"), Qt::CaseInsensitive)) {
            disableProcessEvents = true;
        }
    }
}

QString COMIPCChannelPrivate::name() const
{
    QMutexLocker locker(&settingsLock);
    return serverName;
}

// Blocks the channel thread for up to connectionTimeout. Used for a client's first connection in
// run() and again by slotSendData when the connection is gone; errorText is set only on failure.
bool COMIPCChannelPrivate::connectSocket(QString *errorText)
{
    QString pathError;
    const QString path = ComInternal::ipcSocketPath(name(), &pathError);
    if (path.isEmpty()) {
        *errorText = pathError;
        return false;
    }
    // A socket can start a new connection only from the unconnected state.
    if (socket->state() != QLocalSocket::UnconnectedState)
        socket->abort();
    // The new connection is a new byte stream. Half a frame left over from the old one would shift
    // the boundaries of the frames that follow.
    reader.reset();
    core.frameAbandoned();
    socket->connectToServer(path, QIODevice::ReadWrite);
    if (socket->waitForConnected(connectionTimeout)) {
        connected();
        return true;
    }
    *errorText = socket->errorString();
    // Back to the unconnected state, so that the next attempt starts afresh.
    socket->abort();
    return false;
}

// Does not try to connect, unlike slotSendData, so a keep-alive on a lost connection fails instead
// of opening a new one.
bool COMIPCChannelPrivate::writeFrame(const QByteArray &payload)
{
    if (!socket || socket->state() != QLocalSocket::ConnectedState)
        return false;
    return writeFrameTo(socket, payload);
}

std::function<void()> COMIPCChannelPrivate::eventsBetween(QEventLoop::ProcessEventsFlags flags) const
{
    // Decided once per wait: changing the setting later affects the next wait, not one already
    // under way. An empty function stands for no event processing.
    if (disableProcessEvents)
        return nullptr;
    return [flags] { QCoreApplication::processEvents(flags); };
}

void COMIPCChannelPrivate::joinThread(unsigned long ms)
{
    // quit only ends the event loop; a slot that is running finishes first, hence the wait, which
    // lasts at least 1 ms.
    q->quit();
    if (q->wait(qMax<unsigned long>(ms, 1)))
        return;
    // A blocking socket call may still hold the thread; it ends within the channel's own limits.
    DURAVOLOG(WARNING) << "IPC channel thread still busy after " << ms << " ms, name: " << name();
    // Allows for one connect and one transfer plus a second: time-outs of 5000 and 10000 ms give
    // 16000 ms. Negative settings count as 0, as they would otherwise turn into huge unsigned
    // values.
    const unsigned long more = static_cast<unsigned long>(qMax(0, connectionTimeout.load()))
                               + static_cast<unsigned long>(qMax(0, transferTimeout.load())) + 1000;
    if (!q->wait(more)) {
        DURAVOLOG(ERROR) << "IPC channel thread did not end, name: " << name();
    }
}

// ---------------------------------------------------------------------------------------------

COMIPCChannel::COMIPCChannel()
    : COMIPCChannel(COMOptions(LocalClient))
{
}

COMIPCChannel::COMIPCChannel(COMOptions option)
    : QThread(nullptr)
    , COMChannel(option)
    , d(std::make_unique<COMIPCChannelPrivate>(this))
{
    d->registerMetaTypes();
    // Makes the object live in its own thread, so that queued slots run there and not in the
    // creator's thread. It comes last because an object can only be moved away by the thread it
    // currently belongs to.
    moveToThread(this);
}

COMIPCChannel::COMIPCChannel(COMOptions option, const QString &connection)
    : QThread(nullptr)
    , COMChannel(option)
    , d(std::make_unique<COMIPCChannelPrivate>(this))
{
    d->configured = true;
    d->registerMetaTypes();
    d->parse(connection);
    slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("Create Channel to Servername: ") + d->name());
    moveToThread(this);
}

COMIPCChannel::COMIPCChannel(COMOptions option, const QString &connection, qintptr socketDescriptor)
    : QThread(nullptr)
    , COMChannel(option)
    , d(std::make_unique<COMIPCChannelPrivate>(this))
{
    d->configured = true;
    d->registerMetaTypes();
    d->socketDescriptor = socketDescriptor;
    // Must come before the name test below: a connection string without SERVERNAME= is taken whole
    // as the name, so "abc" gives the server name "abc".
    d->parse(connection);
    // The server hands over its own name; the accepted socket does not know it here.
    if (d->serverName.isEmpty() && !connection.contains(QLatin1String("SERVERNAME="), Qt::CaseInsensitive))
        d->serverName = connection;
    slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("Create Channel to Servername: ") + d->name());
    moveToThread(this);
}

COMIPCChannel::~COMIPCChannel()
{
    slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("Destroy Channel to: ") + d->name());
    d->endOnDestroy();
}

void COMIPCChannel::start(QThread::Priority priority)
{
    // QThread::start is not virtual. A call through a QThread pointer bypasses this method and
    // returns without the wait.
    QThread::start(priority);
    d->waitUntilReady();
}

void COMIPCChannel::run()
{
    d->reader.reset();
    // Created here and not in the constructor, because a socket belongs to the thread that creates
    // it and its parent must live in the same thread.
    d->socket = new QLocalSocket(this);
    QLocalSocket *s = d->socket;
    const QString name = d->name();
    // A descriptor of -1 marks a client or a placeholder; any other value is an accepted
    // connection that is taken over as it is.
    if (d->socketDescriptor == -1) {
        if (d->configured) {
            QString error;
            if (d->connectSocket(&error))
                slotSignalInfo(COMDataContainer::InfoInformation,
                               QStringLiteral("Connection IPC channel established. Name: %1").arg(name));
            else
                slotSignalInfo(COMDataContainer::InfoError,
                               QStringLiteral("Connection IPC channel error, %2. Name: %1").arg(name, error));
        }
        slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("Connection created on IPC Channel: %1").arg(name));
    } else {
        // From here on the socket object is responsible for closing the descriptor.
        d->descriptorTaken = true;
        s->setSocketDescriptor(d->socketDescriptor, QLocalSocket::ConnectedState, QIODevice::ReadWrite);
        d->connected();
        if (!s->serverName().isEmpty()) {
            QMutexLocker locker(&d->settingsLock);
            d->serverName = s->serverName();
        }
        slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("IPC Connection created : %1").arg(d->name()));
    }

    // The socket lives in this thread: its signals reach the slots directly, so that an error or
    // a state change is handled before the next request is taken from the queue.
    connect(s, &QLocalSocket::readyRead, this, &COMIPCChannel::slotReadyRead);
    // Connected only after the first connection attempt, whose failure has already been reported
    // above.
    connect(s, &QLocalSocket::errorOccurred, this, &COMIPCChannel::slotError);
    connect(s, &QLocalSocket::stateChanged, this, &COMIPCChannel::slotStateChanged);
    // Queued even within this thread, so a request never runs nested inside another slot's emit.
    // These connections go from the object to itself and are not undone when run() ends;
    // UniqueConnection keeps another run from adding a second set.
    connect(this, &COMIPCChannel::signalSendData, this, &COMIPCChannel::slotSendData,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(this, &COMIPCChannel::signalDisconnectChannel, this, &COMIPCChannel::slotDisconnectChannel,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(this, &COMIPCChannel::signalCloseChannel, this, &COMIPCChannel::slotCloseChannel,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    d->keepAliveTimer = new QTimer(this);
    d->keepAliveTimer->setInterval(30000);
    connect(d->keepAliveTimer, &QTimer::timeout, this, &COMIPCChannel::timeoutKeepAlive);
    connect(this, &COMIPCChannel::signalStartKeepAlive, this, QOverload<int>::of(&COMIPCChannel::slotStartKeepAlive),
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(this, &COMIPCChannel::signalStopKeepAlive, this, &COMIPCChannel::slotStopKeepAlive,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));

    // Comes after the connects, so that a caller released by it finds receivers for its request
    // signals.
    d->markReady();

    exec();

    // Everything that lives in this thread is released here; the channel object goes back to
    // the thread that made it, so that a deferred deletion still finds an event loop.
    delete d->keepAliveTimer;
    d->keepAliveTimer = nullptr;
    // Cut off before the abort, so that the state change it causes no longer reaches the slots of
    // a channel that is shutting down.
    disconnect(s, nullptr, this, nullptr);
    // Withdrawn before the socket closes, since the system may give the same descriptor number to
    // something else afterwards.
    d->trackDescriptor(-1);
    s->abort();
    delete s;
    d->socket = nullptr;
    d->leaveThread();
}

// Lets callers skip building costly texts that nobody would receive. It also steers sending: with
// a listener at detail level plainFrame refuses blocks, so each frame gets its own text.
bool COMIPCChannel::wantsInfo(COMDataContainer::InfoState info) const
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&COMIPCChannel::signalInfo);
    return info <= getInfoLevel() && isSignalConnected(signal);
}

void COMIPCChannel::slotSignalInfo(COMDataContainer::InfoState info, const QString &message)
{
    if (info <= getInfoLevel())
        emit signalInfo(info, message);
}

// ---------------------------------------------------------------------------------------------
// Sending

void COMIPCChannel::sendData(COMData data)
{
    d->sendAsync(data);
}

COMData COMIPCChannel::sendData(COMData data, unsigned long ms, QEventLoop::ProcessEventsFlags flags)
{
    COMData refusal;
    // When the channel cannot be acquired, the caller gets the filled-in refusal and nothing is
    // sent.
    if (!d->acquireForSyncSend(ms, &refusal))
        return refusal;
    const QString name = d->name();
    // The seconds in the text are whole ones: 2500 ms is reported as 2.
    return d->sendAndCollect(data, ms, 200, d->eventsBetween(flags),
                             QStringLiteral("Timeout error (No data within %2 sec.). Name: %1").arg(name).arg(ms / 1000),
                             QStringLiteral("No data received. Name: %1").arg(name));
}

void COMIPCChannel::slotSendData(COMData data)
{
    // A scope guard: its deleter deletes nothing but reports the queued send as done on every way
    // out of this slot.
    const std::unique_ptr<COMIPCChannelPrivate, void (*)(COMIPCChannelPrivate *)> done(
        d.get(), [](COMIPCChannelPrivate *p) { p->queuedSendDone(); });
    QLocalSocket *s = d->socket;
    const QString name = d->name();
    // Only the synchronous send's own failure ends its wait.
    const bool synchronous = d->core.isSyncSend(data);
    // Set before a possible reconnect, because the socket's signals are direct and an error during
    // connectSocket would otherwise be handled in the middle of this send. Every return below has
    // to clear it, or later errors would stay parked.
    d->inSend = true;
    d->deferredError = -1;
    if (!s || s->state() != QLocalSocket::ConnectedState) {
        QString error;
        // The accepted end of a connection has nowhere to connect to: its server name is the
        // name of the server in this very process.
        const bool accepted = d->socketDescriptor != -1;
        // The order matters: connectSocket is tried only for a client whose socket exists, and it
        // supplies its own error text.
        if (!s || accepted || !d->connectSocket(&error)) {
            if (!s)
                error = QStringLiteral("socket no longer exists");
            else if (accepted)
                error = QStringLiteral("the peer has closed the connection");
            const QString text = QStringLiteral("Connection error, %2. Name: %1").arg(name, error);
            d->inSend = false;
            slotSignalInfo(COMDataContainer::InfoError, text);
            if (synchronous)
                d->core.endOfFrame(COMDataContainer::DataError, text);
            return;
        }
        slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("Connection established. Name: %1").arg(name));
    }
    const QByteArray payload = data.getData();
    if (wantsInfo(COMDataContainer::InfoDetail))
        slotSignalInfo(COMDataContainer::InfoDetail, QStringLiteral("Try to send DATA: %1, Size: %2")
                                                         .arg(ComInternal::ipcDumpText(payload))
                                                         .arg(payload.size()));
    if (payload.isEmpty()) {
        d->inSend = false;
        return;
    }
    // What the peer wrote before it closed is read first: a write to a closed peer ends the
    // socket and would take the unread frames with it.
    if (s->state() == QLocalSocket::ConnectedState && s->socketDescriptor() >= 0) {
        pollfd pending{int(s->socketDescriptor()), POLLIN, 0};
        // Emits readyRead directly, so received frames can be handed out before this send goes on.
        if (::poll(&pending, 1, 0) > 0 && (pending.revents & (POLLIN | POLLHUP)))
            s->waitForReadyRead(0);
    }
    if (!d->socket || d->socket->state() != QLocalSocket::ConnectedState) {
        d->inSend = false;
        d->deferredError = -1;
        const QString text = QStringLiteral("Connection error, the peer has closed the connection. Name: %1").arg(name);
        slotSignalInfo(COMDataContainer::InfoError, text);
        if (synchronous)
            d->core.endOfFrame(COMDataContainer::DataError, text);
        return;
    }
    const bool written = d->writeFrame(payload);
    d->inSend = false;
    const int deferred = d->deferredError;
    d->deferredError = -1;
    // A parked error is not replayed on this path; the failure is reported here instead, and a
    // synchronous sender is released with it.
    if (!written) {
        const QString text = QStringLiteral("Error while write data to ipc channel, %2 Name: %1")
                                 .arg(name, d->socket ? d->socket->errorString() : QStringLiteral("Unknown error"));
        slotSignalInfo(COMDataContainer::InfoError, text);
        if (synchronous)
            d->core.endOfFrame(COMDataContainer::DataError, text);
        return;
    }
    // The frame left, but the peer hung up meanwhile: a sender waiting for the reply learns it now.
    if (deferred >= 0) {
        d->replayingError = true;
        slotError(static_cast<QLocalSocket::LocalSocketError>(deferred));
        d->replayingError = false;
    }
}

// ---------------------------------------------------------------------------------------------
// Receiving

void COMIPCChannel::slotReadyRead()
{
    d->reader.read(d->socket);
}

void COMIPCChannel::slotError(QLocalSocket::LocalSocketError error)
{
    // Emitted when the error happens, even during a send; only the replay leaves it out.
    if (!d->replayingError)
        emit signalSocketError(error);
    if (d->inSend) {
        // The sending slot reports what went wrong there, or hands the error back when the
        // frame left all the same.
        d->deferredError = error;
        return;
    }
    const QString name = d->name();
    if (error == QLocalSocket::PeerClosedError) {
        d->peerClosed(QStringLiteral("Connection closed, no data received: (%1) (Nr. %2)").arg(name).arg(getInternalNumber()),
                      QStringLiteral("Connection closed: (%1) (Nr. %2)").arg(name).arg(getInternalNumber()));
        return;
    }
    const QString reason = d->socket ? d->socket->errorString() : QStringLiteral("Unknown error");
    d->connectionFailed(
        QStringLiteral("Connection error, %3, Host: (%1) (Nr. %2)").arg(name).arg(getInternalNumber()).arg(reason));
}

void COMIPCChannel::slotStateChanged(QLocalSocket::LocalSocketState state)
{
    d->socketStateChanged(state, state == QLocalSocket::UnconnectedState);
    emit signalSocketStateChanged(state);
}

// ---------------------------------------------------------------------------------------------
// Closing and disconnecting

int COMIPCChannel::closeChannel(unsigned long ms)
{
    // The channel thread cannot wait for itself, so it closes directly; quit takes effect once
    // control is back in the event loop.
    if (QThread::currentThread() == this) {
        d->core.setState(COMWaitCore::Closing);
        slotCloseChannel();
        quit();
        return 0;
    }
    return d->closeFromOwner(ms, 500, d->eventsBetween(QEventLoop::AllEvents));
}

int COMIPCChannel::disconnectChannel(unsigned long ms)
{
    const int result = d->disconnectFromOwner(ms, 500, d->eventsBetween(QEventLoop::AllEvents));
    if (result == 0)
        slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("Closed IPC Channel."));
    return result;
}

void COMIPCChannel::slotCloseChannel()
{
    // The timer is stopped first, so that it does not write into a connection being closed. This
    // slot does not wait for the disconnect to finish, unlike slotDisconnectChannel.
    d->stopKeepAliveTimer();
    if (d->socket)
        d->socket->disconnectFromServer();
    d->core.endOfFrame(COMDataContainer::DataStates(), QString());
}

void COMIPCChannel::slotDisconnectChannel()
{
    QLocalSocket *s = d->socket;
    if (s) {
        s->disconnectFromServer();
        // With nothing left to write the socket is already unconnected here; the wait is only for
        // data still on its way out.
        if (s->state() == QLocalSocket::ConnectedState || s->state() == QLocalSocket::ClosingState) {
            const QString name = d->name();
            if (s->state() == QLocalSocket::UnconnectedState || s->waitForDisconnected(d->connectionTimeout)) {
                slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("Close Connection to: %1").arg(name));
            } else {
                const QString text = QStringLiteral("Unable to close the connection, %2. Name: %1").arg(name, s->errorString());
                slotSignalInfo(COMDataContainer::InfoError, text);
                d->core.endOfFrame(COMDataContainer::DataError, text);
                return;
            }
        }
    }
    // Also reached without a socket, so a waiting caller is released in that case too. Empty
    // states mean an end without error.
    d->core.endOfFrame(COMDataContainer::DataStates(), QString());
}

// ---------------------------------------------------------------------------------------------
// Keep-alive

void COMIPCChannel::startKeepAlive(int ms)
{
    // Passed on as a signal because a QTimer may only be started and stopped in the thread it
    // lives in.
    emit signalStartKeepAlive(ms);
}

void COMIPCChannel::stopKeepAlive()
{
    emit signalStopKeepAlive();
}

void COMIPCChannel::slotStartKeepAlive(int ms)
{
    d->startKeepAliveTimer(ms);
}

void COMIPCChannel::slotStartKeepAlive()
{
    slotStartKeepAlive(20000);
}

void COMIPCChannel::slotStopKeepAlive()
{
    d->stopKeepAliveTimer();
}

void COMIPCChannel::timeoutKeepAlive()
{
    // A failed keep-alive is only reported; this slot neither reconnects nor stops the timer.
    if (d->writeFrame(COMFrameReader::keepAlivePayload()))
        return;
    slotSignalInfo(COMDataContainer::InfoError, QStringLiteral("Error while write keep-alive to ipc channel, %2. Name: %1")
                                                    .arg(d->name(), d->socket ? d->socket->errorString()
                                                                              : QStringLiteral("Unknown error")));
}

// ---------------------------------------------------------------------------------------------
// Accessors

QLocalSocket::LocalSocketState COMIPCChannel::getSocketState() const
{
    return static_cast<QLocalSocket::LocalSocketState>(d->socketState.load());
}

QString COMIPCChannel::getServerName() const
{
    return d->name();
}

QString COMIPCChannel::getSessionId() const
{
    // Shares its lock with the server name, as both are read and changed from different threads.
    QMutexLocker locker(&d->settingsLock);
    return d->sessionId;
}

void COMIPCChannel::setSessionId(const QString &sessionId)
{
    QMutexLocker locker(&d->settingsLock);
    d->sessionId = sessionId;
}

bool COMIPCChannel::getDisableProcessEvents() const
{
    return d->disableProcessEvents;
}

void COMIPCChannel::setDisableProcessEvents(bool on)
{
    d->disableProcessEvents = on;
}

int COMIPCChannel::getConnectionTimeout() const
{
    return d->connectionTimeout;
}

int COMIPCChannel::getTransferTimeout() const
{
    return d->transferTimeout;
}

void COMIPCChannel::setKeepAliveWaitLimit(int ms)
{
    d->keepAliveWaitLimit = ms;
}

int COMIPCChannel::getKeepAliveWaitLimit() const
{
    // Gives the result of waitLimit(), not the stored field, which may be 0 or negative.
    return d->waitLimit();
}
