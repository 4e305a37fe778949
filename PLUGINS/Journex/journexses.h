#pragma once
// The root object of the log-viewer plug-in: identity, logging and translation at init, the
// settings dialog, and the one log-viewer instance. Everything runs in the GUI thread.

#include "zavplugininterface.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>

class ConfigDialog;
class Journex;

class JournexSes : public ZAVPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZAVPluginInterface_iid)
    Q_INTERFACES(ZAVPluginInterface)

public:
    explicit JournexSes(QObject *parent = nullptr);
    ~JournexSes() override;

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

    // The property hash as getPluginProperties gives it.
    static QHash<QString, QVariant> properties();
    static ZAVConfig *instanceConfig();
    static ConfigDialog *sharedConfigDialog();
    Journex *instance() const;

    // Forgets the process-wide state (properties, folder); for tests.
    static void resetForTest();

public slots:
    void sysTrayEntryClicked(QString systrayEntry) override;

private:
    QPointer<Journex> mInstance;
};
