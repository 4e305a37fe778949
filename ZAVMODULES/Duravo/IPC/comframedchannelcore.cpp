/*
 * Runs the shared part of a framed channel across the owner's thread and the channel thread. Sends
 * start under the action lock and go either straight to a duplicate of the socket descriptor or
 * through a queue to the channel thread. The reader's callbacks pass received containers to a
 * waiting sender through core, or to the owner through deliver. writeLock and queuedSends keep the
 * bytes of both threads in order. Sends, closing and disconnecting are refused until markReady has
 * set the channel idle.
 */
#include "comframedchannelcore.h"

#include "comchannel.h"

#include "logmodule.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace ComInternal {

namespace {

// A refused synchronous send uses these texts twice: in the report and as the message of the
// container it returns.
const QString kOtherAction = QStringLiteral("Unable to send data, another socket action is currently in progress.");
const QString kBusy =
    QStringLiteral("Unable to send data, initialisation, closing or disconnecting currently in progress.");
// Larger frames go through the channel thread: their time is spent copying, not handing over.
constexpr int kDirectLimit = 64 * 1024;

} // namespace

// The creating thread is remembered because leaveThread moves the channel object back to it. The
// reader only stores the sink pointer, so no hook is called during construction.
COMFramedChannelCore::COMFramedChannelCore(QThread *owner, bool announceFirst)
    : reader(this)
    , homeThread(QThread::currentThread())
    , mOwner(owner)
    , mAnnounceFirst(announceFirst)
{
}

COMData COMFramedChannelCore::errorData(COMDataContainer::DataStates states, const QString &message)
{
    COMData data(false);
    data.setDataStates(states);
    data.setMessage(message);
    return data;
}

int COMFramedChannelCore::waitLimit() const
{
    // The channel's own limit wins when it is positive; otherwise the default shared by the
    // channels is asked.
    const int limit = keepAliveWaitLimit > 0 ? keepAliveWaitLimit.load() : COMChannel::getDefaultKeepAliveWaitLimit();
    if (limit > 0)
        return limit;
    // With neither limit set, ten transfer time-outs apply: 10000 ms gives 100000 ms. The product
    // is formed in 64 bits and capped, since an int could overflow.
    return static_cast<int>(qMin<qint64>(qint64(qMax(0, transferTimeout.load())) * 10, INT_MAX));
}

QStringList COMFramedChannelCore::connectionTokens(const QString &connection)
{
    // With "#SEP#" present, blanks stay inside the tokens: "a b#SEP#c" gives "a b" and "c". Empty
    // parts are kept, so two blanks in a row yield an empty token.
    return connection.contains(QLatin1String("#SEP#")) ? connection.split(QStringLiteral("#SEP#"))
                                                       : connection.split(QLatin1Char(' '));
}

bool COMFramedChannelCore::parseTimeout(const QString &token)
{
    bool ok = false;
    if (token.startsWith(QLatin1String("CONNECTIONTIMEOUT="), Qt::CaseInsensitive)) {
        // 18 is the length of the prefix. A value that is not a number leaves the old time-out in
        // place, yet the token still counts as taken.
        const int value = token.mid(18).toInt(&ok, 10);
        if (ok)
            connectionTimeout = value;
        return true;
    }
    if (token.startsWith(QLatin1String("TRANSFERTIMEOUT="), Qt::CaseInsensitive)) {
        const int value = token.mid(16).toInt(&ok, 10);
        if (ok)
            transferTimeout = value;
        return true;
    }
    return false;
}

void COMFramedChannelCore::endOnDestroy()
{
    closeDirectDescriptor();
    // Waits without a limit, so the thread has ended before destruction goes on. The channel
    // thread skips this, as it cannot join itself.
    if (mOwner->isRunning() && QThread::currentThread() != mOwner) {
        mOwner->quit();
        mOwner->wait();
    }
    // An accepted connection that nobody started still holds its descriptor.
    if (socketDescriptor != -1 && !descriptorTaken)
        ::close(static_cast<int>(socketDescriptor));
}

// ---------------------------------------------------------------------------------------------
// Owner's thread

void COMFramedChannelCore::waitUntilReady()
{
    // Sends made before the channel thread has set itself up are refused, and owners send right
    // after start (a worker its token): on a loaded machine the thread can take far longer than
    // a moment to get there, so the owner waits for it. A thread that did not start or ended
    // early is not waited for; the bound only keeps a set-up blocked on its owner (a blocking
    // connection to an information signal) from hanging both.
    constexpr qint64 kSetUpBound = 30000;
    QMutexLocker locker(&readyLock);
    QElapsedTimer timer;
    timer.start();
    // The wait releases readyLock, so markReady can take it. The 100 ms slices let the loop notice
    // a thread that ended without waking anyone.
    while (core.actionState == COMWaitCore::NotReady && mOwner->isRunning() && timer.elapsed() < kSetUpBound)
        readyCondition.wait(&readyLock, 100);
    if (core.actionState == COMWaitCore::NotReady)
        DURAVOLOG(WARNING) << "Channel thread not set up after " << timer.elapsed()
                           << " ms; sends are refused until it is";
}

void COMFramedChannelCore::sendAsync(const COMData &data)
{
    // A held lock refuses the container at once instead of blocking the caller; it is not kept for
    // later.
    if (!core.actionLock.tryLock()) {
        report(COMDataContainer::InfoInformation, kOtherAction);
        return;
    }
    const int state = core.actionState;
    // A free lock is not enough: NotReady, Closing and Disconnecting also refuse the send.
    if (state != COMWaitCore::Idle && state != COMWaitCore::SyncSend) {
        report(COMDataContainer::InfoInformation, kBusy);
        core.actionLock.unlock();
        return;
    }
    // True also covers a frame that went only in part, so the container must not be queued again
    // then.
    if (!sendDirect(data))
        enqueueSend(data);
    core.actionLock.unlock();
}

void COMFramedChannelCore::enqueueSend(const COMData &data)
{
    // Counted before queueing, so that the channel thread cannot lower the count first and
    // sendDirect sees the pending send.
    ++queuedSends;
    queueSend(data);
}

// False means that no byte went and the caller has to queue the whole container. True means that
// the socket has the frame, or has its start while the rest is handed to the channel thread.
bool COMFramedChannelCore::sendDirect(const COMData &data)
{
    // Whatever the channel thread has yet to write goes first; the texts of a send that the
    // owner wants to read come from the channel thread, as do the failures.
    if (queuedSends.load() != 0 || wantsInfo(COMDataContainer::InfoDetail) || data.getLargeDataSupport())
        return false;
    const QByteArray payload = data.getData();
    if (payload.isEmpty() || payload.size() > kDirectLimit)
        return false;
    if (!writeLock.tryLock())
        return false;
    // The count is read again because the first look was made without writeLock. A backlog means
    // an earlier frame is unfinished, and bytes written now would land in the middle of it.
    if (directDescriptor < 0 || writeBacklog || queuedSends.load() != 0) {
        writeLock.unlock();
        return false;
    }
    const QByteArray field = COMFrameReader::lengthField(payload.size());
    const qint64 sent = sendNow(field, payload);
    const qint64 total = qint64(field.size()) + payload.size();
    if (sent == total) {
        writeLock.unlock();
        return true;
    }
    if (sent <= 0) {
        // Nothing went: the channel thread sends it, waits for room or reports the failure.
        writeLock.unlock();
        return false;
    }
    // Some of the frame went: the channel thread writes the rest before anything else.
    writeBacklog = true;
    // With a 4-byte field and a 10-byte payload, 3 bytes sent leave the last field byte plus the
    // whole payload; 7 bytes sent leave the payload from offset 3.
    directRest = sent < field.size() ? field.mid(int(sent)) + payload : payload.mid(int(sent) - field.size());
    // The rest counts as a queued send until writeRest has run, which keeps later direct sends
    // from overtaking it.
    ++queuedSends;
    writeLock.unlock();
    QMetaObject::invokeMethod(
        mOwner,
        [this] {
            writeRest();
            --queuedSends;
        },
        Qt::QueuedConnection);
    return true;
}

qint64 COMFramedChannelCore::sendNow(const QByteArray &first, const QByteArray &second)
{
    if (directDescriptor < 0 || (first.isEmpty() && second.isEmpty()))
        return -1;
    // Two blocks spare joining field and payload in one buffer. The casts are needed only because
    // iovec has no const pointer; sendmsg does not change the bytes.
    iovec blocks[2] = {{const_cast<char *>(first.constData()), size_t(first.size())},
                      {const_cast<char *>(second.constData()), size_t(second.size())}};
    msghdr message{};
    message.msg_iov = blocks;
    message.msg_iovlen = 2;
    ssize_t sent;
    do {
        // MSG_DONTWAIT makes a full socket buffer give a short count or -1 instead of blocking.
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE. An interrupted call
        // has sent nothing and is repeated.
        sent = ::sendmsg(directDescriptor, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

void COMFramedChannelCore::trackDescriptor(qintptr descriptor)
{
    QMutexLocker locker(&writeLock);
    if (directDescriptor >= 0)
        ::close(directDescriptor);
    // The duplicate has its own number, so the socket closing its descriptor cannot leave the
    // owner's thread writing to a number that was reused. If duplicating fails, the -1 sends
    // everything through the channel thread.
    directDescriptor = descriptor >= 0 ? ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0) : -1;
    // Backlog and rest belong to the previous connection; the tail of a frame means nothing on a
    // new one.
    writeBacklog = false;
    directRest.clear();
}

void COMFramedChannelCore::closeDirectDescriptor()
{
    trackDescriptor(-1);
}

bool COMFramedChannelCore::acquireForSyncSend(unsigned long ms, COMData *refusal)
{
    if (QThread::currentThread() == mOwner) {
        // The channel thread does the sending and receiving; it cannot wait for itself.
        report(COMDataContainer::InfoInformation, kOtherAction);
        *refusal = errorData(COMDataContainer::DataError, kOtherAction);
        return false;
    }
    // Capped because tryLock takes an int and a negative value would wait without end.
    if (!core.actionLock.tryLock(static_cast<int>(qMin<unsigned long>(ms, INT_MAX)))) {
        report(COMDataContainer::InfoInformation, kOtherAction);
        *refusal = errorData(COMDataContainer::DataError, kOtherAction);
        return false;
    }
    const int state = core.actionState;
    if (state != COMWaitCore::Idle && state != COMWaitCore::SyncSend) {
        report(COMDataContainer::InfoInformation, kBusy);
        core.actionLock.unlock();
        *refusal = errorData(COMDataContainer::DataError, kBusy);
        return false;
    }
    return true;
}

COMData COMFramedChannelCore::sendAndCollect(const COMData &data, unsigned long ms, int stepMs,
                                             const std::function<void()> &between, const QString &timeoutText,
                                             const QString &noDataText)
{
    if (ms == 0) {
        // No reply can come in no time: the container goes out, an answer reaches the owner.
        enqueueSend(data);
        core.actionLock.unlock();
        return errorData(COMDataContainer::DataStates(0x8400), timeoutText);
    }

    // State and mark are set before the container is queued, since the channel thread may receive
    // the reply before this thread goes on.
    core.begin(COMWaitCore::SyncSend);
    core.markSyncSend(data);
    enqueueSend(data);
    const bool woken = core.waitForReply(static_cast<qint64>(ms), waitLimit(), stepMs, between);
    core.clearSyncSend();

    COMData result(false);
    QList<COMData> leftOver;
    const bool have = core.finishSend(&result, &leftOver);
    // Released before the other containers are handed on, so that a slot that answers one with a
    // send does not find this action still holding the lock.
    core.actionLock.unlock();
    deliverLater(leftOver);

    if (have) {
        // A container found in spite of the time-out is returned with its data, but its message
        // and states tell of the time-out.
        if (!woken) {
            result.setMessage(timeoutText);
            result.setDataStates(COMDataContainer::DataStates(0x8400));
        }
        return result;
    }
    // Without a container, the result tells a wait that ran out from one that was woken with
    // nothing to return.
    if (!woken)
        return errorData(COMDataContainer::DataStates(0x8400), timeoutText);
    return errorData(COMDataContainer::DataStates(0x10400), noDataText);
}

int COMFramedChannelCore::closeFromOwner(unsigned long ms, int stepMs, const std::function<void()> &between)
{
    // Closing again after the thread has ended succeeds without taking the lock. Below, -1 means
    // the lock was not free in time and -2 that the channel's state forbids closing.
    if (core.actionState == COMWaitCore::Closing && mOwner->isFinished())
        return 0;
    if (!core.actionLock.tryLock(static_cast<int>(qMin<unsigned long>(ms, INT_MAX))))
        return -1;
    const int state = core.actionState;
    if (state != COMWaitCore::Idle && state != COMWaitCore::Closing) {
        core.actionLock.unlock();
        return -2;
    }
    core.begin(COMWaitCore::Closing);
    queueClose();
    // A time-out of 0 waits for the channel thread, which ends the wait within its own limits.
    const qint64 bound = ms > 0 ? static_cast<qint64>(ms)
                                : qint64(qMax(0, connectionTimeout.load())) + qMax(0, transferTimeout.load()) + 1000;
    // With ms 0 and the default time-outs the bound is 5000 + 10000 + 1000 = 16000 ms. It applies
    // to this wait and is passed again to the join, so the call can take longer than ms.
    core.waitForWake(bound, stepMs, between);
    core.actionLock.unlock();
    joinThread(static_cast<unsigned long>(bound));
    return 0;
}

int COMFramedChannelCore::disconnectFromOwner(unsigned long ms, int stepMs, const std::function<void()> &between)
{
    // The channel thread would have to carry out the request it is waiting for, so it is turned
    // away.
    if (QThread::currentThread() == mOwner)
        return -2;
    if (!core.actionLock.tryLock(static_cast<int>(qMin<unsigned long>(ms, INT_MAX))))
        return -1;
    const int state = core.actionState;
    if (state != COMWaitCore::Idle && state != COMWaitCore::Disconnecting) {
        core.actionLock.unlock();
        return -2;
    }
    core.begin(COMWaitCore::Disconnecting);
    queueDisconnect();
    // With a time-out of 0 the request is only handed over; the channel is idle again either way
    // and a later send finds the connection closed and opens it anew.
    if (ms > 0)
        core.waitForWake(static_cast<qint64>(ms), stepMs, between);
    core.setState(COMWaitCore::Idle);
    core.actionLock.unlock();
    // Also returned when the wait ran out: it tells that the request was handed over, not that the
    // socket is closed.
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Channel thread

void COMFramedChannelCore::markReady()
{
    // The state changes under readyLock, so waitUntilReady cannot test the old state and then miss
    // the wake-up.
    QMutexLocker locker(&readyLock);
    core.setState(COMWaitCore::Idle);
    readyCondition.wakeAll();
}

void COMFramedChannelCore::leaveThread()
{
    closeDirectDescriptor();
    socketState = 0;
    reader.reset();
    // homeThread becomes null when the creating thread object is deleted; the application's thread
    // then takes the channel. Qt lets an object be moved away only from the thread it lives in, so
    // this has to run in the channel thread.
    QThread *target = homeThread ? homeThread.data()
                                 : (QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
    mOwner->moveToThread(target);
}

void COMFramedChannelCore::startKeepAliveTimer(int ms)
{
    // Zero or a negative interval leaves the timer as it is; a positive one restarts a running
    // timer from the beginning.
    if (ms > 0 && keepAliveTimer)
        keepAliveTimer->start(ms);
}

void COMFramedChannelCore::stopKeepAliveTimer()
{
    if (keepAliveTimer)
        keepAliveTimer->stop();
}

void COMFramedChannelCore::deliverLater(const QList<COMData> &containers)
{
    if (containers.isEmpty())
        return;
    // The list is captured by value because the caller's list may be gone when the call runs. The
    // containers keep their order.
    QMetaObject::invokeMethod(
        mOwner,
        [this, containers] {
            for (const COMData &data : containers)
                deliver(data);
        },
        Qt::QueuedConnection);
}

void COMFramedChannelCore::peerClosed(const QString &waitingText, const QString &closedText)
{
    if (!core.closedWhileWaiting(COMDataContainer::DataStates(0x30400), waitingText))
        report(COMDataContainer::InfoInformation, closedText);
}

void COMFramedChannelCore::connectionFailed(const QString &text)
{
    report(COMDataContainer::InfoError, text);
    COMData current;
    // The unfinished container goes to the owner only while the channel is idle. The result of
    // endOfFrame is not needed below, as the delivery has already been settled here.
    if (reader.inProgress() && core.lastListed(&current)) {
        current.setDataStates(COMDataContainer::DataError);
        current.setMessage(text);
        if (core.isIdle())
            deliver(current);
    }
    core.endOfFrame(COMDataContainer::DataError, text);
}

void COMFramedChannelCore::socketStateChanged(int state, bool unconnected)
{
    socketState = state;
    // A socket that is no longer connected takes no frames from the owner's thread.
    if (state != QAbstractSocket::ConnectedState)
        closeDirectDescriptor();
    // The missing bytes will not come on another connection, so reader and core both forget the
    // frame. Otherwise the next connection's first bytes would be taken as its payload.
    if (unconnected && reader.inProgress()) {
        reader.reset();
        core.frameAbandoned();
    }
}

void COMFramedChannelCore::announceFrame()
{
    if (wantsInfo(COMDataContainer::InfoInformation))
        report(COMDataContainer::InfoInformation, frameStartedText());
}

void COMFramedChannelCore::frameStarted(const COMData &data)
{
    if (mAnnounceFirst)
        announceFrame();
    // core decides whether the owner gets the container. frameFailed and frameFinished ask
    // endOfFrame in the same way when the frame ends.
    if (core.frameStarted(data))
        deliver(data);
    if (!mAnnounceFirst)
        announceFrame();
}

void COMFramedChannelCore::frameFailed(const COMData &data, const QString &text)
{
    COMData error = data;
    error.setMessage(text);
    error.setDataStates(COMDataContainer::DataError);
    core.frameDone();
    if (core.endOfFrame(COMDataContainer::DataError, text))
        deliver(error);
}

// The connection stays open here, unlike in frameTooLarge, because the reader goes on with the
// next length field.
void COMFramedChannelCore::frameLengthError(const COMData &data, qint64 length)
{
    const QString text = lengthErrorText(length);
    report(COMDataContainer::InfoError, text);
    frameFailed(data, text);
}

void COMFramedChannelCore::frameTooLarge(const COMData &data, qint64 length)
{
    const QString text = tooLargeText(length);
    report(COMDataContainer::InfoError, text);
    DURAVOLOG(ERROR) << text;
    frameFailed(data, text);
    // Comes last, so that the owner or a waiting sender gets the length text before the connection
    // goes.
    dropConnection();
}

void COMFramedChannelCore::frameProgress(const COMData &data, int total, int received, int chunk, bool continued)
{
    if (continued && wantsInfo(COMDataContainer::InfoInformation))
        report(COMDataContainer::InfoInformation, QStringLiteral("Further packets"));
    // During another action the pieces are not delivered; only the byte counts are reported.
    if (core.isIdle())
        deliver(data);
    reportProgress(total, received, chunk);
}

void COMFramedChannelCore::frameFinished(const COMData &data, bool keepAlive)
{
    COMData done = data;
    // Returns before frameDone and endOfFrame, so that a keep-alive does not end a synchronous
    // wait as a reply would.
    if (keepAlive) {
        // Reaches the owner whatever the channel does; a waiting sender only waits longer.
        done.setDataStates(COMDataContainer::DataKeepAlive);
        core.keepAliveArrived(done);
        deliver(done);
        return;
    }
    done.setDataStates(COMDataContainer::DataComplete);
    core.frameDone();
    // Empty states and text mark an end without error.
    if (core.endOfFrame(COMDataContainer::DataStates(), QString()))
        deliver(done);
    if (wantsInfo(COMDataContainer::InfoInformation))
        report(COMDataContainer::InfoInformation, QStringLiteral("Ready"));
}

} // namespace ComInternal
