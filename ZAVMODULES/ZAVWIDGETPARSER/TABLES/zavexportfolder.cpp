/*
 * Makes new files in a private cache folder and clears out old ones. Each entry point goes through
 * openCheckedFolder(), which creates the folder if needed and hands back a descriptor for it.
 * ExportFile keeps that descriptor next to the one of its file until it is destroyed, and
 * create(), unchanged() and the descriptor paths work relative to it, not to the folder's path.
 * The paths under /proc/self/fd tie the code to Linux.
 */
#include "zavexportfolder.h"

#include "comipcpath.h"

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

// Returns false in each case, so callers can report and leave in one statement; a null error drops
// the text.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Opens the export folder, made when missing, without following a link in its place, and checks
// that it is the user's own and closed to others; the descriptor, or -1 with the reason.
int openCheckedFolder(QString *folderPath, QString *error)
{
    QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!cache.isEmpty())
        cache = QDir(cache).filePath(ComInternal::installationKey());
    // mkpath() also succeeds when the folder is there already. Only the levels above the export
    // folder are made this way; the last one needs its own mode and is made by mkdir() below.
    if (cache.isEmpty() || !QDir().mkpath(cache)) {
        fail(error, QStringLiteral("No cache folder for exported files"));
        return -1;
    }
    const QString folder = QDir(cache).filePath(QStringLiteral("export"));
    *folderPath = folder;
    const QByteArray native = QFile::encodeName(folder);
    // EEXIST is no failure here: the entry may be the folder of an earlier export or something
    // else, which the open and the checks below decide.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        fail(error, QStringLiteral("Cannot create the folder %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
        return -1;
    }
    // Whatever stands there now must be our own folder, not a link planted in its place.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        fail(error, QStringLiteral("Refused the export folder %1: not a folder of its own").arg(folder));
        return -1;
    }
    struct stat info;
    // Asks the descriptor and not the path, so the answers belong to the very folder that was
    // opened.
    bool ok = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
    // The mask covers the rights of group and others: 0755 & 077 is 055, so the mode is narrowed
    // to 0700, while 0700 gives 0 and stays. The folder is refused only if narrowing fails.
    if (ok && (info.st_mode & 077))
        ok = ::fchmod(fd, 0700) == 0;
    if (!ok) {
        ::close(fd);
        fail(error, QStringLiteral("Refused the export folder %1: owned by another user or open to others").arg(folder));
        return -1;
    }
    return fd;
}

} // namespace

QString ExportFolder::path(QString *error)
{
    QString folder;
    // The descriptor is closed again, so the check holds for the moment of the call; ExportFile
    // keeps its own open instead.
    const int fd = openCheckedFolder(&folder, error);
    if (fd < 0)
        return QString();
    ::close(fd);
    return folder;
}

// Closes the descriptors only; the file stays on disk for the program that opens it, until
// removeOldFiles() takes it.
ExportFile::~ExportFile()
{
    if (mFile >= 0)
        ::close(mFile);
    if (mFolder >= 0)
        ::close(mFolder);
}

bool ExportFile::create(const QString &baseName, const QString &suffix, QString *error)
{
    // One object stands for one file. Once the folder is open a further call is refused, even if
    // no file came of the first, so no descriptor is overwritten and lost.
    if (mFolder >= 0 || mFile >= 0)
        return fail(error, QStringLiteral("The export file is made already"));
    QString folder;
    mFolder = openCheckedFolder(&folder, error);
    if (mFolder < 0)
        return false;
    // For "list" and "csv" the names tried are list.csv, list_1.csv and so on up to list_9999.csv.
    for (int counter = 0; counter < 10000; ++counter) {
        const QString name = counter == 0 ? QStringLiteral("%1.%2").arg(baseName, suffix)
                                          : QStringLiteral("%1_%2.%3").arg(baseName).arg(counter).arg(suffix);
        // A slash would make openat() resolve the name into another folder.
        if (name.contains(QLatin1Char('/')))
            return fail(error, QStringLiteral("Not a file name: %1").arg(name));
        // O_EXCL makes the test for a free name and the creation one step, so two exports at the
        // same time cannot get the same file. A link under the name counts as taken.
        const int fd = ::openat(mFolder, QFile::encodeName(name).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            mFile = fd;
            mName = name;
            mPath = QDir(folder).filePath(name);
            return true;
        }
        // Only a taken name is worth another number; an error such as a full disk would come back
        // for each of them.
        if (errno != EEXIST)
            return fail(error, QStringLiteral("Cannot create %1 in %2: %3")
                                   .arg(name, folder, QString::fromLocal8Bit(std::strerror(errno))));
    }
    return fail(error, QStringLiteral("No free file name for %1 in %2").arg(baseName, folder));
}

QString ExportFile::path() const
{
    return mPath;
}

int ExportFile::descriptor() const
{
    return mFile;
}

// "self" is the process that resolves the path, so it works only inside this one and only while
// the object lives. With descriptor 7 the folder is /proc/self/fd/7 and a file in it
// /proc/self/fd/7/list.csv.
QString ExportFile::folderThroughDescriptor() const
{
    return mFolder < 0 ? QString() : QStringLiteral("/proc/self/fd/%1").arg(mFolder);
}

QString ExportFile::fileThroughDescriptor() const
{
    return mFolder < 0 ? QString() : folderThroughDescriptor() + QLatin1Char('/') + mName;
}

bool ExportFile::unchanged(QString *error) const
{
    if (mFolder < 0 || mFile < 0)
        return fail(error, QStringLiteral("No export file"));
    struct stat opened;
    struct stat named;
    if (::fstat(mFile, &opened) != 0
        || ::fstatat(mFolder, QFile::encodeName(mName).constData(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(error, QStringLiteral("The export file %1 is gone").arg(mPath));
    // Device and inode together identify a file. A writer that saves to a temporary file and
    // renames it over the name leaves a different inode and is reported here; a change of the
    // contents is not.
    if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
        return fail(error, QStringLiteral("The export file %1 was replaced").arg(mPath));
    return true;
}

void ExportFolder::removeOldFiles()
{
    QString folder;
    const int fd = openCheckedFolder(&folder, nullptr);
    if (fd < 0)
        return;
    // A file last changed on Monday at 11:59 goes on Tuesday at 12:00, one changed on Monday at
    // 12:01 stays.
    const QDateTime bound = QDateTime::currentDateTime().addDays(-1);
    // Names are read through the checked folder's descriptor and removed relative to it.
    const QStringList names = QDir(QStringLiteral("/proc/self/fd/%1").arg(fd))
                                  .entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        // A link counts by its own time and goes itself; what it points at stays.
        const QByteArray native = QFile::encodeName(name);
        struct stat info;
        // An entry can vanish between the listing and this call, and is then skipped like a
        // folder.
        if (::fstatat(fd, native.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode))
            continue;
        if (QDateTime::fromSecsSinceEpoch(info.st_mtime) < bound)
            ::unlinkat(fd, native.constData(), 0);
    }
    ::close(fd);
}

} // namespace ZAVWidgetParserInternal
