#include "comdatachannel.h"

#include "comframereader.h"
#include "comipcdump.h"
#include "comwaitcore.h"
#include "logmodule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QMutex>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QWaitCondition>

#include <atomic>
#include <unistd.h>

using ComInternal::COMFrameReader;
using ComInternal::COMWaitCore;

namespace {

const QString kOtherAction = QStringLiteral("Unable to send data, another socket action is currently in progress.");
const QString kBusy =
    QStringLiteral("Unable to send data, initialisation, closing or disconnecting currently in progress.");

COMData errorData(COMDataContainer::DataStates states, const QString &message)
{
    COMData data(false);
    data.setDataStates(states);
    data.setMessage(message);
    return data;
}

} // namespace

class COMDataChannelPrivate : public ComInternal::COMFrameSink
{
public:
    explicit COMDataChannelPrivate(COMDataChannel *owner)
        : q(owner)
        , reader(this)
        , homeThread(QThread::currentThread())
    {
    }

    void registerMetaTypes();
    void parse(const QString &connection);
    QString host() const;
    int port() const;
    int waitLimit() const;
    // Channel thread.
    bool writeFrame(const QByteArray &payload);
    void deliverLater(const QList<COMData> &containers);
    void joinThread(unsigned long ms);

    // COMFrameSink (channel thread)
    void frameStarted(const COMData &data) override;
    void frameLengthError(const COMData &data, qint64 length) override;
    void frameTooLarge(const COMData &data, qint64 length) override;
    void frameProgress(const COMData &data, int total, int received, int chunk, bool continued) override;
    void frameFinished(const COMData &data, bool keepAlive) override;

    COMDataChannel *const q;

    mutable QMutex settingsLock;
    QString sessionId;
    QUrl url;
    std::atomic<int> connectionTimeout{5000};
    std::atomic<int> transferTimeout{10000};
    std::atomic<int> keepAliveWaitLimit{0};
    qintptr socketDescriptor = -1;
    std::atomic<bool> descriptorTaken{false};

    // Channel thread.
    QTcpSocket *socket = nullptr;
    QTimer *keepAliveTimer = nullptr;
    bool inSend = false;
    int deferredError = -1; // an error seen while sending, handled once the send is over
    bool replayingError = false;
    std::atomic<int> socketState{QAbstractSocket::UnconnectedState};

    COMWaitCore core;
    COMFrameReader reader;
    QPointer<QThread> homeThread;
    QMutex readyLock;
    QWaitCondition readyCondition;
};

void COMDataChannelPrivate::registerMetaTypes()
{
    qRegisterMetaType<COMData>("COMData");
    qRegisterMetaType<COMDataContainer::DataStates>("COMDataContainer::DataStates");
    qRegisterMetaType<COMDataContainer::InfoState>("COMDataContainer::InfoState");
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
}

void COMDataChannelPrivate::parse(const QString &connection)
{
    const QStringList tokens = connection.contains(QLatin1String("#SEP#")) ? connection.split(QStringLiteral("#SEP#"))
                                                                           : connection.split(QLatin1Char(' '));
    for (const QString &token : tokens) {
        bool ok = false;
        if (token.startsWith(QLatin1String("Host="), Qt::CaseInsensitive)) {
            url.setHost(token.mid(5));
        } else if (token.startsWith(QLatin1String("PORT="), Qt::CaseInsensitive)) {
            const int value = token.mid(5).toInt(&ok, 10);
            if (ok && value >= 0 && value <= 65535)
                url.setPort(value);
        } else if (token.startsWith(QLatin1String("CONNECTIONTIMEOUT="), Qt::CaseInsensitive)) {
            const int value = token.mid(18).toInt(&ok, 10);
            if (ok)
                connectionTimeout = value;
        } else if (token.startsWith(QLatin1String("TRANSFERTIMEOUT="), Qt::CaseInsensitive)) {
            const int value = token.mid(16).toInt(&ok, 10);
            if (ok)
                transferTimeout = value;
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

int COMDataChannelPrivate::waitLimit() const
{
    const int limit = keepAliveWaitLimit;
    if (limit > 0)
        return limit;
    return static_cast<int>(qMin<qint64>(qint64(qMax(0, transferTimeout.load())) * 10, INT_MAX));
}

bool COMDataChannelPrivate::writeFrame(const QByteArray &payload)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return false;
    const QByteArray field = COMFrameReader::lengthField(payload.size());
    if (socket->write(field) != field.size() || socket->write(payload) != payload.size())
        return false;
    // What the kernel takes at once needs no wait; the wait is for a peer that reads slowly.
    socket->flush();
    QElapsedTimer timer;
    timer.start();
    const int limit = transferTimeout;
    while (socket && socket->bytesToWrite() > 0) {
        const qint64 left = limit - timer.elapsed();
        if (left <= 0 || !socket->waitForBytesWritten(static_cast<int>(left)))
            break;
    }
    return socket && socket->bytesToWrite() == 0;
}

void COMDataChannelPrivate::deliverLater(const QList<COMData> &containers)
{
    if (containers.isEmpty())
        return;
    QMetaObject::invokeMethod(
        q,
        [this, containers] {
            for (const COMData &data : containers)
                emit q->signalReceiveData(data.getDataStates(), data);
        },
        Qt::QueuedConnection);
}

void COMDataChannelPrivate::joinThread(unsigned long ms)
{
    q->quit();
    if (q->wait(qMax<unsigned long>(ms, 1)))
        return;
    // A blocking socket call may still hold the thread; it ends within the channel's own limits.
    DURAVOLOG(WARNING) << "Data channel thread still busy after" << ms << "ms, peer:" << host() << port();
    const unsigned long more = static_cast<unsigned long>(qMax(0, connectionTimeout.load()))
                               + static_cast<unsigned long>(qMax(0, transferTimeout.load())) + 1000;
    if (!q->wait(more)) {
        DURAVOLOG(ERROR) << "Data channel thread did not end, peer:" << host() << port();
    }
}

void COMDataChannelPrivate::frameStarted(const COMData &data)
{
    if (q->wantsInfo(COMDataContainer::InfoInformation))
        q->slotSignalInfo(COMDataContainer::InfoInformation,
                          QStringLiteral("New COMContainer received (Nr. %1)").arg(q->getInternalNumber()));
    if (core.frameStarted(data))
        emit q->signalReceiveData(data.getDataStates(), data);
}

void COMDataChannelPrivate::frameLengthError(const COMData &data, qint64 length)
{
    const QString text = QStringLiteral("Data length isn't correct. length: <%1> Connection: (%2:%3) (Nr. %4)")
                             .arg(length)
                             .arg(host())
                             .arg(port())
                             .arg(q->getInternalNumber());
    q->slotSignalInfo(COMDataContainer::InfoError, text);
    COMData error = data;
    error.setMessage(text);
    error.setDataStates(COMDataContainer::DataError);
    core.frameDone();
    if (core.endOfFrame(COMDataContainer::DataError, text))
        emit q->signalReceiveData(error.getDataStates(), error);
}

void COMDataChannelPrivate::frameTooLarge(const COMData &data, qint64 length)
{
    const QString text = QStringLiteral("Data length exceeds the limit. length: <%1> limit: <%2> Connection: (%3:%4) (Nr. %5)")
                             .arg(length)
                             .arg(COMFrameReader::getMaxFrameSize())
                             .arg(host())
                             .arg(port())
                             .arg(q->getInternalNumber());
    q->slotSignalInfo(COMDataContainer::InfoError, text);
    DURAVOLOG(ERROR) << text;
    COMData error = data;
    error.setMessage(text);
    error.setDataStates(COMDataContainer::DataError);
    core.frameDone();
    if (core.endOfFrame(COMDataContainer::DataError, text))
        emit q->signalReceiveData(error.getDataStates(), error);
    // What follows cannot be cut into frames any more.
    if (socket)
        socket->abort();
}

void COMDataChannelPrivate::frameProgress(const COMData &data, int total, int received, int chunk, bool continued)
{
    if (continued && q->wantsInfo(COMDataContainer::InfoInformation))
        q->slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("Further packets"));
    if (core.isIdle())
        emit q->signalReceiveData(data.getDataStates(), data);
    emit q->signalProgress(total, received, chunk);
}

void COMDataChannelPrivate::frameFinished(const COMData &data, bool keepAlive)
{
    COMData done = data;
    if (keepAlive) {
        // Reaches the owner whatever the channel does; a waiting sender only waits longer.
        done.setDataStates(COMDataContainer::DataKeepAlive);
        core.keepAliveArrived(done);
        emit q->signalReceiveData(done.getDataStates(), done);
        return;
    }
    done.setDataStates(COMDataContainer::DataComplete);
    core.frameDone();
    if (core.endOfFrame(COMDataContainer::DataStates(), QString()))
        emit q->signalReceiveData(done.getDataStates(), done);
    if (q->wantsInfo(COMDataContainer::InfoInformation))
        q->slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("Ready"));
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
    d->socketDescriptor = socketDescriptor;
    moveToThread(this);
}

COMDataChannel::~COMDataChannel()
{
    if (isRunning() && QThread::currentThread() != this) {
        quit();
        wait();
    }
    // An accepted connection that nobody started still holds its descriptor.
    if (d->socketDescriptor != -1 && !d->descriptorTaken)
        ::close(static_cast<int>(d->socketDescriptor));
}

void COMDataChannel::start(QThread::Priority priority)
{
    QThread::start(priority);
    QMutexLocker locker(&d->readyLock);
    QElapsedTimer timer;
    timer.start();
    while (d->core.actionState == COMWaitCore::NotReady && timer.elapsed() < 100)
        d->readyCondition.wait(&d->readyLock, static_cast<unsigned long>(qMax<qint64>(1, 100 - timer.elapsed())));
}

void COMDataChannel::run()
{
    d->reader.reset();
    d->socket = new QTcpSocket(this);
    QTcpSocket *s = d->socket;
    if (d->socketDescriptor != -1) {
        d->descriptorTaken = true;
        s->setSocketDescriptor(d->socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
        QMutexLocker locker(&d->settingsLock);
        d->url.setHost(s->peerAddress().toString());
        d->url.setPort(s->peerPort());
    }
    d->socketState = s->state();
    // Small frames go out at once: both ends are processes of this system waiting for each other.
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("Connection created Host/Port: <%1:%2> (Nr. %3)")
                                                          .arg(d->host())
                                                          .arg(d->port())
                                                          .arg(getInternalNumber()));

    // The socket lives in this thread: its signals reach the slots directly, so that an error or
    // a state change is handled before the next request is taken from the queue.
    connect(s, &QIODevice::readyRead, this, &COMDataChannel::slotReadyRead);
    connect(s, &QAbstractSocket::errorOccurred, this, &COMDataChannel::slotError);
    connect(s, &QAbstractSocket::stateChanged, this, &COMDataChannel::slotStateChanged);
    connect(this, &COMDataChannel::signalSendData, this, &COMDataChannel::slotSendData,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(this, &COMDataChannel::signalCloseChannel, this, &COMDataChannel::slotCloseChannel,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(this, &COMDataChannel::signalDisconnectChannel, this, &COMDataChannel::slotDisconnectChannel,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    d->keepAliveTimer = new QTimer(this);
    d->keepAliveTimer->setInterval(30000);
    connect(d->keepAliveTimer, &QTimer::timeout, this, &COMDataChannel::timeoutKeepAlive);
    connect(this, &COMDataChannel::signalStartKeepAlive, this, QOverload<int>::of(&COMDataChannel::slotStartKeepAlive),
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(this, &COMDataChannel::signalStopKeepAlive, this, &COMDataChannel::slotStopKeepAlive,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));

    {
        QMutexLocker locker(&d->readyLock);
        d->core.setState(COMWaitCore::Idle);
        d->readyCondition.wakeAll();
    }

    exec();

    // Everything that lives in this thread is released here; the channel object goes back to
    // the thread that made it, so that a deferred deletion still finds an event loop.
    delete d->keepAliveTimer;
    d->keepAliveTimer = nullptr;
    disconnect(s, nullptr, this, nullptr);
    s->abort();
    delete s;
    d->socket = nullptr;
    d->socketState = QAbstractSocket::UnconnectedState;
    d->reader.reset();
    QThread *target = d->homeThread ? d->homeThread.data()
                                    : (QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
    moveToThread(target);
}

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
    if (!d->core.actionLock.tryLock()) {
        slotSignalInfo(COMDataContainer::InfoInformation, kOtherAction);
        return;
    }
    const int state = d->core.actionState;
    if (state != COMWaitCore::Idle && state != COMWaitCore::SyncSend) {
        slotSignalInfo(COMDataContainer::InfoInformation, kBusy);
        d->core.actionLock.unlock();
        return;
    }
    emit signalSendData(data);
    d->core.actionLock.unlock();
}

COMData COMDataChannel::sendData(COMData data, unsigned long ms, QEventLoop::ProcessEventsFlags flags)
{
    Q_UNUSED(flags)
    if (QThread::currentThread() == this) {
        // The channel thread does the sending and receiving; it cannot wait for itself.
        slotSignalInfo(COMDataContainer::InfoInformation, kOtherAction);
        return errorData(COMDataContainer::DataError, kOtherAction);
    }
    if (!d->core.actionLock.tryLock(static_cast<int>(qMin<unsigned long>(ms, INT_MAX)))) {
        slotSignalInfo(COMDataContainer::InfoInformation, kOtherAction);
        return errorData(COMDataContainer::DataError, kOtherAction);
    }
    const int state = d->core.actionState;
    if (state != COMWaitCore::Idle && state != COMWaitCore::SyncSend) {
        slotSignalInfo(COMDataContainer::InfoInformation, kBusy);
        d->core.actionLock.unlock();
        return errorData(COMDataContainer::DataError, kBusy);
    }
    const QString host = d->host();
    const int port = d->port();
    const QString timeoutText =
        QStringLiteral("Timeout error (No data within %1 sec.). Connection %2:%3").arg(ms / 1000).arg(host).arg(port);
    if (ms == 0) {
        // No reply can come in no time: the container goes out, an answer reaches the owner.
        emit signalSendData(data);
        d->core.actionLock.unlock();
        return errorData(COMDataContainer::DataStates(0x8400), timeoutText);
    }

    d->core.begin(COMWaitCore::SyncSend);
    d->core.markSyncSend(data);
    emit signalSendData(data);
    const bool woken = d->core.waitForReply(static_cast<qint64>(ms), d->waitLimit(), 0, nullptr);
    d->core.clearSyncSend();

    COMData result(false);
    QList<COMData> leftOver;
    const bool have = d->core.finishSend(&result, &leftOver);
    d->core.actionLock.unlock();
    d->deliverLater(leftOver);

    if (have) {
        if (!woken) {
            result.setMessage(timeoutText);
            result.setDataStates(COMDataContainer::DataStates(0x8400));
        }
        return result;
    }
    if (!woken)
        return errorData(COMDataContainer::DataStates(0x8400), timeoutText);
    return errorData(COMDataContainer::DataStates(0x10400),
                     QStringLiteral("No data received. Connection %2:%3").arg(host).arg(port));
}

void COMDataChannel::slotSendData(COMData data)
{
    QTcpSocket *s = d->socket;
    const QString host = d->host();
    const int port = d->port();
    const bool synchronous = d->core.isSyncSend(data);
    auto fail = [&](COMDataContainer::InfoState level, const QString &text) {
        d->inSend = false;
        d->deferredError = -1;
        slotSignalInfo(level, text);
        data.setMessage(text);
        data.setDataStates(COMDataContainer::DataError);
        if (synchronous)
            d->core.endOfFrame(COMDataContainer::DataError, text);
    };

    d->inSend = true;
    d->deferredError = -1;
    if (!s || s->state() != QAbstractSocket::ConnectedState) {
        QString reason;
        if (!s) {
            reason = QStringLiteral("socket no longer exists");
        } else if (d->socketDescriptor != -1) {
            // An accepted connection cannot be opened again from this side.
            reason = QStringLiteral("the peer has closed the connection");
        } else {
            if (s->state() != QAbstractSocket::UnconnectedState)
                s->abort();
            d->reader.reset();
            d->core.frameAbandoned();
            s->connectToHost(host, static_cast<quint16>(qMax(0, port)), QIODevice::ReadWrite);
            if (!s->waitForConnected(d->connectionTimeout)) {
                reason = s->errorString();
                s->abort();
            } else {
                d->socketState = s->state();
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

    QByteArray payload = data.getData();
    if (data.getLargeDataSupport()) {
        // The payload of a large container lives in its temporary file, not in memory.
        if (QIODevice *file = data.getDevice(); file && file->size() > 0) {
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
    d->inSend = false;
    // The frame left, but the peer hung up meanwhile: a sender waiting for the reply learns it now.
    if (d->deferredError >= 0) {
        const auto error = static_cast<QAbstractSocket::SocketError>(d->deferredError);
        d->deferredError = -1;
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
    if (error == QAbstractSocket::RemoteHostClosedError) {
        const QString text =
            QStringLiteral("Connection closed, no data received: (%1:%2) (Nr. %3)").arg(host).arg(port).arg(getInternalNumber());
        if (!d->core.closedWhileWaiting(COMDataContainer::DataStates(0x30400), text))
            slotSignalInfo(COMDataContainer::InfoInformation,
                           QStringLiteral("Connection closed: (%1:%2) (Nr. %3)").arg(host).arg(port).arg(getInternalNumber()));
        return;
    }
    const QString reason = d->socket ? d->socket->errorString() : QStringLiteral("Unknown error");
    const QString text = QStringLiteral("Connection error, %1, Host: (%2:%3) (Nr. %4)")
                             .arg(reason)
                             .arg(host)
                             .arg(port)
                             .arg(getInternalNumber());
    slotSignalInfo(COMDataContainer::InfoError, text);
    COMData current;
    if (d->reader.inProgress() && d->core.lastListed(&current)) {
        current.setDataStates(COMDataContainer::DataError);
        current.setMessage(text);
        if (d->core.isIdle())
            emit signalReceiveData(current.getDataStates(), current);
    }
    d->core.endOfFrame(COMDataContainer::DataError, text);
}

void COMDataChannel::slotStateChanged(QAbstractSocket::SocketState state)
{
    d->socketState = state;
    if (state == QAbstractSocket::UnconnectedState && d->reader.inProgress()) {
        d->reader.reset();
        d->core.frameAbandoned();
    }
    emit signalSocketStateChanged(state);
}

// ---------------------------------------------------------------------------------------------
// Closing and disconnecting

int COMDataChannel::closeChannel(unsigned long ms)
{
    if (QThread::currentThread() == this) {
        d->core.setState(COMWaitCore::Closing);
        slotCloseChannel();
        quit();
        return 0;
    }
    if (d->core.actionState == COMWaitCore::Closing && isFinished())
        return 0;
    if (!d->core.actionLock.tryLock(static_cast<int>(qMin<unsigned long>(ms, INT_MAX))))
        return -1;
    const int state = d->core.actionState;
    if (state != COMWaitCore::Idle && state != COMWaitCore::Closing) {
        d->core.actionLock.unlock();
        return -2;
    }
    d->core.begin(COMWaitCore::Closing);
    emit signalCloseChannel();
    // A time-out of 0 waits for the channel thread, which ends the wait within its own limits.
    const qint64 bound = ms > 0 ? static_cast<qint64>(ms)
                                : qint64(qMax(0, d->connectionTimeout.load())) + qMax(0, d->transferTimeout.load()) + 1000;
    d->core.waitForWake(bound, 0, nullptr);
    d->core.actionLock.unlock();
    d->joinThread(static_cast<unsigned long>(bound));
    return 0;
}

int COMDataChannel::disconnectChannel(unsigned long ms)
{
    if (QThread::currentThread() == this)
        return -2;
    if (!d->core.actionLock.tryLock(static_cast<int>(qMin<unsigned long>(ms, INT_MAX))))
        return -1;
    const int state = d->core.actionState;
    if (state != COMWaitCore::Idle && state != COMWaitCore::Disconnecting) {
        d->core.actionLock.unlock();
        return -2;
    }
    d->core.begin(COMWaitCore::Disconnecting);
    emit signalDisconnectChannel();
    // With a time-out of 0 the request is only handed over; the channel is idle again either way
    // and a later send finds the connection closed and opens it anew.
    if (ms > 0)
        d->core.waitForWake(static_cast<qint64>(ms), 0, nullptr);
    d->core.setState(COMWaitCore::Idle);
    d->core.actionLock.unlock();
    return 0;
}

void COMDataChannel::slotCloseChannel()
{
    if (d->keepAliveTimer)
        d->keepAliveTimer->stop();
    if (d->socket)
        d->socket->disconnectFromHost();
    d->core.endOfFrame(COMDataContainer::DataStates(), QString());
}

void COMDataChannel::slotDisconnectChannel()
{
    QTcpSocket *s = d->socket;
    if (s) {
        s->disconnectFromHost();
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
    if (ms > 0 && d->keepAliveTimer)
        d->keepAliveTimer->start(ms);
}

void COMDataChannel::slotStartKeepAlive()
{
    slotStartKeepAlive(20000);
}

void COMDataChannel::slotStopKeepAlive()
{
    if (d->keepAliveTimer)
        d->keepAliveTimer->stop();
}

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

int COMDataChannel::getKeepAliveWaitLimit() const
{
    return d->waitLimit();
}
