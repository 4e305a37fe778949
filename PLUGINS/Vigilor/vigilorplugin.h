#pragma once
// The root object of the system-monitor plug-in: what the plug-in host loads and asks for
// instances. The first request brings up the navigation dock and the navigation-only window;
// a request that names an item type ("itemtype" 0 standard view, 1 trace view) gets a view of
// that navigation item. One object per process; everything runs in the GUI thread.

#include "zavplugininterface.h"

#include <QHash>
#include <QString>
#include <QVariant>

class VigilorConfigDialog;
class VigilorEmptyInstance;

class VigilorPlugin : public ZAVPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZAVPluginInterface_iid)
    Q_INTERFACES(ZAVPluginInterface)

public:
    explicit VigilorPlugin(QObject *parent = nullptr);
    ~VigilorPlugin() override;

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
    int deInit() override;

    static ZAVConfig *globalConfig();
    static ZAVConfig *instanceConfig();
    VigilorEmptyInstance *emptyInstance() const;
    VigilorConfigDialog *configDialog();
    // The host's parameters without the entries that may hold credentials.
    static QHash<QString, QVariant> withoutSecrets(const QHash<QString, QVariant> &parameters);

    // Forgets the process-wide state (parameters, folder, dialog); for tests.
    static void resetForTest();

public slots:
    void sysTrayEntryClicked(QString systrayEntry) override;

private:
    VigilorEmptyInstance *ensureEmptyInstance();
};
