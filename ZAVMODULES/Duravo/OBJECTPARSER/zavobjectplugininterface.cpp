/*
 * Stores two borrowed pointers, the parameters and the configuration, which stay null until the
 * setters hand them in. The lifecycle hooks do nothing here except report success.
 */
#include "zavobjectplugininterface.h"

ZAVObjectPluginInterface::ZAVObjectPluginInterface() : mParams(nullptr), mGlobalConfig(nullptr) {}

// Copies the pointers only, so both objects then share the same parameters and configuration.
ZAVObjectPluginInterface::ZAVObjectPluginInterface(const ZAVObjectPluginInterface &other)
    : mParams(other.mParams), mGlobalConfig(other.mGlobalConfig)
{
}

ZAVObjectPluginInterface &ZAVObjectPluginInterface::operator=(const ZAVObjectPluginInterface &other)
{
    mParams = other.mParams;
    mGlobalConfig = other.mGlobalConfig;
    return *this;
}

// Deletes neither pointer, because both are borrowed.
ZAVObjectPluginInterface::~ZAVObjectPluginInterface() = default;

bool ZAVObjectPluginInterface::init()
{
    return true;
}

bool ZAVObjectPluginInterface::deInit()
{
    return true;
}

void ZAVObjectPluginInterface::setParams(QHash<QString, QVariant> *params)
{
    mParams = params;
}

QHash<QString, QVariant> *ZAVObjectPluginInterface::getParams() const
{
    return mParams;
}

void ZAVObjectPluginInterface::setGlobalConfig(ZAVConfig *config)
{
    mGlobalConfig = config;
}

ZAVConfig *ZAVObjectPluginInterface::getGlobalConfig() const
{
    return mGlobalConfig;
}
