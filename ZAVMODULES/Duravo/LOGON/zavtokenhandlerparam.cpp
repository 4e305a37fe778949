/*
 * Plain value class whose copies are independent of each other; a default-made one has Kerberos
 * off and both texts null, so the session fills in what it needs.
 */
#include "zavtokenhandlerparam.h"

ZAVTokenHandlerParam::ZAVTokenHandlerParam() = default;

ZAVTokenHandlerParam::ZAVTokenHandlerParam(const QString &id, bool kerberos, const QString &serviceName)
    : sessionId(id)
    , useKerberos(kerberos)
    , kerberosServiceName(serviceName)
{
}

ZAVTokenHandlerParam::ZAVTokenHandlerParam(const ZAVTokenHandlerParam &other) = default;
ZAVTokenHandlerParam &ZAVTokenHandlerParam::operator=(const ZAVTokenHandlerParam &other) = default;
ZAVTokenHandlerParam::~ZAVTokenHandlerParam() = default;
