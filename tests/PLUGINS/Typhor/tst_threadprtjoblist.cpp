// The job-list thread's states and the stop handshake between a caller and the thread.
#include "threadprtjoblist.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using States = QList<ThreadPrtJobList::State>;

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

private:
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
};

static States seen(const QSignalSpy &spy)
{
    States result;
    for (const QList<QVariant> &args : spy)
        result.append(args.at(0).value<ThreadPrtJobList::State>());
    return result;
}

void tst_ThreadPrtJobList::startThread(Running &r)
{
    r.thread = std::make_unique<ThreadPrtJobList>(ThreadPrtJobList::PRTSVR, QStringLiteral("/jre"));
    r.thread->moveToThread(r.thread.get());
    QSignalSpy started(r.thread.get(), &ThreadPrtJobList::signState);
    r.thread->start();
    QVERIFY(started.wait(5000));
    QCOMPARE(seen(started), States{ThreadPrtJobList::Initialize});
}

void tst_ThreadPrtJobList::states_data()
{
    QTest::addColumn<States>("requests");
    QTest::addColumn<States>("signalled");
    QTest::addColumn<ThreadPrtJobList::State>("last");
    using T = ThreadPrtJobList;
    QTest::newRow("running") << States{T::Running} << States{T::Running} << T::Running;
    QTest::newRow("same state twice") << States{T::Running, T::Running} << States{T::Running} << T::Running;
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
    QMetaObject::invokeMethod(r.thread.get(), "slotSetState", Qt::QueuedConnection,
                              Q_ARG(ThreadPrtJobList::State, ThreadPrtJobList::Running));
    QTRY_COMPARE(r.thread->getCurrentState(), ThreadPrtJobList::Running);
    QElapsedTimer timer;
    timer.start();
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
    QTRY_COMPARE(r.thread->getCurrentState(), ThreadPrtJobList::Stop);
    QElapsedTimer timer;
    timer.start();
    r.thread->setState(ThreadPrtJobList::Stop, 0);
    QVERIFY(timer.elapsed() < 5000);
}

void tst_ThreadPrtJobList::timeOutWithoutStop()
{
    Running r;
    startThread(r);
    QElapsedTimer timer;
    timer.start();
    r.thread->setState(ThreadPrtJobList::Hold, 300);
    QVERIFY(timer.elapsed() >= 300);
    QTRY_COMPARE(r.thread->getCurrentState(), ThreadPrtJobList::Hold);
}

void tst_ThreadPrtJobList::secondCallerDropped()
{
    Running r;
    startThread(r);
    QSignalSpy spy(r.thread.get(), &ThreadPrtJobList::signState);
    std::unique_ptr<QThread> first(QThread::create([&r] { r.thread->setState(ThreadPrtJobList::Hold, 5000); }));
    first->start();
    // The first caller's request has arrived, so it is waiting now.
    QTRY_COMPARE(seen(spy), States{ThreadPrtJobList::Hold});
    QElapsedTimer timer;
    timer.start();
    r.thread->setState(ThreadPrtJobList::Stop, 0);
    QVERIFY(timer.elapsed() < 3000);
    QVERIFY(first->wait(20000));
    QCoreApplication::processEvents();
    QCOMPARE(r.thread->getCurrentState(), ThreadPrtJobList::Hold);
    QCOMPARE(seen(spy), States{ThreadPrtJobList::Hold});
}

QTEST_GUILESS_MAIN(tst_ThreadPrtJobList)
#include "tst_threadprtjoblist.moc"
