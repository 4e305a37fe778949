/*
 * Fetches a service ticket through a KerberosTicketProvider and keeps the outcome, either the
 * ticket bytes or an error text. requestTicket has to run first; the getters only read what its
 * latest call left behind.
 */
#include "kerberos.h"

#include "kerberosticketprovider.h"
#include "logmodule.h"

class Kerberos::Private
{
public:
    QString servicePrincipal;
    std::shared_ptr<KerberosTicketProvider> provider;
    QByteArray ticket;
    QString lastError;
};

Kerberos::Kerberos(const QString &servicePrincipal, QObject *parent)
    : Kerberos(servicePrincipal, KerberosTicketProvider::getDefaultProvider(), parent)
{
}

Kerberos::Kerberos(const QString &servicePrincipal, std::shared_ptr<KerberosTicketProvider> provider, QObject *parent)
    : QObject(parent)
    , d(new Private)
{
    d->servicePrincipal = servicePrincipal;
    // A null provider falls back to the default one, so requestTicket can call it unchecked. The
    // pointer is kept, so a default installed later does not reach this object.
    d->provider = provider ? std::move(provider) : KerberosTicketProvider::getDefaultProvider();
}

Kerberos::~Kerberos() = default;

bool Kerberos::requestTicket()
{
    ZAVLOG(DEBUG, QStringLiteral("KERBEROS")) << "principal: " << d->servicePrincipal;
    // Both are cleared first so that a failed request cannot leave an earlier ticket to be sent.
    d->lastError.clear();
    d->ticket.clear();

    const KerberosTicketProvider::Result result = d->provider->requestTicket(d->servicePrincipal);
    if (!result.ok) {
        d->lastError = result.failedStep == KerberosTicketProvider::AcquireCredentials
                           ? QStringLiteral("Error AcquireCredentialsHandle: ")
                           : QStringLiteral("Error InitializeSecurityContext: ");
        // An unfinished context has status 1 and no text, which gives "Error
        // InitializeSecurityContext: Unknown error 1 occured."
        if (!result.statusText.isEmpty())
            d->lastError += result.statusText;
        else
            d->lastError += QStringLiteral("Unknown error %1 occured.").arg(result.status);
        ZAVLOG(ERROR, QStringLiteral("KERBEROS")) << d->lastError;
        return false;
    }
    d->ticket = result.ticket;
    ZAVLOG(INFO, QStringLiteral("KERBEROS")) << "InitializeSecurityContext finished successfully. Token size: "
                                             << d->ticket.size();
    return true;
}

QByteArray Kerberos::getTicketBase64() const
{
    return d->ticket.toBase64();
}

QString Kerberos::getErrorMessage() const
{
    return d->lastError;
}
