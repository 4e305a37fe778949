#pragma once
// The TCP data channel between two of the system's own processes: the print manager and its
// formatting-objects workers. Each container travels whole in a frame of a 32-bit length and
// the payload (the local IPC channel's frame). A worker opens an outgoing channel to the print
// manager's listen server, which wraps every accepted connection in a data channel of its own.
// Either side sends and goes on, or sends and blocks until the peer's next container; a peer
// busy with a long job sends keep-alive frames, each of which lets a blocked sender wait one
// more period. The channel is a thread of its own; the owner starts it, talks to it through the
// public operations and signals, and closes it before deleting it.

#include "comchannel.h"
#include "comdata.h"
#include "comdatacontainer.h"
#include "duravo_export.h"

#include <QAbstractSocket>
#include <QEventLoop>
#include <QString>
#include <QThread>
#include <QUrl>

#include <memory>

class COMDataChannelPrivate;

class DURAVO_EXPORT COMDataChannel : public QThread, public COMChannel
{
    Q_OBJECT

public:
    // Channels without a connection string; they only serve as placeholders.
    COMDataChannel();
    explicit COMDataChannel(COMOptions option);
    // An outgoing channel: "Host=", "PORT=", "CONNECTIONTIMEOUT=" and "TRANSFERTIMEOUT=" (ms),
    // separated by "#SEP#" or blanks. The connection is opened by the first send.
    COMDataChannel(COMOptions option, const QString &connection);
    // A connection that the listen server accepted; the channel takes the socket over when it starts.
    COMDataChannel(COMOptions option, const QString &connection, qintptr socketDescriptor);
    // Joins a thread that still runs; owners close the channel first.
    ~COMDataChannel() override;

    // Starts the thread and returns once it is ready (at most 100 ms later).
    void start(QThread::Priority priority = QThread::InheritPriority);

    // Hands the container to the channel thread and returns at once.
    void sendData(COMData data);
    // Sends and blocks until the peer's next container, an error or the time-out; keep-alives
    // from the peer extend the wait up to the keep-alive wait limit. The caller's thread
    // processes no events meanwhile (the flags are accepted and not used); never call it from the
    // channel's own thread.
    COMData sendData(COMData data, unsigned long ms, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

    // 0 done, -1 another request held the channel for longer than ms, -2 the channel was
    // neither idle nor already closing (disconnecting).
    int closeChannel(unsigned long ms);
    int disconnectChannel(unsigned long ms);

    void startKeepAlive(int ms);
    void stopKeepAlive();

    // Bounds the frames the peer may send to bytes (below the process-wide bound) until lifted
    // with 0: a peer that has not shown who it is yet gets no room for more than its proof.
    void setFrameLimit(qint64 bytes);
    // An outgoing channel whose peer knows it by its first connection only: once that connection
    // is lost, a send fails instead of opening another one. Set before the first send.
    void setSingleConnection(bool single);

    QAbstractSocket::SocketState getSocketState() const;
    void setSessionId(const QString &sessionId);
    QString getSessionId() const;
    // Host and port of the peer: from the connection string, or the accepted peer's.
    QUrl getUrl() const;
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
    void signalSocketStateChanged(QAbstractSocket::SocketState socketState);
    void signalSocketError(QAbstractSocket::SocketError socketError);
    void signalProgress(int total, int received, int chunk);
    void signalStartKeepAlive(int ms);
    void signalStopKeepAlive();

private slots:
    void slotReadyRead();
    void slotError(QAbstractSocket::SocketError error);
    void slotStateChanged(QAbstractSocket::SocketState state);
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
    friend class COMDataChannelPrivate;
    bool wantsInfo(COMDataContainer::InfoState info) const;

    const std::unique_ptr<COMDataChannelPrivate> d;
};
