#pragma once
// The TLS strategy of ZAVSocket. It keeps Qt's secure defaults (TLS 1.2 or later, the system's
// ciphers, the peer's certificate verified against the trusted authorities and the host name).
// Old hosts that only speak TLS 1.0 with one fixed cipher are reached by switching the legacy
// mode on, process-wide; it is off by default. No TLS error is ever ignored.

#include "zavsocketstate.h"

#include <QList>
#include <QPointer>
#include <QSslError>
#include <QSslSocket>

#include <atomic>

class ZAVSSLSocket : public ZAVSocketState
{
    Q_OBJECT

public:
    ZAVSSLSocket();
    ~ZAVSSLSocket() override;

    QAbstractSocket *socket() override;
    void connectToHost(const QHostAddress &address, quint16 port, QIODevice::OpenMode mode,
                       const QString &name) override;
    void connectToHost(const QString &host, quint16 port, QIODevice::OpenMode mode, const QString &name) override;
    bool waitForConnected(int ms) override;

    // TLS 1.0 with the single cipher "ECDHE-RSA-AES128-SHA", for hosts that know nothing newer.
    static void setLegacyMode(bool on);
    static bool getLegacyMode();

private slots:
    void errorOccured(const QList<QSslError> &errors);

private:
    QPointer<QSslSocket> mSocket;
    static std::atomic<bool> sLegacyMode;
};
