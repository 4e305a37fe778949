#include "zavexportfolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZAVWidgetParserInternal {

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QString ExportFolder::path(QString *error)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache)) {
        fail(error, QStringLiteral("No cache folder for exported files"));
        return QString();
    }
    const QString folder = QDir(cache).filePath(QStringLiteral("export"));
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        fail(error, QStringLiteral("Cannot create the folder %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
        return QString();
    }
    // Whatever stands there now must be our own folder, not a link planted in its place.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        fail(error, QStringLiteral("Refused the export folder %1: not a folder of its own").arg(folder));
        return QString();
    }
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
    if (ok && (info.st_mode & 077))
        ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!ok) {
        fail(error, QStringLiteral("Refused the export folder %1: owned by another user or open to others").arg(folder));
        return QString();
    }
    return folder;
}

QString ExportFolder::reserveFile(const QString &baseName, const QString &suffix, QString *error)
{
    const QString folder = path(error);
    if (folder.isEmpty())
        return QString();
    for (int counter = 0; counter < 10000; ++counter) {
        const QString name = counter == 0 ? QStringLiteral("%1.%2").arg(baseName, suffix)
                                          : QStringLiteral("%1_%2.%3").arg(baseName).arg(counter).arg(suffix);
        const QString file = QDir(folder).filePath(name);
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0600);
        if (fd >= 0) {
            ::close(fd);
            return file;
        }
        if (errno != EEXIST) {
            fail(error, QStringLiteral("Cannot create %1: %2").arg(file, QString::fromLocal8Bit(std::strerror(errno))));
            return QString();
        }
    }
    fail(error, QStringLiteral("No free file name for %1 in %2").arg(baseName, folder));
    return QString();
}

void ExportFolder::removeOldFiles()
{
    const QString folder = path();
    if (folder.isEmpty())
        return;
    const QDateTime bound = QDateTime::currentDateTime().addDays(-1);
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // A link counts by its own time and goes itself; what it points at stays.
        struct stat info;
        if (::lstat(QFile::encodeName(entry.filePath()).constData(), &info) != 0)
            continue;
        if (QDateTime::fromSecsSinceEpoch(info.st_mtime) < bound)
            ::unlink(QFile::encodeName(entry.filePath()).constData());
    }
}

} // namespace ZAVWidgetParserInternal
