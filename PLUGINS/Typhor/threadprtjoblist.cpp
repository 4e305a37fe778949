#include "threadprtjoblist.h"

#include "logmodule.h"
#include "setterlylist.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QMutexLocker>

#define TYPHORLOG(level) ZAVLOG(level, QStringLiteral("Typhor"))

ThreadPrtJobList::ThreadPrtJobList(CoreType coreType, const QString &javaDirectory, QObject *parent)
    : QThread(parent), mCoreType(coreType), mJavaDirectory(javaDirectory)
{
    qRegisterMetaType<ThreadPrtJobList::State>("ThreadPrtJobList::State");
    // Requests from other threads run in the thread that owns this object.
    connect(this, &ThreadPrtJobList::changeState, this, &ThreadPrtJobList::slotSetState, Qt::QueuedConnection);
    TYPHORLOG(DEBUG) << "Start thread print job list";
}

ThreadPrtJobList::~ThreadPrtJobList() = default;

ThreadPrtJobList::CoreType ThreadPrtJobList::getCoreType() const
{
    return mCoreType;
}

QString ThreadPrtJobList::getJavaDirectory() const
{
    return mJavaDirectory;
}

QString ThreadPrtJobList::stateName(State state)
{
    const char *key = QMetaEnum::fromType<State>().valueToKey(state);
    return key ? QString::fromLatin1(key) : QString::number(int(state));
}

ThreadPrtJobList::State ThreadPrtJobList::getCurrentState()
{
    QMutexLocker lock(&mMutex);
    return mState;
}

void ThreadPrtJobList::setState(ThreadPrtJobList::State state, ulong timeout)
{
    QMutexLocker lock(&mMutex);
    if (mCallerWaiting) {
        TYPHORLOG(WARNING) << "State request " << stateName(state) << " dropped: another caller is waiting";
        return;
    }
    mCallerWaiting = true;
    lock.unlock();
    emit changeState(state);
    lock.relock();
    // The stop is confirmed by the state itself, so a stop reached before this wait began is
    // seen at once and a confirmation can never be lost.
    QElapsedTimer elapsed;
    elapsed.start();
    while (mState != Stop) {
        if (timeout != 0 && ulong(elapsed.elapsed()) >= timeout)
            break;
        mStopped.wait(&mMutex, 100);
        if (mState == Stop)
            break;
        lock.unlock();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        lock.relock();
    }
    mCallerWaiting = false;
}

void ThreadPrtJobList::slotSetState(ThreadPrtJobList::State state)
{
    State old;
    {
        QMutexLocker lock(&mMutex);
        old = mState;
    }
    TYPHORLOG(DEBUG) << "Print job set state to: " << stateName(state) << ". Old state was: " << stateName(old);
    if (state == old)
        return;
    // The workers end before the stop is confirmed.
    if (state == Stop && mSetterlyList)
        mSetterlyList->removeAllSetterlys();
    emit signState(state);
    {
        QMutexLocker lock(&mMutex);
        mState = state;
        if (state == Stop)
            mStopped.wakeAll();
    }
    // No job is listed yet: a stop that waits for unfinished jobs is complete at once.
    if (state == WaitAndStop)
        slotSetState(Stop);
}

void ThreadPrtJobList::reinitializeConnection(QString name)
{
    QMutexLocker lock(&mMutex);
    mName = name;
}

void ThreadPrtJobList::run()
{
    emit signState(getCurrentState());
    // The formatting-objects workers: pool, listen server, the configured workers.
    if (!setUpSetterlys()) {
        cleanUp();
        if (QCoreApplication::instance())
            moveToThread(QCoreApplication::instance()->thread());
        return;
    }
    exec();
    cleanUp();
    // Hand the object back to the application thread, where it is deleted once finished.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
}
