#pragma once
// One connection of the print manager over which print jobs arrive: its logon as a print
// manager, one host output queue, the output queue of a print session, or one sender accepted by
// the print server. It owns a host channel that runs in its own thread, follows the logon answer
// and the socket with a small state machine, takes in the jobs and hands copies of them to the
// job list (its parent) by signals.
//
// The job list creates connections through a factory, so tests can put a connection of their
// own behind it; the operations the job list calls are therefore virtual.

#include "comdata.h"
#include "commultiserver.h"
#include "comdatacontainer.h"
#include "handlingjobdata.h"
#include "prtjob.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class ZAVConfig;

class OutqConnection : public QObject, public HandlingJobData
{
    Q_OBJECT

public:
    enum OutqConnectionType { PrtMngConnection = 0, PrtMngOutq = 1, PrintSessionOutq = 2, PrtSvrConnection = 3 };
    Q_ENUM(OutqConnectionType)
    enum OutqConState {
        ConDisconnected = 0,
        ConConnected = 1,
        ConConnecting = 2,
        ConRemoved = 3,
        ConNotConnected = 4
    };
    Q_ENUM(OutqConState)
    enum ServerFeature { FeedbackSupported = 1, ConfirmationSupported = 2 };

    // The print manager's own logon.
    OutqConnection(qint64 *jobCounter, QObject *owner);
    // One sender accepted by the print server, on its channel.
    OutqConnection(COMMultiServer *channel, qint64 *jobCounter, QObject *owner);
    // An output queue (type 1) or a print session (type 2).
    OutqConnection(int type, const QString &prtMngName, const QByteArray &outq, qint64 *jobCounter,
                   QObject *owner);
    ~OutqConnection() override;

    virtual COMMultiServer *createMultiServer(OutqConnectionType type, QString prtMngName, QByteArray outq);
    virtual bool startMultiServer();
    virtual bool sendConfirmation();

    OutqConnectionType getConnectionType() const { return mConnectionType; }
    int getConState() const { return mConState; }
    QString getPrtMngName() const { return mPrtMngName; }
    QByteArray getOutqId() const { return mOutqId; }
    QByteArray getPrtJobOutq() const { return mPrtJobOutq; }
    bool isPrtJobReceived() const { return mReceiveState == 3; }
    int getReceiveState() const { return mReceiveState; }
    int getServerFeatures() const { return mServerFeatures; }
    COMMultiServer *getMultiServer() const { return mMultiServer.data(); }
    bool isReconnectPending() const;
    bool isWatchdogActive() const;

    // Job numbers of error records, one counter for the process.
    static int nextErrorJobNumber();
    // The LOGIN request in its "KRTSRVRQS" envelope, values XML-escaped; the lookups of print
    // managers and print sessions send it with PRTMNG and OUTQID empty.
    static QByteArray buildLoginRequest(int type, const QByteArray &session, const QByteArray &prtmng,
                                        const QByteArray &outqId);
    // The host channel's connection string from the global settings, with the given session
    // name and connection and transfer time-outs (ms).
    static QString buildConnectionString(const QString &session, int timeoutMs);

    // The waits of the connection, in milliseconds; tests shorten them.
    struct Timings
    {
        int watchdog = 45000;     // no confirmed traffic for this long: reconnect
        int reconnect = 10000;    // pause before a new logon
        int closeRetry = 1000;    // a close during a logon is tried again after this
        int loginRetry = 500;     // the channel refused the LOGIN: try again after this
        int loginAnswer = 45000;  // a LOGIN without any answer counts as refused
    };
    static void setTimings(const Timings &timings);
    static Timings timings();
    void handlingJobDataHook() override {}
    // The host's feedback channel of this connection is connected.
    virtual bool isFeedbackChannelConnected() const;
    virtual bool sendFeedback(const QByteArray &data);

public slots:
    virtual void establishConnection();
    virtual bool tryConnection();
    virtual void incomingData(COMDataContainer::DataStates states, COMData data);
    virtual void closeConnection();
    void comInfo(COMDataContainer::InfoState state, QString text);
    virtual void stateChanged(QAbstractSocket::SocketState state);
    void slotConTimerTimedOut();
    void slotRetryLogin();
    void slotLoginUnanswered();

signals:
    void signConnectionChanged();
    void signPreparePrtJob(PrtJob job);
    void signFinishedPrtJob(PrtJob job);
    void signChangePrtJobStatus(PrtJob job);
    void signSendFeedbackData(QByteArray data);
    void signSendErrorTelegram(QByteArray data);
    void signStopConTimeoutTimer();

protected:
    // The state as the logon and the socket leave it; announced by the caller.
    void setConState(int state) { mConState = state; }
    void setReceiveState(int state) { mReceiveState = state; }
    void setPrtJobOutq(const QByteArray &outq) { mPrtJobOutq = outq; }
    void setServerFeatures(int features) { mServerFeatures = features; }
    QByteArray loginTelegram() const;
    void handleLogonAnswer(COMDataContainer::DataStates states, const COMData &data);
    void handleIntake(COMDataContainer::DataStates states, const COMData &data);
    void loginFailed(bool afterErrorContainer, const QByteArray &payload);
    static bool isGuiMode();

    OutqConnectionType mConnectionType = PrtMngConnection;
    int mReceiveState = 0;
    qint64 *mJobCounter = nullptr;
    QPointer<COMMultiServer> mMultiServer;
    QByteArray mOutqId;
    QByteArray mPrtJobOutq;
    QString mPrtMngName;
    int mConState = ConDisconnected;
    int mServerFeatures = 0;
    QPointer<QTimer> mConTimeoutTimer;
    QPointer<QTimer> mReconnectTimer;
    QObject *mOwner = nullptr;
    int mLoginErrorCount = 0;
    bool mConnectedOnce = false;
    QPointer<QTimer> mLoginRetryTimer;
    QPointer<QTimer> mLoginAnswerTimer;
    int mLoginAttempts = 0;
    // Where the bytes last logged from the connection ended: a read that continues a frame the
    // channel could not frame is masked as their continuation, in the log and the job log alike.
    ComInternal::ReceivedLogState mReceivedLog;

    void setKind(OutqConnectionType type);

private:
    void connectToOwner();
    bool sendLogin();
    void ensureLoginTimers();
};
