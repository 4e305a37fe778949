#pragma once
// The root object of the GUI-session plug-in: what the plug-in loader loads, asks about the
// plug-in and asks for session instances. It keeps what all sessions of the process share: the
// loader's parameters (the plug-in settings), the settings objects, the screen-request queue,
// web access, file downloader and login-token handler of the process, the list of running
// instances with their session numbers, the settings dialog and the inactivity timer. One object
// per process; everything here runs in the GUI thread.

#include "zavplugininterface.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

class ConfigDialog;
class QTimer;
class ZAVGUIInstance;
class ZAVTokenHandler;

class Scenor : public ZAVPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZAVPluginInterface_iid)
    Q_INTERFACES(ZAVPluginInterface)

public:
    explicit Scenor(QObject *parent = nullptr);
    ~Scenor() override;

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

    // Plug-in-wide state, read by the instances and their sessions.
    static QHash<QString, QVariant> getSettings();
    static ZAVConfig *globalConfig();
    static ZAVConfig *instanceConfig();
    static QString getDefaultStartType();
    // The plug-in object of the process, null before it is made and after it is gone.
    static Scenor *getPlugin();
    static ZAVTokenHandler *getTokenHandler();
    // Rule of the session-id base: mode 1 (or no configured id) derives it from the machine's
    // address, mode 2 expands %NAME% from the plug-in settings or the environment, any other mode
    // takes the configured id; then at most nine characters of [0-9A-Z_].
    static QString buildSessionIdBase(int mode, const QString &prefix, const QString &configuredId);
    // The client version the host receives: "02.06.10.24".
    static QString internalVersion();

    void setupPluginLanguage(const QString &language);
    ConfigDialog *getConfigDialog();
    void removeInstance(ZAVGUIInstance *instance);
    QList<ZAVGUIInstance *> getInstances() const;
    QList<int> getUsedSessionNumbers() const;
    QTimer *getUsageTimer() const;

signals:
    void languageChanged();

public slots:
    void sysTrayEntryClicked(QString systrayEntry) override;
    void slotInitResources();
    void slotStartUsageTimer(int xIntervalSec);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void slotOnUsageTimerElapsed();

private:
    class Private;
    const std::unique_ptr<Private> d;
};
