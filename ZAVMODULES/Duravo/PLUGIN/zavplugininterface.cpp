#include "zavplugininterface.h"

#include "zavconfig.h"

#include <QPointer>

namespace {

// The host's settings objects belong to the host; guarded, so that a plug-in that outlives
// them reads null rather than a dangling pointer.
QPointer<ZAVConfig> &storedGlobalConfig()
{
    static QPointer<ZAVConfig> config;
    return config;
}

QPointer<ZAVConfig> &storedInstanceConfig()
{
    static QPointer<ZAVConfig> config;
    return config;
}

} // namespace

ZAVPluginInterface::ZAVPluginInterface(QObject *parent) : QObject(parent) {}

ZAVPluginInterface::~ZAVPluginInterface() = default;

void ZAVPluginInterface::setConfig(ZAVConfig *globalConfig, ZAVConfig *instanceConfig)
{
    storedGlobalConfig() = globalConfig;
    storedInstanceConfig() = instanceConfig;
}

ZAVConfig *ZAVPluginInterface::getGlobalConfig()
{
    return storedGlobalConfig().data();
}

ZAVConfig *ZAVPluginInterface::getInstanceConfig()
{
    return storedInstanceConfig().data();
}

bool ZAVPluginInterface::isUsageTimeoutElapsed()
{
    return false;
}
