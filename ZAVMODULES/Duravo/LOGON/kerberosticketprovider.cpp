/*
 * Holds the process-wide ticket provider behind a mutex, so that threads may fetch and replace it
 * concurrently. The GSSAPI provider is created on the first request that finds none installed.
 */
#include "kerberosticketprovider.h"

#include "gssapiticketprovider.h"

#include <QMutex>
#include <QMutexLocker>

namespace LogonInternal {
namespace {

QMutex providerMutex;
std::shared_ptr<KerberosTicketProvider> installedProvider;

} // namespace
} // namespace LogonInternal

KerberosTicketProvider::~KerberosTicketProvider() = default;

std::shared_ptr<KerberosTicketProvider> KerberosTicketProvider::getDefaultProvider()
{
    QMutexLocker lock(&LogonInternal::providerMutex);
    if (!LogonInternal::installedProvider)
        LogonInternal::installedProvider = std::make_shared<GssapiTicketProvider>();
    // The caller's shared copy keeps a provider alive after it is replaced.
    return LogonInternal::installedProvider;
}

void KerberosTicketProvider::setDefaultProvider(std::shared_ptr<KerberosTicketProvider> provider)
{
    QMutexLocker lock(&LogonInternal::providerMutex);
    LogonInternal::installedProvider = std::move(provider);
}
