/*
 * Moves bytes between a worker and its TCP controller. Outgoing frames pass through sendTelegram,
 * which restores the connection if necessary, and sendBin, which writes them; incoming bytes
 * gather in mReceiveBuffer until an end byte releases them through signalMessageReady. Sending can
 * block the calling thread while it reconnects.
 */
#include "rotorcontrolclient.h"

#include "hlpsleep.h"
#include "logmodule.h"

#include <QHostAddress>
#include <QTcpSocket>

RotorControlClient::RotorControlClient(QObject *parent) : QObject(parent), mSocket(new QTcpSocket(this))
{
    connect(mSocket, &QTcpSocket::readyRead, this, &RotorControlClient::startRead);
    connect(mSocket, &QTcpSocket::connected, this, &RotorControlClient::slotSocketConnected);
    connect(mSocket, &QTcpSocket::disconnected, this, &RotorControlClient::slotSocketDisconnected);
}

RotorControlClient::~RotorControlClient()
{
    mSocket->close();
}

QTcpSocket *RotorControlClient::socket() const
{
    return mSocket;
}

void RotorControlClient::setWaits(int reconnectPauseMs, int connectTimeoutMs, int busyRounds, int busyPauseMs)
{
    mReconnectPauseMs = reconnectPauseMs;
    mConnectTimeoutMs = connectTimeoutMs;
    mBusyRounds = busyRounds;
    mBusyPauseMs = busyPauseMs;
}

void RotorControlClient::connectSocket(const QString &host, quint16 port)
{
    mHost = host;
    mPort = port;
    mSocket->connectToHost(QHostAddress(host), port, QIODevice::ReadWrite);
}

int RotorControlClient::sendTelegram(const char *data, int length)
{
    if (mSocket->state() != QAbstractSocket::ConnectedState) {
        if (mHost.isEmpty() || mPort == 0)
            return -1;
        // A socket that is still connecting since connectSocket is left to finish; only an
        // unconnected one is started again.
        if (mSocket->state() == QAbstractSocket::UnconnectedState)
            mSocket->connectToHost(QHostAddress(mHost), mPort, QIODevice::ReadWrite);
        // With the default waits, an unreachable controller can hold the caller for about 10.1
        // seconds: a pause of 100 ms, then up to 10000 ms.
        HLPSleep::msleep(mReconnectPauseMs);
        if (!mSocket->waitForConnected(mConnectTimeoutMs))
            return -1;
    }
    return sendBin(data, length);
}

int RotorControlClient::sendBin(const char *data, int length)
{
    for (int round = 0; mBusy && round < mBusyRounds; ++round)
        HLPSleep::msleep(mBusyPauseMs);
    if (mBusy) {
        emit signalMessage(Duravo::PopupCritical, QStringLiteral("Cannot send, Waiting for previous confirmation"));
        return -2;
    }
    // A reply that arrived just before this send is still a reply: it goes into the buffer.
    if (mSocket->bytesAvailable() > 0)
        startRead();
    const qint64 written = mSocket->write(data, length);
    if (written == -1)
        emit signalMessage(Duravo::PopupCritical, QStringLiteral("Write sendBin failed"));
    mBusy = true;
    mSocket->flush();
    mBusy = false;
    return int(written);
}

void RotorControlClient::sendString(const char *text)
{
    // Null and empty texts are ignored. Unlike sendBin, this neither waits for a busy client nor
    // reads pending bytes first.
    if (!text || !*text)
        return;
    if (mSocket->write(text, qint64(qstrlen(text))) == -1)
        emit signalMessage(Duravo::PopupCritical, QStringLiteral("Write sendString failed"));
}

void RotorControlClient::startRead()
{
    const qint64 available = mSocket->bytesAvailable();
    if (available > 0)
        takeBytes(mSocket->read(available));
}

void RotorControlClient::takeBytes(const QByteArray &bytes)
{
    // Messages may be split or joined across reads: 04 FF 05 04 emits 04 FF 05 and keeps the last
    // 04 as the start of the next message.
    for (const char byte : bytes) {
        mReceiveBuffer.append(byte);
        // The end byte is tested before the size limit, so a message whose 512th byte is 0x05 is
        // still delivered.
        if (byte == 0x05) {
            // Copied and cleared before the signal, because a receiver that sends at once comes
            // back here through sendBin and startRead and must find an empty buffer.
            const QByteArray message = mReceiveBuffer;
            mReceiveBuffer.clear();
            emit signalMessageReady(message);
        } else if (mReceiveBuffer.size() >= MaxPendingBytes) {
            // A peer that never ends a message must not grow the buffer without end.
            emit signalLog(WARNING, QStringLiteral("startRead | %1 bytes without an end byte dropped").arg(mReceiveBuffer.size()));
            mReceiveBuffer.clear();
        }
    }
}

void RotorControlClient::slotSocketConnected()
{
    emit signalSocketConnected();
}

void RotorControlClient::slotSocketDisconnected() {}
