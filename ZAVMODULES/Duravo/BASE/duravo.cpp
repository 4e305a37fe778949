/*
 * Gathers process-wide helpers behind one shared instance: finding files, reading command lines
 * and key/value lists, opening settings and deriving session bases. The two settings factories
 * take file names and groups from a parameter hash, and the global one also hands the operator's
 * values to the communication classes. Address queries go through replaceable sources kept under
 * one mutex; without an installed source they ask the network. The session base builds on the
 * local address found that way, so a source has to be installed before the first query it should
 * affect.
 */
#include "duravo.h"

#include "duravo_p.h"
#include "comchannel.h"
#include "commultiserver.h"
#include "logmodule.h"
#include "zavconfig.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSslSocket>

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <vector>

namespace {

// Separators of the key/value lists shared by every process.
QString itemSeparator() { return QStringLiteral("#SEP#"); }
QString keySeparator() { return QStringLiteral("#=#"); }

// Both sources share one mutex, since they can be replaced while another thread is looking up an
// address. An empty function means the real network lookup.
struct LookupSources
{
    QMutex mutex;
    Duravo::LocalAddressSource local;
    Duravo::HostLookupSource host;
};

LookupSources &lookupSources()
{
    static LookupSources s;
    return s;
}

QList<QHostAddress> localCandidates()
{
    // The source is copied under the lock and called after it is released. Called under the lock,
    // a slow source would block other threads, and one that installs a source itself would
    // deadlock, as the mutex is not recursive.
    Duravo::LocalAddressSource source;
    {
        LookupSources &s = lookupSources();
        QMutexLocker locker(&s.mutex);
        source = s.local;
    }
    if (source)
        return source();
    // The name lookup comes first, as on the workstations the system was made for. Debian maps
    // the host name to 127.0.1.1, so the interfaces' own addresses follow as candidates.
    QList<QHostAddress> result = QHostInfo::fromName(QHostInfo::localHostName()).addresses();
    result += QNetworkInterface::allAddresses();
    return result;
}

QList<QHostAddress> resolveHost(const QString &host)
{
    Duravo::HostLookupSource source;
    {
        LookupSources &s = lookupSources();
        QMutexLocker locker(&s.mutex);
        source = s.host;
    }
    if (source)
        return source(host);
    // Blocks the calling thread until the name is resolved or the lookup fails; a failure gives an
    // empty list.
    return QHostInfo::fromName(host).addresses();
}

bool isOfProtocol(const QHostAddress &address, QAbstractSocket::NetworkLayerProtocol protocol)
{
    return protocol == QAbstractSocket::AnyIPProtocol || address.protocol() == protocol;
}

// An unset variable reads as an empty text, so a reference to it disappears from an expanded text.
QString environmentValue(const QString &name)
{
    return QString::fromLocal8Bit(qgetenv(name.toLocal8Bit().constData()));
}

// Replaces each %NAME% of text once. Inserted values are not searched again, so a variable
// whose value refers to itself cannot make the text grow for ever.
QString expandVariables(const QString &text, const std::function<QString(const QString &)> &valueOf)
{
    // Names consist of letters and digits only: a reference such as %MY_VAR% does not match and
    // stays in the text as it is.
    static const QRegularExpression reference(QStringLiteral("%([A-Za-z0-9]+)%"));
    QString result;
    int last = 0;
    QRegularExpressionMatchIterator it = reference.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Copies the plain text between the previous reference and this one. With X set to "%Y%",
        // "a%X%b" becomes "a" + "%Y%" + "b", and the inserted %Y% stays, because the search runs
        // over the original text.
        result += text.midRef(last, match.capturedStart() - last);
        result += valueOf(match.captured(1));
        last = match.capturedEnd();
    }
    result += text.midRef(last);
    return result;
}

// The name under which settings messages are logged. The default applies only when the parameter
// is absent; one that is present but empty stays empty.
QString pluginModule(const QHash<QString, QVariant> &parameters)
{
    const auto it = parameters.constFind(QStringLiteral("PluginName"));
    return it == parameters.constEnd() ? QStringLiteral("DURAVO") : it->toString();
}

// The parts of one key/value list that hold exactly one "#=#".
template<typename Sink>
void readItems(const QString &text, Sink sink)
{
    // Empty parts are dropped before the sink sees them, so doubled or trailing separators do no
    // harm. Both separators match in either case, "#sep#" as well as "#SEP#".
    const QStringList parts = text.split(itemSeparator(), Qt::SkipEmptyParts, Qt::CaseInsensitive);
    for (const QString &part : parts) {
        const QStringList fields = part.split(keySeparator(), Qt::KeepEmptyParts, Qt::CaseInsensitive);
        // "a#=#" has two fields and is an item with an empty value; "a" has one and "a#=#b#=#c"
        // three, so the sink gets false and two empty texts for them.
        if (fields.size() == 2)
            sink(true, fields.at(0), fields.at(1));
        else
            sink(false, QString(), QString());
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Singleton

Duravo::Duravo() : d(new DuravoPrivate) {}

Duravo::~Duravo() = default;

// The instance is made on the first call, and the language guarantees that this happens once even
// when threads call at the same time.
Duravo *Duravo::getInstance()
{
    static Duravo instance;
    return &instance;
}

Duravo *GetDuravo()
{
    return Duravo::getInstance();
}

// ---------------------------------------------------------------------------------------------
// Paths and environment

QString Duravo::checkPath(const QString &name, const QString &subFolder, const QString &baseDir)
{
    // The name as given wins over the subfolder, so a relative name that exists in the working
    // folder hides a file of the same name below baseDir.
    QString p = QDir::cleanPath(QDir::toNativeSeparators(name));
    if (QFileInfo::exists(p))
        return QDir(p).absolutePath();

    // Without a baseDir the subfolder is sought in the working folder, not beside the program.
    p = baseDir.isEmpty() ? QStringLiteral("./%1/%2").arg(subFolder, name)
                          : QStringLiteral("%1/%2/%3").arg(baseDir, subFolder, name);
    p = QDir::cleanPath(QDir::toNativeSeparators(p));
    if (QFileInfo::exists(p))
        return QDir(p).absolutePath();

    // Resource paths keep their prefix; they are not file-system paths.
    p = QDir::cleanPath(QDir::toNativeSeparators(QStringLiteral(":/%1/%2").arg(subFolder, name)));
    if (QFileInfo::exists(p))
        return p;

    // A null text tells the caller that none of the three places holds the name.
    return QString();
}

QString Duravo::checkLanguagePath(const QString &name, const QString &baseDir)
{
    return checkPath(name, QStringLiteral("LANG"), baseDir);
}

QString Duravo::checkImagePath(const QString &name, const QString &baseDir)
{
    // In right-to-left layouts a mirrored image is preferred: "arrow.png" is first sought as
    // "arrow_RTL.png". When there is no such variant, the plain image is used.
    if (QGuiApplication::layoutDirection() == Qt::RightToLeft) {
        const QFileInfo info(name);
        const QString variant = info.baseName() + QStringLiteral("_RTL.") + info.completeSuffix();
        const QString found = checkPath(variant, QStringLiteral("IMAGES"), baseDir);
        if (!found.isEmpty())
            return found;
    }
    return checkPath(name, QStringLiteral("IMAGES"), baseDir);
}

QString Duravo::resolveEnvironmentVariables(const QString &text)
{
    return expandVariables(text, environmentValue);
}

// Changes PATH entries in place. A list without one stays as it is; no entry is added.
void Duravo::addEnvironmentPath(QStringList &environment, QString path, bool prepend)
{
    // A relative path is resolved against the current working folder now, so the entry keeps its
    // meaning for a process started in another folder.
    path = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString key = QStringLiteral("PATH=");
    const QChar separator = QDir::listSeparator();

    for (QString &entry : environment) {
        // Environment names are case-sensitive here: "Path" is another variable.
        if (!entry.startsWith(key))
            continue;
        const QString value = entry.mid(key.size());
        // Compared folder by folder: "/opt/a" is not already in "/opt/ab".
        bool present = false;
        for (const QString &folder : value.split(separator))
            present = present || QDir::cleanPath(folder) == path;
        // A folder already listed keeps its position, even when prepend asks for the front.
        if (present)
            continue;
        // No separator next to an empty value: an empty PATH element means the working folder.
        if (value.isEmpty())
            entry = key + path;
        else if (prepend)
            entry = key + path + separator + value;
        else
            entry = key + value + separator + path;
    }
}

// ---------------------------------------------------------------------------------------------
// Command line

void Duravo::extractParameter(const QString &key, QStringList &arguments, bool &found)
{
    // found is set to true on a match and otherwise left alone, so the caller has to start it with
    // false.
    const QString pattern = QLatin1Char('-') + key;
    for (const QString &argument : qAsConst(arguments)) {
        if (argument.contains(pattern, Qt::CaseInsensitive)) {
            found = true;
            return;
        }
    }
}

void Duravo::extractParameter(const QString &key, QStringList &arguments, QString &value)
{
    // The first matching argument wins, and without one value keeps what the caller put there as a
    // default. One quote is taken off each end: -File="a b" gives a b.
    const QString pattern = QLatin1Char('-') + key + QLatin1Char('=');
    for (const QString &argument : qAsConst(arguments)) {
        if (!argument.contains(pattern, Qt::CaseInsensitive))
            continue;
        QString v = argument;
        v.remove(pattern, Qt::CaseInsensitive);
        if (v.startsWith(QLatin1Char('"')))
            v.remove(0, 1);
        if (v.endsWith(QLatin1Char('"')))
            v.chop(1);
        value = v;
        return;
    }
}

void Duravo::extractParameter(const QString &key, QStringList &arguments, QHash<QString, QVariant> &parameters)
{
    const QString pattern = QLatin1Char('-') + key + QLatin1Char('=');
    for (const QString &argument : qAsConst(arguments)) {
        if (argument.contains(pattern, Qt::CaseInsensitive)) {
            QString value;
            extractParameter(key, arguments, value);
            // Stored under the key as the caller spells it, whatever the case in the argument.
            // Without a match nothing is inserted, so absence can be told from an empty value.
            parameters.insert(key, value);
            return;
        }
    }
}

// Takes arguments without knowing their names: "-Port=80" becomes Port with the text "80", and
// "-Debug" becomes Debug with the boolean true. Only the first "=" splits, so a value may contain
// more of them. A repeated name keeps its last value.
void Duravo::extractAllParameter(QStringList &arguments, QHash<QString, QVariant> &parameters)
{
    for (const QString &argument : qAsConst(arguments)) {
        const QString a = argument.startsWith(QLatin1Char('-')) ? argument.mid(1) : argument;
        const int p = a.indexOf(QLatin1Char('='));
        if (p < 0)
            parameters.insert(a, true);
        else
            parameters.insert(a.left(p), a.mid(p + 1));
    }
}

// ---------------------------------------------------------------------------------------------
// Key/value lists

QHash<QString, QString> Duravo::convertToHash(const QString &text)
{
    QHash<QString, QString> result;
    readItems(text, [&](bool item, const QString &key, const QString &value) {
        if (item)
            result.insert(key, value);
    });
    return result;
}

QHash<QString, QVariant> Duravo::convertToVariantHash(const QString &text)
{
    QHash<QString, QVariant> result;
    readItems(text, [&](bool item, const QString &key, const QString &value) {
        if (item)
            result.insert(key, value);
    });
    return result;
}

// Keeps repeated keys, unlike convertToHash: "a#=#1#SEP#a#=#2" gives two entries for a.
QMultiHash<QString, QString> Duravo::convertToMultiHash(const QString &text)
{
    QMultiHash<QString, QString> result;
    readItems(text, [&](bool item, const QString &key, const QString &value) {
        if (item)
            result.insert(key, value);
    });
    return result;
}

QList<QPair<QString, QString>> Duravo::convertToList(const QString &text)
{
    // Parts that are no item keep their place as an empty pair, so positions still line up.
    QList<QPair<QString, QString>> result;
    // "a#=#1#SEP#x#SEP#b#=#2" gives (a,1), an empty pair and (b,2). Only non-empty parts hold a
    // place, since readItems skips the empty ones.
    readItems(text, [&](bool, const QString &key, const QString &value) { result.append(qMakePair(key, value)); });
    return result;
}

// Reads another layout than the converters above: keys and values alternate, each ended by
// "#SEP#", and "#=#" has no meaning.
QList<QPair<QString, QString>> Duravo::convertToPairList(const QString &text)
{
    QStringList parts = text.split(itemSeparator(), Qt::KeepEmptyParts, Qt::CaseSensitive);
    // The part after the last separator is dropped. "k#SEP#v#SEP#" splits into k, v and an empty
    // part, leaving the pair (k,v); without the final separator v itself would go and no pair
    // remain. A split that keeps empty parts returns at least one, so there is one to remove.
    parts.removeLast();
    QList<QPair<QString, QString>> result;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        result.append(qMakePair(parts.at(i), parts.at(i + 1)));
    return result;
}

// Reverses convertToHash as long as no key or value contains a separator. The items come in the
// hash's own order, which is not fixed, so two results should not be compared as texts.
QString Duravo::convertHashToString(const QHash<QString, QString> &hash)
{
    QStringList items;
    items.reserve(hash.size());
    for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
        items.append(it.key() + keySeparator() + it.value());
    return items.join(itemSeparator());
}

// ---------------------------------------------------------------------------------------------
// Settings factories

ZAVConfig *Duravo::createGlobalConfig(QHash<QString, QVariant> parameters)
{
    auto *config = new ZAVConfig(parameters.value(QStringLiteral("GlobalConfigFile")).toString());
    config->setDefaultGroupPrefix(parameters.value(QStringLiteral("GlobalConfigKey")).toString());
    // Errors met while the file was read are reported under the caller's name.
    ZAVConfig::logLastMessages(pluginModule(parameters));
    applyOperatorSettings(*config);
    return config;
}

namespace {

// The operator's value of key, or nothing when the key is absent or unreadable (logged).
std::optional<qint64> operatorNumber(const ZAVConfig &config, const char *key, qint64 min, qint64 max)
{
    const QString path = QStringLiteral("Operator/") + QLatin1String(key);
    if (!config.contains(path))
        return std::nullopt;
    bool ok = false;
    const qint64 value = config.value(path).toString().trimmed().toLongLong(&ok);
    // Both limits are allowed values. A number too large for 64 bits, like an empty text, clears
    // ok and is refused instead of being cut to fit.
    if (!ok || value < min || value > max) {
        DURAVOLOG(WARNING) << "Operator setting " << path << " ignored: \"" << config.value(path).toString()
                           << "\" is not a whole number from " << min << " to " << max;
        return std::nullopt;
    }
    return value;
}

// Returns nothing for an absent or unreadable key, which differs from false: the caller then
// leaves the current setting alone.
std::optional<bool> operatorSwitch(const ZAVConfig &config, const char *key)
{
    const QString path = QStringLiteral("Operator/") + QLatin1String(key);
    if (!config.contains(path))
        return std::nullopt;
    const QString text = config.value(path).toString().trimmed().toLower();
    if (text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("yes"))
        return true;
    if (text == QLatin1String("0") || text == QLatin1String("false") || text == QLatin1String("no"))
        return false;
    DURAVOLOG(WARNING) << "Operator setting " << path << " ignored: \"" << text << "\" is neither true nor false";
    return std::nullopt;
}

} // namespace

// Each setting is applied on its own, so a bad value does not hold back the others. A missing one
// is not reset to a default: applying a second config without the key keeps the value set by the
// first.
void Duravo::applyOperatorSettings(const ZAVConfig &config)
{
    if (const auto legacy = operatorSwitch(config, "SslLegacyMode")) {
        COMMultiServer::setSslLegacyMode(*legacy);
        if (*legacy)
            DURAVOLOG(WARNING) << "TLS legacy mode for old hosts is on (operator setting)";
    }
    // The upper limit is 4294967296 bytes. The qint64 on the first factor makes the whole product
    // 64 bits wide; as int it would overflow.
    if (const auto size = operatorNumber(config, "MaxTelegramSize", 1024, qint64(4) * 1024 * 1024 * 1024))
        COMMultiServer::setMaxTelegramSize(*size);
    // The INT_MAX limit makes the conversion to int below lossless.
    if (const auto limit = operatorNumber(config, "KeepAliveWaitLimit", 0, INT_MAX))
        COMChannel::setDefaultKeepAliveWaitLimit(int(*limit));
    if (const auto year = operatorNumber(config, "TwoDigitYearMax", 100, 9999))
        setTwoDigitYearMax(int(*year));
}

ZAVConfig *Duravo::createInstanceConfig(QHash<QString, QVariant> parameters, bool useInstanceGroup)
{
    // The prefix also goes before a file name given explicitly. With InstanceConfigPath "/cfg",
    // ConfigPrefix "test", PluginName "ABC" and no ConfigFileName the path is
    // "/cfg/test_ABC_CFG.xml".
    QString prefix = parameters.value(QStringLiteral("ConfigPrefix")).toString();
    if (!prefix.isEmpty())
        prefix += QLatin1Char('_');

    QString file = parameters.value(QStringLiteral("ConfigFileName")).toString();
    if (file.isEmpty()) {
        const QString plugin = parameters.value(QStringLiteral("PluginName")).toString();
        file = plugin.isEmpty() ? QStringLiteral("DURAVO_CFG.xml") : QStringLiteral("%1_CFG.xml").arg(plugin);
    }

    const QString path =
        parameters.value(QStringLiteral("InstanceConfigPath")).toString() + QLatin1Char('/') + prefix + file;
    auto *config = new ZAVConfig(path);
    if (useInstanceGroup)
        config->setDefaultGroupPrefix(QStringLiteral("Instances/")
                                      + parameters.value(QStringLiteral("InstanceKey")).toString());
    ZAVConfig::logLastMessages(pluginModule(parameters));
    return config;
}

// ---------------------------------------------------------------------------------------------
// Host and session

QString Duravo::getLocalAdress(QAbstractSocket::NetworkLayerProtocol protocol)
{
    // Loopback addresses are the same on every machine and would give every workstation the
    // same session base.
    for (const QHostAddress &address : localCandidates()) {
        if (!isOfProtocol(address, protocol) || address.isLoopback())
            continue;
        // An IPv6 link-local address is valid only on its own network link. IPv4 link-local
        // addresses are not filtered out.
        if (address.protocol() == QAbstractSocket::IPv6Protocol && address.isLinkLocal())
            continue;
        return address.toString();
    }
    // The fallback is an IPv4 address even when IPv6 was asked for.
    return QStringLiteral("127.0.0.1");
}

QString Duravo::lookupHostName(QString host, QAbstractSocket::NetworkLayerProtocol protocol)
{
    QHostAddress literal;
    // An IPv4 literal is returned without a lookup, whatever the protocol asked for. An IPv6
    // literal goes on to resolveHost like a name.
    if (literal.setAddress(host) && literal.protocol() == QAbstractSocket::IPv4Protocol)
        return host;
    for (const QHostAddress &address : resolveHost(host)) {
        if (isOfProtocol(address, protocol))
            return address.toString();
    }
    return QStringLiteral("127.0.0.1");
}

QString Duravo::generateSessionBase(QString prefix, int length)
{
    const QStringList octets = getLocalAdress(QAbstractSocket::IPv4Protocol).split(QLatin1Char('.'));
    QString result = prefix;
    // The first octet is the same across a site; each further one becomes two hex digits,
    // padded on the left so that different addresses never give the same text.
    for (int i = 1; i < octets.size() && i < 4 && result.size() < length; ++i)
        result += QStringLiteral("%1").arg(octets.at(i).toInt(), 2, 16, QLatin1Char('0')).toUpper();
    // left() returns the whole text for a negative count, so a negative length is raised to 0 and
    // gives an empty base.
    return result.left(qMax(0, length));
}

QString Duravo::generateSessionBase(int mode, QString prefix, QString text, int length,
                                    QHash<QString, QVariant> parameters)
{
    QString result;
    // An empty text falls back to the address form in whatever mode. The length parameter counts
    // only here; the other modes are bound by the final cut alone.
    if (mode == 1 || text.isEmpty()) {
        result = generateSessionBase(prefix, length);
    } else if (mode == 2) {
        // The parameters take precedence over the environment. With Site set to "ab", "%Site%-7"
        // becomes "ab-7", and the steps below turn it into "AB_7".
        result = expandVariables(text, [&parameters](const QString &name) {
            const auto it = parameters.constFind(name);
            return it != parameters.constEnd() ? it->toString() : environmentValue(name);
        });
    } else {
        result = text;
    }
    static const QRegularExpression invalid(QStringLiteral("[^0-9a-zA-Z_]"));
    result.replace(invalid, QStringLiteral("_"));
    // The host keeps session bases of at most nine characters.
    return result.left(9).toUpper();
}

QString Duravo::getCurrentUserName()
{
    QString name;
    // sysconf returns -1 when the system states no size, hence the fixed size as a fallback. The
    // buffer holds the text pw_name points to, so the name must be copied out while the buffer
    // lives.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry {};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        name = QString::fromLocal8Bit(found->pw_name);
    // Reached when the user id has no account entry, which getpwuid_r reports as success with a
    // null result, or when the lookup fails.
    if (name.isEmpty())
        name = QString::fromLocal8Bit(qgetenv("USER"));
    // The settings header has room for 256 characters.
    return name.left(256);
}

bool Duravo::supportsSSL()
{
    return QSslSocket::supportsSsl();
}

// An empty function brings back the real lookup. A query that has already copied the old source
// still finishes with it.
void Duravo::setLocalAddressSource(LocalAddressSource source)
{
    LookupSources &s = lookupSources();
    QMutexLocker locker(&s.mutex);
    s.local = std::move(source);
}

void Duravo::setHostLookupSource(HostLookupSource source)
{
    LookupSources &s = lookupSources();
    QMutexLocker locker(&s.mutex);
    s.host = std::move(source);
}
