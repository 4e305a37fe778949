#pragma once
// One profile of the start centre: a configured connection to a host system. Every setting is
// a key of the global settings file in the group "Profiles/<id>/"; the accessors read and write
// that file at every call, nothing is cached here. The class also keeps the list of loaded
// profiles and the registry of update orders of their plug-ins.

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include "comuixmldata.h"

#include <functional>

class MultiCOMUIXML;
class Plugin;
class UPDOrder;
class QWidget;

class Profile : public QObject
{
    Q_OBJECT

public:
    Profile(const QString &id, QObject *parent);
    ~Profile() override;

    QString getId() const { return mId; }
    QString getProfileKey() const { return mProfileKey; }
    QString getProfilePath() const { return mProfilePath; }
    QString getConfigPath() const { return mProfilePath + QStringLiteral("/CONFIG"); }
    QString getLogPath() const { return mProfilePath + QStringLiteral("/LOGS"); }
    // "Version" + "@" + "Profilname".
    QString getDisplayName() const;

    QString getProfileName() const;
    void setProfileName(const QString &value);
    QString getVersion() const;
    void setVersion(const QString &value);
    QString getSystem() const;
    void setSystem(const QString &value);
    QString getServerHost() const;
    void setServerHost(const QString &value);
    QString getServerPort() const;
    void setServerPort(const QString &value);
    bool isUseSSL() const;
    void setUseSSL(bool value);
    bool isCompression() const;
    void setCompression(bool value);
    bool isRequestUpdates() const;
    void setRequestUpdates(bool value);
    bool isKerberos() const;
    void setKerberos(bool value);
    QString getKerberosServiceName() const;
    void setKerberosServiceName(const QString &value);
    int getWebProxyType() const;
    void setWebProxyType(int value);
    QUrl getWebProxyUrl() const;
    void setWebProxyUrl(const QUrl &value);
    QStringList getWebProxyExceptions() const;
    void setWebProxyExceptions(const QStringList &value);
    QString getServerPath(const QString &serverId) const;
    void setServerPath(const QString &serverId, const QString &value);
    QString getServerCustomEntry(const QString &serverId) const;
    void setServerCustomEntry(const QString &serverId, const QString &value);
    bool isAutoLoginActive() const;
    void setAutoLoginActive(bool value);
    QString getAutoLoginUserName() const;
    void setAutoLoginUserName(const QString &value);
    // Kept Base64-coded in the file (as every plug-in reads it); characters outside Latin-1
    // become question marks.
    QString getAutoLoginPassword() const;
    void setAutoLoginPassword(const QString &value);
    QColor getColor() const;
    // Also gives the profile's row its background: the colour's gradient, or the style sheet's
    // own rule for white.
    void setColor(const QColor &color);
    // The profile-tree row showing the profile (not owned); setting it applies the colour.
    QWidget *getRowElement() const;
    void setRowElement(QWidget *row);
    bool isDefaultProfile() const;

    QList<Plugin *> getPlugins() const;
    // Reads the plug-in entries below "Plugins/" of the profile; an entry with fewer than 8 keys
    // gets its information from a run of the loader. Registers their update orders in the map
    // unless an installer package updates a profile that is not the default one. Always true.
    bool loadPlugins(QMap<QString, UPDOrder *> &updateOrders);
    // Removes the entry; a private plug-in folder below the profiles folder goes with it.
    // False for an unknown key or a running plug-in.
    bool removePlugin(const QString &key);
    Plugin *findPluginByKey(const QString &key) const;
    bool hasRunningPlugins() const;
    // Whether a plug-in whose file lies in that folder (compared as text) runs.
    bool isPluginRunning(const QString &folder) const;
    // Starts every entry with "AutoStart" that is no service; true when one started.
    bool startAutostartPlugins();
    // "CREATE=INSTANCE#ARG#PLUGIN=<internal name>#ARG#<argument>...": starts the first entry
    // with that internal name that starts, with the remaining pieces as instance arguments.
    void createInstance(const QString &message);
    // Creates the plug-in entry below "Plugins/" and registers its update order; null when the
    // entry cannot be created.
    Plugin *addPlugin(const QString &filePath, bool serviceMode);
    // A new update order for the plug-in; the caller owns it.
    UPDOrder *createUpdateOrder(Plugin *plugin) const;
    // Asks the host for the profile's further servers; the answer arrives later.
    void requestExternalServers();
    // Moves the further-server keys of older settings ("Server/WikiSrvHost" and its kin) to
    // "Server/<id>/Path" and "Server/<id>/CustomEntry"; nothing once they are gone.
    void migrateServerKeys();
    // The further servers a profile knows: "KRTWIKI", "QANHUB", "LOGCOLAPP", "LOGCOLDTA".
    static QStringList getFurtherServerIds();
    // The id of the latest further-server request; only its reply is merged.
    QUuid getPendingServerRequest() const { return pendingServerRequest; }

    // While a SettingsSnapshot lives, each profile reads a setting from the file once and then
    // answers from memory (its own writes go to both); the profile tree holds one while it builds
    // its rows. Snapshots nest.
    class SettingsSnapshot
    {
    public:
        SettingsSnapshot();
        ~SettingsSnapshot();
        SettingsSnapshot(const SettingsSnapshot &) = delete;
        SettingsSnapshot &operator=(const SettingsSnapshot &) = delete;
    };
    // How often profiles have read the settings file (reads answered from a snapshot not
    // counted).
    static quint64 settingsReadCount();

    // Class-wide -------------------------------------------------------------------------------

    // One profile per group below "Profiles" of the global settings, in the order of the ids;
    // false when there is none.
    static bool loadProfiles(QObject *parent);
    static void loadAllPlugins();
    static bool addProfile(Profile *profile);
    // Auto-start of all profiles; false while the start parameter OverrideAutoStart is set.
    static bool startAutostartProfiles();
    static bool startAutostartPluginsOf(const QString &id);
    static bool startPluginInDefaultProfile(const QString &internalName);
    // Profile id to internal name; several names for one id: the one inserted last.
    static bool startPluginsOfProfiles(const QMultiMap<QString, QString> &plugins);
    static bool deleteProfile(const QString &id);
    static Profile *findProfile(const QString &id);
    static QList<Profile *> getProfiles();
    static QStringList getProfileIds();
    static QStringList getProfileNames();
    // Removes the profiles folder once it holds nothing.
    static void checkForEmptyProfilesFolder();
    static Profile *getDefaultProfile();
    static void setDefaultProfile(Profile *profile);
    static UPDOrder *getUpdateOrder(const Plugin *plugin);
    static QList<UPDOrder *> getUpdateOrders();

    // The folder holding all profile folders: "../PROFILES/" from the program folder unless set.
    static QString getProfilesFolder();
    static void setProfilesFolder(const QString &folder);

    // The host request behind requestExternalServers; the further-server request installs
    // itself here.
    using ExternalServerRequester = std::function<void(Profile *profile)>;
    static void setExternalServerRequester(ExternalServerRequester requester);

public slots:
    // Merges the host's further-server list (a reply to the latest request) into the paths that
    // the user did not enter by hand.
    void slotResponseCOMUIXML(COMUIXMLData response);

signals:
    // The colour or the default mark changed; a row that shows the profile follows them.
    void signalColorChanged(const QColor &color);
    void signalDefaultMarkChanged(bool isDefault);

private:
    QVariant read(const QString &key, const QVariant &defaultValue) const;
    void write(const QString &key, const QVariant &value);
    void writeDefaultMark(bool mark);
    // The row's background for the colour (the style sheet's own rule for white).
    void applyRowColor(const QColor &color);
    void sendExternalServerRequest();

    QString mId;
    QString mProfileKey;
    QString mProfilePath;
    QList<Plugin *> mPlugins;
    QPointer<QWidget> mRowElement;
    mutable QHash<QString, QVariant> mSnapshot;
    // The process's screen-request pool the further-server request went through (not owned).
    QPointer<MultiCOMUIXML> requestPool;
    QUuid pendingServerRequest;
};
