#pragma once
// The job-list thread of the print manager. The object is moved into the thread it runs; other
// threads request a state with setState and wait for the stop to be confirmed. State changes
// requested from outside are queued to this thread, since their actions touch its objects.

#include "comdata.h"
#include "comdatacontainer.h"
#include "setterlyentry.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QWaitCondition>

class COMDataChannel;
class COMListenServer;
class SetterlyList;

class ThreadPrtJobList : public QThread
{
    Q_OBJECT

public:
    enum CoreType { PRTMNG = 0, PRTMNGOUTQ = 1, PRTSESSION = 2, PRTSVR = 3 };
    Q_ENUM(CoreType)
    enum State { Initialize = 0, Stop = 1, Running = 2, Printing = 3, Hold = 4, WaitAndStop = 5, Reconnect = 6 };
    Q_ENUM(State)

    ThreadPrtJobList(CoreType coreType, const QString &javaDirectory, QObject *parent = nullptr);
    ~ThreadPrtJobList() override;

    CoreType getCoreType() const;
    QString getJavaDirectory() const;
    static QString stateName(State state);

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
    void signState(ThreadPrtJobList::State state);
    void reportCriticalError(QString message, int exitCode);
    void signSendErrorTelegram(QByteArray data);

public slots:
    State getCurrentState();
    // Requests the state from any thread and waits until the thread is in Stop or the time-out
    // (ms; 0 waits without limit) has run out. A second caller while one waits returns at once.
    void setState(ThreadPrtJobList::State state, ulong timeout);
    void slotSetState(ThreadPrtJobList::State state);
    void reinitializeConnection(QString name);

    bool createIpcServer();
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
    void slotSetterlyToken(COMDataContainer::DataStates states, COMData data);

protected:
    void run() override;

private:
    const CoreType mCoreType;
    const QString mJavaDirectory;
    QMutex mMutex;
    QWaitCondition mStopped;
    State mState = Initialize;
    bool mCallerWaiting = false;
    QString mName;

    // Worker side.
    void initialiseSetterly(COMDataChannel *channel, uint id);
    void refuseChannel(COMDataChannel *channel, const QString &reason);
    QPointer<SetterlyList> mSetterlyList;
    QPointer<COMListenServer> mIpcServer;
    QUrl mIpcServerUrl;
    // Tokens of started workers whose channel has not proved itself yet, by worker id.
    QHash<uint, QByteArray> mSetterlyTokens;
    QList<QPointer<COMDataChannel>> mChannelsAwaitingToken;
    // The pause before restarting a worker that ended soon after its start, per generation.
    QHash<int, int> mRestartPause;
    int mPendingRestarts = 0;
};

