#pragma once
// The root object of the plug-in file GADREL.so: the device library's plug-in object, declared
// to Qt's plug-in loader under the object plug-in interface.

#include "gadrelobjectinterface.h"

class GadrelPlugin : public GadrelObjectInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZAVObjectPluginInterface_iid)
    Q_INTERFACES(ZAVObjectPluginInterface)

public:
    GadrelPlugin() = default;
};
