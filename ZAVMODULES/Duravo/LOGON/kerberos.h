#pragma once
// One Kerberos service ticket for the current user, handed out as base64 text. The token
// handler owns one for its service name, asks for the ticket once and sends it with every
// create request. Failures are reported by the result, the error text and an ERROR line of the
// module "KERBEROS"; the ticket itself is never logged.

#include "duravo_export.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class KerberosTicketProvider;

class DURAVO_EXPORT Kerberos : public QObject
{
    Q_OBJECT

public:
    // The process's provider (KerberosTicketProvider::getDefaultProvider()).
    explicit Kerberos(const QString &servicePrincipal, QObject *parent = nullptr);
    Kerberos(const QString &servicePrincipal, std::shared_ptr<KerberosTicketProvider> provider,
             QObject *parent = nullptr);
    ~Kerberos() override;

    bool requestTicket();
    // Empty before a successful request.
    QByteArray getTicketBase64() const;
    // Empty after a success.
    QString getErrorMessage() const;

private:
    class Private;
    const std::unique_ptr<Private> d;
};
