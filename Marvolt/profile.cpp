/*
 * Keeps the connection profiles, their plug-ins and the update orders made from them. One
 * process-wide registry holds the profiles and the orders, while a profile's settings live in the
 * global config below Profiles/ID/ and pass through read() and write(). At start loadProfiles()
 * creates the objects from the stored keys and has to run before loadAllPlugins(), which fills the
 * plug-in lists and the shared order map. Autostart, createInstance() and the remove methods then
 * work on those lists. Plug-ins belong to their profile and orders to the registry.
 */
#include "profile.h"

#include "duravo.h"
#include "logmodule.h"
#include "marvolt.h"
#include "plugin.h"
#include "updorder.h"
#include "zavconfig.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace {

const QString kModule = QStringLiteral("MARVOLT");

// The order map owns its orders, so code that replaces or removes an entry also has to delete the
// order. The profile list holds plain pointers, which ~Profile() takes out again.
struct ProfileRegistry
{
    QList<Profile *> profiles;
    // At most one order per plug-in folder (absolute, no trailing separator).
    QMap<QString, UPDOrder *> updateOrders;
    QString profilesFolder;
    Profile::ExternalServerRequester requester;
};

// Profiles and orders live as long as the start centre; the registry is never destroyed, so
// nothing reaches a destroyed registry while static objects go at exit.
ProfileRegistry &registry()
{
    static auto *r = new ProfileRegistry;
    return *r;
}

// Different spellings of one folder must give one key, or the folder would get two orders: "/a/b/"
// and "/a/b/../b" both become "/a/b". The work is done on the text, so the folder need not exist
// and links are not resolved. A lone "/" is kept.
QString folderKey(const QString &folder)
{
    QString key = QDir::cleanPath(QDir(folder).absolutePath());
    while (key.size() > 1 && key.endsWith(QLatin1Char('/')))
        key.chop(1);
    return key;
}

// Whether the path lies strictly inside the profiles folder, both as written (".." folded) and,
// when it exists, with its links resolved.
bool insideProfilesFolder(const QString &path)
{
    const QString root = QDir::cleanPath(QDir(Profile::getProfilesFolder()).absolutePath());
    const QString target = QDir::cleanPath(QDir(path).absolutePath());
    // The added slash makes the match end at a folder name. With root /a/PROFILES, the path
    // /a/PROFILES/7 passes, while /a/PROFILES itself and /a/PROFILES2/7 do not.
    if (!target.startsWith(root + QLatin1Char('/')))
        return false;
    // A path that is not there has no links to resolve, so the comparison of the text decides.
    if (!QFileInfo::exists(target))
        return true;
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonicalTarget = QFileInfo(target).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist. An empty root would shrink the
    // prefix to a lone "/", which would match absolute paths anywhere, hence the check.
    return !canonicalRoot.isEmpty() && canonicalTarget.startsWith(canonicalRoot + QLatin1Char('/'));
}

} // namespace

// The constructor does not enter the profile in the registry; loadProfiles() and addProfile() do
// that. The id is trimmed first, so that key and folder use the same text: " 7 " gives the key
// Profiles/7/.
Profile::Profile(const QString &id, QObject *parent)
    : QObject(parent)
    , mId(id.trimmed())
    , mProfileKey(QStringLiteral("Profiles/") + mId + QStringLiteral("/"))
{
    ZAVLOG(DEBUG, kModule) << "Create profile with id: " << mId << " profile key: " << mProfileKey;
    mProfilePath = QDir(getProfilesFolder() + mId).absolutePath();
    for (const QString &path : {mProfilePath, getLogPath(), getConfigPath()}) {
        if (!QDir(path).exists()) {
            // mkpath() creates missing parents as well, so the profiles folder itself appears with
            // the first profile. A failure is logged and does not stop the construction.
            const bool made = QDir().mkpath(path);
            ZAVLOG(DEBUG, kModule) << "MKPATH " << path << " retcode: " << (made ? "true" : "false");
        }
    }
}

Profile::~Profile()
{
    // This also runs when the parent object deletes the profile, so the registry is not left with
    // a dangling pointer.
    registry().profiles.removeAll(this);
}

namespace {

// depth counts the SettingsSnapshot objects alive, which may be nested. reads counts the lookups
// that went to the config and leaves out those answered from a snapshot.
struct ProfileSnapshotState
{
    int depth = 0;
    quint64 reads = 0;
};

ProfileSnapshotState &profileSnapshotState()
{
    static ProfileSnapshotState state;
    return state;
}

} // namespace

Profile::SettingsSnapshot::SettingsSnapshot()
{
    ++profileSnapshotState().depth;
}

Profile::SettingsSnapshot::~SettingsSnapshot()
{
    // The held values are dropped when the outermost snapshot ends: with two nested ones the depth
    // goes from 2 to 1 to 0, and the clearing happens at 0.
    if (--profileSnapshotState().depth > 0)
        return;
    for (Profile *profile : registry().profiles)
        profile->mSnapshot.clear();
}

quint64 Profile::settingsReadCount()
{
    return profileSnapshotState().reads;
}

// While a snapshot is alive, the first lookup of a key asks the config and later ones are answered
// from mSnapshot. Starting with nothing held, two calls of getDisplayName() add 2 to the read
// count, for Version and Profilname, instead of 4.
QVariant Profile::read(const QString &key, const QVariant &defaultValue) const
{
    const bool snapshot = profileSnapshotState().depth > 0;
    // The default is part of the answer: a snapshot keeps what the file held (or nothing).
    if (snapshot) {
        const auto held = mSnapshot.constFind(key);
        if (held != mSnapshot.constEnd())
            return held->isValid() ? *held : defaultValue;
    }
    ++profileSnapshotState().reads;
    const QVariant value = Marvolt::getGlobalConfig()->value(mProfileKey + key);
    // A missing key is held as an invalid value. Its absence is thus remembered too, and each
    // caller still gets its own default.
    if (snapshot)
        mSnapshot.insert(key, value);
    return value.isValid() ? value : defaultValue;
}

void Profile::write(const QString &key, const QVariant &value)
{
    Marvolt::getGlobalConfig()->setValue(mProfileKey + key, value);
    // The held value has to follow the write, or read() would return the old one until the
    // snapshot ends.
    if (profileSnapshotState().depth > 0)
        mSnapshot.insert(key, value);
}

QString Profile::getDisplayName() const
{
    return getVersion() + QLatin1Char('@') + getProfileName();
}

QString Profile::getProfileName() const { return read(QStringLiteral("Profilname"), QString()).toString(); }
void Profile::setProfileName(const QString &value) { write(QStringLiteral("Profilname"), value); }
QString Profile::getVersion() const { return read(QStringLiteral("Version"), QString()).toString(); }
void Profile::setVersion(const QString &value) { write(QStringLiteral("Version"), value); }
QString Profile::getSystem() const { return read(QStringLiteral("System"), QString()).toString(); }
void Profile::setSystem(const QString &value) { write(QStringLiteral("System"), value); }
QString Profile::getServerHost() const { return read(QStringLiteral("MLTSRVHOST1"), QString()).toString(); }
void Profile::setServerHost(const QString &value) { write(QStringLiteral("MLTSRVHOST1"), value); }
QString Profile::getServerPort() const { return read(QStringLiteral("MLTSRVPORT1"), QString()).toString(); }
void Profile::setServerPort(const QString &value) { write(QStringLiteral("MLTSRVPORT1"), value); }
bool Profile::isUseSSL() const { return read(QStringLiteral("UseSSL"), false).toBool(); }
void Profile::setUseSSL(bool value) { write(QStringLiteral("UseSSL"), value); }
bool Profile::isCompression() const { return read(QStringLiteral("Compression"), false).toBool(); }
void Profile::setCompression(bool value) { write(QStringLiteral("Compression"), value); }
bool Profile::isRequestUpdates() const { return read(QStringLiteral("RequestUpdates"), false).toBool(); }
void Profile::setRequestUpdates(bool value) { write(QStringLiteral("RequestUpdates"), value); }
bool Profile::isKerberos() const { return read(QStringLiteral("Kerberos"), false).toBool(); }
void Profile::setKerberos(bool value) { write(QStringLiteral("Kerberos"), value); }
QString Profile::getKerberosServiceName() const
{
    return read(QStringLiteral("KerberosServiceName"), QString()).toString();
}
void Profile::setKerberosServiceName(const QString &value) { write(QStringLiteral("KerberosServiceName"), value); }
int Profile::getWebProxyType() const { return read(QStringLiteral("WebProxy/Type"), 2).toInt(); }
void Profile::setWebProxyType(int value) { write(QStringLiteral("WebProxy/Type"), value); }
QUrl Profile::getWebProxyUrl() const { return read(QStringLiteral("WebProxy/Url"), QUrl()).toUrl(); }
void Profile::setWebProxyUrl(const QUrl &value) { write(QStringLiteral("WebProxy/Url"), value); }
QStringList Profile::getWebProxyExceptions() const
{
    return read(QStringLiteral("WebProxy/Exceptions"), QStringList()).toStringList();
}
void Profile::setWebProxyExceptions(const QStringList &value) { write(QStringLiteral("WebProxy/Exceptions"), value); }

// The server id becomes part of the key: in profile 7, the path of server A is stored under
// Profiles/7/Server/A/Path.
QString Profile::getServerPath(const QString &serverId) const
{
    return read(QStringLiteral("Server/") + serverId + QStringLiteral("/Path"), QString()).toString();
}

void Profile::setServerPath(const QString &serverId, const QString &value)
{
    write(QStringLiteral("Server/") + serverId + QStringLiteral("/Path"), value);
}

QString Profile::getServerCustomEntry(const QString &serverId) const
{
    return read(QStringLiteral("Server/") + serverId + QStringLiteral("/CustomEntry"), QString()).toString();
}

void Profile::setServerCustomEntry(const QString &serverId, const QString &value)
{
    write(QStringLiteral("Server/") + serverId + QStringLiteral("/CustomEntry"), value);
}

bool Profile::isAutoLoginActive() const { return read(QStringLiteral("AutoLogin/AutoLoginActive"), false).toBool(); }
void Profile::setAutoLoginActive(bool value) { write(QStringLiteral("AutoLogin/AutoLoginActive"), value); }
QString Profile::getAutoLoginUserName() const
{
    return read(QStringLiteral("AutoLogin/UserName"), QString()).toString();
}
void Profile::setAutoLoginUserName(const QString &value) { write(QStringLiteral("AutoLogin/UserName"), value); }

QString Profile::getAutoLoginPassword() const
{
    const QByteArray stored = read(QStringLiteral("AutoLogin/Password"), QByteArray()).toByteArray();
    return QString::fromLatin1(QByteArray::fromBase64(stored));
}

void Profile::setAutoLoginPassword(const QString &value)
{
    write(QStringLiteral("AutoLogin/Password"), value.toLatin1().toBase64());
}

QColor Profile::getColor() const
{
    return QColor(read(QStringLiteral("Color"), QStringLiteral("#ffffff")).toString());
}

void Profile::setColor(const QColor &color)
{
    // An unchanged colour (white also when none is stored) is not written again.
    if (getColor().name() != color.name())
        write(QStringLiteral("Color"), color.name());
    // This runs for an unchanged colour as well. setRowElement() relies on it: it passes the
    // stored colour back in to have the new row styled, and nothing is written.
    applyRowColor(color);
    emit signalColorChanged(color);
}

void Profile::applyRowColor(const QColor &color)
{
    if (!mRowElement)
        return;
    // White means that the row has no colour of its own; the empty sheet takes an earlier gradient
    // off again.
    const QString sheet = color.name() == QLatin1String("#ffffff")
        ? QString()
        : QStringLiteral("RowElement {background-color: qlineargradient(x1:0, y1:0, "
                         "x2:1, y2:0.0, stop: 0 %1, stop: 1.0  #ECECEA);}")
              .arg(color.name());
    // Setting a sheet re-polishes the whole row, also when it is the same.
    if (mRowElement->styleSheet() != sheet)
        mRowElement->setStyleSheet(sheet);
}

QWidget *Profile::getRowElement() const
{
    return mRowElement.data();
}

void Profile::setRowElement(QWidget *row)
{
    mRowElement = row;
    setColor(getColor());
}

bool Profile::isDefaultProfile() const
{
    return read(QStringLiteral("DefaultProfile"), false).toBool();
}

// This changes the mark of one profile and does not look at the others. Use setDefaultProfile() to
// move the mark, because it clears the rest first.
void Profile::writeDefaultMark(bool mark)
{
    write(QStringLiteral("DefaultProfile"), mark);
    emit signalDefaultMarkChanged(mark);
}

QList<Plugin *> Profile::getPlugins() const
{
    return mPlugins;
}

// Returns null when the plug-in cannot be added, and then leaves the plug-in list and the orders
// as they were.
Plugin *Profile::addPlugin(const QString &filePath, bool serviceMode)
{
    Plugin *plugin = Plugin::addToProfile(this, filePath, serviceMode);
    if (!plugin)
        return nullptr;
    if (Marvolt::isNotMSIUpdate() || isDefaultProfile()) {
        UPDOrder *order = createUpdateOrder(plugin);
        // The newest order of a folder replaces an older one, which goes.
        UPDOrder *&slot = registry().updateOrders[folderKey(order->installPath)];
        // For a new folder operator[] has put a null entry into the map, and deleting null does
        // nothing. The slot is a reference, so the assignment below changes the map itself.
        if (slot != order)
            delete slot;
        slot = order;
    }
    mPlugins.append(plugin);
    // The start centre lists a profile's programs in the order the next start reads them (the
    // order of their groups in the settings file), right after they were added as well: a row
    // that moved between two starts would have the user start the wrong program.
    ZAVConfig *config = Marvolt::getGlobalConfig();
    config->beginGroup(mProfileKey + QStringLiteral("Plugins"));
    const QStringList stored = config->childGroups();
    config->endGroup();
    // A key that is not among the stored groups ranks last. With groups A, B, C and plug-ins A, C,
    // X, B the ranks are 0, 2, 3, 1, which sorts to A, B, C, X. Equal ranks keep the order they
    // had.
    auto place = [&stored](const Plugin *entry) {
        const int index = stored.indexOf(entry->getKey());
        return index < 0 ? stored.size() : index;
    };
    std::stable_sort(mPlugins.begin(), mPlugins.end(),
                     [&place](const Plugin *a, const Plugin *b) { return place(a) < place(b); });
    return plugin;
}

// Entries with enough stored values are filled from the config; the others wait until the groups
// are closed and then go through initPlugin(). Both kinds enter mPlugins in the order of their
// keys. The orders go into the map that the caller passes, which takes ownership of them.
bool Profile::loadPlugins(QMap<QString, UPDOrder *> &updateOrders)
{
    ZAVConfig *config = Marvolt::getGlobalConfig();
    QList<Plugin *> incomplete;
    config->beginGroup(mProfileKey + QStringLiteral("Plugins"));
    const QStringList keys = config->childGroups();
    config->endGroup();
    for (const QString &key : keys) {
        // The entry reads its own flags by their full keys, so no group is open meanwhile.
        auto *plugin = new Plugin(this, key, false);
        config->beginGroup(plugin->getConfigKey());
        const QStringList childKeys = config->childKeys();
        ZAVLOG(DEBUG, kModule) << "Create Plugin with Identifier : " << key << " keys: " << "("
                               << childKeys.join(QStringLiteral(", ")) << ")";
        // The number of stored values decides, not their names: 8 or more count as a complete
        // entry, while 7 send it to initPlugin().
        if (childKeys.size() >= 8) {
            QHash<QString, QVariant> info;
            for (const QString &name : {QStringLiteral("Name"), QStringLiteral("InternalName"),
                                        QStringLiteral("Version"), QStringLiteral("InternalVersion"),
                                        QStringLiteral("PluginInfo"), QStringLiteral("InstanceLabel")})
                info.insert(name, config->value(name, QString()).toString());
            QPixmap icon;
            icon.loadFromData(config->value(QStringLiteral("PluginIcon")).toByteArray(), "PNG");
            // The first call hands over the stored values without a description, so that
            // getName(true) below is asked of a filled plug-in. The second call adds the
            // description built from that name.
            plugin->setStoredInformation(info, icon, QString());
            // arg() fills the lowest-numbered marker of its own string, so the lone %3 takes the
            // plug-in info.
            const QString description = QStringLiteral("<b>%1</b><br>").arg(plugin->getName(true))
                                        + tr("KRT2084:") + QLatin1Char(' ')
                                        + info.value(QStringLiteral("Version")).toString()
                                        + QStringLiteral("<br><br>%3").arg(info.value(QStringLiteral("PluginInfo")).toString());
            plugin->setStoredInformation(info, icon, description);
        } else {
            incomplete.append(plugin);
        }
        mPlugins.append(plugin);
        // Each pass through the loop has to get here, because a group left open would be put in
        // front of the next entry's keys.
        config->endGroup();
    }

    // This has to come before the orders, which are built from the plug-in's internal name,
    // version and info.
    for (Plugin *plugin : qAsConst(incomplete))
        plugin->initPlugin();

    if (Marvolt::isNotMSIUpdate() || isDefaultProfile()) {
        for (Plugin *plugin : qAsConst(mPlugins)) {
            UPDOrder *order = createUpdateOrder(plugin);
            // The newest order of a folder replaces an older one, which goes.
            UPDOrder *&slot = updateOrders[folderKey(order->installPath)];
            if (slot != order)
                delete slot;
            slot = order;
        }
    }
    return true;
}

Plugin *Profile::findPluginByKey(const QString &key) const
{
    for (Plugin *plugin : mPlugins) {
        if (plugin->getKey() == key)
            return plugin;
    }
    return nullptr;
}

bool Profile::hasRunningPlugins() const
{
    for (Plugin *plugin : mPlugins) {
        if (plugin->isRunning())
            return true;
    }
    return false;
}

// The folder is compared as plain text and not through folderKey(), so it has to be spelled just
// as getFileDir() returns it.
bool Profile::isPluginRunning(const QString &folder) const
{
    for (Plugin *plugin : mPlugins) {
        if (plugin->getFileDir() == folder && plugin->isRunning())
            return true;
    }
    return false;
}

bool Profile::startAutostartPlugins()
{
    bool started = false;
    // The loop runs over a copy, so a change to mPlugins during start() cannot upset it.
    const QList<Plugin *> plugins = mPlugins;
    for (Plugin *plugin : plugins) {
        // start() stands to the left of ||, so it is called for each autostart plug-in; the other
        // way round, the first success would skip the rest.
        if (!plugin->isServiceMode() && plugin->isAutoStart())
            started = plugin->start(Plugin::INSTANCE, QStringList()) || started;
    }
    return started;
}

// Splits a start message and launches one matching plug-in.
// "CREATE=INSTANCE#ARG#PLUGIN=abc#ARG#X=1" loses its first piece, takes abc as the internal name
// and passes X=1 as the argument. If several PLUGIN pieces are present, the last one names the
// plug-in. Without a name nothing is started.
void Profile::createInstance(const QString &message)
{
    QStringList pieces = message.split(QStringLiteral("#ARG#"));
    if (!pieces.isEmpty() && pieces.first() == QLatin1String("CREATE=INSTANCE"))
        pieces.removeFirst();
    QString internalName;
    for (const QString &piece : qAsConst(pieces)) {
        const QStringList parts = piece.split(QLatin1Char('='));
        if (parts.size() == 2 && parts.at(0) == QLatin1String("PLUGIN"))
            internalName = parts.at(1);
    }
    // Every PLUGIN piece names the plug-in; only the others are instance arguments.
    QStringList arguments;
    for (const QString &piece : qAsConst(pieces)) {
        const QStringList parts = piece.split(QLatin1Char('='));
        if (!(parts.size() == 2 && parts.at(0) == QLatin1String("PLUGIN")))
            arguments << piece;
    }
    if (internalName.isEmpty())
        return;
    const QList<Plugin *> plugins = mPlugins;
    for (Plugin *plugin : plugins) {
        // A failed start goes on to the next plug-in with the same internal name; the first one
        // that starts ends the search.
        if (plugin->getInternalName() == internalName && plugin->start(Plugin::INSTANCE, arguments))
            return;
    }
}

bool Profile::removePlugin(const QString &key)
{
    Plugin *plugin = findPluginByKey(key);
    if (!plugin)
        return false;
    // The path is worked out now because the plug-in object is deleted before its folder.
    const QString filePath = QFileInfo(plugin->getFileDir() + QLatin1Char('/')
                                       + QFileInfo(plugin->getFilePath()).fileName()).absoluteFilePath();
    QStringList pieces = filePath.split(QLatin1Char('/'));
    QString privateFolder;
    // A plug-in below a PROFILES folder takes its own folder with it: /a/PROFILES/7/x/p.dll gives
    // /a/PROFILES/7/x/. The folder is kept if another plug-in of this profile has the same name.
    if (pieces.contains(QStringLiteral("PROFILES"))) {
        pieces.removeLast();
        privateFolder = pieces.join(QLatin1Char('/')) + QLatin1Char('/');
        for (Plugin *other : qAsConst(mPlugins)) {
            if (other != plugin && other->getName() == plugin->getName()) {
                privateFolder.clear();
                break;
            }
        }
    }
    // isRunning() is asked first, so remove() is not even tried on a running plug-in. Up to this
    // point nothing has been changed.
    if (plugin->isRunning() || !plugin->remove()) {
        ZAVLOG(WARNING, kModule) << "removePlugin: plug-in " << key << " runs and is not removed.";
        return false;
    }
    mPlugins.removeAll(plugin);
    delete plugin;

    if (!privateFolder.isEmpty()) {
        if (insideProfilesFolder(privateFolder)) {
            GetDuravo()->deleteCompleteFolder(privateFolder);
            // The key is made from text, so it still matches after the folder is gone. take()
            // removes the entry and yields its order, or null if there was none.
            const QString orderKey = folderKey(privateFolder);
            delete registry().updateOrders.take(orderKey);
        } else {
            ZAVLOG(WARNING, kModule) << "removePlugin: folder " << privateFolder
                                     << " lies outside the profiles folder and is kept.";
        }
    }
    return true;
}

// The caller owns the new order and puts it into an order map. For host h and port 1 the
// connection string is " HOST=h PORT=1 SRVCLDJOB ". Host, port and SSL are read here once, so a
// later change of the settings does not reach an order that already exists.
UPDOrder *Profile::createUpdateOrder(Plugin *plugin) const
{
    auto *order = new UPDOrder(plugin->getInternalName(), plugin->getInternalVersion(), plugin->getPluginInfo(),
                               plugin->getFileDir());
    // deleteProfile() finds the orders of a profile by this property.
    order->properties.insert(QStringLiteral("ProfileId"), mId);
    order->properties.insert(QStringLiteral("PluginId"), plugin->getKey());
    QString name = plugin->getName();
    if (name.isEmpty())
        name = Plugin::baseName(QFileInfo(plugin->getFilePath()).fileName());
    order->properties.insert(QStringLiteral("PluginName"), name);
    order->connectionString = QStringLiteral(" HOST=") + getServerHost() + QStringLiteral(" PORT=") + getServerPort()
                        + QStringLiteral(" SRVCLDJOB ");
    // Every user of the order sees that the host speaks SSL (two blanks before it, as the host expects).
    if (isUseSSL())
        order->connectionString += QStringLiteral(" SSL ");
    return order;
}

void Profile::requestExternalServers()
{
    // An installed requester takes the place of the profile's own request.
    const ExternalServerRequester requester = registry().requester;
    if (requester)
        requester(this);
    else
        sendExternalServerRequest();
}

bool Profile::loadProfiles(QObject *parent)
{
    QString lastId;
    const QStringList keys = Marvolt::getGlobalConfig()->allKeys();
    for (const QString &key : keys) {
        const QStringList pieces = key.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // Many keys share one id, so a profile is created when the id differs from the one before:
        // Profiles/1/System, Profiles/1/Version, Profiles/2/System give profiles 1 and 2. This
        // needs the keys of a profile to come one after another.
        if (pieces.size() >= 2 && pieces.at(0) == QLatin1String("Profiles") && pieces.at(1) != lastId) {
            lastId = pieces.at(1);
            ZAVLOG(DEBUG, kModule) << "Create Profile with Name : " << lastId;
            registry().profiles.append(new Profile(lastId, parent));
        }
    }
    if (registry().profiles.isEmpty())
        return false;
    ZAVLOG(DEBUG, kModule) << "Loaded and Created " << registry().profiles.size() << " Profiles!";
    return true;
}

void Profile::loadAllPlugins()
{
    // All profiles fill the same order map. If two of them have a plug-in in one folder, the
    // profile loaded later supplies the order.
    const QList<Profile *> profiles = registry().profiles;
    for (Profile *profile : profiles) {
        if (profile)
            profile->loadPlugins(registry().updateOrders);
    }
}

void Profile::checkForEmptyProfilesFolder()
{
    const QDir dir(getProfilesFolder());
    const QString path = dir.absolutePath();
    // Hidden and system entries count as content too; rmdir() would fail on a folder that still
    // holds them.
    if (!dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
        return;
    if (!QDir().rmdir(path))
        ZAVLOG(ERROR, kModule) << "checkForEmptyProfilesFolder(): Remove directory " << path << " failed.";
}

namespace {

// startAutostartProfiles() and startPluginInDefaultProfile() ask this first; when it is true they
// start nothing and return false.
bool overrideAutoStart()
{
    if (!Marvolt::getStartParameters().contains(QStringLiteral("OverrideAutoStart")))
        return false;
    ZAVLOG(INFO, kModule) << "Skip AutoStart because parameter \"-overrideAutoStart\" is active";
    return true;
}

} // namespace

bool Profile::startAutostartProfiles()
{
    if (overrideAutoStart())
        return false;
    bool started = false;
    const QList<Profile *> profiles = registry().profiles;
    for (Profile *profile : profiles)
        started = profile->startAutostartPlugins() || started;
    return started;
}

bool Profile::startAutostartPluginsOf(const QString &id)
{
    Profile *profile = findProfile(id);
    return profile ? profile->startAutostartPlugins() : false;
}

// True means that a default profile was asked, not that the program started, since
// createInstance() reports no result.
bool Profile::startPluginInDefaultProfile(const QString &internalName)
{
    if (overrideAutoStart())
        return false;
    bool asked = false;
    const QList<Profile *> profiles = registry().profiles;
    for (Profile *profile : profiles) {
        if (profile->isDefaultProfile()) {
            profile->createInstance(QStringLiteral("CREATE=INSTANCE#ARG#PLUGIN=") + internalName);
            asked = true;
        }
    }
    return asked;
}

bool Profile::startPluginsOfProfiles(const QMultiMap<QString, QString> &plugins)
{
    bool asked = false;
    const QList<Profile *> profiles = registry().profiles;
    for (Profile *profile : profiles) {
        if (plugins.contains(profile->getId())) {
            profile->createInstance(QStringLiteral("CREATE=INSTANCE#ARG#PLUGIN=") + plugins.value(profile->getId()));
            asked = true;
        }
    }
    return asked;
}

bool Profile::addProfile(Profile *profile)
{
    if (!profile)
        return false;
    registry().profiles.append(profile);
    ZAVLOG(INFO, kModule) << "Added Profile: " << profile->getId();
    return true;
}

bool Profile::deleteProfile(const QString &id)
{
    ProfileRegistry &r = registry();
    Profile *profile = findProfile(id);
    // Orders are matched by id alone, so they go even when no such profile is loaded. erase()
    // returns the following entry, which is why the loop steps on by itself only when nothing was
    // erased.
    for (auto it = r.updateOrders.begin(); it != r.updateOrders.end();) {
        if (it.value()->properties.value(QStringLiteral("ProfileId")).toString() == id) {
            delete it.value();
            it = r.updateOrders.erase(it);
        } else {
            ++it;
        }
    }
    if (!profile)
        return false;
    r.profiles.removeAll(profile);
    ZAVLOG(INFO, kModule) << "Delete profile with key: " << profile->getProfileKey()
                          << " file path: " << profile->getProfilePath();
    const QString folder = getProfilesFolder() + id;
    // An empty id would name the profiles folder itself; insideProfilesFolder() refuses that, and
    // the folder with all other profiles stays.
    if (!insideProfilesFolder(folder) || !GetDuravo()->deleteCompleteFolder(folder)) {
        ZAVLOG(ERROR, kModule) << "Could not delete profile folder's path: " << folder;
        return false;
    }
    checkForEmptyProfilesFolder();
    // The settings go only after the folder has been deleted, so a failure above leaves them for
    // the next loadProfiles(). The key is read from the profile, which therefore has to exist
    // until here.
    Marvolt::getGlobalConfig()->remove(profile->getProfileKey());
    // The profile owns its plug-ins, so they are deleted with it.
    qDeleteAll(profile->mPlugins);
    profile->mPlugins.clear();
    delete profile;
    return true;
}

Profile *Profile::findProfile(const QString &id)
{
    for (Profile *profile : qAsConst(registry().profiles)) {
        if (profile && profile->getId() == id)
            return profile;
    }
    return nullptr;
}

QList<Profile *> Profile::getProfiles()
{
    return registry().profiles;
}

QStringList Profile::getProfileIds()
{
    QStringList ids;
    for (Profile *profile : qAsConst(registry().profiles))
        ids << profile->getId();
    return ids;
}

QStringList Profile::getProfileNames()
{
    QStringList names;
    for (Profile *profile : qAsConst(registry().profiles))
        names << profile->getProfileName();
    return names;
}

Profile *Profile::getDefaultProfile()
{
    const QList<Profile *> profiles = registry().profiles;
    for (Profile *profile : profiles) {
        if (profile && profile->isDefaultProfile())
            return profile;
    }
    for (Profile *profile : profiles) {
        if (profile) {
            setDefaultProfile(profile);
            break;
        }
    }
    return nullptr;
}

// The mark is first cleared on the listed profiles and then set on one, so that two never keep it.
// Null leaves none marked. A listed profile that is chosen signals twice, first false and then
// true.
void Profile::setDefaultProfile(Profile *profile)
{
    const QList<Profile *> profiles = registry().profiles;
    for (Profile *each : profiles) {
        if (each)
            each->writeDefaultMark(false);
    }
    if (profile)
        profile->writeDefaultMark(true);
}

UPDOrder *Profile::getUpdateOrder(const Plugin *plugin)
{
    if (!plugin)
        return nullptr;
    // value() leaves the map unchanged when the folder has no order. operator[] would add a null
    // entry, which the loop in deleteProfile() would then dereference.
    return registry().updateOrders.value(folderKey(plugin->getFileDir()), nullptr);
}

// values() comes sorted by folder and is then sorted by orderId; equal ids stay in folder order.
// The registry still owns the orders, so a pointer is valid only until its order is replaced or
// removed.
QList<UPDOrder *> Profile::getUpdateOrders()
{
    QList<UPDOrder *> orders = registry().updateOrders.values();
    std::stable_sort(orders.begin(), orders.end(),
                     [](const UPDOrder *a, const UPDOrder *b) { return a->orderId < b->orderId; });
    return orders;
}

// The result ends with a slash in both cases, because callers append a profile id directly to it.
QString Profile::getProfilesFolder()
{
    const QString &folder = registry().profilesFolder;
    if (!folder.isEmpty())
        return folder;
    return Marvolt::getProgramFolder() + QStringLiteral("/../PROFILES/");
}

// "/a/P" is stored as "/a/P/". An empty folder stays empty and brings back the default next to the
// program folder.
void Profile::setProfilesFolder(const QString &folder)
{
    QString value = folder;
    if (!value.isEmpty() && !value.endsWith(QLatin1Char('/')))
        value += QLatin1Char('/');
    registry().profilesFolder = value;
}

void Profile::setExternalServerRequester(ExternalServerRequester requester)
{
    registry().requester = std::move(requester);
}
