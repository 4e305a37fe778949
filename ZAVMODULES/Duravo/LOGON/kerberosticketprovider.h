#pragma once
// Where a Kerberos service ticket comes from. The process uses the GSSAPI provider (MIT krb5,
// the user's default credentials cache); tests install a provider of their own to produce
// failures. The result names the step that failed and the platform's status and text, from
// which Kerberos builds its error message.

#include "duravo_export.h"

#include <QByteArray>
#include <QString>

#include <memory>

class DURAVO_EXPORT KerberosTicketProvider
{
public:
    enum Step { AcquireCredentials, InitializeContext };

    struct Result
    {
        bool ok = false;
        Step failedStep = AcquireCredentials;
        quint32 status = 0;
        QString statusText; // empty when the platform has no text for the status
        QByteArray ticket;  // the initial context token for the service
    };

    virtual ~KerberosTicketProvider();
    virtual Result requestTicket(const QString &servicePrincipal) = 0;

    // The provider new Kerberos objects use. An empty pointer restores the GSSAPI provider.
    static std::shared_ptr<KerberosTicketProvider> getDefaultProvider();
    static void setDefaultProvider(std::shared_ptr<KerberosTicketProvider> provider);
};
