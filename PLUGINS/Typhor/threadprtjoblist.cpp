/*
 * Takes print jobs in from output-queue connections, lists them by queue and job number, and
 * passes each downloaded job to the transformation thread of its queue, whose status reports come
 * back and update the listed job. run() sets the workers up before it makes connections, then
 * serves events until the loop ends and takes things down in a fixed order. A state such as
 * Running, Printing or Stop steers this; slotSetState changes it, and a timer retires old jobs and
 * completes a pending stop. mMutex guards the state, name, port and error texts that other threads
 * read; the job and connection maps have no lock and belong to the list's own thread.
 */
#include "threadprtjoblist.h"

#include "trnsfrmthreadsteps.h"

#include "comlistenserver.h"
#include "commultiserver.h"
#include "logmodule.h"
#include "outqconnection.h"
#include "setterlylist.h"
#include "threadprtjobtrnsfrm.h"
#include "typhorsettings.h"
#include "zavclock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QTime>
#include <QTimer>

#include <limits>

#define TYPHORLOG(level) ZAVLOG(level, QStringLiteral("Typhor"))

namespace {

// Bound on the feedback kept while no channel is connected: the 20,001st waiting message pushes
// out the oldest.
const int kMaxFeedbackQueue = 20000;
// Period of mainRoutine. It writes its summary on each tenth tick, so at 2500 ms about every 25
// seconds.
const int kHousekeepingMs = 2500;

// One mutex guards the two factories and the worker hooks. Users copy the function while holding
// it and call the copy after letting go, so a factory that takes its time, or sets another
// factory, does not block on this non-recursive mutex.
QMutex &factoryMutex()
{
    static QMutex mutex;
    return mutex;
}

// Hands out a reference, so read or assign it with factoryMutex() held. As a function-local static
// it exists from the first call on, whatever the order of static initialisation.
ThreadPrtJobList::ConnectionFactory &connectionFactory()
{
    static ThreadPrtJobList::ConnectionFactory f;
    return f;
}

ThreadPrtJobList::TransformFactory &transformFactory()
{
    static ThreadPrtJobList::TransformFactory f;
    return f;
}

ThreadPrtJobList::WorkerHooks &workerHooks()
{
    static ThreadPrtJobList::WorkerHooks h;
    return h;
}

// Connects a signal of the transformation thread by its name when that thread offers it.
void connectByName(QObject *sender, const char *signal, QObject *receiver, const char *slot,
                   Qt::ConnectionType type)
{
    // The transformation thread may come from a factory and is known here as a plain QThread, so
    // its signals are looked up at run time. An index of -1 means the signature does not exist,
    // and the connection is then left out without an error.
    const QMetaObject *sm = sender->metaObject();
    const int si = sm->indexOfSignal(QMetaObject::normalizedSignature(signal).constData());
    const QMetaObject *rm = receiver->metaObject();
    const int ri = rm->indexOfMethod(QMetaObject::normalizedSignature(slot).constData());
    if (si >= 0 && ri >= 0)
        QObject::connect(sender, sm->method(si), receiver, rm->method(ri), type);
}

} // namespace

ThreadPrtJobList::ThreadPrtJobList(CoreType coreType, const QString &javaDirectory, QObject *parent)
    : QThread(parent), mCoreType(coreType), mJavaDirectory(javaDirectory)
{
    // Queued connections copy their arguments through the meta-type system, so both types must be
    // registered before the first job or state request crosses threads.
    qRegisterMetaType<PrtJob>("PrtJob");
    qRegisterMetaType<ThreadPrtJobList::State>("ThreadPrtJobList::State");
    // Requests from other threads run in the thread that owns this object.
    connect(this, &ThreadPrtJobList::changeState, this, &ThreadPrtJobList::slotSetState, Qt::QueuedConnection);
    TYPHORLOG(DEBUG) << "Start thread print job list";
}

ThreadPrtJobList::~ThreadPrtJobList()
{
    TYPHORLOG(DEBUG) << "ThreadPrtJobList::~ThreadPrtJobList() aufgerufen...";
    // Starts still under way are cancelled before anything else goes, and the channels they had
    // opened are closed with them.
    closeStartChannels(cancelSetterlyStarts());
    if (mMainConnection) {
        mMainConnection->closeConnection();
        mMainConnection->deleteLater();
    }
    // The list owns both the inner maps and the job copies in them. A job pointer handed out by
    // getPrtJob is invalid from here on.
    for (QMap<qint64, PrtJob *> *jobs : qAsConst(mPrtJobList)) {
        qDeleteAll(*jobs);
        delete jobs;
    }
    delete mHousekeeping;
    // Servers made outside run() (which ends its own) go with the list.
    for (COMListenServer *server : {mPrintServer.data(), mIpcServer.data()}) {
        // After a normal run() the print server is already deleted and its QPointer reads null. A
        // server living in another thread must not be deleted from here, so its deletion is posted
        // to that thread instead.
        if (!server)
            continue;
        if (server->thread() == QThread::currentThread())
            delete server;
        else
            server->deleteLater();
    }
}

// Counts for connections made afterwards; existing ones stay as they are. An empty factory brings
// back the built-in OutqConnection.
void ThreadPrtJobList::setConnectionFactory(ConnectionFactory factory)
{
    QMutexLocker lock(&factoryMutex());
    connectionFactory() = std::move(factory);
}

void ThreadPrtJobList::setTransformFactory(TransformFactory factory)
{
    QMutexLocker lock(&factoryMutex());
    transformFactory() = std::move(factory);
}

void ThreadPrtJobList::setWorkerHooks(WorkerHooks hooks)
{
    QMutexLocker lock(&factoryMutex());
    workerHooks() = std::move(hooks);
}

ThreadPrtJobList::CoreType ThreadPrtJobList::getCoreType() const
{
    return mCoreType;
}

QString ThreadPrtJobList::getJavaDirectory() const
{
    return mJavaDirectory;
}

// A value outside the enum has no key and comes back as its number, so a log line shows something
// in either case.
QString ThreadPrtJobList::stateName(State state)
{
    const char *key = QMetaEnum::fromType<State>().valueToKey(state);
    return key ? QString::fromLatin1(key) : QString::number(int(state));
}

QString ThreadPrtJobList::getName() const
{
    QMutexLocker lock(&mMutex);
    return mName;
}

int ThreadPrtJobList::getPort() const
{
    QMutexLocker lock(&mMutex);
    return mPrtSvrPort;
}

// The numbers come in ascending order because QMap sorts its keys; an unknown queue gives an empty
// list.
QList<qint64> ThreadPrtJobList::getPrtJobIds(const QByteArray &outq) const
{
    const QMap<qint64, PrtJob *> *jobs = mPrtJobList.value(outq);
    return jobs ? jobs->keys() : QList<qint64>();
}

// The job stays the property of the list. The pointer is good until the job is replaced by one
// with the same number, fails its download or is retired by mainRoutine, so don't keep it across
// events.
const PrtJob *ThreadPrtJobList::getPrtJob(const QByteArray &outq, qint64 id) const
{
    const QMap<qint64, PrtJob *> *jobs = mPrtJobList.value(outq);
    return jobs ? jobs->value(id) : nullptr;
}

OutqConnection *ThreadPrtJobList::getMainConnection() const
{
    return mMainConnection.data();
}

OutqConnection *ThreadPrtJobList::getOutqConnection(const QByteArray &outq) const
{
    return mOutqConnections.value(outq).data();
}

QList<QByteArray> ThreadPrtJobList::getOutqConnectionNames() const
{
    return mOutqConnections.keys();
}

QThread *ThreadPrtJobList::getTransformThread(const QByteArray &outq) const
{
    return mTransformThreads.value(outq).data();
}

COMListenServer *ThreadPrtJobList::getPrintServer() const
{
    return mPrintServer.data();
}

// ---------------------------------------------------------------------------------------------
// States

ThreadPrtJobList::State ThreadPrtJobList::getCurrentState()
{
    QMutexLocker lock(&mMutex);
    return mState;
}

// Posts the request and then blocks the caller until the list has reached Stop or the timeout in
// ms has passed; 0 waits without limit. The return does not tell which of the two happened, so a
// caller that needs to know reads getCurrentState().
void ThreadPrtJobList::setState(ThreadPrtJobList::State state, ulong timeout)
{
    QMutexLocker lock(&mMutex);
    // The wait below processes events, so a click handled there can lead back into this method.
    // The flag turns such a nested request away, as it does one from a second thread.
    if (mCallerWaiting) {
        TYPHORLOG(WARNING) << "State request " << stateName(state) << " dropped: another caller is waiting";
        return;
    }
    mCallerWaiting = true;
    // The mutex is not recursive, so it is released while the signal goes out: a directly
    // connected listener may ask for the state.
    lock.unlock();
    emit changeState(state);
    lock.relock();
    // The stop is confirmed by the state itself, so a stop reached before this wait began is
    // seen at once and a confirmation can never be lost.
    QElapsedTimer elapsed;
    elapsed.start();
    while (mState != Stop) {
        // The time is checked once a round, so a wait can overrun: with a timeout of 250 and
        // rounds of 100 ms the checks fall at about 0, 100, 200 and 300, and the last one ends it.
        if (timeout != 0 && ulong(elapsed.elapsed()) >= timeout)
            break;
        mStopped.wait(&mMutex, 100);
        if (mState == Stop)
            break;
        // Events are served without the lock, because slotSetState needs it to store the new
        // state. If the caller's own thread owns this object, this is also where the queued
        // request gets delivered.
        lock.unlock();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        lock.relock();
    }
    mCallerWaiting = false;
}

// Makes the change at once in the calling thread, so other threads go through setState or the
// changeState signal. The order is: end the workers for a stop, store the state, announce it, then
// act on connections and threads.
void ThreadPrtJobList::slotSetState(ThreadPrtJobList::State state)
{
    State old;
    {
        QMutexLocker lock(&mMutex);
        old = mState;
    }
    TYPHORLOG(DEBUG) << "Print job set state to: " << stateName(state) << ". Old state was: " << stateName(old);
    // A repeated request ends here. prepareIncomingPrtJob asks for Printing with each job, and
    // while the state is already Printing no signal goes out and no thread is touched.
    if (state == old)
        return;
    // The workers end before the stop is confirmed.
    if (state == Stop)
        stopWorkers();
    {
        QMutexLocker lock(&mMutex);
        mState = state;
        if (state == Stop)
            mStopped.wakeAll();
    }
    // Announced once stored: a listener that acts on the new state finds it in place.
    emit signState(state, getLastJobError());
    switch (state) {
    case Stop:
        removeAllOutqConnections();
        removeAllTransformThreads();
        break;
    case Running:
    case Printing:
        // Moving between Running and Printing happens with the normal coming and going of jobs and
        // leaves the threads alone. They are started again when the list comes from another state,
        // such as Stop or Hold.
        if (old != Running && old != Printing)
            startAllTransformThreads();
        break;
    case Hold:
        holdAllTransformThreads();
        break;
    case WaitAndStop:
        // Dropping the connections ends the intake while the transformation threads go on with
        // what they have. If jobs are still open, mainRoutine completes the stop once it finds
        // none.
        removeAllOutqConnections();
        // Nothing left to wait for: the stop is complete at once.
        if (!hasUnfinishedJobs())
            slotSetState(Stop);
        break;
    default:
        break;
    }
}

QString ThreadPrtJobList::getLastJobError() const
{
    QMutexLocker lock(&mMutex);
    return mLastJobError;
}

QStringList ThreadPrtJobList::getRecentJobErrors() const
{
    QMutexLocker lock(&mMutex);
    return mRecentJobErrors;
}

int ThreadPrtJobList::getFailedJobCount() const
{
    QMutexLocker lock(&mMutex);
    return mFailedJobCount;
}

QString ThreadPrtJobList::getLastDocument() const
{
    QMutexLocker lock(&mMutex);
    return mLastDocument;
}

// Records how a job ended for the window. A job that ended well has an empty error text and so
// clears the last error, while the failure count and the recent errors remain. download tells a
// failed download from a failed print job, which prtJobDownloadFinish needs later.
void ThreadPrtJobList::noteJobEnd(const PrtJob &job, bool download)
{
    const bool failed = job.getState() == PrtJob::FinishedWithError;
    QString error;
    if (failed) {
        // Every error the job met, one a line, so that the cause a step found shows with the
        // step's own summary.
        QStringList errors = job.getErrors();
        errors.removeDuplicates();
        error = errors.join(QLatin1Char('\n'));
        if (error.isEmpty())
            error = job.getErrorTypesText();
        error = job.getIdText().trimmed() + QStringLiteral(": ") + error;
    }
    const QString document = job.getWrittenDocument();
    // A failure is announced even when its text equals the last one, since the count has changed.
    // A success is announced when it clears an error or names a new document; a second success
    // with the same document stays quiet.
    bool changed = failed;
    {
        // The block ends before the signal is sent, because getCurrentState() locks the same
        // mutex.
        QMutexLocker lock(&mMutex);
        changed = changed || mLastJobError != error || (!document.isEmpty() && document != mLastDocument);
        if (!document.isEmpty())
            mLastDocument = document;
        if (failed) {
            ++mFailedJobCount;
            QString entry = QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) + error;
            // The limit includes the nine characters of the time stamp. A longer entry is cut by
            // three more characters to make room for the dots, so it comes out at exactly
            // kJobErrorLength.
            if (entry.size() > kJobErrorLength)
                entry = entry.left(kJobErrorLength - 3) + QStringLiteral("...");
            mRecentJobErrors.append(entry);
            while (mRecentJobErrors.size() > kRecentJobErrors)
                mRecentJobErrors.removeFirst();
        }
        mLastJobError = error;
        mLastErrorOfDownload = failed && download;
    }
    // The window reads what it shows anew at each state signal.
    if (changed)
        emit signState(getCurrentState(), error);
}

void ThreadPrtJobList::slotConnectionChanged()
{
    // Works on the sender, so it does something only when reached through a signal of an
    // OutqConnection; a direct call finds no sender and returns.
    auto *connection = qobject_cast<OutqConnection *>(sender());
    if (!connection)
        return;
    const int conState = connection->getConState();
    // This value takes the connection off the list whatever its type and whatever the state of the
    // list, so it is handled before the checks below.
    if (conState == 3) {
        removePrintSessionOutq(QString::fromLatin1(connection->getOutqId()));
        return;
    }
    // The state of the list follows its main kinds of connection. A connection for a single queue,
    // made as PRTMNGOUTQ, may come and go without changing it.
    const int kind = connection->getConnectionType();
    if (kind != PRTMNG && kind != PRTSESSION)
        return;
    const State current = getCurrentState();
    // Once a stop is under way or done, a late report from a connection must not bring the list
    // back to Running or Reconnect.
    if (current == Stop || current == WaitAndStop)
        return;
    if (conState == 2 || conState == 4)
        slotSetState(Reconnect);
    else if (conState == 1)
        slotSetState(Running);
}

bool ThreadPrtJobList::hasUnfinishedJobs() const
{
    for (const QMap<qint64, PrtJob *> *jobs : mPrtJobList) {
        for (const PrtJob *job : *jobs) {
            // Relies on the order of PrtJob::State, where the end states start at Finished. The
            // mask is the one mainRoutine uses to remove erroneous jobs, so a stop does not wait
            // for those: error type 0x81 gives 1 and is not counted, while 0x80 alone gives 0 and
            // the job still counts as open.
            if (job->getState() < PrtJob::Finished && (job->getErrorTypes() & 0x7f) == 0)
                return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The thread body

void ThreadPrtJobList::run()
{
    TYPHORLOG(DEBUG) << "Start PRTJOBList";
    {
        const QString name = TyphorSettings::value(TyphorSettings::PRTMNGName, QStringLiteral("NONAME")).toString();
        QMutexLocker lock(&mMutex);
        mName = name;
    }
    WorkerHooks hooks;
    {
        QMutexLocker lock(&factoryMutex());
        hooks = workerHooks();
    }
    // The formatting-objects workers: pool, listen server, the configured workers.
    const bool workersUp = hooks.start ? hooks.start(this) : setUpSetterlys();
    // Without workers no connection is made and no event loop starts, so no job is accepted that
    // could not be transformed. The object is still moved to the application thread, which has to
    // be done from here: moveToThread pushes an object out of its current thread and cannot pull
    // it.
    if (!workersUp) {
        TYPHORLOG(FATAL) << "The formatting-objects workers could not be set up";
        cleanUp();
        if (QCoreApplication::instance())
            moveToThread(QCoreApplication::instance()->thread());
        return;
    }
    createOutqConnections();
    // Made here and without a parent, so that it belongs to this thread. A QTimer has to be
    // started and stopped in the thread it lives in, which is why it is deleted below, right after
    // the loop.
    mHousekeeping = new QTimer;
    connect(mHousekeeping, &QTimer::timeout, this, &ThreadPrtJobList::mainRoutine);
    mHousekeeping->start(kHousekeepingMs);
    emit signState(getCurrentState(), getLastJobError());
    TYPHORLOG(DEBUG) << "ThreadPrtJobList is going to start the exec() function";
    const int code = exec();
    TYPHORLOG(DEBUG) << "ThreadPrtJobList has exited with code: " << code;
    // What this thread made ends with it: the timer, the connections and the print server.
    delete mHousekeeping;
    mHousekeeping = nullptr;
    removeAllOutqConnections();
    removeAllTransformThreads();
    // The workers are told to end over the print server's connections, so they go first: a
    // worker that loses its connection before takes it for a fault and asks for a restart.
    stopWorkers();
    // Deleting the server sets the QPointer to null, so the destructor finds nothing left to do
    // for it.
    if (mPrintServer) {
        mPrintServer->closeChannel(false);
        delete mPrintServer.data();
    }
    cleanUp();
    // The steps above use deleteLater(), but exec() has returned and no loop serves those events
    // any more. They are carried out here, while the objects still live in the running thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Hand the object back to the application thread, where it is deleted once finished.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
}

// Reached when the list goes to Stop and again at the end of run(), so whatever it calls, a
// removeAll hook included, must bear a second call.
void ThreadPrtJobList::stopWorkers()
{
    // From now on no worker is started, whatever request is still on its way.
    mWorkersEnding = true;
    // Starts under way are cancelled before the pool is emptied. Their channels are kept aside and
    // closed after the pool has ended its workers.
    const QList<QPointer<COMDataChannel>> starting = cancelSetterlyStarts();
    WorkerHooks hooks;
    {
        QMutexLocker lock(&factoryMutex());
        hooks = workerHooks();
    }
    if (hooks.removeAll)
        hooks.removeAll(this);
    else if (mSetterlyList)
        mSetterlyList->removeAllSetterlys();
    closeStartChannels(starting);
}

// A factory, if set, decides alone. Otherwise the type picks the constructor: PRTSVR wraps the
// channel that came in, the one case where channel is not null; PRTMNG takes neither name nor
// queue; the other types connect by both. All of them get the same job counter, so it is shared
// across connections.
OutqConnection *ThreadPrtJobList::makeConnection(int type, const QString &prtMngName, const QByteArray &outq,
                                                 COMMultiServer *channel)
{
    ConnectionFactory factory;
    {
        QMutexLocker lock(&factoryMutex());
        factory = connectionFactory();
    }
    if (factory)
        return factory(type, prtMngName, outq, channel, &mJobCounter, this);
    if (type == PRTSVR)
        return new OutqConnection(channel, &mJobCounter, this);
    if (type == PRTMNG)
        return new OutqConnection(&mJobCounter, this);
    return new OutqConnection(type, prtMngName, outq, &mJobCounter, this);
}

// Main connections are wired with both flags set, connections for a single queue without the error
// telegram, and print-server connections with neither, as that mode has no feedback channel.
void ThreadPrtJobList::wireConnection(OutqConnection *connection, bool withErrorTelegram, bool withFeedback)
{
    if (connection->getConnectionType() == OutqConnection::PrtSvrConnection) {
        // Senders on the print-server port are not authenticated: their jobs are marked here,
        // where the connection is known. Asking for the sender of every job would walk all
        // connections made to this object, and every listed job holds one.
        connect(connection, &OutqConnection::signPreparePrtJob, this, [this](PrtJob job) {
            // The job arrives by value, so the mark goes on this copy. It must be set before the
            // next call, which puts its own copy in the list.
            job.setUnauthenticated(true);
            prepareIncomingPrtJob(job);
        });
    } else {
        connect(connection, &OutqConnection::signPreparePrtJob, this, &ThreadPrtJobList::prepareIncomingPrtJob);
    }
    connect(connection, &OutqConnection::signFinishedPrtJob, this, &ThreadPrtJobList::prtJobDownloadFinish);
    connect(connection, &OutqConnection::signChangePrtJobStatus, this, &ThreadPrtJobList::setCurrentPrtJobStatus);
    if (withFeedback)
        connect(connection, &OutqConnection::signSendFeedbackData, this, &ThreadPrtJobList::slotSendFeedbackData);
    if (withErrorTelegram)
        connect(connection, &OutqConnection::signSendErrorTelegram, this, &ThreadPrtJobList::signSendErrorTelegram);
    // Print-server connections are kept in no map and removeAllOutqConnections does not reach
    // them, so this is what ends them with the thread.
    connect(this, &QThread::finished, connection, &QObject::deleteLater);
}

// Lets a caller check the settings before the thread is started; an empty result means nothing is
// missing. The name has the default NONAME, so an absent name passes and only one stored as empty
// is reported. A port that is absent or not a number reads as 0 and is reported.
QString ThreadPrtJobList::missingConnectionSetting(CoreType coreType)
{
    // The settings as createOutqConnections and run read them.
    switch (coreType) {
    case PRTMNG:
        if (TyphorSettings::value(TyphorSettings::PRTMNGName, QStringLiteral("NONAME")).toString().isEmpty())
            return QStringLiteral("PGM2906");
        break;
    case PRTSESSION:
        if (TyphorSettings::value(TyphorSettings::PRTSESSOutq).toString().isEmpty())
            return QStringLiteral("PGM2913");
        break;
    case PRTSVR:
        if (TyphorSettings::value(TyphorSettings::PRTSRVPort, 0).toInt() <= 0)
            return QStringLiteral("PGM3154");
        break;
    default:
        break;
    }
    return QString();
}

void ThreadPrtJobList::createOutqConnections()
{
    // The argument is a message key too, so it is translated before it goes into the text.
    auto critical = [this](const char *argument) {
        emit reportCriticalError(tr("KRT2120").arg(tr(argument)), -1);
    };
    switch (mCoreType) {
    case PRTSVR: {
        TYPHORLOG(DEBUG) << "Start type: PRTSVR";
        mMainConnection = nullptr;
        const int port = TyphorSettings::value(TyphorSettings::PRTSRVPort, 0).toInt();
        {
            // The configured port is stored even when it is refused below. createPrintServer
            // replaces it with the one really in use.
            QMutexLocker lock(&mMutex);
            mPrtSvrPort = port;
        }
        if (port <= 0) {
            critical("SFT0750");
            return;
        }
        emit signState(getCurrentState(), getLastJobError());
        createPrintServer(port);
        return;
    }
    case PRTSESSION: {
        TYPHORLOG(DEBUG) << "Start type: PRTSESS";
        const QString outq = TyphorSettings::value(TyphorSettings::PRTSESSOutq).toString();
        if (outq.isEmpty()) {
            critical("PGM2913");
            return;
        }
        TYPHORLOG(INFO) << "Create PRTSESSION OUTQ: " << outq;
        mMainConnection = nullptr;
        {
            // In this mode the queue serves as the name of the list. It is stored before the state
            // signal, so a listener that reads getName() on that signal gets it.
            QMutexLocker lock(&mMutex);
            mName = outq;
        }
        emit signState(getCurrentState(), getLastJobError());
        createPrintSessionOutq(outq);
        return;
    }
    case PRTMNG: {
        TYPHORLOG(DEBUG) << "Start type: PRTMNG";
        const QString name = getName();
        if (name.isEmpty()) {
            critical("PGM2906");
            return;
        }
        OutqConnection *connection = makeConnection(PRTMNG, name, QByteArray(), nullptr);
        mMainConnection = connection;
        emit signState(getCurrentState(), getLastJobError());
        wireConnection(connection, true, true);
        // The channel is created, its signals are connected and only then is it started, so
        // nothing it receives can arrive before there is a receiver.
        mMainChannel = connection->createMultiServer(OutqConnection::PrtMngConnection, name, name.toLatin1());
        if (mMainChannel) {
            // Data goes to the list first and not straight to the connection: incomingData passes
            // it on and then looks whether it brought a job for a queue that has no connection
            // yet. Queued delivery keeps this work out of the channel's thread.
            connect(mMainChannel.data(), &COMMultiServer::signalReceiveData, this, &ThreadPrtJobList::incomingData,
                    Qt::QueuedConnection);
            connect(mMainChannel.data(), &COMMultiServer::signalInfo, connection, &OutqConnection::comInfo,
                    Qt::QueuedConnection);
            connect(mMainChannel.data(), &COMMultiServer::signalSocketStateChanged, connection,
                    &OutqConnection::stateChanged, Qt::QueuedConnection);
        }
        connection->startMultiServer();
        return;
    }
    default:
        emit reportCriticalError(tr("KRT2114").arg(QString()), -1);
        return;
    }
}

// The new name takes effect in PRTMNG mode, where createOutqConnections reads it back. In
// PRTSESSION mode it is overwritten with the configured queue.
void ThreadPrtJobList::reinitializeConnection(QString name)
{
    removeAllOutqConnections();
    {
        QMutexLocker lock(&mMutex);
        mName = name;
    }
    createOutqConnections();
}

// ---------------------------------------------------------------------------------------------
// Job intake

void ThreadPrtJobList::incomingData(COMDataContainer::DataStates states, COMData data)
{
    OutqConnection *main = mMainConnection.data();
    if (!main)
        return;
    // The connection must take the data in first, since isPrtJobReceived() and getPrtJobOutq()
    // below ask it what the data was. Keep-alives and containers not yet complete end here.
    main->incomingData(states, data);
    if ((data.getDataStates() & COMDataContainer::DataKeepAlive) || !(states & COMDataContainer::DataComplete) ||
        !main->isPrtJobReceived())
        return;
    const QByteArray outq = main->getPrtJobOutq();
    TYPHORLOG(DEBUG) << "Incoming data container: " << outq << " " << mOutqConnections.size();
    if (mOutqConnections.contains(outq)) {
        TYPHORLOG(INFO) << "!! The KRT has sent a PrtJob for an outq over the main connection "
                        << "although the outq connection exists. OUTQ:" << outq
                        << ". Total number of outqs: " << mOutqConnections.size();
        return;
    }
    // A placeholder, so that the queue counts as known while its connection is being made. The
    // test above asks for the key and not for a pointer, so further data for the queue handled in
    // the meantime does not open a second connection.
    mOutqConnections.insert(outq, nullptr);
    const QString name = getName();
    TYPHORLOG(DEBUG) << "Create outq connection for Vovevovivaru " << name << " with outq name " << outq
                     << ", total outq connections: " << mOutqConnections.size();
    OutqConnection *connection = makeConnection(PRTMNGOUTQ, name, outq, nullptr);
    wireConnection(connection, false, true);
    connection->establishConnection();
    mOutqConnections.insert(outq, connection);
    TYPHORLOG(INFO) << "Add to list: " << outq << ". Total number of outqs: " << mOutqConnections.size();
}

void ThreadPrtJobList::createPrintSessionOutq(QString outqName)
{
    TYPHORLOG(DEBUG) << "void ThreadPrtJobList::createPrintSessionOutq(QString iOutqName)";
    const QByteArray outq = outqName.toLatin1();
    if (mOutqConnections.contains(outq)) {
        TYPHORLOG(DEBUG) << "Printjob List contains the outq " << outqName;
        return;
    }
    // The same placeholder as in incomingData: a nested call for this queue finds the key and
    // returns.
    mOutqConnections.insert(outq, nullptr);
    OutqConnection *connection = makeConnection(PRTSESSION, getName(), outq, nullptr);
    wireConnection(connection, true, true);
    connection->establishConnection();
    mOutqConnections.insert(outq, connection);
    // Feedback is sent over the main connection, which in this mode is the queue's own one.
    if (mCoreType == PRTSESSION)
        mMainConnection = connection;
}

// Takes the job signals off first, so that a connection no longer listed brings in no more jobs
// while it waits for deletion. The deletion is deferred because the call can come from a signal of
// this very connection, by way of slotConnectionChanged.
void ThreadPrtJobList::dropConnection(OutqConnection *connection)
{
    disconnect(connection, &OutqConnection::signConnectionChanged, nullptr, nullptr);
    disconnect(connection, &OutqConnection::signPreparePrtJob, nullptr, nullptr);
    disconnect(connection, &OutqConnection::signFinishedPrtJob, nullptr, nullptr);
    disconnect(connection, &OutqConnection::signChangePrtJobStatus, nullptr, nullptr);
    connection->deleteLater();
}

void ThreadPrtJobList::removePrintSessionOutq(QString outqName)
{
    const QPointer<OutqConnection> connection = mOutqConnections.take(outqName.toLatin1());
    TYPHORLOG(NOTICE) << "Remove Outq: " << outqName << " (" << static_cast<const void *>(connection.data())
                      << ")";
    if (connection) {
        // Without a main connection slotSendFeedbackData keeps its messages until there is one
        // again.
        if (mMainConnection == connection)
            mMainConnection = nullptr;
        dropConnection(connection.data());
    }
}

void ThreadPrtJobList::prepareIncomingPrtJob(PrtJob job)
{
    const QByteArray outq = job.getOutq();
    const qint64 id = qint64(job.getJobNumber());
    if (job.getErrorTypes() != 0) {
        // If an earlier delivery with this number is listed, it goes as well, so a job that
        // arrived broken is not left behind half loaded.
        QMap<qint64, PrtJob *> *jobs = mPrtJobList.value(outq);
        if (jobs && jobs->contains(id)) {
            delete jobs->take(id);
            TYPHORLOG(WARNING) << job.getIdText() << " Erroneous job was removed from outq list.";
        } else {
            TYPHORLOG(WARNING) << job.getIdText() << " Erroneous job was not added to outq list.";
        }
        // A download that failed shows in the window as a failed job does, until a download
        // succeeds: a job resent broken at each reconnect never leaves the window at "Ready".
        PrtJob failed(job);
        failed.setState(PrtJob::FinishedWithError);
        noteJobEnd(failed, true);
        return;
    }
    auto *copy = new PrtJob(job);
    // The map deletes the copy, so it must have no parent that would delete it a second time.
    copy->setParent(nullptr);
    connect(copy, &PrtJob::signSendFeedbackData, this, &ThreadPrtJobList::slotSendFeedbackData);
    // A reference to the map's slot: for a new queue operator[] creates a null entry, and the
    // assignment below fills it in place.
    QMap<qint64, PrtJob *> *&jobs = mPrtJobList[outq];
    if (!jobs)
        jobs = new QMap<qint64, PrtJob *>;
    // A job sent again under the same number replaces the listed one. For a new number value()
    // gives null, which delete ignores.
    delete jobs->value(id);
    jobs->insert(id, copy);
    // The repeated job may lie below the mark. With the mark at 8, job 5 coming in again sets it
    // to 5; otherwise the next walk would start at 8 and never hand job 5 over.
    lowerHandOverMark(outq, id);
    ++mJobCounter;
    slotSetState(Printing);
    TYPHORLOG(INFO) << job.getIdText() << " was added to outq list.";
}

// Marks a job as loaded and then hands over each job of its queue that is ready and has no
// unfinished download before it. A job of a queue without a list is ignored.
void ThreadPrtJobList::prtJobDownloadFinish(PrtJob job)
{
    const QByteArray outq = job.getOutq();
    QMap<qint64, PrtJob *> *jobs = mPrtJobList.value(outq);
    if (!jobs)
        return;
    TYPHORLOG(DEBUG) << job.getIdText() << "Download Printjob and promote to PRTJOBQ: " << outq << ":"
                     << jobs->size();
    job.setState(PrtJob::Ready);
    QString kind;
    switch (job.getOutputFormat()) {
    case PrtJob::Pdf:
        kind = QStringLiteral(" Output type is PDF.");
        break;
    case PrtJob::Raw:
        kind = QStringLiteral(" Output type is RAW data.");
        break;
    case PrtJob::ExtPdf:
        kind = QStringLiteral(" Output type is external PDF.");
        break;
    default:
        kind = QStringLiteral(" Output type is unknown.");
        break;
    }
    job.addFeedbackEntry(2, QStringLiteral("Print job was successfully received.") + kind);
    // A download that succeeds ends the failure of the last one; a print job's failure stays
    // until a job finishes without one.
    bool downloadsWork = false;
    {
        QMutexLocker lock(&mMutex);
        if (mLastErrorOfDownload) {
            mLastErrorOfDownload = false;
            mLastJobError.clear();
            downloadsWork = true;
        }
    }
    if (downloadsWork)
        emit signState(getCurrentState(), QString());
    // Carries the Ready state over to the listed job. The walk below looks at the listed jobs and
    // not at this copy, so it has to come first.
    setCurrentPrtJobStatus(job);
    if (TyphorSettings::value(TyphorSettings::SaveJobLogAlways).toBool()) {
        if (PrtJob *listed = jobs->value(qint64(job.getJobNumber())))
            listed->writeJobLogEntry({QStringLiteral(" PrtJob wurde erfolgreich geladen")}, false);
    }

    // Hand over in order of arrival: a job still downloading holds back every later one. Jobs
    // below the queue's mark are handed over or done already (finished ones stay listed until
    // housekeeping), so the walk starts there.
    const QMap<qint64, PrtJob *> snapshot = *jobs;
    // Without a download in the way the next walk starts behind the last job. Example: 3 is handed
    // over already, 4 is Ready and 5 is Downloading. Job 4 goes out and the mark becomes 5; when 5
    // has loaded, the walk starts there, hands it over and leaves 6. Had 3 still been Downloading,
    // nothing would go out and the mark would be 3.
    qint64 mark = snapshot.isEmpty() ? 0 : snapshot.lastKey() + 1;
    for (auto it = snapshot.lowerBound(mHandOverMark.value(outq, std::numeric_limits<qint64>::min()));
         it != snapshot.cend(); ++it) {
        PrtJob *listed = it.value();
        if (!jobs->contains(it.key()))
            continue;
        if (listed->getState() == PrtJob::Downloading) {
            mark = it.key();
            break;
        }
        if (listed->getState() != PrtJob::Ready)
            continue;
        // True for a queue without a thread as well as for one whose thread object has been
        // deleted since, as the map holds QPointers.
        if (!mTransformThreads.value(outq)) {
            TYPHORLOG(DEBUG) << job.getIdText() << "Create a new print/transformation thread for OUTQ: " << outq;
            createTransformThread(outq);
        }
        // Set before the job is sent, so the copy carries this state and a later walk does not
        // hand the same job over twice.
        listed->setState(PrtJob::WaitForHandling);
        TYPHORLOG(DEBUG) << job.getIdText() << "Promote Print job to thread: "
                         << static_cast<const void *>(QThread::currentThread());
        if (QThread *target = mTransformThreads.value(outq).data()) {
            const QMetaObject *mo = target->metaObject();
            const int slot = mo->indexOfSlot(QMetaObject::normalizedSignature("enqueuePrtJob(PrtJob)").constData());
            if (slot >= 0) {
                // All queues share this one signal. The connection exists just for this emission,
                // so that the job reaches its own queue's thread and no other. Disconnecting
                // straight after is no loss: the queued call is already posted and will still be
                // delivered.
                const QMetaObject::Connection c =
                    connect(this, QMetaMethod::fromSignal(&ThreadPrtJobList::signTransferPrtJob), target,
                            mo->method(slot), Qt::QueuedConnection);
                emit signTransferPrtJob(PrtJob(*listed));
                disconnect(c);
            } else {
                emit signTransferPrtJob(PrtJob(*listed));
            }
        } else {
            // No thread could be made for the queue. The signal still goes out, for whoever else
            // is connected to it.
            emit signTransferPrtJob(PrtJob(*listed));
        }
        TYPHORLOG(DEBUG) << job.getIdText() << "PromoteDone";
    }
    mHandOverMark.insert(outq, mark);
}

// Moves the mark down and never up. A queue without a mark needs nothing, since its next walk
// starts at the lowest number.
void ThreadPrtJobList::lowerHandOverMark(const QByteArray &outq, qint64 id)
{
    const auto it = mHandOverMark.find(outq);
    if (it != mHandOverMark.end() && id < it.value())
        it.value() = id;
}

void ThreadPrtJobList::setCurrentPrtJobStatus(PrtJob job)
{
    const QString id = job.getIdText();
    TYPHORLOG(DEBUG) << id << " change print job to state : " << job.getState() << " (" << job.getStateName()
                     << ")";
    QMap<qint64, PrtJob *> *jobs = mPrtJobList.value(job.getOutq());
    if (!jobs) {
        TYPHORLOG(FATAL) << id << " OUTQ not found";
        return;
    }
    PrtJob *listed = jobs->value(qint64(job.getJobNumber()));
    if (!listed) {
        TYPHORLOG(FATAL) << id << " PRTJOB not found";
        return;
    }
    // Only the state is copied to the listed job. Errors and the written document are in the copy
    // that was reported, which is why noteJobEnd gets that one.
    listed->setState(PrtJob::State(job.getState()));
    // The window shows the failed jobs of the run, the last one's error until the next job
    // succeeds, and where documents went.
    if (listed->getState() == PrtJob::FinishedWithError || listed->getState() == PrtJob::Finished)
        noteJobEnd(job);
    // A job set back to one of these states may be below the mark, and the next walk has to see it
    // again.
    if (listed->getState() == PrtJob::Downloading || listed->getState() == PrtJob::Ready)
        lowerHandOverMark(job.getOutq(), qint64(job.getJobNumber()));
    // The feedback goes out for failed jobs too, and before the data is dropped below. The
    // clean-up is for Finished alone, so a failed job keeps its XML, XSL and result.
    if (listed->getState() >= PrtJob::Finished)
        listed->triggerStatusFeedback();
    if (listed->getState() == PrtJob::Finished) {
        QString cleaned;
        if (TyphorSettings::value(TyphorSettings::DeleteXmlIfFinished).toBool()) {
            listed->dropXmlData();
            cleaned += QStringLiteral("XML ");
        }
        if (TyphorSettings::value(TyphorSettings::DeleteXslIfFinished).toBool()) {
            listed->dropXslData();
            cleaned += QStringLiteral("XSL ");
        }
        if (TyphorSettings::value(TyphorSettings::DeleteResultIfFinished).toBool()) {
            listed->dropResultData();
            cleaned += QStringLiteral("RESULT ");
        }
        if (!cleaned.isEmpty())
            TYPHORLOG(DEBUG) << id << "PRTJOB Cleanup: " << cleaned;
    }
    if (TyphorSettings::value(TyphorSettings::SaveJobLogAlways).toBool())
        listed->writeJobLogEntry({QStringLiteral("Job State set To:"), QString::number(listed->getState())}, false);
}

// ---------------------------------------------------------------------------------------------
// Housekeeping

void ThreadPrtJobList::mainRoutine()
{
    // Retires jobs and settles the state. A job that has ended is kept for the retention time and
    // then deleted, one with an error is deleted at once, and the rest count as open.
    const int retention = TyphorSettings::finishedJobRetentionSeconds();
    const qint64 now = ZAVClock::currentDateTime().toSecsSinceEpoch();
    const bool stopping = getCurrentState() == WaitAndStop;
    int unfinished = 0;
    // This copies the outer map, but its values are pointers, so a removal through list.value()
    // changes the real list. The jobs of each queue are copied as well, which keeps the iteration
    // valid while entries are removed.
    const auto lists = mPrtJobList;
    for (auto list = lists.cbegin(); list != lists.cend(); ++list) {
        const QMap<qint64, PrtJob *> snapshot = *list.value();
        for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
            PrtJob *job = it.value();
            if (job->getState() >= PrtJob::Finished) {
                const qint64 age = now - job->getFinished().toSecsSinceEpoch();
                // The age must exceed the retention: at 60 seconds a job that ended 60 seconds ago
                // stays and goes at 61. During WaitAndStop the age does not matter.
                if (stopping || age > retention) {
                    TYPHORLOG(DEBUG) << job->getIdText() << "PrintJob removed";
                    list.value()->remove(it.key());
                    delete job;
                }
            } else if (job->getErrorTypes() & 0x7f) {
                TYPHORLOG(WARNING) << job->getIdText() << "Erroneous print job removed: "
                                   << job->getErrorTypesText();
                list.value()->remove(it.key());
                delete job;
                ++mErroneousSinceSummary;
            } else {
                ++unfinished;
            }
        }
    }
    // With no open jobs a waiting stop is completed and Printing falls back to Running. Other
    // states, such as Hold or Reconnect, are left as they are.
    const State state = getCurrentState();
    if (unfinished == 0 && state == WaitAndStop)
        slotSetState(Stop);
    else if (unfinished == 0 && state == Printing)
        slotSetState(Running);
    if (++mTicks >= 10) {
        mTicks = 0;
        if (unfinished > 0 || mErroneousSinceSummary > 0)
            TYPHORLOG(INFO) << "Summary of print jobs: unfinished: " << unfinished
                            << " / erroneous: " << mErroneousSinceSummary;
        mErroneousSinceSummary = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Transformation threads

void ThreadPrtJobList::createTransformThread(const QByteArray &outqName)
{
    TYPHORLOG(DEBUG) << "void ThreadPrtJobList::createTransformThread(QByteArray outqName)";
    TransformFactory factory;
    {
        QMutexLocker lock(&factoryMutex());
        factory = transformFactory();
    }
    QThread *thread = nullptr;
    if (factory) {
        thread = factory(outqName, this);
    } else {
        // Printing, storing and mailing go through the threads' own output steps.
        TrnsfrmThreadSteps::installDefault();
        auto *transform = new ThreadPrtJobTrnsfrm;
        // The thread takes its workers from this pool, so it gets the pointer before it is
        // started.
        transform->setSetterlyList(mSetterlyList.data());
        // A job whose generation has no worker asks for one.
        connect(transform, &ThreadPrtJobTrnsfrm::signCreateNewSetterly, this, &ThreadPrtJobList::createSetterly,
                Qt::QueuedConnection);
        thread = transform;
    }
    // Nothing is entered in the map, so the next job of the queue tries again.
    if (!thread) {
        TYPHORLOG(ERROR) << "No transformation available for OUTQ: " << outqName;
        return;
    }
    thread->setObjectName(QString::fromLatin1(outqName));
    connectByName(thread, "signSendFeedbackData(QByteArray)", this, "slotSendFeedbackData(QByteArray)",
                  Qt::AutoConnection);
    // Queued, so that the job lists are changed in the list's thread and not in the one that
    // reports.
    connectByName(thread, "signChangePrtJobStatus(PrtJob)", this, "setCurrentPrtJobStatus(PrtJob)",
                  Qt::QueuedConnection);
    // A QThread object lives in the thread that created it, and queued slots such as enqueuePrtJob
    // would run there. Moving it into itself makes them run in the new thread. A factory may have
    // done this already, and then it is not repeated.
    if (thread->thread() != thread)
        thread->moveToThread(thread);
    thread->start(QThread::InheritPriority);
    mTransformThreads.insert(outqName, thread);
}

void ThreadPrtJobList::startAllTransformThreads()
{
    TYPHORLOG(INFO) << "Start all transform threads";
    // Starts again those threads that have ended but whose objects still exist; running ones are
    // not disturbed.
    for (const QPointer<QThread> &thread : qAsConst(mTransformThreads)) {
        if (thread && !thread->isRunning())
            thread->start(QThread::InheritPriority);
    }
}

void ThreadPrtJobList::holdAllTransformThreads()
{
    // Holding keeps the jobs queued in the transformation threads; nothing new is handed over
    // because the list only promotes on a completed download.
    TYPHORLOG(INFO) << "Hold all transform threads";
}

void ThreadPrtJobList::removeAllTransformThreads()
{
    TYPHORLOG(INFO) << "Remove and delete all transform threads (" << mTransformThreads.size() << ")";
    for (auto it = mTransformThreads.begin(); it != mTransformThreads.end();) {
        QThread *thread = it.value().data();
        if (!thread) {
            ++it;
            continue;
        }
        // Cut in both directions first, so that a thread on its way out reports nothing new to the
        // list. quit() asks its event loop to end and returns at once, so the thread may still be
        // at work after this method.
        disconnect(thread, nullptr, this, nullptr);
        disconnect(this, nullptr, thread, nullptr);
        thread->quit();
        it = mTransformThreads.erase(it);
    }
    TYPHORLOG(INFO) << "Remove transform thread finished";
}

void ThreadPrtJobList::removeAllOutqConnections()
{
    // In PRTMNG mode the main connection is not in the map and has to be closed separately. In
    // PRTSESSION mode it is one of the map's entries, and the pointer is cleared in the loop.
    if (mCoreType == PRTMNG && mMainConnection) {
        TYPHORLOG(INFO) << "Remove main outq connection: " << mMainConnection->getPrtMngName()
                        << " Outq: " << mMainConnection->getOutqId();
        mMainConnection->closeConnection();
        mMainConnection->deleteLater();
        mMainConnection = nullptr;
    }
    TYPHORLOG(INFO) << "Remove and delete all print session outqs (" << mOutqConnections.size() << ")";
    for (auto it = mOutqConnections.begin(); it != mOutqConnections.end();) {
        OutqConnection *connection = it.value().data();
        // Entries without a connection, such as the placeholder of one just being made, are passed
        // over and stay in the map.
        if (!connection) {
            ++it;
            continue;
        }
        TYPHORLOG(INFO) << "Remove outq connection: " << connection->getPrtMngName()
                        << " outq: " << connection->getOutqId();
        connection->closeConnection();
        connection->deleteLater();
        if (mMainConnection == connection)
            mMainConnection = nullptr;
        it = mOutqConnections.erase(it);
    }
    TYPHORLOG(INFO) << "Remove print session outqs finished";
}

// ---------------------------------------------------------------------------------------------
// Print server and feedback

void ThreadPrtJobList::createPrintServer(int port)
{
    TYPHORLOG(DEBUG) << "Create Printserver on Port " << port;
    const QString connection = TyphorSettings::printServerConnection(port);
    TYPHORLOG(INFO) << "Start listenserver with parameters: " << connection;
    auto *server = new COMListenServer(COMChannel::ListenServer, connection);
    // Anything but 0 means the channel did not open. The server is then deleted before
    // mPrintServer ever points to it, and the list goes to Stop.
    if (server->openChannel() != 0) {
        TYPHORLOG(FATAL) << "Error while creating listenserver on port " << port;
        delete server;
        slotSetState(Stop);
        return;
    }
    mPrintServer = server;
    {
        QMutexLocker lock(&mMutex);
        // The port the server really uses, taken from its URL; the requested one is the fallback
        // for a URL that names none.
        mPrtSvrPort = server->getConnectionUrl().port(port);
    }
    TYPHORLOG(INFO) << "Listenserver successfully created on port " << port;
    slotSetState(Running);
    connect(server, &COMListenServer::signalIncomingMultiserverChannel, this, &ThreadPrtJobList::createPrtSvrOutqCon);
    connect(this, &QThread::finished, server, &QObject::deleteLater);
}

void ThreadPrtJobList::createPrtSvrOutqCon(COMMultiServer *channel)
{
    TYPHORLOG(DEBUG) << "New incoming Printserver Outq Connection...";
    if (!channel)
        return;
    OutqConnection *connection = makeConnection(PRTSVR, QString(), QByteArray(), channel);
    // Senders on the print-server port are not authenticated; their jobs are marked so by the
    // connection, and the output steps confine what such jobs may name.
    wireConnection(connection, false, false);
    channel->start(QThread::InheritPriority);
}

void ThreadPrtJobList::removePrintServer()
{
    if (!mPrintServer)
        return;
    // The server object is let go but not deleted here; the connection made in createPrintServer
    // deletes it when the thread finishes.
    mPrintServer->closeChannel(true);
    mPrintServer = nullptr;
}

void ThreadPrtJobList::slotSendFeedbackData(QByteArray data)
{
    if (data.isEmpty()) {
        TYPHORLOG(ERROR) << "slotSendFeedbackData(): Data is empty, no feedback data will be sent.";
        return;
    }
    if (mCoreType != PRTMNG && mCoreType != PRTSESSION) {
        TYPHORLOG(WARNING) << "slotSendFeedbackData(): No feedback channel in this Vovevovivaru mode available.";
        return;
    }
    // Each message joins the queue first, even when the channel is up. That keeps the order:
    // messages held back earlier go out before this one, in the loop below.
    mFeedbackQueue.append(data);
    OutqConnection *main = mMainConnection.data();
    if (main && main->isFeedbackChannelConnected()) {
        TYPHORLOG(DEBUG) << "slotSendFeedbackData(): Sending feedback data on channel "
                         << static_cast<const void *>(main->getMultiServer()) << " for " << mFeedbackQueue.size()
                         << " entries.";
        while (!mFeedbackQueue.isEmpty())
            main->sendFeedback(mFeedbackQueue.takeFirst());
        return;
    }
    TYPHORLOG(WARNING) << "slotSendFeedbackData(): No active outq connection for feedback channel found. "
                       << "Message was buffered for delayed transfer. Queue contains " << mFeedbackQueue.size()
                       << " entries.";
    // One message is added per call, so removing one is enough: 20,001 entries become 20,000. What
    // is kept goes out with the next feedback that finds the channel connected.
    if (mFeedbackQueue.size() > kMaxFeedbackQueue) {
        TYPHORLOG(ERROR) << "slotSendFeedbackData(): More than 20.000 unsent feedback messages, remove oldest one.";
        mFeedbackQueue.removeFirst();
    }
}
