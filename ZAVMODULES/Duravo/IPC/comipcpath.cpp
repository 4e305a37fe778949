#include "comipcpath.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ComInternal {

namespace {

void setError(QString *errorString, const QString &text)
{
    if (errorString)
        *errorString = text;
}

// True for a real folder (not a link) that belongs to this user and that nobody else may use.
bool isPrivateFolder(const QByteArray &path, bool repairMode, QString *why)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = QStringLiteral("not a folder");
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *why = QStringLiteral("owned by user %1").arg(st.st_uid);
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        if (!repairMode || ::chmod(path.constData(), 0700) != 0) {
            *why = QStringLiteral("open to other users (mode %1)").arg(st.st_mode & 0777, 0, 8);
            return false;
        }
    }
    return true;
}

// The folders below the user's cache folder last given to this process, deepest first, for their
// removal at the end. Written while the flag is clear, so a signal handler never reads one half
// written.
struct EndFolders
{
    char paths[2][PATH_MAX] = {{0}, {0}};
    volatile std::sig_atomic_t set = 0;
};
EndFolders endFolders;

void removeAtTheEnd(const QString &machineFolder, const QString &base)
{
    const QByteArray deepest = QFile::encodeName(machineFolder);
    const QByteArray top = QFile::encodeName(base);
    if (deepest.size() >= PATH_MAX || top.size() >= PATH_MAX)
        return;
    static std::mutex writing;
    const std::lock_guard<std::mutex> lock(writing);
    if (endFolders.set && deepest == endFolders.paths[0] && top == endFolders.paths[1])
        return;
    endFolders.set = 0;
    std::memcpy(endFolders.paths[0], deepest.constData(), size_t(deepest.size()) + 1);
    std::memcpy(endFolders.paths[1], top.constData(), size_t(top.size()) + 1);
    endFolders.set = 1;
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(&removeEmptyIpcFolders); });
}

} // namespace

void removeEmptyIpcFolders()
{
    if (!endFolders.set)
        return;
    const int saved = errno;
    for (const char *path : endFolders.paths) {
        if (::rmdir(path) != 0 && errno != ENOENT)
            break;
    }
    errno = saved;
}

QString ipcRuntimeFolder(QString *errorString)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QString why;
    if (!runtime.isEmpty() && runtime.startsWith('/')) {
        if (isPrivateFolder(runtime, false, &why))
            return QDir::cleanPath(QFile::decodeName(runtime));
    }

    // Never the shared temporary folder: another user could make the folder first and keep every
    // server of ours from starting. The user's cache folder is the user's own; the folders in it
    // are made with mode 0700, and ones that already exist must be ours. A home (and so its cache
    // folder) may be shared between machines, while a socket and the process behind it belong to
    // one machine: each machine has a folder of its own below "zavipc", so that no start centre
    // takes the socket of a process on another machine, which it cannot see, for a left-over.
    QString cache = QFile::decodeName(qgetenv("XDG_CACHE_HOME"));
    if (!cache.startsWith(QLatin1Char('/')))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    const QString base = QDir::cleanPath(cache) + QStringLiteral("/zavipc");
    const QString runtimeNote =
        runtime.isEmpty() ? QStringLiteral("XDG_RUNTIME_DIR is not set")
                          : QStringLiteral("XDG_RUNTIME_DIR %1 is not usable: %2").arg(QFile::decodeName(runtime), why);
    QDir().mkpath(cache);
    for (const QString &folder : {base, base + QLatin1Char('/') + machineKey()}) {
        const QByteArray encoded = QFile::encodeName(folder);
        if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) {
            setError(errorString, QStringLiteral("Unable to create the folder %1 for local sockets (%2): %3")
                                      .arg(folder, runtimeNote, QString::fromLocal8Bit(std::strerror(errno))));
            return QString();
        }
        if (!isPrivateFolder(encoded, true, &why)) {
            setError(errorString,
                     QStringLiteral("The folder %1 for local sockets is unsafe (%2): %3").arg(folder, runtimeNote, why));
            return QString();
        }
    }
    removeAtTheEnd(base + QLatin1Char('/') + machineKey(), base);
    return base + QLatin1Char('/') + machineKey();
}

QString machineKey()
{
    // Every process of the user on this machine must find the same folder for as long as the
    // machine runs: a loader, a second start centre or a service control started after a change of
    // the host name (DHCP, hostnamectl, another network) must still meet the processes started
    // before it. So the key holds nothing that may change meanwhile, such as the host name: the
    // machine's id (systemd's, or D-Bus's); on a machine without one, the id the kernel draws at
    // boot, which stays until the machine stops, as do the sockets keyed by it.
    static const QString key = [] {
        QByteArray id = QSysInfo::machineUniqueId();
        if (id.isEmpty())
            id = QByteArrayLiteral("boot/") + QSysInfo::bootUniqueId();
        return QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha1).toHex().left(16));
    }();
    return key;
}

QString ipcSocketPath(const QString &serverName, QString *errorString)
{
    if (serverName.isEmpty()) {
        setError(errorString, QStringLiteral("No server name given"));
        return QString();
    }
    if (serverName.contains(QLatin1Char('/')) || serverName == QLatin1String(".") || serverName == QLatin1String("..")
        || serverName.contains(QLatin1Char('\0'))) {
        setError(errorString, QStringLiteral("Server name <%1> is not a plain name").arg(serverName));
        return QString();
    }
    const QString folder = ipcRuntimeFolder(errorString);
    if (folder.isEmpty())
        return QString();
    const QString path = folder + QLatin1Char('/') + serverName;
    // The server binds in a private folder beside the final name first (a few characters more).
    if (QFile::encodeName(path).size() + 16 >= static_cast<int>(sizeof(sockaddr_un::sun_path))) {
        setError(errorString, QStringLiteral("Socket path %1 is too long").arg(path));
        return QString();
    }
    return path;
}

QString installationKey(const QString &programFolder)
{
    const QString folder = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    // Links resolved, as the running program sees its own folder: a folder named through a link
    // keys alike with the folder it leads to. A folder that does not exist keys by its clean path.
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    const QByteArray hash =
        QCryptographicHash::hash((canonical.isEmpty() ? absolute : canonical).toUtf8(), QCryptographicHash::Sha1);
    return QString::fromLatin1(hash.toHex().left(16));
}

} // namespace ComInternal
