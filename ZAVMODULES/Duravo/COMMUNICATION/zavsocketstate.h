#pragma once
// One way of talking to the host: plain TCP or TLS. The host channel holds a ZAVSocket, which
// delegates to one of these strategies; only connecting, waiting for the connection and
// reporting TLS errors differ between them. Internal to the shared library.

#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>
#include <QString>

class ZAVSocketState : public QObject
{
    Q_OBJECT

public:
    ZAVSocketState();
    ~ZAVSocketState() override;

    // The strategy's socket, or null once it no longer exists.
    virtual QAbstractSocket *socket() = 0;
    // The name string is not used; callers pass an empty one.
    virtual void connectToHost(const QHostAddress &address, quint16 port, QIODevice::OpenMode mode,
                               const QString &name) = 0;
    virtual void connectToHost(const QString &host, quint16 port, QIODevice::OpenMode mode, const QString &name) = 0;
    // True once the connection stands (for TLS: once the handshake has succeeded).
    virtual bool waitForConnected(int ms) = 0;

signals:
    void signalErrorInfo(QString message);
};
