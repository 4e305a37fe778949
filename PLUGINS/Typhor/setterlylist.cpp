#include "setterlylist.h"

#include "comdatachannel.h"
#include "ipccmd.h"
#include "logmodule.h"
#include "threadprtjobtrnsfrm.h"
#include "zavendgrace.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <memory>

#define SETTERLYLISTLOG(level) ZAVLOG(level, QStringLiteral("Typhor"))

using TyphorInternal::SetterlySemaphore;

namespace {

QMutex &waitsGuard()
{
    static QMutex mutex;
    return mutex;
}

SetterlyWaits &waitsStore()
{
    static SetterlyWaits waits;
    return waits;
}

QString threadIdText()
{
    return QString::number(quintptr(QThread::currentThreadId()));
}

} // namespace

// --- SetterlySemaphore -----------------------------------------------------------------------

SetterlySemaphore::Result SetterlySemaphore::acquire(int ms, bool ignoreClosed)
{
    QMutexLocker lock(&mMutex);
    QDeadlineTimer deadline(ms);
    for (;;) {
        if (mClosed && !ignoreClosed)
            return Closed;
        if (mPermits > 0) {
            --mPermits;
            return Acquired;
        }
        if (!mCondition.wait(&mMutex, deadline)) {
            if (mClosed && !ignoreClosed)
                return Closed;
            if (mPermits > 0) {
                --mPermits;
                return Acquired;
            }
            return TimedOut;
        }
    }
}

bool SetterlySemaphore::tryAcquire()
{
    QMutexLocker lock(&mMutex);
    if (mPermits <= 0)
        return false;
    --mPermits;
    return true;
}

void SetterlySemaphore::release()
{
    QMutexLocker lock(&mMutex);
    ++mPermits;
    mCondition.wakeAll();
}

int SetterlySemaphore::available() const
{
    QMutexLocker lock(&mMutex);
    return mPermits;
}

bool SetterlySemaphore::isClosed() const
{
    QMutexLocker lock(&mMutex);
    return mClosed;
}

void SetterlySemaphore::close()
{
    QMutexLocker lock(&mMutex);
    mClosed = true;
    mCondition.wakeAll();
}

void SetterlySemaphore::open()
{
    QMutexLocker lock(&mMutex);
    mClosed = false;
}

// --- SetterlyList ----------------------------------------------------------------------------

SetterlyWaits SetterlyList::defaultWaits()
{
    QMutexLocker lock(&waitsGuard());
    return waitsStore();
}

void SetterlyList::setDefaultWaits(const SetterlyWaits &waits)
{
    QMutexLocker lock(&waitsGuard());
    waitsStore() = waits;
}

SetterlyList::SetterlyList(QObject *parent)
    : QObject(parent), mKeepAliveTimer(new QTimer(this)), mWaits(defaultWaits())
{
    qRegisterMetaType<SetterlyEntry::FopGen>("SetterlyEntry::FopGen");
    mKeepAliveTimer->setInterval(mWaits.testInterval);
    // Started and stopped only in the pool's own thread, whoever asks.
    connect(this, &SetterlyList::signalStartKeepAliveTimer, mKeepAliveTimer, QOverload<>::of(&QTimer::start),
            Qt::QueuedConnection);
    connect(this, &SetterlyList::signalStopKeepAliveTimer, mKeepAliveTimer, &QTimer::stop, Qt::QueuedConnection);
    connect(mKeepAliveTimer, &QTimer::timeout, this, &SetterlyList::testEntries);
}

SetterlyList::~SetterlyList()
{
    // Takers still waiting go away empty-handed; the entries die with the pool as its children.
    // A taker woken here is still inside the pool (its semaphore, its log line): the pool stays
    // until every taker has left.
    mSemaphoreGen1.close();
    mSemaphoreGen2.close();
    // Entries still handed out die with the pool: their workers are ended first, so that the
    // takers' exchanges fail and they give them back.
    {
        QMutexLocker lock(&mTakeMutex);
        for (const auto *set : {&mProcessListGen1, &mProcessListGen2, &mRemovedWhileHeld})
            for (const QPointer<SetterlyEntry> &entry : *set)
                if (entry && entry->isHeld() && entry->getProcess())
                    entry->getProcess()->kill();
    }
    QMutexLocker lock(&mTakersMutex);
    while (mTakers > 0)
        mTakersLeft.wait(&mTakersMutex);
    // A taker whose worker was ended comes back at once; one that does not is not waited for
    // without end.
    QDeadlineTimer deadline(10000);
    while (mHeld > 0) {
        if (!mTakersLeft.wait(&mTakersMutex, deadline)) {
            SETTERLYLISTLOG(ERROR) << mHeld << " SetterlyEntry(s) still handed out while the pool goes away";
            break;
        }
    }
}

QList<QPointer<SetterlyEntry>> *SetterlyList::setOf(int generation)
{
    if (generation == SetterlyEntry::Gen1)
        return &mProcessListGen1;
    if (generation == SetterlyEntry::Gen2)
        return &mProcessListGen2;
    return nullptr;
}

SetterlySemaphore *SetterlyList::semaphoreOf(int generation)
{
    if (generation == SetterlyEntry::Gen1)
        return &mSemaphoreGen1;
    if (generation == SetterlyEntry::Gen2)
        return &mSemaphoreGen2;
    return nullptr;
}

int SetterlyList::totalEntries() const
{
    return mProcessListGen1.size() + mProcessListGen2.size();
}

void SetterlyList::lockTake()
{
    SETTERLYLISTLOG(DEBUG) << "Locking mTakeMutex...";
    mTakeMutex.lock();
    SETTERLYLISTLOG(DEBUG) << "Locking mTakeMutex done...";
}

void SetterlyList::unlockTake()
{
    SETTERLYLISTLOG(DEBUG) << "Unlocking mTakeMutex...";
    mTakeMutex.unlock();
    SETTERLYLISTLOG(DEBUG) << "Unlocking mTakeMutex done...";
}

SetterlyEntry *SetterlyList::add(QProcess *process, SetterlyEntry::FopGen generation, uint id)
{
    auto *entry = new SetterlyEntry(process, generation, id, this);
    int total;
    {
        QMutexLocker lock(&mTakeMutex);
        (generation == SetterlyEntry::Gen1 ? mProcessListGen1 : mProcessListGen2).append(entry);
        total = totalEntries();
    }
    // A pool that ended its workers serves takers again once it has workers again.
    semaphoreOf(generation == SetterlyEntry::Gen1 ? SetterlyEntry::Gen1 : SetterlyEntry::Gen2)->open();
    SETTERLYLISTLOG(DEBUG) << "SetterlyEntry created, total entrys: " << total;
    emit signalStartKeepAliveTimer();
    return entry;
}

SetterlyEntry *SetterlyList::findById(uint id)
{
    QMutexLocker lock(&mTakeMutex);
    for (const auto *set : {&mProcessListGen1, &mProcessListGen2})
        for (const QPointer<SetterlyEntry> &entry : *set)
            if (entry && entry->getId() == id)
                return entry;
    return nullptr;
}

SetterlyEntry *SetterlyList::findByChannel(const COMDataChannel *channel)
{
    if (!channel)
        return nullptr;
    QMutexLocker lock(&mTakeMutex);
    for (const auto *set : {&mProcessListGen1, &mProcessListGen2})
        for (const QPointer<SetterlyEntry> &entry : *set)
            if (entry && entry->getDataChannel() == channel)
                return entry;
    return nullptr;
}

SetterlyEntry *SetterlyList::findByProcess(const QProcess *process)
{
    if (!process)
        return nullptr;
    QMutexLocker lock(&mTakeMutex);
    for (const auto *set : {&mProcessListGen1, &mProcessListGen2})
        for (const QPointer<SetterlyEntry> &entry : *set)
            if (entry && entry->getProcess() == process)
                return entry;
    return nullptr;
}

int SetterlyList::entryCount(int generation)
{
    QMutexLocker lock(&mTakeMutex);
    const auto *set = setOf(generation);
    return set ? set->size() : -1;
}

int SetterlyList::freePermits(int generation) const
{
    if (generation == SetterlyEntry::Gen1)
        return mSemaphoreGen1.available();
    if (generation == SetterlyEntry::Gen2)
        return mSemaphoreGen2.available();
    return -1;
}

int SetterlyList::heldEntries() const
{
    QMutexLocker lock(&mTakersMutex);
    return mHeld;
}

int SetterlyList::takersInside() const
{
    QMutexLocker lock(&mTakersMutex);
    return mTakers;
}

bool SetterlyList::isKeepAliveTimerActive() const
{
    return mKeepAliveTimer->isActive();
}

SetterlyEntry *SetterlyList::takeProcess(int generation, bool *ending)
{
    return take(generation, false, ending);
}

SetterlyEntry *SetterlyList::take(int generation, bool forShutdown, bool *ending)
{
    if (ending)
        *ending = false;
    QList<QPointer<SetterlyEntry>> *set = setOf(generation);
    SetterlySemaphore *semaphore = semaphoreOf(generation);
    if (!set)
        return nullptr;
    {
        QMutexLocker lock(&mTakersMutex);
        ++mTakers;
    }
    // Leaving is the last thing a taker does with the pool.
    const std::unique_ptr<SetterlyList, void (*)(SetterlyList *)> leave(this, [](SetterlyList *pool) {
        QMutexLocker lock(&pool->mTakersMutex);
        --pool->mTakers;
        pool->mTakersLeft.wakeAll();
    });
    {
        QMutexLocker lock(&mTakeMutex);
        SETTERLYLISTLOG(DEBUG) << "Try to take a SetterlyEntry. Entries Gen 1: " << mProcessListGen1.size()
                               << " / Gen 2: " << mProcessListGen2.size();
    }
    const QString gen = QString::number(generation);
    for (;;) {
        SetterlySemaphore::Result result = semaphore->acquire(mWaits.take, forShutdown);
        while (result != SetterlySemaphore::Acquired) {
            if (result == SetterlySemaphore::Closed) {
                SETTERLYLISTLOG(INFO) << "The workers of Gen" << gen << " are being ended, no SetterlyEntry handed out.";
                if (ending)
                    *ending = true;
                return nullptr;
            }
            bool empty;
            {
                QMutexLocker lock(&mTakeMutex);
                empty = set->isEmpty();
            }
            if (empty) {
                SETTERLYLISTLOG(ERROR) << "mProcessListGen" << gen << " is empty. Stop trying to take process for Gen"
                                       << gen << ".";
                return nullptr;
            }
            SETTERLYLISTLOG(DEBUG) << "mSemaphoreGen" << gen
                                   << " has no resources free. Tries to acquire for 30sec again THREAD_ID: "
                                   << threadIdText();
            result = semaphore->acquire(mWaits.take, forShutdown);
        }
        SETTERLYLISTLOG(DEBUG) << "The executing transform thread has acquired the semaphore THREAD_ID: "
                               << threadIdText();
        SetterlyEntry *found = nullptr;
        lockTake();
        for (const QPointer<SetterlyEntry> &entry : *set) {
            if (!entry || entry->getGeneration() != generation)
                continue;
            const SetterlyEntry::FopStatus status = entry->getStatus();
            // While the workers are ended, a defect worker given back is ended like a free one.
            if (status == SetterlyEntry::ProcessFree || (forShutdown && status == SetterlyEntry::ProcessDefect)) {
                entry->setStatus(SetterlyEntry::ProcessInUse);
                // The ending of the workers takes them for itself and removes them at once.
                if (!forShutdown) {
                    entry->setHeld(true);
                    QMutexLocker held(&mTakersMutex);
                    ++mHeld;
                }
                found = entry;
                break;
            }
        }
        unlockTake();
        if (found)
            return found;
        // The permit's entry left the pool meanwhile: the permit is dropped and the wait goes on.
        SETTERLYLISTLOG(WARNING) << "!!! takeProcess() found no free SetterlyEntry for its permit, waiting again !!!";
    }
}

void SetterlyList::giveProcess(SetterlyEntry *entry, bool defect)
{
    SetterlySemaphore *semaphore = nullptr;
    bool release = false;
    bool lastSteps = false;
    {
        QMutexLocker lock(&mTakeMutex);
        SETTERLYLISTLOG(DEBUG) << "Give process, release semaphore. Entries Gen 1: " << mProcessListGen1.size()
                               << " / Gen 2: " << mProcessListGen2.size();
        int generation = 0;
        if (entry && mProcessListGen1.contains(entry))
            generation = SetterlyEntry::Gen1;
        else if (entry && mProcessListGen2.contains(entry))
            generation = SetterlyEntry::Gen2;
        const bool removed = entry && mRemovedWhileHeld.contains(entry);
        // Back from its taker: what waited for that happens now.
        if ((generation != 0 || removed) && entry->isHeld()) {
            entry->setHeld(false);
            QMutexLocker held(&mTakersMutex);
            --mHeld;
            mTakersLeft.wakeAll();
        }
        if (removed) {
            SETTERLYLISTLOG(INFO) << "SetterlyEntry with id " << entry->getId()
                                  << " given back after it left the pool; it is closed now";
            mRemovedWhileHeld.removeAll(entry);
            mToDispose.append(entry);
            lastSteps = true;
        } else if (generation == 0) {
            SETTERLYLISTLOG(WARNING) << "!!! Could not find processEntry in the ProcessEntryList !!!";
            return;
        } else {
            semaphore = semaphoreOf(generation);
            if (defect && entry->getStatus() == SetterlyEntry::ProcessInUse)
                entry->setStatus(SetterlyEntry::ProcessDefect);
            const SetterlyEntry::FopStatus status = entry->getStatus();
            if (status == SetterlyEntry::ProcessFree) {
                // A second return of a free worker would mint a permit without a worker behind it.
                SETTERLYLISTLOG(WARNING) << "SetterlyEntry with id " << entry->getId() << " was given back twice";
            } else if (status == SetterlyEntry::ProcessDefect) {
                SETTERLYLISTLOG(INFO) << "SetterlyEntry with id " << entry->getId()
                                      << " given back defect; it is removed by the next connection test";
                // While the workers are ended, the ending waits for this one too.
                release = mEnding;
                // Taken out of service while its taker held it: its channel is closed now.
                if (entry->isAwaitingEnd() && entry->getDataChannel()) {
                    mToClose.append(entry);
                    lastSteps = true;
                }
            } else {
                entry->setStatus(SetterlyEntry::ProcessFree);
                release = true;
            }
        }
    }
    if (release)
        semaphore->release();
    // Channels and entries belong to the pool's thread: the last steps are taken there.
    if (lastSteps)
        QMetaObject::invokeMethod(this, &SetterlyList::disposeGivenBack, Qt::QueuedConnection);
}

void SetterlyList::disposeGivenBack()
{
    QList<QPointer<SetterlyEntry>> close;
    QList<QPointer<SetterlyEntry>> dispose;
    {
        QMutexLocker lock(&mTakeMutex);
        close.swap(mToClose);
        dispose.swap(mToDispose);
    }
    for (const QPointer<SetterlyEntry> &entry : close)
        if (entry && !entry->isHeld())
            entry->closeChannel(1000);
    for (const QPointer<SetterlyEntry> &entry : dispose)
        if (entry)
            SetterlyList::dispose(entry);
}

void SetterlyList::dispose(SetterlyEntry *entry)
{
    entry->closeChannel(1000);
    entry->deleteLater();
}

void SetterlyList::markDefect(SetterlyEntry *entry)
{
    bool closeNow = false;
    {
        QMutexLocker lock(&mTakeMutex);
        if (!entry || !(mProcessListGen1.contains(entry) || mProcessListGen2.contains(entry)))
            return;
        // As in remove: a taker that holds the permit already finds no free worker and drops it.
        if (entry->getStatus() == SetterlyEntry::ProcessFree)
            semaphoreOf(entry->getGeneration())->tryAcquire();
        entry->setStatus(SetterlyEntry::ProcessDefect);
        entry->setAwaitingEnd(true);
        // A taker may be in an exchange on the channel: it is closed when given back.
        closeNow = !entry->isHeld();
    }
    if (closeNow)
        entry->closeChannel(1000);
}

SetterlyList::ProcessEnd SetterlyList::endProcess(SetterlyEntry *entry)
{
    ProcessEnd end;
    QProcess *process = entry->getProcess();
    if (!process) {
        SETTERLYLISTLOG(INFO) << "No setterly found for setterlyEntry with id " << entry->getId();
        return end;
    }
    end.hadProcess = true;
    // The pool ends this worker and reads its end itself: the job list hears of it once.
    process->disconnect();
    const QString pid = QString::number(process->processId());
    SETTERLYLISTLOG(INFO) << "Trying to terminate setterly with pid " << pid;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(mWaits.terminate) && process->state() != QProcess::NotRunning) {
            SETTERLYLISTLOG(INFO) << "Terminating setterly with pid " << pid
                                  << " not successful within timeout, kill it now.";
            process->kill();
            process->waitForFinished(mWaits.terminate);
        } else {
            SETTERLYLISTLOG(INFO) << "setterly was already stopped.";
        }
    } else {
        SETTERLYLISTLOG(INFO) << "setterly was already stopped.";
    }
    // A worker that ended by itself, before the request or while it was sent, did so with an
    // exit code of its own (a terminated or killed one ends by a signal).
    if (process->state() == QProcess::NotRunning && process->error() != QProcess::FailedToStart
        && process->exitStatus() == QProcess::NormalExit) {
        end.endedByItself = true;
        end.exitCode = process->exitCode();
    }
    entry->setProcess(nullptr);
    process->deleteLater();
    return end;
}

void SetterlyList::remove(SetterlyEntry *entry)
{
    bool member = false;
    bool held = false;
    {
        QMutexLocker lock(&mTakeMutex);
        member = entry && (mProcessListGen1.contains(entry) || mProcessListGen2.contains(entry));
        if (member) {
            SETTERLYLISTLOG(INFO) << "Remove SetterlyEntry with id " << entry->getId()
                                  << ". Current entrys: " << totalEntries();
            // A free worker's permit leaves with it; when a taker holds it already, that taker
            // finds no free worker and drops it.
            if (entry->getStatus() == SetterlyEntry::ProcessFree)
                semaphoreOf(entry->getGeneration())->tryAcquire();
            mProcessListGen1.removeAll(entry);
            mProcessListGen2.removeAll(entry);
            held = entry->isHeld();
            if (held)
                mRemovedWhileHeld.append(entry);
        }
        mProcessListGen1.removeAll(nullptr);
        mProcessListGen2.removeAll(nullptr);
        mRemovedWhileHeld.removeAll(nullptr);
    }
    if (member) {
        // A taker in an exchange with it keeps its channel and record until it gives it back;
        // the ended process makes that exchange fail.
        if (held)
            SETTERLYLISTLOG(INFO) << "SetterlyEntry with id " << entry->getId()
                                  << " is in use; it is closed when given back";
        // The process ends before its channel closes: a worker busy where it cannot hear the
        // request (its formatter starting, a Java VM ending in its own time) would find its
        // connection gone first and take that for its print manager's fault.
        endProcess(entry);
        if (!held) {
            entry->closeChannel(1000);
            entry->deleteLater();
        }
    }
    int left;
    {
        QMutexLocker lock(&mTakeMutex);
        left = totalEntries();
    }
    SETTERLYLISTLOG(INFO) << "Remove setterlyEntry, residual entrys: " << left;
    if (left == 0)
        emit signalStopKeepAliveTimer();
}

int SetterlyList::testEntrySet(const QList<QPointer<SetterlyEntry>> &entries)
{
    int removed = 0;
    for (const QPointer<SetterlyEntry> &guarded : entries) {
        SetterlyEntry *entry = guarded.data();
        if (!entry)
            continue;
        SetterlySemaphore *semaphore = semaphoreOf(entry->getGeneration());
        bool holdsPermit = false;
        bool replace = false;
        bool exited = false;
        int exitCode = 0;
        SetterlyEntry::FopStatus status;
        {
            QMutexLocker lock(&mTakeMutex);
            status = entry->getStatus();
        }
        if (status == SetterlyEntry::ProcessFree) {
            SETTERLYLISTLOG(DEBUG) << "Aquire semaphore for connection test.";
            // Never waits: a worker taken meanwhile is tested in the next round.
            if (!semaphore->tryAcquire()) {
                SETTERLYLISTLOG(DEBUG) << "setterly with ID " << entry->getId() << " is not free for checks.";
                continue;
            }
            holdsPermit = true;
        }
        lockTake();
        status = entry->getStatus();
        const bool member = mProcessListGen1.contains(entry) || mProcessListGen2.contains(entry);
        // One in its taker's hands, or one whose own end the job list awaits, is not tested.
        if (member && !entry->isHeld() && !entry->isAwaitingEnd()
            && (status == SetterlyEntry::ProcessFree || status == SetterlyEntry::ProcessDefect)) {
            COMDataChannel *channel = entry->getDataChannel();
            SETTERLYLISTLOG(DEBUG) << "check setterly with ID " << entry->getId() << " and channel "
                                   << static_cast<const void *>(channel);
            bool passed = channel && channel->getSocketState() != QAbstractSocket::UnconnectedState
                          && status != SetterlyEntry::ProcessDefect;
            if (passed) {
                IpcCmd send;
                IpcCmd receive;
                send.setCommand(IpcCmd::KeepAlive);
                send.setJobName(QStringLiteral("KeepAlive"));
                passed = ThreadPrtJobTrnsfrm::sendDataToProcess(channel, send, receive, mWaits.keepAliveAnswer)
                         && receive.getCommand() == IpcCmd::KeepAliveAnswer;
            }
            if (!passed) {
                SETTERLYLISTLOG(WARNING) << "Unable to send KeepAlive, remove fop channel entry with id "
                                         << entry->getId();
                entry->closeChannel(1000);
                // Whether it ended on the request or had to be killed, a worker ended here is
                // replaced: its end is no news for the job list any more. One that had ended by
                // itself reports its own exit code, which decides instead.
                const ProcessEnd end = endProcess(entry);
                replace = end.hadProcess && !end.endedByItself;
                exited = end.endedByItself;
                exitCode = end.exitCode;
                mProcessListGen1.removeAll(entry);
                mProcessListGen2.removeAll(entry);
                entry->deleteLater();
                if (holdsPermit) {
                    SETTERLYLISTLOG(DEBUG)
                        << "Semaphore will not be released after connection test, because the process was deleted.";
                    holdsPermit = false;
                }
                ++removed;
            }
        } else {
            SETTERLYLISTLOG(DEBUG) << "setterly with ID " << entry->getId() << " is not free for checks.";
        }
        SETTERLYLISTLOG(DEBUG) << "Unlocking mTakeMutex...";
        mTakeMutex.unlock();
        SETTERLYLISTLOG(DEBUG) << "unlocking mTakeMutex done...";
        if (holdsPermit) {
            SETTERLYLISTLOG(DEBUG) << "Release semaphore after connection test.";
            semaphore->release();
        }
        // Outside the mutex: the replacement is added to this pool at once.
        if (replace) {
            SETTERLYLISTLOG(INFO) << "Now signaling to start a new setterly.";
            emit signalSetterlyKilled(entry->getGeneration());
        } else if (exited) {
            SETTERLYLISTLOG(INFO) << "The setterly had ended by itself with exit code " << exitCode;
            emit signalSetterlyExited(entry->getGeneration(), exitCode);
        }
    }
    return removed;
}

void SetterlyList::testEntries()
{
    SETTERLYLISTLOG(DEBUG) << "testEntries() called...";
    emit signalStopKeepAliveTimer();
    QList<QPointer<SetterlyEntry>> gen1;
    QList<QPointer<SetterlyEntry>> gen2;
    {
        QMutexLocker lock(&mTakeMutex);
        gen1 = mProcessListGen1;
        gen2 = mProcessListGen2;
    }
    const int removed = testEntrySet(gen1) + testEntrySet(gen2);
    int left;
    {
        QMutexLocker lock(&mTakeMutex);
        left = totalEntries();
    }
    if (removed >= 1)
        SETTERLYLISTLOG(WARNING) << "Test channel failed, " << removed << " entrys removed, residual entrys: " << left;
    if (left > 0)
        emit signalStartKeepAliveTimer();
}

bool SetterlyList::isEnding(int generation) const
{
    if (mEnding.load())
        return true;
    if (generation == SetterlyEntry::Gen1)
        return mSemaphoreGen1.isClosed();
    if (generation == SetterlyEntry::Gen2)
        return mSemaphoreGen2.isClosed();
    return false;
}

void SetterlyList::removeAllSetterlys()
{
    QList<SetterlyEntry *> unusable;
    // While the workers are told to end and awaited, the process's end (the loader's limit after a
    // termination request) waits for them: a worker whose print manager is gone before it was told
    // to end takes that for a lost connection and logs a fault. Each worker may take the wait for
    // its close, a termination and a kill.
    const auto workerEnd = [this] {
        return std::chrono::milliseconds(qMax(0, mWaits.closeAwait) + 2 * qMax(0, mWaits.terminate) + 1000);
    };
    auto workersLeft = [this] {
        QMutexLocker lock(&mTakeMutex);
        return qMax(1, int(totalEntries()));
    };
    ZAVEndGrace::Hold endHold(QStringLiteral("the formatting workers being ended"), workersLeft() * workerEnd());
    {
        QMutexLocker lock(&mTakeMutex);
        SETTERLYLISTLOG(INFO) << "Remove and delete all Setterlys (Entries Gen 1: " << mProcessListGen1.size()
                              << "/ Gen 2: " << mProcessListGen2.size() << ")";
        mEnding = true;
        // Workers that never connected, or were given back defect, hold no permit a taker could
        // wait for: they are removed at once.
        for (const auto *set : {&mProcessListGen1, &mProcessListGen2})
            for (const QPointer<SetterlyEntry> &entry : *set)
                if (entry
                    && (entry->getStatus() == SetterlyEntry::ProcessUninitialized
                        || entry->getStatus() == SetterlyEntry::ProcessDefect))
                    unusable.append(entry);
    }
    // Transformation threads waiting for a worker go away empty-handed.
    mSemaphoreGen1.close();
    mSemaphoreGen2.close();
    for (SetterlyEntry *entry : unusable)
        remove(entry);

    auto endGeneration = [&](SetterlyEntry::FopGen generation) {
        for (;;) {
            {
                QMutexLocker lock(&mTakeMutex);
                if (setOf(generation)->isEmpty())
                    return;
            }
            if (generation == SetterlyEntry::Gen1)
                SETTERLYLISTLOG(INFO) << "Try to end Setterly Generation 1";
            // Waits for workers busy with jobs to be given back.
            SetterlyEntry *entry = take(generation, true);
            if (!entry)
                continue;
            QProcess *process = entry->getProcess();
            SETTERLYLISTLOG(INFO) << "Send end command to Setterly with ID " << entry->getId() << " and PID "
                                  << QString::number(process ? process->processId() : 0);
            IpcCmd send;
            IpcCmd receive;
            send.setCommand(IpcCmd::Close);
            ThreadPrtJobTrnsfrm::sendDataToProcess(entry->getDataChannel(), send, receive, 0);
            if (generation == SetterlyEntry::Gen1 && process && process->state() != QProcess::NotRunning) {
                process->disconnect();
                process->waitForFinished(mWaits.closeAwait);
            }
            remove(entry);
            endHold.renew(workersLeft() * workerEnd());
        }
    };
    endGeneration(SetterlyEntry::Gen1);
    endGeneration(SetterlyEntry::Gen2);
    mEnding = false;
    SETTERLYLISTLOG(INFO) << "Remove FOP Sockets finished";
}
