/*
 * Runs one framed TCP connection in a thread of its own. The channel is a QThread that moves
 * itself into the thread it starts, so its queued slots, its socket and its timer work there,
 * while callers elsewhere hand in requests that arrive as queued signals. These signals are
 * connected in run, so start has to come before any request. An outgoing connection is opened by
 * the first send that finds none, an accepted one is taken over from its descriptor when the
 * thread starts. Replies and failures go out as signals and also end the wait of a synchronous
 * sender.
 */
#include "comdatachannel.h"

#include "comframedchannelcore.h"
#include "comframereader.h"
#include "comipcdump.h"
#include "comwaitcore.h"
#include "logmodule.h"

#include <QMetaMethod>
#include <QMutex>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>

using ComInternal::COMFrameReader;
using ComInternal::COMWaitCore;

// Supplies the shared framed-channel core with what is particular to TCP: the overrides turn its
// requests into signals of q, socket calls and message texts. The settings that several threads
// read are either atomic or guarded by settingsLock.
class COMDataChannelPrivate : public ComInternal::COMFramedChannelCore
{
public:
    explicit COMDataChannelPrivate(COMDataChannel *owner)
        : COMFramedChannelCore(owner, true)
        , q(owner)
    {
    }

    void registerMetaTypes();
    void parse(const QString &connection);
    QString host() const;
    int port() const;
    // Channel thread.
    bool writeFrame(const QByteArray &payload);
    // Small frames go out at once: both ends are processes of this system waiting for each other.
    // The option only holds on a socket that is connected; set before, it is lost.
    void setLowDelay()
    {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
    // The socket has just connected.
    void connected()
    {
        // Also called at thread start for a socket that has not connected yet, hence the tests of
        // the state: then hadConnection stays as it was and -1 is tracked as the descriptor.
        socketState = socket->state();
        if (socket->state() == QAbstractSocket::ConnectedState)
            hadConnection = true;
        setLowDelay();
        trackDescriptor(socket->state() == QAbstractSocket::ConnectedState ? socket->socketDescriptor() : -1);
    }

    COMDataChannel *const q;

    // Holds just host and port. The constructors fill it before the thread runs; after that it is
    // read and written under settingsLock.
    QUrl url;

    // Channel thread.
    QTcpSocket *socket = nullptr;
    // Never goes back to false; together with singleConnection it stops slotSendData from opening
    // a lost connection again.
    bool hadConnection = false;

    std::atomic<bool> singleConnection{false};

protected:
    void deliver(const COMData &data) override { emit q->signalReceiveData(data.getDataStates(), data); }
    void reportProgress(int total, int received, int chunk) override { emit q->signalProgress(total, received, chunk); }
    bool wantsInfo(COMDataContainer::InfoState info) const override { return q->wantsInfo(info); }
    void report(COMDataContainer::InfoState info, const QString &message) override { q->slotSignalInfo(info, message); }
    void queueSend(const COMData &data) override { emit q->signalSendData(data); }
    void writeRest() override
    {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            writeBytesTo(socket, QByteArray(), QByteArray());
    }
    void queueClose() override { emit q->signalCloseChannel(); }
    void queueDisconnect() override { emit q->signalDisconnectChannel(); }
    void joinThread(unsigned long ms) override;
    // Abort closes at once and discards what is still waiting to be written, unlike
    // disconnectFromHost, which lets it go out first.
    void dropConnection() override
    {
        if (socket)
            socket->abort();
    }
    QString frameStartedText() const override
    {
        return QStringLiteral("New COMContainer received (Nr. %1)").arg(q->getInternalNumber());
    }
    QString lengthErrorText(qint64 length) const override
    {
        return QStringLiteral("Data length isn't correct. length: <%1> Connection: (%2:%3) (Nr. %4)")
            .arg(length)
            .arg(host())
            .arg(port())
            .arg(q->getInternalNumber());
    }
    QString tooLargeText(qint64 length) const override
    {
        return QStringLiteral("Data length exceeds the limit. length: <%1> limit: <%2> Connection: (%3:%4) (Nr. %5)")
            .arg(length)
            .arg(reader.frameLimit())
            .arg(host())
            .arg(port())
            .arg(q->getInternalNumber());
    }
};

// Qt can queue a signal to another thread only when it knows how to copy the argument types;
// without this the queued sends would not arrive.
void COMDataChannelPrivate::registerMetaTypes()
{
    qRegisterMetaType<COMData>("COMData");
    qRegisterMetaType<COMDataContainer::DataStates>("COMDataContainer::DataStates");
    qRegisterMetaType<COMDataContainer::InfoState>("COMDataContainer::InfoState");
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
}

// Reads the tokens of a connection text; a token it does not know is skipped. Both prefixes are
// five characters long, so mid(5) is the value: "PORT=5000" gives 5000.
void COMDataChannelPrivate::parse(const QString &connection)
{
    for (const QString &token : connectionTokens(connection)) {
        if (parseTimeout(token))
            continue;
        if (token.startsWith(QLatin1String("Host="), Qt::CaseInsensitive)) {
            url.setHost(token.mid(5));
        } else if (token.startsWith(QLatin1String("PORT="), Qt::CaseInsensitive)) {
            bool ok = false;
            const int value = token.mid(5).toInt(&ok, 10);
            // A port that is no number or out of range, such as "PORT=70000", leaves the earlier
            // value, which is -1 in a fresh QUrl.
            if (ok && value >= 0 && value <= 65535)
                url.setPort(value);
        }
    }
}

QString COMDataChannelPrivate::host() const
{
    QMutexLocker locker(&settingsLock);
    return url.host();
}

int COMDataChannelPrivate::port() const
{
    QMutexLocker locker(&settingsLock);
    return url.port();
}

// Does not connect by itself: without a connection it returns false and the caller decides, so a
// keep-alive never opens a connection while slotSendData does so beforehand.
bool COMDataChannelPrivate::writeFrame(const QByteArray &payload)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return false;
    return writeFrameTo(socket, payload);
}

// quit only ends the event loop, and a slot blocked in a socket call has to return before that
// takes effect. So a second, longer wait follows the first.
void COMDataChannelPrivate::joinThread(unsigned long ms)
{
    q->quit();
    if (q->wait(qMax<unsigned long>(ms, 1)))
        return;
    // A blocking socket call may still hold the thread; it ends within the channel's own limits.
    DURAVOLOG(WARNING) << "Data channel thread still busy after " << ms << " ms, peer: " << host() << ":" << port();
    // With 5000 ms to connect and 30000 ms to transfer the second wait is 36000 ms. Negative
    // time-outs count as 0, since cast to unsigned they would become enormous.
    const unsigned long more = static_cast<unsigned long>(qMax(0, connectionTimeout.load()))
                               + static_cast<unsigned long>(qMax(0, transferTimeout.load())) + 1000;
    if (!q->wait(more)) {
        DURAVOLOG(ERROR) << "Data channel thread did not end, peer: " << host() << ":" << port();
    }
}

// ---------------------------------------------------------------------------------------------

COMDataChannel::COMDataChannel()
    : COMDataChannel(COMOptions(DataChannel))
{
}

COMDataChannel::COMDataChannel(COMOptions option)
    : QThread(nullptr)
    , COMChannel(option)
    , d(std::make_unique<COMDataChannelPrivate>(this))
{
    d->registerMetaTypes();
    // From here on queued slots of this object run in the thread it starts, not in the creator's,
    // and run may make children of it there. Comes last, when the settings are complete.
    moveToThread(this);
}

COMDataChannel::COMDataChannel(COMOptions option, const QString &connection)
    : QThread(nullptr)
    , COMChannel(option)
    , d(std::make_unique<COMDataChannelPrivate>(this))
{
    d->registerMetaTypes();
    d->parse(connection);
    moveToThread(this);
}

COMDataChannel::COMDataChannel(COMOptions option, const QString &connection, qintptr socketDescriptor)
    : QThread(nullptr)
    , COMChannel(option)
    , d(std::make_unique<COMDataChannelPrivate>(this))
{
    d->registerMetaTypes();
    d->parse(connection);
    // Only noted here: the socket that takes it over must be made in the channel thread, which run
    // does.
    d->socketDescriptor = socketDescriptor;
    moveToThread(this);
}

COMDataChannel::~COMDataChannel()
{
    d->endOnDestroy();
}

// Returns after waiting for run to report ready, so that a request sent right after start meets
// connected signals.
void COMDataChannel::start(QThread::Priority priority)
{
    QThread::start(priority);
    d->waitUntilReady();
}

void COMDataChannel::run()
{
    d->reader.reset();
    d->socket = new QTcpSocket(this);
    QTcpSocket *s = d->socket;
    if (d->socketDescriptor != -1) {
        d->descriptorTaken = true;
        s->setSocketDescriptor(d->socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
        // The lock must end with this block, because host() and port() take it again for the text
        // below. The peer's address replaces whatever the connection text named.
        QMutexLocker locker(&d->settingsLock);
        d->url.setHost(s->peerAddress().toString());
        d->url.setPort(s->peerPort());
    }
    d->connected();
    slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("Connection created Host/Port: <%1:%2> (Nr. %3)")
                                                          .arg(d->host())
                                                          .arg(d->port())
                                                          .arg(getInternalNumber()));

    // The socket lives in this thread: its signals reach the slots directly, so that an error or
    // a state change is handled before the next request is taken from the queue.
    connect(s, &QIODevice::readyRead, this, &COMDataChannel::slotReadyRead);
    connect(s, &QAbstractSocket::errorOccurred, this, &COMDataChannel::slotError);
    connect(s, &QAbstractSocket::stateChanged, this, &COMDataChannel::slotStateChanged);
    // Queued, so a request from any thread runs in this one after the current slot has returned.
    // These connections outlast run, and UniqueConnection keeps a second start from handling each
    // request twice.
    connect(this, &COMDataChannel::signalSendData, this, &COMDataChannel::slotSendData,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(this, &COMDataChannel::signalCloseChannel, this, &COMDataChannel::slotCloseChannel,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(this, &COMDataChannel::signalDisconnectChannel, this, &COMDataChannel::slotDisconnectChannel,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    d->keepAliveTimer = new QTimer(this);
    d->keepAliveTimer->setInterval(30000);
    connect(d->keepAliveTimer, &QTimer::timeout, this, &COMDataChannel::timeoutKeepAlive);
    // slotStartKeepAlive has two overloads; QOverload selects the one that takes the interval.
    connect(this, &COMDataChannel::signalStartKeepAlive, this, QOverload<int>::of(&COMDataChannel::slotStartKeepAlive),
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(this, &COMDataChannel::signalStopKeepAlive, this, &COMDataChannel::slotStopKeepAlive,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));

    // Comes after the last connect, since start lets the caller go on from here.
    d->markReady();

    exec();

    // Everything that lives in this thread is released here; the channel object goes back to
    // the thread that made it, so that a deferred deletion still finds an event loop.
    delete d->keepAliveTimer;
    d->keepAliveTimer = nullptr;
    // The slots are detached first because abort changes the socket's state and would call
    // slotStateChanged in the middle of the teardown.
    disconnect(s, nullptr, this, nullptr);
    // Withdrawn before the socket closes it: the system may give the same number to another file
    // right afterwards.
    d->trackDescriptor(-1);
    s->abort();
    delete s;
    d->socket = nullptr;
    d->leaveThread();
}

// Lets a caller skip building a costly text, such as the payload dump in slotSendData, when the
// level filters it out or nobody listens to signalInfo.
bool COMDataChannel::wantsInfo(COMDataContainer::InfoState info) const
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&COMDataChannel::signalInfo);
    return info <= getInfoLevel() && isSignalConnected(signal);
}

void COMDataChannel::slotSignalInfo(COMDataContainer::InfoState info, const QString &message)
{
    if (info <= getInfoLevel())
        emit signalInfo(info, message);
}

// ---------------------------------------------------------------------------------------------
// Sending

void COMDataChannel::sendData(COMData data)
{
    d->sendAsync(data);
}

// Sends and waits for the reply. When the channel cannot be acquired for a synchronous send, the
// filled refusal is returned in place of a reply. The time-out text shows whole seconds, rounded
// down: 2500 ms reads as 2.
COMData COMDataChannel::sendData(COMData data, unsigned long ms, QEventLoop::ProcessEventsFlags flags)
{
    Q_UNUSED(flags)
    COMData refusal;
    if (!d->acquireForSyncSend(ms, &refusal))
        return refusal;
    const QString host = d->host();
    const int port = d->port();
    return d->sendAndCollect(
        data, ms, 0, nullptr,
        QStringLiteral("Timeout error (No data within %1 sec.). Connection %2:%3").arg(ms / 1000).arg(host).arg(port),
        QStringLiteral("No data received. Connection %2:%3").arg(host).arg(port));
}

// Sends one message from the queue: connects if needed and allowed, takes the payload from memory
// or file, and writes it as one frame. Each failure goes through fail, so the shared record, the
// information signal and a waiting sender get the same text.
void COMDataChannel::slotSendData(COMData data)
{
    // Used as a scope guard: its deleter does not delete the object but calls queuedSendDone, so
    // each return below reports the queued send as finished.
    const std::unique_ptr<COMDataChannelPrivate, void (*)(COMDataChannelPrivate *)> done(
        d.get(), [](COMDataChannelPrivate *p) { p->queuedSendDone(); });
    QTcpSocket *s = d->socket;
    const QString host = d->host();
    const int port = d->port();
    const bool synchronous = d->core.isSyncSend(data);
    // Leaves the sending state first, so later socket errors are reported directly again. The
    // record is shared, so the sender's own handle shows the error; the wait is ended only when
    // this message is the one a synchronous sender waits for.
    auto fail = [&](COMDataContainer::InfoState level, const QString &text) {
        d->inSend = false;
        d->deferredError = -1;
        slotSignalInfo(level, text);
        data.setMessage(text);
        data.setDataStates(COMDataContainer::DataError);
        if (synchronous)
            d->core.endOfFrame(COMDataContainer::DataError, text);
    };

    // The socket calls slotError directly from inside the calls below. While this is set the error
    // is only stored there, and one failure is not reported twice.
    d->inSend = true;
    d->deferredError = -1;
    if (!s || s->state() != QAbstractSocket::ConnectedState) {
        QString reason;
        if (!s) {
            reason = QStringLiteral("socket no longer exists");
        } else if (d->socketDescriptor != -1) {
            // An accepted connection cannot be opened again from this side.
            reason = QStringLiteral("the peer has closed the connection");
        } else if (d->singleConnection && d->hadConnection) {
            reason = QStringLiteral("the connection is lost and is not opened again");
        } else {
            // A socket still connecting or closing must be brought back to unconnected, or
            // connectToHost would refuse to start.
            if (s->state() != QAbstractSocket::UnconnectedState)
                s->abort();
            // The start of a frame from the old connection must not be joined to the first bytes
            // of the new one.
            d->reader.reset();
            d->core.frameAbandoned();
            // Without a port the URL gives -1, which the cast alone would turn into 65535; it
            // becomes 0 instead.
            s->connectToHost(host, static_cast<quint16>(qMax(0, port)), QIODevice::ReadWrite);
            // Blocks this thread for up to the connection time-out; close and other queued
            // requests wait that long.
            if (!s->waitForConnected(d->connectionTimeout)) {
                reason = s->errorString();
                s->abort();
            } else {
                d->connected();
            }
        }
        if (!reason.isEmpty()) {
            fail(COMDataContainer::InfoError, QStringLiteral("Connection error, %4. Host: (%1:%2) (Nr. %3)")
                                                  .arg(host)
                                                  .arg(port)
                                                  .arg(getInternalNumber())
                                                  .arg(reason));
            return;
        }
        slotSignalInfo(COMDataContainer::InfoInformation,
                       QStringLiteral("Connection established. Host: (%1:%2) (Nr. %3)").arg(host).arg(port).arg(getInternalNumber()));
    }

    // Stays the payload when a large container's file is empty, for instance after setData, which
    // fills memory only.
    QByteArray payload = data.getData();
    if (data.getLargeDataSupport()) {
        // The payload of a large container lives in its temporary file, not in memory.
        if (QIODevice *file = data.getDevice(); file && file->size() > 0) {
            // Put back after reading, because a later appendData on the same record writes at this
            // position.
            const qint64 position = file->pos();
            file->seek(0);
            payload = file->readAll();
            file->seek(position);
        }
    }
    if (wantsInfo(COMDataContainer::InfoDetail))
        slotSignalInfo(COMDataContainer::InfoDetail, QStringLiteral("Try to send DATA: %1, Size: %2")
                                                         .arg(ComInternal::ipcDumpText(payload))
                                                         .arg(payload.size()));
    // The worker opens its connection this way, right after starting its channel.
    if (data.getDataSize() == 0 && payload.isEmpty()) {
        // By now the connection stands, yet the message itself ends as DataError and no frame is
        // written.
        fail(COMDataContainer::InfoWarning, QStringLiteral("Data container does not contain any data. Avoid sending."));
        return;
    }
    if (!d->writeFrame(payload)) {
        fail(COMDataContainer::InfoError, QStringLiteral("Unable to send data, %4 Host: (%1:%2) (Nr. %3)")
                                              .arg(host)
                                              .arg(port)
                                              .arg(getInternalNumber())
                                              .arg(d->socket ? d->socket->errorString() : QStringLiteral("Unknown error")));
        return;
    }
    // Must be off before the replay below, or slotError would store the error again instead of
    // handling it.
    d->inSend = false;
    // The frame left, but the peer hung up meanwhile: a sender waiting for the reply learns it now.
    if (d->deferredError >= 0) {
        const auto error = static_cast<QAbstractSocket::SocketError>(d->deferredError);
        d->deferredError = -1;
        // Listeners had signalSocketError when the error came in; this keeps the replay from
        // emitting it a second time.
        d->replayingError = true;
        slotError(error);
        d->replayingError = false;
    }
}

// ---------------------------------------------------------------------------------------------
// Receiving

void COMDataChannel::slotReadyRead()
{
    d->reader.read(d->socket);
}

void COMDataChannel::slotError(QAbstractSocket::SocketError error)
{
    if (!d->replayingError)
        emit signalSocketError(error);
    if (d->inSend) {
        // The sending slot reports what went wrong there, or hands the error back when the
        // frame left all the same.
        d->deferredError = error;
        return;
    }
    const QString host = d->host();
    const int port = d->port();
    // A hang-up by the peer is kept apart from a failure: it carries one text for the case without
    // data and one for a plain close.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        d->peerClosed(
            QStringLiteral("Connection closed, no data received: (%1:%2) (Nr. %3)").arg(host).arg(port).arg(getInternalNumber()),
            QStringLiteral("Connection closed: (%1:%2) (Nr. %3)").arg(host).arg(port).arg(getInternalNumber()));
        return;
    }
    const QString reason = d->socket ? d->socket->errorString() : QStringLiteral("Unknown error");
    d->connectionFailed(QStringLiteral("Connection error, %1, Host: (%2:%3) (Nr. %4)")
                            .arg(reason)
                            .arg(host)
                            .arg(port)
                            .arg(getInternalNumber()));
}

void COMDataChannel::slotStateChanged(QAbstractSocket::SocketState state)
{
    // The core takes in the new state before listeners are told.
    d->socketStateChanged(state, state == QAbstractSocket::UnconnectedState);
    emit signalSocketStateChanged(state);
}

// ---------------------------------------------------------------------------------------------
// Closing and disconnecting

int COMDataChannel::closeChannel(unsigned long ms)
{
    // In its own thread the channel cannot wait for itself to end. It closes directly, asks the
    // event loop to stop and returns 0 at once; the thread ends after the current slot has
    // returned.
    if (QThread::currentThread() == this) {
        d->core.setState(COMWaitCore::Closing);
        slotCloseChannel();
        quit();
        return 0;
    }
    return d->closeFromOwner(ms, 0, nullptr);
}

int COMDataChannel::disconnectChannel(unsigned long ms)
{
    return d->disconnectFromOwner(ms, 0, nullptr);
}

// Does not wait for the socket: data still to be written goes out while the event loop runs. The
// empty state ends a pending wait without marking an error.
void COMDataChannel::slotCloseChannel()
{
    d->stopKeepAliveTimer();
    if (d->socket)
        d->socket->disconnectFromHost();
    d->core.endOfFrame(COMDataContainer::DataStates(), QString());
}

// Waits for the connection to end, unlike slotCloseChannel, and leaves the thread running, so a
// later send may connect again where that is allowed.
void COMDataChannel::slotDisconnectChannel()
{
    QTcpSocket *s = d->socket;
    if (s) {
        s->disconnectFromHost();
        // The socket may be unconnected at once when nothing was left to write;
        // waitForDisconnected would then return false and look like a failure.
        if (s->state() != QAbstractSocket::UnconnectedState && !s->waitForDisconnected(d->connectionTimeout)) {
            const QString text = QStringLiteral("Unable to disconnect, %4. Host: (%1:%2) (Nr. %3)")
                                     .arg(d->host())
                                     .arg(d->port())
                                     .arg(getInternalNumber())
                                     .arg(s->errorString());
            slotSignalInfo(COMDataContainer::InfoError, text);
            d->core.endOfFrame(COMDataContainer::DataError, text);
            return;
        }
    }
    slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("Disconnected Host/Port: <%1:%2> (Nr. %3)")
                                                          .arg(d->host())
                                                          .arg(d->port())
                                                          .arg(getInternalNumber()));
    d->core.endOfFrame(COMDataContainer::DataStates(), QString());
}

// ---------------------------------------------------------------------------------------------
// Keep-alive

void COMDataChannel::setFrameLimit(qint64 bytes)
{
    d->reader.setFrameLimit(bytes);
}

// Takes effect at the next send that finds no connection; the first connection is still opened.
void COMDataChannel::setSingleConnection(bool single)
{
    d->singleConnection = single;
}

// Goes through a signal because a QTimer may only be started and stopped in the thread it lives
// in.
void COMDataChannel::startKeepAlive(int ms)
{
    emit signalStartKeepAlive(ms);
}

void COMDataChannel::stopKeepAlive()
{
    emit signalStopKeepAlive();
}

void COMDataChannel::slotStartKeepAlive(int ms)
{
    d->startKeepAliveTimer(ms);
}

void COMDataChannel::slotStartKeepAlive()
{
    slotStartKeepAlive(20000);
}

void COMDataChannel::slotStopKeepAlive()
{
    d->stopKeepAliveTimer();
}

// A keep-alive that cannot be written is only reported; the timer is not stopped here and the next
// tick tries again.
void COMDataChannel::timeoutKeepAlive()
{
    if (d->writeFrame(COMFrameReader::keepAlivePayload()))
        return;
    slotSignalInfo(COMDataContainer::InfoError, QStringLiteral("Error while writing keep-alive to channel (%1:%2): Message: %3")
                                                    .arg(d->host())
                                                    .arg(d->port())
                                                    .arg(d->socket ? d->socket->errorString() : QStringLiteral("Unknown error")));
}

// ---------------------------------------------------------------------------------------------
// Accessors

QAbstractSocket::SocketState COMDataChannel::getSocketState() const
{
    // Atomic, so any thread may ask, but the state can change right after the answer.
    return static_cast<QAbstractSocket::SocketState>(d->socketState.load());
}

void COMDataChannel::setSessionId(const QString &sessionId)
{
    QMutexLocker locker(&d->settingsLock);
    d->sessionId = sessionId;
}

QString COMDataChannel::getSessionId() const
{
    QMutexLocker locker(&d->settingsLock);
    return d->sessionId;
}

// Returns a copy taken under the lock; for an accepted connection it names the peer once run has
// taken over the socket.
QUrl COMDataChannel::getUrl() const
{
    QMutexLocker locker(&d->settingsLock);
    return d->url;
}

int COMDataChannel::getConnectionTimeout() const
{
    return d->connectionTimeout;
}

int COMDataChannel::getTransferTimeout() const
{
    return d->transferTimeout;
}

void COMDataChannel::setKeepAliveWaitLimit(int ms)
{
    d->keepAliveWaitLimit = ms;
}

// Asks the core for the limit in force rather than returning the stored number.
int COMDataChannel::getKeepAliveWaitLimit() const
{
    return d->waitLimit();
}
