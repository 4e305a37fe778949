#pragma once
// The start centre's main window and the process-wide services that its profiles, plug-in
// records and wizard pages share: the global settings file, the program folder everything else
// is counted from, the MSI-update switch, the parent object of new profiles and the update run.
// The main window feeds them at start-up; until then (and in tests) they can be set directly.
//
// The main window owns the local IPC server "Marvolt_<pid>" that every plug-in loader connects
// to: a new channel is greeted with the current style and style sheet, reads "CLIENTID=" to be
// handed to its plug-in record, and until then shows balloon messages and "CALL=SHOWSTRCTR".
// Language, style and style-sheet changes go out to every connected loader.

#include "comdata.h"
#include "comdatacontainer.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QVariant>
#include <QString>

#include <functional>
#include <memory>

class COMIPCChannel;
class QAction;
class QMenu;
class QSystemTrayIcon;
class COMIPCServer;
class QDialog;
class QProcessEnvironment;
class QObject;
class UPDOrder;
class ZAVConfig;

class Marvolt : public QMainWindow
{
    Q_OBJECT

public:
    explicit Marvolt(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // The start centre's start: program folder as current folder, parameters, logging, crash
    // handler, program search path, style, profiles, language and the installation's keys.
    Marvolt(int argc, char **argv, QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // Ends the channels no plug-in record took over and the IPC server.
    ~Marvolt() override;

    // Opens the IPC server for the loaders under getIPCServerName(); true when it listens.
    bool createIPCServer();
    COMIPCServer *getIPCServer() const;
    // Removes the IPC sockets that start centres of this user left when they did not end
    // orderly (names "Marvolt_<pid>" of processes that no longer run); returns how many.
    static int removeStaleIPCSockets();
    // A SIGTERM removes this socket before it ends the process (only where nobody else handles
    // SIGTERM).
    static void removeSocketOnTermination(const QString &socketPath);
    // The same for the files of the single-instance lock (its socket and its lock file); an empty
    // path forgets them again, once the lock is given back.
    static void removeInstanceFilesOnTermination(const QString &socketPath, const QString &lockPath);
    // The style name and style-sheet text every loader gets (empty until set).
    QString getStyleName() const;
    QString getStyleSheetText() const;
    // A message of the tray icon; without a tray it goes to the log.
    void showBalloonMsg(const QString &title, const QString &text, int icon, int ms);

    enum GUIState { NotBuilt = 0, Building = 1, Built = 2, Ending = 3 };
    GUIState getGuiState() const { return mGuiState; }
    // The actions (hide, show, exit, settings, new profile; update unless the installer updates;
    // template export in administrator mode) and the tray icon with its menu. Without a system
    // tray the window takes its place: the tray menu's entries go to the menu bar.
    void createActions();
    void createTrayIcon();
    QAction *getHideAction() const { return mHideAction; }
    QAction *getShowAction() const { return mShowAction; }
    QAction *getExitAction() const { return mExitAction; }
    QAction *getSettingsAction() const { return mSettingsAction; }
    QAction *getNewProfileAction() const { return mNewProfileAction; }
    QAction *getUpdateAction() const { return mUpdateAction; }
    QAction *getExportAction() const { return mExportAction; }
    QMenu *getTrayMenu() const { return mTrayMenu; }
    QSystemTrayIcon *getTrayIcon() const { return mTrayIcon; }
    // Whether a system tray is there; a test replaces the check.
    static bool isSystemTrayAvailable();
    static void setSystemTrayCheck(std::function<bool()> check);

    // Message boxes of the start centre. Each answer is logged with its button; a test (or a run
    // without anybody to answer) installs its own answer. An empty function restores the box.
    using MessageAnswer = std::function<QMessageBox::StandardButton(
        QMessageBox::Icon icon, const QString &title, const QString &text, QMessageBox::StandardButtons buttons)>;
    static void setMessageAnswer(MessageAnswer answer);
    static QMessageBox::StandardButton showMessage(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                                   const QString &text,
                                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                   QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // Modal dialogs of the start centre (the wizard): a test installs an answer that gets the
    // prepared dialog and returns its result; each answer is logged.
    using DialogAnswer = std::function<int(QDialog &dialog)>;
    static void setDialogAnswer(DialogAnswer answer);
    static bool hasDialogAnswer();
    static int answerDialog(QDialog &dialog);
    // Whether the platform has no screen anybody could answer a dialog on.
    static bool isHeadless();
    static void setRestartNoUpdate(bool set);

    // The restart's command line: "-RestartCleanup", the flags, then the start parameters sorted
    // by key, each left out when an item before already holds its "-Key" text. Credentials are
    // no items: they go into environment.
    static QStringList getRestartArguments(bool noUpdate, QProcessEnvironment &environment);
    // The program a restart starts (the running one unless set).
    static void setRestartProgram(const QString &program);
    // Checks the settings password: true at once without one, else when the password dialog
    // was accepted with the right password.
    static bool checkSettingsPassword();

    // The program's version texts.
    static QString applicationVersionText();
    static QString productVersion();
    // The memory status as three DEBUG lines under the tag (load, physical and virtual memory);
    // nothing below the DEBUG level. memoryStatusLines gives the lines it would write.
    static void logMemoryStatus(const QString &tag);
    static QStringList memoryStatusLines(const QString &tag);

public slots:
    // Before the event loop: test script check, IPC server, clean-up of replaced update files.
    // 0 to go on, otherwise the exit code.
    int initVodevEverer();
    // First turn of the event loop: template import, update, then startProfiles.
    void triggerUpdateAndInitProfiles();
    // Starts plug-ins (test mode, pairs of the command line, automatic start) or shows the
    // window; 40 in test mode when nothing could be started, else 0.
    int startProfiles();
    // Starts a new start centre with this one's parameters; 0 when it started (the caller then
    // ends the event loop), -1 when it did not (a box says so and this one goes on).
    int startNewVodevEvererInstance(bool noUpdate);
    // Builds menu bar, tool bar and central widget (the first time the window shows).
    void initVisuals();
    void setGuiState(Marvolt::GUIState state);
    // Shows the window normal and brings it to the front.
    void show();
    void addSysTrayContextMenuEntry(const QString &text);
    void showSettingsDlg();
    // The about box: name, version, maker and acknowledgements; its extra button shows Qt's box.
    void showAboutKRT();
    QAction *getAboutAction() const { return mAboutAction; }
    void showProfileDlg();
    void slotSetWebbrowserEnabled(bool enabled);
    // Writes this workstation's profiles, settings folder and language files into a folder the
    // user chooses, as a template profile.
    void slotExportTemplateProfile();

    // A loader connected: greets it and reads its messages until it names its client id.
    void incomingChannel(COMIPCChannel *channel);
    // Messages of channels that belong to no plug-in record yet.
    void msgDispatcher(COMDataContainer::DataStates states, COMData data);
    void slotInfo(COMDataContainer::InfoState info, QString message);
    // Sends the message to every connected loader, without waiting for answers.
    void broadCastMsg(const QString &msg);
    void setCurrentLanguage(QString language);
    QString getCurrentLanguage();
    void styleChanged(QString style);
    // The given file (useGiven), else or when it does not exist the built-in default sheet.
    void loadStyleSheet(QString filePath, bool useGiven);

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

signals:
    // A balloon message was shown (or, without a tray, logged).
    void balloonMessage(const QString &title, const QString &text, int icon, int ms);

private:
    void construct(const QStringList &arguments);
    // Ends the event loop with code once it runs.
    void endEventLoop(int code);

    void createMenuBar();
    void retranslate();

    GUIState mGuiState = NotBuilt;
    QAction *mHideAction = nullptr;
    QAction *mShowAction = nullptr;
    QAction *mExitAction = nullptr;
    QAction *mSettingsAction = nullptr;
    QAction *mNewProfileAction = nullptr;
    QAction *mUpdateAction = nullptr;
    QAction *mExportAction = nullptr;
    QAction *mAboutAction = nullptr;
    QAction *mTraySeparator = nullptr;
    QMenu *mTrayMenu = nullptr;
    QMenu *mFileMenu = nullptr;
    QMenu *mSettingsMenu = nullptr;
    QSystemTrayIcon *mTrayIcon = nullptr;
    std::unique_ptr<COMIPCServer> mServer;
    QList<QPointer<COMIPCChannel>> mChannels;
    QPointer<COMIPCChannel> mDispatchingChannel;
    QString mStyleName;
    QString mStyleSheet;

public:
    // Imports the template profile named by "TemplateProfile" on a workstation without a
    // profiles folder. True when it was imported and the start centre must restart; false when
    // none was due (errorText untouched) or it failed (errorText says why).
    bool importTemplateProfile(QString &errorText);

    // The settings object on the global file: "CONFIGS/" below the program folder (or below
    // "<BasePath>/RUVERE"), named "[<ConfigPrefix>_]Marvolt_CFG.xml"; made on the first call
    // unless one was set, the same object on every later call.
    static ZAVConfig *getGlobalConfig();
    // Hands over a settings object (not owned); null goes back to the file the parameters name.
    static void setGlobalConfig(ZAVConfig *config);

    // The folder of the program; "PLUGINS", "LANG", the catalogue and the profiles folder are
    // found from here, never from the current folder.
    static QString getProgramFolder();
    static void setProgramFolder(const QString &folder);

    // An installer package updates the installation: the start-centre parameter "MSIUpdate" or
    // the global setting "General/MSIUpdate".
    static bool isMSIUpdate();
    static bool isNotMSIUpdate();
    static void setMSIUpdateParameter(bool set);
    // On the first start (no profile yet) the mode the parameters give is written to the global
    // settings; on every later start the settings decide, whatever the parameters say.
    static void settleInstallerUpdateMode(bool firstStart);

    // The parent object of every profile the wizard creates (the main window).
    static QObject *getMainWindow();
    static void setMainWindow(QObject *window);

    // Merges the command line with "parameter_config.xml" of the program folder into the start
    // parameters and takes the process-wide flags, the settings password, the log folder, the
    // global settings file and the profiles folder from them. error gets the parse error of the
    // file (unchanged when there is none). Credentials in the environment ("ZAV_USERNAME",
    // "ZAV_PASSWORD", "ZAV_SETTINGSPASSWORD") win over the command line.
    static void readStartParameters(int argc, char **argv, QString &error);
    // arguments: the program path first, as argv has it.
    static void readStartParameters(const QStringList &arguments, QString &error);
    static bool isAdminMode();
    static bool isExpertEnvironment();
    static bool isOverrideAutoStart();
    static bool isRestartNoUpdate();
    // Warnings found while reading the parameters (before logging runs); taken once.
    static QStringList takeStartupWarnings();

    // The start parameters (keys without the leading dash).
    static QHash<QString, QVariant> getStartParameters();
    static void setStartParameters(const QHash<QString, QVariant> &parameters);
    // The current language code handed to every loader.
    static QString getLanguage();
    static void setLanguage(const QString &language);
    // Whether plug-ins may open the web browser.
    static bool isWebbrowserEnabled();
    static void setWebbrowserEnabled(bool enabled);
    // The settings password in its stored (salted hash) form; empty when there is none.
    static QString getSettingsPassword();
    static void setSettingsPassword(const QString &password);
    // The identifier of this start-centre run: a UUID without braces, made once.
    static QString getRunId();
    // The name of the start centre's IPC server: "Marvolt_" and the process id.
    static QString getIPCServerName();

    // Whether the main window is hidden (tray only).
    static bool isWindowHidden();
    static void setWindowHidden(bool hidden);
    // Brings the main window to the front: shown normal, activated and raised.
    static void showMainWindow();
    // Ends the start centre's event loop with the exit code; the main window installs what else
    // belongs to the end.
    static void quit(int exitCode);
    using QuitHandler = std::function<void(int exitCode)>;
    static void setQuitHandler(QuitHandler handler);

    // The process's default screen-request queue to the default profile's host, port and SSL (one
    // conversation; none without a default profile). The window's end ends it again.
    static void initDefaultScreenRequestQueue();
    static void endDefaultScreenRequestQueue();

    // Update runs; the flags are UPDModule's (1 check only for updates, 2 automatic, 4 only when
    // some profile requests updates).
    enum UpdateFlag { UpdateCheckOnly = 1, Automatic = 2, OnlyRequested = 4 };
    // Collects the start centre's own order and one per plug-in folder and runs them: 0 nothing
    // run, 1 restart needed, 2 done, 3 the start centre went back to an older version.
    int startUpdate(int flags);
    // startUpdate with every profile's "RequestUpdates" on for the duration; restarts if needed.
    void startManualUpdate();
    // One update run over the caller's orders, each then in its final state: 0 the update
    // process did not start or answer, 1 an order requires a restart, 2 otherwise.
    static int runUpdateOrders(QList<UPDOrder *> &orders, int flags);
    // Replaces the update run of runUpdateOrders (which then gives 2), for tests of its callers.
    using UpdateRunner = std::function<void(QList<UPDOrder *> &orders, int flags)>;
    static void setUpdateRunner(UpdateRunner runner);
    static UpdateRunner updateRunner();
};
