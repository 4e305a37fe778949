/*
 * Declares a service instance that reports its life through changedState, and the plug-in that
 * creates such instances and can end them from a tray entry. The plug-in passes its event file
 * name to each instance, so both write to one log. It holds its instances weakly and does not
 * delete them.
 */
#pragma once
// A service plug-in for the loader tests: its instances derive from SRVInstanceInterface. The
// parameter "TestServiceStart" 0 makes start() fail; the tray entry "finishall" ends every
// instance.

#include "srvinstanceinterface.h"
#include "zavplugininterface.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariant>

class TstServiceInstance : public SRVInstanceInterface
{
    Q_OBJECT

public:
    TstServiceInstance(const QHash<QString, QVariant> &parameters, const QString &eventFile);
    ~TstServiceInstance() override;

    State getState() override;
    bool start() override;
    bool stop() override;
    ServiceFlags getServiceFlags() override;
    QString getServiceDescription() override;
    void finish();

private:
    // The hash given to createInstance() for this instance, separate from the plug-in's hash of
    // the same name.
    QHash<QString, QVariant> mParameters;
    // Fixed at construction: a later init() with another TestEventFile does not reach instances
    // that already exist.
    QString mEventFile;
    // start() moves it to Instantiated, stop() and finish() to Finished; each change is followed
    // by changedState.
    State mState = NotInstantiated;
};

class TstServicePlugin : public ZAVPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZAVPluginInterface_iid)
    Q_INTERFACES(ZAVPluginInterface)

public:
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

public slots:
    void sysTrayEntryClicked(QString systrayEntry) override;

private:
    // Empty until init() replaces it as a whole; nothing is merged with earlier values.
    QHash<QString, QVariant> mParameters;
    QString mPath;
    // Entries are not removed: one whose instance was deleted stays in the list as a null pointer,
    // so check each before use.
    QList<QPointer<TstServiceInstance>> mInstances;
};
