#pragma once
// The root object of the analytics portal. Each instance opens one configured analytics document
// in a window; instances are numbered from 0 up, the smallest free number first. The state below
// is shared by every object of the class in the process.

#include "zavplugininterface.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

class BrivantInstance;
class ConfigDialog;

class Brivant : public ZAVPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZAVPluginInterface_iid)
    Q_INTERFACES(ZAVPluginInterface)

public:
    explicit Brivant(QObject *parent = nullptr);
    ~Brivant() override;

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
    // The parameters without the credentials the start centre passes.
    QHash<QString, QVariant> getPluginProperties() override;
    int getRequestedInstanceNumber() override;
    int getMaxInstanceNumber() override;
    ZAVConfig *getPluginConfig() override;
    int deInit() override;

    // The display name, also the title of the close question and of the settings dialog.
    static QString displayName();
    static ZAVConfig *globalConfig();
    static ZAVConfig *instanceConfig();
    static QString pluginPath();
    // The one settings dialog of the process, made on first use.
    static ConfigDialog *configDialog();
    static QList<BrivantInstance *> runningInstances();
    static QList<int> usedNumbers();
    // Called by an instance as it shuts down: frees its number and disposes of it.
    static void instanceFinished(BrivantInstance *instance);
    static void instanceConstructed(BrivantInstance *instance);
    // Forgets the process-wide state; for tests.
    static void resetForTest();

signals:
    void languageChanged();

public slots:
    // Registers the icon resources beside the plug-in: the symbolic or the plain function icons,
    // and the menu icons.
    void initResources();
    void sysTrayEntryClicked(QString systrayEntry) override;
};
