#pragma once
// The root object of a session plug-in. Both hosts, the plug-in loader and the service loader,
// load a library, cast its root object by the interface id below and drive the plug-in only
// through these operations: they hand it its folder, its settings and the start parameters,
// ask it who it is, and let it create instances (ZAVInstanceInterface). All plug-ins and both
// hosts are built from this one declaration.
//
// Linux form of the contract: the library is "<name>.so" or "lib<name>.so" in the
// installation's plug-in folder; its root class derives from this class and declares
//   Q_PLUGIN_METADATA(IID ZAVPluginInterface_iid)
//   Q_INTERFACES(ZAVPluginInterface)
// so that its cast accepts the interface id, the name "ZAVPluginInterface" and its own name.
//
// The host calls everything in its GUI thread and looks at none of the bool results; the
// plug-in reports real failures through its instances.

#include "duravo_export.h"

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QVariant>
#include <QtPlugin>

class ZAVConfig;
class ZAVInstanceInterface;

#define ZAVPluginInterface_iid "com.zavhaus.plugins.ZAVPluginInterface/1.1"

class DURAVO_EXPORT ZAVPluginInterface : public QObject
{
    Q_OBJECT

public:
    enum PluginType { GUIPlugin = 1, ServicePlugin = 2 };
    Q_DECLARE_FLAGS(PluginTypes, PluginType)
    Q_FLAG(PluginTypes)

    explicit ZAVPluginInterface(QObject *parent = nullptr);
    ~ZAVPluginInterface() override;

    // Display name; the loader makes it the application name.
    virtual QString getPluginName() = 0;
    // Equal to the base name of the plug-in file.
    virtual QString getPluginInternalName() = 0;
    virtual QString getPluginVersion() = 0;
    virtual QString getPluginVersionNumber() = 0;
    // "%1.%2.%3.%4", each part two digits with a leading zero.
    virtual QString getPluginInternalVersion() = 0;
    // Plain text or a translation marker ("#TR#", a text id, "##").
    virtual QString getPluginInfo() = 0;
    // "<internal name>_icon.png" and "<internal name>_logo.png" from the shared pixmap cache.
    virtual QPixmap getPluginIcon() = 0;
    virtual QPixmap getPluginLogo() = 0;
    // A plug-in that runs both ways answers GUIPlugin | ServicePlugin; hosts treat any type
    // that holds ServicePlugin as a service plug-in.
    virtual PluginTypes getPluginType() = 0;
    virtual bool setPluginPath(QString directory) = 0;
    virtual QString getPluginPath() = 0;
    virtual bool setLanguage(QString language) = 0;
    // One new instance, owned by the plug-in (disposed of with deleteLater after Finished);
    // null on failure.
    virtual ZAVInstanceInterface *createInstance(QHash<QString, QVariant> parameters) = 0;
    virtual QString getInstanceLabel(QHash<QString, QVariant> parameters) = 0;
    // "CONFIG" is the only request the start centre sends.
    virtual bool configureInstance(QString instanceKey, QString request) = 0;
    virtual bool init(QHash<QString, QVariant> parameters) = 0;
    virtual QHash<QString, QVariant> getPluginProperties() = 0;
    // The host's settings objects; the plug-in never owns or deletes them. The defaults keep
    // one pair for the process (a host loads one session plug-in).
    virtual void setConfig(ZAVConfig *globalConfig, ZAVConfig *instanceConfig);
    virtual ZAVConfig *getGlobalConfig();
    virtual ZAVConfig *getInstanceConfig();
    // How many instances the loader creates at start, and how many may live at a time.
    virtual int getRequestedInstanceNumber() = 0;
    virtual int getMaxInstanceNumber() = 0;
    // Where the loader keeps its window settings (group "Appearance/"); may be null.
    virtual ZAVConfig *getPluginConfig() = 0;
    // The last call before the process ends; the result is the process's exit code.
    virtual int deInit() = 0;
    // True once the plug-in's inactivity time-out has fired; the loader then ignores the
    // start centre's commands.
    virtual bool isUsageTimeoutElapsed();

signals:
    void updatePluginInformation();

public slots:
    // The user chose a tray entry that the plug-in added.
    virtual void sysTrayEntryClicked(QString systrayEntry) = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZAVPluginInterface::PluginTypes)
Q_DECLARE_INTERFACE(ZAVPluginInterface, ZAVPluginInterface_iid)
