#pragma once
// The hub of the plug-in loader program Hostlet. The start centre starts one Hostlet per running
// session plug-in with a -Key=Value command line; the loader loads that one plug-in, creates its
// instances, shows the windows they hand over, talks to the start centre over a local IPC
// channel and applies the style the start centre broadcasts. The same program serves short
// information-only runs: started in plugin mode with an "IPCComand", it answers the command
// (the plug-in information, say) and ends without creating an instance.
//
// The loader is a QMainWindow that is never shown; all of it runs in the GUI thread. The IPC
// channel runs in a thread of its own and delivers through a queued signal.
//
// Exit codes: -3000 too few parameters; -1 the plug-in could not be loaded, an instance
// creation failed with an error box, or no instance was created; 0 after an EXIT from the start
// centre (also in an information-only run) and after a termination request; otherwise the
// plug-in's deInit() result once the last instance has finished.
//
// A termination request (SIGTERM, or the end of the start centre that started the loader)
// closes every window without a question, gives the instances a short grace to end on their own
// (a session signs off), then shuts down those left, runs the plug-in's deInit() and ends with 0;
// nothing waits for a host that is gone. (The system keeps only the low 8 bits: -3000 arrives as 72 and -1
// as 255.)

#include "comdata.h"
#include "comdatacontainer.h"
#include "zavinstanceinterface.h"

#include <QHash>
#include <QLocalSocket>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QVariant>

#include <memory>

class COMIPCChannel;
class GUIInstanceInterface;
class ProxyStyle;
class WidgetStorage;
class ZAVConfig;
class ZAVMdiSubWindow;
class ZAVPluginInterface;
class ZAVWindowTemplate;

class ZAVPluginLoader : public QMainWindow
{
    Q_OBJECT

public:
    // Runs the start sequence: parameters, plug-in, crash handler, IPC, style, resources. When the
    // start stops early, hasEnded() is true and getExitCode() tells why.
    ZAVPluginLoader(int argc, char **argv);
    // Closes a channel that is still open and ends logging; neither the plug-in nor its
    // instances are deleted here.
    ~ZAVPluginLoader() override;

    // Creates the requested instances and runs a start command; true when at least one
    // instance was created.
    bool start();
    // start(), then the event loop; the process's exit code.
    int run();

    bool hasEnded() const;
    int getExitCode() const;

    static ZAVConfig *getGlobalConfig();
    static ZAVConfig *getInstanceConfig();

    // For the host's windows and for tests.
    ZAVPluginInterface *getPlugin() const;
    QList<ZAVInstanceInterface *> getInstances() const;
    QHash<QString, QVariant> getParameters() const;
    QString getPluginFile() const;
    QString getPluginName() const;
    QString getInstanceKey() const;
    // 0 instance mode, 1 plugin mode.
    int getStartMode() const;
    QString getStyleName() const;
    QString getStyleSheet() const;
    ProxyStyle *getStyle() const;
    QHash<QString, QVariant> getStyleParameters() const;
    COMIPCChannel *getIpcChannel() const;
    // The live main windows, in creation order.
    QList<ZAVWindowTemplate *> getMainWindows() const;
    // The live sub-windows the loader knows, in creation order.
    QList<ZAVMdiSubWindow *> getSubWindows() const;

    // The creation hash: a copy of parameters with every entry of overrides laid over it.
    static QHash<QString, QVariant> mergeParameters(const QHash<QString, QVariant> &parameters,
                                                    const QHash<QString, QVariant> &overrides);
    // The text of the usage box.
    static QString usageText();

signals:
    void sysTrayEntryClicked(QString entry);

public slots:
    void sendPluginInformation();
    // A termination request of the operating system: every window is closed without a question,
    // and the process ends with 0 within the grace (see above).
    void closeOnTerminationRequest();

    bool loadInstance(QHash<QString, QVariant> arguments, bool checkReadiness);
    bool loadInstance(QHash<QString, QVariant> arguments);
    void changedState(ZAVInstanceInterface::State state);
    void showCurrentInstance();

    void receivedIpcData(COMDataContainer::DataStates states, COMData data);
    void receivedIPCActionSlot(QString command);
    void balloonMessage(QString title, QString text, QSystemTrayIcon::MessageIcon icon, int seconds);
    void sysTray(bool enable);
    void addSysTrayEntry(QString entry);
    void removeSysTrayEntry(QString entry);
    void showVodevEverer();

    // Window routing (the MDI main windows and their sub-windows).
    ZAVWindowTemplate *getWindowForWidgetStorage(WidgetStorage *widgetStorage, GUIInstanceInterface *instance,
                                                 bool &created, bool forceNew);
    ZAVWindowTemplate *getWindowForWidgetStorage(WidgetStorage *widgetStorage, GUIInstanceInterface *instance,
                                                 bool &created);
    ZAVWindowTemplate *addWidgetStorage(WidgetStorage *widgetStorage);
    ZAVWindowTemplate *addWidgetStorage(WidgetStorage *widgetStorage, bool forceNew);
    ZAVWindowTemplate *addWidgetStorage(WidgetStorage *widgetStorage, bool forceNew, GUIInstanceInterface *instance);
    ZAVWindowTemplate *changedWidgetStorage(WidgetStorage *widgetStorage);
    void activateWidgetStorage(WidgetStorage *widgetStorage);
    ZAVWindowTemplate *removeWidgetStorage(WidgetStorage *widgetStorage);
    void updatesEnabled(WidgetStorage *widgetStorage, bool enabled);
    void saveWindowSettings(WidgetStorage *widgetStorage);
    void slotSaveCustomState(WidgetStorage *widgetStorage);
    void restoreWindowSettings(WidgetStorage *widgetStorage);
    ZAVMdiSubWindow *findMdiSubWindow(WidgetStorage *widgetStorage, bool activeOnly);
    ZAVMdiSubWindow *findMdiSubWindow(WidgetStorage *widgetStorage);
    ZAVWindowTemplate *findWindow(WidgetStorage *widgetStorage, bool activeOnly);
    ZAVWindowTemplate *findWindow(WidgetStorage *widgetStorage);
    ZAVWindowTemplate *findWindow(ZAVMdiSubWindow *subWindow);
    void closeWindow(ZAVWindowTemplate *window);
    void removeWindow(ZAVWindowTemplate *window);
    void widgetDockOut(ZAVMdiSubWindow *subWindow, GUIInstanceInterface *instance);
    void widgetDockIn(ZAVMdiSubWindow *subWindow, GUIInstanceInterface *instance);

    void createStyle();
    void updateStyle(QHash<QString, QVariant> parameters);
    void updateStyle();

    void cleanupApplication();

private slots:
    // The end of the start centre that started the loader closes it, whatever its plug-in.
    void startCentreConnectionChanged(QLocalSocket::LocalSocketState state);
    void endOnTermination();

private:
    void parseParameters(int argc, char **argv);
    void loadPlugin(const QString &file);
    void initConfiguration();
    // Texts of the loader's own messages while no plug-in has set up a language: the profile's
    // language file, else the program folder's.
    void setUpOwnLanguage();
    void initIPC(const QString &serverId, const QString &clientId);
    bool sendIpc(const QString &text);
    void runExitSequence();
    void closeAllWindows();
    // The start centre's close of all programs: every window closes as its own close does, and
    // every instance without a window of the loader (a service such as the print manager, whose
    // own window only minimises on its close) is shut down; the process ends with the last.
    void closeAllInstances();
    void finishInstance(QObject *sender);
    // Ends the event loop with code, or, before it runs, makes run() return code.
    void endApplication(int code);
    void wireGuiInstance(GUIInstanceInterface *instance);
    // Narrows the input fields of an "MDE" session that reach past the MDI area's right border.
    void narrowForMde(ZAVWindowTemplate *window, WidgetStorage *widgetStorage);
    void applyStyle(ProxyStyle *style);
    bool usageTimeoutElapsed() const;

    class Private;
    const std::unique_ptr<Private> d;
};
