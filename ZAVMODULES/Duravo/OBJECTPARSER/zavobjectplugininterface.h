#pragma once
// The interface of an object plug-in: a library whose plug-in root object is at the same time a
// ZAVObjectCreateInterface and this interface, and creates every element of its namespace
// prefix. The object parser loads it on the first element of that prefix, hands it the
// process's global parameters and configuration and calls init(); nothing else is called by the
// parser. Plug-ins are never unloaded.
//
// Linux form of the contract: the library is "<prefix>.so" or "lib<prefix>.so" in the
// installation's object plug-in folder (see ObjectParser::getObjectPluginFolder), its root
// object declared with Q_PLUGIN_METADATA(IID ZAVObjectPluginInterface_iid) and
// Q_INTERFACES(ZAVObjectPluginInterface).

#include "duravo_export.h"

#include <QHash>
#include <QPixmap>
#include <QString>
#include <QVariant>
#include <QtPlugin>

class ZAVConfig;

#define ZAVObjectPluginInterface_iid "com.zavhaus.plugins.ZAVObjectPluginInterface/1.1"

class DURAVO_EXPORT ZAVObjectPluginInterface
{
public:
    ZAVObjectPluginInterface();
    ZAVObjectPluginInterface(const ZAVObjectPluginInterface &other);
    ZAVObjectPluginInterface &operator=(const ZAVObjectPluginInterface &other);
    virtual ~ZAVObjectPluginInterface();

    // Called once after loading, when parameters and configuration are set.
    virtual bool init();
    virtual bool deInit();
    // Display name of the plug-in.
    virtual QString getPluginName() = 0;
    // Base name of the library file and namespace prefix of its elements.
    virtual QString getModuleName() = 0;
    virtual QString getVersion() = 0;
    // The four version numbers as "%1.%2.%3.%4", each padded with "0" to two digits.
    virtual QString getFileVersion() = 0;
    virtual QString getDescription() = 0;
    // The pictures "<module name>_icon.png" and "<module name>_logo.png".
    virtual QPixmap getIcon() = 0;
    virtual QPixmap getLogo() = 0;

    // Neither is owned; both belong to the process and outlive the plug-in.
    void setParams(QHash<QString, QVariant> *params);
    QHash<QString, QVariant> *getParams() const;
    void setGlobalConfig(ZAVConfig *config);
    ZAVConfig *getGlobalConfig() const;

private:
    QHash<QString, QVariant> *mParams;
    ZAVConfig *mGlobalConfig;
};

Q_DECLARE_INTERFACE(ZAVObjectPluginInterface, ZAVObjectPluginInterface_iid)
