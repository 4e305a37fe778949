#pragma once
// The start centre's process-wide services that its profiles, plug-in records and wizard pages
// share: the global settings file, the program folder everything else is counted from, the
// MSI-update switch, the parent object of new profiles and the update run. The main window
// feeds them at start-up; until then (and in tests) they can be set directly.

#include <QHash>
#include <QList>
#include <QVariant>
#include <QString>

#include <functional>

class QObject;
class UPDOrder;
class ZAVConfig;

class Marvolt
{
public:
    // The settings object on the global file "Marvolt_CFG.xml" in the program folder, made on the
    // first call unless one was set; the same object on every later call.
    static ZAVConfig *getGlobalConfig();
    // Hands over a settings object (not owned); null goes back to the program folder's file.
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

    // The parent object of every profile the wizard creates (the main window).
    static QObject *getMainWindow();
    static void setMainWindow(QObject *window);

    // The start parameters (keys without the leading dash).
    static QHash<QString, QVariant> getStartParameters();
    static void setStartParameters(const QHash<QString, QVariant> &parameters);
    // The current language code handed to every loader.
    static QString getLanguage();
    static void setLanguage(const QString &language);
    // Whether plug-ins may open the web browser.
    static bool isWebbrowserEnabled();
    static void setWebbrowserEnabled(bool enabled);
    // The settings password as kept (base64 text); empty when there is none.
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

    enum UpdateFlag { UpdateCheckOnly = 1, Automatic = 2 };
    // Runs the update of the orders and returns when it has ended, each order then in its
    // final state. Flag 1: look for updates (else downgrades); flag 2: close at the end.
    static void startUpdate(QList<UPDOrder *> &orders, int flags);
    // The update run behind startUpdate; the update dialog installs itself here.
    using UpdateRunner = std::function<void(QList<UPDOrder *> &orders, int flags)>;
    static void setUpdateRunner(UpdateRunner runner);
};
