#pragma once
// The pool of formatting-objects workers. The job-list thread adds a worker when it starts its
// process and hands it to the pool once it has connected back; transformation threads take a free
// worker of the generation a job needs and give it back afterwards. A keep-alive test removes
// workers whose channel no longer answers. The pool is the one object several threads share: one
// counting semaphore per generation counts the free workers, a mutex guards states and sets.
//
// Permits and free entries stay in step: a permit exists only for a free entry (a defect entry
// given back adds none, removing a free entry takes its permit back), and a taker whose permit
// finds no free entry drops it and waits again. When the pool ends its workers, waiting takers
// are woken and come back empty-handed.
//
// An entry handed out stays whole until its taker gives it back: removing it meanwhile takes it
// out of the pool and ends its process at once (so the taker's exchange fails soon), but its
// channel is closed and the entry deleted only after the give-back. The pool itself stays until
// every entry handed out has come back.

#include "setterlyentry.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QWaitCondition>

#include <atomic>

class QTimer;

// The waits of the worker side, in ms; tests shorten them.
struct SetterlyWaits
{
    int take = 30000;            // one round of waiting for a free worker
    int testInterval = 10000;    // keep-alive test period
    int keepAliveAnswer = 2000;  // answer to a keep-alive command
    int terminate = 3000;        // a terminated worker process to end
    int closeAwait = 5000;       // a worker told to close to end
    int initAnswer = 10000;      // the token and the answer to the initialisation command
    int connectBack = 30000;     // a started worker to connect back and show its token
    int quickEnd = 10000;        // a worker ending sooner than this after its start is restarted with a pause
    int restartPauseFirst = 1000;
    int restartPauseMax = 60000;
};

namespace TyphorInternal {

// A counting semaphore whose waiters can be sent away.
class SetterlySemaphore
{
public:
    enum Result { Acquired, TimedOut, Closed };
    // Waits at most ms for a permit; a closed semaphore sends waiters away unless ignoreClosed.
    Result acquire(int ms, bool ignoreClosed);
    bool tryAcquire();
    void release();
    int available() const;
    bool isClosed() const;
    void close();
    void open();

private:
    mutable QMutex mMutex;
    QWaitCondition mCondition;
    int mPermits = 0;
    bool mClosed = false;
};

} // namespace TyphorInternal

class SetterlyList : public QObject
{
    Q_OBJECT

public:
    explicit SetterlyList(QObject *parent = nullptr);
    ~SetterlyList() override;

    static SetterlyWaits defaultWaits();
    static void setDefaultWaits(const SetterlyWaits &waits);

    SetterlyEntry *add(QProcess *process, SetterlyEntry::FopGen generation, uint id);
    SetterlyEntry *findById(uint id);
    SetterlyEntry *findByChannel(const COMDataChannel *channel);
    SetterlyEntry *findByProcess(const QProcess *process);
    void remove(SetterlyEntry *entry);
    int entryCount(int generation);
    // A free worker of the generation, now in use; null when the generation has no workers, when
    // the value is no generation, or when the pool is ending its workers or going away. In the
    // last two cases *ending is set: the caller must not use the pool any more for this job (a
    // pool going away waits in its destructor only for the takers inside it).
    SetterlyEntry *takeProcess(int generation, bool *ending = nullptr);
    // Gives a taken worker back; defect marks it broken (never handed out again, removed by the
    // next keep-alive test).
    void giveProcess(SetterlyEntry *entry, bool defect = false);
    // Takes a worker out of service while the job list waits for it to end by itself: it is
    // marked defect and awaiting its end (the keep-alive test leaves it alone), a free one's
    // permit goes with it, and its channel is closed (a taken one's when it is given back).
    void markDefect(SetterlyEntry *entry);
    // Entries handed out and not given back yet (for tests and diagnostics).
    int heldEntries() const;
    // Permits of a generation that no taker holds (for tests and diagnostics).
    int freePermits(int generation) const;
    // Takers inside takeProcess at the moment (for tests and diagnostics).
    int takersInside() const;
    bool isKeepAliveTimerActive() const;
    // True while the pool ends its workers, and after it ended them until a worker is added again:
    // takers of the generation come back empty-handed.
    bool isEnding(int generation) const;

signals:
    void signalSetterlyKilled(SetterlyEntry::FopGen generation);
    // A worker the keep-alive test ended had ended by itself first, with this exit code (as the
    // process reports it): the job list reads it as it reads every worker's end.
    void signalSetterlyExited(SetterlyEntry::FopGen generation, int exitCode);
    void signalStartKeepAliveTimer();
    void signalStopKeepAliveTimer();

public slots:
    void testEntries();
    void removeAllSetterlys();

private:
    SetterlyEntry *take(int generation, bool forShutdown, bool *ending = nullptr);
    int testEntrySet(const QList<QPointer<SetterlyEntry>> &entries);
    void lockTake();
    void unlockTake();
    QList<QPointer<SetterlyEntry>> *setOf(int generation);
    TyphorInternal::SetterlySemaphore *semaphoreOf(int generation);
    int totalEntries() const;
    // How the process of an entry taken out of the pool ended.
    struct ProcessEnd
    {
        bool hadProcess = false;
        bool endedByItself = false;  // a normal exit of its own, before or during the wait
        int exitCode = 0;
    };
    // Ends the process of an entry taken out of the pool: terminate, wait, kill; and reads how it
    // ended.
    ProcessEnd endProcess(SetterlyEntry *entry);
    // Closes the channel of an entry out of the pool and deletes the entry later.
    static void dispose(SetterlyEntry *entry);
    // In the pool's thread: the last steps for entries given back after they were taken out.
    void disposeGivenBack();

    QList<QPointer<SetterlyEntry>> mProcessListGen1;
    QList<QPointer<SetterlyEntry>> mProcessListGen2;
    // Taken out of the pool while a taker held them; disposed of once given back.
    QList<QPointer<SetterlyEntry>> mRemovedWhileHeld;
    QList<QPointer<SetterlyEntry>> mToDispose;
    // Entries out of service whose channel is closed once their taker gave them back.
    QList<QPointer<SetterlyEntry>> mToClose;
    // Entries handed out and not given back; the destructor waits for them (under mTakersMutex).
    int mHeld = 0;
    TyphorInternal::SetterlySemaphore mSemaphoreGen1;
    TyphorInternal::SetterlySemaphore mSemaphoreGen2;
    mutable QMutex mTakeMutex;
    QTimer *mKeepAliveTimer;
    const SetterlyWaits mWaits;
    std::atomic<bool> mEnding{false};
    // Takers inside take(): the destructor sends them away and waits until they have left.
    mutable QMutex mTakersMutex;
    QWaitCondition mTakersLeft;
    int mTakers = 0;
};
