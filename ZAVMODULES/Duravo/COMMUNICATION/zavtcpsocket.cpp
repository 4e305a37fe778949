/*
 * Opens unencrypted connections by passing the calls on to a QTcpSocket, with the caller's open
 * mode. If the socket is gone, connecting does nothing and waiting returns false.
 */
#include "zavtcpsocket.h"

ZAVTCPSocket::ZAVTCPSocket()
    : mSocket(new QTcpSocket(nullptr))
{
}

ZAVTCPSocket::~ZAVTCPSocket()
{
    // Deleting is harmless if the socket is already gone, as the QPointer then yields null.
    delete mSocket.data();
}

QAbstractSocket *ZAVTCPSocket::socket()
{
    return mSocket.data();
}

void ZAVTCPSocket::connectToHost(const QHostAddress &address, quint16 port, QIODevice::OpenMode mode,
                                 const QString &name)
{
    Q_UNUSED(name)
    if (mSocket)
        mSocket->connectToHost(address, port, mode);
}

void ZAVTCPSocket::connectToHost(const QString &host, quint16 port, QIODevice::OpenMode mode, const QString &name)
{
    Q_UNUSED(name)
    if (mSocket)
        mSocket->connectToHost(host, port, mode);
}

bool ZAVTCPSocket::waitForConnected(int ms)
{
    return mSocket && mSocket->waitForConnected(ms);
}
