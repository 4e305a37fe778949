#pragma once
// The job-list thread of the print manager. The object is moved into the thread it runs; other
// threads request a state with setState and wait for the stop to be confirmed. State changes
// requested from outside are queued to this thread, since their actions touch its objects.

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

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
};

