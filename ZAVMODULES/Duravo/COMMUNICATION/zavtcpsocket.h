/*
 * Declares the strategy that connects without encryption and owns the socket it uses.
 */
#pragma once
// The plain TCP strategy of ZAVSocket.

#include "zavsocketstate.h"

#include <QPointer>
#include <QTcpSocket>

class ZAVTCPSocket : public ZAVSocketState
{
public:
    ZAVTCPSocket();
    ~ZAVTCPSocket() override;

    QAbstractSocket *socket() override;
    void connectToHost(const QHostAddress &address, quint16 port, QIODevice::OpenMode mode,
                       const QString &name) override;
    void connectToHost(const QString &host, quint16 port, QIODevice::OpenMode mode, const QString &name) override;
    bool waitForConnected(int ms) override;

private:
    // Has no QObject parent, so the destructor deletes it; becomes null if the socket is destroyed
    // earlier.
    QPointer<QTcpSocket> mSocket;
};
