#pragma once
// The Kerberos service ticket through MIT krb5's GSSAPI: the user's default credentials (the
// ticket cache that kinit or the desktop login filled) ask the KDC for a ticket to the named
// service, and the initial context token is the ticket that the host checks. A name with a
// slash ("HTTP/host.example.com" or "HTTP/host.example.com@REALM") is a Kerberos principal
// name; any other ("HTTP@host.example.com") a host-based service name.

#include "duravo_export.h"
#include "kerberosticketprovider.h"

class DURAVO_EXPORT GssapiTicketProvider : public KerberosTicketProvider
{
public:
    Result requestTicket(const QString &servicePrincipal) override;
};
