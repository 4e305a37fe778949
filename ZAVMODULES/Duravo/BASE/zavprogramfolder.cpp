#include "zavprogramfolder.h"

#include "logmodule.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr QFileDevice::Permissions kUserOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// A folder is reported once per process and reason, however often it is asked for.
bool firstReport(const QString &key)
{
    static QMutex mutex;
    static QSet<QString> reported;
    QMutexLocker lock(&mutex);
    if (reported.contains(key))
        return false;
    reported.insert(key);
    return true;
}

// Makes the folder with its missing parents; the folder itself is made private when it is new.
// True when it is a folder this user can write in.
bool makeFolder(const QString &path, QString *reason)
{
    if (!QFileInfo::exists(path)) {
        if (!QDir().mkpath(path)) {
            // mkpath keeps errno of the step that failed.
            const int error = errno;
            *reason = error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("cannot be made");
            return false;
        }
        QFile::setPermissions(path, kUserOnly);
    }
    if (!QFileInfo(path).isDir()) {
        *reason = QStringLiteral("is not a folder");
        return false;
    }
    if (!ZAVProgramFolder::isWritable(path)) {
        *reason = QStringLiteral("is not writable");
        return false;
    }
    return true;
}

bool isPrivateFolderOfThisUser(const QByteArray &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
           && (info.st_mode & 077) == 0;
}

enum class TemporaryBase { Usable, Taken, Failed };

// The user's own folder in the temporary folder: made private by this user, or found so. A
// folder of that name that is a link, belongs to another user or is open to others is not used:
// the name is taken.
TemporaryBase privateTemporaryBase(const QString &base, QString *reason)
{
    const QByteArray path = QFile::encodeName(base);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return TemporaryBase::Failed;
    }
    struct stat info;
    if (::lstat(path.constData(), &info) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return TemporaryBase::Failed;
    }
    if (!isPrivateFolderOfThisUser(path)) {
        *reason = QStringLiteral("is not a private folder of this user");
        return TemporaryBase::Taken;
    }
    return TemporaryBase::Usable;
}

// In place of a taken name: this user's private folder "<base>-XXXXXX" made earlier, or a new one
// under a fresh unique name. Empty when none can be made.
QString uniqueTemporaryBase(const QString &base, QString *reason)
{
    static QMutex mutex;
    static QHash<QString, QString> made;
    QMutexLocker lock(&mutex);
    const QString known = made.value(base);
    if (!known.isEmpty() && isPrivateFolderOfThisUser(QFile::encodeName(known)))
        return known;
    const QFileInfo baseInfo(base);
    const QDir parent = baseInfo.dir();
    const QStringList earlier = parent.entryList({baseInfo.fileName() + QStringLiteral("-??????")},
                                                 QDir::Dirs | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QString &name : earlier) {
        const QString candidate = parent.filePath(name);
        if (isPrivateFolderOfThisUser(QFile::encodeName(candidate))) {
            made.insert(base, candidate);
            return candidate;
        }
    }
    QByteArray pattern = QFile::encodeName(base) + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return QString();
    }
    const QString fresh = QFile::decodeName(pattern);
    made.insert(base, fresh);
    return fresh;
}

} // namespace

bool ZAVProgramFolder::isWritable(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // access() also answers for a read-only mount, where the permission bits still say
    // writable (and root passes every permission check).
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

QString ZAVProgramFolder::standIn(const QString &folder)
{
    // Without HOME, Qt takes the root of the file system for the home folder: that is nobody's
    // data folder.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    const QString home = qEnvironmentVariable("HOME");
    const bool ownDataHome = QDir::isAbsolutePath(dataHome) && QDir::cleanPath(dataHome) != QLatin1String("/");
    const bool ownHome = QDir::isAbsolutePath(home) && QDir::cleanPath(home) != QLatin1String("/");
    if (!ownDataHome && !ownHome)
        return QString();
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!QDir::isAbsolutePath(data) || QDir::cleanPath(data) == QLatin1String("/")) {
        if (!ownHome)
            return QString();
        data = home + QStringLiteral("/.local/share");
    }
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    return QDir::cleanPath(data + QStringLiteral("/zavira/WORK/") + absolute);
}

QString ZAVProgramFolder::temporaryStandIn(const QString &folder)
{
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    return QDir::cleanPath(QDir::tempPath() + QStringLiteral("/zavira-%1/WORK/").arg(::geteuid()) + absolute);
}

QString ZAVProgramFolder::privateTemporaryFolder(const QString &base, QString *reason)
{
    QString takenReason;
    switch (privateTemporaryBase(base, &takenReason)) {
    case TemporaryBase::Usable:
        return base;
    case TemporaryBase::Failed:
        *reason = base + QStringLiteral(": ") + takenReason;
        return QString();
    case TemporaryBase::Taken:
        break;
    }
    QString uniqueReason;
    const QString unique = uniqueTemporaryBase(base, &uniqueReason);
    if (unique.isEmpty()) {
        *reason = base + QStringLiteral(" ") + takenReason + QStringLiteral("; ") + uniqueReason;
        return QString();
    }
    if (firstReport(base + QStringLiteral("\ntaken")))
        DURAVOLOG(WARNING) << "The folder " << base << " " << takenReason
                           << " (another user's, a link, or open to others); this user's files go to " << unique
                           << " instead";
    return unique;
}

QString ZAVProgramFolder::writableFolder(const QString &folder)
{
    // A folder that is not there yet is made where it was asked for, as it always was.
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || isWritable(folder))
        return folder;
    // Print data and crash reports are the user's own.
    const QString standInFolder = standIn(folder);
    QString reason;
    if (standInFolder.isEmpty())
        reason = QStringLiteral("the user has no data folder (HOME is not set)");
    else if (makeFolder(standInFolder, &reason))
        return standInFolder;
    else
        reason = standInFolder + QStringLiteral(": ") + reason;

    QString temporary = temporaryStandIn(folder);
    const QString base = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/zavira-%1").arg(::geteuid()));
    QString temporaryReason;
    TemporaryBase found = privateTemporaryBase(base, &temporaryReason);
    if (found == TemporaryBase::Taken) {
        // Anyone may make that name first: another user's folder under it must not stop this
        // user's programs. A private folder under a unique name takes its place.
        QString uniqueReason;
        const QString unique = uniqueTemporaryBase(base, &uniqueReason);
        if (unique.isEmpty()) {
            temporaryReason = base + QStringLiteral(" ") + temporaryReason + QStringLiteral("; ") + uniqueReason;
            found = TemporaryBase::Failed;
        } else {
            if (firstReport(base + QStringLiteral("\ntaken")))
                DURAVOLOG(WARNING) << "The folder " << base << " " << temporaryReason
                                   << " (another user's, a link, or open to others); this user's files go to "
                                   << unique << " instead";
            temporary = QDir::cleanPath(unique + QStringLiteral("/WORK/") + QDir::cleanPath(QDir(folder).absolutePath()));
            found = TemporaryBase::Usable;
        }
    }
    const bool usable = found == TemporaryBase::Usable && makeFolder(temporary, &temporaryReason);
    if (usable) {
        if (firstReport(folder + QLatin1Char('\n') + temporary))
            DURAVOLOG(ERROR) << "The folder " << folder << " is not writable and the user's folder for its files "
                             << "cannot be made (" << reason << "); files are written to " << temporary;
        return temporary;
    }
    if (firstReport(folder))
        DURAVOLOG(ERROR) << "The folder " << folder << " is not writable and no folder for its files can be made: "
                         << reason << "; " << temporary << ": " << temporaryReason;
    return QString();
}

namespace {

// Hands the umask a program found at its start on to the programs it starts: a loader, a
// restarted start centre or a print worker finds the private one of its parent, not the user's.
const char kStartUmaskVariable[] = "ZAV_START_UMASK";

// -1 until keepFilesPrivate has run.
std::atomic<int> startUmaskValue{-1};

// A umask in octal digits, as the environment variable holds it; -1 for anything else.
int parseUmask(const QByteArray &text)
{
    if (text.isEmpty() || text.size() > 4)
        return -1;
    bool ok = false;
    const uint value = text.toUInt(&ok, 8);
    return ok && value <= 0777 ? int(value) : -1;
}

// The umask of this process, read without changing it (another thread may be making a file).
int currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:"))
                return parseUmask(line.mid(6).trimmed());
        }
    }
    return -1;
}

} // namespace

namespace {

// The owner of folder when this process runs as root and writes into a folder of another user
// (a service that runs as root, logging into a profile's folder in the user's home): what it
// makes there goes to that user. False otherwise.
bool foreignOwner(const QString &folder, uid_t *uid, gid_t *gid)
{
    if (::geteuid() != 0)
        return false;
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid == 0)
        return false;
    *uid = st.st_uid;
    *gid = st.st_gid;
    return true;
}

// A folder in which root may follow a link: one that nobody but root can change.
bool onlyRootChanges(const struct stat &info)
{
    return info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void closeKeepingErrno(int fd)
{
    const int error = errno;
    ::close(fd);
    errno = error;
}

// Whether the folder open as folder holds nothing but "." and "..".
bool isEmptyFolder(int folder)
{
    const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return false;
    DIR *dir = ::fdopendir(own);
    if (!dir) {
        ::close(own);
        return false;
    }
    bool empty = true;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

// For a process running as root: opens the folder (O_DIRECTORY) one step at a time from the
// root of the file system, so that what another user can change never leads it elsewhere. A
// link is followed only inside a folder that nobody but root can change; inside any other folder
// (a user's home, a folder open to a group or to everyone) each step is opened without following
// a link, and a link in place of a folder refuses the whole path (ELOOP). With make, a missing
// folder is made (0777 less the umask) and given to the owner of the folder it is made in when
// that is another user. The folder's status goes to *info. -1 with errno on failure.
int openFolderAsRoot(const QString &folder, bool make, struct stat *info)
{
    const QStringList parts =
        QDir::cleanPath(QDir(folder).absolutePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, info) != 0) {
        closeKeepingErrno(fd);
        return -1;
    }
    for (const QString &part : parts) {
        const QByteArray name = QFile::encodeName(part);
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (onlyRootChanges(*info) ? 0 : O_NOFOLLOW);
        int next = ::openat(fd, name.constData(), flags);
        if (next < 0 && errno == ENOENT && make) {
            const bool made = ::mkdirat(fd, name.constData(), 0777) == 0;
            if (!made && errno != EEXIST) {
                closeKeepingErrno(fd);
                return -1;
            }
            next = ::openat(fd, name.constData(), flags | O_NOFOLLOW);
            // Only a folder this call made, by its descriptor: still empty and root's (the user
            // may have put another folder under the name meanwhile, one of root's among them).
            struct stat madeInfo;
            if (next >= 0 && made && info->st_uid != 0 && ::fstat(next, &madeInfo) == 0 && madeInfo.st_uid == 0
                && isEmptyFolder(next) && ::fchown(next, info->st_uid, info->st_gid) != 0) {
                // Left as it was made: the user may not be able to read it, nothing worse.
            }
        }
        closeKeepingErrno(fd);
        if (next < 0)
            return -1;
        fd = next;
        if (::fstat(fd, info) != 0) {
            closeKeepingErrno(fd);
            return -1;
        }
    }
    return fd;
}

} // namespace

bool ZAVProgramFolder::makePath(const QString &folder)
{
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    if (::geteuid() == 0) {
        struct stat info;
        const int fd = openFolderAsRoot(clean, true, &info);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }
    if (QFileInfo(clean).isDir())
        return true;
    const QString parent = QFileInfo(clean).absolutePath();
    if (parent == clean || !makePath(parent))
        return false;
    const QByteArray path = QFile::encodeName(clean);
    if (::mkdir(path.constData(), 0777) != 0)
        return errno == EEXIST && QFileInfo(clean).isDir();
    return true;
}

namespace {

// Root: the folder by a descriptor that no link of another user led to, the file in it by its
// name only; made there when create is set and it is missing. -1 with errno on failure.
int openAsRoot(const QString &path, int flags, bool create)
{
    const QFileInfo file(QDir::cleanPath(QDir(path).absolutePath()));
    struct stat folderInfo;
    const int folder = openFolderAsRoot(file.absolutePath(), false, &folderInfo);
    if (folder < 0)
        return -1;
    const int fd = ZAVProgramFolder::openInFolder(folder, file.fileName(), flags, create);
    closeKeepingErrno(folder);
    return fd;
}

} // namespace

int ZAVProgramFolder::openInFolder(int folder, const QString &name, int flags, bool create)
{
    struct stat folderInfo;
    if (::fstat(folder, &folderInfo) != 0)
        return -1;
    const QByteArray base = QFile::encodeName(name);
    if (base.isEmpty() || base.contains('/')) {
        errno = EINVAL;
        return -1;
    }
    // In a folder another user can change, a name found there is theirs to point anywhere.
    const bool guarded = !onlyRootChanges(folderInfo);
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (create) {
            // Made here, so it is given to the folder's owner.
            const int made =
                ::openat(folder, base.constData(), flags | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (made >= 0) {
                if (::geteuid() == 0 && folderInfo.st_uid != 0
                    && ::fchown(made, folderInfo.st_uid, folderInfo.st_gid) != 0) {
                    // Left as made: the user may not be able to read it, nothing worse.
                }
                return made;
            }
            if (errno != EEXIST)
                return -1;
        }
        // A named pipe put in its place must not hold the open: O_NONBLOCK until it is known to
        // be a plain file.
        const int found =
            ::openat(folder, base.constData(), flags | O_CLOEXEC | (guarded ? O_NOFOLLOW | O_NONBLOCK : 0));
        if (found < 0) {
            if (errno == ENOENT && create)
                continue; // Removed between the two calls: make it anew.
            return -1;
        }
        struct stat info;
        if (::fstat(found, &info) != 0) {
            closeKeepingErrno(found);
            return -1;
        }
        if (guarded) {
            // Only a plain file of the folder's owner with no second name (a hard link to a file
            // of someone else's): anything else is not this program's log.
            if (!S_ISREG(info.st_mode) || info.st_nlink != 1 || info.st_uid != folderInfo.st_uid) {
                ::close(found);
                errno = EPERM;
                return -1;
            }
            ::fcntl(found, F_SETFL, ::fcntl(found, F_GETFL) & ~O_NONBLOCK);
        }
        return found;
    }
    return -1;
}

int ZAVProgramFolder::openNewOrExisting(const QString &path, int flags)
{
    if (::geteuid() == 0)
        return openAsRoot(path, flags, true);
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int made = ::open(name.constData(), flags | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (made >= 0 || errno != EEXIST)
            return made;
        const int found = ::open(name.constData(), flags | O_CLOEXEC);
        if (found >= 0 || errno != ENOENT)
            return found;
        // Removed between the two calls: make it anew.
    }
    return -1;
}

int ZAVProgramFolder::openExisting(const QString &path, int flags)
{
    if (::geteuid() == 0)
        return openAsRoot(path, flags & ~(O_CREAT | O_EXCL), false);
    return ::open(QFile::encodeName(path).constData(), (flags & ~(O_CREAT | O_EXCL)) | O_CLOEXEC);
}

int ZAVProgramFolder::openFolder(const QString &folder)
{
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    if (::geteuid() == 0) {
        struct stat info;
        return openFolderAsRoot(clean, false, &info);
    }
    return ::open(QFile::encodeName(clean).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

void ZAVProgramFolder::giveToFolderOwner(int fd, const QString &path)
{
    uid_t uid;
    gid_t gid;
    if (fd >= 0 && foreignOwner(QFileInfo(path).absolutePath(), &uid, &gid))
        ::fchown(fd, uid, gid);
}

bool ZAVProgramFolder::makeLink(const QString &target, const QString &link)
{
    if (::geteuid() != 0) {
        QFile::remove(link);
        return QFile::link(target, link);
    }
    const QFileInfo where(QDir::cleanPath(QDir(link).absolutePath()));
    struct stat folderInfo;
    const int folder = openFolderAsRoot(where.absolutePath(), false, &folderInfo);
    if (folder < 0)
        return false;
    const bool made = makeLinkInFolder(folder, target, where.fileName());
    ::close(folder);
    return made;
}

bool ZAVProgramFolder::makeLinkInFolder(int folder, const QString &target, const QString &name)
{
    struct stat folderInfo;
    const QByteArray base = QFile::encodeName(name);
    if (::fstat(folder, &folderInfo) != 0 || base.isEmpty() || base.contains('/'))
        return false;
    struct stat info;
    // Only a link of that name is replaced.
    if (::fstatat(folder, base.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
        ::unlinkat(folder, base.constData(), 0);
    const bool made = ::symlinkat(QFile::encodeName(target).constData(), folder, base.constData()) == 0;
    if (made && ::geteuid() == 0 && folderInfo.st_uid != 0
        && ::fchownat(folder, base.constData(), folderInfo.st_uid, folderInfo.st_gid, AT_SYMLINK_NOFOLLOW) != 0) {
        // Left as made.
    }
    return made;
}

void ZAVProgramFolder::keepFilesPrivate()
{
    const mode_t found = ::umask(S_IRWXG | S_IRWXO);
    // Handed down only by a program of ours, which runs with the private umask: found with any
    // other, the variable came from elsewhere (a desktop program of an older version, a shell
    // that kept it) and is not the user's choice now.
    const int handed = found == (S_IRWXG | S_IRWXO) ? parseUmask(qgetenv(kStartUmaskVariable)) : -1;
    const int start = handed >= 0 ? handed : int(found);
    startUmaskValue = start;
    qputenv(kStartUmaskVariable, QByteArray::number(start, 8).rightJustified(4, '0'));
}

mode_t ZAVProgramFolder::startUmask()
{
    int value = startUmaskValue;
    if (value < 0)
        value = parseUmask(qgetenv(kStartUmaskVariable));
    if (value < 0)
        value = currentUmask();
    return value < 0 ? mode_t(022) : mode_t(value);
}

bool ZAVProgramFolder::openWithDesktopProgram(const QUrl &url)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        // Without the desktop's opener Qt's own launcher looks for a program (with this
        // process's umask).
        return QDesktopServices::openUrl(url);
    }
    QStringList command = desktopCommand(opener, {url.isLocalFile() ? url.toLocalFile()
                                                                    : QString::fromLatin1(url.toEncoded())});
    QProcess process;
    process.setProgram(command.takeFirst());
    process.setArguments(command);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

QStringList ZAVProgramFolder::desktopCommand(const QString &program, const QStringList &arguments)
{
    // The shell sets the umask, drops what only our own programs read and becomes the program
    // (exec): its exit code is the program's.
    return QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                       QStringLiteral("umask %1 && unset %2 && exec \"$0\" \"$@\"")
                           .arg(QString::number(startUmask(), 8).rightJustified(4, QLatin1Char('0')),
                                QLatin1String(kStartUmaskVariable)),
                       program}
           + arguments;
}

void ZAVProgramFolder::saveWithStartUmask(QSaveFile &file)
{
    // A file that is there keeps its permissions (QSaveFile gives them to the replacement); a
    // folder with default permissions of its own (an ACL) gives them to new files itself.
    const QFileInfo target(file.fileName());
    if (!file.isOpen() || file.handle() < 0 || target.exists())
        return;
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    if (::getxattr(folder.constData(), "system.posix_acl_default", nullptr, 0) > 0)
        return;
    ::fchmod(file.handle(), 0666 & ~startUmask());
}
