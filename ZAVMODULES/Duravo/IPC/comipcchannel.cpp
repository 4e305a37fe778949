#include "comipcchannel.h"

#include "comframereader.h"
#include "comipcdump.h"
#include "comipcpath.h"
#include "comwaitcore.h"
#include "logmodule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QMutex>
#include <QPointer>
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

class COMIPCChannelPrivate : public ComInternal::COMFrameSink
{
public:
    explicit COMIPCChannelPrivate(COMIPCChannel *owner)
        : q(owner)
        , reader(this)
        , homeThread(QThread::currentThread())
    {
    }

    void registerMetaTypes();
    void parse(const QString &connection);
    QString name() const;
    int waitLimit() const;
    // Channel thread.
    bool connectSocket(QString *errorText);
    bool writeFrame(const QByteArray &payload);
    void deliverLater(const QList<COMData> &containers);
    void joinThread(unsigned long ms);

    // COMFrameSink (channel thread)
    void frameStarted(const COMData &data) override;
    void frameLengthError(const COMData &data, qint64 length) override;
    void frameTooLarge(const COMData &data, qint64 length) override;
    void frameProgress(const COMData &data, int total, int received, int chunk, bool continued) override;
    void frameFinished(const COMData &data, bool keepAlive) override;

    COMIPCChannel *const q;

    mutable QMutex settingsLock;
    QString serverName;
    QString sessionId;
    std::atomic<int> connectionTimeout{5000};
    std::atomic<int> transferTimeout{10000};
    std::atomic<int> keepAliveWaitLimit{0};
    std::atomic<bool> disableProcessEvents{false};
    qintptr socketDescriptor = -1;
    std::atomic<bool> descriptorTaken{false};
    bool configured = false;

    // Channel thread.
    QLocalSocket *socket = nullptr;
    QTimer *keepAliveTimer = nullptr;
    bool inSend = false;
    int deferredError = -1; // an error seen while sending, handled once the send is over
    bool replayingError = false;
    std::atomic<int> socketState{QLocalSocket::UnconnectedState};

    COMWaitCore core;
    COMFrameReader reader;
    QPointer<QThread> homeThread;
    QMutex readyLock;
    QWaitCondition readyCondition;
};

void COMIPCChannelPrivate::registerMetaTypes()
{
    qRegisterMetaType<QLocalSocket::LocalSocketError>("QLocalSocket::LocalSocketError");
    qRegisterMetaType<QLocalSocket::LocalSocketState>("QLocalSocket::LocalSocketState");
    qRegisterMetaType<COMData>("COMData");
    qRegisterMetaType<COMDataContainer::DataStates>("COMDataContainer::DataStates");
    qRegisterMetaType<COMDataContainer::InfoState>("COMDataContainer::InfoState");
}

void COMIPCChannelPrivate::parse(const QString &connection)
{
    const QStringList tokens = connection.contains(QLatin1String("#SEP#")) ? connection.split(QStringLiteral("#SEP#"))
                                                                           : connection.split(QLatin1Char(' '));
    for (const QString &token : tokens) {
        bool ok = false;
        if (token.startsWith(QLatin1String("SERVERNAME="), Qt::CaseInsensitive)) {
            serverName = token.mid(11);
        } else if (token.startsWith(QLatin1String("CONNECTIONTIMEOUT="), Qt::CaseInsensitive)) {
            const int value = token.mid(18).toInt(&ok, 10);
            if (ok)
                connectionTimeout = value;
        } else if (token.startsWith(QLatin1String("TRANSFERTIMEOUT="), Qt::CaseInsensitive)) {
            const int value = token.mid(16).toInt(&ok, 10);
            if (ok)
                transferTimeout = value;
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

int COMIPCChannelPrivate::waitLimit() const
{
    const int limit = keepAliveWaitLimit;
    if (limit > 0)
        return limit;
    return static_cast<int>(qMin<qint64>(qint64(qMax(0, transferTimeout.load())) * 10, INT_MAX));
}

bool COMIPCChannelPrivate::connectSocket(QString *errorText)
{
    QString pathError;
    const QString path = ComInternal::ipcSocketPath(name(), &pathError);
    if (path.isEmpty()) {
        *errorText = pathError;
        return false;
    }
    if (socket->state() != QLocalSocket::UnconnectedState)
        socket->abort();
    reader.reset();
    core.frameAbandoned();
    socket->connectToServer(path, QIODevice::ReadWrite);
    if (socket->waitForConnected(connectionTimeout)) {
        socketState = socket->state();
        return true;
    }
    *errorText = socket->errorString();
    socket->abort();
    return false;
}

bool COMIPCChannelPrivate::writeFrame(const QByteArray &payload)
{
    if (!socket || socket->state() != QLocalSocket::ConnectedState)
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

void COMIPCChannelPrivate::deliverLater(const QList<COMData> &containers)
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

void COMIPCChannelPrivate::joinThread(unsigned long ms)
{
    q->quit();
    if (q->wait(qMax<unsigned long>(ms, 1)))
        return;
    // A blocking socket call may still hold the thread; it ends within the channel's own limits.
    DURAVOLOG(WARNING) << "IPC channel thread still busy after" << ms << "ms, name:" << name();
    const unsigned long more = static_cast<unsigned long>(qMax(0, connectionTimeout.load()))
                               + static_cast<unsigned long>(qMax(0, transferTimeout.load())) + 1000;
    if (!q->wait(more)) {
        DURAVOLOG(ERROR) << "IPC channel thread did not end, name:" << name();
    }
}

void COMIPCChannelPrivate::frameStarted(const COMData &data)
{
    if (core.frameStarted(data))
        emit q->signalReceiveData(data.getDataStates(), data);
    if (q->wantsInfo(COMDataContainer::InfoInformation))
        q->slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("Container created"));
}

void COMIPCChannelPrivate::frameLengthError(const COMData &data, qint64 length)
{
    const QString text = QStringLiteral("Data length isn't correct. length: <%1> IPC name: (%2) (Nr. %3)")
                             .arg(length)
                             .arg(name())
                             .arg(q->getInternalNumber());
    q->slotSignalInfo(COMDataContainer::InfoError, text);
    COMData error = data;
    error.setMessage(text);
    error.setDataStates(COMDataContainer::DataError);
    core.frameDone();
    if (core.endOfFrame(COMDataContainer::DataError, text))
        emit q->signalReceiveData(error.getDataStates(), error);
}

void COMIPCChannelPrivate::frameTooLarge(const COMData &data, qint64 length)
{
    const QString text = QStringLiteral("Data length exceeds the limit. length: <%1> limit: <%2> IPC name: (%3) (Nr. %4)")
                             .arg(length)
                             .arg(COMFrameReader::getMaxFrameSize())
                             .arg(name())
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

void COMIPCChannelPrivate::frameProgress(const COMData &data, int total, int received, int chunk, bool continued)
{
    if (continued && q->wantsInfo(COMDataContainer::InfoInformation))
        q->slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("Further packets"));
    if (core.isIdle())
        emit q->signalReceiveData(data.getDataStates(), data);
    emit q->signalProgress(total, received, chunk);
}

void COMIPCChannelPrivate::frameFinished(const COMData &data, bool keepAlive)
{
    COMData done = data;
    if (keepAlive) {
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
    if (isRunning() && QThread::currentThread() != this) {
        quit();
        wait();
    }
    // An accepted connection that nobody started still holds its descriptor.
    if (d->socketDescriptor != -1 && !d->descriptorTaken)
        ::close(static_cast<int>(d->socketDescriptor));
}

void COMIPCChannel::start(QThread::Priority priority)
{
    QThread::start(priority);
    QMutexLocker locker(&d->readyLock);
    QElapsedTimer timer;
    timer.start();
    while (d->core.actionState == COMWaitCore::NotReady && timer.elapsed() < 100)
        d->readyCondition.wait(&d->readyLock, static_cast<unsigned long>(qMax<qint64>(1, 100 - timer.elapsed())));
}

void COMIPCChannel::run()
{
    d->reader.reset();
    d->socket = new QLocalSocket(this);
    QLocalSocket *s = d->socket;
    const QString name = d->name();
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
        d->descriptorTaken = true;
        s->setSocketDescriptor(d->socketDescriptor, QLocalSocket::ConnectedState, QIODevice::ReadWrite);
        d->socketState = s->state();
        if (!s->serverName().isEmpty()) {
            QMutexLocker locker(&d->settingsLock);
            d->serverName = s->serverName();
        }
        slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("IPC Connection created : %1").arg(d->name()));
    }

    // The socket lives in this thread: its signals reach the slots directly, so that an error or
    // a state change is handled before the next request is taken from the queue.
    connect(s, &QLocalSocket::readyRead, this, &COMIPCChannel::slotReadyRead);
    connect(s, &QLocalSocket::errorOccurred, this, &COMIPCChannel::slotError);
    connect(s, &QLocalSocket::stateChanged, this, &COMIPCChannel::slotStateChanged);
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
    d->socketState = QLocalSocket::UnconnectedState;
    d->reader.reset();
    QThread *target = d->homeThread ? d->homeThread.data()
                                    : (QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
    moveToThread(target);
}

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

COMData COMIPCChannel::sendData(COMData data, unsigned long ms, QEventLoop::ProcessEventsFlags flags)
{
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
    const QString name = d->name();
    const QString timeoutText = QStringLiteral("Timeout error (No data within %2 sec.). Name: %1").arg(name).arg(ms / 1000);
    if (ms == 0) {
        // No reply can come in no time: the message goes out, an answer reaches the owner.
        emit signalSendData(data);
        d->core.actionLock.unlock();
        return errorData(COMDataContainer::DataStates(0x8400), timeoutText);
    }

    d->core.begin(COMWaitCore::SyncSend);
    d->core.markSyncSend(data);
    emit signalSendData(data);
    std::function<void()> between;
    if (!d->disableProcessEvents)
        between = [flags] { QCoreApplication::processEvents(flags); };
    const bool woken = d->core.waitForReply(static_cast<qint64>(ms), d->waitLimit(), 200, between);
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
    return errorData(COMDataContainer::DataStates(0x10400), QStringLiteral("No data received. Name: %1").arg(name));
}

void COMIPCChannel::slotSendData(COMData data)
{
    QLocalSocket *s = d->socket;
    const QString name = d->name();
    // Only the synchronous send's own failure ends its wait.
    const bool synchronous = d->core.isSyncSend(data);
    d->inSend = true;
    d->deferredError = -1;
    if (!s || s->state() != QLocalSocket::ConnectedState) {
        QString error;
        // The accepted end of a connection has nowhere to connect to: its server name is the
        // name of the server in this very process.
        const bool accepted = d->socketDescriptor != -1;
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
    const bool written = d->writeFrame(payload);
    d->inSend = false;
    const int deferred = d->deferredError;
    d->deferredError = -1;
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
        const QString text =
            QStringLiteral("Connection closed, no data received: (%1) (Nr. %2)").arg(name).arg(getInternalNumber());
        if (!d->core.closedWhileWaiting(COMDataContainer::DataStates(0x30400), text))
            slotSignalInfo(COMDataContainer::InfoInformation,
                           QStringLiteral("Connection closed: (%1) (Nr. %2)").arg(name).arg(getInternalNumber()));
        return;
    }
    const QString reason = d->socket ? d->socket->errorString() : QStringLiteral("Unknown error");
    const QString text = QStringLiteral("Connection error, %3, Host: (%1) (Nr. %2)").arg(name).arg(getInternalNumber()).arg(reason);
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

void COMIPCChannel::slotStateChanged(QLocalSocket::LocalSocketState state)
{
    d->socketState = state;
    if (state == QLocalSocket::UnconnectedState && d->reader.inProgress()) {
        d->reader.reset();
        d->core.frameAbandoned();
    }
    emit signalSocketStateChanged(state);
}

// ---------------------------------------------------------------------------------------------
// Closing and disconnecting

int COMIPCChannel::closeChannel(unsigned long ms)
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
    std::function<void()> between;
    if (!d->disableProcessEvents)
        between = [] { QCoreApplication::processEvents(); };
    // A time-out of 0 waits for the channel thread, which ends the wait within its own limits.
    const qint64 bound = ms > 0 ? static_cast<qint64>(ms)
                                : qint64(qMax(0, d->connectionTimeout.load())) + qMax(0, d->transferTimeout.load()) + 1000;
    d->core.waitForWake(bound, 500, between);
    d->core.actionLock.unlock();
    d->joinThread(static_cast<unsigned long>(bound));
    return 0;
}

int COMIPCChannel::disconnectChannel(unsigned long ms)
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
    if (ms > 0) {
        std::function<void()> between;
        if (!d->disableProcessEvents)
            between = [] { QCoreApplication::processEvents(); };
        d->core.waitForWake(static_cast<qint64>(ms), 500, between);
    }
    // With a time-out of 0 the request is only handed over; the channel is idle again either way
    // and a later send finds the connection closed and opens it anew.
    d->core.setState(COMWaitCore::Idle);
    d->core.actionLock.unlock();
    slotSignalInfo(COMDataContainer::InfoInformation, QStringLiteral("Closed IPC Channel."));
    return 0;
}

void COMIPCChannel::slotCloseChannel()
{
    if (d->keepAliveTimer)
        d->keepAliveTimer->stop();
    if (d->socket)
        d->socket->disconnectFromServer();
    d->core.endOfFrame(COMDataContainer::DataStates(), QString());
}

void COMIPCChannel::slotDisconnectChannel()
{
    QLocalSocket *s = d->socket;
    if (s) {
        s->disconnectFromServer();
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
    d->core.endOfFrame(COMDataContainer::DataStates(), QString());
}

// ---------------------------------------------------------------------------------------------
// Keep-alive

void COMIPCChannel::startKeepAlive(int ms)
{
    emit signalStartKeepAlive(ms);
}

void COMIPCChannel::stopKeepAlive()
{
    emit signalStopKeepAlive();
}

void COMIPCChannel::slotStartKeepAlive(int ms)
{
    if (ms > 0 && d->keepAliveTimer)
        d->keepAliveTimer->start(ms);
}

void COMIPCChannel::slotStartKeepAlive()
{
    slotStartKeepAlive(20000);
}

void COMIPCChannel::slotStopKeepAlive()
{
    if (d->keepAliveTimer)
        d->keepAliveTimer->stop();
}

void COMIPCChannel::timeoutKeepAlive()
{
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
    return d->waitLimit();
}
