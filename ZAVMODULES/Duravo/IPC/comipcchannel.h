#pragma once
// One end of a local connection between the system's own processes on one machine: the start
// centre, the plug-in loaders, the update process and the service loader exchange their command
// texts through it. A channel is a thread of its own that owns a local socket; it is either a
// client that connects to a named server ("SERVERNAME=...") or the accepted end that an
// COMIPCServer hands out. Messages are COMData values carried in length-prefixed frames (the
// same frame as the data channel's). Owners send asynchronously or wait for the peer's next
// frame, and end the channel with closeChannel before deleting it.

#include "comchannel.h"
#include "comdata.h"
#include "comdatacontainer.h"
#include "duravo_export.h"

#include <QEventLoop>
#include <QLocalSocket>
#include <QString>
#include <QThread>

#include <memory>

class COMIPCChannelPrivate;

class DURAVO_EXPORT COMIPCChannel : public QThread, public COMChannel
{
    Q_OBJECT

public:
    // Channels without a server name; they only serve as placeholders.
    COMIPCChannel();
    explicit COMIPCChannel(COMOptions option);
    // A client: "SERVERNAME=<name>", "CONNECTIONTIMEOUT=", "TRANSFERTIMEOUT=" (ms) and
    // "DisableProcessEvents", separated by "#SEP#" or blanks.
    COMIPCChannel(COMOptions option, const QString &connection);
    // The accepted end of a connection; the server passes its own name as the connection string.
    COMIPCChannel(COMOptions option, const QString &connection, qintptr socketDescriptor);
    // Joins a thread that still runs; owners close the channel first.
    ~COMIPCChannel() override;

    // Starts the thread and returns once its socket is set up (at most 100 ms later).
    void start(QThread::Priority priority = QThread::InheritPriority);

    // Hands the message to the channel thread; refused with a text while another action runs.
    void sendData(COMData data);
    // Sends and waits for the peer's next frame, an error or the time-out; a keep-alive from the
    // peer restarts the time-out (up to the keep-alive wait limit). The caller's events are
    // processed every 200 ms with the given flags unless process events are disabled.
    COMData sendData(COMData data, unsigned long ms, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

    // 0 done, -1 the action lock was not free within ms, -2 another action is in progress.
    int closeChannel(unsigned long ms);
    int disconnectChannel(unsigned long ms);

    void startKeepAlive(int ms);
    void stopKeepAlive();

    QLocalSocket::LocalSocketState getSocketState() const;
    QString getServerName() const;
    QString getSessionId() const;
    void setSessionId(const QString &sessionId);
    bool getDisableProcessEvents() const;
    void setDisableProcessEvents(bool on);
    int getConnectionTimeout() const;
    int getTransferTimeout() const;
    // How long keep-alives may stretch a synchronous wait in all; 0 or below: ten times the
    // transfer time-out.
    void setKeepAliveWaitLimit(int ms);
    int getKeepAliveWaitLimit() const;

signals:
    void signalDisconnectChannel();
    void signalCloseChannel();
    void signalSendData(COMData data);
    void signalReceiveData(COMDataContainer::DataStates states, COMData data);
    void signalInfo(COMDataContainer::InfoState info, QString message);
    void signalSocketStateChanged(QLocalSocket::LocalSocketState socketState);
    void signalSocketError(QLocalSocket::LocalSocketError socketError);
    void signalProgress(int total, int received, int chunk);
    void signalStartKeepAlive(int ms);
    void signalStopKeepAlive();

private slots:
    void slotReadyRead();
    void slotError(QLocalSocket::LocalSocketError error);
    void slotStateChanged(QLocalSocket::LocalSocketState state);
    void slotDisconnectChannel();
    void slotCloseChannel();
    void slotSendData(COMData data);
    void slotSignalInfo(COMDataContainer::InfoState info, const QString &message);
    void slotStartKeepAlive(int ms);
    void slotStartKeepAlive();
    void slotStopKeepAlive();
    void timeoutKeepAlive();

protected:
    void run() override;

private:
    friend class COMIPCChannelPrivate;
    bool wantsInfo(COMDataContainer::InfoState info) const;

    const std::unique_ptr<COMIPCChannelPrivate> d;
};
