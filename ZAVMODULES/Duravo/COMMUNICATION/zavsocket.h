#pragma once
// The host channel's socket: a small wrapper around one strategy, plain (ZAVTCPSocket) or TLS
// (ZAVSSLSocket), chosen once at construction. It relays the strategy's error texts. The
// wrapper owns its strategy and the strategy its socket; all of them live in the channel's
// thread. Internal to the shared library.

#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

class ZAVSocketState;

class ZAVSocket : public QObject
{
    Q_OBJECT

public:
    // Kind 1 makes a TLS socket, any other value a plain one.
    explicit ZAVSocket(int kind);
    ~ZAVSocket() override;

    QAbstractSocket *socket();
    void connectToHost(const QHostAddress &address, quint16 port, QIODevice::OpenMode mode,
                       const QString &name = QString());
    void connectToHost(const QString &host, quint16 port, QIODevice::OpenMode mode, const QString &name = QString());
    bool waitForConnected(int ms);
    bool isSsl() const;

signals:
    void signalErrorInfo(QString message);

private:
    std::unique_ptr<ZAVSocketState> mState;
    bool mSsl;
};
