#pragma once
// The root object of the transport-control plug-in as the plug-in loader sees it: identity,
// logging and translation for the process, the one session instance and the settings dialog.
// It also gives the rest of the plug-in its two configurations: the general one (host
// connection, language, version and profile name) and the plug-in's own (logging, calculation
// options, current company and quadrant).

#include "zavplugininterface.h"

#include <QHash>
#include <QString>
#include <QVariant>

class ConfigDialog;
class ZAVConfig;

class KRTTLSSes : public ZAVPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZAVPluginInterface_iid)
    Q_INTERFACES(ZAVPluginInterface)

public:
    explicit KRTTLSSes(QObject *parent = nullptr);
    ~KRTTLSSes() override;

    QString getPluginName() override;
    QString getPluginInternalName() override;
    QString getPluginVersion() override;
    QString getPluginVersionNumber() override;
    QString getPluginInternalVersion() override;
    QString getPluginInfo() override;
    QPixmap getPluginIcon() override;
    QPixmap getPluginLogo() override;
    PluginTypes getPluginType() override;
    bool setPluginPath(QString directory) override;
    QString getPluginPath() override;
    bool setLanguage(QString language) override;
    ZAVInstanceInterface *createInstance(QHash<QString, QVariant> parameters) override;
    QString getInstanceLabel(QHash<QString, QVariant> parameters) override;
    bool configureInstance(QString instanceKey, QString request) override;
    bool init(QHash<QString, QVariant> parameters) override;
    QHash<QString, QVariant> getPluginProperties() override;
    int getRequestedInstanceNumber() override;
    int getMaxInstanceNumber() override;
    ZAVConfig *getPluginConfig() override;
    // 1002; 0 after the user cancelled the logon, so that the loader ends quietly.
    int deInit() override;

    static ZAVConfig *generalConfig();
    static ZAVConfig *pluginConfig();
    // The settings dialog of the process, made on first use.
    static ConfigDialog *configDialog();
    // Sets both configurations without a plug-in object (tests call it directly); null pointers
    // fall back to what the loader handed over.
    static void setConfigs(ZAVConfig *general, ZAVConfig *plugin);
    // The session instance reports a cancelled logon here.
    static void setLogonCancelled(bool cancelled);
    static bool logonCancelled();
    // The plug-in's version in its four parts.
    static QString versionText();

public slots:
    void sysTrayEntryClicked(QString entry) override;

private:
    QHash<QString, QVariant> mParameters;
};
