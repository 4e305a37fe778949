#pragma once
// A GUI session plug-in for the loader tests. Parameters (start and creation hashes) set how it
// behaves; tray entries sent by the test start centre ("SYSTRAYENTRYCLICKED=<entry>") make it
// call the loader back:
//   balloon, systray:on, systray:off, addentry:X, removeentry:X, showstrctr, ipcaction:TEXT,
//   updateinfo, newsession:KEY, finish:KEY, finishall, state:KEY:N, style:SHEET, report
// A window a test hands over on the instance's behalf may carry the answer to closeWidgetStorage
// in its property "TestCloseAnswer".

#include "guiinstanceinterface.h"
#include "zavplugininterface.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariant>

class WidgetStorage;

class TstGuiInstance : public GUIInstanceInterface
{
    Q_OBJECT

public:
    TstGuiInstance(const QHash<QString, QVariant> &parameters, const QString &eventFile);
    ~TstGuiInstance() override;

    State getState() override;
    void startInstance() override;
    bool closeWidgetStorage(WidgetStorage *widgetStorage, GUIInstanceInterface::CloseFlags closeFlag) override;
    void shutdown(ZAVInstanceInterface::ShutdownOptions options) override;

    QString key() const;
    void setState(State state);
    // Emits the signals on the plug-in's behalf.
    void emitShowVodevEverer();
    void emitIpcAction(const QString &text);
    void emitNewSession(const QHash<QString, QVariant> &parameters);
    void emitUpdateStyle(const QHash<QString, QVariant> &parameters);

private:
    QHash<QString, QVariant> mParameters;
    QString mEventFile;
    State mState = Instantiating;
    QPointer<WidgetStorage> mStorage;
};

// Derives from the GUI interface through a further class: the loader must refuse it.
class TstIndirectBase : public GUIInstanceInterface
{
    Q_OBJECT
};

class TstIndirectInstance : public TstIndirectBase
{
    Q_OBJECT
};

// An instance of neither kind.
class TstOtherInstance : public ZAVInstanceInterface
{
    Q_OBJECT

public:
    explicit TstOtherInstance(const QString &eventFile);
    ~TstOtherInstance() override;

private:
    QString mEventFile;
};

class TstGuiPlugin : public ZAVPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZAVPluginInterface_iid)
    Q_INTERFACES(ZAVPluginInterface)

public:
    TstGuiPlugin();
    ~TstGuiPlugin() override;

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
    bool isUsageTimeoutElapsed() override;

public slots:
    void sysTrayEntryClicked(QString systrayEntry) override;

private:
    void event(const QString &line);
    QString eventFile() const;
    TstGuiInstance *instanceByKey(const QString &key) const;
    QObject *loader() const;

    QHash<QString, QVariant> mParameters;
    QString mPath;
    QList<QPointer<TstGuiInstance>> mInstances;
};
