#pragma once
// The parameters of a process's login-token handler, filled by the GUI session from its
// settings ("Kerberos", "KerberosServiceName") and its session id.

#include "duravo_export.h"

#include <QString>

class DURAVO_EXPORT ZAVTokenHandlerParam
{
public:
    ZAVTokenHandlerParam();
    ZAVTokenHandlerParam(const QString &sessionId, bool useKerberos, const QString &kerberosServiceName);
    ZAVTokenHandlerParam(const ZAVTokenHandlerParam &other);
    ZAVTokenHandlerParam &operator=(const ZAVTokenHandlerParam &other);
    ~ZAVTokenHandlerParam();

    QString sessionId;
    bool useKerberos = false;
    QString kerberosServiceName;
};
