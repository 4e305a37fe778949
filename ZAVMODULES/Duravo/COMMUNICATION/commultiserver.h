#pragma once
// The host channel: the TCP or TLS connection of a workstation process to a host server, in a
// thread of its own. The owner makes it from a connection string, starts it, talks to it by
// queued signals (asynchronous sends, received telegrams, information texts) or blocks in a
// synchronous send until the answer, an error or the time-out, and ends it with closeChannel.
// It writes multi-server telegrams (length field, optional STX/ETX, the 39-character header on
// initial telegrams) or "KRTSRVRQS" envelopes, cuts the host's answers out of the stream, and
// can keep an idle connection alive. A TCP listen server makes one for every accepted
// connection; the service-request channel derives from it.

#include "comchannel.h"
#include "comdata.h"
#include "comdatacontainer.h"
#include "duravo_export.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QString>
#include <QThread>
#include <QUrl>

#include <memory>

class COMMultiServerPrivate;

class DURAVO_EXPORT COMMultiServer : public QThread, public COMChannel
{
    Q_OBJECT

public:
    // The framing family of a channel. With MLTCLDTLG and SRVCLDJOB the connection is closed
    // after the answer to each synchronous send.
    enum ConType { MLTCLDTLG = 0, MLTUSRTLG = 1, SRVCLDJOB = 2, SRVUSRJOB = 3, MLTRAWTLG = 4 };
    Q_ENUM(ConType)

    // Bare objects: they do not move into a thread of their own and open no connection.
    COMMultiServer();
    explicit COMMultiServer(COMOptions options);
    // A channel that connects to the host named in the connection string.
    COMMultiServer(COMOptions options, const QString &connectionString);
    // A channel on a connection that a listen server has accepted.
    COMMultiServer(COMOptions options, const QString &connectionString, qintptr socketDescriptor);
    // Releases the members; a thread still running is told to quit and joined.
    ~COMMultiServer() override;

    // Starts the thread and returns once it is ready to accept sends (at most 100 ms later).
    void start(QThread::Priority priority = QThread::InheritPriority);
    // Ends the connection and the thread; with deleteLater the channel is deleted afterwards.
    bool closeChannel(unsigned long ms, bool deleteLater);
    // Closes the connection and keeps the thread: the next send connects again.
    bool disconnectChannel(unsigned long ms);

    QAbstractSocket::SocketState getSocketState() const;
    QString getConnectionString() const;
    QUrl getUrl() const;
    void setUrl(const QUrl &url);
    QString getLastErrorMessage() const;
    ConType getConType() const;
    ConType getType() const;
    // Changing the type later does not change the receiver chosen when the thread started.
    void setConType(ConType type);
    int getTelegramLength() const;
    void setTelegramLength(int length);
    bool getDataConvert() const;
    void setDataConvert(bool on);
    QString getUser() const;
    void setUser(const QString &user);
    QString getCustomer() const;
    void setCustomer(const QString &customer);
    QString getSessionID() const;
    void setSessionID(const QString &sessionID);
    QString getMD5() const;
    void setMD5(const QString &md5);
    bool getBlockDataLogging() const;
    void setBlockDataLogging(bool on);
    // Hands the host's keep-alive answers (0x800 alone) to the owner's signal as well; a caller
    // waiting in a synchronous send never takes one as its answer. Off by default.
    void setDeliverKeepAlive(bool on);
    bool getDeliverKeepAlive() const;
    bool getUseLargeDataSupport() const;
    void setUseLargeDataSupport(bool on);
    bool getDisableProcessEvents() const;
    void setDisableProcessEvents(bool on);
    // The next multi-server telegram carries the 39-character header.
    void setIsInitialTelegramm(bool on);
    bool isInitialTelegramm() const;
    // The header of initial telegrams: four values left-justified to 10, 10, 9 and 10 characters,
    // never cut (a longer value shifts what follows).
    void setTelegram(const QString &field1, const QString &field2, const QString &field3, const QString &field4);
    QString getTelegram() const;

    // What the connection string set (read by owners and tests).
    int getConnectionTimeout() const;
    int getTransferTimeout() const;
    int getInitThreadTimeout() const;
    // The keep-alive interval in ms, or -1 without a keep-alive timer.
    int getKeepAliveInterval() const;
    QNetworkProxy::ProxyType getProxyType() const;
    QString getExternalCodec() const;
    QString getInternalCodec() const;
    bool getStxEtx() const;
    bool getDeleteZipFlag() const;
    bool getSendZipped() const;
    bool getSsl() const;
    bool getAutoConnect() const;

    // Asynchronous sends: true means handed over to the channel thread; the outcome comes later.
    bool sendData(COMData data, ConType type);
    bool sendData(COMData data);
    // Synchronous sends: block until the answer, an error or the time-out (ms > 0); the caller's
    // event loop runs between waits with the given flags unless process events are disabled.
    COMData sendData(COMData data, ConType type, unsigned long ms,
                     QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
    COMData sendData(COMData data, unsigned long ms, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

    void setKeepAliveEnabled(bool on);
    // "%DATETIME%" in the template is replaced by the local time at each tick.
    void setKeepAliveTelegram(const QByteArray &telegram);

    // Process-wide bound on lengths and sizes that a peer announces (default 256 MiB).
    static void setMaxTelegramSize(qint64 bytes);
    static qint64 getMaxTelegramSize();
    // TLS 1.0 with the single cipher "ECDHE-RSA-AES128-SHA" for old hosts; off by default.
    static void setSslLegacyMode(bool on);
    static bool getSslLegacyMode();
    // A pause between starting a connection and waiting for it (default 0 ms).
    static void setConnectPause(int ms);
    static int getConnectPause();

signals:
    void signalCloseChannel();
    void signalDisconnectChannel();
    void signalSendData(COMData data);
    void signalSendData(COMData data, COMMultiServer::ConType type);
    void signalReceiveData(COMDataContainer::DataStates states, COMData data);
    void signalInfo(COMDataContainer::InfoState info, QString message);
    void signalSocketStateChanged(QAbstractSocket::SocketState socketState);
    void signalSocketError(QAbstractSocket::SocketError error);
    void signalProgress(int total, int received, int chunk);
    void signalKeepAliveEnabled(bool xValue);

protected slots:
    void slotError(QAbstractSocket::SocketError error);
    void slotStateChanged(QAbstractSocket::SocketState state);
    void slotCloseChannel();
    void slotDisconnectChannel();
    void slotSendData(COMData data);
    void slotSendData(COMData data, COMMultiServer::ConType type);
    void slotSignalInfo(COMDataContainer::InfoState info, const QString &message);
    void slotForwardError(const QString &xMessage);
    void slotKeepAliveTimeout();
    void slotSetKeepAliveEnabled(bool on);

private slots:
    void slotReadyRead();
    void slotReadyReadMLTSVRTLG();

protected:
    void run() override;

    const std::unique_ptr<COMMultiServerPrivate> d;

private:
    friend class COMMultiServerPrivate;

    int createMultiServerTelegramm(COMData data, QByteArray &out, ConType type);
    int createServiceRequestTelegramm(COMData data, QByteArray &out, ConType type);
    // The end-of-telegram step: wakes a caller that waits for this channel.
    void checkWaitResponse(COMDataContainer::DataStates states, const QString &text);
};
