#include "zavprogramfolder.h"

#include "logmodule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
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

void ZAVProgramFolder::keepFilesPrivate()
{
    ::umask(S_IRWXG | S_IRWXO);
}
