/*
 * Passes containers from a receiving thread to a blocked caller through one list, one woken flag
 * and one condition, all under mWaitLock. The caller sets its state with begin, then blocks in
 * waitForReply or waitForWake; meanwhile frameStarted lists what arrives, and endOfFrame or
 * closedWhileWaiting wakes the caller. finishSend then takes the result and returns the state to
 * idle. The mark of the running send has its own lock, mSyncLock, and no method here takes both
 * locks.
 */
#include "comwaitcore.h"

#include <QElapsedTimer>

#include <chrono>

namespace ComInternal {

// Steady clock, so setting the system time neither shortens nor stretches a wait; only differences
// between two values mean anything.
qint64 COMWaitCore::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void COMWaitCore::begin(ActionState state)
{
    QMutexLocker locker(&mWaitLock);
    // Call this before the request goes out: a wake-up that came earlier is erased here, and the
    // wait would then run to its end.
    mWoken = false;
    mLastKeepAlive = nowMs();
    actionState = state;
}

void COMWaitCore::setState(ActionState state)
{
    QMutexLocker locker(&mWaitLock);
    actionState = state;
}

bool COMWaitCore::waitForReply(qint64 periodMs, qint64 limitMs, int stepMs, const std::function<void()> &between)
{
    QMutexLocker locker(&mWaitLock);
    const qint64 start = nowMs();
    const qint64 hardEnd = start + qMax(periodMs, limitMs);
    for (;;) {
        if (mWoken)
            return true;
        const qint64 now = nowMs();
        // With periodMs 1000 and limitMs 3000, a keep-alive at 800 moves the end to 1800, but one
        // at 2500 moves it to 3000, not 3500.
        const qint64 end = qMin(mLastKeepAlive + periodMs, hardEnd);
        if (now >= end)
            return false;
        const qint64 slice = between ? qMin<qint64>(stepMs, end - now) : end - now;
        // A keep-alive does not wake this wait; the loop sees the later end when the slice runs
        // out.
        mWakeUp.wait(&mWaitLock, static_cast<unsigned long>(slice));
        if (!mWoken && between) {
            locker.unlock();
            between();
            locker.relock();
        }
    }
}

bool COMWaitCore::waitForWake(qint64 ms, int stepMs, const std::function<void()> &between)
{
    QMutexLocker locker(&mWaitLock);
    // Fixed at the start: keep-alives do not extend this wait.
    const qint64 end = nowMs() + ms;
    for (;;) {
        if (mWoken)
            return true;
        const qint64 now = nowMs();
        if (now >= end)
            return false;
        const qint64 slice = between ? qMin<qint64>(stepMs, end - now) : end - now;
        mWakeUp.wait(&mWaitLock, static_cast<unsigned long>(slice));
        // A wake-up may arrive while between runs unlocked and nobody waits on the condition;
        // mWoken keeps it for the next pass.
        if (!mWoken && between) {
            locker.unlock();
            between();
            locker.relock();
        }
    }
}

bool COMWaitCore::finishSend(COMData *first, QList<COMData> *leftOver)
{
    QMutexLocker locker(&mWaitLock);
    bool have = false;
    if (!mReceived.isEmpty()) {
        *first = mReceived.takeFirst();
        have = true;
    }
    // Frames that completed after the reply belong to the owner; a frame still arriving stays
    // listed and reaches the owner through its own end-of-frame step.
    for (int i = 0; i < mReceived.size();) {
        const COMData &data = mReceived.at(i);
        if (isCurrent(data)) {
            ++i;
            continue;
        }
        if (leftOver && (data.getDataStates() & (COMDataContainer::DataComplete | COMDataContainer::DataError)))
            leftOver->append(data);
        mReceived.removeAt(i);
    }
    // Set under the same lock that emptied the list, so a frame ending just afterwards finds Idle
    // and endOfFrame returns true for it.
    actionState = Idle;
    return have;
}

bool COMWaitCore::frameStarted(const COMData &data)
{
    QMutexLocker locker(&mWaitLock);
    mReceived.append(data);
    mCurrent = data;
    mHasCurrent = true;
    return actionState == Idle;
}

void COMWaitCore::frameDone()
{
    QMutexLocker locker(&mWaitLock);
    mHasCurrent = false;
}

void COMWaitCore::frameAbandoned()
{
    QMutexLocker locker(&mWaitLock);
    if (!mHasCurrent)
        return;
    // Cleared first, so that dropUnclaimed no longer spares the broken frame.
    mHasCurrent = false;
    if (actionState != SyncSend)
        dropUnclaimed();
}

// The caller must hold mWaitLock.
void COMWaitCore::dropUnclaimed()
{
    for (int i = 0; i < mReceived.size();) {
        if (isCurrent(mReceived.at(i)))
            ++i;
        else
            mReceived.removeAt(i);
    }
}

void COMWaitCore::keepAliveArrived(const COMData &data)
{
    QMutexLocker locker(&mWaitLock);
    for (int i = 0; i < mReceived.size(); ++i) {
        if (mReceived.at(i).sharesRecordWith(data)) {
            mReceived.removeAt(i);
            break;
        }
    }
    if (isCurrent(data))
        mHasCurrent = false;
    mLastKeepAlive = nowMs();
}

bool COMWaitCore::endOfFrame(COMDataContainer::DataStates states, const QString &message)
{
    QMutexLocker locker(&mWaitLock);
    const int state = actionState;
    if (state != Idle && state != NotReady) {
        // An already listed container stays the sender's result; no second one is added for the
        // error.
        if (state == SyncSend && (states & COMDataContainer::DataError) && mReceived.isEmpty()) {
            COMData error(false);
            error.setDataStates(states);
            error.setMessage(message);
            mReceived.append(error);
        }
        mWoken = true;
        mWakeUp.wakeAll();
    }
    // Containers that nobody waits for are not kept, except a frame still arriving.
    if (state != SyncSend)
        dropUnclaimed();
    return state == Idle;
}

bool COMWaitCore::closedWhileWaiting(COMDataContainer::DataStates states, const QString &message)
{
    QMutexLocker locker(&mWaitLock);
    // Even a partly received container counts as listed, so the result is false and nobody is
    // woken here.
    if (actionState != SyncSend || !mReceived.isEmpty())
        return false;
    COMData error(false);
    error.setDataStates(states);
    error.setMessage(message);
    mReceived.append(error);
    mWoken = true;
    mWakeUp.wakeAll();
    return true;
}

bool COMWaitCore::lastListed(COMData *out) const
{
    QMutexLocker locker(&mWaitLock);
    if (mReceived.isEmpty())
        return false;
    *out = mReceived.last();
    return true;
}


void COMWaitCore::markSyncSend(const COMData &data)
{
    QMutexLocker locker(&mSyncLock);
    mSyncData = data;
    mHasSync = true;
}

void COMWaitCore::clearSyncSend()
{
    QMutexLocker locker(&mSyncLock);
    mSyncData = COMData();
    mHasSync = false;
}

bool COMWaitCore::isSyncSend(const COMData &data) const
{
    QMutexLocker locker(&mSyncLock);
    return mHasSync && data.sharesRecordWith(mSyncData);
}

} // namespace ComInternal
