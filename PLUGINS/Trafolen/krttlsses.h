#pragma once
// The transport-control plug-in's reach to its two configurations: the general one (host
// connection, language, system) and the plug-in's own (logging, calculation options, current
// company and quadrant). The host hands both over before the plug-in starts; everything in the
// plug-in reads them through these accessors.

class ZAVConfig;

class KRTTLSSes
{
public:
    static ZAVConfig *generalConfig();
    static ZAVConfig *pluginConfig();
    // Called when the host hands the configurations over (tests call it directly).
    static void setConfigs(ZAVConfig *general, ZAVConfig *plugin);
};
