#include "copytofolder.h"

#include "zavprogramfolder.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace TyphorInternal {

namespace {

// Links followed in one walk at most, as the kernel allows.
constexpr int kMaxLinks = 40;

const int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A folder in which anyone may make, remove and rename names (a /tmp-like folder).
bool everyoneMayWrite(const struct stat &folder)
{
    return (folder.st_mode & S_IWOTH) != 0;
}

bool ownOrRoot(const struct stat &info)
{
    return info.st_uid == ::geteuid() || info.st_uid == 0;
}

// Whether the folder gives what is made in it permissions of its own (a default ACL). The folder
// may be held only as a path descriptor: its attributes are read through its name in /proc.
bool hasDefaultAcl(int folderFd)
{
    const QByteArray name = "/proc/self/fd/" + QByteArray::number(folderFd);
    return ::getxattr(name.constData(), "system.posix_acl_default", nullptr, 0) > 0;
}

// A file just made in the folder under the program's private umask: the mode the user's own umask
// gives, unless the folder's default ACL has given it its permissions.
void giveUserMode(int fileFd, int folderFd)
{
    if (!hasDefaultAcl(folderFd))
        ::fchmod(fileFd, 0666 & ~ZAVProgramFolder::startUmask());
}

void closeKeepingErrno(int fd)
{
    const int error = errno;
    ::close(fd);
    errno = error;
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *at = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

// Where a copy-to number goes: before the first ".pdf" (else ".txt") of the name; -1 when the name
// has neither.
int numberPosition(const QString &name)
{
    int at = name.indexOf(QLatin1String(".pdf"), 0, Qt::CaseInsensitive);
    if (at < 0)
        at = name.indexOf(QLatin1String(".txt"), 0, Qt::CaseInsensitive);
    return at;
}

QString numberedName(const QString &name, int position, int counter)
{
    QString numbered = name;
    numbered.insert(position, QStringLiteral("__%1").arg(counter, 5, 10, QLatin1Char('0')));
    return numbered;
}

} // namespace

CopyToFolder::~CopyToFolder()
{
    closeAll();
}

void CopyToFolder::closeAll()
{
    for (const Step &step : mFolders)
        ::close(step.fd);
    mFolders.clear();
    mMissing.clear();
}

bool CopyToFolder::push(int fd, const QString &name, QString *reason)
{
    Step step{fd, {}, name};
    const QString path = pathOf(name);
    if (::fstat(fd, &step.info) != 0 || !S_ISDIR(step.info.st_mode)) {
        ::close(fd);
        if (reason)
            *reason = QStringLiteral("the path names a file, not a folder: ") + path;
        return false;
    }
    // Another user may have made it first, or may swap what is inside it.
    if (!mFolders.empty() && everyoneMayWrite(mFolders.back().info) && !ownOrRoot(step.info)) {
        ::close(fd);
        if (reason)
            *reason = QStringLiteral("the folder %1 lies in a folder everyone may write and belongs to another user")
                          .arg(path);
        return false;
    }
    mFolders.push_back(step);
    return true;
}

QString CopyToFolder::pathOf(const QString &name) const
{
    const QString folder = resolvedPath();
    if (name.isEmpty())
        return folder;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString CopyToFolder::resolvedPath() const
{
    QStringList names;
    for (const Step &step : mFolders) {
        if (!step.name.isEmpty())
            names << step.name;
    }
    names << mMissing;
    return QLatin1Char('/') + names.join(QLatin1Char('/'));
}

bool CopyToFolder::openHandOver(const QString &path, QString *reason)
{
    closeAll();
    QString why;
    auto refuse = [this, reason](const QString &text) {
        if (reason)
            *reason = text;
        closeAll();
        return false;
    };
    if (!QDir::isAbsolutePath(path))
        return refuse(QStringLiteral("the folder is not absolute: ") + path);
    const int root = ::open("/", kFolderFlags);
    if (root < 0 || !push(root, QString(), &why))
        return refuse(QStringLiteral("the root folder cannot be opened"));
    QStringList todo = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int links = 0;
    while (!todo.isEmpty()) {
        const QString part = todo.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!mMissing.isEmpty()) {
                mMissing.removeLast();
            } else if (mFolders.size() > 1) {
                ::close(mFolders.back().fd);
                mFolders.pop_back();
            }
            continue;
        }
        if (!mMissing.isEmpty()) {
            mMissing << part;
            continue;
        }
        const Step &here = mFolders.back();
        const QByteArray name = QFile::encodeName(part);
        const int fd = ::openat(here.fd, name.constData(), kFolderFlags);
        if (fd >= 0) {
            if (!push(fd, part, &why))
                return refuse(why);
            continue;
        }
        const int error = errno;
        if (error == ENOENT) {
            mMissing << part;
            continue;
        }
        const QString where = pathOf(part);
        struct stat info;
        if (::fstatat(here.fd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
            // A link that another user may have put in place of a folder is not followed.
            if (everyoneMayWrite(here.info) && !ownOrRoot(info))
                return refuse(QStringLiteral("the link %1 lies in a folder everyone may write and belongs to another user")
                                  .arg(where));
            if (++links > kMaxLinks)
                return refuse(QStringLiteral("too many links in the path: ") + path);
            QByteArray target(PATH_MAX, '\0');
            const ssize_t size = ::readlinkat(here.fd, name.constData(), target.data(), size_t(target.size()));
            if (size <= 0 || size >= target.size())
                return refuse(QStringLiteral("the link cannot be read: ") + where);
            target.truncate(int(size));
            if (target.startsWith('/')) {
                while (mFolders.size() > 1) {
                    ::close(mFolders.back().fd);
                    mFolders.pop_back();
                }
            }
            todo = QFile::decodeName(target).split(QLatin1Char('/'), Qt::SkipEmptyParts) + todo;
            continue;
        }
        if (error == ENOTDIR)
            return refuse(QStringLiteral("the path names a file, not a folder: ") + where);
        return refuse(QStringLiteral("%1: %2").arg(where, QString::fromLocal8Bit(std::strerror(error))));
    }
    return true;
}

bool CopyToFolder::makeMissing(QString *reason)
{
    if (mFolders.empty())
        return false;
    const QStringList missing = mMissing;
    mMissing.clear();
    for (const QString &part : missing) {
        const QByteArray name = QFile::encodeName(part);
        const QString where = pathOf(part);
        if (!makeFolderAt(mFolders.back().fd, name) && errno != EEXIST) {
            if (reason)
                *reason = QStringLiteral("the folder cannot be made: %1 (%2)")
                              .arg(where, QString::fromLocal8Bit(std::strerror(errno)));
            closeAll();
            return false;
        }
        // Opened as any found one: what another user put there in the meantime is not taken.
        const int fd = ::openat(mFolders.back().fd, name.constData(), kFolderFlags);
        if (fd < 0) {
            if (reason)
                *reason = QStringLiteral("the folder cannot be opened: %1 (%2)")
                              .arg(where, QString::fromLocal8Bit(std::strerror(errno)));
            closeAll();
            return false;
        }
        if (!push(fd, part, reason)) {
            closeAll();
            return false;
        }
    }
    return true;
}

bool CopyToFolder::open(const QString &path)
{
    closeAll();
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 && push(fd, QString(), nullptr);
}

bool CopyToFolder::makeFolderAt(int parentFd, const QByteArray &name)
{
    // Asked for in full, as programs do: a folder's default ACL then passes on whole (the mode
    // asked for narrows what it gives, the umask does not count).
    if (::mkdirat(parentFd, name.constData(), 0777) != 0)
        return false;
    if (hasDefaultAcl(parentFd))
        return true;
    // Made under the program's private umask: given the mode the user's umask gives, no more. A
    // changed mode would narrow an ACL's mask, hence not there; the set-group-ID bit that a
    // group's folder hands down stays.
    const mode_t mode = 0777 & ~ZAVProgramFolder::startUmask();
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct stat info;
    if (::fstat(fd, &info) == 0 && (info.st_mode & 0777) != mode)
        ::fchmod(fd, (info.st_mode & S_ISGID) | mode);
    ::close(fd);
    return true;
}

bool CopyToFolder::create(const QString &fileName, const QByteArray &data, QString *written, int *error)
{
    *written = fileName;
    if (!isOpen() || fileName.isEmpty() || fileName.contains(QLatin1Char('/'))) {
        *error = int(QFileDevice::OpenError);
        return false;
    }
    const int folder = mFolders.back().fd;
    QByteArray tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = ".copyto_" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = ::openat(folder, tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *error = int(QFileDevice::OpenError);
        return false;
    }
    giveUserMode(fd, folder);
    const bool complete = writeAll(fd, data);
    if (!complete)
        closeKeepingErrno(fd);
    if (!complete || ::close(fd) != 0) {
        ::unlinkat(folder, tempName.constData(), 0);
        *error = int(QFileDevice::WriteError);
        return false;
    }
    const int position = numberPosition(fileName);
    for (int counter = 0;; ++counter) {
        QString candidate = fileName;
        if (counter > 0) {
            if (position < 0) {
                // No number fits into the name: the existing file is replaced, atomically.
                if (::renameat(folder, tempName.constData(), folder, QFile::encodeName(fileName).constData()) != 0) {
                    ::unlinkat(folder, tempName.constData(), 0);
                    *error = int(QFileDevice::RenameError);
                    return false;
                }
                return true;
            }
            candidate = numberedName(fileName, position, counter);
        }
        *written = candidate;
        const QByteArray name = QFile::encodeName(candidate);
        if (::linkat(folder, tempName.constData(), folder, name.constData(), 0) == 0) {
            ::unlinkat(folder, tempName.constData(), 0);
            return true;
        }
        if (errno == EEXIST)
            continue;
        // A file system without hard links: the name made exclusively and written.
        const int direct = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (direct < 0) {
            if (errno == EEXIST)
                continue;
            ::unlinkat(folder, tempName.constData(), 0);
            *error = int(QFileDevice::OpenError);
            return false;
        }
        giveUserMode(direct, folder);
        const bool done = writeAll(direct, data);
        if (::close(direct) != 0 || !done) {
            ::unlinkat(folder, name.constData(), 0);
            ::unlinkat(folder, tempName.constData(), 0);
            *error = int(QFileDevice::WriteError);
            return false;
        }
        ::unlinkat(folder, tempName.constData(), 0);
        return true;
    }
}

} // namespace TyphorInternal
