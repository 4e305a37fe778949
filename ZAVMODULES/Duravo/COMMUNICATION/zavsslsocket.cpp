/*
 * Opens encrypted connections through a QSslSocket, with the protocol settings chosen at connect
 * time from a process-wide flag. TLS errors raised during the handshake come back through a slot
 * that turns them into text signals.
 */
#include "zavsslsocket.h"

#include <QSslCipher>
#include <QSslConfiguration>

std::atomic<bool> ZAVSSLSocket::sLegacyMode{false};

ZAVSSLSocket::ZAVSSLSocket()
    : mSocket(new QSslSocket(nullptr))
{
    connect(mSocket.data(), QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
            &ZAVSSLSocket::errorOccured);
}

ZAVSSLSocket::~ZAVSSLSocket()
{
    delete mSocket.data();
}

QAbstractSocket *ZAVSSLSocket::socket()
{
    return mSocket.data();
}

void ZAVSSLSocket::connectToHost(const QHostAddress &address, quint16 port, QIODevice::OpenMode mode,
                                 const QString &name)
{
    // The address goes on as text, so the certificate is checked against the IP address, not a
    // host name.
    connectToHost(address.toString(), port, mode, name);
}

void ZAVSSLSocket::connectToHost(const QString &host, quint16 port, QIODevice::OpenMode mode, const QString &name)
{
    Q_UNUSED(mode)
    Q_UNUSED(name)
    if (!mSocket)
        return;
    // The flag is read here, so switching it later leaves existing connections as they are.
    if (sLegacyMode) {
        QSslConfiguration conf = mSocket->sslConfiguration();
        conf.setProtocol(QSsl::TlsV1_0);
        conf.setCiphers(QList<QSslCipher>() << QSslCipher(QStringLiteral("ECDHE-RSA-AES128-SHA")));
        mSocket->setSslConfiguration(conf);
    } else {
        mSocket->setProtocol(QSsl::TlsV1_2OrLater);
    }
    mSocket->connectToHostEncrypted(host, port, QIODevice::ReadWrite);
}

bool ZAVSSLSocket::waitForConnected(int ms)
{
    // Waiting for the TCP connection alone would return before the handshake is finished.
    return mSocket && mSocket->waitForEncrypted(ms);
}

void ZAVSSLSocket::setLegacyMode(bool on)
{
    sLegacyMode = on;
}

bool ZAVSSLSocket::getLegacyMode()
{
    return sLegacyMode;
}

// Only reports: one signal for each error in the list.
void ZAVSSLSocket::errorOccured(const QList<QSslError> &errors)
{
    for (const QSslError &error : errors)
        emit signalErrorInfo(QStringLiteral("SSLError %1: %2").arg(static_cast<int>(error.error())).arg(error.errorString()));
}
