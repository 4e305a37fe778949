// The worker pool and the send primitive, with in-process workers on loopback channels: a scripted
// worker answers in a thread of its own, as a worker process would while the pool's thread
// blocks in a synchronous exchange.
#include "comdata.h"
#include "comdatachannel.h"
#include "comlistenserver.h"
#include "ipccmd.h"
#include "setterlyentry.h"
#include "setterlylist.h"
#include "threadprtjobtrnsfrm.h"

#include <QAtomicInt>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include "testsupport.h"

namespace {

// Numbers the close commands across all workers, which run in different threads, hence atomic. The
// first number handed out is 1, so 0 can stand for "no close command yet".
std::atomic<int> gSequence{0};

// The worker's end of one channel, answering from its own thread.
class ScriptedWorker : public QObject
{
public:
    // What the worker does with a request: reply properly, reply under another job name, stay
    // quiet, reply late while sending keep-alives, or reply with the last bytes missing. Close
    // commands are handled the same way in all modes.
    enum Mode { Answer, ForeignName, Silent, KeepAliveThenAnswer, Truncated };

    // The thread must run an event loop before connectTo() is called, because that call waits for
    // a function executed there.
    explicit ScriptedWorker(Mode mode) : mMode(mode)
    {
        mThread.start();
        moveToThread(&mThread);
    }
    // The channel lives in the worker's thread and is closed and deleted there. The blocking call
    // needs that thread's event loop, so quit() may only follow it, and the destructor must run in
    // another thread or it would deadlock.
    ~ScriptedWorker() override
    {
        QMetaObject::invokeMethod(
            this,
            [this]() {
                // Null when connectTo() was never called.
                if (mClient) {
                    mClient->closeChannel(1000);
                    delete mClient;
                }
            },
            Qt::BlockingQueuedConnection);
        mThread.quit();
        // A QThread must not be destroyed while it is still running, so the end is awaited before
        // the members go.
        mThread.wait();
    }
    // Connects to the server; the server side announces its channel.
    void connectTo(int port)
    {
        // Creating the channel inside the worker's thread gives it that thread's affinity. The
        // call returns once the greeting has been handed to the channel, which does not mean that
        // the server has accepted the connection yet.
        QMetaObject::invokeMethod(
            this,
            [this, port]() {
                mClient = new COMDataChannel(COMChannel::COMOptions(COMChannel::DataChannel),
                                             QStringLiteral("HOST=127.0.0.1#SEP#PORT=%1").arg(port));
                // Connected before start() so that no early data is missed; with this object as
                // context the handler runs in the worker's thread.
                QObject::connect(mClient, &COMDataChannel::signalReceiveData, this,
                                 [this](COMDataContainer::DataStates states, COMData data) { received(states, data); });
                mClient->start();
                mClient->sendData(COMData(QByteArray("hello"), false));
            },
            Qt::BlockingQueuedConnection);
    }
    int closeSequence() const { return mCloseSequence; }
    // Evaluated when the close command arrives (from the worker's thread).
    void setCloseProbe(std::function<int()> probe) { mCloseProbe = std::move(probe); }
    // Stays -1 until the probe has run, which keeps "not run" apart from a count of 0.
    int closeProbeResult() const { return mCloseProbeResult; }
    // Counts every command that could be decoded, Close and keep-alive tests included, even when
    // the worker stays silent.
    int commands() const { return mCommands; }

private:
    void received(COMDataContainer::DataStates states, const COMData &data)
    {
        // Partial deliveries and bare keep-alives are no commands and must not be counted or
        // answered.
        if (!(states & COMDataContainer::DataComplete) || (states & COMDataContainer::DataKeepAlive))
            return;
        IpcCmd cmd;
        if (!cmd.decode(data.getData()))
            return;
        ++mCommands;
        if (cmd.getCommand() == IpcCmd::Close) {
            // The probe result is stored before the sequence number. A test that waits for
            // closeSequence() to become positive can then read the result without a further wait.
            if (mCloseProbe)
                mCloseProbeResult = mCloseProbe();
            mCloseSequence = ++gSequence;
            return;
        }
        if (mMode == Silent)
            return;
        // The request object is reused for the reply, so the job name travels back unchanged; only
        // the command code is replaced. A keep-alive test gets its own kind of answer.
        if (cmd.getCommand() == IpcCmd::KeepAlive)
            cmd.setCommand(IpcCmd::KeepAliveAnswer);
        else
            cmd.setCommand(IpcCmd::PrintJobDone);
        if (mMode == ForeignName)
            cmd.setJobName(QStringLiteral("another job"));
        // Shared ownership, because the delayed reply below outlives this function.
        auto answer = std::make_shared<COMData>(false);
        *answer << cmd;
        // Shortens the encoded bytes, so the message arrives complete as a transfer but cannot be
        // decoded as a whole command.
        if (mMode == Truncated)
            answer->getDataArray().chop(2);
        if (mMode == KeepAliveThenAnswer) {
            // Formats for three waits of the sender, sending keep-alives meanwhile.
            mClient->startKeepAlive(50);
            // With this object as context the timer fires in the worker's thread, where the
            // channel belongs. The keep-alives end before the reply goes out.
            QTimer::singleShot(3000, this, [this, answer]() {
                mClient->stopKeepAlive();
                mClient->sendData(*answer);
            });
            return;
        }
        mClient->sendData(*answer);
    }

    Mode mMode;
    QThread mThread;
    // Created, used and deleted in the worker's thread only.
    COMDataChannel *mClient = nullptr;
    // This and the other atomic results are written in the worker's thread and read by the test's
    // thread.
    std::atomic<int> mCloseSequence{0};
    std::atomic<int> mCommands{0};
    std::function<int()> mCloseProbe;
    std::atomic<int> mCloseProbeResult{-1};
};

// A listen server whose accepted channels are handed out in order.
class ChannelSource : public QObject
{
public:
    // Port 0 leaves the choice of a free port to the system, so parallel test runs do not collide;
    // connectWorker() asks the server for the real number.
    ChannelSource()
        : mServer(COMChannel::COMOptions(COMChannel::ListenServer), QStringLiteral("DATACHANNEL LOCALHOST PORT=0"))
    {
        connect(&mServer, &COMListenServer::signalIncomingDataChannel, this, [this](COMDataChannel *channel) {
            channel->start();
            mChannels << channel;
        });
    }
    // A scripted worker and the pool's end of its channel.
    COMDataChannel *connectWorker(ScriptedWorker *worker)
    {
        // The new channel is recognised by the list growing, so workers must be connected one
        // after the other. qWaitFor() keeps the events running that deliver the server's signal;
        // after 5 seconds without a channel the result is null.
        const int before = mChannels.size();
        worker->connectTo(mServer.getConnectionUrl().port());
        if (!QTest::qWaitFor([&]() { return mChannels.size() > before; }, 5000))
            return nullptr;
        return mChannels.last();
    }

private:
    COMListenServer mServer;
    // Guarded pointers, so a channel deleted elsewhere leaves a null entry instead of a dangling
    // one.
    QList<QPointer<COMDataChannel>> mChannels;
};

} // namespace

// Covers the send primitive first, then the pool's bookkeeping: entries enter by add(), become
// available by giveProcess() and are lent out by takeProcess(), with one permit per free entry in
// each generation. Later tests cover the keep-alive test, the orderly end of all workers and the
// deletion of a pool with a taker still waiting. Most entries have neither process nor channel,
// since the bookkeeping needs none.
class tst_SetterlyList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sendWithoutWaiting();
    void sendAndReceive_data();
    void sendAndReceive();
    void sendWithoutChannel();
    void takeForUnknownGeneration();
    void takeForEmptyGeneration();
    void takeAndGiveFromSeveralThreads();
    void permitsFollowFreeEntries();
    void defectEntryNeverHandedOutAgain();
    void keepAliveTestRemovesOnlyFailingFreeEntries();
    void keepAliveTimerFollowsEntries();
    void endingAllWorkers();
    void waitersWokenByShutdown();
    void poolGoingAwayWaitsForItsTakers();

private:
    SetterlyEntry *addFree(SetterlyList &pool, SetterlyEntry::FopGen generation, COMDataChannel *channel = nullptr);
    // Counts on over all entries made by a test, so that findById() cannot meet the same id twice.
    uint mNextId = 0;
};

// Runs before each test, so the very long take wait that two tests set does not carry over to the
// next one. The defaults must be in place before a pool is created.
void tst_SetterlyList::init()
{
    SetterlyWaits waits;
    waits.take = 300;
    waits.testInterval = 100000; // the tests run the keep-alive test themselves
    waits.keepAliveAnswer = 500;
    waits.terminate = 2000;
    waits.closeAwait = 2000;
    SetterlyList::setDefaultWaits(waits);
}

SetterlyEntry *tst_SetterlyList::addFree(SetterlyList &pool, SetterlyEntry::FopGen generation, COMDataChannel *channel)
{
    SetterlyEntry *entry = pool.add(nullptr, generation, mNextId++);
    // The channel is set before the entry is given to the pool, because from then on another
    // thread may take it.
    entry->setDataChannel(channel);
    pool.giveProcess(entry);
    return entry;
}

void tst_SetterlyList::sendWithoutWaiting()
{
    ChannelSource source;
    ScriptedWorker worker(ScriptedWorker::Answer);
    COMDataChannel *channel = source.connectWorker(&worker);
    QVERIFY(channel);
    IpcCmd send;
    send.setCommand(IpcCmd::Nop);
    IpcCmd receive;
    receive.setJobName(QStringLiteral("untouched"));
    // With a time-out of 0 the call succeeds once the command is sent and leaves the receiving
    // object alone, although this worker does reply.
    QVERIFY(ThreadPrtJobTrnsfrm::sendDataToProcess(channel, send, receive, 0));
    QCOMPARE(receive.getJobName(), QStringLiteral("untouched"));
    // Nothing was awaited, so the command may still be on its way and the count has to be polled.
    ZAV_TRY_COMPARE(worker.commands(), 1);
}

void tst_SetterlyList::sendAndReceive_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<bool>("result");
    // The answer ends the wait: its bound only has to outlast a loaded machine.
    QTest::newRow("an answer with the request's name") << int(ScriptedWorker::Answer) << 60000 << true;
    QTest::newRow("an answer with a foreign job name") << int(ScriptedWorker::ForeignName) << 2000 << false;
    QTest::newRow("no answer within the time-out") << int(ScriptedWorker::Silent) << 200 << false;
    QTest::newRow("an answer cut short") << int(ScriptedWorker::Truncated) << 2000 << false;
    // The reply comes after 3000 ms against a time-out of 1000 ms. The exchange can only succeed
    // if the keep-alives, sent every 50 ms, restart the wait.
    QTest::newRow("keep-alives stretch the wait until the answer")
        << int(ScriptedWorker::KeepAliveThenAnswer) << 1000 << true;
}

void tst_SetterlyList::sendAndReceive()
{
    QFETCH(int, mode);
    QFETCH(int, timeout);
    QFETCH(bool, result);
    ChannelSource source;
    ScriptedWorker worker(static_cast<ScriptedWorker::Mode>(mode));
    COMDataChannel *channel = source.connectWorker(&worker);
    QVERIFY(channel);
    IpcCmd send;
    send.setJobName(QStringLiteral("LAYOUT-OUTQ-ID1 "));
    send.setXmlData("<x/>");
    IpcCmd receive;
    // Blocks the test's thread until a reply or the time-out; the worker can still answer because
    // it has its own thread.
    QCOMPARE(ThreadPrtJobTrnsfrm::sendDataToProcess(channel, send, receive, timeout), result);
    if (result) {
        // Checked for success only; nothing is promised about the receiving object after a
        // failure.
        QCOMPARE(receive.getJobName(), send.getJobName());
        QCOMPARE(receive.getCommand(), int(IpcCmd::PrintJobDone));
    }
}

void tst_SetterlyList::sendWithoutChannel()
{
    IpcCmd send;
    IpcCmd receive;
    // A missing channel makes both forms fail, the one that only sends and the one that waits.
    QVERIFY(!ThreadPrtJobTrnsfrm::sendDataToProcess(nullptr, send, receive, 0));
    QVERIFY(!ThreadPrtJobTrnsfrm::sendDataToProcess(nullptr, send, receive, 100));
}

void tst_SetterlyList::takeForUnknownGeneration()
{
    SetterlyList pool;
    addFree(pool, SetterlyEntry::Gen1);
    QVERIFY(!pool.takeProcess(3));
    QVERIFY(!pool.takeProcess(0));
    // An unknown generation counts as -1, whereas a known one without entries counts as 0.
    QCOMPARE(pool.entryCount(3), -1);
}

void tst_SetterlyList::takeForEmptyGeneration()
{
    SetterlyList pool;
    addFree(pool, SetterlyEntry::Gen1);
    // A generation without entries yields null and does not borrow from the other one, whose
    // permit stays untouched.
    QVERIFY(!pool.takeProcess(SetterlyEntry::Gen2));
    QCOMPARE(pool.freePermits(SetterlyEntry::Gen1), 1);
}

void tst_SetterlyList::takeAndGiveFromSeveralThreads()
{
    SetterlyList pool;
    QList<SetterlyEntry *> gen1{addFree(pool, SetterlyEntry::Gen1), addFree(pool, SetterlyEntry::Gen1)};
    SetterlyEntry *gen2 = addFree(pool, SetterlyEntry::Gen2);
    // One counter per entry, telling how many threads hold it. The hash is filled before the
    // threads start and only read afterwards, so it needs no lock.
    QHash<SetterlyEntry *, QAtomicInt *> holders;
    QAtomicInt h1, h2, h3;
    holders.insert(gen1[0], &h1);
    holders.insert(gen1[1], &h2);
    holders.insert(gen2, &h3);
    std::atomic<int> overlaps{0};
    std::atomic<int> wrongGeneration{0};
    std::atomic<int> nulls{0};
    QList<QThread *> threads;
    for (int t = 0; t < 6; ++t) {
        // Threads 2 and 5 compete for the single Gen2 entry, the other four for the two Gen1
        // entries, so there are always more takers than workers.
        const SetterlyEntry::FopGen generation = t % 3 == 2 ? SetterlyEntry::Gen2 : SetterlyEntry::Gen1;
        threads << QThread::create([&, generation]() {
            for (int i = 0; i < 200; ++i) {
                SetterlyEntry *entry = pool.takeProcess(generation);
                if (!entry) {
                    ++nulls;
                    continue;
                }
                if (entry->getGeneration() != generation)
                    ++wrongGeneration;
                // fetchAndAddOrdered() returns the old value; anything but 0 means that another
                // thread holds the same entry at this moment.
                if (holders.value(entry)->fetchAndAddOrdered(1) != 0)
                    ++overlaps;
                QThread::yieldCurrentThread();
                // The counter goes down before the entry is returned. The other way round, the
                // next taker could still find 1 and report a false overlap.
                holders.value(entry)->fetchAndAddOrdered(-1);
                pool.giveProcess(entry);
            }
        });
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    QCOMPARE(overlaps.load(), 0);
    QCOMPARE(wrongGeneration.load(), 0);
    QCOMPARE(nulls.load(), 0);
    // After 6 times 200 rounds the permits must match the free entries again; a lost or doubled
    // permit would show here.
    QCOMPARE(pool.freePermits(SetterlyEntry::Gen1), 2);
    QCOMPARE(pool.freePermits(SetterlyEntry::Gen2), 1);
}

void tst_SetterlyList::permitsFollowFreeEntries()
{
    SetterlyList pool;
    SetterlyEntry *uninitialised = pool.add(nullptr, SetterlyEntry::Gen1, mNextId++);
    // An entry that was only added is not available yet: it counts as an entry but brings no
    // permit until it is given.
    QCOMPARE(pool.freePermits(SetterlyEntry::Gen1), 0);
    SetterlyEntry *free = addFree(pool, SetterlyEntry::Gen1);
    QCOMPARE(pool.freePermits(SetterlyEntry::Gen1), 1);
    // A second return of a free worker adds nothing.
    pool.giveProcess(free);
    QCOMPARE(pool.freePermits(SetterlyEntry::Gen1), 1);
    // An entry the pool does not know adds nothing either.
    SetterlyEntry stranger(nullptr, SetterlyEntry::Gen1, 999);
    pool.giveProcess(&stranger);
    QCOMPARE(pool.freePermits(SetterlyEntry::Gen1), 1);
    // Removing a free worker takes its permit with it.
    pool.remove(free);
    QCOMPARE(pool.freePermits(SetterlyEntry::Gen1), 0);
    // The entry that was never given is still there, which shows that entries and permits are
    // counted separately.
    QCOMPARE(pool.entryCount(SetterlyEntry::Gen1), 1);
    pool.remove(uninitialised);
    QCOMPARE(pool.entryCount(SetterlyEntry::Gen1), 0);
}

void tst_SetterlyList::defectEntryNeverHandedOutAgain()
{
    SetterlyList pool;
    addFree(pool, SetterlyEntry::Gen1);
    SetterlyEntry *entry = pool.takeProcess(SetterlyEntry::Gen1);
    QVERIFY(entry);
    // The status is set while the entry is still held. Giving it back must keep this status and
    // not turn the entry into a free one.
    entry->setStatus(SetterlyEntry::ProcessDefect);
    pool.giveProcess(entry);
    QCOMPARE(pool.freePermits(SetterlyEntry::Gen1), 0);

    // A taker waits, since the defect worker is no free worker; the keep-alive test removes the
    // defect one without an exchange, and the taker ends empty-handed once the set is empty.
    std::atomic<bool> done{false};
    // A non-null marker that is never dereferenced, so a null at the end proves that takeProcess()
    // returned and its result was stored.
    SetterlyEntry *taken = reinterpret_cast<SetterlyEntry *>(1);
    std::unique_ptr<QThread> taker(QThread::create([&]() {
        taken = pool.takeProcess(SetterlyEntry::Gen1);
        done = true;
    }));
    taker->start();
    pool.testEntries();
    QCOMPARE(pool.entryCount(SetterlyEntry::Gen1), 0);
    ZAV_TRY_VERIFY(done.load());
    QVERIFY(taker->wait(5000));
    QCOMPARE(taken, nullptr);
}

void tst_SetterlyList::keepAliveTestRemovesOnlyFailingFreeEntries()
{
    ChannelSource source;
    ScriptedWorker answering(ScriptedWorker::Answer);
    ScriptedWorker silent(ScriptedWorker::Silent);
    SetterlyList pool;
    QSignalSpy killed(&pool, &SetterlyList::signalSetterlyKilled);
    // Guarded pointers, because the pool deletes the entries it removes and the test wants to see
    // that happen.
    QPointer<SetterlyEntry> good = addFree(pool, SetterlyEntry::Gen1, source.connectWorker(&answering));
    QPointer<SetterlyEntry> quiet = addFree(pool, SetterlyEntry::Gen1, source.connectWorker(&silent));
    QPointer<SetterlyEntry> noChannel = addFree(pool, SetterlyEntry::Gen2);
    QPointer<SetterlyEntry> uninitialised = pool.add(nullptr, SetterlyEntry::Gen2, mNextId++);
    QPointer<SetterlyEntry> busy = addFree(pool, SetterlyEntry::Gen2);
    // Both usable Gen2 entries are taken, in the order they were given, and only the first is
    // returned. This leaves one free, one in use and one uninitialised entry in that generation.
    QCOMPARE(pool.takeProcess(SetterlyEntry::Gen2), noChannel.data());
    QCOMPARE(pool.takeProcess(SetterlyEntry::Gen2), busy.data());
    pool.giveProcess(noChannel);
    QCOMPARE(pool.freePermits(SetterlyEntry::Gen2), 1);

    pool.testEntries();
    QCOMPARE(pool.entryCount(SetterlyEntry::Gen1), 1);
    QCOMPARE(pool.findById(good->getId()), good.data());
    // The removed entries are still read here for their ids; their deletion comes later and is
    // awaited further down.
    QVERIFY(!pool.findById(quiet->getId()));
    QVERIFY(!pool.findById(noChannel->getId()));
    QCOMPARE(pool.findById(uninitialised->getId()), uninitialised.data());
    QCOMPARE(pool.findById(busy->getId()), busy.data());
    QCOMPARE(good->getStatus(), SetterlyEntry::ProcessFree);
    QCOMPARE(busy->getStatus(), SetterlyEntry::ProcessInUse);
    // Exactly one exchange took place with the answering worker, so it was tested once and nothing
    // else was sent to it.
    QCOMPARE(answering.commands(), 1);
    // The tested worker's permit is back, the removed ones' are gone; no process had to be killed.
    QCOMPARE(pool.freePermits(SetterlyEntry::Gen1), 1);
    QCOMPARE(pool.freePermits(SetterlyEntry::Gen2), 0);
    // The removed entries have no process behind them, so no kill may be signalled.
    QCOMPARE(killed.count(), 0);
    ZAV_TRY_VERIFY(!quiet && !noChannel);
    // Its taker is done with it.
    pool.giveProcess(busy);
}

void tst_SetterlyList::keepAliveTimerFollowsEntries()
{
    SetterlyList pool;
    QVERIFY(!pool.isKeepAliveTimerActive());
    SetterlyEntry *entry = pool.add(nullptr, SetterlyEntry::Gen1, mNextId++);
    // The timer's state is polled after adding and after removing, as it need not change within
    // the call itself.
    ZAV_TRY_VERIFY(pool.isKeepAliveTimerActive());
    pool.remove(entry);
    ZAV_TRY_VERIFY(!pool.isKeepAliveTimerActive());
}

void tst_SetterlyList::endingAllWorkers()
{
    ChannelSource source;
    ScriptedWorker gen1a(ScriptedWorker::Answer);
    ScriptedWorker gen1b(ScriptedWorker::Answer);
    ScriptedWorker gen2(ScriptedWorker::Answer);
    SetterlyList pool;
    addFree(pool, SetterlyEntry::Gen2, source.connectWorker(&gen2));
    addFree(pool, SetterlyEntry::Gen1, source.connectWorker(&gen1a));
    addFree(pool, SetterlyEntry::Gen1, source.connectWorker(&gen1b));
    pool.add(nullptr, SetterlyEntry::Gen1, mNextId++); // never connected
    pool.add(nullptr, SetterlyEntry::Gen2, mNextId++);
    // Gen1 before Gen2: when the Gen2 worker is told to close, no Gen1 worker is left.
    gen2.setCloseProbe([&pool]() { return pool.entryCount(SetterlyEntry::Gen1); });

    // A transformation holds one Gen1 worker and gives it back once the ending has begun (the
    // unconnected workers leave first).
    SetterlyEntry *held = pool.takeProcess(SetterlyEntry::Gen1);
    QVERIFY(held);
    // The ending runs in the test's thread and has to wait for the held worker, so the return must
    // come from another thread.
    std::unique_ptr<QThread> transformation(QThread::create([&]() {
        // Gen1 starts with three entries, two connected and one not. A count of 2 or less shows
        // that the unconnected one has gone and the ending is under way.
        const bool begun = QTest::qWaitFor([&]() { return pool.entryCount(SetterlyEntry::Gen1) <= 2; }, 10000);
        Q_UNUSED(begun)
        pool.giveProcess(held);
    }));
    transformation->start();
    pool.removeAllSetterlys();
    QVERIFY(transformation->wait(10000));
    QCOMPARE(pool.entryCount(SetterlyEntry::Gen1), 0);
    QCOMPARE(pool.entryCount(SetterlyEntry::Gen2), 0);
    // Close commands are not answered, so their arrival is awaited here. The Gen2 number becoming
    // positive also means that its probe result is available.
    ZAV_TRY_VERIFY(gen1a.closeSequence() > 0 && gen1b.closeSequence() > 0 && gen2.closeSequence() > 0);
    // 0 proves that the probe ran and found no Gen1 entry; -1 would mean that it never ran.
    QCOMPARE(gen2.closeProbeResult(), 0);
}

void tst_SetterlyList::waitersWokenByShutdown()
{
    SetterlyWaits waits = SetterlyList::defaultWaits();
    // Far longer than the test's own limits, so the taker can only return in time because the
    // shutdown ends its wait.
    waits.take = 600000;
    SetterlyList::setDefaultWaits(waits);
    SetterlyList pool;
    // The entry is never given, so there is no permit, but the generation is not empty either; a
    // taker therefore waits for it instead of failing at once.
    pool.add(nullptr, SetterlyEntry::Gen2, mNextId++);
    std::atomic<bool> done{false};
    SetterlyEntry *taken = reinterpret_cast<SetterlyEntry *>(1);
    std::unique_ptr<QThread> taker(QThread::create([&]() {
        taken = pool.takeProcess(SetterlyEntry::Gen2);
        done = true;
    }));
    taker->start();
    pool.removeAllSetterlys();
    ZAV_TRY_VERIFY(done.load());
    QVERIFY(taker->wait(5000));
    QCOMPARE(taken, nullptr);
}

void tst_SetterlyList::poolGoingAwayWaitsForItsTakers()
{
    // A job waits for a worker while the job list ends and deletes its pool: the woken taker is
    // still inside the pool, and its caller must learn that the pool is going.
    SetterlyWaits waits = SetterlyList::defaultWaits();
    waits.take = 600000;
    SetterlyList::setDefaultWaits(waits);
    // Allocated on the heap because the test deletes it while another thread is still inside one
    // of its methods.
    auto *pool = new SetterlyList;
    pool->add(nullptr, SetterlyEntry::Gen2, mNextId++);
    std::atomic<bool> ending{false};
    SetterlyEntry *taken = reinterpret_cast<SetterlyEntry *>(1);
    std::unique_ptr<QThread> taker(QThread::create([&]() {
        bool flag = false;
        // The flag tells the caller why it got nothing: true means that the pool is ending, which
        // a null result alone does not say.
        taken = pool->takeProcess(SetterlyEntry::Gen2, &flag);
        ending = flag;
    }));
    taker->start();
    // Makes sure that the taker is really inside the pool; otherwise the deletion could come first
    // and the thread would call into a destroyed object.
    ZAV_TRY_COMPARE(pool->takersInside(), 1);
    // The destructor must wake the taker and wait until it has left, since the taker still uses
    // the pool's members on its way out.
    delete pool;
    QVERIFY(taker->wait(10000));
    // Read only after the thread has been joined, so the plain pointer needs no synchronisation of
    // its own.
    QCOMPARE(taken, nullptr);
    QVERIFY(ending.load());
}

// No widgets are used, so a QCoreApplication is enough and no display is needed; its event loop
// still serves the channels and timers.
QTEST_GUILESS_MAIN(tst_SetterlyList)
#include "tst_setterlylist.moc"
