/*
 * Builds the plain value that describes how a host is reached.
 */
#include "comuixmlparam.h"

#include <climits>

COMUIXMLParam::COMUIXMLParam() = default;

// From 2147484 seconds on, the product would overflow int, so the time-out becomes INT_MAX; 30
// gives 30000.
COMUIXMLParam::COMUIXMLParam(const QUrl &url, bool ssl, bool transformation, int timeoutSeconds)
    : hostUrl(url)
    , useSSL(ssl)
    , clientTransformation(transformation)
    , timeoutMs(timeoutSeconds > INT_MAX / 1000 ? INT_MAX : timeoutSeconds * 1000)
{
}

COMUIXMLParam::COMUIXMLParam(const COMUIXMLParam &other) = default;

COMUIXMLParam &COMUIXMLParam::operator=(const COMUIXMLParam &other) = default;

COMUIXMLParam::~COMUIXMLParam() = default;
