#pragma once
// One plug-in entry of a profile (group "Plugins/<key>/" of the profile's settings), the list of
// running plug-ins, and the plug-in information with its cache file "<name>_PLUGININFO.xml"
// beside the plug-in file.

#include "comdata.h"
#include "comdatacontainer.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QString>
#include <QVariant>

#include <functional>

class COMIPCChannel;
class Profile;
class QWidget;
class UPDOrder;

class Plugin : public QObject
{
    Q_OBJECT

public:
    enum StartMode { INSTANCE = 1, PLUGIN = 2 };
    Q_ENUM(StartMode)
    enum States { Idle = 0, Starting = 1, Connected = 2 };
    Q_ENUM(States)

    Plugin(Profile *profile, const QString &key, bool serviceMode);
    ~Plugin() override;

    Profile *getProfile() const { return mProfile; }
    QString getKey() const { return mKey; }
    // The settings group of the entry: the profile's group, "Plugins/", the key and "/".
    QString getConfigKey() const;
    // "FilePath": relative to the program folder (or absolute).
    QString getFilePath() const;
    void setFilePath(const QString &path);
    // The absolute folder of the plug-in's file.
    QString getFileDir() const;
    // The profile-tree row showing the entry (not owned; may be null).
    QWidget *getRowElement() const { return mRowElement.data(); }
    void setRowElement(QWidget *row) { mRowElement = row; }
    bool isServiceMode() const { return mServiceMode; }
    // The decimal number this entry got when it was made; unique within one run.
    QString getClientID() const { return mClientID; }
    // The loader process of the last start (null before the first one).
    QProcess *loaderProcess() const { return mProcess; }
    States getState() const { return mState; }
    // The mode of the running loader; 0 while none runs.
    int getRunningMode() const { return mRunningMode; }
    bool isAutoStart() const { return mAutoStart; }

    // The loader's command line for a start; the credentials go into the environment, never
    // onto the command line. Empty when the plug-in file does not lie below the program's
    // "PLUGINS" folder or the profiles folder.
    QStringList getStartArguments(StartMode mode, const QStringList &instanceArguments,
                                  QProcessEnvironment &environment) const;
    // The loader program: the program folder's own "Hostlet".
    static QString getLoaderProgram();
    // The environment of a loader: the start centre's own, with the program folder first on the
    // library path. A plug-in copied into a profile's folder, and the programs it starts from
    // there, find the program folder's shared libraries through it; their own run path only
    // reaches them from the program folder's "PLUGINS".
    static QProcessEnvironment getLoaderEnvironment();
    // The loader identified itself with this entry's client id: the entry takes the channel
    // over (and owns it) and is Connected. Without receiveDirectly the channel's messages reach
    // the entry through a receiver that already listens to it (the window's dispatcher).
    void setChannel(COMIPCChannel *channel, bool receiveDirectly = true);
    COMIPCChannel *getChannel() const { return mChannel; }
    // Asks the loader to close all its windows; nothing without a channel.
    void closeAllInstances();

    QString getName() const { return mName; }
    // With the mark, a service-mode entry's name is followed by the service marker in brackets.
    QString getName(bool withServiceMark) const;
    QString getInternalName() const { return mInternalName; }
    QString getVersion() const { return mVersion; }
    QString getInternalVersion() const { return mInternalVersion; }
    QString getPluginInfo() const { return mPluginInfo; }
    // Text ids ("#TR#") in the label come back translated.
    QString getInstanceLabel() const;
    const QPixmap &getIcon() const { return mIcon; }
    QString getDescription() const { return mDescription; }
    // Setters of the fields only; no setting is written. setVersion announces the change.
    void setName(const QString &name) { mName = name; }
    void setInternalName(const QString &name) { mInternalName = name; }
    void setVersion(const QString &version);
    void setInternalVersion(const QString &version) { mInternalVersion = version; }
    void setPluginInfo(const QString &info) { mPluginInfo = info; }
    void setInstanceLabel(const QString &label) { mInstanceLabel = label; }
    void setDescription(const QString &description) { mDescription = description; }
    void setIcon(const QPixmap &icon) { mIcon = icon; }
    // Takes over information kept in the entry's settings group, without writing it back.
    void setStoredInformation(const QHash<QString, QVariant> &info, const QPixmap &icon, const QString &description);
    // Refreshes the entry's information by an information run and stores it in its group.
    bool initPlugin();

    // For a service-mode plug-in whether its service runs, else whether it was started and has
    // not finished yet.
    bool isRunning() const;
    // Marks the plug-in as started (listed among the running plug-ins) or finished.
    void setRunning(bool running);

    // Takes the information over into the entry and its settings.
    void applyInformation(const QHash<QString, QVariant> &info);

    static QList<Plugin *> getActivePlugins();
    static UPDOrder *getUpdateOrder(const Plugin *plugin);

    // The name a plug-in file stands for: the file name up to its first ".", without the "lib"
    // prefix of a shared library ("libScenor.so" and "Scenor.so" both give "Scenor").
    static QString baseName(const QString &fileName);
    // Name, versions, description, instance label, type and icon of a plug-in; from the cache
    // file unless forced, else from an information run of the plug-in loader, whose answer is
    // cached. An empty hash when nothing can be learnt.
    static QHash<QString, QVariant> loadPluginInformation(const QString &fileName, const QString &filePath,
                                                          bool forceReload, Profile *profile);
    // The base64 icon of the catalogue entry named after the plug-in; empty when there is none.
    static QString loadCatalogueIcon(const QString &fileName);
    // Creates an entry under a new key "<name>NN" in the profile's settings, records its file
    // path and reads its information.
    static Plugin *addToProfile(Profile *profile, const QString &filePath, bool serviceMode);

    // The loader's command line of an information run ("-IPCComand=REQUEST=PLUGININFORMATION…");
    // empty when the plug-in file does not lie below the program's "PLUGINS" or the profiles folder.
    static QStringList getInformationArguments(const QString &filePath, Profile *profile);
    // How long an information run waits for the loader to start and for each step of its answer
    // (30000 and 10000 ms); values of 0 or below restore these.
    static void setInformationRunLimits(int startMs, int replyMs);
    // Replaces the information run of the program folder's loader (for tests); an empty
    // function restores it.
    using InformationRunner = std::function<QHash<QString, QVariant>(const QString &filePath, Profile *profile)>;
    static void setInformationRunner(InformationRunner runner);
    // Whether a plug-in file lies (resolved) below the program's "PLUGINS" or the profiles folder.
    static bool insideAllowedFolders(const QString &filePath);
    // The service of a service-mode entry: display name without marker, " ", "Version", "@",
    // "Profilname", " ", key; computed from the current values at every call.
    QString getServiceName() const;
    // The service controller's command line for the entry, one item per argument.
    QStringList getServiceArguments() const;
    // The service controller: the program folder's "Stewardo".
    static QString getServiceControllerProgram();
    // Whether the service of a service-mode plug-in runs; asks the service framework unless a
    // test replaced the check.
    using ServiceStateCheck = std::function<bool(const Plugin *plugin)>;
    static void setServiceStateCheck(ServiceStateCheck check);

public slots:
    // A message of the entry's loader: plug-in information, "CALL=SHOWSTRCTR", "CREATE=INSTANCE…"
    // and "WRITE=STDOUT=…".
    void handleMsg(COMDataContainer::DataStates states, COMData data);
    // Runs the plug-in in its own loader process. False while a loader of the entry starts or
    // runs in PLUGIN mode, and when the loader cannot be started.
    bool start(Plugin::StartMode mode, const QStringList &instanceArguments);
    bool start(Plugin::StartMode mode);
    bool start();
    // Removes the entry's settings group; false while an entry with the same key runs.
    bool remove();
    // Asks the plug-in for its configuration dialog: through the running loader, else by
    // starting one for it. False while the loader runs without a channel.
    bool edit();
    void setAutoStart(bool autoStart);
    // Starts the service controller for the entry as administrator (pkexec) without waiting;
    // a box when neither can be started.
    void serviceManage();
    void processFinished(int exitCode, QProcess::ExitStatus exitStatus);

signals:
    void updatePluginInformations();
    void changeStates(Plugin::States state);

private:
    void setState(States state);

    Profile *mProfile;
    QString mKey;
    bool mServiceMode;
    bool mRunning = false;
    QString mName;
    QString mInternalName;
    QString mVersion;
    QString mInternalVersion;
    QString mPluginInfo;
    QString mInstanceLabel;
    QPixmap mIcon;
    QString mDescription;
    QString mClientID;
    States mState = Idle;
    int mRunningMode = 0;
    bool mAutoStart = false;
    QProcess *mProcess = nullptr;
    COMIPCChannel *mChannel = nullptr;
    QPointer<QWidget> mRowElement;
};
