#pragma once
// Private state of COMMultiServer, shared with the channels that derive from it inside the
// library (the service-request channel). Not part of the library's interface.

#include "commultiserver.h"
#include "commultiserverreceiver.h"
#include "comservicereceiver.h"
#include "comtelegramsink.h"
#include "zavsocket.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class QTextCodec;

class COMMultiServerPrivate : public ComInternal::COMTelegramSink
{
public:
    enum ActionState { NotReady = -1, Idle = 0, SyncSend = 1, Closing = 2, Disconnecting = 3 };

    explicit COMMultiServerPrivate(COMMultiServer *owner);
    ~COMMultiServerPrivate() override;

    void parseConnectionString(const QString &text);
    void registerMetaTypes();

    // Thread readiness of the blocking calls: waits up to the thread-start time-out.
    bool waitReady();
    QString hostText() const;   // "Host: (%1:%2)"
    QString peerText() const;   // "Host: (%1:%2) (Nr. %3)"
    QString host() const;
    int port() const;
    QTextCodec *externalCodec() const;
    void configureReceivers();
    void resetReceivers();
    void wakeCaller();
    // The synchronous sender sleeps on a pipe rather than on the wake-up condition alone: the
    // system hands a pipe's reader the CPU of its writer, where a condition wakes it wherever it
    // slept. Waits up to ms for the wake-up; the wait lock is not held.
    void waitForWakeUp(qint64 ms);
    void drainWakePipe(bool all);
    // Channel thread: waits while the socket connects, up to ms, and gives up at once when the
    // channel is told to end or disconnect meanwhile (false then). The caller's thread never
    // waits for a connection attempt: it only tells the attempt to end.
    bool awaitConnectAttempt(QAbstractSocket *socket, int ms);
    // Any thread: ends a connection attempt now running or about to run (closing: and every
    // later one).
    void giveUpConnecting(bool closing);
    // Channel thread: a disconnect has run; later attempts connect again.
    void drainGiveUp();
    // Reads what the socket holds, at most kReadChunk bytes, into readBuffer.
    bool readChunk(QAbstractSocket *socket);
    // Turns off the send delay on a connected socket.
    static void setLowDelay(QAbstractSocket *socket);

    // Synchronous sends on an idle, connected channel write their telegram from the caller's
    // thread, to a duplicate of the socket's descriptor; the channel thread reads the answer as
    // ever. True when the telegram went (or its rest was handed to the channel thread); false
    // when the channel thread must send it.
    bool sendDirect(const COMData &data, COMMultiServer::ConType type);
    // Channel thread: the connected socket's descriptor, or -1 once it is no longer connected.
    void trackDescriptor(qintptr descriptor);
    // Channel thread: writes bytes after what the caller's thread left unwritten and waits up to
    // the transfer time-out until they are passed on.
    bool writeQueued(QAbstractSocket *socket, const QByteArray &bytes, qint64 *written);
    void writeRest();
    void queuedSendDone();
    void flushDeliverQueue();
    static qint64 nowMs();

    // COMTelegramSink (channel thread)
    void receiverInfo(COMDataContainer::InfoState state, const QString &text) override;
    void receiverStarted(const COMData &data) override;
    void receiverProgress(const COMData &data, int total, int received, int chunk, bool withProgress) override;
    void receiverFinished(const COMData &data) override;
    void receiverActivity() override;
    void receiverAbort(const QString &reason) override;

    COMMultiServer *const q;

    // Settings. Strings are guarded by settingsLock: owners may set them while the channel
    // thread builds a telegram.
    mutable QMutex settingsLock;
    QString connectionString;
    QUrl url;
    QString lastErrorMessage;
    QString header;
    QString user;
    QString customer;
    QString sessionID;
    QString md5;
    QString codecExt = QStringLiteral("UTF-8");
    QString codecInt = QStringLiteral("UTF-8");
    QByteArray keepAliveTelegram;
    QNetworkProxy::ProxyType proxyType = QNetworkProxy::NoProxy;

    std::atomic<int> connectionTimeout{30000};
    std::atomic<int> transferTimeout{30000};
    std::atomic<int> initThreadTimeout{5000};
    std::atomic<int> conType{COMMultiServer::SRVCLDJOB};
    std::atomic<int> telegramLength{10};
    std::atomic<bool> stxEtx{false};
    std::atomic<bool> dataConvert{false};
    std::atomic<bool> autoConnect{true};
    std::atomic<bool> disableProcessEvents{false};
    std::atomic<bool> largeData{false};
    std::atomic<bool> ssl{false};
    std::atomic<bool> sendZipped{false};
    std::atomic<bool> deleteZipFlag{false};
    std::atomic<bool> initialTelegram{true};
    std::atomic<bool> blockDataLogging{false};
    std::atomic<bool> deliverKeepAlive{false};
    qintptr socketDescriptor = -1;
    QTimer *keepAliveTimer = nullptr;
    int keepAliveInterval = -1;
    bool configured = false; // made with a connection string: has a thread of its own

    // Channel thread.
    std::unique_ptr<ZAVSocket> socket;
    std::atomic<bool> socketAlive{false};
    std::atomic<int> socketState{QAbstractSocket::UnconnectedState};
    ComInternal::COMMultiServerReceiver multiServerReceiver;
    ComInternal::COMServiceReceiver serviceReceiver;
    int receiverType = COMMultiServer::SRVCLDJOB;
    std::atomic<bool> pending{false};
    QByteArray readBuffer;
    static constexpr qint64 kReadChunk = 1024 * 1024;
    QPointer<QThread> homeThread;

    // Writes. writeLock is held by every write to the socket, in either thread; the caller's
    // thread only tries it, so that it never waits for the socket.
    QMutex writeLock;
    int directDescriptor = -1; // writeLock
    bool writeBacklog = false; // writeLock: bytes still wait in the socket's buffer
    QByteArray directRest;     // writeLock: what the caller's thread could not write
    std::atomic<int> queuedSends{0};

    // Blocking actions.
    QMutex actionLock;
    std::atomic<int> actionState{NotReady};
    QMutex waitLock;
    QWaitCondition wakeUp;
    bool woken = false;             // waitLock
    int wakePipe[2] = {-1, -1};
    // A byte here ends the connection attempt that waits; the channel is closing for good.
    int giveUpPipe[2] = {-1, -1};
    std::atomic<bool> closing{false};
    QList<COMData> received;        // waitLock
    QList<COMData> deliverQueue;    // waitLock
    std::atomic<qint64> waitStart{0};
    QMutex readyLock;
    QWaitCondition readyCondition;

    static std::atomic<qint64> sMaxTelegramSize;
    static std::atomic<int> sConnectPause;
};
