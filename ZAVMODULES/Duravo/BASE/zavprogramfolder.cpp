#include "zavprogramfolder.h"

#include "logmodule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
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

// The user's own folder in the temporary folder: made private by this user, or found so. A
// folder of that name that is a link, belongs to another user or is open to others is not used.
bool privateTemporaryBase(const QString &base, QString *reason)
{
    const QByteArray path = QFile::encodeName(base);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat info;
    if (::lstat(path.constData(), &info) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        *reason = QStringLiteral("is not a private folder of this user");
        return false;
    }
    return true;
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

    const QString temporary = temporaryStandIn(folder);
    const QString base = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/zavira-%1").arg(::geteuid()));
    QString temporaryReason;
    const bool usable = privateTemporaryBase(base, &temporaryReason) && makeFolder(temporary, &temporaryReason);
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
