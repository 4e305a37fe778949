#pragma once
// The job-list thread of the print manager. The object is moved into the thread it runs; other
// threads request a state with setState and wait for the stop to be confirmed. State changes
// requested from outside are queued to this thread, since their actions touch its objects.
//
// It owns the connections over which jobs arrive (or the print server that senders connect
// to), the master copy of every job per output queue, the hand-over of complete jobs to the
// output queue's transformation thread in the order of arrival, and the queue of status
// feedback for the host. Connections, transformation threads and the workers are made through
// replaceable factories, so that each can be built, and tested, on its own.

#include "comdata.h"
#include "comdatacontainer.h"
#include "comlistenserver.h"
#include "commultiserver.h"
#include "prtjob.h"
#include "setterlyentry.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QWaitCondition>

#include <functional>

class COMDataChannel;
class OutqConnection;
class QTimer;
class SetterlyList;

class ThreadPrtJobList : public QThread
{
    Q_OBJECT

public:
    enum CoreType { PRTMNG = 0, PRTMNGOUTQ = 1, PRTSESSION = 2, PRTSVR = 3 };
    Q_ENUM(CoreType)
    enum State { Initialize = 0, Stop = 1, Running = 2, Printing = 3, Hold = 4, WaitAndStop = 5, Reconnect = 6 };
    Q_ENUM(State)

    // Makes a connection: type and names for the three host kinds, the accepted channel for a
    // print-server connection (type PRTSVR).
    using ConnectionFactory = std::function<OutqConnection *(int type, const QString &prtMngName,
                                                             const QByteArray &outq, COMMultiServer *channel,
                                                             qint64 *jobCounter, ThreadPrtJobList *owner)>;
    // Makes the (not yet started) transformation thread of an output queue; it takes jobs in its
    // slot enqueuePrtJob(PrtJob) and may report with signChangePrtJobStatus(PrtJob),
    // signSendFeedbackData(QByteArray) and signCreateNewSetterly(int). Without a factory the
    // thread is a ThreadPrtJobTrnsfrm on this thread's worker pool.
    using TransformFactory = std::function<QThread *(const QByteArray &outq, ThreadPrtJobList *owner)>;
    // Starts the formatting-objects workers (false ends the thread before any connection is
    // made) and stops them again; without hooks the thread's own pool does both
    // (setUpSetterlys, and removeAllSetterlys of its pool).
    struct WorkerHooks
    {
        std::function<bool(ThreadPrtJobList *owner)> start;
        std::function<void(ThreadPrtJobList *owner)> removeAll;
    };

    ThreadPrtJobList(CoreType coreType, const QString &javaDirectory, QObject *parent = nullptr);
    ~ThreadPrtJobList() override;

    // Empty functions restore the built-in ones.
    static void setConnectionFactory(ConnectionFactory factory);
    static void setTransformFactory(TransformFactory factory);
    static void setWorkerHooks(WorkerHooks hooks);

    CoreType getCoreType() const;
    QString getJavaDirectory() const;
    // The setting a connection of this kind cannot be set up without, as the text id of its
    // field's label in the settings dialog, when the instance settings lack it (the print
    // manager's name, the print session's output queue, the print server's port); empty when
    // they hold it.
    static QString missingConnectionSetting(CoreType coreType);
    static QString stateName(State state);
    // Copies taken under the lock, for the control window.
    QString getName() const;
    int getPort() const;
    // The error of the last print job that failed, until a job finishes without one; that of a
    // failed download, until a download succeeds.
    QString getLastJobError() const;
    // The print jobs of this run that failed, newest last: the latest kRecentJobErrors of them,
    // each "hh:mm:ss <job>: <error>" cut to kJobErrorLength characters; and how many failed in all.
    static const int kRecentJobErrors = 5;
    static const int kJobErrorLength = 1000;
    QStringList getRecentJobErrors() const;
    int getFailedJobCount() const;
    // The document a print job of this run wrote last (its copy-to output); empty before.
    QString getLastDocument() const;

    // The list as this thread sees it (read from the thread that owns the object).
    QList<qint64> getPrtJobIds(const QByteArray &outq) const;
    const PrtJob *getPrtJob(const QByteArray &outq, qint64 id) const;
    qint64 getJobCounter() const { return mJobCounter; }
    OutqConnection *getMainConnection() const;
    OutqConnection *getOutqConnection(const QByteArray &outq) const;
    QList<QByteArray> getOutqConnectionNames() const;
    QThread *getTransformThread(const QByteArray &outq) const;
    int getFeedbackQueueSize() const { return mFeedbackQueue.size(); }
    COMListenServer *getPrintServer() const;

    // --- formatting-objects workers ---
    // Creates the worker pool, its listen server and the configured workers; false when the
    // listen server cannot listen (reported as a critical error).
    bool setUpSetterlys();
    SetterlyList *getSetterlyList() const;
    // Restarts of ended workers that wait for their pause.
    int pendingSetterlyRestarts() const;
    QUrl getIpcServerUrl() const;
    // The worker program, by absolute path: "Setterly" in the plug-in folder unless a test set another.
    static QString setterlyProgram();
    static void setSetterlyProgram(const QString &path);
    // The arguments that lead every worker's command line: the host's own command line unless a
    // test set others.
    static QStringList hostArguments();
    static void setHostArguments(const QStringList &arguments);
    // Exit codes arrive as their low 8 bits: 250 to 255 stand for -6 to -1, 55 and 54 for -201 and -202.
    static int workerExitCode(int exitCode);
    // The environment variable that hands a worker the token it proves itself with.
    static const char *workerTokenVariable();

signals:
    void changeState(ThreadPrtJobList::State state);
    // The state the thread is in, with the error of the last print job that failed (empty once a
    // job has finished without one); emitted again when that error changes.
    void signState(ThreadPrtJobList::State state, QString lastJobError);
    void signTransferPrtJob(PrtJob job);
    void reportCriticalError(QString message, int exitCode);
    void signSendErrorTelegram(QByteArray data);

public slots:
    void slotConnectionChanged();
    State getCurrentState();
    // Requests the state from any thread and waits until the thread is in Stop or the time-out
    // (ms; 0 waits without limit) has run out. A second caller while one waits returns at once.
    void setState(ThreadPrtJobList::State state, ulong timeout);
    void slotSetState(ThreadPrtJobList::State state);
    void prtJobDownloadFinish(PrtJob job);
    void prepareIncomingPrtJob(PrtJob job);
    void setCurrentPrtJobStatus(PrtJob job);
    void createPrintSessionOutq(QString outqName);
    void removePrintSessionOutq(QString outqName);
    void createPrintServer(int port);
    void createPrtSvrOutqCon(COMMultiServer *channel);
    void removePrintServer();
    void reinitializeConnection(QString name);
    void slotSendFeedbackData(QByteArray data);
    void mainRoutine();
    void incomingData(COMDataContainer::DataStates states, COMData data);
    void createOutqConnections();

    bool createIpcServer();
    // The one place that decides to start a worker: only while the generation's workers and
    // pending restarts are fewer than its configured number (at least one, for a generation a
    // job asked for) and the workers are not being ended; otherwise nothing happens.
    void createSetterly(SetterlyEntry::FopGen generation);
    void startedSetterly();
    void finishedSetterly(int exitCode, QProcess::ExitStatus exitStatus);
    void printProcessError(QProcess::ProcessError error);
    void slotReadSetterlyStdOutput();
    void incomingChannel(COMDataChannel *channel);
    void socketError(QAbstractSocket::SocketError error);
    void stateChanged(QAbstractSocket::SocketState state);
    void writeIPCServerInfoToLog(COMDataContainer::InfoState info, QString message);
    void cleanUp();

private slots:
    // A worker the pool ended had ended by itself with this exit code first.
    void setterlyExited(SetterlyEntry::FopGen generation, int exitCode);
    void slotSetterlyToken(COMDataContainer::DataStates states, COMData data);
    void slotSetterlyInitAnswer(COMDataContainer::DataStates states, COMData data);

protected:
    void run() override;

private:
    void createTransformThread(const QByteArray &outqName);
    void removeAllOutqConnections();
    void removeAllTransformThreads();
    void startAllTransformThreads();
    void holdAllTransformThreads();
    OutqConnection *makeConnection(int type, const QString &prtMngName, const QByteArray &outq,
                                   COMMultiServer *channel);
    void wireConnection(OutqConnection *connection, bool withErrorTelegram, bool withFeedback);
    void dropConnection(OutqConnection *connection);
    void stopWorkers();
    bool hasUnfinishedJobs() const;

    const CoreType mCoreType;
    const QString mJavaDirectory;
    mutable QMutex mMutex;
    QWaitCondition mStopped;
    State mState = Initialize;
    bool mCallerWaiting = false;
    QString mName;
    QHash<QByteArray, QPointer<QThread>> mTransformThreads;
    QHash<QByteArray, QPointer<OutqConnection>> mOutqConnections;
    QList<QByteArray> mFeedbackQueue;
    QPointer<COMListenServer> mPrintServer;
    QTimer *mHousekeeping = nullptr;
    QPointer<COMMultiServer> mMainChannel;
    QPointer<OutqConnection> mMainConnection;
    QHash<QByteArray, QMap<qint64, PrtJob *> *> mPrtJobList;
    // Per output queue: every listed job below this id has been handed over or is done.
    QHash<QByteArray, qint64> mHandOverMark;
    void lowerHandOverMark(const QByteArray &outq, qint64 id);
    qint64 mJobCounter = 0;
    int mPrtSvrPort = 0;
    int mTicks = 0;
    int mErroneousSinceSummary = 0;
    QString mLastJobError;
    QStringList mRecentJobErrors;
    int mFailedJobCount = 0;
    QString mLastDocument;
    // The last error is a download's: the next download that succeeds clears it.
    bool mLastErrorOfDownload = false;
    // A job's end as the window shows it: a failure joins the recent ones, a success clears the
    // last error; a written document is named. download: the job failed on its way in.
    void noteJobEnd(const PrtJob &job, bool download = false);

    // Worker side.
    // The initialisation of a worker whose channel showed its token: the command goes out and
    // the answer comes in as events, so this thread goes on meanwhile.
    struct SetterlyInit
    {
        uint id = 0;
        QPointer<COMDataChannel> channel;
        qint64 sent = 0;      // ms since the epoch
        qint64 lastSign = 0;  // the command or the worker's last keep-alive
        qint64 period = 0;    // the wait for an answer or a keep-alive
        qint64 limit = 0;     // the whole wait, however many keep-alives come
        QTimer *timer = nullptr;
    };
    void initialiseSetterly(COMDataChannel *channel, uint id);
    void checkSetterlyInit(COMDataChannel *channel);
    // Ends an initialisation that did not succeed: the channel is closed, and the worker is ended
    // and replaced (after a grace time for ending by itself when its connection was lost).
    void setterlyInitFailed(const SetterlyInit &init, const QString &answerName, bool connectionLost);
    // A worker whose connection failed: out of service, then ended and replaced unless it ends
    // by itself first.
    void retireSetterly(SetterlyEntry *entry, const QString &reason);
    SetterlyInit takeSetterlyInit(COMDataChannel *channel);
    bool isSetterlyInitPending(uint id) const;
    // Stops waiting for the starts under way and gives back their channels, still open.
    QList<QPointer<COMDataChannel>> cancelSetterlyStarts();
    static void closeStartChannels(const QList<QPointer<COMDataChannel>> &channels);
    void checkSetterlyStarted(uint id);
    void refuseChannel(COMDataChannel *channel, const QString &reason);
    // Takes a worker out of the pool, ends its process and starts another of its generation.
    void endAndReplaceSetterly(SetterlyEntry *entry, const QString &reason);
    // Starts a worker of the generation in place of one that ran for ranFor ms, at once or after
    // a pause when it ended soon after its start; none while the workers are being ended.
    void replaceSetterly(SetterlyEntry::FopGen generation, qint64 ranFor);
    // Whether a worker of the generation may be started now (see createSetterly).
    bool setterlyWanted(SetterlyEntry::FopGen generation);
    void startSetterly(SetterlyEntry::FopGen generation);
    // What an exit code of a worker that left the pool means: the fatal stop, nothing, or its
    // replacement.
    void handleSetterlyExit(SetterlyEntry::FopGen generation, int exitCode, QProcess::ExitStatus status,
                            qint64 ranFor);
    void reportFatalSetterlyEnd(const QString &text, int code);
    QHash<COMDataChannel *, SetterlyInit> mSetterlyInits;
    QPointer<SetterlyList> mSetterlyList;
    QPointer<COMListenServer> mIpcServer;
    QUrl mIpcServerUrl;
    // Tokens of started workers whose channel has not proved itself yet, by worker id.
    QHash<uint, QByteArray> mSetterlyTokens;
    QList<QPointer<COMDataChannel>> mChannelsAwaitingToken;
    // The pause before restarting a worker that ended soon after its start, per generation.
    QHash<int, int> mRestartPause;
    // Restarts waiting for their pause, per generation.
    QHash<int, int> mPendingRestarts;
    // Set once the workers are being ended for good (the stop, the thread's end, a fatal exit
    // code): no worker is started any more, whatever request arrives later.
    bool mWorkersEnding = false;
};
