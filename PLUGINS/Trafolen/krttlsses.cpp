#include "krttlsses.h"

#include <QPointer>

#include "zavconfig.h"

namespace {
QPointer<ZAVConfig> sGeneral;
QPointer<ZAVConfig> sPlugin;
} // namespace

ZAVConfig *KRTTLSSes::generalConfig()
{
    return sGeneral.data();
}

ZAVConfig *KRTTLSSes::pluginConfig()
{
    return sPlugin.data();
}

void KRTTLSSes::setConfigs(ZAVConfig *general, ZAVConfig *plugin)
{
    sGeneral = general;
    sPlugin = plugin;
}
