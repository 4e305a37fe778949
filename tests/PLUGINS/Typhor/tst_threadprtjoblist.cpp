// The job-list thread's states and the stop handshake between a caller and the thread; its
// job list with the hand-over in order of arrival, status changes and clean-up, housekeeping,
// the connections it opens, the print server and the feedback queue.
#include "comlistenserver.h"
#include "fakeoutqconnection.h"
#include "logfilethread.h"
#include "logfolder.h"
#include "logmodule.h"
#include "queuedspy.h"
#include "testsupport.h"
#include "threadprtjoblist.h"
#include "typhorctrl.h"
#include "zavconfig.h"

#include <QDirIterator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using States = QList<ThreadPrtJobList::State>;

// Qt Test runs the private slots in the order they are declared and on one object, so the members,
// and above all the log, carry over from one test and data row to the next.
class tst_ThreadPrtJobList : public QObject
{
    Q_OBJECT

private slots:
    void states_data();
    void states();
    void stopConfirmed_data();
    void stopConfirmed();
    void stopAlreadyReached();
    void timeOutWithoutStop();
    void secondCallerDropped();

    void promotion_data();
    void promotion();
    void statusChanges_data();
    void statusChanges();
    void statusChangeForUnknownJob();
    void housekeepingRetention_data();
    void housekeepingRetention();
    void housekeepingWaitAndStop();
    void housekeepingErrorFlags();
    void criticalConfiguration_data();
    void criticalConfiguration();
    void printManagerOpensOutqConnections();
    void connectionStates_data();
    void connectionStates();
    void printSessionConnection();
    void printServer_data();
    void printServer();
    void printServerPortInUse();
    void feedbackQueue();
    void feedbackDropped_data();
    void feedbackDropped();

private:
    void initList();
    QString logText();
    // Holds the configuration files and plugin folders of all tests and is deleted together with
    // the test object.
    QTemporaryDir mDir;
    ZavTest::LogFolder mLogs;
    // Owned here while the code under test works with raw pointers to both configurations. The
    // next initList() replaces them, so a list from an earlier test must not be used after that.
    std::unique_ptr<ZAVConfig> mGlobal;
    std::unique_ptr<ZAVConfig> mInstance;

    // Keeps a started thread and ends it on every way out of a test. A failed check returns early,
    // and destroying a QThread that still runs aborts the program, so the destructor quits the
    // event loop and waits first.
    struct Running
    {
        std::unique_ptr<ThreadPrtJobList> thread;
        ~Running()
        {
            if (thread) {
                thread->quit();
                thread->wait();
            }
        }
    };
    static void startThread(Running &r);
    // Needs initList() to have run in the same test, because mInstance is null before the first
    // call and replaced by each later one.
    void setSetting(const QString &key, const QVariant &value) { mInstance->setDefaultValue(key, value); }
};

namespace {

// A transformation thread that only records the jobs handed to it, in order.
class RecorderThread : public QThread
{
    Q_OBJECT
public:
    // Returns a copy made under the lock, so the test can poll while another thread is still
    // appending.
    QList<QString> taken()
    {
        QMutexLocker lock(&mMutex);
        return mTaken;
    }
public slots:
    // Records a job as queue and number, for example "Q1:0", the same form that the "=" events in
    // promotion_data() use.
    void enqueuePrtJob(PrtJob job)
    {
        QMutexLocker lock(&mMutex);
        mTaken.append(QString::fromLatin1(job.getOutq()) + QLatin1Char(':') + QString::number(job.getJobNumber()));
    }
signals:
    // The recorder never emits this. A job handed over therefore reports no progress, and
    // promotion() still finds it in state 1002 at the end.
    void signChangePrtJobStatus(PrtJob job);

private:
    QMutex mMutex;
    QList<QString> mTaken;
};

// Puts recorders in place of the transformation threads as long as it lives. Declare it before the
// list, so that the list is destroyed first and the recorders after it.
struct Recorders
{
    Recorders()
    {
        // The factory is set for the class, not for one list, and the lambda captures this object.
        // It must therefore be cleared before the object goes.
        ThreadPrtJobList::setTransformFactory([this](const QByteArray &, ThreadPrtJobList *) {
            auto *t = new RecorderThread;
            threads.append(t);
            return t;
        });
    }
    // Takes the factory back first, since it would otherwise point to a destroyed object. Each
    // recorder is then stopped and waited for before it is deleted, because a running QThread must
    // not be destroyed.
    ~Recorders()
    {
        ThreadPrtJobList::setTransformFactory({});
        for (RecorderThread *t : qAsConst(threads)) {
            t->quit();
            t->wait();
            delete t;
        }
    }
    // Joins the records recorder by recorder, in the order the threads were made. The order is
    // that of the hand-over only within one recorder.
    QStringList taken()
    {
        QStringList all;
        for (RecorderThread *t : qAsConst(threads))
            all += t->taken();
        return all;
    }
    QList<RecorderThread *> threads;
};

// Builds a job that is still downloading. The sequence number is one above the job number, and it
// is what the log shows: job 1 of Q1 appears as "L-Q1-ID2". With errors left at 0 no error is set.
PrtJob makeJob(const QByteArray &outq, qint64 id, int errors = 0)
{
    PrtJob job(true);
    job.setOutq(outq);
    job.setLayout("L");
    job.setJobNumber(quint64(id));
    job.setSequenceNumber(quint32(id + 1));
    job.setOutputFormat(QStringLiteral("PDF"));
    job.setState(PrtJob::Downloading);
    if (errors)
        job.setError(PrtJob::ErrorType(errors), QStringLiteral("broken"));
    return job;
}

} // namespace

// Gives each test and data row its own configuration files and plugin folder, numbered 1, 2, 3 and
// so on, so that no setting leaks from one row to the next. Call it before setSetting() and before
// the list is created.
void tst_ThreadPrtJobList::initList()
{
    static int number = 0;
    ++number;
    mGlobal = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("global%1.xml").arg(number)));
    mInstance = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("instance%1.xml").arg(number)));
    mInstance->setDefaultGroupPrefix(QStringLiteral("Instances/P"));
    TyphorCTRL plugin;
    plugin.setConfig(mGlobal.get(), mInstance.get());
    const QString pluginDir = mDir.filePath(QStringLiteral("plugin%1").arg(number));
    QDir().mkpath(pluginDir);
    plugin.setPluginPath(pluginDir);
    // The log is set up once for the whole run. All tests write to the same folder, so logText()
    // also returns lines of earlier tests, and a check needs a text or job number that no other
    // row produces.
    static bool logging = false;
    if (!logging) {
        LogModule::init({{QStringLiteral("InstanceLogPath"), mLogs.path()}, {QStringLiteral("logLevel"), 4}});
        logging = true;
    }
}

// Returns the whole log collected so far, after the log thread has written out what it holds. If
// that fails the text is empty, which fails a check for a line that must be there but not one for
// a line that must be missing. Pair the latter with the former, as statusChanges() does. The files
// are read in no fixed order.
QString tst_ThreadPrtJobList::logText()
{
    if (!LogFileThread::getInstance()->waitForFlushed())
        return QString();
    QString all;
    QDirIterator it(mLogs.path(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        all += QString::fromUtf8(ZavTest::readFile(it.next()));
    return all;
}

// Takes the state out of each recorded signState, in order. It accepts the base list type so that
// it serves both QSignalSpy and ZavTest::QueuedSpy.
static States seen(const QList<QList<QVariant>> &spy)
{
    States result;
    for (const QList<QVariant> &args : spy)
        result.append(args.at(0).value<ThreadPrtJobList::State>());
    return result;
}

// Returns once the thread has signalled Initialize. The checks in here leave only this helper, not
// the test that called it.
void tst_ThreadPrtJobList::startThread(Running &r)
{
    r.thread = std::make_unique<ThreadPrtJobList>(ThreadPrtJobList::PRTSVR, QStringLiteral("/jre"));
    // The object has to live in its own thread, otherwise queued calls to its slots would run in
    // the test's thread. The move must come before start().
    r.thread->moveToThread(r.thread.get());
    // Connected before start(), because the thread signals Initialize early in its run and a later
    // spy could miss it.
    ZavTest::QueuedSpy started(r.thread.get(), &ThreadPrtJobList::signState);
    r.thread->start();
    ZAV_TRY_VERIFY(!started.isEmpty());
    QCOMPARE(seen(started), States{ThreadPrtJobList::Initialize});
}

// Lists the states requested in turn, the ones that must be signalled and the one that must
// remain. A request for the state already reached gives no signal.
void tst_ThreadPrtJobList::states_data()
{
    QTest::addColumn<States>("requests");
    QTest::addColumn<States>("signalled");
    QTest::addColumn<ThreadPrtJobList::State>("last");
    using T = ThreadPrtJobList;
    QTest::newRow("running") << States{T::Running} << States{T::Running} << T::Running;
    QTest::newRow("same state twice") << States{T::Running, T::Running} << States{T::Running} << T::Running;
    // A new list is in Initialize already, so this request changes nothing and signals nothing.
    QTest::newRow("initialize again") << States{T::Initialize} << States{} << T::Initialize;
    QTest::newRow("printing then running")
        << States{T::Printing, T::Running} << States{T::Printing, T::Running} << T::Running;
    QTest::newRow("hold") << States{T::Running, T::Hold} << States{T::Running, T::Hold} << T::Hold;
    QTest::newRow("reconnect") << States{T::Reconnect, T::Running} << States{T::Reconnect, T::Running} << T::Running;
    QTest::newRow("stop") << States{T::Running, T::Stop} << States{T::Running, T::Stop} << T::Stop;
    // Nothing is listed: the stop that waits for unfinished jobs is complete at once.
    QTest::newRow("wait and stop")
        << States{T::Running, T::WaitAndStop} << States{T::Running, T::WaitAndStop, T::Stop} << T::Stop;
}

// The thread is never started here. The slot is called directly and has done its work on return,
// so the signals can be compared at once.
void tst_ThreadPrtJobList::states()
{
    QFETCH(States, requests);
    QFETCH(States, signalled);
    QFETCH(ThreadPrtJobList::State, last);
    ThreadPrtJobList thread(ThreadPrtJobList::PRTMNG, QStringLiteral("/jre"));
    QCOMPARE(thread.getCurrentState(), ThreadPrtJobList::Initialize);
    QCOMPARE(thread.getCoreType(), ThreadPrtJobList::PRTMNG);
    QSignalSpy spy(&thread, &ThreadPrtJobList::signState);
    for (ThreadPrtJobList::State s : requests)
        thread.slotSetState(s);
    QCOMPARE(seen(spy), signalled);
    QCOMPARE(thread.getCurrentState(), last);
}

// A timeout of 0 means no limit. The limit of 30000 ms lies well above the 10000 ms that
// stopConfirmed() allows, so a missed confirmation shows as a late return instead of passing as a
// time-out.
void tst_ThreadPrtJobList::stopConfirmed_data()
{
    QTest::addColumn<ThreadPrtJobList::State>("request");
    QTest::addColumn<ulong>("timeout");
    QTest::newRow("stop, no limit") << ThreadPrtJobList::Stop << ulong(0);
    QTest::newRow("stop") << ThreadPrtJobList::Stop << ulong(30000);
    QTest::newRow("wait and stop") << ThreadPrtJobList::WaitAndStop << ulong(30000);
}

void tst_ThreadPrtJobList::stopConfirmed()
{
    QFETCH(ThreadPrtJobList::State, request);
    QFETCH(ulong, timeout);
    Running r;
    startThread(r);
    // Queued, so that the slot runs in the started thread. The test goes on only when Running is
    // reached, so the stop is requested from a working state.
    QMetaObject::invokeMethod(r.thread.get(), "slotSetState", Qt::QueuedConnection,
                              Q_ARG(ThreadPrtJobList::State, ThreadPrtJobList::Running));
    ZAV_TRY_COMPARE(r.thread->getCurrentState(), ThreadPrtJobList::Running);
    QElapsedTimer timer;
    timer.start();
    // Blocks the test's thread until the other one confirms the stop. With WaitAndStop the
    // confirmation comes for the Stop that follows, which is immediate because no job is listed.
    r.thread->setState(request, timeout);
    QCOMPARE(r.thread->getCurrentState(), ThreadPrtJobList::Stop);
    QVERIFY2(timer.elapsed() < 10000, "the confirmation was missed");
}

void tst_ThreadPrtJobList::stopAlreadyReached()
{
    // The thread got to Stop before the caller began to wait: the caller returns at once, even
    // without a time limit.
    Running r;
    startThread(r);
    QMetaObject::invokeMethod(r.thread.get(), "slotSetState", Qt::QueuedConnection,
                              Q_ARG(ThreadPrtJobList::State, ThreadPrtJobList::Stop));
    ZAV_TRY_COMPARE(r.thread->getCurrentState(), ThreadPrtJobList::Stop);
    QElapsedTimer timer;
    timer.start();
    // With no limit, a caller that waited only for a future confirmation would hang here, since
    // the thread has nothing left to announce.
    r.thread->setState(ThreadPrtJobList::Stop, 0);
    QVERIFY(timer.elapsed() < 5000);
}

void tst_ThreadPrtJobList::timeOutWithoutStop()
{
    Running r;
    startThread(r);
    QElapsedTimer timer;
    timer.start();
    // Hold never leads to Stop, so no confirmation comes and the call returns when its 300 ms are
    // over. The request itself still takes effect, as the last check shows.
    r.thread->setState(ThreadPrtJobList::Hold, 300);
    QVERIFY(timer.elapsed() >= 300);
    ZAV_TRY_COMPARE(r.thread->getCurrentState(), ThreadPrtJobList::Hold);
}

// While one caller waits in setState(), a second one is turned away: its call returns at once and
// its request is not carried out.
void tst_ThreadPrtJobList::secondCallerDropped()
{
    Running r;
    startThread(r);
    QSignalSpy spy(r.thread.get(), &ThreadPrtJobList::signState);
    // Runs in a helper thread because the call blocks for its full 5000 ms: Hold is never
    // confirmed as a stop.
    std::unique_ptr<QThread> first(QThread::create([&r] { r.thread->setState(ThreadPrtJobList::Hold, 5000); }));
    first->start();
    // The first caller's request has arrived, so it is waiting now.
    ZAV_TRY_COMPARE(seen(spy), States{ThreadPrtJobList::Hold});
    QElapsedTimer timer;
    timer.start();
    r.thread->setState(ThreadPrtJobList::Stop, 0);
    // The bound lies below the first caller's 5000 ms, so a second caller that queued up behind
    // the first would fail here. One that waited for its own stop would have no limit at all.
    QVERIFY(timer.elapsed() < 3000);
    // The first caller uses r by reference and must be through before r is destroyed. Its end also
    // shows that the dropped Stop was not carried out afterwards.
    QVERIFY(first->wait(20000));
    QCoreApplication::processEvents();
    QCOMPARE(r.thread->getCurrentState(), ThreadPrtJobList::Hold);
    QCOMPARE(seen(spy), States{ThreadPrtJobList::Hold});
}

// ---------------------------------------------------------------------------------------------
// Job list

// Events: "p Q 1" announces job 1 of Q, "f Q 1" completes it, "e Q 1" reports it with an error,
// "= Q:1,R:2" checks what was handed over so far, in order.
void tst_ThreadPrtJobList::promotion_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("listed"); // "Q:1=1002": state of a listed job at the end
    // Job 1 is complete first but has to wait, because job 0 of the same queue was announced
    // before it. Completing job 0 releases both, 0 before 1.
    QTest::newRow("second complete before the first waits")
        << QStringList{"p Q1 0", "p Q1 1", "f Q1 1", "= ", "f Q1 0", "= Q1:0,Q1:1"}
        << QStringList{"Q1:0=1002", "Q1:1=1002"};
    // Job 1 of B does not wait for job 0 of A, although A was announced first.
    QTest::newRow("the order holds per output queue only")
        << QStringList{"p A 0", "p B 1", "f B 1", "= B:1", "f A 0", "= B:1,A:0"} << QStringList{"A:0=1002", "B:1=1002"};
    // A job that is first reported with an error never enters the list, so the state stays
    // Initialize too.
    QTest::newRow("erroneous job not added") << QStringList{"e Q1 5", "= "} << QStringList{"Q1:5=none"};
    // The error report takes the listed job out, and the completion that follows finds nothing to
    // hand over.
    QTest::newRow("erroneous job removed") << QStringList{"p Q1 0", "e Q1 0", "f Q1 0", "= "}
                                           << QStringList{"Q1:0=none"};
    // Removing job 0 does not hand over job 1 by itself, although nothing is ahead of it any more.
    // The next completion in that queue, here of job 2, takes job 1 along, still in order.
    QTest::newRow("a job removed while downloading leaves later ones waiting")
        << QStringList{"p Q1 0", "p Q1 1", "f Q1 1", "e Q1 0", "= ", "p Q1 2", "f Q1 2", "= Q1:1,Q1:2"}
        << QStringList{"Q1:1=1002", "Q1:2=1002"};
    // The order follows the announcement, not the number. Job 3 is announced after job 5 has gone
    // and is handed over as soon as it is complete, and job 7 after it.
    QTest::newRow("a job announced below those handed over")
        << QStringList{"p Q1 5", "f Q1 5", "= Q1:5", "p Q1 3", "f Q1 3", "= Q1:5,Q1:3", "p Q1 7", "f Q1 7",
                       "= Q1:5,Q1:3,Q1:7"}
        << QStringList{"Q1:3=1002", "Q1:5=1002", "Q1:7=1002"};
    QTest::newRow("complete job of an output queue not listed") << QStringList{"f Q9 0", "= "}
                                                               << QStringList{"Q9:0=none"};
}

// Plays the events against a list that lives in the test's own thread, then looks up the jobs that
// must be left.
void tst_ThreadPrtJobList::promotion()
{
    QFETCH(QStringList, events);
    QFETCH(QStringList, listed);
    initList();
    Recorders recorders;
    ThreadPrtJobList list(ThreadPrtJobList::PRTMNG, QStringLiteral("/jre"));
    QHash<QString, PrtJob *> jobs;
    for (const QString &event : events) {
        const QStringList p = event.split(QLatin1Char(' '));
        if (p.at(0) == QLatin1String("=")) {
            // "= " means that nothing may have been handed over. The empty list is built
            // separately, because splitting an empty text gives one empty entry rather than none.
            const QStringList expected = p.value(1).isEmpty() ? QStringList() : p.value(1).split(QLatin1Char(','));
            // Polls, since the jobs may reach a recorder through its event loop.
            ZAV_TRY_COMPARE(recorders.taken(), expected);
            continue;
        }
        const QByteArray outq = p.at(1).toLatin1();
        const qint64 id = p.at(2).toLongLong();
        if (p.at(0) == QLatin1String("p")) {
            list.prepareIncomingPrtJob(makeJob(outq, id));
        } else if (p.at(0) == QLatin1String("e")) {
            // An error report comes in through the same call as an announcement. Only the error
            // set in the job makes the difference.
            list.prepareIncomingPrtJob(makeJob(outq, id, PrtJob::DownloadError));
        } else {
            list.prtJobDownloadFinish(makeJob(outq, id));
        }
    }
    for (const QString &entry : listed) {
        // Cuts "Q1:0=1002" into "Q1", "0" and "1002".
        const QStringList p = entry.split(QRegularExpression(QStringLiteral("[:=]")));
        const PrtJob *job = list.getPrtJob(p.at(0).toLatin1(), p.at(1).toLongLong());
        if (p.at(2) == QLatin1String("none"))
            QVERIFY2(!job, qPrintable(entry));
        else
            QVERIFY2(job && job->getState() == p.at(2).toInt(), qPrintable(entry));
    }
    // The first announcement starts printing. The state stays Printing even when the list is empty
    // again, since mainRoutine(), which ends it in housekeepingRetention(), is not called here.
    QCOMPARE(list.getCurrentState(), events.first().startsWith(QLatin1String("p")) ? ThreadPrtJobList::Printing
                                                                                   : ThreadPrtJobList::Initialize);
}

// The columns are the new state, whether all three clean-up settings are on, whether the listed
// job must lose its data, and how many feedback messages must be queued.
void tst_ThreadPrtJobList::statusChanges_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("deleteAll");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<int>("feedback");
    QTest::newRow("finished, all clean-ups") << 2000 << true << true << 1;
    QTest::newRow("finished, no clean-up") << 2000 << false << false << 1;
    // Clean-up needs both the settings and an end without error: 2001 queues its feedback like
    // 2000 but keeps XML, XSL and result.
    QTest::newRow("finished with error keeps the data") << 2001 << true << false << 1;
    // 1500 is not a final state, so neither clean-up nor feedback may happen yet.
    QTest::newRow("partially finished") << 1500 << true << false << 0;
}

void tst_ThreadPrtJobList::statusChanges()
{
    QFETCH(int, state);
    QFETCH(bool, deleteAll);
    QFETCH(bool, dropped);
    QFETCH(int, feedback);
    initList();
    for (const char *key : {"DeleteXmlIfFinished", "DeleteXslIfFinished", "DeleteResultIfFinished"})
        setSetting(QLatin1String(key), deleteAll);
    setSetting(QStringLiteral("SaveJobLogAlways"), true);
    ThreadPrtJobList list(ThreadPrtJobList::PRTMNG, QStringLiteral("/jre"));
    // Each row needs its own job number because the log is shared. The first row uses job 10 and
    // searches for "L-Q1-ID11 ", the second job 11 and "L-Q1-ID12 ".
    static qint64 next = 10;
    const qint64 id = next++;
    const QString idText = QStringLiteral("L-Q1-ID%1 ").arg(id + 1);
    PrtJob job = makeJob("Q1", id);
    // All three parts are filled, so that each clean-up has something to remove.
    job.getXmlData().setData("<xml/>");
    job.getXslData().setData("<xsl/>");
    job.getResultData().setData("%PDF");
    QVERIFY(job.openPrtJobLogFile(QString()));
    list.prepareIncomingPrtJob(job);
    // The copy that a transformation thread still holds.
    PrtJob held(job);
    held.addFeedbackEntry(0, QStringLiteral("done"));
    held.setState(PrtJob::State(state));
    list.setCurrentPrtJobStatus(held);
    const PrtJob *listed = list.getPrtJob("Q1", id);
    QVERIFY(listed);
    QCOMPARE(listed->getState(), state);
    QCOMPARE(listed->getXmlData().isEmpty(), dropped);
    QCOMPARE(listed->getXslData().isEmpty(), dropped);
    QCOMPARE(listed->getResultData().isEmpty(), dropped);
    // The clean-up affects the listed job only. The copy must keep its data, because its holder
    // may still be working with it.
    QCOMPARE(held.getXmlData().data(), QByteArray("<xml/>"));
    // Feedback goes to the queue, since no host channel is up.
    QCOMPARE(list.getFeedbackQueueSize(), feedback);
    const QString log = logText();
    QCOMPARE(log.contains(idText + QStringLiteral("PRTJOB Cleanup: XML XSL RESULT ")), dropped);
    // Two blanks stand between the number and the text, one from the end of idText and one from
    // the start of this message.
    QVERIFY(log.contains(idText + QStringLiteral(" change print job to state : %1").arg(state)));
    QVERIFY(ZavTest::readFile(job.getLogFileName()).contains("Job State set To:\n" + QByteArray::number(state) + "\n"));
}

void tst_ThreadPrtJobList::statusChangeForUnknownJob()
{
    initList();
    setSetting(QStringLiteral("SaveJobLogAlways"), true);
    ThreadPrtJobList list(ThreadPrtJobList::PRTMNG, QStringLiteral("/jre"));
    list.prepareIncomingPrtJob(makeJob("Q1", 1));
    // Has the same number as the listed job but another queue, so a search by number alone would
    // change the wrong job.
    PrtJob unknownQueue = makeJob("NOQ", 1);
    QVERIFY(unknownQueue.openPrtJobLogFile(QString()));
    unknownQueue.setState(PrtJob::Finished);
    list.setCurrentPrtJobStatus(unknownQueue);
    // The opposite case: the queue is known, the number is not.
    list.setCurrentPrtJobStatus(makeJob("Q1", 77));
    QCOMPARE(list.getPrtJob("Q1", 1)->getState(), int(PrtJob::Downloading));
    const QString log = logText();
    QVERIFY(log.contains(QStringLiteral("L-NOQ-ID2  OUTQ not found")));
    QVERIFY(log.contains(QStringLiteral("L-Q1-ID78  PRTJOB not found")));
    // A change that finds no listed job must not appear in the job's own log file either.
    QVERIFY(!ZavTest::readFile(unknownQueue.getLogFileName()).contains("Job State set To:"));
}

// The job finishes at 10:00:00.200. Without retention it is still there at 10:00:00.900 and gone
// at 10:00:01.000. With five seconds it is there at 10:00:05.900 and gone at 10:00:06.000. So the
// second that the retention reaches still belongs to it, and removal starts with the next full
// second.
void tst_ThreadPrtJobList::housekeepingRetention_data()
{
    QTest::addColumn<QVariant>("retention");
    QTest::addColumn<int>("keptUntilMs");  // after the finish, the job is still there at this age
    QTest::addColumn<int>("removedAtMs");
    QTest::newRow("no retention: a later second") << QVariant() << 700 << 800;
    QTest::newRow("five seconds") << QVariant(QStringLiteral("00:00:05")) << 5700 << 5800;
}

void tst_ThreadPrtJobList::housekeepingRetention()
{
    QFETCH(QVariant, retention);
    QFETCH(int, keptUntilMs);
    QFETCH(int, removedAtMs);
    initList();
    // An invalid value leaves the setting untouched, which is the row without retention.
    if (retention.isValid())
        setSetting(QStringLiteral("DeleteFinishedPrtJob"), retention);
    // Starts at 200 ms past the second, so that 700 ms more stay within the same second and 800 ms
    // reach the next.
    ZavTest::FakeClock clock(QDateTime(QDate(2026, 1, 5), QTime(10, 0, 0, 200)));
    ThreadPrtJobList list(ThreadPrtJobList::PRTMNG, QStringLiteral("/jre"));
    QSignalSpy states(&list, &ThreadPrtJobList::signState);
    list.prepareIncomingPrtJob(makeJob("Q1", 1));
    // A separate object with the same queue and number. The list finds its own job by these two
    // and takes over the state.
    PrtJob done = makeJob("Q1", 1);
    done.setState(PrtJob::Finished);
    list.setCurrentPrtJobStatus(done);
    clock.advance(keptUntilMs);
    list.mainRoutine();
    QVERIFY(list.getPrtJob("Q1", 1));
    // No unfinished job is left: printing is over.
    QCOMPARE(list.getCurrentState(), ThreadPrtJobList::Running);
    // Moves on by the difference only, since the clock already stands at keptUntilMs.
    clock.advance(removedAtMs - keptUntilMs);
    list.mainRoutine();
    QVERIFY(!list.getPrtJob("Q1", 1));
    QVERIFY(logText().contains(QStringLiteral("L-Q1-ID2 PrintJob removed")));
    // The second pass removes the job but must not signal Running again.
    QCOMPARE(seen(states), (States{ThreadPrtJobList::Printing, ThreadPrtJobList::Running}));
}

void tst_ThreadPrtJobList::housekeepingWaitAndStop()
{
    initList();
    // One hour, so the finished job can only disappear because of the stop, not because of its
    // age.
    setSetting(QStringLiteral("DeleteFinishedPrtJob"), QStringLiteral("01:00:00"));
    ThreadPrtJobList list(ThreadPrtJobList::PRTMNG, QStringLiteral("/jre"));
    list.prepareIncomingPrtJob(makeJob("Q1", 1));
    list.prepareIncomingPrtJob(makeJob("Q1", 2));
    PrtJob done = makeJob("Q1", 1);
    done.setState(PrtJob::Finished);
    list.setCurrentPrtJobStatus(done);
    list.slotSetState(ThreadPrtJobList::WaitAndStop);
    // Unlike in states(), an unfinished job is listed here, so the stop is not complete at once.
    QCOMPARE(list.getCurrentState(), ThreadPrtJobList::WaitAndStop);
    list.mainRoutine();
    // Finished jobs go at once, whatever their age; the unfinished one is waited for.
    QVERIFY(!list.getPrtJob("Q1", 1));
    QVERIFY(list.getPrtJob("Q1", 2));
    QCOMPARE(list.getCurrentState(), ThreadPrtJobList::WaitAndStop);
    PrtJob second = makeJob("Q1", 2);
    // A job that ended with an error counts as finished for the stop, too.
    second.setState(PrtJob::FinishedWithError);
    list.setCurrentPrtJobStatus(second);
    list.mainRoutine();
    QVERIFY(!list.getPrtJob("Q1", 2));
    QCOMPARE(list.getCurrentState(), ThreadPrtJobList::Stop);
}

void tst_ThreadPrtJobList::housekeepingErrorFlags()
{
    initList();
    ThreadPrtJobList list(ThreadPrtJobList::PRTMNG, QStringLiteral("/jre"));
    list.prepareIncomingPrtJob(makeJob("Q1", 1));
    list.prepareIncomingPrtJob(makeJob("Q1", 2));
    // A transformation copy reports an error on the listed job without finishing it.
    PrtJob failing = makeJob("Q1", 1);
    failing.setState(PrtJob::Handling);
    list.setCurrentPrtJobStatus(failing);
    // getPrtJob() gives read access to the listed object itself. The cast puts an error on it
    // while its state stays unfinished, which is the case housekeeping has to find.
    const_cast<PrtJob *>(list.getPrtJob("Q1", 1))->setError(PrtJob::TransformationError, QStringLiteral("worker gone"));
    // Several passes, because the removal must be logged exactly once and not again on each pass.
    for (int i = 0; i < 10; ++i)
        list.mainRoutine();
    QVERIFY(!list.getPrtJob("Q1", 1));
    QVERIFY(list.getPrtJob("Q1", 2));
    // Job 2 is unfinished, so printing goes on after the removal.
    QCOMPARE(list.getCurrentState(), ThreadPrtJobList::Printing);
    const QString log = logText();
    QCOMPARE(log.count(QStringLiteral("L-Q1-ID2 Erroneous print job removed: Transformation Error")), 1);
    QVERIFY(log.contains(QStringLiteral("Summary of print jobs: unfinished: 1 / erroneous: 1")));
}

// An invalid value means that the setting is missing, as opposed to being present but empty or
// negative.
void tst_ThreadPrtJobList::criticalConfiguration_data()
{
    QTest::addColumn<int>("coreType");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("argument");
    QTest::newRow("print manager with an empty name") << int(ThreadPrtJobList::PRTMNG) << "PRTMNGName" << QVariant("")
                                                      << "PGM2906";
    QTest::newRow("print session without output queue")
        << int(ThreadPrtJobList::PRTSESSION) << "PRTSESSOutq" << QVariant() << "PGM2913";
    QTest::newRow("print server without port") << int(ThreadPrtJobList::PRTSVR) << "PRTSRVPort" << QVariant()
                                               << "SFT0750";
    QTest::newRow("print server with a negative port")
        << int(ThreadPrtJobList::PRTSVR) << "PRTSRVPort" << QVariant("-5") << "SFT0750";
}

void tst_ThreadPrtJobList::criticalConfiguration()
{
    QFETCH(int, coreType);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, argument);
    initList();
    FakeConnections fakes;
    if (value.isValid())
        setSetting(key, value);
    ThreadPrtJobList list(ThreadPrtJobList::CoreType(coreType), QStringLiteral("/jre"));
    QSignalSpy critical(&list, &ThreadPrtJobList::reportCriticalError);
    // The print manager receives its name as an argument. The other two modes read their setting
    // inside createOutqConnections().
    if (coreType == ThreadPrtJobList::PRTMNG)
        list.reinitializeConnection(value.toString());
    else
        list.createOutqConnections();
    QCOMPARE(critical.count(), 1);
    QCOMPARE(critical.at(0).at(0).toString(), QStringLiteral("KRT2120").replace(QStringLiteral("%1"), argument));
    QCOMPARE(critical.at(0).at(1).toInt(), -1);
    // A configuration error must be found before anything is opened: no connection and no
    // listening server may exist afterwards.
    QVERIFY(fakes.made.isEmpty());
    QVERIFY(!list.getPrintServer());
}

void tst_ThreadPrtJobList::printManagerOpensOutqConnections()
{
    initList();
    // Created before the list opens a connection. Its entry list holds guarded pointers in the
    // order of creation: a deleted connection turns null but keeps its place, so the size counts
    // all connections ever made.
    FakeConnections fakes;
    ThreadPrtJobList list(ThreadPrtJobList::PRTMNG, QStringLiteral("/jre"));
    list.reinitializeConnection(QStringLiteral("MGR"));
    QCOMPARE(fakes.made.size(), 1);
    FakeOutqConnection *main = fakes.made.at(0);
    QCOMPARE(list.getMainConnection(), main);
    QCOMPARE(main->getConnectionType(), OutqConnection::PrtMngConnection);
    QCOMPARE(main->getPrtMngName(), QStringLiteral("MGR"));
    QCOMPARE(main->created, 1);
    QCOMPARE(main->started, 1);

    const auto complete = COMDataContainer::DataStates(COMDataContainer::DataComplete);
    COMData keepAlive(QByteArray("JOB:Q8"), false);
    keepAlive.setDataStates(COMDataContainer::DataKeepAlive);
    // None of the next three may open a connection: a keep-alive, a telegram not yet complete, and
    // a complete one without a job. All three still reach the main connection, hence the count of
    // 3.
    list.incomingData(complete, keepAlive);
    list.incomingData(COMDataContainer::DataStates(COMDataContainer::DataReceiving), COMData(QByteArray("JOB:Q8")));
    list.incomingData(complete, COMData(QByteArray("no job")));
    QCOMPARE(main->incoming, 3);
    QCOMPARE(fakes.made.size(), 1);

    // A complete job telegram for a queue without a connection opens one for that queue, under the
    // print manager's name.
    list.incomingData(complete, COMData(QByteArray("JOB:Q7")));
    QCOMPARE(fakes.made.size(), 2);
    FakeOutqConnection *outq = fakes.made.at(1);
    QCOMPARE(outq->getConnectionType(), OutqConnection::PrtMngOutq);
    QCOMPARE(outq->getOutqId(), QByteArray("Q7"));
    QCOMPARE(outq->getPrtMngName(), QStringLiteral("MGR"));
    QCOMPARE(outq->established, 1);
    QCOMPARE(list.getOutqConnection("Q7"), outq);
    // A further job of that output queue over the main connection opens nothing new.
    list.incomingData(complete, COMData(QByteArray("JOB:Q7")));
    QCOMPARE(fakes.made.size(), 2);
    QVERIFY(logText().contains(QStringLiteral("although the outq connection exists. OUTQ:Q7")));

    // The output queue's connection gives up: it is removed, jobs of its queue stay.
    list.prepareIncomingPrtJob(makeJob("Q7", 1));
    // The list forgets the connection at once, while the object itself is deleted later from the
    // event loop. That is why the pointer is polled and the lookup is not.
    outq->moveTo(OutqConnection::ConRemoved);
    QVERIFY(!list.getOutqConnection("Q7"));
    ZAV_TRY_VERIFY(!fakes.made.at(1));
    QVERIFY(list.getPrtJob("Q7", 1));
    // With the old connection gone, the next job opens a new one for Q7, the third in the list of
    // fakes.
    list.incomingData(complete, COMData(QByteArray("JOB:Q7")));
    QCOMPARE(fakes.made.size(), 3);

    // Removing all connections closes each one.
    list.slotSetState(ThreadPrtJobList::Stop);
    QVERIFY(!list.getMainConnection());
    QVERIFY(list.getOutqConnectionNames().isEmpty());
    ZAV_TRY_VERIFY(!fakes.made.at(0) && !fakes.made.at(2));
}

// The rows give connection states as numbers: 0 is disconnected, 1 connected, 2 connecting and 4
// failed. Only the main or print session connection moves the list's state, and not once it is
// stopping.
void tst_ThreadPrtJobList::connectionStates_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("before");
    QTest::addColumn<QList<int>>("conStates");
    QTest::addColumn<States>("signalled");
    using T = ThreadPrtJobList;
    QTest::newRow("main connection connecting, connected")
        << int(OutqConnection::PrtMngConnection) << int(T::Initialize) << QList<int>{2, 1}
        << States{T::Reconnect, T::Running};
    QTest::newRow("main connection failed") << int(OutqConnection::PrtMngConnection) << int(T::Running)
                                            << QList<int>{4} << States{T::Reconnect};
    QTest::newRow("disconnected changes nothing") << int(OutqConnection::PrtMngConnection) << int(T::Running)
                                                  << QList<int>{0} << States{};
    QTest::newRow("print session connected") << int(OutqConnection::PrintSessionOutq) << int(T::Initialize)
                                             << QList<int>{1} << States{T::Running};
    QTest::newRow("stopping ignores connections") << int(OutqConnection::PrtMngConnection) << int(T::WaitAndStop)
                                                  << QList<int>{2, 1} << States{};
    QTest::newRow("output queue connection changes nothing")
        << int(OutqConnection::PrtMngOutq) << int(T::Running) << QList<int>{2, 1, 4} << States{};
}

void tst_ThreadPrtJobList::connectionStates()
{
    QFETCH(int, kind);
    QFETCH(int, before);
    QFETCH(QList<int>, conStates);
    QFETCH(States, signalled);
    initList();
    ThreadPrtJobList list(ThreadPrtJobList::PRTMNG, QStringLiteral("/jre"));
    // An unfinished job keeps a stop that waits from completing.
    list.prepareIncomingPrtJob(makeJob("Q1", 1));
    list.slotSetState(ThreadPrtJobList::State(before));
    FakeOutqConnection connection(kind, QStringLiteral("MGR"), QByteArray("Q1"), nullptr, &list);
    // Connected only now, so the signals from announcing the job and setting the start state are
    // not counted.
    QSignalSpy spy(&list, &ThreadPrtJobList::signState);
    for (int state : conStates)
        connection.moveTo(state);
    QCOMPARE(seen(spy), signalled);
}

void tst_ThreadPrtJobList::printSessionConnection()
{
    initList();
    FakeConnections fakes;
    setSetting(QStringLiteral("PRTSESSOutq"), QStringLiteral("SESSQ"));
    ThreadPrtJobList list(ThreadPrtJobList::PRTSESSION, QStringLiteral("/jre"));
    QSignalSpy errors(&list, &ThreadPrtJobList::signSendErrorTelegram);
    list.createOutqConnections();
    // A second request for the same queue must not open a second connection.
    list.createPrintSessionOutq(QStringLiteral("SESSQ"));
    QCOMPARE(fakes.made.size(), 1);
    FakeOutqConnection *session = fakes.made.at(0);
    QCOMPARE(session->getConnectionType(), OutqConnection::PrintSessionOutq);
    QCOMPARE(session->getPrtMngName(), QStringLiteral("SESSQ"));
    QCOMPARE(session->established, 1);
    QCOMPARE(list.getMainConnection(), session);
    QCOMPARE(list.getName(), QStringLiteral("SESSQ"));
    // An error telegram from the connection has to be passed on as the list's own signal.
    emit session->signSendErrorTelegram("refused");
    QCOMPARE(errors.count(), 1);
}

void tst_ThreadPrtJobList::printServer_data()
{
    QTest::addColumn<QVariant>("stxetx");
    QTest::addColumn<QString>("connection");
    // Without the setting the STXETX framing is on. Switched off, the text ends in the blank that
    // came before the word.
    QTest::newRow("default framing") << QVariant() << "MLTCLDTLG PORT=0 TLGLEN=7 STXETX";
    QTest::newRow("without STXETX") << QVariant(false) << "MLTCLDTLG PORT=0 TLGLEN=7 ";
}

void tst_ThreadPrtJobList::printServer()
{
    QFETCH(QVariant, stxetx);
    QFETCH(QString, connection);
    initList();
    if (stxetx.isValid())
        setSetting(QStringLiteral("PRTSVRSTXETX"), stxetx);
    FakeConnections fakes;
    ThreadPrtJobList list(ThreadPrtJobList::PRTSVR, QStringLiteral("/jre"));
    QSignalSpy states(&list, &ThreadPrtJobList::signState);
    // Port 0 lets the system pick a free port. The settings text keeps the 0, so the real port has
    // to come from getPort().
    list.createPrintServer(0);
    QVERIFY(list.getPrintServer());
    QCOMPARE(list.getPrintServer()->getSettings(), connection);
    // Listening is enough for Running, no client needs to be connected.
    QCOMPARE(seen(states), States{ThreadPrtJobList::Running});
    const int port = list.getPort();
    QVERIFY(port > 0);
    QTcpSocket first;
    QTcpSocket second;
    first.connectToHost(QHostAddress::LocalHost, quint16(port));
    second.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(first.waitForConnected(10000));
    QVERIFY(second.waitForConnected(10000));
    // Each client gets its own connection on its own channel. Accepting happens in the event loop,
    // hence the polling.
    ZAV_TRY_COMPARE(fakes.made.size(), 2);
    QVERIFY(fakes.channels.at(0) && fakes.channels.at(1) && fakes.channels.at(0) != fakes.channels.at(1));
    for (const QPointer<FakeOutqConnection> &c : qAsConst(fakes.made))
        QCOMPARE(c->getConnectionType(), OutqConnection::PrtSvrConnection);
    // Jobs of its senders are marked as unauthenticated.
    emit fakes.made.at(0)->signPreparePrtJob(makeJob("PQ", 1));
    QVERIFY(list.getPrtJob("PQ", 1)->isUnauthenticated());
    // A job given to the list directly, not through a server connection, must stay unmarked.
    list.prepareIncomingPrtJob(makeJob("HQ", 2));
    QVERIFY(!list.getPrtJob("HQ", 2)->isUnauthenticated());
    // The test ends and deletes the channels itself. Each has to be closed, told to quit and
    // waited for before the delete, since a running thread must not be destroyed.
    for (COMMultiServer *channel : qAsConst(fakes.channels)) {
        channel->closeChannel(1000, false);
        channel->quit();
        QVERIFY(channel->wait(10000));
        delete channel;
    }
}

void tst_ThreadPrtJobList::printServerPortInUse()
{
    initList();
    // Keeps the port occupied until the end of the test, so the list's own attempt to listen on it
    // must fail.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::Any, 0));
    ThreadPrtJobList list(ThreadPrtJobList::PRTSVR, QStringLiteral("/jre"));
    QSignalSpy states(&list, &ThreadPrtJobList::signState);
    list.createPrintServer(holder.serverPort());
    QVERIFY(!list.getPrintServer());
    QCOMPARE(seen(states), States{ThreadPrtJobList::Stop});
    QVERIFY(logText().contains(QStringLiteral("Error while creating listenserver on port %1").arg(holder.serverPort())));
}

void tst_ThreadPrtJobList::feedbackQueue()
{
    initList();
    FakeConnections fakes;
    ThreadPrtJobList list(ThreadPrtJobList::PRTMNG, QStringLiteral("/jre"));
    list.reinitializeConnection(QStringLiteral("MGR"));
    FakeOutqConnection *main = fakes.made.at(0);
    // One more than the queue holds, so exactly the oldest message, m1, is lost and 20000 remain.
    const int total = 20001;
    for (int i = 1; i <= total; ++i)
        list.slotSendFeedbackData(QByteArray("m") + QByteArray::number(i));
    QCOMPARE(list.getFeedbackQueueSize(), 20000);
    QVERIFY(main->sent.isEmpty());
    QCOMPARE(logText().count(QStringLiteral("More than 20.000 unsent feedback messages, remove oldest one.")), 1);
    // The channel is back: nothing goes until the next message, then all, oldest first.
    main->channelUp = true;
    QCOMPARE(main->sent.size(), 0);
    // The queue is full, yet m2 must not be pushed out, since the channel is up. What goes out is
    // m2 to m20001, which are 20000 messages with the last at index 19999, and then "last": 20001
    // in all.
    list.slotSendFeedbackData("last");
    QCOMPARE(main->sent.size(), 20001);
    QCOMPARE(main->sent.first(), QByteArray("m2"));
    QCOMPARE(main->sent.at(19999), QByteArray("m20001"));
    QCOMPARE(main->sent.last(), QByteArray("last"));
    QCOMPARE(list.getFeedbackQueueSize(), 0);
    // A listed job's outcome reaches the channel the same way.
    PrtJob job = makeJob("Q1", 1);
    job.addFeedbackEntry(0, QStringLiteral("done"));
    list.prepareIncomingPrtJob(job);
    // Carries no feedback entry of its own. The entry was added to the job that was announced.
    PrtJob done = makeJob("Q1", 1);
    done.setState(PrtJob::Finished);
    list.setCurrentPrtJobStatus(done);
    QCOMPARE(main->sent.size(), 20002);
    QVERIFY(main->sent.last().contains("<GLOBALSTATE>0</GLOBALSTATE>"));
}

void tst_ThreadPrtJobList::feedbackDropped_data()
{
    QTest::addColumn<int>("coreType");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("line");
    QTest::newRow("print server") << int(ThreadPrtJobList::PRTSVR) << QByteArray("<KRTSRVRQS/>")
                                  << "slotSendFeedbackData(): No feedback channel in this Vovevovivaru mode available.";
    // An empty message is dropped before the queue is looked at, so it does not send what is
    // waiting either.
    QTest::newRow("empty message") << int(ThreadPrtJobList::PRTMNG) << QByteArray()
                                   << "slotSendFeedbackData(): Data is empty, no feedback data will be sent.";
}

void tst_ThreadPrtJobList::feedbackDropped()
{
    QFETCH(int, coreType);
    QFETCH(QByteArray, message);
    QFETCH(QString, line);
    initList();
    FakeConnections fakes;
    ThreadPrtJobList list(ThreadPrtJobList::CoreType(coreType), QStringLiteral("/jre"));
    FakeOutqConnection *main = nullptr;
    if (coreType == ThreadPrtJobList::PRTMNG) {
        list.reinitializeConnection(QStringLiteral("MGR"));
        main = fakes.made.at(0);
        // The channel is still down, so this message is queued. Once the channel is up, it must
        // stay there when the empty message is dropped.
        list.slotSendFeedbackData("queued");
        main->channelUp = true;
    }
    list.slotSendFeedbackData(message);
    // The print server has no feedback channel and must not collect messages, so its queue stays
    // at 0. The print manager still holds the one queued before.
    QCOMPARE(list.getFeedbackQueueSize(), coreType == ThreadPrtJobList::PRTMNG ? 1 : 0);
    if (main)
        QVERIFY(main->sent.isEmpty());
    QVERIFY(logText().contains(line));
}

// Provides an event loop without a GUI. The moc file is included below because classes with
// Q_OBJECT are defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(tst_ThreadPrtJobList)
#include "tst_threadprtjoblist.moc"
