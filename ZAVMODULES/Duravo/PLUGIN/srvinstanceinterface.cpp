/*
 * Default behaviour of a service instance: each control call answers false and changes nothing,
 * and the flags describe an ordinary service until a derived class says otherwise.
 */
#include "srvinstanceinterface.h"

SRVInstanceInterface::SRVInstanceInterface() = default;

SRVInstanceInterface::~SRVInstanceInterface() = default;

QString SRVInstanceInterface::getServiceDescription()
{
    return QString();
}

SRVInstanceInterface::ServiceFlags SRVInstanceInterface::getServiceFlags()
{
    return ServiceDefault;
}

bool SRVInstanceInterface::start()
{
    return false;
}

bool SRVInstanceInterface::stop()
{
    return false;
}

bool SRVInstanceInterface::pause()
{
    return false;
}

bool SRVInstanceInterface::resume()
{
    return false;
}
