#pragma once
// The TCP connection of the rotary-table back end "vornak" to its controller: connects to the
// controller's address, writes the frames the worker has built and cuts the received byte stream
// into messages after every 0x05. Framing beyond that cut is the worker's.
//
// The receive buffer is bounded: 512 bytes without a 0x05 are dropped with a warning. Bytes that
// arrived unread before a send are taken into the buffer first instead of being thrown away. The
// reconnect and busy waits stay synchronous (their callers use the result); their lengths can be
// set, so tests run fast.

#include "gadrel_export.h"

#include "duravo.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpSocket;

class GADREL_EXPORT RotorControlClient : public QObject
{
    Q_OBJECT

public:
    enum { MaxPendingBytes = 512 };

    explicit RotorControlClient(QObject *parent = nullptr);
    ~RotorControlClient() override;

    // Remembers host (an address, no name lookup) and port and starts connecting; no wait.
    void connectSocket(const QString &host, quint16 port);
    // Reconnects first when needed (sleep, then wait for the connection); -1 when no connection
    // could be made, else the result of sendBin.
    int sendTelegram(const char *data, int length);
    // Bytes written, -1 when the write failed, -2 when the client stayed busy.
    int sendBin(const char *data, int length);

    // Waits of a send: the pause before waiting for a reconnection, the longest wait for it, and
    // the rounds and pause of waiting for a busy client. Defaults 100 ms, 10000 ms, 10 x 100 ms.
    void setWaits(int reconnectPauseMs, int connectTimeoutMs, int busyRounds, int busyPauseMs);

    QTcpSocket *socket() const;

signals:
    void signalSocketConnected();
    void signalSocketDisconnected(QString text);
    void signalMessageReady(QByteArray message);
    void signalMessage(Duravo::PopupMessageType type, QString text);
    // A line for the worker's log: level as LOGLEVEL and the text.
    void signalLog(int level, QString text);

public slots:
    void slotSocketConnected();
    void startRead();
    void sendString(const char *text);
    void slotSocketDisconnected();

private:
    void takeBytes(const QByteArray &bytes);

    QTcpSocket *mSocket = nullptr;
    QByteArray mReceiveBuffer;
    bool mBusy = false;
    QString mHost;
    quint16 mPort = 0;
    int mReconnectPauseMs = 100;
    int mConnectTimeoutMs = 10000;
    int mBusyRounds = 10;
    int mBusyPauseMs = 100;
};
