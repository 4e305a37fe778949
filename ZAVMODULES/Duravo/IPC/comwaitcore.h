#pragma once
// Where the owner of a framed channel (data channel, local IPC channel) and the channel's thread
// meet. One blocking action runs at a time (synchronous send, closing, disconnecting) under the
// action lock; the channel thread lists the containers it receives while a sender waits and
// wakes the sender at the end of a frame or on an error. A keep-alive from the peer gives a
// waiting sender one more period, but never beyond a limit, so that a peer that only ever sends
// keep-alives cannot hold the caller forever.

#include "comdata.h"
#include "comdatacontainer.h"
#include "duravo_export.h"

#include <QList>
#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <functional>

namespace ComInternal {

class DURAVO_EXPORT COMWaitCore
{
public:
    enum ActionState { NotReady = -1, Idle = 0, SyncSend = 1, Closing = 2, Disconnecting = 3 };

    static qint64 nowMs();

    // --- owner's thread ---
    // Starts an action: clears the wake-up and the keep-alive count, sets the state.
    void begin(ActionState state);
    // Waits for the wake-up of a synchronous send: at most periodMs after the start or the last
    // keep-alive, and never beyond max(periodMs, limitMs) in all. between runs (without the lock)
    // after each step of stepMs when given. Returns true when woken.
    bool waitForReply(qint64 periodMs, qint64 limitMs, int stepMs, const std::function<void()> &between);
    // Waits for the wake-up of a close or disconnect, at most ms, in steps as above.
    bool waitForWake(qint64 ms, int stepMs, const std::function<void()> &between);
    // Ends a synchronous send: takes the first listed container (if any), moves completed
    // containers that came after it to *leftOver and sets the state to idle, all at once.
    bool finishSend(COMData *first, QList<COMData> *leftOver);
    void setState(ActionState state);
    // The container of the running synchronous send. Only its own send's failure may end the
    // wait: a failing asynchronous send queued before it must not hand its error to the sender.
    void markSyncSend(const COMData &data);
    void clearSyncSend();
    bool isSyncSend(const COMData &data) const;

    // --- channel thread ---
    // A frame begins: lists the container. Returns true when the channel is idle.
    bool frameStarted(const COMData &data);
    // The frame being received has ended (complete, keep-alive or in error).
    void frameDone();
    // The connection ended in the middle of a frame: the part stays only for a waiting sender.
    void frameAbandoned();
    // A keep-alive frame completed: unlists it and restarts a waiting sender's period.
    void keepAliveArrived(const COMData &data);
    // The end-of-frame step: wakes whoever waits (a sender gets an error container when it has
    // no container yet and states hold 0x400); containers nobody waits for are dropped. Returns
    // true when the channel was idle, so that the finished container goes to the owner.
    bool endOfFrame(COMDataContainer::DataStates states, const QString &message);
    // The peer closed the connection: ends a sender's wait with the given error when it has no
    // container yet. Returns true when it did.
    bool closedWhileWaiting(COMDataContainer::DataStates states, const QString &message);
    // The last listed container, for an error that hits the frame being received.
    bool lastListed(COMData *out) const;
    bool isIdle() const { return actionState == Idle; }

    QMutex actionLock;
    std::atomic<int> actionState{NotReady};

private:
    mutable QMutex mSyncLock;
    COMData mSyncData;
    bool mHasSync = false;
    mutable QMutex mWaitLock;
    QWaitCondition mWakeUp;
    bool mWoken = false;
    qint64 mLastKeepAlive = 0;
    QList<COMData> mReceived;
    COMData mCurrent{false};
    bool mHasCurrent = false;

    bool isCurrent(const COMData &data) const { return mHasCurrent && data.sharesRecordWith(mCurrent); }
    void dropUnclaimed();
};

} // namespace ComInternal
