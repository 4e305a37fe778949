#pragma once
// What the framed channels (the TCP data channel and the local IPC channel) have in common apart
// from their socket: the state both threads share, the handling of received frames, and the
// owner's side of sending and closing under the action lock. Each channel's private class derives
// from it and supplies its texts and signals through the hooks below; the socket stays with the
// channel, since the two socket classes share no interface for connecting and states.

#include "comdata.h"
#include "comdatacontainer.h"
#include "comframereader.h"
#include "comwaitcore.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <atomic>
#include <functional>

namespace ComInternal {

class COMFramedChannelCore : public COMFrameSink
{
public:
    // owner is the channel (its own thread). announceFirst tells whether a new frame is
    // reported to the info signal before the container is handed on, or after it.
    COMFramedChannelCore(QThread *owner, bool announceFirst);

    static COMData errorData(COMDataContainer::DataStates states, const QString &message);

    // How long keep-alives may stretch a synchronous wait in all.
    int waitLimit() const;

    // The connection string's tokens: "#SEP#" parts where it holds one, blank-separated words
    // otherwise.
    static QStringList connectionTokens(const QString &connection);
    // Takes a "CONNECTIONTIMEOUT=" or "TRANSFERTIMEOUT=" token (ms); false for any other token.
    bool parseTimeout(const QString &token);
    // The destructor's part: joins a thread that still runs and closes an accepted descriptor
    // that no thread took over.
    void endOnDestroy();

    // --- owner's thread ---
    // Returns once the channel thread is ready, at most 100 ms after the start.
    void waitUntilReady();
    // Hands the container on unless another action holds the channel: straight to the socket
    // when the channel thread has nothing queued or half written (see sendDirect), else to the
    // channel thread.
    void sendAsync(const COMData &data);
    // The first step of a synchronous send: true with the action lock held, or false with the
    // refusal to return in *refusal.
    bool acquireForSyncSend(unsigned long ms, COMData *refusal);
    // The rest of it (the action lock is held): sends, waits for the peer's next container and
    // hands on whatever else came meanwhile. Releases the action lock.
    COMData sendAndCollect(const COMData &data, unsigned long ms, int stepMs, const std::function<void()> &between,
                           const QString &timeoutText, const QString &noDataText);
    // The owner's side of closeChannel / disconnectChannel away from the channel thread.
    int closeFromOwner(unsigned long ms, int stepMs, const std::function<void()> &between);
    int disconnectFromOwner(unsigned long ms, int stepMs, const std::function<void()> &between);

    // --- channel thread ---
    void markReady();
    // The end of the channel thread, once the socket is gone: the channel object goes back to
    // the thread that made it.
    void leaveThread();
    void startKeepAliveTimer(int ms);
    void stopKeepAliveTimer();
    void deliverLater(const QList<COMData> &containers);
    // The peer hung up: a waiting sender learns it, otherwise closedText is reported.
    void peerClosed(const QString &waitingText, const QString &closedText);
    // Any other socket error: the frame being received and a waiting sender end with text.
    void connectionFailed(const QString &text);
    void socketStateChanged(int state, bool unconnected);
    // Writes one frame and waits (at most the transfer time-out) until the socket has passed
    // it on. The caller has checked that the socket is connected.
    template<class Socket>
    bool writeFrameTo(Socket *socket, const QByteArray &payload);
    // Two blocks of bytes written the same way, after the rest of a frame that the owner's
    // thread began.
    template<class Socket>
    bool writeBytesTo(Socket *socket, const QByteArray &first, const QByteArray &second);
    // The socket's descriptor once it is connected, -1 once it is not: the owner's thread writes
    // to a duplicate of it, which this closes again.
    void trackDescriptor(qintptr descriptor);
    // The queued send of a container has been handled by the channel slot.
    void queuedSendDone() { --queuedSends; }

    // COMFrameSink
    void frameStarted(const COMData &data) final;
    void frameLengthError(const COMData &data, qint64 length) final;
    void frameTooLarge(const COMData &data, qint64 length) final;
    void frameProgress(const COMData &data, int total, int received, int chunk, bool continued) final;
    void frameFinished(const COMData &data, bool keepAlive) final;

    mutable QMutex settingsLock;
    QString sessionId;
    std::atomic<int> connectionTimeout{5000};
    std::atomic<int> transferTimeout{10000};
    std::atomic<int> keepAliveWaitLimit{0};
    qintptr socketDescriptor = -1;
    std::atomic<bool> descriptorTaken{false};

    // Channel thread.
    bool inSend = false;
    int deferredError = -1; // an error seen while sending, handled once the send is over
    bool replayingError = false;
    std::atomic<int> socketState{0};
    QTimer *keepAliveTimer = nullptr;

    // Frames written from the owner's thread. writeLock is held by every write to the socket, in
    // either thread; the owner's thread only tries it, so that it never waits for the socket.
    // Recursive: a failing write changes the socket's state within the write, and the channel
    // thread then drops the duplicate descriptor under the same lock.
    QRecursiveMutex writeLock;
    int directDescriptor = -1; // writeLock
    bool writeBacklog = false; // writeLock: bytes of a frame still wait in the socket's buffer
    QByteArray directRest;     // writeLock: what the owner's thread could not write of its frame
    std::atomic<int> queuedSends{0};

    COMWaitCore core;
    COMFrameReader reader;
    QPointer<QThread> homeThread;
    QMutex readyLock;
    QWaitCondition readyCondition;

protected:
    // The channel's signals and texts.
    virtual void deliver(const COMData &data) = 0;
    virtual void reportProgress(int total, int received, int chunk) = 0;
    virtual bool wantsInfo(COMDataContainer::InfoState info) const = 0;
    virtual void report(COMDataContainer::InfoState info, const QString &message) = 0;
    virtual void queueSend(const COMData &data) = 0;
    // Channel thread: writes what is left of a frame that the owner's thread began.
    virtual void writeRest() = 0;
    virtual void queueClose() = 0;
    virtual void queueDisconnect() = 0;
    virtual void joinThread(unsigned long ms) = 0;
    // The stream cannot be cut into frames any more.
    virtual void dropConnection() = 0;
    virtual QString frameStartedText() const = 0;
    virtual QString lengthErrorText(qint64 length) const = 0;
    virtual QString tooLargeText(qint64 length) const = 0;

private:
    // writeLock held: writes what the system takes without waiting to the duplicate descriptor;
    // the bytes written, or -1.
    qint64 sendNow(const QByteArray &first, const QByteArray &second);
    void enqueueSend(const COMData &data);
    bool sendDirect(const COMData &data);
    void closeDirectDescriptor();
    void announceFrame();
    void frameFailed(const COMData &data, const QString &text);

    QThread *const mOwner;
    const bool mAnnounceFirst;
};

template<class Socket>
bool COMFramedChannelCore::writeFrameTo(Socket *socket, const QByteArray &payload)
{
    return writeBytesTo(socket, COMFrameReader::lengthField(payload.size()), payload);
}

template<class Socket>
bool COMFramedChannelCore::writeBytesTo(Socket *socket, const QByteArray &first, const QByteArray &second)
{
    QMutexLocker locker(&writeLock);
    // The rest of a frame that the owner's thread began comes first.
    const QByteArray rest = directRest;
    directRest.clear();
    QByteArray one = first;
    QByteArray two = second;
    if (rest.isEmpty() && socket->bytesToWrite() == 0) {
        // Nothing waits in the socket's buffer: what the system takes at once goes to it directly,
        // without waking the event loop for the socket's buffer.
        const qint64 sent = sendNow(one, two);
        if (sent == qint64(one.size()) + two.size()) {
            writeBacklog = false;
            return true;
        }
        if (sent > 0) {
            if (sent >= one.size()) {
                two = two.mid(int(sent - one.size()));
                one.clear();
            } else {
                one = one.mid(int(sent));
            }
        }
    }
    if (socket->write(rest) != rest.size() || socket->write(one) != one.size() || socket->write(two) != two.size())
        return false;
    // What the kernel takes at once needs no wait; the wait is for a peer that reads slowly.
    socket->flush();
    QElapsedTimer timer;
    timer.start();
    const int limit = transferTimeout;
    while (socket->bytesToWrite() > 0) {
        const qint64 left = limit - timer.elapsed();
        if (left <= 0 || !socket->waitForBytesWritten(static_cast<int>(left)))
            break;
    }
    // Bytes left behind go out before anything the owner's thread writes.
    writeBacklog = socket->bytesToWrite() > 0;
    return !writeBacklog;
}

} // namespace ComInternal
